// The rows of a BY group's time points.
#include "procs/statespace/model/time_points.h"

#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

bool sspHasIdValues(const SspContext& c) {
  return c.decls.idCount > 0 && c.data.idValues != nullptr;
}

int64_t sspFirstRowOfTime(const SspContext& c, int32_t t) {
  return sspHasIdValues(c) && c.data.timeStartObs != nullptr ? c.data.timeStartObs[t] : t;
}

double sspGapBeforeRow(const SspContext& c, int32_t observation) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  const SspTimePattern* pattern = setup != nullptr ? setup->timePattern : nullptr;
  if (pattern == nullptr || pattern->spacings == nullptr || c.data.idDeltas == nullptr ||
      observation <= 0 || observation >= c.data.nObs)
    return 1.0;
  // The rows of a time point after its first have spacing 0: the point's gap is its first row's.
  int32_t first = observation;
  while (first > 0 && !(c.data.idDeltas[first] > 0)) --first;
  return first > 0 ? c.data.idDeltas[first] : 1.0;
}

void sspPlaceGapBeforeRow(SspContext& c, int32_t observation) {
  if (c.data.idDeltaSymbol != nullptr && c.data.idDeltaSymbol->value != nullptr)
    *c.data.idDeltaSymbol->value = sspGapBeforeRow(c, observation);
}

}  // namespace ssm
