/*
 * Forms the noise series of a fitted model and hands it to the outlier scan. The search works on a
 * copy of the model taken from the pool, and the usable range found by the preparation bounds the
 * arrays built after it, which are indexed by prepared position. The AR and MA factor lists are
 * expanded into dense polynomials first, because their degrees size the scan's work area. The
 * first step that fails ends the search with a nonzero status.
 */
#include "diagnose/outlier_search.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engines/arima/arima_status.h"
#include "engines/arima/noise_recursion.h"
#include "runtime/missing.h"
#include "statespace/arma_moments.h"

namespace {

// The dense operator 1 + a_1 B + .. + a_d B^d of a factor list (1 - sum c B^l per factor).
bool expandFactors(int32_t count, const LagFactor* factors, std::vector<double>* dense,
                   int32_t* degree) {
  const int32_t n = factors != nullptr ? count : 0;
  // At least one slot is allocated, so the product has real storage even when there are no
  // factors.
  const int64_t bound = std::max<int64_t>(ssnExpandedTermBound(n, factors), 1);
  std::vector<int32_t> lags(static_cast<size_t>(bound));
  std::vector<double> coefficients(static_cast<size_t>(bound));
  LagFactor product{0, lags.data(), coefficients.data()};
  const int32_t terms = ssnExpandSparseFactors(n, factors, &product);
  *degree = 0;
  for (int32_t k = 0; k < terms; ++k) *degree = std::max(*degree, lags[k]);
  dense->assign(static_cast<size_t>(*degree) + 1, 0.0);
  (*dense)[0] = 1.0;
  // The sparse terms follow the 1 - sum c B^l convention, hence the subtraction. One factor with
  // 0.5 at lag 1 and 0.2 at lag 3 gives {1, -0.5, 0, -0.2}.
  for (int32_t k = 0; k < terms; ++k) (*dense)[lags[k]] -= coefficients[k];
  return true;
}

bool valid(const uint8_t* mask, int32_t t) { return mask == nullptr || mask[t] != 0; }

}  // namespace

int32_t dgsOutlierSearch(const ArimaModel& fitted, const ArimaSeriesInput& series, FitSpan span,
                         HostPool* pool, const OutlierSearchOptions& options,
                         DiagOutlierList* found) {
  found->clear();
  if (fitted.dependent == nullptr) return kArmStatusNoMemory;
  ArimaModel* model = nullptr;
  if (armCopyModel(pool, &fitted, &model) != 0 || model == nullptr) return kArmStatusNoMemory;
  ArimaSeriesInput transformed{};
  const int32_t transformStatus = armTransformInputs(model, &series, 0, pool, &transformed);
  if (transformStatus == kArmStatusNoMemory) return kArmStatusNoMemory;
  if (transformStatus != 0) return kArmStatusTransformFailed;
  UsableSpan usable{};
  ArimaSeriesSet set{};
  const int32_t prepared = armPrepareSeries(model, span, &transformed, pool, &usable, &set);
  if (prepared != 0) return prepared;
  const int32_t first = usable.first;
  const int32_t end = usable.end;
  if (end - first < 2) return kDgsOutlierScanFailed;
  try {
    std::vector<double> effects(static_cast<size_t>(end), 0.0);
    for (int32_t i = 0; i < set.inputCount; ++i) {
      const int32_t s = set.inputStarts[i];
      if (s < end && rtIsMissing(set.inputs[i][s])) return kArmStatusInputFilterFailed;
    }
    const int32_t effectStatus =
        armAddInputEffects(*model, set, end, effects.data(), nullptr, pool);
    if (effectStatus != 0) return effectStatus;
    const double mean = armNoiseMean(*model->dependent);
    // Positions before first, and those skipped below, stay missing, so noise[t] keeps the index
    // of the prepared series.
    std::vector<double> noise(static_cast<size_t>(end), kRtMissing);
    int32_t count = 0;
    for (int32_t t = first; t < end; ++t) {
      const double y = set.dependent[t];
      // A null mask admits every position; a value or an effect that is missing leaves a gap
      // instead of ending the search.
      if (!valid(set.combinedMask, t) || rtIsMissing(y) || rtIsMissing(effects[t])) continue;
      noise[t] = y - mean - effects[t];
      ++count;
    }
    std::vector<int32_t> lags;
    const DifferenceList* differencing = model->dependent->differencing;
    if (differencing != nullptr)
      for (int32_t k = 0; k < differencing->lagCount; ++k)
        if (differencing->lags[k] > 0) lags.push_back(differencing->lags[k]);
    std::vector<double> ar;
    std::vector<double> ma;
    int32_t arDegree = 0;
    int32_t maDegree = 0;
    expandFactors(model->dependent->arFactorCount, model->dependent->arFactors, &ar, &arDegree);
    expandFactors(model->dependent->maFactorCount, model->dependent->maFactors, &ma, &maDegree);
    OutlierSearchOptions scanOptions = options;
    // The number of reported outliers stays below the number of usable values: a request for 20
    // with 10 values becomes 9.
    scanOptions.report = std::min(options.report, count - 1);
    OutlierWork work;
    const int32_t created =
        dgsOutlierWorkCreate(arDegree, maDegree, end, first, scanOptions, pool, &work);
    if (created != 0) return kArmStatusNoMemory;
    if (dgsOutlierScan(ar.data(), ma.data(), lags, noise.data(), &work, found) < 0)
      return kDgsOutlierScanFailed;
  } catch (const std::bad_alloc&) {
    // The scan may already have added entries when memory runs out, so the list is emptied to
    // match the error status.
    found->clear();
    return kArmStatusNoMemory;
  }
  return 0;
}
