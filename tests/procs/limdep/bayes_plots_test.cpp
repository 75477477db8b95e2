// The plot stage of a Bayesian run on a hand-made posterior sample, through the host's output
// system and its sampler and quantile services: the graph families and panel layouts of the
// MCMC diagnostics, the MCMCPlotSample data, the prior-posterior summary plots with their
// DensityPrior grids (the prior densities against closed forms), the predictive plots, and
// every figure of the report well-formed.
#include "procs/limdep/bayes/bayes_plots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../output_capture.h"
#include "host/platform/host.h"
#include "procs/limdep/bayes/mcmc_plots.h"
#include "procs/limdep/bayes/predictive_statistics.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// Value-initialises the record, so every field not set here, `fixed` among them, starts at zero. A
// record therefore counts as a plotted parameter until a test sets `fixed` to 1.
PriorRecord prior(const char* name, int32_t code, double h1, double h2, double lower, double upper,
                  double estimate, double se) {
  PriorRecord p{};
  // strncpy pads a short name with zero bytes but writes no terminator when the name fills the
  // field, so names passed here must be shorter than the field. The length also travels separately
  // in nameLength.
  std::strncpy(p.name, name, sizeof p.name);
  p.nameLength = static_cast<int32_t>(std::strlen(name));
  p.code = code;
  p.hyper1 = h1;
  p.hyper2 = h2;
  p.lower = lower;
  p.upper = upper;
  p.estimate = estimate;
  p.standardError = se;
  return p;
}

// Two chains of 500 draws: beta0 about 0.5, beta1 about -1, sigma about 2 (positive).
class BayesPlotsTest : public ::testing::Test {
 protected:
  // Builds the run by reference: table_ points into values_ and names_, and run_ points at table_
  // and into priors_. A test may edit those elements in place and the run sees the change, but
  // growing either vector would leave the run with a dangling pointer.
  void SetUp() override {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    rtBindHost(host_->services());
    // The fixed seed makes the sample the same on each run. The unsigned state wraps modulo 2^64
    // by design.
    uint64_t state = 12345;
    auto uniform = [&]() {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // Keeps the top 53 bits, as many as a double holds, and divides by 2^53. The added half
      // keeps the result above 0, so the logarithm in normal() stays finite.
      return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    // Box-Muller, cosine branch: two uniforms are used up for each standard normal.
    auto normal = [&]() {
      return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
    };
    for (int chain = 0; chain < 2; ++chain) {
      // Each chain starts again at the centres 0.5 and -1. The recursions below pull back to
      // these, with lag-one correlation 0.6 for beta0 and 0.3 for beta1. For beta0 the long-run
      // standard deviation is 0.08 / sqrt(1 - 0.36) = 0.1, the standard error given to its prior
      // record.
      double b0 = 0.5, b1 = -1;
      for (int i = 1; i <= 500; ++i) {
        b0 = 0.5 + 0.6 * (b0 - 0.5) + 0.08 * normal();
        b1 = -1 + 0.3 * (b1 + 1) + 0.2 * normal();
        // The exponential keeps sigma above 0, inside the support of its inverse gamma prior, and
        // the draws are independent from row to row.
        const double sigma = 2 * std::exp(0.1 * normal());
        // Rows are stored one after another in the order of names_, so row r, column c is
        // values_[6 r + c]. The iteration number restarts at 1 in the second chain.
        for (double v : {static_cast<double>(i), b0, b1, sigma, -100.0, -103.0})
          values_.push_back(v);
      }
    }
    table_.rowCount = 1000;
    table_.columnCount = 6;
    table_.chainCount = 2;
    // Taken only after the loop has filled values_, because push_back may move the storage.
    table_.values = values_.data();
    table_.columnNames = names_;
    // Bounds of -1e15 and 1e15 act as no bound; only sigma has a real one, 0 below. The two
    // numbers after the code are the hyperparameters: mean and variance for the normal, shape and
    // scale for the inverse gamma.
    priors_ = {prior("beta0", kPriorNormal, 0, 1e6, -1e15, 1e15, 0.52, 0.1),
               prior("beta1", kPriorNormal, 0, 4, -1e15, 1e15, -1.1, 0.25),
               prior("sigma", kPriorInverseGamma, 3, 2, 0, 1e15, 1.9, 1.2)};
    run_.manager = capture_.manager;
    run_.services = host_->services();
    run_.posterior = &table_;
    run_.priors = priors_.data();
    run_.priorCount = 3;
    run_.threadCount = 2;
    run_.log = [this](const std::string& line) { logs_.push_back(line); };
  }
  // Runs before the members are destroyed, so the binding is gone before host_ releases the
  // services it refers to.
  void TearDown() override { rtBindHost(nullptr); }

  // rfind with position 0 matches only at the start of a title. "Density of " therefore does not
  // count the "Density Panel " figures.
  size_t figuresTitled(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& t : capture_.figureTitles) n += t.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  // A graph that could not be rendered shows up as a note in the capture, not as a return code.
  // With no notes the check passes, so the tests count the figures separately.
  void expectEveryGraphDrawn() {
    for (const std::string& note : capture_.notes)
      EXPECT_EQ(note.find("is not drawn"), std::string::npos) << note;
  }

  // Declared first and so destroyed last, after the run, the capture and whatever they still hold.
  std::unique_ptr<host::Host> host_;
  testing_output::OutputCapture capture_;
  const char* names_[6] = {"Iteration", "beta0", "beta1", "sigma", "LogLike", "LogPost"};
  std::vector<double> values_;
  BayesSampleTable table_{};
  std::vector<PriorRecord> priors_;
  BayesPlotRun run_;
  std::vector<std::string> logs_;
};

// Without `separate` the chosen kinds merge into one family named by their initials; with it each
// kind gets its own, in the order trace, autocorrelation, density. `unpack` selects the Plot
// families instead of the Panel ones. Trace and density with `separate` but no `unpack` give
// TracePanel, then DensityPanel. A single kind keeps its full name either way.
TEST(McmcPlotLayoutTest, FamiliesBySwitches) {
  struct Case {
    bool t, a, d, unpack, separate;
    std::vector<std::string> families;
  };
  const Case cases[] = {
      {false, false, true, true, false, {"DensityPlot"}},
      {true, false, false, false, true, {"TracePanel"}},
      {false, true, true, true, false, {"ADPlot"}},
      {false, true, true, true, true, {"AutocorrPlot", "DensityPlot"}},
      {false, true, true, false, false, {"ADPanel"}},
      {true, false, true, false, true, {"TracePanel", "DensityPanel"}},
      {true, true, false, true, false, {"TAPlot"}},
      {true, true, true, true, false, {"TADPlot"}},
      {true, true, true, true, true, {"TracePlot", "AutocorrPlot", "DensityPlot"}},
      {true, true, true, false, false, {"TADPanel"}},
      {true, true, true, false, true, {"TracePanel", "AutoCorrPanel", "DensityPanel"}},
      {false, false, false, false, false, {}},
  };
  for (const Case& c : cases) {
    McmcPlotRequest r;
    r.trace = c.t, r.autocorrelation = c.a, r.density = c.d, r.unpack = c.unpack,
    r.separate = c.separate;
    EXPECT_EQ(bayMcmcPlotFamilies(r), c.families);
  }
  // Seven switches, one bit each: all on gives 2^7 - 1 = 0x7f. This shows that no two switches
  // share a bit, not which bit belongs to which.
  McmcPlotRequest all;
  all.trace = all.autocorrelation = all.density = all.unpack = all.separate = all.smooth =
      all.fringe = true;
  EXPECT_EQ(bayMcmcPlotFlags(all), 0x7f);
}

TEST(McmcPlotLayoutTest, PanelLayoutsAndLags) {
  struct Case {
    const char* family;
    // perPanel counts parameters, not cells. ADPanel puts 3 parameters in 3 x 2 cells, a row of
    // two graphs for each, while DensityPanel puts 6 in the same grid. Seven densities use 2 x 2
    // panels, filled 4 and 3, whereas nine use 3 x 2, filled 6 and 3.
    int32_t v, rows, columns, perPanel;
    bool shrunk;
  };
  const Case cases[] = {
      {"TracePanel", 1, 1, 1, 1, false},   {"TracePanel", 4, 2, 1, 2, false},
      {"TracePanel", 5, 3, 1, 3, false},   {"TAPanel", 1, 1, 1, 1, true},
      {"TDPanel", 1, 1, 2, 1, true},       {"TDPanel", 2, 2, 2, 2, false},
      {"ADPanel", 7, 3, 2, 3, false},      {"DensityPanel", 1, 1, 2, 2, true},
      {"DensityPanel", 6, 3, 2, 6, false}, {"DensityPanel", 7, 2, 2, 4, false},
      {"DensityPanel", 9, 3, 2, 6, false}, {"AutoCorrPanel", 1, 1, 1, 1, false},
      {"AutoCorrPanel", 2, 1, 2, 2, true}, {"AutoCorrPanel", 3, 2, 2, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.v));
    const McmcPanelLayout l = bayMcmcPanelLayout(c.family, c.v);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.perPanel, c.perPanel);
    EXPECT_EQ(l.heightShrunk, c.shrunk);
  }
  // A request of 0 means the default of 50, and so does 1000 against 1000, which is out of range.
  // Against 30 the default is cut to 30 - 1 = 29, and a request of 10 in range is kept.
  EXPECT_EQ(bayMcmcLags(0, 1000), 50);
  EXPECT_EQ(bayMcmcLags(1000, 1000), 50);
  EXPECT_EQ(bayMcmcLags(0, 30), 29);
  EXPECT_EQ(bayMcmcLags(10, 1000), 10);
}

TEST_F(BayesPlotsTest, DiagnosticPanelsAndThePlotSample) {
  run_.options.diagnostics = true;
  // Three kinds with neither `unpack` nor `separate` select the combined TADPanel family.
  run_.options.trace = run_.options.autocorrelation = run_.options.density = true;
  run_.options.smooth = run_.options.fringe = true;
  ASSERT_EQ(bayPlotDiagnostics(run_), 0);
  // Finishes the plot data still open in the run; the captured data sets are read only after this.
  bayFinishPlotData(run_);
  // One combined graph per parameter; the extra columns of the sample are no parameters.
  EXPECT_EQ(figuresTitled("Diagnostics for "), 3u);
  // at() throws when nothing was published under this name, which fails the test at this point.
  // The four columns are the iteration and the three parameters that have prior records.
  const host::PlotData& sample = capture_.plotData.at("MCMCPlotSample");
  ASSERT_EQ(sample.columns.size(), 4u);
  EXPECT_EQ(sample.columns[0].name, "Iteration");
  EXPECT_EQ(sample.columns[3].name, "sigma");
  // The plotted variables are generic variables; the iteration column has no template.
  EXPECT_EQ(sample.columns[0].templatePath, "");
  EXPECT_EQ(sample.columns[3].templatePath, "GenericVariable");
  ASSERT_EQ(sample.columns[0].values.size(), 1000u);
  EXPECT_EQ(sample.columns[0].values[500], 1);  // the second chain starts again
  // The first four columns keep the table's order, so beta1 is column 2 in both; row 7 is element
  // 7 x 6 + 2 = 44.
  EXPECT_EQ(sample.columns[2].values[7], values_[7 * 6 + 2]);
  expectEveryGraphDrawn();
  capture_.expectHtmlReportParses("bayes_diagnostics.html");
}

TEST_F(BayesPlotsTest, SeparateUnpackedGraphsAndSevenDensityPanels) {
  McmcPlotRequest request;
  request.outputParent = capture_.manager;
  request.sample = &table_;
  // Each entry is a column name and a label. The label replaces the name in titles, so sigma's
  // graphs are titled with Scale.
  request.variables = {{"beta0", ""}, {"nope", ""}, {"sigma", "Scale"}};
  request.trace = request.autocorrelation = true;
  request.unpack = request.separate = true;
  request.iterationVariable = "Iteration";
  ASSERT_EQ(bayPlotMcmcDiagnostics(request), kMcmcPlotDone);
  // The call edits the request itself, so the copies made from it below start with the two
  // variables that were found.
  EXPECT_EQ(request.variables.size(), 2u);  // "nope" is not in the sample
  EXPECT_EQ(figuresTitled("Trace of "), 2u);
  EXPECT_EQ(figuresTitled("Autocorrelation of Scale"), 1u);

  // Seven parameters (the same columns under other names would not be found, so repeat them):
  // density panels of 2 x 2 hold 4 and 3.
  McmcPlotRequest seven = request;
  seven.variables.clear();
  // Even k gives beta0 and odd k beta1: four and three entries. Repeated names are kept, or there
  // would be too few for two panels.
  for (int k = 0; k < 7; ++k) seven.variables.push_back({k % 2 == 0 ? "beta0" : "beta1", ""});
  seven.trace = seven.autocorrelation = seven.unpack = seven.separate = false;
  seven.density = true;
  ASSERT_EQ(bayPlotMcmcDiagnostics(seven), kMcmcPlotDone);
  EXPECT_EQ(figuresTitled("Density Panel "), 2u);
  expectEveryGraphDrawn();
  capture_.expectHtmlReportParses("bayes_unpacked.html");

  // Each step adds a fault and leaves the earlier ones in place, so the codes pin down the order
  // of the checks: parent, data, variables, kinds, iteration column. Density is already off in
  // this copy, so clearing the other two switches leaves no kind.
  McmcPlotRequest bad = request;
  bad.iterationVariable = "Draw";
  EXPECT_EQ(bayPlotMcmcDiagnostics(bad), kMcmcPlotNoIteration);
  bad.trace = bad.autocorrelation = false;
  EXPECT_EQ(bayPlotMcmcDiagnostics(bad), kMcmcPlotNoKind);
  bad.variables.clear();
  EXPECT_EQ(bayPlotMcmcDiagnostics(bad), kMcmcPlotNoVariables);
  bad.sample = nullptr;
  EXPECT_EQ(bayPlotMcmcDiagnostics(bad), kMcmcPlotNoData);
  bad.outputParent = nullptr;
  EXPECT_EQ(bayPlotMcmcDiagnostics(bad), kMcmcPlotNoParent);
}

TEST_F(BayesPlotsTest, SummaryPlotsWithTheirPriorDensityGrids) {
  // run_.priors points into priors_, so this edit reaches the run without setting the pointer
  // again.
  priors_[1].fixed = 1;  // an excluded record leaves a gap in the numbering
  run_.options.summary = true;
  ASSERT_EQ(bayPlotDiagnostics(run_), 0);
  bayFinishPlotData(run_);
  EXPECT_EQ(figuresTitled("Density of beta0"), 1u);
  EXPECT_EQ(figuresTitled("Density of beta1"), 0u);
  EXPECT_EQ(figuresTitled("Density of sigma"), 1u);
  expectEveryGraphDrawn();
  // The last grid is sigma's: inverse gamma(3, 2) bounded below by 0. The likelihood grid starts
  // below 0 (1.9 - 1.96 x 1.2 < 0), the prior grid at 0.
  const host::PlotData& grid = capture_.plotData.at("DensityPrior");
  const auto& px = grid.column("prior_x")->values;
  const auto& pd = grid.column("prior_density")->values;
  const auto& mx = grid.column("mle_x")->values;
  ASSERT_EQ(px.size(), 100u);
  EXPECT_EQ(grid.column("Observation")->values[99], 100);
  EXPECT_EQ(px[0], 0);
  EXPECT_LT(mx[0], 0);
  // With numbers: m - 1.96 s = -0.452 and m - 5 s = -4.1. The smallest draw q0 is positive, so the
  // formula is max(-0.452, -4.1) = -0.452.
  EXPECT_DOUBLE_EQ(mx[0], 1.9 - 1.96 * 1.2);  // max(min(0, m - 1.96 s), min(q0, m - 5 s))
  // scipy.stats.invgamma(3, scale=2).pdf(x) = 2^3 / Gamma(3) x^-4 exp(-2 / x)
  for (size_t j : {1u, 40u, 99u}) {
    const double x = px[j];
    // The factor is 2^3 / Gamma(3) = 8 / 2 = 4. Point 0 is left out of this loop because x = 0
    // would make the closed form infinity times zero.
    EXPECT_NEAR(pd[j], 4.0 * std::pow(x, -4) * std::exp(-2 / x), 1e-12 * (1 + pd[j])) << x;
  }
  EXPECT_EQ(pd[0], 0);  // outside the open support
  // Published by the generic row-table writer: the row counter first, then the grid, under
  // the DensityPrior template; beta0's grid (normal, variance 1e6) against
  // scipy.stats.norm(0, 1000).pdf(x) = exp(-x^2 / 2e6) / (1000 sqrt(2 pi)).
  std::vector<const host::PlotData*> grids;
  // Both grids carry the same name, so the lookup by name yields only one; the list keeps them in
  // the order published, beta0's first. The excluded beta1 has none, hence two.
  for (const host::PlotData& d : capture_.plotDataList)
    if (d.name == "DensityPrior") grids.push_back(&d);
  ASSERT_EQ(grids.size(), 2u);
  std::vector<std::string> names;
  for (const host::PlotColumn& c : grids[0]->columns) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Observation", "prior_x", "prior_density", "mle_x"}));
  EXPECT_EQ(grids[0]->dataTemplate, "nuv.drav.DensityPrior");
  const auto& bx = grids[0]->column("prior_x")->values;
  const auto& bd = grids[0]->column("prior_density")->values;
  ASSERT_EQ(bx.size(), 100u);
  EXPECT_EQ(grids[0]->column("Observation")->values[0], 1);
  // beta0's grid is narrow beside a standard deviation of 1000, so the density is nearly flat at
  // about 4e-4. The check mainly proves that the second hyperparameter is read as a variance:
  // taken as a standard deviation, the height would be 1000 times smaller.
  for (size_t j : {0u, 50u, 99u})
    EXPECT_NEAR(bd[j], std::exp(-bx[j] * bx[j] / 2e6) / (1000 * std::sqrt(2 * M_PI)), 1e-15);
  // Unbounded: the prior grid is the likelihood grid.
  EXPECT_EQ(bx, grids[0]->column("mle_x")->values);
  capture_.expectHtmlReportParses("bayes_summary.html");
}

TEST_F(BayesPlotsTest, SwitchesOffDrawNothingAndAFailedDiagnosticSkipsTheSummaries) {
  // With the switches at their defaults the stage succeeds without drawing, and finishing is valid
  // with no plot data open.
  ASSERT_EQ(bayPlotDiagnostics(run_), 0);
  bayFinishPlotData(run_);
  EXPECT_TRUE(capture_.figureTitles.empty());
  // Every record excluded: the diagnostics have no variables, and the summaries are skipped.
  for (PriorRecord& p : priors_) p.fixed = 1;
  run_.options.diagnostics = run_.options.summary = run_.options.density = true;
  EXPECT_EQ(bayPlotDiagnostics(run_), 1);
  // Finishing is also called after a failed stage.
  bayFinishPlotData(run_);
  EXPECT_TRUE(capture_.figureTitles.empty());
}

TEST(SummaryPlotRangeTest, BoundsThatBindAndBoundsThatDoNot) {
  // Unbounded normal: the prior grid is the likelihood grid.
  const PriorRecord open = prior("b", kPriorNormal, 0, 1, -1e15, 1e15, 1, 0.5);
  // The last two arguments are the range of the posterior draws, widened to five standard errors
  // around the estimate: lo = min(-0.2, -1.5) = -1.5 and hi = max(2.4, 3.5) = 3.5.
  SummaryPlotRange r = baySummaryPlotRange(open, -0.2, 2.4);
  EXPECT_DOUBLE_EQ(r.lo, std::min(-0.2, 1 - 2.5));
  EXPECT_DOUBLE_EQ(r.hi, std::max(2.4, 1 + 2.5));
  EXPECT_EQ(r.priorLo, r.lo);
  EXPECT_EQ(r.priorHi, r.hi);
  // Bounded below by 0 with m - 1.96 s < 0.
  const PriorRecord positive = prior("s", kPriorGamma, 2, 1, 0, 1e15, 0.3, 0.4);
  // The lower end is max(0.3 - 0.784, min(0.01, -1.7)) = -0.484. The binding bound thus stops the
  // widening at 1.96 standard errors, and only the prior's own range is cut at 0.
  r = baySummaryPlotRange(positive, 0.01, 1.5);
  EXPECT_DOUBLE_EQ(r.lo, std::max(0.3 - 1.96 * 0.4, std::min(0.01, 0.3 - 2.0)));
  EXPECT_LT(r.lo, 0);
  EXPECT_EQ(r.priorLo, 0);
  // No estimate: the posterior's range.
  const PriorRecord none = prior("x", kPriorNormal, 0, 1, -1e15, 1e15, kRtMissing, kRtMissing);
  r = baySummaryPlotRange(none, -3, 4);
  EXPECT_EQ(r.lo, -3);
  EXPECT_EQ(r.hi, 4);
}

TEST_F(BayesPlotsTest, TheWholeStageWithPredictivePlots) {
  // Predictive statistics of one equation with two regressors and 20 observations.
  PredictiveStatisticsTable post, priorTable;
  // Both tables get the same means and observed values; only the column names and the spread of
  // the quantiles differ.
  for (PredictiveStatisticsTable* t : {&post, &priorTable}) {
    t->made = true;
    t->name = "StatObsrv";
    t->columns =
        bayPredictiveColumnNames(t == &post ? PredictiveMode::kPosterior : PredictiveMode::kPrior);
    // One row per observation and regressor, 40 in all. The statistics repeat within an
    // observation, and only the regressor's name and value change.
    for (int v = 1; v <= 20; ++v)
      for (const char* reg : {"income", "age"}) {
        PredictiveStatisticsRow r;
        r.observation = v;
        r.mean = std::sin(v);
        const double q[5] = {-2.6, -2, 0, 2, 2.6};
        // Quantiles ascend symmetrically around the mean, and the prior's lie twice as far out:
        // -5.2 to 5.2 against -2.6 to 2.6.
        for (int k = 0; k < 5; ++k) r.quantiles[k] = r.mean + q[k] * (t == &post ? 1 : 2);
        r.observed = r.mean + 0.5;
        r.regressorValue = v * (reg[0] == 'i' ? 0.5 : 2);
        r.regressor = reg;
        t->rows.push_back(r);
      }
  }
  BayesPredictiveEquation equation;
  equation.response = "y";
  equation.regressors = {"income", "age"};
  const PublishedPlotData posterior =
      bayPublishPredictiveTable(capture_.manager, post, "StatPostObsrv", "Statistics of Post Obsrv");
  const PublishedPlotData priorData =
      bayPublishPredictiveTable(capture_.manager, priorTable, "StatPriorObsrv", "Statistics of Prior Obsrv");
  // The equation holds only references to the published tables; their writers go to the run's
  // openPlotData below.
  equation.posteriorObservations = posterior.reference;
  equation.priorObservations = priorData.reference;
  run_.openPlotData = {posterior.writer, priorData.writer};
  ASSERT_NE(equation.posteriorObservations, nullptr);
  // The copy shares the same published tables, so the two equations differ only in their
  // regressors.
  BayesPredictiveEquation interceptOnly = equation;
  interceptOnly.regressors.clear();
  run_.equations = {equation, interceptOnly};
  run_.options.predictive = true;
  run_.options.priorOverlay = true;
  run_.options.diagnostics = true;
  run_.options.trace = true;
  std::vector<int32_t> notes;
  run_.note = [&](int32_t n) { notes.push_back(n); };
  ASSERT_EQ(bayPlotPredictive(run_), 0);
  // The notes are expected once each and in this order, although there are two equations.
  EXPECT_EQ(notes, (std::vector<int32_t>{8005, 8006}));
  // Panels: one by-observation graph per equation, one regressor graph per regressor; the
  // intercept-only equation has the by-observation graph only.
  EXPECT_EQ(figuresTitled("Predictive Distribution by Observation Number"), 2u);
  EXPECT_EQ(figuresTitled("Predictive Distribution against the Regressors, Pass 1"), 2u);
  // The predictive flag also turns the summary plots on.
  EXPECT_EQ(figuresTitled("Density of "), 3u);
  EXPECT_EQ(figuresTitled("Trace Panel "), 1u);  // three parameters: one panel of 3 x 1
  capture_.expectHtmlReportParses("bayes_stage.html");
}

TEST_F(BayesPlotsTest, UnpackedPredictivePlotsWithThePriorSample) {
  PredictiveStatisticsTable post;
  post.made = true;
  post.columns = bayPredictiveColumnNames(PredictiveMode::kPosterior);
  for (int v = 1; v <= 5; ++v) {
    PredictiveStatisticsRow r;
    // Only the observation and the regressor fields are set; the statistics keep the row's
    // defaults, since this test checks which graphs appear and not their values.
    r.observation = v;
    r.regressor = "income";
    r.regressorValue = v;
    post.rows.push_back(r);
  }
  BayesPredictiveEquation equation;
  equation.response = "y";
  equation.discrete = true;
  equation.regressors = {"income"};
  const PublishedPlotData posterior =
      bayPublishPredictiveTable(capture_.manager, post, "StatPostObsrv", "Statistics of Post Obsrv");
  // The same rows are published a second time under the prior's name, so posterior and prior are
  // separate data sets with equal content.
  const PublishedPlotData priorData =
      bayPublishPredictiveTable(capture_.manager, post, "StatPriorObsrv", "Statistics of Prior Obsrv");
  equation.posteriorObservations = posterior.reference;
  equation.priorObservations = priorData.reference;
  run_.openPlotData = {posterior.writer, priorData.writer};
  run_.equations = {equation};
  // With `unpack` the prior sample gets graphs of its own beside the posterior's, so one equation
  // gives two by-observation graphs and one regressor gives a graph in each pass.
  run_.options.predictive = run_.options.unpack = run_.options.priorOverlay = true;
  ASSERT_EQ(bayPlotPredictive(run_), 0);
  // Two by-observation graphs and two passes of regressor graphs.
  EXPECT_EQ(figuresTitled("Predictive Distribution by Observation Number"), 2u);
  EXPECT_EQ(figuresTitled("Predictive Distribution against the Regressors, Pass 1"), 1u);
  EXPECT_EQ(figuresTitled("Predictive Distribution against the Regressors, Pass 2"), 1u);
  expectEveryGraphDrawn();
}

}  // namespace
}  // namespace limdep
