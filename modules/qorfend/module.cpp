// The qorfend module (limited dependent variable procedure): its exported entry points.
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("qorfend", "IMAGE=  Tidemark limited dependent variable procedure")
