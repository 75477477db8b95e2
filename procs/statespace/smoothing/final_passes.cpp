// sspRunFinalPasses: the two filter passes and the smoother of the smoothing stage, over the
// steps and callbacks the run path gives.
#include "procs/statespace/smoothing/final_passes.h"

namespace ssm {

int32_t sspRunFinalPasses(const SspFinalPasses& p, bool smooth) {
  FilterRun& first = *p.fresh(p.model);
  first.collapseWhileFiltering = 1;
  first.perSeries = p.filteredValues;
  first.predictionOutput = p.predictions;
  if (const int32_t status = p.filter(p.model, &first); status != 0) return status;
  p.collapsed(p.model);
  if (!smooth) return 0;

  // Pass 2's failure is not returned: the smoother's status replaces it.
  FilterRun& second = *p.fresh(p.model);
  second.projectionAtEnd = p.projectionAtEnd ? 1 : 0;
  p.filter(p.model, &second);
  if (p.collapsedAfterSecond) p.collapsed(p.model);

  FilterRun& smoother = *p.fresh(p.model);
  smoother.smootherOutput = p.smoothedValues;
  smoother.smoothedState = 1;
  smoother.smoothedDisturbances = p.smoothedDisturbances ? 1 : 0;
  smoother.keepSmoothingErrors = 1;
  smoother.disturbanceOutput = p.disturbances;
  smoother.smootherPreStep = p.shocks;
  smoother.projectionAtEnd = p.projectionAtEnd ? 1 : 0;
  return p.smoother(p.model, &smoother);
}

}  // namespace ssm
