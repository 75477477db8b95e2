// Lag states, lag coefficients and lag rows of the DEPLAG terms of a stored-model run.
#include "procs/statespace/stored/lag_entries.h"

#include "statespace/sparse_rows.h"

namespace ssm {

int32_t sspLagRows(int32_t t0, SspRunSystem& system, int32_t& k, SspModelPart& model) {
  SspLagTable* table = model.deplagStructure;
  if (table == nullptr || table->n <= 0) return 0;
  SspLagTable& x = *table;
  const int32_t n = x.n;
  const auto lagged = [&](int32_t i) { return x.takesPart != nullptr && x.takesPart[i] != 0; };
  const auto lagsOf = [&](int32_t i) {
    return x.largestLagUsed != nullptr ? x.largestLagUsed[i] : 0;
  };
  // First lag states, response by response.
  int32_t d = t0;
  for (int32_t i = 0; i < n; ++i)
    if (lagged(i)) {
      x.firstLagState[i] = d;
      d += lagsOf(i);
    }
  // The state of every lag of every pair.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      const int64_t cell = int64_t{i} * n + j;
      if (x.lagCount[cell] <= 0 || x.lagLists[cell] == nullptr ||
          x.lagStateIndices[cell] == nullptr)
        continue;
      for (int32_t l = 0; l < x.lagCount[cell]; ++l) {
        const int32_t lag = x.lagLists[cell][l];
        if (lag < 1 || lag > lagsOf(j)) return kSspEntriesNoRoom;  // a lag past the states
        x.lagStateIndices[cell][l] = x.firstLagState[j] + lag - 1;
      }
    }
  // Free coefficients: one parameter per lag of a free pair.
  for (int32_t i = 0; i < n; ++i) {
    if (x.estimatedCount == nullptr || x.estimatedCount[i] <= 0) continue;
    for (int32_t j = 0; j < n; ++j) {
      const int64_t cell = int64_t{i} * n + j;
      if (x.estimated[cell] == 0 || x.lagCount[cell] <= 0) continue;
      x.firstParm[cell] = k;
      for (int32_t l = 0; l < x.lagCount[cell]; ++l) {
        const int32_t at = k - model.namedParmCount;
        if (at < 0 || at >= model.unnamedParmCount || model.unnamedParmRecords == nullptr)
          return kSspEntriesNoRoom;
        model.unnamedParmRecords[at] =
            SspBuiltinParm{1, 3, i, 0, x.firstLagState[i], x.lagStateIndices[cell][l], 0, 0};
        ++k;
      }
    }
  }
  // The rows: per lagged response its first lag row, then the shift rows.
  for (int32_t i = 0; i < n; ++i) {
    if (!lagged(i) || lagsOf(i) <= 0) continue;
    const int32_t row = x.firstLagState[i];
    for (int32_t c = 0; c < t0; ++c)
      if (!sspAppendTransitionEntry(system, row, c, 0.0)) return kSspEntriesNoRoom;
    for (int32_t j = 0; j < n; ++j) {
      const int64_t cell = int64_t{i} * n + j;
      if (x.lagCount[cell] <= 0 || x.lagStateIndices[cell] == nullptr) continue;
      const bool given = x.valuesGiven[cell] != 0 && x.coefficientValues[cell] != nullptr;
      for (int32_t l = 0; l < x.lagCount[cell]; ++l)
        if (!sspAppendTransitionEntry(system, row, x.lagStateIndices[cell][l],
                      given ? x.coefficientValues[cell][l] : 0.0))
          return kSspEntriesNoRoom;
    }
    for (int32_t l = 1; l < lagsOf(i); ++l)
      if (!sspAppendTransitionEntry(system, row + l, row + l - 1, 1.0)) return kSspEntriesNoRoom;
  }
  return 0;
}

}  // namespace ssm
