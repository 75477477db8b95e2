// The qorlun module (state space model procedure): its exported entry points.
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("qorlun", "IMAGE=  Tidemark state space model procedure")
