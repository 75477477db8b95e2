// The walk over a BY group's stored observation rows.
#include "procs/limdep/byread_iterate.h"

namespace limdep {

void ldvFirstObservation(const GroupReading&, ObservationCursor& cursor) {
  cursor = ObservationCursor{};
}

int32_t ldvNextObservation(const GroupReading& reading, ObservationCursor& cursor) {
  const ObservationRowLayout& layout = reading.layout;
  // rowSize and the offsets count bytes while rows holds doubles, hence the divisions by 8.
  const int64_t rowDoubles = layout.rowSize / 8;
  // The stored values must cover the whole next row: with 4 doubles a row and 10 values, the third
  // call needs 12 and returns 0. The cursor is then left on the last delivered row.
  if (rowDoubles <= 0 || cursor.rowsDelivered >= reading.kept() ||
      static_cast<int64_t>(reading.rows.size()) < (cursor.rowsDelivered + 1) * rowDoubles)
    return 0;
  const double* row = reading.rows.data() + cursor.rowsDelivered * rowDoubles;
  const auto* bytes = reinterpret_cast<const char*>(row);
  cursor.designRow = row;
  cursor.responseValues = row + layout.valuesOffset / 8;
  cursor.responseLevels = reinterpret_cast<const int32_t*>(bytes + layout.levelsOffset);
  cursor.frequencyValue = layout.hasFrequency ? row + layout.frequencyOffset / 8 : &kLdvUnitValue;
  cursor.weightValue = layout.hasWeight ? row + layout.weightOffset / 8 : &kLdvUnitValue;
  ++cursor.rowsDelivered;
  return 1;
}

}  // namespace limdep
