// The walk over a BY group's stored observation rows: the current observation as every later
// computation sees it (design row, response values, level codes, frequency and weight), moved
// row by row from the first stored row.
#pragma once

#include <cstdint>

#include "procs/limdep/proc_run_groups.h"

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

}  // namespace limdep
