// The responses' places in the state vector and among the diffuse columns.
#include "procs/statespace/model/response_places.h"

#include <cstddef>

#include "procs/statespace/model/lag_states.h"
#include "procs/statespace/model/presample_terms.h"

namespace ssm {

// The cursor is a copy, so the caller's own does not advance. Lag form example: from state 4 and
// column 2, a response with 2 lag states, an own state and 1 regression column gets firstLagState
// 4, firstColumn 2 and regressionColumn 4; a second with only an own state and 1 regression column
// gets column 5. The own states are then 6 and 7.
int32_t sspPlaceResponses(bool stateForm, const std::vector<SspResponseShape>& shapes,
                          const SspLayoutBounds& bounds, SspLayoutCursor at,
                          std::vector<SspResponsePlace>& places) {
  places.assign(shapes.size(), SspResponsePlace{});
  // Tests the cursor as it stands at the call; the 64-bit counts keep the sums from overflowing.
  const auto fits = [&](int64_t states, int64_t columns) {
    return at.state + states <= bounds.states && at.column + columns <= bounds.columns;
  };
  for (std::size_t r = 0; r < shapes.size(); ++r) {
    const SspResponseShape& shape = shapes[r];
    SspResponsePlace& place = places[r];
    place.firstColumn = at.column;
    if (stateForm && shape.ownState) {
      if (!fits(1, 1)) return bounds.noRoom;
      place.regressionColumn = at.column++;
      place.ownState = at.state++;
    } else if (!stateForm && shape.lagStates > 0) {
      if (!fits(shape.lagStates, shape.lagStates)) return bounds.noRoom;
      place.firstLagState = at.state;
      at.state += shape.lagStates;
      at.column += shape.lagStates;
    }
    if (place.regressionColumn < 0) place.regressionColumn = at.column;
    // A negative count would pass the bounds test and move the cursor back over columns already
    // given out.
    if (shape.regressionColumns < 0 || !fits(0, shape.regressionColumns)) return bounds.noRoom;
    at.column += shape.regressionColumns;
  }
  if (stateForm) return 0;
  // Needs a second pass: an own state's index is known only once every response's lag states are
  // placed. These states take no diffuse column.
  for (std::size_t r = 0; r < shapes.size(); ++r) {
    if (!shapes[r].ownState) continue;
    if (!fits(1, 0)) return bounds.noRoom;
    places[r].ownState = at.state++;
  }
  return 0;
}

void sspLayResponseLagStarts(const std::vector<SspResponsePlace>& places,
                             const std::vector<SspResponseShape>& shapes, const SspLagShape& lags,
                             const SspResponseStartTarget& target) {
  for (std::size_t r = 0; r < places.size(); ++r)
    if (places[r].firstLagState >= 0)
      sspLayLagStateStarts(
          lags, shapes[r].lagStates, places[r].firstLagState, places[r].firstColumn,
          target.columns >= 1 ? target.diffuseLoading : nullptr, target.columns, target.initialCov);
}

void sspLayResponseOwnStates(bool stateForm, const std::vector<SspResponsePlace>& places,
                             const std::vector<SspResponseShape>& shapes, const SspLagStates* lags,
                             int32_t base, const SspResponseStartTarget& target,
                             const SspTransitionRowSink& rows) {
  for (std::size_t r = 0; r < places.size(); ++r) {
    const int32_t own = places[r].ownState;
    if (own < 0) continue;
    // In the state form regressionColumn is the response's own column, so this unit makes its
    // state diffuse.
    if (stateForm && target.columns >= 1 && target.diffuseLoading != nullptr)
      target
          .diffuseLoading[static_cast<int64_t>(own) * target.columns + places[r].regressionColumn] =
          1.0;
    // Null lags select the row over the `base` states.
    const bool lagged = !stateForm && lags != nullptr && shapes[r].lagStates > 0;
    sspLayResponseStateRow(lagged ? lags : nullptr, static_cast<int32_t>(r), base, own, rows);
  }
}

}  // namespace ssm
