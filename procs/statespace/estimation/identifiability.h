// Whether a BY group's response values can identify the parameters that are to be estimated:
// the check both run paths make before they hand the likelihood to the optimizer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/procedure_abi.h"

namespace ssm {

struct SspIdentifyingCounts {
  int64_t values = 0;   // non-missing response values of the group
  int32_t diffuse = 0;  // diffuse initial elements (states and regression coefficients)
  int32_t parms = 0;    // parameters to estimate
  bool varying = false; // some response series takes two different values
  int32_t emptySeries = -1;  // the first series without a non-missing value (-1: none)
};

// The counts of the group's `count` response values (missing ones are not counted); the
// values are `responses` series interleaved (series k % responses at position k), each tested
// for a second value of its own and for a first one.
SspIdentifyingCounts sspIdentifyingCounts(const double* responses, int64_t count, int32_t diffuse,
                                          int32_t parms, int32_t seriesCount);

// True when the likelihood has at least one term per parameter. The diffuse likelihood has
// one term (a prediction error and its variance) for every non-missing value beyond the d
// values that the diffuse initial elements take up; with fewer terms than parameters its
// maximum is not determined, and an optimizer started anywhere reports convergence where it
// stands.
bool sspParmsIdentified(const SspIdentifyingCounts& counts);

// The check with its message: false (and the group's ERROR printed) when the group's values
// cannot identify the parameters: too few likelihood terms, or, with parameters to estimate,
// responses that are all constant. A constant series is fitted exactly by every model whose
// variances may go to 0 (its diffuse level takes the value, the prediction errors after it are
// 0), so the likelihood grows without bound as they do and its search stops anywhere near 0,
// reporting convergence. Of several responses, one without any value leaves the parameters of
// its own parts without a term of the likelihood (the search keeps their starting values, its
// Hessian singular there): refused with its name, `responseNames[j]` for series j (its number
// when the names are not given).
bool sspCheckParmsIdentified(ProcHost* host, const SspIdentifyingCounts& counts,
                             const std::vector<std::string>& responseNames = {});

}  // namespace ssm
