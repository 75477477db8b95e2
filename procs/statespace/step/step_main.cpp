// The main routine of a state space step: context, output manager, front end, run set-up, the
// main run path and the release of the step's objects exactly once.
#include "procs/statespace/step/step_main.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/common/proc_runtime.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/frame/host_service_calls.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/step/main_run_path.h"
#include "procs/statespace/step/main_run_setup.h"
#include "procs/statespace/stored/run_driver.h"
#include "procs/statespace/stored/store_opener.h"
#include "runtime/trap.h"
#include "statespace/fp_guard.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/output_abi.h"

namespace ssm {
namespace {

constexpr int16_t kKeyOpeningPlacement = 280;
// The template store of the procedure's tables, and what the store is bound for.
constexpr const char* kTemplateLibrary = "QORHELP";
constexpr const char* kTemplateMember = "TMPLNUV";
constexpr int32_t kTemplateRoleTables = 5096;

const char* catalogueText(int32_t group, int32_t number) {
  return group == kSspMessageGroup ? hostGetMessage(group, number) : nullptr;
}

void releasePool(HostPool*& pool) {
  if (pool != nullptr) pool->release(pool);
  pool = nullptr;
}

// The text that says what kind of error the host reported, by its trap code.
std::string hostErrorText(uint32_t trapCode) {
  switch (trapCode) {
    case kTrapFloatOverflow:
      return sspMessageText(kMsgOverflowText);
    case kTrapFloatDivideByZero:
      return sspMessageText(kMsgDivideByZeroText);
    case kTrapFloatInvalid:
      return sspMessageText(kMsgInvalidText);
    case kTrapUndefinedPower:
      return sspMessageText(kMsgUndefinedPowerText);
    default:
      return sspMessageText(kMsgHostErrorText);
  }
}

// The trap handler of the step's host-error frame: the host's own aborts go on to the host;
// inside a BY group the group is abandoned, outside one the step ends. Does not return when it
// takes the trap.
extern "C" int32_t sspHostErrorTrap(HostContext*, HostTrapFrame* frame, uint32_t code,
                                    int64_t word) {
  if (code == 0 || code == 12) return kTrapHandlerDeclined;
  auto* record = reinterpret_cast<SspHostErrorHandler::Record*>(frame->jumpBuffer);
  record->jump.trapCode = code;
  record->jump.trapWord = word;
  SspContext& context = *record->context;
  if (context.recoveryPoint != nullptr) sspOnHostError(context, code);
  sspMessage(context.host, kProcError, kMsgStepHostError, {hostErrorText(code)});
  throw procs::ProcStepEnd{kSspEndNoMemory};
}

}  // namespace

void sspOpenOutputManager(SspContext& context) {
  ProcHost* host = context.host;
  if (host == nullptr || host->hostVector == nullptr) return;
  void* root = nullptr;
  if (hostOutputInit(&root, host->outputContext) < 0 || root == nullptr) return;
  procs::OutputRecords create;
  create.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
  create.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, kSspMessageGroup);
  if (ucpDispatchObjectOp(root, nullptr, kOpCreate, create.size(), create.data()) < 0) return;
  void* manager = create.handleOf(kKeyNewObject);
  if (manager == nullptr) return;
  procs::OutputRecords opening;
  opening.integer(kKeyOpeningFlag, 1).answer(kKeyOpeningShow, true).integer(kKeyMinusOne, -1);
  opening.integer(kKeyOpeningPlacement, 1);
  opening.text(kKeyNoteText, hostOutputCatalogText(kSspMessageGroup, kMsgProcedureTitle));
  ucpDispatchObjectOp(manager, nullptr, kOpOpeningText, opening.size(), opening.data());
  sspBindTemplateStore(context);

  // The step pool does not exist yet: the record is the step's own, released with the manager.
  auto* record = new SspOutputManager{};
  record->root = root;
  record->manager = manager;
  record->context = &context;
  context.output.outputManager = record;
  context.output.outputRecord = record;

  procs::OutputRecords graphs;
  graphs.answer(kKeyManagerGraphs, false);
  if (ucpQueryObjectAttributes(manager, kOutputQueryRead, graphs.size(), graphs.data()) == 0)
    context.output.outputFlag1334 = (graphs.data()[0].value.integer >> 32) != 0 ? 1 : 0;
}

void sspBindTemplateStore(SspContext& context) {
  context.output.templateStore = hostTemplateStoreService(0);
  if (context.output.templateStore == nullptr) return;
  // Does the host hold the procedure's template store? The answer is 0 when it does.
  procs::OutputRecords query;
  query.counted(kKeyStoreLibrary, kTemplateLibrary).counted(kKeyStoreMember, kTemplateMember);
  query.integer(kKeyStoreAnswer, -1);
  const int32_t asked = ucpDispatchObjectOp(context.output.templateStore, nullptr,
                                            kOpTemplateStoreQuery, query.size(), query.data());
  if (asked < 0 || static_cast<int32_t>(query.data()[2].value.integer) != 0) {
    context.output.templateStore = nullptr;
    return;
  }
  procs::OutputRecords bind;
  bind.integer(kKeyTemplateLevel, 1).answer(kKeyTemplateWritable, false);
  bind.integer(kKeyTemplateRole, kTemplateRoleTables);
  bind.counted(kKeyStoreLibrary, kTemplateLibrary).counted(kKeyStoreMember, kTemplateMember);
  const int32_t bound = ucpDispatchObjectOp(context.output.templateStore, nullptr,
                                            kOpTemplateStoreBind, bind.size(), bind.data());
  // The tables have their built-in layout without the store: the step goes on.
  if (bound < 0 && context.host != nullptr)
    context.host->log(context.host, kProcWarning, 0, 0,
                      ("the output system refused the template store (status " +
                       std::to_string(bound) + "); the tables keep their built-in layout")
                          .c_str());
}

void sspFreeRun(SspContext& context) {
  if (context.runReleased != 0) return;
  sspReleaseRunObjects(context);
  if (context.compiler != nullptr) {
    if (context.compilerOps != nullptr && context.compilerOps->free != nullptr)
      context.compilerOps->free(context.compiler);
    context.compiler = nullptr;
  }
  releasePool(context.byPool);
  releasePool(context.runPool);
  context.runReleased = 1;
}

void sspReleaseStep(SspContext& context) {
  if (context.released != 0) return;
  if (context.runFreed == 0) {
    // The data sets and the item store belong to the host, which closes them with the step.
    sspFreeRun(context);
    context.runFreed = 1;
  }
  // Data sets still open here belong to a step that ended early: they are dropped.
  sspCloseOutputDataSets(context, 0);
  // The scoring store: what its entries took is committed entry by entry; the store closes.
  if (context.host != nullptr)
    sspCloseOpenedStore(context.host->hostVector, context.options.store.handle);
  if (auto* output = static_cast<SspOutputManager*>(context.output.outputManager)) {
    if (output->manager != nullptr) ucpReleaseObject(output->manager);
    delete output;
    context.output.outputManager = context.output.outputRecord = nullptr;
  }
  releasePool(context.stepPool);
  context.released = 1;
}

void sspOnStepAbort(void* context) {
  if (context == nullptr) return;
  sspReleaseStep(*static_cast<SspContext*>(context));
}

void sspOnHostError(SspContext& context, uint32_t trapCode) {
  // The message says in which stage of the group the error came: set-up, the first error of
  // the estimation, the results, or any later one.
  const std::string text = hostErrorText(trapCode);
  if (context.estimation.runStage == SspRunStage::kSetUp) {
    sspMessage(context.host, kProcError, kMsgGroupAbandoned);
  } else if (context.estimation.runStage == SspRunStage::kEstimation && context.estimation.stageErrorCount++ == 0) {
    sspMessage(context.host, kProcError, kMsgEstimationError, {text});
  } else if (context.estimation.runStage == SspRunStage::kResults) {
    sspMessage(context.host, kProcError, kMsgResultsError, {text});
  } else {
    sspMessage(context.host, kProcError, kMsgLaterError, {text});
  }
  throw SspGroupAbandoned{};
}

SspHostErrorHandler::SspHostErrorHandler(SspContext& context) {
  record_.context = &context;
  hostContext_ = rtCurrentContext();
  if (hostContext_ == nullptr || hostContext_->pushTrapFrame == nullptr) return;
  frame_ = hostContext_->pushTrapFrame(hostContext_, sspHostErrorTrap, &record_.jump, 0);
}

SspHostErrorHandler::~SspHostErrorHandler() {
  if (frame_ != nullptr && hostContext_->popTrapFrame != nullptr)
    hostContext_->popTrapFrame(hostContext_, frame_);
}

int32_t sspRunStep(SspContext& context, const SspAssemblySteps& steps) {
  int32_t status = 0;
  try {
    sspOpenOutputManager(context);
    status = sspParseAndCompile(context, steps);
    // From here on a host error abandons the BY group it comes in (or ends the step outside
    // one) instead of ending the process.
    std::optional<SspHostErrorHandler> hostErrors;
    if (status == 0) hostErrors.emplace(context);
    if (status == 0) status = sspRunSetup(context);
    if (status == 0) {
      if (context.options.parmOutData.set != 0 && context.options.parmInData.set != 0) {
        // A parameter data set cannot be both read and written: the model is not run.
        sspMessage(context.host, kProcError, kMsgParmInAndOut);
      } else if (context.host->attachStepCleanup != nullptr &&
                 context.host->attachStepCleanup(context.host, sspOnStepAbort, &context) == 0) {
        // VXCMP$ selects the stored-model path for what it alone does: the scoring run
        // (INSTORE$=). Any other run is the main path's fit, which also writes the scoring store
        // (OUTSTORE$=) from its estimates and the gradient check tables (GRADCHECK$).
        sspCreateOutputDataSets(context);
        if (!sspNeedsStoredPath(context.options))
          status = sspRunPathA(context, steps);
        else
          status = sspRunScoring(context);
        // What the groups wrote is kept, also when the last group failed; a requested data set
        // that could not be made or saved fails a step that would otherwise succeed.
        const int32_t saved = sspCloseOutputDataSets(context, 1);
        if (status == 0) status = saved;
      }
    }
  } catch (const procs::ProcStepEnd& end) {
    status = end.status;
  } catch (const SspOutOfMemory& out) {
    sspMessage(context.host, kProcError, kMsgStepOutOfMemory,
               {sspMemoryText(out.bytes), sspMemoryText(out.headroom)});
    status = kSspEndNoMemory;
  } catch (const std::bad_alloc&) {
    status = kSspEndNoMemory;
  }
  context.status = status;
  // The host learns that the step's run is over before the step lets its objects go.
  if (context.host != nullptr)
    hostStepFinish(context.host->hostVector, context.host, kHostStepRunOver);
  sspReleaseStep(context);
  return status;
}

void sspProcMain(const SspAssemblySteps& steps) {
  ProcHost* host = procs::procKeptHost();
  if (host == nullptr) return;
  procs::procKeepHostVector(host->hostVector);
  procs::ProcRuntime runtime;
  procs::ucpStartup(runtime, host, catalogueText);
  SspContext context{};
  context.host = host;
  const int32_t status = sspRunStep(context, steps);
  procs::procKeepHostVector(nullptr);
  host->endProcedure(host, status);
}

}  // namespace ssm
