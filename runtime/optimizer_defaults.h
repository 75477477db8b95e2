// The optimizer options a model fit starts from before its own settings are applied: no
// iteration, step or function limits of its own (missing values leave the optimizer's choice),
// the relative gradient tolerance 1e-6, and the step halving of the line search.
#pragma once

#include "tidemark/host/optimizer_abi.h"

void rtDefaultOptimizerOptions(OptimizerOptions& options);
