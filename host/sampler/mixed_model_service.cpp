// The mixed-model extension `vxvetch` behind its binary interface: an instance holds one
// simulated likelihood, prepared per BY group and evaluated by the procedure's kernels.
#include <cstddef>
#include <new>

#include "host/platform/host_impl.h"
#include "host/sampler/simulated_likelihood.h"

namespace host {
namespace {

// Hands out a table of entry points from which a caller creates instances, each call on an
// instance being routed through kInstanceOps to its own likelihood object. A group is prepared
// before it is evaluated, since both calls work on the state kept there. Null arguments and a
// refused design give status 1.
struct InstanceObject {
  MixedInstance instance{};  // first: the object is reached from the instance pointer
  SimulatedLikelihood likelihood;
};

InstanceObject& objectOf(MixedInstance* instance) {
  // Valid because `instance` is the first member; createInstance asserts that offset.
  return *reinterpret_cast<InstanceObject*>(instance);
}

void instanceDestroy(MixedInstance* instance) {
  if (instance == nullptr) return;
  // The journal is released while the handle inside the object still exists.
  if (instance->messages != nullptr && instance->messages->release != nullptr)
    instance->messages->release(instance->messages);
  delete &objectOf(instance);
}

int32_t instancePrepare(MixedInstance* instance, const MixedModelDesign* design) {
  if (instance == nullptr || design == nullptr) return 1;
  if (!objectOf(instance).likelihood.prepare(*design)) {
    sinkPrint(instance->messages, 4,
              u"The random-parameter design of the group is inconsistent: a subject, count or "
              u"Cholesky element is out of range.");
    return 1;
  }
  return 0;
}

int32_t instanceEvaluate(MixedInstance* instance, MixedEvaluation* evaluation) {
  if (instance == nullptr || evaluation == nullptr || evaluation->callback == nullptr) return 1;
  // The likelihood's own status is passed on unchanged.
  return objectOf(instance).likelihood.evaluate(*evaluation);
}

// Matched by position with the members of MixedInstanceOps.
constexpr MixedInstanceOps kInstanceOps = {instanceDestroy, instancePrepare, instanceEvaluate};

MixedInstance* createInstance(MixedExtension*) {
  auto* o = new (std::nothrow) InstanceObject{};
  if (o == nullptr) return nullptr;
  static_assert(offsetof(InstanceObject, instance) == 0);
  o->instance.ops = &kInstanceOps;
  o->instance.messages = createJournal("vxvetch", false);
  return &o->instance;
}

void serviceRelease(MixedExtension* table) { delete table; }

void* createMixedModelService(HostServices*, HostMessageSink* sink) {
  MixedExtension* table = createMixedModelExtension();
  // createMixedModelExtension has no sink and fails silently, so the shortage of memory is
  // reported here.
  if (table == nullptr) sinkReport(sink, 4, kHostStatusNoMemory);
  return table;
}

}  // namespace

MixedExtension* createMixedModelExtension() {
  auto* table = new (std::nothrow) MixedExtension{};
  if (table == nullptr) return nullptr;
  fillSiblingHeader(*table, "vxvetch", serviceRelease);
  table->createInstance = createInstance;
  return table;
}

void registerMixedModelService(HostImpl& host) {
  host.registerSibling("vxvetch", createMixedModelService);
}

}  // namespace host
