// The model description of a run: one row per parameter of every present component, with
// its starting or fixed value, and the checks of the values the statements gave.
#pragma once

#include <string>
#include <vector>

#include "procs/ucm/ucm_context.h"

namespace ucm {

struct UcpParameter {
  std::string component;
  std::string parameter;
  double value = kRtMissing;  // missing: estimated from the data
  bool fixed = false;
};

// A variance's starting value: missing when not given; a fixed value as it is; a starting
// value at least 1e-6.
double ucpStartingVariance(double given, bool fixed);

std::vector<UcpParameter> ucpDescribeModel(const UcpContext& context);

}  // namespace ucm
