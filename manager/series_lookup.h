// The series a caller can hand a session beside the one it forecasts (caller value 17 of the
// session's setOption): a lookup by name, through which external models find their forecasts.
// A plain C record, so that callers in other modules need nothing else of the manager.
#pragma once

#include <cstdint>

extern "C" {

enum : int32_t { kMgrValueSeriesLookup = 17 };

struct MgrSeriesLookup {
  void* user;
  // Finds the series named by `name` (length units, compared without regard to case by the
  // caller's rules): 0 with its values (valid until the next PREPARE) and their count, nonzero
  // when there is none.
  int32_t (*find)(void* user, const char16_t* name, int32_t length, const double** values,
                  int64_t* count);
};

}  // extern "C"
