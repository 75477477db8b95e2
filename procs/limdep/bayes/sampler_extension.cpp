/*
 * Obtains the sampler service, makes one instance from it and hands both back in reverse order. A
 * failed load logs its reason and ends the step with a status. Message relay does nothing until an
 * instance exists.
 */
#include "procs/limdep/bayes/sampler_extension.h"

#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/message_relay.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "tidemark/host/service_loading.h"

namespace limdep {

void BayesSamplerExtension::load(ProcedureContext& context) {
  release();
  HostServices* services = context.host != nullptr ? context.host->services : nullptr;
  extension_ = hostLoadService<SamplerExtension>(services, u"vxquarry", nullptr);
  if (extension_ == nullptr) {
    ldvLogLine(context, "Unable to load the vxquarry VX Extension.");
    // The code below uses extension_ unchecked, so it relies on this call not returning.
    ldvEndStep(context, kBayesSamplerUnavailable);
  }
  instance_ =
      extension_->createInstance != nullptr ? extension_->createInstance(extension_) : nullptr;
  if (instance_ == nullptr || instance_->ops == nullptr) {
    release();
    ldvLogLine(context, "Unable to create an instance of the vxquarry VX Extension.");
    ldvEndStep(context, kBayesSamplerUnavailable);
  }
}

void BayesSamplerExtension::relayMessages(ProcedureContext& context) const {
  if (instance_ != nullptr && instance_->messages != nullptr)
    // The sampler's warnings and errors lead with their severity's name.
    ldvRelayMessages(context, instance_->messages, kRelayWholeLine | kRelayNamedSeverity);
}

// The instance goes before the extension that created it. Nulling both pointers makes a second
// call, such as the destructor's after a failed load, harmless.
void BayesSamplerExtension::release() {
  if (instance_ != nullptr && instance_->ops != nullptr && instance_->ops->destroy != nullptr)
    instance_->ops->destroy(instance_);
  instance_ = nullptr;
  if (extension_ != nullptr && extension_->release != nullptr) extension_->release(extension_);
  extension_ = nullptr;
}

}  // namespace limdep
