// The set-up of the stored-model and scoring runs, up to the first BY group: the run objects,
// the program handed to the executor with the procedure's own symbols, the run model (copied
// from the context, or read back from the scoring store), the layout, the first tables and, on
// the stored-model path, the irregulars' variances bound to the program and the scoring store's
// model record.
#include "procs/statespace/stored/run_driver_setup.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "procs/statespace/frame/host_service_calls.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/data_tables.h"
#include "procs/statespace/smoothing/smoothing_stage.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/model_info.h"
#include "procs/statespace/stored/program_item.h"
#include "procs/statespace/stored/run_dependencies.h"
#include "procs/statespace/stored/run_driver_group.h"
#include "procs/statespace/stored/run_filter_records.h"
#include "procs/statespace/stored/run_model_copy.h"
#include "procs/statespace/stored/run_pools.h"
#include "procs/statespace/stored/run_summary_tables.h"
#include "procs/statespace/stored/run_values.h"
#include "procs/statespace/stored/trend_entries.h"
#include "procs/statespace/stored/run_pool_arrays.h"
#include "tidemark/host/service_loading.h"

namespace ssm {
namespace {

// The procedure's own statement compiled into the loaded program, and the symbol it makes.
constexpr std::string_view kInternalStatement = "_CMP_ODD_3617_ = 0;";
constexpr std::string_view kInternalSymbol = "_CMP_ODD_3617_";

// Keeps the set-up step that failed, which the driver names in its message.
int32_t failedAt(SspRunDriver& d, const char* step) {
  d.failedStep = step;
  return kSspRunSetupFailed;
}

KinbexSymbol* findSymbol(KinbexProgram* program, const char* name, int32_t length) {
  if (program == nullptr || name == nullptr || length <= 0 || length > 0xFFFF) return nullptr;
  return program->ops->findSymbol(program, name, static_cast<uint16_t>(length), 0);
}

// Marks every symbol of a host list as one the run binds; false for a name the program lacks.
bool markBound(KinbexProgram* program, const SspSymbolList& list) {
  for (int32_t k = 0; k < list.count; ++k) {
    const HostProgramSymbol* s = list.items != nullptr ? list.items[k] : nullptr;
    KinbexSymbol* found = s != nullptr ? findSymbol(program, s->name, s->length) : nullptr;
    if (found == nullptr) return false;
    found->marks25 |= kKinbexMarkBound;
  }
  return true;
}

// Steps 8 to 11 of the hand-over: the zero symbol, the procedure's own statement and the marks
// of the symbols the run binds. 0, -1 for the zero symbol, 1016 otherwise.
int32_t prepareProgram(const SspContext& c, SspRunDriver& d) {
  KinbexProgram* p = d.run.program;
  if (c.zeroSymbolDefined != 0 && c.zeroSymbol != nullptr) {
    const HostProgramSymbol* z = c.zeroSymbol;
    KinbexSymbol* zero = findSymbol(p, z->name, z->length);
    if (zero == nullptr && z->length > 0)
      zero = p->ops->newNumericSymbol(p, z->name, static_cast<uint16_t>(z->length), 0.0);
    if (zero == nullptr) return -1;
    d.zeroSymbol = zero;
  }
  if (p->ops->compileText(p, kInternalStatement.data(),
                          static_cast<int64_t>(kInternalStatement.size())) != 0 ||
      p->ops->generate(p) != 0)
    return failedAt(d, "the procedure's own statement");
  p->ops->finish(p);
  if (!markBound(p, c.data.inputVarList) ||
      (c.decls.parmSymbols.count > 0 && !markBound(p, c.decls.parmSymbols)))
    return failedAt(d, "a symbol the program does not know");
  KinbexSymbol* internal = findSymbol(p, kInternalSymbol.data(),
                                      static_cast<int32_t>(kInternalSymbol.size()));
  if (internal == nullptr) return failedAt(d, "the procedure's own statement");
  internal->marks29 |= kKinbexMarkInternal;
  return p->ops->analyse(p, 0) == 0 ? 0 : failedAt(d, "the analysis of the program");
}

// The engine records, the executor's buffer layouts, the run start and the buffers handed over.
bool startProgram(SspRunDriver& d) {
  SspRunModel& run = d.run;
  if (sspInitRunModel(run) != 0 || sspListInputVariables(run) != 0) return false;
  KinbexProgram* p = run.program;
  if (p->ops->prepareRun(p) != 0 || p->ops->startRun(p, 0) != 0) return false;
  sspProgramAttachBuffers(run.inputBuffer, run.parmBuffer, p, 0);
  sspProgramReset(p);
  return true;
}

}  // namespace

bool sspAllocExtraStorage(const SspContext& c, SspRunModel& run) {
  SspModelPart& m = run.model;
  m.extraStorage = c.estimation.extraStorage != 0 ? 1 : 0;
  m.extra = SspExtraStorage{};
  if (m.extraStorage == 0) return true;
  const int64_t a = std::max(m.stateDim, 0), packed = std::max<int64_t>(a * (a + 1) / 2, 1);
  HostPool* pool = run.parsePool;
  for (double*& p : m.extra.packed) p = sspRunZeros<double>(pool, packed);
  m.extra.perIrregular = sspRunZeros<double>(pool, std::max(m.irregCount, 1));
  m.extra.square = sspRunZeros<double>(pool, std::max<int64_t>(a * a, 1));
  m.extra.vector = sspRunZeros<double>(pool, std::max<int64_t>(a, 1));
  bool all = m.extra.perIrregular != nullptr && m.extra.square != nullptr &&
             m.extra.vector != nullptr;
  for (double* p : m.extra.packed) all = all && p != nullptr;
  return all;
}

namespace {

// The run model's copies of the context's per-run values and its per-response arrays.
bool perResponseArrays(const SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  run.adjointDisabled = c.options.noEffDer;
  run.model.adjointDisabledCopy = run.adjointDisabled;
  const int32_t r = run.model.responseCount;
  run.data.responseCount = r;
  run.data.idVariable = c.decls.idVar;
  if (r <= 0) return true;
  run.data.missingCounts = sspRunZeros<int32_t>(run.parsePool, r);
  run.data.inducedMissingCounts = sspRunZeros<int32_t>(run.parsePool, r);
  run.data.seriesSummary = sspRunZeros<double>(run.parsePool, 8 * static_cast<int64_t>(r));
  d.responseStats = sspRunZeros<SspRunResponseStats>(run.parsePool, r);
  return run.data.missingCounts != nullptr && run.data.inducedMissingCounts != nullptr &&
         run.data.seriesSummary != nullptr && d.responseStats != nullptr;
}

// The DataSet factoid, the model summaries and the set-up-only note.
void firstTables(SspContext& c, SspRunDriver& d) {
  sspTabDataSet(c);
  sspTabModelSummary(c, sspRunSummaryView(d.run, d.layoutInputs));
  if (c.options.stateInfo != 0) sspTabStateSummary(c, sspRunSummaryView(d.run, d.layoutInputs));
  if (c.estimation.setupOnly != 0) sspMessage(c.host, kProcNote, kMsgSetupOnly);
}

// The parameters' derivative and placement records, which a stored model does not keep: the
// layout numbers the built-in parameters into them again.
bool parameterRecords(SspModelPart& m, HostPool* pool) {
  if (m.namedParmRecords == nullptr && m.namedParmCount > 0)
    m.namedParmRecords = sspRunZeros<SspNamedParm>(pool, m.namedParmCount);
  if (m.unnamedParmRecords == nullptr && m.unnamedParmCount > 0)
    m.unnamedParmRecords = sspRunZeros<SspBuiltinParm>(pool, m.unnamedParmCount);
  return (m.namedParmCount <= 0 || m.namedParmRecords != nullptr) &&
         (m.unnamedParmCount <= 0 || m.unnamedParmRecords != nullptr);
}

// An irregular whose variance is a program symbol reads it where the run's program keeps the
// symbol's value (the layout left its place empty). The parameters' starting values and bounds
// need nothing here: the front end set them (estimation/parameter_start_values) before the
// copy took them over, values, bounds, units and the saved copy every BY group starts from.
void bindIrregularVariances(const SspRunModel& run, SspLayoutInputs& inputs) {
  const SspModelPart& model = run.model;
  KinbexProgram* program = run.program;
  if (program == nullptr || inputs.irregulars == nullptr) return;
  for (int32_t i = 0; i < model.irregCount; ++i) {
    const SspIrregular& irr = model.irregRecords[i];
    if (irr.used != 0 && irr.varianceSymbol != nullptr)
      inputs.irregulars[i].value =
          program->ops->valueAddress(program, irr.varianceSymbol, nullptr, 0);
  }
}

bool outRequested(const SspContext& c) {
  return c.decls.outputDecl != nullptr && c.decls.outputDecl->out.set != 0;
}

// The OUT= data set of the stored-model paths, when it is requested.
bool outData(SspContext& c, SspRunDriver& d, const SspRunDriverStages& stages) {
  if (!outRequested(c)) return true;
  if (stages.createOutData == nullptr) {
    sspReportUnbound(c, "the OUT= data set");
    return false;
  }
  return stages.createOutData(c, d) == 0;
}

}  // namespace

int32_t sspRunCommonSetup(SspContext& c, SspRunDriver& d, const char16_t* programItem) {
  d.needSmoothing = sspNeedsSmoothing(c);
  c.estimation.needSmoothing = d.needSmoothing;
  ProcHost* host = c.host;
  HostServices* services = host != nullptr ? host->services : nullptr;
  HostVector* vector = host != nullptr ? host->hostVector : nullptr;
  hostCmpInitHolder(vector, &d.run.programHolder);
  if (sspCreateRunPools(d.run, services) != 0) return failedAt(d, "the run pools");
  if (sspLoadProgramExecutor(d.run, services) != 0) return failedAt(d, "the program executor");
  d.items = hostLoadService<ItemStoreService>(services, kHostItemStoreService, nullptr);
  if (d.items == nullptr) return failedAt(d, "the item store");
  if (sspHandProgramOver(d.run, services, vector, c.compiler, programItem) != 0)
    return failedAt(d, "the hand-over of the program");
  return prepareProgram(c, d);
}

namespace {

// The model copied from the context, its dependencies, the engine records and the layout.
int32_t copyAndLayOut(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  if (sspCopyProcModel(c, run) != 0) return failedAt(d, "the copy of the model");
  run.smoothing = d.needSmoothing;
  if (sspAnalyseDependencies(run) != 0) return failedAt(d, "the dependency analysis");
  if (!startProgram(d)) return failedAt(d, "the start of the program");
  if (sspLayoutInputsFromContext(c, run.parsePool, d) != 0) return failedAt(d, "the layout inputs");
  if (sspLayoutStateSpace(run, d.layoutInputs, run.parsePool, d.layout) != 0)
    return failedAt(d, "the layout of the state space");
  return 0;
}

// The per-response arrays and the extra model storage.
int32_t runArrays(const SspContext& c, SspRunDriver& d) {
  if (!perResponseArrays(c, d)) return failedAt(d, "the per-response arrays");
  if (!sspAllocExtraStorage(c, d.run)) return failedAt(d, "the extra model storage");
  return 0;
}

// The programmed blocks marked, the irregulars' variances bound to the program and, with a
// scoring store, the model record written.
int32_t bindAndStore(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  sspMarkProgrammedBlocks(run.model);
  bindIrregularVariances(run, d.layoutInputs);
  if (c.options.outStore != 0 && d.store.handle != nullptr) {
    SspScoreRun view = sspScoreRunOf(run);
    if (sspStoreModelInfo(d.store, d.items, view) != 0)
      return failedAt(d, "the model record of the scoring store");
  }
  return 0;
}

}  // namespace

int32_t sspRunModelSetupForStore(SspContext& c, SspRunDriver& d) {
  if (const int32_t status = copyAndLayOut(c, d); status != 0) return status;
  if (const int32_t status = runArrays(c, d); status != 0) return status;
  return bindAndStore(c, d);
}

int32_t sspRunModelSetupScoring(SspContext& c, SspRunDriver& d, const SspRunDriverStages& stages) {
  SspRunModel& run = d.run;
  if (d.store.handle == nullptr) return failedAt(d, "the scoring store");

  SspScoreRun view = sspScoreRunOf(run);
  const int32_t loaded = sspLoadModelInfo(d.store, d.items, view);
  // A store that holds no model record is closed by the reader: the step's end must find its
  // handle cleared, or it would close the store a second time.
  if (d.store.handle == nullptr) c.options.store.handle = nullptr;
  if (loaded != 0) return failedAt(d, "the model record of the scoring store");
  // The store keeps an ARMA trend's orders and coefficients, not its work areas.
  if (sspRunArmaBlocksPrepare(run.model, run.parsePool) != 0)
    return failedAt(d, "the work areas of the ARMA trends");
  // The stored answer is that of the run that wrote the store: a scoring run always smooths.
  run.smoothing = 1;
  if (!startProgram(d)) return failedAt(d, "the start of the program");
  if (sspLayoutInputsFromContext(c, run.parsePool, d) != 0) return failedAt(d, "the layout inputs");
  // The layout is sized by the statements and filled from the stored model: the two must be one
  // model, or the stored blocks and filter states would be read and written past the arrays.
  if (d.layoutInputs.stateDim != run.model.stateDim ||
      d.layoutInputs.diffuseDim != run.model.augmentedDim) {
    sspMessage(c.host, kProcError, kMsgStoredModelMismatch,
               {std::to_string(d.layoutInputs.stateDim), std::to_string(d.layoutInputs.diffuseDim),
                std::to_string(run.model.stateDim), std::to_string(run.model.augmentedDim)});
    return kSspRunModelMismatch;
  }
  if (!parameterRecords(run.model, run.parsePool)) return failedAt(d, "the parameter records");
  if (sspLayoutStateSpace(run, d.layoutInputs, run.parsePool, d.layout) != 0)
    return failedAt(d, "the layout of the state space");
  if (!outData(c, d, stages)) return failedAt(d, "the OUT= data set");
  if (!perResponseArrays(c, d)) return failedAt(d, "the per-response arrays");
  firstTables(c, d);
  return 0;
}

void sspReleaseRunDriver(SspRunDriver& d) {
  sspFreeRunModel(d.run);
  if (d.items != nullptr && d.items->release != nullptr) d.items->release(d.items);
  d.items = nullptr;
}

}  // namespace ssm
