// The qorfend module (limited dependent variable procedure): its exported entry points.
#include "procs/common/procedure_frame.h"
#include "procs/limdep/proc_main.h"
#include "runtime/module_exports.h"

namespace {
constexpr char kImageText[] = "IMAGE=  Tidemark limited dependent variable procedure";
}

TM_DEFINE_VERSION_STAMP("qorfend", kImageText)

// The host's first call: keep the host object and hand over the image information.
TM_EXPORT const ImageInfoBlock* mcn_main(ProcHost* host, void* startData) {
  if (host != nullptr && host->services != nullptr) rtBindHost(host->services);
  static const procs::ProcedureIdentity identity{"qorfend", limdep::ldvRunHandler, 0x51,
                                                 kImageText};
  return procs::procModuleMain(host, startData, identity);
}
