// Where a response's terms go in the observation evaluation. A model is evaluated in one of three
// schemes: plain; with distributed or accumulated responses (the flow scheme), where such a
// response is carried in the state and its terms load on its own response-state row; with lags
// of the dependent variables (the lag scheme), where a response that takes part loads its terms
// on its response-state row and a unit on its first lag state. Both run paths.
#pragma once

#include <cstdint>

namespace ssm {

enum class SspObservationScheme { kPlain, kFlow, kDeplag };

// What decides a response's routing, read from either path's response record.
struct SspResponseRoles {
  bool distributed = false;  // DISTRIBUTE
  bool accumulated = false;  // ACCUMULATE
  bool lagged = false;       // takes part in a lag of the dependent variables
};

// Whether response i takes part in a lag of the dependent variables, by either path's table of
// the lags (null: the model has none).
template <class LagTable>
bool sspTakesPartInLags(const LagTable* lags, int32_t i) {
  return lags != nullptr && lags->takesPart != nullptr && lags->takesPart[i] != 0;
}

// Response i's roles from either path's response record (its DISTRIBUTE and ACCUMULATE flags)
// and table of the lags; `lagsApply`: whether the lags are in force where the roles are read.
template <class Response, class LagTable>
SspResponseRoles sspResponseRolesOf(const Response& response, const LagTable* lags, int32_t i,
                                    bool lagsApply) {
  return {response.distribute != 0, response.accumulate != 0,
          lagsApply && sspTakesPartInLags(lags, i)};
}

// Whether either path's response record is distributed or accumulated (carried in the state in
// the flow scheme).
template <class Response>
bool sspFlowResponse(const Response& response) {
  return response.distribute != 0 || response.accumulate != 0;
}

// Whether either path's response record keeps a START series in the flow or lag scheme: a
// distributed or accumulated response in the flow scheme, an accumulated one in the lag scheme.
template <class Response>
bool sspKeepsStartSeries(SspObservationScheme scheme, const Response& response) {
  return scheme == SspObservationScheme::kFlow ? sspFlowResponse(response)
                                               : response.accumulate != 0;
}

// The scheme a model is evaluated in from either path's response records (count of them):
// the lag scheme when `lagged` (its responses take part in lags of the dependent variables),
// else the flow scheme when a response is distributed or accumulated, else plain.
template <class Response>
SspObservationScheme sspObservationSchemeOf(const Response* responses, int32_t count, bool lagged) {
  if (lagged) return SspObservationScheme::kDeplag;
  for (int32_t i = 0; i < count; ++i)
    if (sspFlowResponse(responses[i])) return SspObservationScheme::kFlow;
  return SspObservationScheme::kPlain;
}

// Response i's first lag state in either path's table of the lags; -2 without one.
template <class LagTable>
int32_t sspFirstLagStateOf(const LagTable* lags, int32_t i) {
  return lags != nullptr && lags->firstLagState != nullptr ? lags->firstLagState[i] : -2;
}

// The state the response loads with 1, besides its terms.
enum class SspOwnState { kNone, kResponseState, kFirstLagState };

struct SspResponseRouting {
  // The COMP and TREND loadings: into the state loading row, the response-state row.
  bool termsInState = true;
  bool termsInResponseState = false;
  // The regression variables: into the regression columns, into the response-state row (in
  // this order unless responseStateFirst), and whether a missing one there makes the response
  // missing.
  bool regressorsInColumns = true;
  bool regressorsInResponseState = false;
  bool responseStateFirst = false;
  bool responseStateMissingCounts = false;
  // An irregular carried in the state loads a unit on it: in the state loading row, in the
  // response-state row.
  bool irregularsInState = false;
  bool irregularsInResponseState = false;
  SspOwnState ownState = SspOwnState::kNone;
};

inline bool sspFlowResponse(const SspResponseRoles& roles) {
  return roles.distributed || roles.accumulated;
}

// The routing of one response in `scheme` (`roles.lagged` read in the lag scheme only).
SspResponseRouting sspResponseRouting(SspObservationScheme scheme, const SspResponseRoles& roles);

// Where the refresh of the observation side for new parameter values writes a response's COMP
// coefficients and TREND loadings that program symbols give: its row of the filter's state
// loadings unless it is distributed or lagged (then it is observed through its response state),
// and its response-state row when it is a flow response or lagged. Either row may be null: the
// path has none.
struct SspRefreshedRows {
  double* state = nullptr;
  double* responseState = nullptr;
};
SspRefreshedRows sspRefreshedRows(const SspResponseRoles& roles, double* stateRow,
                                  double* responseStateRow);

// Copies `count` refreshed values into both rows from element `first`.
void sspPutRefreshed(const SspRefreshedRows& rows, int32_t first, const double* values,
                     int32_t count);

// Where the observation variance of a response comes from for new parameter values: its
// IRREG (a MODEL has at most one), when it has one that is used and not carried in the state
// (`counted`); then the program symbol's current value when a symbol gives the variance, else
// the given or estimated value.
struct SspIrregularVarianceSource {
  bool counted = false;
  const double* symbolValue = nullptr;
  const double* givenValue = nullptr;
};

// The observation variance from `source`: 0 when nothing is counted or no value is there. A
// missing value stays missing, for the caller to name; a negative one is the caller's to refuse.
double sspObservationVariance(const SspIrregularVarianceSource& source);

// A distributed response carried in state element e (of n) starts from its first value when
// that is present: the state is diffuse there, and the value only centres it (a1[e] = y_1).
void sspStartCarriedState(bool distributed, int32_t e, double first, double* a1, int32_t n);

}  // namespace ssm
