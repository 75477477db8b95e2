/*
 * Turns a response's role flags into the rows its terms, regressors and irregulars load on, and
 * supplies small helpers for refreshed loadings, the observation variance and a carried state's
 * first value. No function keeps anything between calls. sspRefreshedRows picks the rows and
 * sspPutRefreshed writes to them, a null pointer meaning that row is skipped.
 */
#include "procs/statespace/model/observation_routing.h"

#include <algorithm>

#include "runtime/missing.h"

namespace ssm {

SspResponseRouting sspResponseRouting(SspObservationScheme scheme, const SspResponseRoles& roles) {
  SspResponseRouting route;
  const bool flow = sspFlowResponse(roles);
  switch (scheme) {
    case SspObservationScheme::kPlain:
      // The member defaults already are the plain routing: state loading row and regression
      // columns only.
      break;
    case SspObservationScheme::kFlow:
      // A distributed response is observed through its own state alone; an accumulated one
      // keeps its loadings on the state beside its response-state row.
      route.termsInResponseState = flow;
      route.termsInState = !roles.distributed;
      route.regressorsInResponseState = flow;
      route.responseStateFirst = true;
      route.responseStateMissingCounts = roles.distributed;
      route.regressorsInColumns = !roles.distributed;
      route.irregularsInResponseState = flow;
      // An accumulated response loads its irregular in both rows even when it is distributed too,
      // although termsInState is then false.
      route.irregularsInState = roles.accumulated || !flow;
      if (roles.distributed) route.ownState = SspOwnState::kResponseState;
      break;
    case SspObservationScheme::kDeplag:
      route.termsInState = !roles.lagged;
      route.termsInResponseState = roles.lagged;
      route.regressorsInColumns = !roles.lagged;
      // An accumulated response without lags has its regressors in both places, while its terms
      // stay in the state row.
      route.regressorsInResponseState = roles.lagged || roles.accumulated;
      route.responseStateMissingCounts = roles.lagged;
      route.irregularsInResponseState = true;
      if (roles.lagged) route.ownState = SspOwnState::kFirstLagState;
      break;
  }
  return route;
}

SspRefreshedRows sspRefreshedRows(const SspResponseRoles& roles, double* stateRow,
                                  double* responseStateRow) {
  SspRefreshedRows rows;
  if (!roles.distributed && !roles.lagged) rows.state = stateRow;
  if (sspFlowResponse(roles) || roles.lagged) rows.responseState = responseStateRow;
  return rows;
}

void sspPutRefreshed(const SspRefreshedRows& rows, int32_t first, const double* values,
                     int32_t count) {
  for (double* row : {rows.state, rows.responseState})
    if (row != nullptr) std::copy(values, values + count, row + first);
}

double sspObservationVariance(const SspIrregularVarianceSource& source) {
  if (!source.counted) return 0.0;
  if (source.symbolValue != nullptr) return *source.symbolValue;
  return source.givenValue != nullptr ? *source.givenValue : 0.0;
}

void sspStartCarriedState(bool distributed, int32_t e, double first, double* a1, int32_t n) {
  // A failed check leaves a1 untouched; with n = 4, e = 4 is already out of range.
  if (a1 == nullptr || !distributed || e < 0 || e >= n || rtIsMissing(first)) return;
  a1[e] = first;
}

}  // namespace ssm
