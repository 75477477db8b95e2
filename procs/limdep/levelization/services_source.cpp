// Binding of the design services to the levelization context.
#include "procs/limdep/levelization/services_source.h"

#include "procs/limdep/design/sweep_kernels.h"

namespace limdep {

// Connects the design services to the levelization through captureless callbacks, each casting its
// argument back to the one context pointer stored here. That context must therefore outlive the
// services' use of it. The source is looked up at each call, so one replaced later takes effect,
// while the response count and weight routine are fixed at binding.
void effBindDesignServices(LevelizeContext* levelize, DesignServiceContext* services) {
  services->rows = &levelize->rows;
  services->kernels = ldvDesignKernels();
  services->observationArgument = levelize;
  services->rewind = [](void* argument) {
    const LevelizeDataSource& source = static_cast<LevelizeContext*>(argument)->source;
    source.rewind(source.context);
  };
  services->nextObservation = [](void* argument) -> int32_t {
    const LevelizeDataSource& source = static_cast<LevelizeContext*>(argument)->source;
    return source.next(source.context);
  };
  services->evaluateArgument = levelize;
  services->evaluate = [](void* argument, double* responses, double* weight) -> int32_t {
    return zcywf(static_cast<LevelizeContext*>(argument), responses, weight, nullptr);
  };
  DesignServiceBlock& block = services->services;
  block.responseCount = static_cast<int32_t>(levelize->responseVariables.size());
  // One zeroed slot per response, so responseVariables must be complete before binding.
  block.responseValues.assign(levelize->responseVariables.size(), 0.0);
  block.valuesRoutine = effServiceGetResponses;
  block.weightRoutine = levelize->weightVariable > 0 ? effServiceGetWeight : nullptr;
  effRegisterDesignServices(&block);
}

}  // namespace limdep
