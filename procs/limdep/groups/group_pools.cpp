// The two pools of one BY group, made through the host's pool service and released with the
// record at the group's end.
#include "procs/limdep/groups/group_pools.h"

#include "procs/common/proc_runtime.h"
#include "procs/limdep/frame/host_thunks.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "tidemark/host/creation_records.h"

namespace limdep {

LdvGroupPools::LdvGroupPools(ProcedureContext& context) {
  HostServices* services = context.host != nullptr ? context.host->services : nullptr;
  if (services != nullptr && services->createPool != nullptr) {
    // An all-zero attribute record: a pool that the group's threads may share.
    const HostPoolAttributes attributes{};
    named_ = hostCreatePool(services, &attributes, kLdvGroupPoolName);
    anonymous_ = hostCreatePool(services, &attributes, nullptr);
  }
  if (named_ != nullptr && anonymous_ != nullptr) return;
  // Without the group's memory nothing of the group can run: the step's out-of-memory rule.
  release();
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgOutOfMemory, {"0"});
  ldvEndStep(context, kProcStatusNoMemory);
}

LdvGroupPools::~LdvGroupPools() { release(); }

void LdvGroupPools::release() {
  for (HostPool** pool : {&named_, &anonymous_}) {
    if (*pool != nullptr && (*pool)->release != nullptr) (*pool)->release(*pool);
    *pool = nullptr;
  }
}

}  // namespace limdep
