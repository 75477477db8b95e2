// The qorlun module (state space model procedure): its exported entry points and the model
// assembly steps its main routine hands the statement front end.
#include "procs/common/procedure_frame.h"
#include "procs/statespace/ssm_main.h"
#include "runtime/module_exports.h"

namespace {

constexpr char kImageText[] = "IMAGE=  Tidemark state space model procedure";

// The assembly and data steps of the step; an entry left null is skipped with a note.
constexpr ssm::SspAssemblySteps kAssemblySteps{};

void qorlunMain(void*, void*, void*, void*) { ssm::sspProcMain(kAssemblySteps); }

}  // namespace

TM_DEFINE_VERSION_STAMP("qorlun", kImageText)

// The host's first call: keep the host object and hand over the image information.
TM_EXPORT const ImageInfoBlock* mcn_main(ProcHost* host, void* startData) {
  if (host != nullptr && host->services != nullptr) rtBindHost(host->services);
  static const procs::ProcedureIdentity identity{"qorlun", qorlunMain, 0x51, kImageText};
  return procs::procModuleMain(host, startData, identity);
}
