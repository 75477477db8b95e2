// The responses' places in the state vector and among the diffuse columns.
#include "procs/statespace/model/response_places.h"

#include <cstddef>

namespace ssm {

int32_t sspPlaceResponses(bool stateForm, const std::vector<SspResponseShape>& shapes,
                          const SspLayoutBounds& bounds, SspLayoutCursor at,
                          std::vector<SspResponsePlace>& places) {
  places.assign(shapes.size(), SspResponsePlace{});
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
    if (shape.regressionColumns < 0 || !fits(0, shape.regressionColumns)) return bounds.noRoom;
    at.column += shape.regressionColumns;
  }
  if (stateForm) return 0;
  for (std::size_t r = 0; r < shapes.size(); ++r) {
    if (!shapes[r].ownState) continue;
    if (!fits(1, 0)) return bounds.noRoom;
    places[r].ownState = at.state++;
  }
  return 0;
}

}  // namespace ssm
