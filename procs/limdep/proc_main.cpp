// The step of the limited dependent variable procedure: the statements are parsed, read into
// their records and checked, the PROC options read; the input data set is opened, the model set
// up, the effects parsed and built, the design levelized and the parameters named; then each BY
// group's observations are read, its starting values computed and a one- or two-equation model
// or a two-step model fitted (the other model kinds end the group with a note until their
// kernels are wired).
#include "procs/limdep/proc_main.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "procs/common/by_group_label.h"
#include "procs/common/output_protocol.h"
#include "procs/common/proc_runtime.h"
#include "procs/common/procedure_frame.h"
#include "procs/limdep/bayes/bayes_run.h"
#include "procs/limdep/bayes/bayes_statement.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/groups/group_size_check.h"
#include "procs/limdep/runs/heckman_two_step_run.h"
#include "procs/limdep/estimation/model_preparation.h"
#include "procs/limdep/runs/variable_selection.h"
#include "procs/limdep/output/output_data_sets.h"
#include "procs/limdep/output/output_run.h"
#include "procs/limdep/output/selection_table.h"
#include "procs/limdep/frame/allocation_failure.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/statements/statement_reader.h"
#include "procs/limdep/groups/group_pools.h"
#include "procs/limdep/frame/host_thunks.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/levelization/step_design.h"
#include "procs/limdep/groups/group_read.h"
#include "procs/limdep/estimation/group_starting_values.h"
#include "procs/limdep/runs/group_estimation.h"
#include "procs/limdep/runs/specification_test_fits.h"
#include "procs/limdep/estimation/identification_checks.h"
#include "procs/limdep/design/step_effects.h"
#include "runtime/memory_headroom.h"

namespace limdep {
namespace {

constexpr int32_t kOpCloseOpenGroup = 435;         // closes whatever output group is open

// Heads the step's printed output with the procedure's title, once per step and only when
// printing: the open output group (if any) is closed first, then the opening text is sent.
void openProcedureTitle(const ProcedureContext& context, const LdvOutputSession& output) {
  if (!context.printEnabled || !output.ready()) return;
  void* manager = output.sink().manager;
  ucpDispatchObjectOp(manager, nullptr, kOpCloseOpenGroup, 0, nullptr);
  procs::OutputRecords opening;
  opening.integer(kKeyOpeningFlag, 1).answer(kKeyOpeningShow, true).integer(kKeyMinusOne, -1);
  opening.text(kKeyNoteText, hostOutputCatalogText(kLdvMessageSet, kMsgProcedureTitle));
  ucpDispatchObjectOp(manager, nullptr, kOpOpeningText, opening.size(), opening.data());
}

// The group's variable selection, then its table when printing. 0 when the chosen model is to
// be estimated (with `start` computed for it); 1 when the group ends.
int32_t ldvSelectGroupVariables(ProcedureContext& context, ModelSetup& setup,
                                const StepDesign& design, const GroupReading& reading,
                                const LdvOutputSession& output, LdvVariableSelection& selection,
                                StartResult& start) {
  SelectionHooks hooks;
  hooks.startingValues = [&] {
    start = StartResult{};
    return ldvGroupStartingValues(context, design, setup, reading, start);
  };
  hooks.outputManager = output.ready() ? output.sink().manager : nullptr;
  const int32_t status = selection.selectGroup(context, setup, reading, hooks);
  if (context.printEnabled && output.ready()) {
    int32_t width = 0;
    for (int32_t k = 0; k < setup.parameters.count; ++k)
      width = std::max(width, static_cast<int32_t>(setup.parameterAt(k)->name().size()));
    ldvWriteVariableSelectionTable(selection.instance(), output.sink(), width);
  }
  return status;
}

// The host calls this when it ends the step; the step's state lives on the run handler's stack
// and in pools the step owns, so nothing outside them is held yet.
void ldvStepCleanup(void*) {}

}  // namespace

void ldvRunModel(ProcedureContext& context) {
  ProcHost* host = context.host;
  if (host->openDataSet(host, context.dataSetName, &context.dataSet) != 0 ||
      context.dataSet == nullptr) {
    context.status = std::max(context.status, 1);
    return;
  }
  context.readDataSet = context.dataSet;
  const int64_t rows = host->rowCount != nullptr ? host->rowCount(context.dataSet) : 0;
  ModelPreparation model;
  // A RANDOM statement loads the mixed-model extension; it is released when the step ends.
  const RandomExtension mixedModel = ldvMixedModelExtension(host->services);
  model.randomExtension = &mixedModel;
  struct ReleaseRandom {
    ProcedureContext& context;
    RandomParameterState& state;
    ~ReleaseRandom() { ldvReleaseRandomParameters(context, state); }
  } releaseRandom{context, model.random};
  if (rows == 0) {
    // A data set without observations has no level and no BY group: the statements and
    // effects are still checked, then the step says so and ends.
    if (ldvPrepareModel(context, ldvDataSetVariables(context), nullptr, model) != 0) {
      context.status = std::max(context.status, 1);
      return;
    }
    ldvBindStepEffects(context);
    // Nothing can be estimated: an error, as for a data set with fewer observations than the
    // model's parameters.
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgTooFewObservations, {"0"});
    context.status = std::max(context.status, 1);
    return;
  }
  // The set-up, then the effects read, the design levelized over the whole data set, the
  // parameters named and the restrictions checked against them.
  StepDesign design;
  const ModelDesignSource source = ldvStepDesignSource(&design);
  if (ldvPrepareModel(context, ldvDataSetVariables(context), &source, model) != 0) {
    context.status = std::max(context.status, 1);
    return;
  }
  ldvNoteDiscreteModels(context, model.setup, design);
  context.unitValue = 1.0;
  const int32_t parameterCount = model.setup.parameters.count;
  // A BAYES statement: each group's fit is followed by sampling its posterior.
  BayesStepRun bayes;
  if (bayProcessBayesStatement(context, bayes.step) != 0) {
    context.status = std::max(context.status, 1);
    return;
  }
  bayes.posterior.request(bayes.step.posteriorDataSet);
  bayes.prior.request(bayes.step.priorDataSet);
  bayes.density.request(bayes.step.densityDataSet, "Parameter");

  std::vector<GroupRows> groups;
  std::vector<int32_t> columns;  // the BY variables' columns
  if (context.byVariableCount > 0) {
    std::vector<uint8_t> descending;
    for (int32_t i = 0; i < context.byVariableCount; ++i) {
      const ProcWord& word = context.byVariables[i];
      const int32_t column = host->findVariable(context.dataSet, word.text);
      if (column < 0) {
        ldvMessage(context, kProcError, kEffMessageSet, kEffectMsgVariableNotOnDataSet, {word.text},
                   word.line, word.column);
        context.status = std::max(context.status, 1);
        return;
      }
      columns.push_back(column);
      descending.push_back(static_cast<uint8_t>(word.marked));
    }
    ProcByGroups found{};
    if (host->byGroups(host, context.dataSet, columns.data(), descending.data(),
                       context.byVariableCount, context.byNotSorted ? 1 : 0, &found) != 0) {
      context.status = std::max(context.status, 1);
      return;
    }
    for (int64_t g = 0; g < found.count; ++g)
      groups.push_back({found.starts[g], found.starts[g + 1] - found.starts[g], true});
  } else {
    groups.push_back({0, rows, false});
  }

  // One optimizer session for the step's fits: loaded by the first group, released at the end.
  EstimationSession estimation;
  const bool estimable = ldvEstimableModel(model.setup) ||
                         ldvSampleSelectionModel(context, model.setup) || context.twoStep;
  int64_t analysed = 0;
  const LdvOutputSession output(context);
  openProcedureTitle(context, output);
  // Variable selection: refused with Box-Cox powers; without its extension the step goes on
  // without it.
  LdvVariableSelection selection;
  bool selecting = false;
  if (model.setup.selectionMethod == 1 && estimable) {
    if (model.setup.boxCoxPresent) {
      ldvMessage(context, kProcError, kLdvMessageSet, kMsgSelectionWithBoxCox);
      context.status = std::max(context.status, 1);
      return;
    }
    const int32_t loaded = selection.load(context);
    if (loaded < 0) {
      context.status = std::max(context.status, 1);
      return;
    }
    selecting = loaded == 0;
  }
  // The OUT= and OUTEST= data sets: defined when the first group has been read, written after
  // each group's fit, committed at the end of the step.
  LdvOutputDataSets outputSets;
  for (const GroupRows& byGroup : groups) {
    // Every table and graph of the group names it.
    const procs::ProcByGroupScope byLabel(
        host, columns.empty()
                  ? std::string()
                  : procs::procByGroupText(host, context.dataSet, columns, byGroup.first));
    // The group's memory: made first, so that it goes last, after everything of the group that
    // lives in it.
    const LdvGroupPools pools(context);
    const GroupLevelScope levels(design);
    GroupRows group = byGroup;
    group.rowPool = pools.named();
    group.designPool = pools.anonymous();
    // A model whose design rows and fit are too large for the memory ends the group before its
    // rows are read.
    if (ldvCheckGroupSize(context, group.count, parameterCount, rtMemoryHeadroomBytes()) != 0) {
      context.status = std::max(context.status, 1);
      continue;
    }
    GroupReading reading;
    if (ldvReadByGroup(context, design, model.setup, group, parameterCount, reading) != 0) continue;
    if (ldvDefineOutputVariables(context, model.setup, outputSets) != 0) {
      context.status = std::max(context.status, 1);
      break;
    }
    // The group's data described before estimation; a discrete response without two usable
    // levels ends the group here.
    if (ldvWriteGroupClassLevels(context, output, design, model.setup, reading) != 0) continue;
    // The starting values of the group's fit, then a note of them.
    StartResult start;
    if (model.random.active) ldvRandomStartingValues(model.randomFit);
    if (ldvGroupStartingValues(context, design, model.setup, reading, start) != 0) continue;
    ldvMessage(context, kProcNote, kLdvMessageSet, kMsgStartingValuesComputed,
               {ldvTotalText(start.observationCount), std::to_string(start.droppedRegressorCount)});
    // A model whose likelihood has no maximum in the group is not fitted.
    if (ldvCheckGroupIdentified(context, model.setup, reading) != 0) {
      context.status = std::max(context.status, 1);
      continue;
    }
    // The specification tests' residuals are taken at the starting values.
    const std::vector<double> testResiduals =
        model.tests.any() ? ldvComputeTestResiduals(model.setup, reading, model.tests)
                          : std::vector<double>();
    // A RANDOM statement: the Cholesky parameters' states, the group's subjects and draws.
    if (model.random.active) {
      ldvRandomParameterStates(model.randomFit);
      if (ldvPrepareRandomGroup(context, model.random, group, reading, model.randomFit) != 0) {
        context.status = std::max(context.status, 1);
        continue;
      }
      estimation.random = &model.randomFit;
    }
    ++analysed;
    if (estimable) {
      ldvMessage(
          context, kProcNote, kLdvMessageSet, kMsgGroupRead,
          {context.dataSetName->text, std::to_string(reading.kept()),
           std::to_string(parameterCount), std::to_string(ldvFreeParameterCount(model.setup))});
      // The fit's tables read the group's level weights from its data description.
      GroupTables tables;
      const ResponseLevelTexts levelTexts = ldvResponseLevelTexts(design, model.setup);
      tables.levelTexts = &levelTexts;
      ClassLevelInput description;
      if (context.printEnabled && output.ready()) {
        description = ldvGroupClassLevelInput(design, model.setup, reading);
        tables.sink = &output.sink();
        tables.description = &description;
        tables.startFits = &start.summaries;
      }
      tables.afterFit = [&](const GroupFitOutputs& fit) {
        const OutputGroupRows rows{group.first, group.count};
        ldvWriteOutest(context, model.setup, rows, fit, outputSets);
        outputSets.levelTexts = levelTexts;
        ldvWriteOutputDataSet(context, model.setup, reading, rows, fit, outputSets);
        if (bayes.step.active()) {
          const int32_t sampled = bayRunSampler(context, bayes,
                                                {&model.setup, &fit, tables.sink, group.first,
                                                 output.ready() ? &output.sink() : nullptr});
          if (sampled != 0) context.status = std::max(context.status, sampled);
        }
      };
      tables.afterTwoStep = [&](const GroupFitOutputs& selection, const GroupFitOutputs& fit) {
        // The two-step estimator has no likelihood of the whole model to sample.
        if (bayes.step.active()) {
          bayRefuseGroup(context);
          context.status = std::max(context.status, 1);
        }
        const OutputGroupRows rows{group.first, group.count};
        ldvWriteOutest(context, model.setup, rows, selection, outputSets);
        ldvWriteOutest(context, model.setup, rows, fit, outputSets);
        outputSets.levelTexts = levelTexts;
        ldvWriteOutputDataSet(context, model.setup, reading, rows, fit, outputSets);
      };
      if (selecting && ldvSelectGroupVariables(context, model.setup, design, reading, output,
                                               selection, start) != 0)
        continue;
      const int32_t fitted =
          context.twoStep ? ldvTwoStepGroup(context, model.setup, reading, estimation, tables)
                          : ldvEstimateGroup(context, model.setup, reading, estimation, tables);
      if (fitted != 0) context.status = std::max(context.status, 1);
      if (fitted == 0 && !context.twoStep && model.tests.any() &&
          ldvRunSpecificationTests(context, model.setup, reading, estimation, tables, model.tests,
                                   testResiduals) != 0)
        context.status = std::max(context.status, 1);
      continue;
    }
    ldvMessage(
        context, kProcNote, kLdvMessageSet, kMsgEstimationNotAvailable,
        {context.dataSetName->text, std::to_string(reading.kept()), std::to_string(parameterCount),
         std::to_string(ldvFreeParameterCount(model.setup))});
  }
  ldvReleaseOptimizer(estimation.session);
  ldvCloseOutputDataSets(context, outputSets);
  bayes.posterior.close(context);
  bayes.prior.close(context);
  bayes.density.close(context);
  if (context.byVariableCount > 0 && host->reportGroups != nullptr)
    host->reportGroups(host, static_cast<int64_t>(groups.size()), analysed);
}

int32_t ldvRunStepBody(ProcedureContext& context, const std::function<int32_t()>& body) {
  try {
    return body();
  } catch (const procs::ProcStepEnd& end) {
    return end.status;
  } catch (const LdvAllocationFailure& failure) {
    // A buffer of a known size (a pool's, a group's rows) that could not be had.
    return ldvReportAllocationFailure(context, failure.bytes());
  } catch (const std::bad_alloc&) {
    // Any other memory the step's writers and containers could not get.
    return ldvReportAllocationFailure(context, -1);
  }
}

int32_t ldvRunProcedure(ProcedureContext& context) {
  return ldvRunStepBody(context, [&context] {
    ProcStatement* first = nullptr;
    const int32_t parsed = hostParseStatements(context.host, &ldvGrammar(), &first);
    if (context.runtime != nullptr) {
      context.runtime->first = first;
      context.runtime->parseStatus = static_cast<int16_t>(parsed);
    }
    if (parsed != 0 || first == nullptr) return parsed != 0 ? parsed : kProcStatusStatementError;
    ldvProcessStatements(context, first);
    if (context.status != 0) return std::max(context.status, 4);
    ldvRunModel(context);
    return context.status == 0 ? 0 : std::max(context.status, 4);
  });
}

void ldvRunHandler(void*, void*, void*, void*) {
  ProcHost* host = procs::procKeptHost();
  if (host == nullptr) return;
  procs::procKeepHostVector(host->hostVector);
  procs::ProcRuntime runtime;
  procs::ucpStartup(runtime, host, ldvCatalogueText);
  procs::zmsgsav(runtime, -1, -1);
  LdvPool stepPool;
  ProcedureContext context;
  context.host = host;
  context.runtime = &runtime;
  context.stepPool = &stepPool;
  int32_t status = 0;
  if (host->attachStepCleanup != nullptr &&
      host->attachStepCleanup(host, ldvStepCleanup, &context) == 0)
    status = ldvRunProcedure(context);
  procs::zmsgsav(runtime, -2, 0);
  procs::procKeepHostVector(nullptr);
  host->endProcedure(host, status);
}

}  // namespace limdep
