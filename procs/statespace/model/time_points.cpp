// The rows of a BY group's time points.
#include "procs/statespace/model/time_points.h"

#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

bool sspHasIdValues(const SspContext& c) {
  return c.decls.idCount > 0 && c.data.idValues != nullptr;
}

// The table is read only when ID values and the table are both present; otherwise the time index
// serves as the row number.
int64_t sspFirstRowOfTime(const SspContext& c, int32_t t) {
  return sspHasIdValues(c) && c.data.timeStartObs != nullptr ? c.data.timeStartObs[t] : t;
}

double sspGapBeforePoint(const double* pointGaps, int32_t pointCount, int32_t point) {
  // The table's first entry is 0, so point 0 is caught here and gets a gap of 1 instead.
  if (pointGaps == nullptr || point <= 0 || point >= pointCount) return 1.0;
  return pointGaps[point];
}

double sspGapBeforeRow(const SspRowGaps& gaps, int32_t row) {
  // The point table only signals unequal spacing here; the gap itself comes from the row spacings.
  if (gaps.pointGaps == nullptr || gaps.rowSpacings == nullptr || row <= 0 || row >= gaps.rowCount)
    return 1.0;
  // The rows of a time point after its first have spacing 0: the point's gap is its first row's.
  int32_t first = row;
  while (first > 0 && !(gaps.rowSpacings[first] > 0)) --first;
  // With spacings 0, 2, 0, 0, 3, row 3 walks back to row 1 and returns 2, while a walk that
  // reaches row 0 returns 1.
  return first > 0 ? gaps.rowSpacings[first] : 1.0;
}

double sspGapBeforeRow(const SspContext& c, int32_t observation) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  // Without a filter setup or time pattern the table stays null, which makes the gap 1.
  const SspTimePattern* pattern = setup != nullptr ? setup->timePattern : nullptr;
  return sspGapBeforeRow(
      SspRowGaps{pattern != nullptr ? pattern->spacings : nullptr, c.data.idDeltas, c.data.nObs},
      observation);
}

void sspPlaceGapBeforeRow(SspContext& c, int32_t observation) {
  if (c.data.idDeltaSymbol != nullptr && c.data.idDeltaSymbol->value != nullptr)
    *c.data.idDeltaSymbol->value = sspGapBeforeRow(c, observation);
}

}  // namespace ssm
