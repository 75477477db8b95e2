// Where the responses sit in the state vector and among the diffuse columns, both run paths (at
// the layout's offsets and when the system is written): after the components' states and
// columns, in model order. In the state form (responses with DISTRIBUTE) a distributed
// response has a state and a column of its own, then its regression columns. In the lag form a
// response with DEPLAG lags has L lag states and their L columns, then its regression columns;
// after every response's lag states, each accumulated response (ACCUMULATE) has a state of its
// own.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/model/kind_rows.h"
#include "procs/statespace/model/layout_order.h"

namespace ssm {

// A response as the layout sees it.
struct SspResponseShape {
  int32_t lagStates = 0;  // L, its lag states (the lag form; 0 when it is not lagged)
  bool ownState = false;  // a state of its own: distributed (state form), accumulated (lag form)
  int32_t regressionColumns = 0;
};

// What the layout gives a response.
struct SspResponsePlace {
  int32_t firstColumn = -1;       // its first diffuse column
  int32_t regressionColumn = -1;  // the column after its lag columns (state form: its own column)
  int32_t firstLagState = -1;     // -1 without lag states
  int32_t ownState = -1;          // -1 without a state of its own
};

// The responses' places from the cursor, which moves past them. 0, or bounds.noRoom when they
// do not fit (the places are then partly written).
int32_t sspPlaceResponses(bool stateForm, const std::vector<SspResponseShape>& shapes,
                          const SspLayoutBounds& bounds, SspLayoutCursor at,
                          std::vector<SspResponsePlace>& places);

struct SspLagShape;
struct SspLagStates;

// Where the responses' states start: the diffuse loading A (rows of `columns` values, null
// without diffuse columns) and the packed P* (null: none).
struct SspResponseStartTarget {
  double* diffuseLoading;
  int32_t columns;
  double* initialCov;
};

// The starts of the lagged responses' lag states at their places (model/presample_terms.h).
void sspLayResponseLagStarts(const std::vector<SspResponsePlace>& places,
                             const std::vector<SspResponseShape>& shapes, const SspLagShape& lags,
                             const SspResponseStartTarget& target);

// The responses' own states at their places: in the state form each one's unit on its own
// column of A; its row, over the columns of its first lag row when it is lagged in the lag form
// (`lags` null without lags), else over the `base` states before the responses', then itself.
void sspLayResponseOwnStates(bool stateForm, const std::vector<SspResponsePlace>& places,
                             const std::vector<SspResponseShape>& shapes, const SspLagStates* lags,
                             int32_t base, const SspResponseStartTarget& target,
                             const SspTransitionRowSink& rows);

}  // namespace ssm
