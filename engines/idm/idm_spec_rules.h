// The rules of an intermittent demand specification (the IdmModel that the IDMSpec reader
// fills): its defaults and its validation, whose codes the fitting state stores and the model
// object reports.
#pragma once

#include <cstdint>

#include "spec/idm_spec.h"

// Validation statuses, in the order they are tested.
enum : int32_t {
  kIdmSpecBadIntervalTransform = -6,
  kIdmSpecBadSizeTransform = -7,
  kIdmSpecBadRateTransform = -8,
  kIdmSpecNoIntervalParameter = -11,
  kIdmSpecNoTransformParameter = -12,  // size or rate
  kIdmSpecBadMethod = -15,
  kIdmSpecBadIntervalModel = -16,
  kIdmSpecBadSizeModel = -17,
  kIdmSpecBadRateModel = -18,
  kIdmSpecBadIntervalWeights = -23,
  kIdmSpecBadSizeWeights = -24,
  kIdmSpecBadRateWeights = -25,
  kIdmSpecBadIntervalBounds = -31,
  kIdmSpecBadSizeBounds = -32,
  kIdmSpecBadRateBounds = -33,
  kIdmSpecBadDiscretization = -40,
  kIdmSpecNoRecord = -99,
};

// Component model codes a component accepts besides the four trend models: the best of the
// non-seasonal models.
inline constexpr int32_t kIdmBestN = 9;

// The defaults: BEST over BESTN components with the AUTO transform and the MEAN inverse,
// weights within [0.001, 0.999], interval forecasts bounded below by 1 (PREDICT), no
// discretization, RMSE. 0, or -99 without a record.
int32_t idmSpecInit(IdmModel* spec);

// 0, or the code of the first rule the record breaks.
int32_t idmSpecValidate(const IdmModel* spec);
