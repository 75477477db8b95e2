// One BY group's data: the dependent series and regressors over the used observations, the ID
// values (with those of the lead), and the estimation and forecast spans.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/ucm/ucm_context.h"

namespace ucm {

struct UcpByGroupData {
  int64_t firstRow = 0;  // the group's first row in the data set
  int32_t observations = 0;
  int32_t firstUsed = 0;  // index of the first usable observation in the group
  int32_t usedCount = 0;
  int32_t usedNonMissing = 0;
  int32_t lead = 0;                             // in effect
  std::vector<double> dependent;                // the group's observations
  std::vector<std::vector<double>> regressors;  // per analysis variable after the dependent
  std::vector<double> ids;                      // observations, then the lead
  int32_t estimationFirst = 0, estimationCount = 0, estimationNonMissing = 0;
  int32_t forecastFirst = 0, forecastCount = 0, forecastNonMissing = 0;
};

enum : int32_t { kUcpGroupOk = 0, kUcpGroupSkipped = 9 };

// Reads rows [first, first + count) into `group`; 0, or 9 after a message when the group
// cannot be analysed.
int32_t ucpReadByGroup(UcpContext& context, int64_t first, int64_t count, UcpByGroupData& group);

}  // namespace ucm
