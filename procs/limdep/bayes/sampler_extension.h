// The sampler extension `vxquarry` of a Bayesian run: loaded and instantiated for one BY
// group's run, its messages relayed to the log, released when the run ends.
#pragma once

#include <cstdint>

#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

struct ProcedureContext;

// The step's status when the sampler extension cannot be loaded or instantiated.
inline constexpr int32_t kBayesSamplerUnavailable = 1012;

class BayesSamplerExtension {
 public:
  BayesSamplerExtension() = default;
  ~BayesSamplerExtension() { release(); }
  BayesSamplerExtension(const BayesSamplerExtension&) = delete;
  BayesSamplerExtension& operator=(const BayesSamplerExtension&) = delete;

  // Loads the extension and creates its instance; on failure logs why and ends the step with
  // kBayesSamplerUnavailable.
  void load(ProcedureContext& context);
  SamplerInstance* instance() const { return instance_; }
  // The sampler's messages of its last call into the step's log.
  void relayMessages(ProcedureContext& context) const;
  // Destroys the instance and releases the extension (nothing when not loaded).
  void release();

 private:
  SamplerExtension* extension_ = nullptr;
  SamplerInstance* instance_ = nullptr;
};

}  // namespace limdep
