// The per-response counts and statistics of a BY group of the stored-model and scoring paths
// that ResponseInfo shows: the driver fills one record per response after the group's data and
// program values are in (the response summaries of the data block).
#pragma once

#include <cstdint>

namespace ssm {

struct SspRunResponseStats {
  int32_t missCount = 0;         // observations whose response value is missing
  int32_t inducedMissCount = 0;  // of those, the ones the program made missing
  double minimum = 0;            // of the non-missing values (missing when there are none)
  double maximum = 0;
  double mean = 0;
  double stdDev = 0;
};

}  // namespace ssm
