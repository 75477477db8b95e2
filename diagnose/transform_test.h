// The transform test: checks that a fixed transform (log, square root, logit, Box-Cox) can be
// applied to the series, or decides between no transform and the log transform by the log test
// (with the seasonal lag when a seasonality test finds the series seasonal).
#pragma once

#include <cstdint>

#include "diagnose/candidate_records.h"
#include "tidemark/host/abi.h"

struct TransformTestSettings {
  int32_t code = 0;  // 0 NONE, 1 LOG, 2 SQRT, 3 LOGIT, 4 BOXCOX, 10 AUTO
  double parameter = 0.0;
  int32_t option = 2;
  int32_t season = 1;
  int32_t logTestOrder = 2;
  int64_t end = 0;
  double significance = 0.05;  // level of the seasonality test
  int64_t start = 0;           // the test uses end - start values
};

// Statuses of dgsTransformTest besides 0.
enum : int32_t {
  kDgsTransformNoMemory = -991,
  kDgsTransformTooFew = -2,         // fewer than 6 values for the log test
  kDgsTransformNotPositive = -7,    // the log transform meets a value that is not positive
  kDgsTransformInadmissible = -88,  // a fixed transform cannot be applied, or the log test failed
};

// Decides the transform of the series (end - start values) into *choice, which holds NONE (with
// the settings' parameter and option) after any failure. Null settings or code 0: NONE.
int32_t dgsTransformTest(HostPool* work, const TransformTestSettings* settings,
                         const double* series, DiagTransform* choice);
