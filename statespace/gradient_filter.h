// The gradient filter: next to a forward pass of the diffuse filter it runs, for every active
// parameter element j, a derivative filter that carries dx, dP and the diffuse quantities dA,
// dS, ds, and accumulates the derivative of each term of minus twice the diffuse log
// likelihood. Callers install these functions as the hooks of their FilterModelState.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

// One data step for every active element (the model state's gradient-step hook): the series
// updates of the derivative state, the per-step terms and, at the collapse step
// (`stepsSinceCollapse` 1), the collapse terms; the terms are added to the model state's
// accumulators. `work` holds 4 m^2 + 2m doubles, m = max(a, b).
void ssnGradientStep(FilterModelState* state, const FilterStepData* step,
                     const FilterStepOutputs* outputs, FilterStateRecord* updated,
                     FilterTotals* totals, double varianceTolerance, double* work,
                     int32_t collapsed, int32_t stepsSinceCollapse);

// The transition of every active element from the current records to the previous array (the
// element-transition hook): dx' = T dx + dT x, dP' = T dP T' + dT P T' + T P dT' + dQ, and before
// the collapse dA' = T dA + dT A (+ dW).
void ssnGradientTransition(FilterModelState* state, const StateSpaceSystemOps* ops,
                           FilterSystemStep* step, const FilterStateRecord* updated, double* work,
                           int32_t collapsed);

// An element-swap hook: exchanges the current and the previous record arrays.
void ssnElementSwap(FilterModelState* state);
