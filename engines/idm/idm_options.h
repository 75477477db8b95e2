// What callers of the intermittent demand model object exchange with it beyond the framework's
// options: the method codes, the engine's option codes and the records of options 108 and 109.
// Header-only; the command line reads the chosen method through it.
#pragma once

#include <cstdint>

// Methods.
enum : int32_t { kIdmCroston = 1, kIdmAdem = 2, kIdmBest = 20 };

// The engine's option codes (words 3 and 4) besides the framework's.
enum IdmOption : int32_t {
  kIdmOptionFitStatistic = 31,      // get: double, the selection statistic over the fit
  kIdmOptionHoldoutStatistic = 32,  // over the holdout (the fit without one)
  kIdmOptionBackStatistic = 33,     // over the back span
  kIdmOptionState = 100,            // get: the IdmState (null before prepare)
  kIdmOptionSelection = 102,        // int32: the spec's selection statistic
  kIdmOptionResults = 103,          // get: the IdmObjectResults
  kIdmOptionHasSpec = 104,          // get: int32 0 with a specification
  kIdmOptionBase = 105,             // double: the base; missing asks for the automatic one
  kIdmOptionThreshold = 106,        // double: the median interval an intermittent series needs
  kIdmOptionDemand = 107,           // get: the DemandSeries (null before prepare)
  kIdmOptionMethodChoice = 108,     // IdmMethodChoice
  kIdmOptionRateSteps = 109,        // IdmRateSteps
};

// Option 108: the method (0 no override, 1 Croston, 2 ADEM), a reserved word, then for the
// interval, size and average components an override flag, a model code and a transform code.
struct IdmMethodChoice {
  int32_t method;
  int32_t reserved;
  int32_t components[3][3];
};

// Option 109: the demand rate (plus the base) at each period, as a step function of the time
// values: count in (wanted) and out (written), a double set to 0, the output.
struct IdmRateSteps {
  int64_t count;
  double zero;
  double* values;
};
