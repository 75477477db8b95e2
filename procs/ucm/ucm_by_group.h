// One BY group's data: the dependent series and regressors over the used observations, the ID
// values (with those of the lead), and the estimation and forecast spans.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/fit_statistics.h"
#include "procs/ucm/ucm_context.h"
#include "ucengine/pelt_records.h"

namespace ucm {

// A span's first and last ID (or 1-based observation numbers without an ID variable) and the
// summary of each analysis variable over it.
struct UcpSpanSummary {
  double first = kRtMissing, last = kRtMissing;
  std::vector<SeriesSummary> variables;  // the dependent series, then each regressor
};

struct UcpByGroupData {
  int64_t firstRow = 0;  // the group's first row in the data set
  int32_t observations = 0;
  int32_t firstUsed = 0;  // index of the first usable observation in the group
  int32_t usedCount = 0;
  int32_t usedNonMissing = 0;
  int32_t lead = 0;                             // in effect
  std::vector<double> dependent;                // the group's observations
  std::vector<std::vector<double>> regressors;  // per analysis variable after the dependent
  std::vector<double> regressorRows;            // the same, row by row
  // Lagged transfer-function columns, row by row: per input and lag in statement order, the
  // input's value (shift + lag) rows earlier, 0 before the input has such a row.
  int32_t lagColumnCount = 0;
  std::vector<double> lagColumns;
  std::vector<double> ids;  // observations, then the lead
  int32_t estimationFirst = 0, estimationCount = 0, estimationNonMissing = 0;
  int32_t forecastFirst = 0, forecastCount = 0, forecastNonMissing = 0;
  UcpSpanSummary estimationSummary;  // over the estimation span
  UcpSpanSummary forecastSummary;    // the series over the forecast span, regressors with the lead
  std::string skipReason;            // why the group cannot be analysed, when it cannot
};

// The counts and array positions of one BY group as the computation reads them (the record
// that crosses to the computation extension). Pointers are into the group's arrays, which must
// outlive the record; regressor and lag-column pointers are null when there are none.
using UcpSeriesRecord = UvcSeriesData;

// Fills `record` from the group; returns 0.
int32_t ucpFillSeriesRecord(const UcpByGroupData& group, UcpSeriesRecord& record);

enum : int32_t { kUcpGroupOk = 0, kUcpGroupSkipped = 9 };

// Reads rows [first, first + count) into `group`; 0, or 9 after a message when the group
// cannot be analysed.
int32_t ucpReadByGroup(UcpContext& context, int64_t first, int64_t count, UcpByGroupData& group);

}  // namespace ucm
