// The main routine of a state space step: context, output manager, front end, the BY-group pass
// and the release of the step's objects exactly once.
#include "procs/statespace/ssm_main.h"

#include <new>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/common/proc_runtime.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/ssm_messages.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/output_abi.h"

namespace ssm {
namespace {

constexpr int32_t kMessageOpeningText = 1;
constexpr int32_t kMessageParmInAndOut = 5011;
constexpr int32_t kMessageGroupAbandoned = 230;
constexpr int16_t kKeyOpeningPlacement = 280;

// Answers only for this procedure's own message group; a request for another group gets null.
const char* catalogueText(int32_t group, int32_t number) {
  return group == kSspMessageGroup ? hostGetMessage(group, number) : nullptr;
}

// Null means either that the host offers no pool service or that the creation failed;
// sspRunByGroups reports both as kSspEndNoMemory.
HostPool* createPool(SspContext& context, const char* name) {
  HostServices* services = context.host != nullptr ? context.host->services : nullptr;
  if (services == nullptr || services->createPool == nullptr) return nullptr;
  const HostPoolAttributes attributes = hostPoolAttributes();
  return services->createPool(services, &attributes, nullptr, name);
}

// Takes the pointer by reference and clears it, so releasing the same field again does nothing.
// The group loop and the final cleanup both rely on this.
void releasePool(HostPool*& pool) {
  if (pool != nullptr) pool->release(pool);
  pool = nullptr;
}

// The one-time notes of the BY-group pass.
void note(SspContext& context, const std::string& text) { procs::procNote(context.host, text); }

}  // namespace

// Every failure up to the creation of the manager just returns and leaves context.outputManager
// unset. The step then goes on, and sspReleaseStep skips the output part.
void sspOpenOutputManager(SspContext& context) {
  ProcHost* host = context.host;
  if (host == nullptr || host->hostVector == nullptr) return;
  void* root = nullptr;
  if (hostOutputInit(&root, host->outputContext) < 0 || root == nullptr) return;
  procs::OutputRecords create;
  create.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
  create.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, kSspMessageGroup);
  if (ucpDispatchObjectOp(root, nullptr, kOpCreate, create.size(), create.data()) < 0) return;
  // The create operation answers through the same record list it was given: the kKeyNewObject
  // entry goes in as null and is read back here.
  void* manager = create.handleOf(kKeyNewObject);
  if (manager == nullptr) return;
  procs::OutputRecords opening;
  opening.integer(kKeyOpeningFlag, 1).answer(kKeyOpeningShow, true).integer(kKeyMinusOne, -1);
  opening.integer(kKeyOpeningPlacement, 1);
  opening.text(kKeyNoteText, hostOutputCatalogText(kSspMessageGroup, kMessageOpeningText));
  // The result is not checked, so the manager is recorded, and later released, whether or not the
  // opening text was accepted.
  ucpDispatchObjectOp(manager, nullptr, kOpOpeningText, opening.size(), opening.data());

  // The step pool does not exist yet: the record is the step's own, released with the manager.
  auto* record = new SspOutputManager{};
  record->root = root;
  record->manager = manager;
  record->context = &context;
  // Both context fields point at this one record. sspReleaseStep deletes it through outputManager
  // and clears the two together.
  context.outputManager = record;
  context.outputRecord = record;
}

// Frees what belongs to the run: the compiler, the pool of the last BY group and the run pool. The
// step pool and the output manager stay for sspReleaseStep. The runReleased flag makes a repeated
// call harmless.
void sspFreeRun(SspContext& context) {
  if (context.runReleased != 0) return;
  // No optimizer objects are made yet; their fields are cleared with the flag.
  context.optLoaded = 0;
  context.optInstance = context.optExtension = context.optServer = context.optBridge = nullptr;
  context.runJournal = nullptr;
  if (context.compiler != nullptr) {
    if (context.compilerOps != nullptr && context.compilerOps->free != nullptr)
      context.compilerOps->free(context.compiler);
    context.compiler = nullptr;
  }
  releasePool(context.byPool);
  releasePool(context.runPool);
  context.runReleased = 1;
}

// Reached from the normal end of sspRunStep and from the host's abort callback; whichever comes
// second finds released set and returns. The run's objects go first, then the output manager, then
// the step pool.
void sspReleaseStep(SspContext& context) {
  if (context.released != 0) return;
  if (context.runFreed == 0) {
    // The data sets and the item store belong to the host, which closes them with the step.
    sspFreeRun(context);
    context.runFreed = 1;
  }
  if (auto* output = static_cast<SspOutputManager*>(context.outputManager)) {
    if (output->manager != nullptr) ucpReleaseObject(output->manager);
    delete output;
    context.outputManager = context.outputRecord = nullptr;
  }
  releasePool(context.stepPool);
  context.released = 1;
}

// The untyped pointer must be the SspContext that sspRunStep passed to attachStepCleanup.
void sspOnStepAbort(void* context) {
  if (context == nullptr) return;
  sspReleaseStep(*static_cast<SspContext*>(context));
}

// Does not return: after the message it throws, and the catch in the group loop of sspRunByGroups
// turns that into a failed group. It is therefore meant for code running inside that loop's load
// or evaluation.
void sspOnHostError(SspContext& context) {
  sspMessage(context.host, kProcError, kMessageGroupAbandoned);
  throw SspGroupAbandoned{};
}

// Splits the input rows into groups, then loads and, where possible, evaluates them one at a time.
// A failed group is noted and skipped without changing the return value; only a failed group split
// or pool creation ends the pass early.
int32_t sspRunByGroups(SspContext& context, const SspAssemblySteps& steps) {
  ProcHost* host = context.host;
  ProcDataSet* data = context.inputData.handle;
  int64_t groupCount = 0;
  std::vector<int64_t> starts;
  if (data != nullptr && host->rowCount != nullptr) {
    const int64_t rows = host->rowCount(data);
    if (context.copyVarCount > 0 && host->byGroups != nullptr) {
      std::vector<int32_t> columns;
      // The variable numbers count from 1 and the host's columns from 0, so variable 3 becomes
      // column 2.
      for (int32_t k = 0; k < context.copyVarCount; ++k)
        columns.push_back(context.copyVarNumbers[k] - 1);
      const std::vector<uint8_t> ascending(columns.size(), 0);
      ProcByGroups groups{};
      if (host->byGroups(host, data, columns.data(), ascending.data(), context.copyVarCount, 0,
                         &groups) != 0)
        return kSspEndStatement;
      groupCount = groups.count;
      // One more entry than there are groups, because the last one closes the final group. Starts
      // of 0, 4, 9 describe two groups: rows 0 to 3 and rows 4 to 8.
      starts.assign(groups.starts, groups.starts + groups.count + 1);
    } else if (rows > 0) {
      // Without BY variables, the whole data set is a single group; an empty one leaves groupCount
      // at 0 and the loop does not run.
      groupCount = 1;
      starts = {0, rows};
    }
  }
  // Not released here on any return path; sspFreeRun does that at the end of the step.
  context.runPool = createPool(context, "SSMRUN");
  if (context.runPool == nullptr) return kSspEndNoMemory;
  // The per-observation evaluation fills the system the assembly made: without it, the data
  // are loaded only.
  const bool evaluate = steps.evalProgramPerObs != nullptr && steps.assembleSystem != nullptr;
  if (steps.loadInputData == nullptr)
    note(context, "Loading the input data is not available yet; the BY groups are not read.");
  else if (!evaluate)
    note(context, "Evaluating the program per observation is not available yet.");
  int32_t loaded = 0;
  for (int64_t g = 0; g < groupCount && steps.loadInputData != nullptr; ++g) {
    // The previous group's pool is dropped only when the next group begins, so the last group's
    // pool lasts until sspFreeRun. Nothing allocated from byPool may be kept from one group to the
    // next.
    releasePool(context.byPool);
    context.byPool = createPool(context, "SSMBY");
    if (context.byPool == nullptr) return kSspEndNoMemory;
    context.byFirstRow = starts[static_cast<size_t>(g)];
    context.byRowCount = starts[static_cast<size_t>(g) + 1] - context.byFirstRow;
    try {
      context.byStatus = steps.loadInputData(context);
      // Evaluation needs the group's data, so it runs only after a load with status 0, and its own
      // status then decides whether the group counts as loaded.
      if (context.byStatus == 0 && evaluate) context.byStatus = steps.evalProgramPerObs(context);
    } catch (const SspGroupAbandoned&) {
      context.byStatus = 1;  // the group failed; the next one is read
    }
    if (context.byStatus == 0)
      ++loaded;
    else
      note(context, "BY group " + std::to_string(g + 1) + " was not loaded (status " +
                        std::to_string(context.byStatus) + ").");
  }
  note(context, "The model is assembled" +
                    (steps.loadInputData != nullptr
                         ? " and the data of " + std::to_string(loaded) + " of " +
                               std::to_string(groupCount) + " BY group(s) are loaded"
                         : std::string()) +
                    "; estimation is not available yet, so the step ends here.");
  return 0;
}

// Turns the step-end and out-of-memory exceptions into a status, so that these paths also reach
// the release at the bottom.
int32_t sspRunStep(SspContext& context, const SspAssemblySteps& steps) {
  int32_t status = 0;
  try {
    sspOpenOutputManager(context);
    status = sspParseAndCompile(context, steps);
    if (status == 0) {
      if (context.parmOutData.set != 0 && context.parmInData.set != 0) {
        // A parameter data set cannot be both read and written: the model is not run.
        sspMessage(context.host, kProcError, kMessageParmInAndOut);
      } else if (context.host->attachStepCleanup != nullptr &&
                 context.host->attachStepCleanup(context.host, sspOnStepAbort, &context) == 0) {
        // Runs only after the host has accepted the cleanup callback, so an abort during the group
        // pass can still release the step's objects.
        status = sspRunByGroups(context, steps);
      }
    }
  } catch (const procs::ProcStepEnd& end) {
    status = end.status;
  } catch (const std::bad_alloc&) {
    status = kSspEndNoMemory;
  }
  // Stored before the release, so the context already carries the final status while its objects
  // are being freed.
  context.status = status;
  sspReleaseStep(context);
  return status;
}

// The context lives on this function's stack, and sspRunStep has released its objects before
// endProcedure hands the status to the host. The host vector is kept for the duration of the step
// and cleared just before that call.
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
