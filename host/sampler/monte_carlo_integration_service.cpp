// The Monte Carlo integration extension `vxsorbet`: its table and instances. An instance keeps
// the caller's tail guard and its scratch space and evaluates one problem record at a time
// (mvn_integration does the work).
#include <new>

#include "host/platform/host_impl.h"
#include "host/sampler/mvn_integration.h"
#include "tidemark/host/vxsorbet_abi.h"

namespace host {
namespace {

struct InstanceObject {
  VxsorbetInstance instance{};  // the caller's handle
  double guard[3] = {1e-10, -1e10, 24.025850929940457};
  VxsorbetScratch scratch;
};

InstanceObject& objectOf(VxsorbetInstance* instance) {
  return *static_cast<InstanceObject*>(instance->reserved1[0]);
}

void instanceDestroy(VxsorbetInstance* instance) {
  if (instance != nullptr) delete &objectOf(instance);
}

void setTailGuard(VxsorbetInstance* instance, const double guard[3]) {
  if (instance == nullptr || guard == nullptr) return;
  for (int k = 0; k < 3; ++k) objectOf(instance).guard[k] = guard[k];
}

int32_t evaluate(VxsorbetInstance* instance, VxsorbetProblem* problem) {
  if (instance == nullptr || problem == nullptr) return 2;
  InstanceObject& o = objectOf(instance);
  return vxsorbetEvaluate(*problem, o.guard, o.scratch);
}

// The factor is read afresh by every evaluation: nothing to prepare.
int32_t prepareDerivatives(VxsorbetInstance*, const double*) { return 0; }

VxsorbetInstanceOps makeOps() {
  VxsorbetInstanceOps ops{};
  ops.destroy = instanceDestroy;
  ops.setTailGuard = setTailGuard;
  ops.evaluate = evaluate;
  ops.prepareDerivatives = prepareDerivatives;
  return ops;
}
const VxsorbetInstanceOps kInstanceOps = makeOps();

VxsorbetInstance* createInstance(VxsorbetExtension*) {
  auto* o = new (std::nothrow) InstanceObject{};
  if (o == nullptr) return nullptr;
  o->instance.ops = &kInstanceOps;
  o->instance.reserved1[0] = o;
  return &o->instance;
}

void serviceRelease(VxsorbetExtension* table) { delete table; }

void* createIntegrationService(HostServices*, HostMessageSink* sink) {
  auto* table = new (std::nothrow) VxsorbetExtension{};
  if (table == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(*table, "vxsorbet", serviceRelease);
  table->createInstance = createInstance;
  return table;
}

}  // namespace

void registerMonteCarloIntegrationService(HostImpl& host) {
  host.registerSibling("vxsorbet", createIntegrationService);
}

}  // namespace host
