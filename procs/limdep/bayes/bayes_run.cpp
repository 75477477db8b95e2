// One BY group's Bayesian run. The sampler starts from the maximum likelihood estimates, with
// their covariance as its first proposal; each of its threads evaluates the likelihood on its
// own copy of the run state.
#include "procs/limdep/bayes/bayes_run.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "procs/limdep/bayes/chain_diagnostics.h"
#include "procs/limdep/bayes/sampler_clones.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/output/column_table.h"
#include "procs/limdep/bayes/draws_size.h"
#include "procs/limdep/bayes/bayes_plots.h"
#include "procs/limdep/bayes/posterior_pass.h"
#include "procs/limdep/bayes/predictive_model.h"
#include "procs/limdep/bayes/prior_sample.h"
#include "procs/limdep/bayes/priors.h"
#include "procs/limdep/bayes/random_streams.h"
#include "procs/limdep/bayes/sampler_extension.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/frame/host_clock.h"
#include "procs/limdep/frame/message_relay.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/runs/group_estimation.h"
#include "runtime/memory_headroom.h"
#include "runtime/missing.h"

namespace limdep {
namespace {


bool usable(double v) { return std::isfinite(v) && !rtIsMissing(v); }

// The group's data mean of each heteroscedasticity coefficient's column, over a copy of the
// fit's observation walk.
double columnMean(const LdvLikelihoodContext& likelihood, const ParameterRecord& parameter) {
  if (parameter.designColumn < 0) return 0;
  LdvLikelihoodContext walk = likelihood;
  const auto observations = ldvCopyObservationSource(likelihood, walk);
  if (observations == nullptr) return 0;
  double sum = 0;
  int64_t n = 0;
  walk.source.first(walk, 0);
  while (walk.source.next(walk) != 0) {
    sum += walk.designRow[parameter.designColumn];
    ++n;
  }
  return n > 0 ? sum / static_cast<double>(n) : 0;
}

// Estimates and standard errors by parameter record, from the fit's active parameters and
// their packed covariance.
void fitValues(const ModelSetup& setup, const GroupFitOutputs& fit, PriorInputs& in,
               std::vector<int32_t>& position) {
  const int32_t n = setup.parameters.count;
  in.estimates.assign(static_cast<size_t>(n), kRtMissing);
  in.standardErrors.assign(static_cast<size_t>(n), kRtMissing);
  position.assign(static_cast<size_t>(n), -1);
  const std::vector<ParameterRecord*>& active = *fit.active;
  for (int32_t k = 0; k < n; ++k) {
    const ParameterRecord* p = setup.parameterAt(k);
    const auto found = std::find(active.begin(), active.end(), p);
    if (found == active.end()) continue;
    const auto i = static_cast<size_t>(found - active.begin());
    position[static_cast<size_t>(k)] = static_cast<int32_t>(i);
    in.estimates[static_cast<size_t>(k)] = ldvParameterValue(p);
    const size_t diagonal = i * (i + 1) / 2 + i;
    if (fit.covariance != nullptr && diagonal < fit.covariance->size() &&
        (*fit.covariance)[diagonal] >= 0)
      in.standardErrors[static_cast<size_t>(k)] = std::sqrt((*fit.covariance)[diagonal]);
  }
}

// The chains' starting points: the estimates, moved inside the priors' supports. 0, or 1 when
// two thresholds would start out of order.
int32_t startingValues(ProcedureContext& context, const ModelSetup& setup,
                       std::vector<::PriorRecord>& priors) {
  for (size_t k = 0; k < priors.size(); ++k) {
    ::PriorRecord& p = priors[k];
    const std::string name(p.name, static_cast<size_t>(p.nameLength));
    if (p.fixed != 0) {
      p.initialValue = kRtMissing;
      continue;
    }
    p.initialValue = p.estimate;
    // An INIT statement's value of the parameter starts the chains instead.
    if (context.restrictions != nullptr) {
      std::string key = name;
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const RestrictName* item : context.restrictions->inits)
        if (item != nullptr && item->kind == 1 && item->text == key && usable(item->value))
          p.initialValue = item->value;
    }
    if (p.code == kPriorNone || !usable(p.initialValue)) continue;
    const double se = usable(p.standardError) ? p.standardError : 0;
    const double step = std::min(se / 100, (p.upper - p.lower) / 100);
    if (p.initialValue < p.lower) {
      const double old = p.initialValue;
      p.initialValue = p.lower + step;
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgStartRaised,
                 {name, ldvNumberText(old), ldvNumberText(p.initialValue)});
    }
    if (p.initialValue > p.upper) {
      const double old = p.initialValue;
      p.initialValue = p.upper - step;
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgStartLowered,
                 {name, ldvNumberText(old), ldvNumberText(p.initialValue)});
    }
    if (p.kind == kParamLimit && k > 0 && priors[k - 1].kind == kParamLimit &&
        priors[k - 1].fixed == 0 && !(p.initialValue > priors[k - 1].initialValue)) {
      ldvMessage(context, kProcError, kLdvMessageSet, kMsgThresholdStarts,
                 {name, setup.parameterAt(static_cast<int32_t>(k - 1))->name()});
      return 1;
    }
  }
  for (::PriorRecord& p : priors) std::replace(p.name, p.name + p.nameLength, '.', '_');
  return 0;
}

void logLine(ProcedureContext& context, const std::string& text) {
  if (context.host != nullptr && context.host->log != nullptr)
    context.host->log(context.host, kProcNote, 0, 0, text.c_str());
}

// What the posterior analysis reads of the group's run.
PosteriorAnalysisRecord analysisRecord(ProcedureContext& context, const LdvBayesRun& group,
                                       const LdvOutputSink* sink) {
  PosteriorAnalysisRecord r;
  r.sink.manager = sink != nullptr ? sink->manager : nullptr;
  r.sink.message = [&context](int32_t set, int32_t number, const std::vector<std::string>& args) {
    ldvMessage(context, kProcNote, set, number, args);
  };
  r.sink.log = [&context](const std::string& line) { logLine(context, line); };
  r.sample = group.posterior;
  r.priors = group.priors.data();
  r.regularCount = static_cast<int32_t>(group.priors.size());
  r.settings = group.settings;
  r.posteriorDrawCount = group.block->posteriorDrawCount;
  const BayesOutputOptions& o = *group.output;
  PosteriorRequests& q = r.requests;
  q.postSummaries = o.statistics[0] != 0;
  q.postIntervals = o.statistics[1] != 0;
  q.corr = o.statistics[2] != 0;
  q.cov = o.statistics[3] != 0;
  q.priorSummaries = o.statistics[4] != 0;
  q.autocorr = o.diagnostics[0] != 0;
  q.ess = o.diagnostics[1] != 0;
  q.geweke = o.diagnostics[3] != 0;
  q.heidelberger = o.diagnostics[4] != 0;
  q.raftery = o.diagnostics[5] != 0;
  q.gelman = o.diagnostics[2] != 0;
  q.gelmanAlpha = o.gelmanAlpha;
  q.mcse = o.diagnostics[6] != 0;
  q.autoMcmcSummary = o.automaticSummary;
  q.lags = o.lags;
  q.percentiles = o.percents;
  q.eqtAlphas = o.alphas;
  q.hpdAlphas = o.alphas;
  return r;
}

// A table the sampler left in one of its block fields (a BayesSampleTable, or null) as named
// columns; false when there is none or it is empty.
bool samplerResultTable(const void* field, SamplerResultTable& out) {
  const auto* t = static_cast<const BayesSampleTable*>(field);
  if (t == nullptr || t->rowCount <= 0 || t->columnCount <= 0 || t->values == nullptr) return false;
  for (int32_t c = 0; c < t->columnCount; ++c)
    out.columns.push_back(t->columnNames != nullptr && t->columnNames[c] != nullptr
                              ? t->columnNames[c]
                              : "");
  out.values.assign(t->values, t->values + t->rowCount * t->columnCount);
  return true;
}

// The predictive statistics of the simulated observations of every equation from one sample
// (posterior or prior), published for the predictive plots; false when they cannot be computed.
// The statistics of the linear predictors and residuals are asked for with PLOTS=BAYESPRED and
// XBETA or RESIDUAL (or ALL); those of the simulated observations always.
struct PredictiveQuantities {
  bool xbeta = false, residual = false;
};

bool predictiveStatistics(ProcedureContext& context, const LdvBayesRun& group, PredictiveMode mode,
                          const BayesSampleTable& draws, const PredictiveQuantities& wanted,
                          BayesPlotRun& run) {
  LdvLikelihoodContext walk = *group.likelihood;
  const auto observations = ldvCopyObservationSource(*group.likelihood, walk);
  if (observations == nullptr) return false;
  std::vector<ParameterRecord*> active;
  for (size_t k = 0; k < group.priors.size(); ++k)
    if (group.priors[k].fixed == 0)
      active.push_back(group.setup->parameterAt(static_cast<int32_t>(k)));
  LdvPredictiveModel model(walk, *group.setup, active);
  BayesPredictiveRun predictive;
  predictive.mode = mode;
  predictive.draws = &draws;
  predictive.settings = group.settings;
  predictive.threadCount = group.settings->threadCount;
  predictive.activeCount = static_cast<int32_t>(active.size());
  predictive.services = run.services;
  predictive.observation = true;
  predictive.xbeta = wanted.xbeta;
  predictive.residual = wanted.residual;
  predictive.model = &model;
  predictive.relay = [&context](HostMessageSink* messages) {
    ldvRelayMessages(context, messages, kRelayWholeLine);
  };
  predictive.message = [&context](int32_t number) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, number);
  };
  if (bayPosteriorPredictive(predictive) != 0) return false;
  const bool posterior = mode == PredictiveMode::kPosterior;
  for (size_t e = 0; e < predictive.tables.size() && e < run.equations.size(); ++e) {
    const PredictiveEquationTables& tables = predictive.tables[e];
    // Per equation, in this order: Xbeta, Resid (never of a discrete equation, whose table is
    // not made), Obsrv; only the last is drawn. Named "StatPostXbeta", labelled "Statistics of
    // Post Xbeta", and so on.
    const std::string mode = posterior ? "Post" : "Prior";
    const auto publish = [&](const PredictiveStatisticsTable& table, const char* kind) {
      return bayPublishPredictiveTable(run.manager, table, "Stat" + mode + kind,
                                       "Statistics of " + mode + " " + kind);
    };
    for (const auto& [table, kind] :
         {std::pair{&tables.xbeta, "Xbeta"}, std::pair{&tables.residual, "Resid"}}) {
      const PublishedPlotData published = publish(*table, kind);
      if (published.writer != nullptr) run.openPlotData.push_back(published.writer);
    }
    const PublishedPlotData published = publish(tables.observation, "Obsrv");
    if (published.writer != nullptr) run.openPlotData.push_back(published.writer);
    // An equation without predictive statistics (an intercept-only one has no rows) has
    // nothing to draw: its graphs are not asked for, so no empty graph is warned of.
    if (!tables.observation.rows.empty())
      (posterior ? run.equations[e].posteriorObservations : run.equations[e].priorObservations) =
          published.reference;
  }
  return true;
}

// The equations of the predictive plots.
std::vector<BayesPredictiveEquation> predictiveEquations(const ModelSetup& setup) {
  std::vector<BayesPredictiveEquation> out;
  for (const EquationRecord& e : setup.equations) {
    BayesPredictiveEquation q;
    q.response = e.name;
    q.discrete = e.isDiscrete;
    for (int32_t k = 0; k < e.regressionParameters.count; ++k) {
      const ParameterRecord* p = ldvParameterAt(e.regressionParameters, k);
      if (ldvParameterActive(p) && !p->isIntercept) q.regressors.push_back(p->name());
    }
    out.push_back(std::move(q));
  }
  return out;
}

// One parameter's grid (a table of double columns) as rows of a sample data set.
void appendGrid(ProcedureContext& context, BayesSampleDataSet& data, const ColumnTable& grid,
                int64_t groupFirstRow, const std::string& name) {
  const auto columns = static_cast<int32_t>(grid.columns().size());
  std::vector<const char*> names;
  for (const ColumnDescriptor& c : grid.columns()) names.push_back(c.name.c_str());
  std::vector<double> values(static_cast<size_t>(grid.rowCount() * columns));
  for (int64_t r = 0; r < grid.rowCount(); ++r)
    for (int32_t c = 0; c < columns; ++c)
      std::memcpy(&values[static_cast<size_t>(r * columns + c)],
                  grid.row(r) + grid.columns()[static_cast<size_t>(c)].offset, sizeof(double));
  const BayesSampleTable table{grid.rowCount(), columns, 1, values.data(), names.data()};
  data.append(context, table, groupFirstRow, name);
}

// The prior density grid of every sampled parameter into the OUTDENSITY= data set, led by the
// parameter's name: 0, or the step's status when the sampler extension is missing.
int32_t writeDensityGrids(ProcedureContext& context, BayesStepRun& run, const LdvBayesRun& group,
                          int64_t groupFirstRow) {
  if (!run.density.requested() || group.posterior == nullptr) return 0;
  BayesPlotRun grids;
  grids.services = context.host != nullptr ? context.host->services : nullptr;
  grids.posterior = group.posterior;
  grids.priors = group.priors.data();
  grids.priorCount = static_cast<int32_t>(group.priors.size());
  grids.threadCount = group.settings->threadCount;
  grids.log = [&context](const std::string& line) { logLine(context, line); };
  const int32_t status =
      bayDensityPriorGrids(grids, [&](const std::string& name, const ColumnTable& grid) {
        appendGrid(context, run.density, grid, groupFirstRow, name);
      });
  if (status == 1)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgDensityGridsNotWritten,
               {run.step.densityDataSet->text});
  return status == kBayesSamplerUnavailable ? kBayesSamplerUnavailable : 0;
}

// The Bayesian plots the PLOTS= request asks for, and the predictive statistics they read: the
// plot stage's record with its switches, before anything is computed.
BayesPlotRun plotRequest(ProcedureContext& context, const LdvBayesRun& group,
                         const LdvOutputSink* output) {
  BayesPlotRun run;
  run.manager = output != nullptr ? output->manager : nullptr;
  run.services = context.host != nullptr ? context.host->services : nullptr;
  run.posterior = group.posterior;
  run.priors = group.priors.data();
  run.priorCount = static_cast<int32_t>(group.priors.size());
  run.threadCount = group.settings->threadCount;
  run.log = [&context](const std::string& line) { logLine(context, line); };
  run.note = [&context](int32_t number) { ldvMessage(context, kProcNote, kLdvMessageSet, number); };
  const ProcStatement* p = context.statements.proc;
  if (p == nullptr) return run;
  namespace pf = pos::procflag;
  const bool all = procFlag(p, pf::kPlotAll);
  const bool trace = procFlag(p, pf::kPlotTrace), density = procFlag(p, pf::kPlotDensity),
             autocorr = procFlag(p, pf::kPlotAutocorr);
  // Without ONLY a Bayesian run draws all its plots (the diagnostic, summary and predictive
  // ones) beside whatever is named; with ONLY it draws the named ones alone.
  const bool byDefault = !procFlag(p, pf::kOnly);
  BayesPlotOptions& o = run.options;
  o.diagnostics =
      all || byDefault || procFlag(p, pf::kPlotBayesDiag) || trace || density || autocorr;
  // BAYESDIAG alone draws every kind.
  const bool everyKind = all || !(trace || density || autocorr);
  o.trace = o.diagnostics && (trace || everyKind);
  o.density = o.diagnostics && (density || everyKind);
  o.autocorrelation = o.diagnostics && (autocorr || everyKind);
  o.summary = all || byDefault || procFlag(p, pf::kPlotBayesSum);
  o.unpack = context.plotUnpack;
  o.smooth = procFlag(p, pf::kPlotSmooth);
  o.fringe = procFlag(p, pf::kPlotFringe);
  o.lags = context.plotLags;
  o.predictive = all || byDefault || procFlag(p, pf::kPlotBayesPred);
  return run;
}

// The predictive statistics of the prior sample (when it was drawn), then of the posterior
// sample, published per equation as the StatPrior* and StatPost* data sets, whether or not
// anything is printed. They fail soft: a prior that cannot be had leaves the posterior's alone
// (8052), a posterior that cannot be had leaves the predictive plots out (8054). They cover the
// linear predictors, residuals and simulated observations; marginal effects have no predictive
// statistics (PLOTS=MARGINAL draws the maximum likelihood ones only), so no Margn data set is
// made.
void predictiveStage(ProcedureContext& context, const LdvBayesRun& group, BayesPlotRun& run) {
  const ProcStatement* p = context.statements.proc;
  namespace pf = pos::procflag;
  const bool all = p != nullptr && procFlag(p, pf::kPlotAll);
  PredictiveQuantities wanted;
  wanted.xbeta = all || (p != nullptr && procFlag(p, pf::kPlotXbeta));
  wanted.residual = all || (p != nullptr && procFlag(p, pf::kPlotResidual));
  run.equations = predictiveEquations(*group.setup);
  if (group.prior != nullptr) {
    if (predictiveStatistics(context, group, PredictiveMode::kPrior, *group.prior, wanted, run))
      run.options.priorOverlay = true;
    else
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgPriorSampleFailed);
  }
  if (!predictiveStatistics(context, group, PredictiveMode::kPosterior, *group.posterior, wanted,
                            run)) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgPosteriorPredictiveFailed);
    run.options.predictive = false;
  }
}

// A sample as the run's data object `name` (a double column per sample column), published
// whether or not anything is printed or drawn and left open with the plot stage's data. With
// `rowNumbers` its first column counts the rows 1, 2, 3, ... in place of what it holds.
// The published object, or null.
void* publishSample(BayesPlotRun& run, const BayesSampleTable& sample, const char* name,
                    const char* label, bool rowNumbers) {
  if (run.manager == nullptr || sample.values == nullptr || sample.columnCount <= 0) return nullptr;
  ColumnTable table(name);
  for (int32_t c = 0; c < sample.columnCount; ++c)
    table.addColumn(sample.columnNames != nullptr && sample.columnNames[c] != nullptr
                        ? sample.columnNames[c]
                        : "",
                    kColumnDouble);
  // A row of the sample is the table's row record: its doubles one after another.
  for (int64_t r = 0; r < sample.rowCount; ++r)
    table.addRow(sample.values + r * sample.columnCount);
  GenericRowTableRequest request;
  request.manager = run.manager;
  request.name = name;
  request.label = label;
  request.templatePath = "nuv.drav.BayesianSample";
  request.rowNumbers = rowNumbers;
  request.plotData = true;
  PublishedRowTable published = bayWriteGenericRowTable(table, request);
  if (published.writer != nullptr) run.openPlotData.push_back(std::move(published.writer));
  return published.reference;
}

// The diagnostic, prior-posterior summary and predictive plots: 0, or the plot stage's failure.
int32_t drawPlots(BayesPlotRun& run) {
  const BayesPlotOptions& o = run.options;
  if (!o.diagnostics && !o.summary && !o.predictive) return 0;
  const int32_t status = bayPlotPredictive(run);
  return run.stepStatus != 0 ? run.stepStatus : status;
}

// Ends the plot data objects that no graph took (those of a run that printed nothing).
struct PlotDataEnd {
  BayesPlotRun& run;
  ~PlotDataEnd() { bayFinishPlotData(run); }
};

}  // namespace

std::vector<int32_t> bayEquationBlockSizes(const ModelSetup& setup,
                                           const std::vector<::PriorRecord>& priors) {
  std::vector<int32_t> sizes(setup.equations.size() + 1, 0);
  for (size_t k = 0; k < priors.size(); ++k) {
    if (priors[k].fixed != 0) continue;
    const ParameterRecord* p = setup.parameterAt(static_cast<int32_t>(k));
    const bool shared = p->kind == kParamCorrelation || p->equationIndex < 0 ||
                        static_cast<size_t>(p->equationIndex) >= setup.equations.size();
    ++sizes[shared ? setup.equations.size() : static_cast<size_t>(p->equationIndex)];
  }
  return sizes;
}

void bayRefuseGroup(ProcedureContext& context) {
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgModelNotSampled);
}

int32_t bayRunSampler(ProcedureContext& context, BayesStepRun& run, const BayesGroupInput& input) {
  const ModelSetup& setup = *input.setup;
  const GroupFitOutputs& fit = *input.fit;
  if (fit.likelihood == nullptr || fit.active == nullptr || !bayCanSample(*fit.likelihood)) {
    bayRefuseGroup(context);
    return 1;
  }
  LdvBayesRun group;
  group.context = &context;
  group.step = &run.step;
  group.sink = input.sink;
  BayesSettings settings = run.step.settings;  // the sampler writes back what it used
  BayesOutputOptions output = run.step.output;
  BayesModelBlock block{};
  group.block = &block;
  group.settings = &settings;
  group.setup = &setup;
  group.likelihood = fit.likelihood;
  group.output = &output;

  PriorInputs priorInputs;
  priorInputs.setup = &setup;
  std::vector<int32_t> position;
  fitValues(setup, fit, priorInputs, position);
  priorInputs.columnMean = [&](const ParameterRecord& p) { return columnMean(*fit.likelihood, p); };
  if (baySetDefaultPriors(context, priorInputs, group.priors) != 0) return 1;
  if (startingValues(context, setup, group.priors) != 0) return 1;

  // The block: counts, blocks, the estimates' covariance in the sampled order.
  BayesEvaluation evaluation;
  std::vector<int32_t> sampledPosition;
  for (size_t k = 0; k < group.priors.size(); ++k)
    if (group.priors[k].fixed == 0) {
      sampledPosition.push_back(position[k]);
      evaluation.activeIndex.push_back(setup.parameterAt(static_cast<int32_t>(k))->activeIndex);
    }
  const auto d = static_cast<int32_t>(sampledPosition.size());
  if (d != static_cast<int32_t>(fit.active->size())) {
    // Every estimated parameter is sampled: a mismatch means the records and the fit disagree.
    logLine(context,
            "Number of parameters passed from DRAV does not match the number of parameters "
            "DRAVBINIT");
    return kBayesSamplerUnavailable;
  }
  block.priors = group.priors.data();
  block.settings = &settings;
  block.outputOptions = &output;
  block.activeCount = d;
  block.fixedCount = static_cast<int32_t>(group.priors.size()) - d;
  block.sampledCount = d;
  block.blockSize = run.step.samplingCode == 1 ? 1 : d;
  block.blockCount = run.step.samplingCode == 1 ? d : 1;
  // SAMPLING=MODELMETROPOLIS with more equations: a block per equation (its regression,
  // threshold, scale and frontier parameters), then one of the shared parameters.
  std::vector<int32_t> blockSizes;
  if (run.step.samplingCode == 2 && setup.equations.size() > 1) {
    blockSizes = bayEquationBlockSizes(setup, group.priors);
    int32_t total = 0;
    for (int32_t size : blockSizes) total += size;
    if (total != d)
      logLine(context,
              "Number of parameters allocated for the blocks  do no match the number of "
              "parameters");
    block.blockSizes = blockSizes.data();
    block.blockCount = static_cast<int32_t>(blockSizes.size());
  }
  if (run.step.samplingCode == 3)
    ldvMessage(context, kProcNote, kLdvMessageSet, kMsgOptionNotFullySupported,
               {"SAMPLING=MULTIHAMILTONIAN"});
  std::vector<double> covariance;
  if (fit.covariance != nullptr && !fit.covariance->empty()) {
    for (int32_t i = 0; i < d; ++i)
      for (int32_t j = 0; j <= i; ++j) {
        const auto a = static_cast<size_t>(std::max(sampledPosition[i], sampledPosition[j]));
        const auto b = static_cast<size_t>(std::min(sampledPosition[i], sampledPosition[j]));
        const size_t at = a * (a + 1) / 2 + b;
        covariance.push_back(at < fit.covariance->size() ? (*fit.covariance)[at] : kRtMissing);
      }
    block.estimateCovariance = covariance.data();
  }
  block.logPosterior = bayLogPosterior;
  block.logPosteriorGradient = bayLogPosteriorGradient;
  block.random = bayChainRandomSource();
  // Automatic tuning judges the chains by the posterior statistics' own diagnostics.
  const BayesChainDiagnosticsSource chainDiagnostics(settings);
  block.diagnostics = chainDiagnostics.table();

  // A sample too large for the memory is refused before the sampler starts.
  if (bayCheckDrawMemory(context, settings, d, rtMemoryHeadroomBytes()) != 0) return 1;
  // The sampler, then one copy of the run state per thread.
  BayesSamplerExtension sampler;
  sampler.load(context);
  evaluation.sampler = sampler.instance();
  evaluation.priors = group.priors.data();
  block.threadCount = settings.threadCount;
  std::vector<BayesThreadRecord> threads(static_cast<size_t>(block.threadCount));
  std::vector<std::unique_ptr<BayesContextClone>> clones;
  for (int32_t k = 0; k < block.threadCount; ++k) {
    clones.push_back(bayMakeContextClone({fit.likelihood, &context, input.setup}, k + 1, evaluation));
    if (clones.back() == nullptr) {
      // A model of three or more correlated equations whose thread has no integration instance
      // ends the step; any other copy that fails means the model cannot be sampled.
      if (fit.likelihood->multivariate != nullptr) {
        logLine(context, "Unable to create an instance of the VXSORBET VX Extension.");
        return kBayesSamplerUnavailable;
      }
      bayRefuseGroup(context);
      return 1;
    }
    threads[static_cast<size_t>(k)].contextClone = clones.back().get();
  }
  block.threads = threads.data();

  ldvMessage(context, kProcNote, kLdvMessageSet, kMsgSamplingStarts);
  const auto started = std::chrono::steady_clock::now();
  const int32_t status = sampler.instance()->ops->run(sampler.instance(), &block);
  sampler.relayMessages(context);
  if (status != 0) return status;
  ldvMessage(context, kProcNote, kLdvMessageSet, kMsgSamplingEnded);
  if (run.step.timing) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char line[160];
    std::snprintf(line, sizeof line,
                  "Time taken to compute the posterior simulation with %d thread/s: %g seconds",
                  block.threadCount, seconds);
    logLine(context, line);
  }

  // The samples.
  if (block.posteriorDrawCount > 0 && block.posteriorSample != nullptr) {
    group.posterior = block.posteriorSample;
    run.posterior.append(context, *block.posteriorSample, input.groupFirstRow);
  }
  if (const int32_t written = writeDensityGrids(context, run, group, input.groupFirstRow))
    return written;
  BayesSampleStore priorSample;
  if (group.posterior != nullptr && run.step.priorSampleWanted) {
    if (bayDrawPriorSample(group.priors, settings.priorDraws, settings.seed,
                           ldvReadClock(context.host != nullptr ? context.host->services : nullptr),
                           priorSample) != 0) {
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgPriorSampleFailed);
    } else {
      group.prior = &priorSample.table;
      run.prior.append(context, priorSample.table, input.groupFirstRow);
    }
  }
  BayesPlotRun plots = plotRequest(context, group, input.output);
  const PlotDataEnd endPlotData{plots};
  // The samples as the run's data objects, the posterior's rows counted from 1; the diagnostic
  // and summary graphs read the published posterior draws.
  if (group.posterior != nullptr)
    plots.plotSample =
        publishSample(plots, *group.posterior, "PosteriorSample", "Posterior Sample", true);
  if (group.prior != nullptr)
    publishSample(plots, *group.prior, "PriorSample", "Prior Sample", false);
  if (plots.options.predictive && context.graphicsOn && plots.manager != nullptr &&
      group.posterior != nullptr)
    predictiveStage(context, group, plots);
  else
    plots.options.predictive = false;
  if (context.printEnabled) {
    // An aggregated sample is no set of chains: the chain diagnostics and the predictive plots
    // do not apply to it.
    if (settings.aggregation != 0) {
      bool diagnostics = false;
      for (int k = 0; k < 6; ++k) diagnostics = diagnostics || output.diagnostics[k] != 0;
      if (diagnostics) {
        ldvMessage(context, kProcNote, kLdvMessageSet, kMsgNoAggregatedDiagnostics);
        for (int k = 0; k < 6; ++k) output.diagnostics[k] = 0;
      }
      if (output.plotRequestFlags[0] != 0 || output.plotRequestFlags[1] != 0) {
        ldvMessage(context, kProcNote, kLdvMessageSet, kMsgNoAggregatedPlots);
        output.plotRequestFlags[0] = output.plotRequestFlags[1] = 0;
      }
    }
    // The sampler's marginal likelihood table, when it made one (MARGINLIKE), and its
    // automatic-MCMC summary (AUTOMCMC).
    SamplerResultTable marginal, automatic;
    PosteriorAnalysisRecord analysis = analysisRecord(context, group, input.sink);
    if (samplerResultTable(block.samplerState[0], marginal))
      analysis.marginalLikelihood = &marginal;
    if (samplerResultTable(block.samplerState[1], automatic)) analysis.autoMcmc = &automatic;
    const int32_t analysed = ldvRunPosteriorAnalysis(analysis);
    if (analysed != 0) return analysed;
    if (context.plotsOn && group.posterior != nullptr && input.sink != nullptr) {
      const int32_t plotted = drawPlots(plots);
      if (plotted != 0) return plotted;
    }
  }
  return 0;
}

}  // namespace limdep
