// A VARMA block's transition pattern and coefficient parameters as both run paths lay them out:
// the moving-average part's shift rows first (sub-kinds 3 and up), then the AR rows (a full or a
// diagonal side, its given values or placeholders), with a parameter for every free AR
// coefficient in row order and then for every free MA coefficient. The paths keep T's rows and
// the parameter records in different stores; the caller's sink writes them.
#pragma once

#include <cstdint>

#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

struct SspVarmaLayoutSink {
  SspTransitionRowSink rows;
  void* user;  // the parameter callbacks'
  // The number the next parameter gets.
  int32_t (*nextParm)(void* user);
  // A new parameter for AR coefficient `index` (row-major on a full side, the series on a
  // diagonal side) of the rows from arRow, acting on state `column`; or for MA coefficient
  // `index` (likewise) of the block whose AR rows start at arRow. False: no room, the layout
  // stops.
  bool (*arParm)(void* user, int32_t arRow, int32_t index, int32_t column);
  bool (*maParm)(void* user, int32_t arRow, int32_t index);
};

// The block of w series at state b: its rows, the parameters, the spec's arFirstParm and
// maFirstParm, and where the angles of a full side's orthogonal factors start among the
// parameters (the records' firstAngle, on the same numbering). False when a parameter found no
// room.
bool sspLayVarmaBlock(SspVarmaSpec& v, int32_t b, int32_t w, const SspVarmaLayoutSink& sink);

}  // namespace ssm
