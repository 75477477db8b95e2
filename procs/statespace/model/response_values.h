// The responses of a BY group as both run paths' observation evaluations take them: the first
// responseCount values of every data row, with the missing ones counted per response, and the
// summary of each response's series once the evaluation has made its induced missing values.
#pragma once

#include <cstdint>

#include "framework/fit_statistics.h"

namespace ssm {

// rowCount data rows of rowWidth values, the responses first.
struct SspResponseRows {
  const double* rows = nullptr;
  int64_t rowWidth = 0;
  int32_t rowCount = 0;
  int32_t responseCount = 0;
};

// The responses into `out` (rowCount rows of responseCount); missingCounts[i] grows by the rows
// where response i is missing.
void sspCopyResponses(const SspResponseRows& data, double* out, int32_t* missingCounts);

// The summary of response i's series (column i of rowCount rows of responseCount) into
// summaries[i].
void sspSummariseResponses(const double* responses, int32_t rowCount, int32_t responseCount,
                           SeriesSummary* summaries);

}  // namespace ssm
