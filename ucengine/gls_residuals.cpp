// The GLS residuals: the engine's pass with the fixed coefficients known at their estimates
// (engines/ucm/known_coefficients.h), with the residuals of its predictions beside them.
#include "ucengine/gls_residuals.h"

#include <algorithm>

#include "engines/ucm/known_coefficients.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "ucengine/pipelines.h"

int32_t uvcGlsResiduals(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results) {
  // Cleared first and set only at the end, so a non-null results.gls left by this function is a
  // complete record, which uvcRefitStatistics can reuse.
  results.gls = nullptr;
  if (area.estimates.fitted == nullptr) return kUvcNotInitialised;
  UcmKnownCoefficientFit fit;
  if (int32_t st = ucmKnownCoefficientFit(area.fitSpan, area.estimates, pool, &fit); st != 0)
    return st == kUcmBadDescription ? kUvcNotInitialised : uvcEngineStatus(st);
  auto* gls = rtPoolArray<UvcGlsResiduals>(pool, 1);
  const int32_t n = fit.count;
  // At least one element is requested, so an empty span does not ask for an array of size zero.
  double* residuals = rtPoolArray<double>(pool, std::max(n, 1));
  if (gls == nullptr || residuals == nullptr) return kUvcNoMemory;
  const double* y = area.fitSpan.y;
  for (int32_t t = 0; t < n; ++t)
    residuals[t] = !rtIsMissing(y[t]) && !rtIsMissing(fit.predictions[t])
                       ? y[t] - fit.predictions[t]
                       : kRtMissing;
  *gls = UvcGlsResiduals{};
  gls->count = n;
  gls->skipCount = fit.skipCount;
  gls->knownCount = fit.knownCount;
  // The fit's arrays are taken over by pointer, not copied, so they must live as long as the
  // results do.
  gls->predictions = fit.predictions;
  gls->residuals = residuals;
  gls->variances = fit.variances;
  results.gls = gls;
  return 0;
}

int32_t uvcRefitStatistics(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results) {
  results.refitStatistics = 0;
  const UcmStateSpace* final = area.estimates.finalModel;
  if (final == nullptr || final->model.inputCount <= 0) return 0;
  // A record already present is taken as it is, so it must belong to this estimation. When the
  // pass fails, refitStatistics stays 0.
  if (results.gls == nullptr) {
    if (int32_t st = uvcGlsResiduals(area, pool, results); st != 0) return st;
  }
  results.refitStatistics = 1;
  return 0;
}
