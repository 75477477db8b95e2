// The qorlun module (state space model procedure): its exported entry points and the model
// assembly and data steps its main routine hands the statement front end.
#include "procs/common/procedure_frame.h"
#include "procs/statespace/model/constancy.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/state_layout.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/step/step_main.h"
#include "procs/statespace/model/system_assembly.h"
#include "runtime/module_exports.h"
#include "runtime/pool_array.h"

namespace {

constexpr char kImageText[] = "IMAGE=  Tidemark state space model procedure";

// The BY group's rows into the time pattern of the filter records (or one of the group's own
// when the records are not made).
int32_t loadByGroup(ssm::SspContext& context) {
  const ssm::SspByGroupRows rows{context.data.byFirstRow, context.data.byRowCount};
  auto* setup = static_cast<ssm::SspFilterSetup*>(context.model.filterData);
  ssm::SspTimePattern* pattern = setup != nullptr ? setup->timePattern : nullptr;
  if (pattern == nullptr) pattern = rtPoolArray<ssm::SspTimePattern>(context.byPool, 1);
  if (pattern == nullptr) return ssm::kSspLoadNoMemory;
  return ssm::sspLoadInputData(context, rows, *pattern);
}

int32_t evaluateByGroup(ssm::SspContext& context) {
  return ssm::sspEvalProgramPerObs(context, ssm::sspFilterRecordsOf(context));
}

// The assembly and data steps of the step; an entry left null is skipped with a note.
ssm::SspAssemblySteps assemblySteps() {
  using ContextStep = int32_t (*)(ssm::SspContext&);
  ssm::SspAssemblySteps steps;
  steps.layoutStateVector = ssm::sspLayoutStateVector;
  steps.buildDerivBlocks = ssm::sspBuildDerivBlocks;
  steps.allocFilterRecords = ssm::sspAllocFilterRecords;
  steps.assembleSystem = static_cast<ContextStep>(ssm::sspAssembleSystem);
  steps.expandCompLoadings = static_cast<ContextStep>(ssm::sspExpandCompLoadings);
  steps.observationConstant = ssm::sspObservationConstant;
  steps.stateConstant = ssm::sspStateConstant;
  steps.listVarianceParms = ssm::sspListVarianceParms;
  steps.classifyElementParms = [](ssm::SspContext& context) {
    ssm::sspClassifyElementParms(context);
    return 0;
  };
  steps.markParmDeps = [](ssm::SspContext& context) {
    ssm::sspMarkParmDeps(context);
    return 0;
  };
  steps.markVaryingParms = [](ssm::SspContext& context) {
    ssm::sspMarkVaryingParms(context);
    return 0;
  };
  steps.classifyParms = [](ssm::SspContext& context) {
    ssm::sspClassifyParms(context, ssm::sspElementParmAccess());
    return 0;
  };
  steps.loadInputData = loadByGroup;
  steps.evalProgramPerObs = evaluateByGroup;
  return steps;
}

void qorlunMain(void*, void*, void*, void*) { ssm::sspProcMain(assemblySteps()); }

}  // namespace

TM_DEFINE_VERSION_STAMP("qorlun", kImageText)

// The host's first call: keep the host object and hand over the image information.
TM_EXPORT const ImageInfoBlock* mcn_main(ProcHost* host, void* startData) {
  if (host != nullptr && host->services != nullptr) rtBindHost(host->services);
  static const procs::ProcedureIdentity identity{"qorlun", qorlunMain, 0x51, kImageText};
  return procs::procModuleMain(host, startData, identity);
}
