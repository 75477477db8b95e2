// The walks over a BY group's observations: the current observation as every later
// computation sees it (design row, response values, level codes, frequency and weight), moved
// row by row over the stored rows, or over the group's observations read again from the data
// set, each marked as left out or not (passes that must see every observation).
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/levelization/levelize_context.h"
#include "procs/limdep/groups/group_read.h"

namespace limdep {

// What stands for an absent FREQ or WEIGHT variable.
inline constexpr double kLdvUnitValue = 1.0;

struct ObservationCursor {
  const double* designRow = nullptr;
  const double* responseValues = nullptr;
  const int32_t* responseLevels = nullptr;
  const double* frequencyValue = &kLdvUnitValue;
  const double* weightValue = &kLdvUnitValue;
  int64_t rowsDelivered = 0;  // rows made current since the last start
};

// Back to the group's first row; nothing is current until the next call of ldvNextObservation.
void ldvFirstObservation(const GroupReading& reading, ObservationCursor& cursor);

// Makes the next stored row current: 1, or 0 once every kept row was delivered.
int32_t ldvNextObservation(const GroupReading& reading, ObservationCursor& cursor);

// The walk over the data set. `observationExcluded` is 1 for an observation the group's read
// left out (its number is in the reading's droppedObservations), else 0. A kept observation is
// its stored row (what evaluating it again would give). A left-out one has no row, unless the
// pass sees every observation (`dataSetPass`): then it is evaluated again into `rowBuffer` and
// the evaluation's result replaces `observationExcluded`.
struct DataSetObservationCursor {
  ObservationCursor current;
  int64_t read = 0;           // observations read since the start
  size_t droppedCursor = 0;   // the next entry of droppedObservations
  int64_t keptDelivered = 0;  // stored rows passed
  int32_t observationExcluded = 0;
  bool dataSetPass = false;
  std::vector<double> rowBuffer;
};

// Back to the group's first observation (rewinds `source`, which reads the group's rows).
void ldvFirstDataSetObservation(const GroupReading& reading, const LevelizeDataSource& source,
                                DataSetObservationCursor& cursor);

// Reads the next observation of the group and makes it current: 1, or 0 at the end of the group.
// `evaluator` may be null when the pass does not see every observation.
int32_t ldvNextDataSetObservation(const GroupReading& reading, const LevelizeDataSource& source,
                                  const ObservationEvaluator* evaluator,
                                  DataSetObservationCursor& cursor);

}  // namespace limdep
