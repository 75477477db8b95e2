#include "procs/statespace/model/observation_routing.h"

namespace ssm {

SspResponseRouting sspResponseRouting(SspObservationScheme scheme, const SspResponseRoles& roles) {
  SspResponseRouting route;
  const bool flow = sspFlowResponse(roles);
  switch (scheme) {
    case SspObservationScheme::kPlain:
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
      route.irregularsInState = roles.accumulated || !flow;
      if (roles.distributed) route.ownState = SspOwnState::kResponseState;
      break;
    case SspObservationScheme::kDeplag:
      route.termsInState = !roles.lagged;
      route.termsInResponseState = roles.lagged;
      route.regressorsInColumns = !roles.lagged;
      route.regressorsInResponseState = roles.lagged || roles.accumulated;
      route.responseStateMissingCounts = roles.lagged;
      route.irregularsInResponseState = true;
      if (roles.lagged) route.ownState = SspOwnState::kFirstLagState;
      break;
  }
  return route;
}

}  // namespace ssm
