// The stored-model run driver: the set-up, then BY group by BY group the shared sequence of a
// group's stages (output/group_sequence) with this path's own over its run model: the time IDs,
// the element evaluation, the estimation or the evaluation at fixed parameters, the final
// filter pass, the output data sets and the scoring store's group record.
#include "procs/statespace/stored/run_driver.h"

#include <algorithm>
#include <string>

#include "procs/statespace/estimation/parameter_input.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/model_size.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/output/gradient_check_table.h"
#include "procs/statespace/output/iteration_tables.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_break_tables.h"
#include "procs/statespace/stored/run_build_system.h"
#include "procs/statespace/stored/run_driver_group.h"
#include "procs/statespace/stored/run_driver_setup.h"
#include "procs/statespace/stored/run_estimates.h"
#include "procs/statespace/stored/run_eval_elements.h"
#include "procs/statespace/stored/run_fit_tables.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/stored/run_normality.h"
#include "procs/statespace/stored/run_output_view.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "procs/statespace/stored/run_program_at_time.h"
#include "procs/statespace/stored/run_shock_tables.h"
#include "procs/statespace/stored/run_summary_tables.h"
#include "procs/statespace/stored/run_values.h"
#include "statespace/filter_workspace.h"

namespace ssm {
namespace {

// The stored-model path's stages of one BY group over its run model (the group's data block
// is loaded by the BY-group loop); a stage that is not bound fails the group with a message
// naming it.
class RunGroupStages final : public SspGroupStages {
 public:
  RunGroupStages(SspRunDriver& driver, const SspRunDriverStages& stages)
      : d_(driver), st_(stages), data_(driver, stages) {}

  SspDataGroupStages& dataStages() override { return data_; }

  bool loadData(SspContext& c) override {
    SspModelPart& m = d_.run.model;
    m.groupSwitch = d_.run.perGroupOption == 0 ? 1 : 0;
    m.groupCounters[0] = m.groupCounters[1] = 0;
    c.estimation.optimizerSearching = 0;
    m.groupStage = 0;
    return sspTimeIdStage(c, d_);
  }
  int32_t timePoints(const SspContext&) const override { return d_.timeIds.layout.timePoints; }
  SspGroupParms parms(SspContext&) override {
    const SspModelPart& m = d_.run.model;
    return {m.parmValues, m.parmStart, m.parmCount};
  }
  void cyclePeriods(SspContext&) override { sspDefaultCyclePeriods(d_.run); }
  void stageBegins(SspContext&, SspRunStage stage) override {
    SspModelPart& m = d_.run.model;
    m.groupStage = stage == SspRunStage::kEstimation ? 1 : 2;
    if (stage == SspRunStage::kEstimation) m.groupSubStage = 0;
  }
  int32_t readParmData(SspContext& c) override { return sspReadParmDataSetB(c, d_.run); }

  // A group without observation records has nothing to count.
  SspIdentifyingData identifyingData(const SspContext&) const override {
    const SspRunModel& run = d_.run;
    const SspRunObservations* obs = run.observations;
    SspIdentifyingData data;
    if (obs == nullptr || obs->responses == nullptr) return data;
    data.responses = obs->responses;
    data.valueCount = int64_t{obs->timeCount} * obs->responseCount;
    data.augmentedDim = run.model.augmentedDim;
    data.parmCount = run.model.parmCount;
    data.responseCount = obs->responseCount;
    data.names = sspRunResponseNames(run);
    return data;
  }
  int32_t optimize(SspContext& c) override {
    if (st_.optimize != nullptr) return st_.optimize(c, d_);
    sspReportUnbound(c, "the optimizer");
    return kSspStageNotBound;
  }
  int32_t convergenceCode(const SspContext&) const override {
    return d_.run.estimates != nullptr ? d_.run.estimates->optStatus : 0;
  }

  bool atEstimates(SspContext& c) override {
    SspRunModel& run = d_.run;
    if (c.options.gradCheck != 0 && run.estimates != nullptr) {
      SspGradCheckView checks;
      std::copy(run.estimates->checks, run.estimates->checks + 4, checks.checks);
      checks.parmCount = run.model.parmCount;
      sspTabGradCheck(c, checks, kSspCheckAtStart);
      sspTabGradCheck(c, checks, kSspCheckAtSolution);
    }
    // The regression tables come first, from a pass at the estimates (the optimizer's last
    // evaluation may have been a trial point). A search that stopped where the likelihood
    // cannot be evaluated ends the group with the reason, as on the main path.
    if (st_.regressionEstimates != nullptr && st_.evalOnce != nullptr) {
      if (!sspEvaluatedAt(c, st_.evalOnce(c, d_))) return false;
      if (sspStageFailed(c, st_.regressionEstimates(c, d_))) return false;
    }
    if (st_.parameterEstimates != nullptr && sspStageFailed(c, st_.parameterEstimates(c, d_)))
      return false;
    if (run.estimates != nullptr)
      sspReportConvergence(c, run.estimates->optStatus, run.estimates->optIterations);
    return c.options.parmOutData.set == 0 || st_.fillParmOut == nullptr ||
           !sspStageFailed(c, st_.fillParmOut(c, d_));
  }
  bool atFixedValues(SspContext& c) override {
    SspRunModel& run = d_.run;
    if (!sspCallStage(c, "the program evaluation", true, [&] { return sspEvalProgram(run); }))
      return false;
    // A negative variance at the given parameters says so, as on the main path.
    if (st_.buildSystem != nullptr) {
      const int32_t built = st_.buildSystem(c, d_, 0, 0.0, 1);
      if (built == kSspBuildNegativeVariance) {
        c.estimation.stageStatus = built;
        sspMessage(c.host, kProcError, kMsgNotEvaluated);
        return false;
      }
      if (sspStageFailed(c, built)) {
        sspReportStageFailure(c, "the system builder");
        return false;
      }
    } else if (!sspCallStage(c, "the system builder", false, [] { return 0; })) {
      return false;
    }
    SspProgramAtTimeSetup setup{};
    setup.layout = &d_.layoutInputs;
    setup.initialState = d_.layout.system.initialState;
    setup.context = &c;
    // The programmed elements and the likelihood at the given values: a failure ends the group
    // with its reason, as on the main path (the note that names a missing value, else that the
    // likelihood cannot be evaluated), not with a second line of the stage's status.
    if (!sspEvaluatedAt(c, sspEvalProgramAtTime(run, 0, setup))) return false;
    if (st_.evalOnce == nullptr)
      return sspCallStage(c, "the filter evaluation", false, [] { return 0; });
    if (!sspEvaluatedAt(c, st_.evalOnce(c, d_))) return false;
    return st_.regressionEstimates == nullptr ||
           sspCallStage(c, "the regression estimates", true,
                        [&] { return st_.regressionEstimates(c, d_); });
  }
  int32_t fitStatistics(SspContext& c) override {
    return sspTabFitStatistics(c, sspRunFitView(d_.run));
  }
  void systemMatrices(SspContext& c) override {
    if (st_.systemMatrices != nullptr) st_.systemMatrices(c, d_);
  }
  // The OUTDELTA$= data set.
  bool afterEstimates(SspContext& c) override {
    return c.options.outDeltaData.set == 0 || st_.fillAuxOut == nullptr ||
           !sspStageFailed(c, st_.fillAuxOut(c, d_));
  }
  bool needsSmoothing(const SspContext&) const override { return d_.needSmoothing != 0; }
  int32_t smoothingPass(SspContext& c) override {
    SspRunModel& run = d_.run;
    const bool done = sspCallStage(c, "the final filter pass", d_.passHooks.buildSystem != nullptr,
                                   [&] { return sspFinalFilter(run, run.byPool, d_.passHooks); });
    return done ? 0 : c.estimation.stageStatus;
  }
  void diagnostics(SspContext& c) override { sspRunDiagnostics(c, d_); }
  void results(SspContext& c) override { sspRunResults(c, d_, st_); }
  // The OUTPUT statement's per-time data sets and the OUT= rows.
  bool outputData(SspContext& c) override {
    if (c.options.outStateData.set != 0 && st_.stateOutPass != nullptr &&
        !sspCallStage(c, "the state output pass", true, [&] { return st_.stateOutPass(c, d_); }))
      return false;
    const bool outRequested = c.decls.outputDecl != nullptr && c.decls.outputDecl->out.set != 0;
    return !outRequested || st_.writeOutRows == nullptr ||
           sspCallStage(c, "the OUT= data set", true, [&] { return st_.writeOutRows(c, d_); });
  }
  void groupDone(SspContext& c) override {
    if (c.options.outStore != 0 && d_.store.handle != nullptr) sspStoreGroupState(c, d_);
  }

 private:
  SspRunDriver& d_;
  const SspRunDriverStages& st_;
  SspRunDataStages data_;
};

// One BY group of the stored-model path.
void runGroup(SspContext& c, SspRunDriver& d, const SspRunDriverStages& st, const SspByGroupRows&) {
  RunGroupStages stages(d, st);
  sspRunGroupStages(c, stages);
}

}  // namespace

int32_t sspRunPathB(SspContext& context) {
  return sspRunPathBWith(context, sspDefaultDriverStages());
}

int32_t sspRunPathBWith(SspContext& c, const SspRunDriverStages& stages) {
  const SspRunDriverKind kind{u"SSMCMPFile", false, sspRunModelSetupB, runGroup};
  return sspRunDriverWith(c, stages, kind);
}

}  // namespace ssm
