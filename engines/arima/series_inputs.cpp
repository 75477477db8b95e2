// The transform step of the ARIMA drivers: each series (dependent first, then the inputs in
// model order) goes through its own SeriesTransform; LOGIT transforms first get their scale
// from the series itself and keep it in the model so that forecasts invert with the same one.
#include <algorithm>

#include "engines/arima/arima_status.h"
#include "engines/arima/series_preparation.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

// Transforms count values from source into destination with the transform, computing a LOGIT
// scale first. Gives -1 when the scale or the transform fails, else 0 (values that leave the
// domain only become missing).
int32_t transformOne(SeriesTransform& transform, const double* source, int32_t count,
                     double* destination) {
  if (transform.code == kArmTransformLogit) {
    double scale = kRtMissing;
    if (armLogitScale(source, count, &scale) != 0) return -1;
    transform.parameter = scale;
  }
  return armTransformSeries(source, count, transform.code, transform.parameter, destination) < 0
             ? -1
             : 0;
}

}  // namespace

int32_t armTransformInputs(ArimaModel* model, const ArimaSeriesInput* series, int32_t inPlace,
                           HostPool* pool, ArimaSeriesInput* transformed) {
  if (model == nullptr || model->dependent == nullptr || series == nullptr ||
      series->dependent == nullptr || series->length <= 0) {
    return -1;
  }
  const int32_t n = series->length;
  const int32_t inputCount = std::max(model->inputCount, 0);
  if (inputCount > 0 &&
      (model->inputs == nullptr || series->inputCount < inputCount || series->inputs == nullptr)) {
    return -1;
  }
  for (int32_t i = 0; i < inputCount; ++i) {
    if (series->inputs[i] == nullptr) return -1;
  }

  if (inPlace != 0) {
    *transformed = *series;
  } else {
    double* block = rtPoolArray<double>(pool, int64_t{n} * (inputCount + 1));
    double** inputs = rtPoolArray<double*>(pool, inputCount);
    if (block == nullptr || inputs == nullptr) return kArmStatusNoMemory;
    std::fill_n(block, int64_t{n} * (inputCount + 1), kRtMissing);
    for (int32_t i = 0; i < inputCount; ++i) inputs[i] = block + int64_t{n} * (i + 1);
    *transformed = ArimaSeriesInput{n, block, {nullptr, nullptr}, inputCount, inputs};
  }

  if (transformOne(model->dependent->transform, series->dependent, n, transformed->dependent) !=
      0) {
    return -1;
  }
  for (int32_t i = 0; i < inputCount; ++i) {
    if (transformOne(model->inputs[i].transform, series->inputs[i], n, transformed->inputs[i]) !=
        0) {
      return -1;
    }
  }
  return 0;
}
