/*
 * Copies the responses out of the wider data rows into a dense row-by-row array, counting missing
 * values on the way, and separately summarises each column of such an array.
 */
#include "procs/statespace/model/response_values.h"

#include <algorithm>
#include <vector>

#include "runtime/missing.h"
#include "statespace/vector_kernels.h"

namespace ssm {

void sspCopyResponses(const SspResponseRows& data, double* out, int32_t* missingCounts) {
  const int32_t R = data.responseCount;
  for (int32_t t = 0; t < data.rowCount; ++t)
    for (int32_t i = 0; i < R; ++i) {
      const double value = data.rows[t * data.rowWidth + i];
      out[int64_t{t} * R + i] = value;
      // Adds to the caller's counts, which are not cleared here.
      if (rtIsMissing(value)) ++missingCounts[i];
    }
}

void sspSummariseResponses(const double* responses, int32_t rowCount, int32_t responseCount,
                           SeriesSummary* summaries) {
  // One buffer serves every response in turn.
  std::vector<double> column(static_cast<size_t>(std::max(rowCount, 1)));
  for (int32_t i = 0; i < responseCount; ++i) {
    ssnGatherStrided(column.data(), responses + i, responseCount, rowCount);
    moSeriesSummary(column.data(), rowCount, &summaries[i]);
  }
}

}  // namespace ssm
