// The qorwim module (unobserved components procedure): its exported entry points.
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("qorwim", "IMAGE=  Tidemark unobserved components procedure")
