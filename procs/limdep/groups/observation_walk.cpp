// The walks over a BY group's stored observation rows and over its observations in the data set.
#include "procs/limdep/groups/observation_walk.h"

namespace limdep {

// Moves a cursor over a group's observations by setting pointers, without copying rows. One walk
// steps through reading.rows; the other pulls observations from the data source again and pairs
// them with stored rows by counting, since a number listed in droppedObservations has no stored
// row and any other takes the next one. Each walk starts with its First function, which resets the
// counters its Next function advances. The pointers lead into reading.rows or the cursor's own
// rowBuffer, so they are valid only until those vectors change.
void ldvFirstObservation(const GroupReading&, ObservationCursor& cursor) {
  cursor = ObservationCursor{};
}

int32_t ldvNextObservation(const GroupReading& reading, ObservationCursor& cursor) {
  const ObservationRowLayout& layout = reading.layout;
  const int64_t rowDoubles = layout.rowSize / 8;
  // The size test comes on top of kept(): with 6 doubles a row and 2 rows delivered, 18 doubles
  // must be there, or the walk ends instead of reading past the vector.
  if (rowDoubles <= 0 || cursor.rowsDelivered >= reading.kept() ||
      static_cast<int64_t>(reading.rows.size()) < (cursor.rowsDelivered + 1) * rowDoubles)
    return 0;
  const double* row = reading.rows.data() + cursor.rowsDelivered * rowDoubles;
  const auto* bytes = reinterpret_cast<const char*>(row);
  cursor.designRow = row;
  cursor.responseValues = row + layout.valuesOffset / 8;
  // Offsets count bytes. The level codes are 4-byte integers behind the doubles, so they are
  // reached through the byte pointer, the other parts through the offset divided by 8.
  cursor.responseLevels = reinterpret_cast<const int32_t*>(bytes + layout.levelsOffset);
  cursor.frequencyValue = layout.hasFrequency ? row + layout.frequencyOffset / 8 : &kLdvUnitValue;
  cursor.weightValue = layout.hasWeight ? row + layout.weightOffset / 8 : &kLdvUnitValue;
  ++cursor.rowsDelivered;
  return 1;
}

namespace {

// Points the current observation at a row of the group's layout.
void pointAt(const ObservationRowLayout& layout, const double* row, ObservationCursor& cursor) {
  cursor.designRow = row;
  cursor.responseValues = row + layout.valuesOffset / 8;
  cursor.responseLevels =
      reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(row) + layout.levelsOffset);
  cursor.frequencyValue = layout.hasFrequency ? row + layout.frequencyOffset / 8 : &kLdvUnitValue;
  cursor.weightValue = layout.hasWeight ? row + layout.weightOffset / 8 : &kLdvUnitValue;
}

}  // namespace

// Leaves dataSetPass as the caller set it; only the position and the current observation are
// reset.
void ldvFirstDataSetObservation(const GroupReading&, const LevelizeDataSource& source,
                                DataSetObservationCursor& cursor) {
  if (source.rewind != nullptr) source.rewind(source.context);
  cursor.current = ObservationCursor{};
  cursor.read = 0;
  cursor.droppedCursor = 0;
  cursor.keptDelivered = 0;
  cursor.observationExcluded = 0;
}

int32_t ldvNextDataSetObservation(const GroupReading& reading, const LevelizeDataSource& source,
                                  const ObservationEvaluator* evaluator,
                                  DataSetObservationCursor& cursor) {
  if (source.next == nullptr || source.next(source.context) == 0) return 0;
  const int64_t number = ++cursor.read;
  const std::vector<int64_t>& dropped = reading.droppedObservations;
  // One comparison is enough because the dropped numbers count from 1 and ascend: with {2, 5}
  // dropped, observations 1, 3 and 4 take stored rows 0, 1 and 2.
  const bool listed =
      cursor.droppedCursor < dropped.size() && dropped[cursor.droppedCursor] == number;
  if (listed) ++cursor.droppedCursor;
  cursor.observationExcluded = listed ? 1 : 0;
  ++cursor.current.rowsDelivered;
  const ObservationRowLayout& layout = reading.layout;
  if (!listed) {
    const int64_t rowDoubles = layout.rowSize / 8;
    const int64_t at = cursor.keptDelivered++;
    if (rowDoubles <= 0 || static_cast<int64_t>(reading.rows.size()) < (at + 1) * rowDoubles) {
      // More observations than the read kept: the data changed under the step.
      cursor.observationExcluded = 1;
      cursor.current.designRow = nullptr;
      return 1;
    }
    pointAt(layout, reading.rows.data() + at * rowDoubles, cursor.current);
    return 1;
  }
  cursor.current.designRow = nullptr;
  cursor.current.responseValues = nullptr;
  cursor.current.responseLevels = nullptr;
  cursor.current.frequencyValue = &kLdvUnitValue;
  cursor.current.weightValue = &kLdvUnitValue;
  // Here the left-out observation stays without a row, so the caller has to look at
  // observationExcluded before following designRow.
  if (!cursor.dataSetPass || evaluator == nullptr || evaluator->evaluate == nullptr ||
      layout.rowSize <= 0)
    return 1;
  // Refilling with zeros keeps values of an earlier observation out. The pointers are set after
  // this, as assign may move the buffer.
  cursor.rowBuffer.assign(static_cast<size_t>(layout.rowSize / 8), 0.0);
  cursor.observationExcluded =
      evaluator->evaluate(evaluator->context, cursor.rowBuffer.data()) != 0 ? 1 : 0;
  pointAt(layout, cursor.rowBuffer.data(), cursor.current);
  return 1;
}

}  // namespace limdep
