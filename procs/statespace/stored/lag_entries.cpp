// Lag states, lag coefficients and lag rows of the DEPLAG terms of a stored-model run.
#include "procs/statespace/stored/lag_entries.h"

#include "procs/statespace/model/lag_states.h"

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
  if (!sspPlaceLagStates(sspLagStatesOf(x), t0)) return kSspEntriesNoRoom;  // a lag past the states
  // Free coefficients: one parameter per lag of a free pair, numbered as both paths number them.
  SspRunParmCursor cursor{model, k};
  if (!sspNumberFreeLags(sspRunParmStore(cursor), sspLagStatesOf(x))) return kSspEntriesNoRoom;
  // The rows: per lagged response its first lag row, then the shift rows.
  SspTransitionRows rows(system);
  for (int32_t i = 0; i < n; ++i)
    if (lagged(i) && lagsOf(i) > 0) sspLayLagRows(sspLagStatesOf(x), i, t0, rows.sink());
  if (!rows.ok()) return kSspEntriesNoRoom;
  return 0;
}

}  // namespace ssm
