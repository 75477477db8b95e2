// The run objects of the stored-model and scoring paths and the program wrappers.
#include "procs/statespace/stored/run_pools.h"

#include <cstring>

#include "tidemark/host/creation_records.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/service_loading.h"

namespace ssm {
namespace {

// Builds, uses and tears down the run objects kept in the run model. sspCreateRunPools comes
// first, since the journal it stores is handed on when sspLoadProgramExecutor makes the program
// object. The compiled program is then loaded into that object, and the layouts fix where each
// symbol sits in the input and parameter buffers. The attach, run and reset wrappers take the
// program pointer directly and pack their arguments into short-lived request records.
// sspReleaseRunPools undoes whatever part of this was reached.
constexpr std::u16string_view kExecutorService = u"kinbex";

HostPool* createNamedPool(HostServices* services, const char* name) {
  if (services == nullptr || services->createPool == nullptr) return nullptr;
  const HostPoolAttributes attributes = hostPoolAttributes();
  return services->createPool(services, &attributes, nullptr, name);
}

// Each symbol takes one 8-byte slot in list order, and `last`, when given, goes right behind them.
// With three symbols and a last one, the layout has 4 slots and 32 bytes: offsets 0, 8 and 16,
// then 24 for the last. The first nonzero placement status ends the work and is passed up
// unchanged.
int32_t addLayout(KinbexProgram* program, const char* name, SspExeSymbol* const* symbols,
                  int32_t count, SspExeSymbol* last) {
  const int32_t slots = count + (last != nullptr ? 1 : 0);
  const KinbexLayoutRequest request{static_cast<uint32_t>(8 * slots), static_cast<uint32_t>(slots),
                                    name};
  KinbexLayout* layout = program->ops->newLayout(program, &request);
  if (layout == nullptr) return -1;
  for (int32_t k = 0; k < count; ++k)
    if (const int32_t status = program->ops->layoutAddSymbol(program, layout, symbols[k], 8 * k))
      return status;
  if (last != nullptr)
    if (const int32_t status = program->ops->layoutAddSymbol(program, layout, last, 8 * count))
      return status;
  return 0;
}

}  // namespace

int32_t sspCreateRunPools(SspRunModel& run, HostServices* services) {
  // Cleared before anything can fail, so that a release after an early return does not try to
  // destroy an optimizer object that was not made.
  run.optimizerLive = 0;
  run.byPool = createNamedPool(services, "SSMBYPOOL");
  if (run.byPool == nullptr) return -1;
  run.parsePool = createNamedPool(services, "SSMPARSEPOOL");
  if (run.parsePool == nullptr) return -1;
  if (services->createJournal == nullptr) return -1;
  const HostJournalAttributes attributes = hostJournalAttributes();
  auto* journal = services->createJournal(services, &attributes, nullptr, "SSMJournal");
  if (journal == nullptr) return -1;
  // Stored before the next step can fail, because the release finds the journal only through the
  // run model.
  run.journal = journal;
  auto* service = hostLoadService<OptimizerService>(services, kHostOptimizerService, journal);
  if (service == nullptr) return -1;
  run.optimizerExt = service;
  run.optimizer =
      service->createOptimizer != nullptr ? service->createOptimizer(service, journal) : nullptr;
  if (run.optimizer == nullptr) return -1;
  run.optimizerLive = 1;
  return 0;
}

int32_t sspLoadProgramExecutor(SspRunModel& run, HostServices* services) {
  auto* executor = hostLoadService<KinbexExtension>(services, kExecutorService, nullptr);
  if (executor == nullptr) return 1;
  KinbexCreation creation{};
  creation.journal = run.journal;
  creation.version = 1;
  // The holder of the saved program travels with the request, so the program object knows
  // where the compiler keeps the program it will be loaded with.
  static_assert(sizeof creation.holder == sizeof run.programHolder);
  // Copied as raw bytes, which the size check above keeps within both objects.
  std::memcpy(creation.holder, &run.programHolder, sizeof creation.holder);
  KinbexProgram* program =
      executor->createProgram != nullptr ? executor->createProgram(executor, &creation) : nullptr;
  if (program == nullptr) {
    // The run model does not hold the executor yet, so sspReleaseRunPools could not reach it; it
    // has to be released here.
    if (executor->release != nullptr) executor->release(executor);
    return 1;
  }
  run.executor = executor;
  run.program = program;
  return 0;
}

int32_t sspLoadProgram(SspRunModel& run, const ProgramItemAccess* store, void* item) {
  if (run.program == nullptr) return kKinbexNoProgram;
  return run.program->ops->loadProgram(run.program, 0, 0, store, item);
}

int32_t sspListInputVariables(SspRunModel& run) {
  KinbexProgram* program = run.program;
  if (program == nullptr) return -1;
  SspExeSymbol* spacing = run.idDeltaUsed != 0 ? run.idDeltaSymbol : nullptr;
  // A spacing variable marked as used but without a symbol fails before any layout is made.
  if (run.idDeltaUsed != 0 && spacing == nullptr) return -1;
  if (const int32_t status = addLayout(program, "InputDataVariables", run.inputVars.entries,
                                       run.inputVars.count, spacing))
    return status;
  const SspExeList& parms = run.model.namedParmSymbols;
  if (parms.count > 0)
    if (const int32_t status = addLayout(program, "Parm1", parms.entries, parms.count, nullptr))
      return status;
  return 0;
}

int32_t sspProgramAttachBuffers(double* input, double* parameters, KinbexProgram* program,
                                int32_t mode) {
  // Without a program this counts as success, whereas sspProgramRunOnce reports kKinbexNoProgram.
  if (program == nullptr) return 0;
  KinbexBufferBlock block{};
  block.input = input;
  block.parameters = parameters;
  KinbexRunRequest request{};
  request.mode = mode;
  request.version = 1;
  // The block lives in this stack frame, so the pointer is good only during the call.
  request.buffers = &block;
  program->ops->attachBuffers(program, &request);
  return 0;
}

int32_t sspProgramRunOnce(double* input, double* parameters, KinbexProgram* program, int32_t mode,
                          int32_t firstRow, SspRunOnceResult& result) {
  if (program == nullptr) return kKinbexNoProgram;
  KinbexBufferBlock block{};
  block.input = input;
  block.parameters = parameters;
  block.firstRow = firstRow;
  // Zeroed first, so both result words read 0 unless the run sets them.
  KinbexRunRequest request{};
  request.mode = mode;
  request.version = 1;
  request.buffers = &block;
  const int32_t status = program->ops->runOnce(program, &request);
  result.stopped = request.stopped;
  result.lookAgain = request.lookAgain;
  return status;
}

int32_t sspProgramReset(KinbexProgram* program) {
  if (program == nullptr) return 0;
  const KinbexResetRecord reset{1, 0, {nullptr, nullptr}};
  program->ops->resetRun(program, 0, &reset);
  return 0;
}

void sspReleaseRunPools(SspRunModel& run) {
  // Objects go before the service that made them: the program before its executor, the optimizer
  // object before its extension. The journal goes last because both services' objects were created
  // with it. Every pointer is cleared afterwards, so a second call finds nothing to release.
  if (run.executor != nullptr) {
    if (run.program != nullptr && run.executor->destroyProgram != nullptr)
      run.executor->destroyProgram(run.executor, run.program);
    if (run.executor->release != nullptr) run.executor->release(run.executor);
  }
  run.program = nullptr;
  run.executor = nullptr;
  auto* service = static_cast<OptimizerService*>(run.optimizerExt);
  if (run.optimizerLive != 0 && service != nullptr && service->destroyOptimizer != nullptr)
    service->destroyOptimizer(service, static_cast<OptimizerObject*>(run.optimizer));
  run.optimizerLive = 0;
  run.optimizer = nullptr;
  if (service != nullptr && service->release != nullptr) service->release(service);
  run.optimizerExt = nullptr;
  if (auto* journal = static_cast<HostMessageSink*>(run.journal))
    if (journal->release != nullptr) journal->release(journal);
  run.journal = nullptr;
}

}  // namespace ssm
