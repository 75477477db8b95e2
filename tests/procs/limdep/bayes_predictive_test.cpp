// The predictive statistics engine on a linear model of five observations: the sub-sample of
// the draws, the means and quantiles of the linear predictors and residuals against numpy over
// the same draws, the rows per observation and regressor, the simulated observations' spread,
// and the failures (a missing prediction).
//
// numpy reference (the draws of `drawTable`, prior mode with 3000 draws: rows 0, 3, ..., 2997):
//   r = np.arange(3000); b0 = 1 + 0.5 sin(0.37 r); b1 = -0.3 + 0.2 cos(0.11 r)
//   x = [0.5, 1, 1.5, 2, 2.5]; y = [1.2, 0.4, 0.9, 0.1, -0.3]; use = r[::3]
//   xb = b0[use, None] + b1[use, None] x; res = y - xb
//   xb[:, i].mean(), np.quantile(xb[:, i], [0.005, 0.025, 0.5, 0.975, 0.995])  (i = 0, 4)
#include "procs/limdep/bayes/predictive_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "host/platform/host.h"
#include "procs/limdep/bayes/predictive_model.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "random/procedure_stream.h"
#include "random/variates.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

constexpr double kX[] = {0.5, 1.0, 1.5, 2.0, 2.5};
constexpr double kY[] = {1.2, 0.4, 0.9, 0.1, -0.3};

// y = b0 + b1 x + sigma e; one equation, regressor "x".
class LinearModel final : public PredictiveModelSource {
 public:
  int32_t equationCount() const override { return 1; }
  bool discrete(int32_t) const override { return false; }
  int64_t observationCount() const override { return 5; }
  std::vector<std::string> regressors(int32_t) const override { return {"x"}; }
  int32_t loadDraw(const double* v, int32_t count) override {
    if (count < 3) return 1;
    b0 = v[0], b1 = v[1], sigma = v[2];
    return 0;
  }
  void first() override { i = -1; }
  bool next() override { return ++i < 5; }
  int32_t predict(int32_t, bool, bool simulate, RandomStream* random,
                  PredictiveValues& out) override {
    out.xbeta = b0 + b1 * kX[i];
    out.residual = kY[i] - out.xbeta;
    if (failAt == i) return 1;
    if (simulate) {
      SimulationInputs in;
      in.modelType = 0;
      in.xbeta = out.xbeta;
      in.scale = sigma;
      out.simulated = baySimulateObservation(in, random);
    }
    return 0;
  }
  double observed(int32_t) const override { return kY[i]; }
  double regressorValue(int32_t, int32_t) const override { return kX[i]; }
  double b0 = 0, b1 = 0, sigma = 1;
  int i = -1;
  bool frontierExhausted() const override { return exhausted; }
  int failAt = -1;
  bool exhausted = false;
};

class PredictiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    rtBindHost(host_->services());
    for (int r = 0; r < 3000; ++r)
      for (double v : {static_cast<double>(r + 1), 1 + 0.5 * std::sin(0.37 * r),
                       -0.3 + 0.2 * std::cos(0.11 * r), 0.05})
        values_.push_back(v);
    table_.rowCount = 3000;
    table_.columnCount = 4;
    table_.values = values_.data();
    settings_.priorDraws = 3000;
    settings_.seed = 17;
    run_.mode = PredictiveMode::kPrior;
    run_.draws = &table_;
    run_.settings = &settings_;
    run_.activeCount = 3;
    run_.services = host_->services();
    run_.model = &model_;
  }
  void TearDown() override { rtBindHost(nullptr); }

  std::unique_ptr<host::Host> host_;
  std::vector<double> values_;
  BayesSampleTable table_{};
  BayesSettings settings_{};
  LinearModel model_;
  BayesPredictiveRun run_;
};

TEST(PredictiveSubsampleTest, SizesAndSpacing) {
  struct Case {
    PredictiveMode mode;
    int32_t prior, perThread, threads, thinning;
    int64_t rows, count, spacing;
  };
  const Case cases[] = {
      // 2500 draws per thread on 2 threads thinned by 5: every one of the 1000 draws once.
      {PredictiveMode::kPosterior, 0, 2500, 2, 5, 1000, 1000, 1},
      // 10000 prior draws: every tenth.
      {PredictiveMode::kPrior, 10000, 0, 1, 1, 10000, 1000, 10},
      {PredictiveMode::kPosterior, 0, 500, 4, 1, 2000, 500, 4},
      {PredictiveMode::kPrior, 300, 0, 1, 1, 300, 300, 1},
      // A sample shorter than the settings say is not read past its end.
      {PredictiveMode::kPosterior, 0, 2500, 2, 1, 1000, 1000, 1},
      {PredictiveMode::kPrior, 0, 0, 1, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    BayesSettings s{};
    s.priorDraws = c.prior;
    s.drawsPerThread = c.perThread;
    s.thinning = c.thinning;
    const PredictiveSubsample sub = bayPredictiveSubsample(c.mode, s, c.threads, c.rows);
    EXPECT_EQ(sub.count, c.count) << c.prior << " " << c.perThread;
    EXPECT_EQ(sub.spacing, c.spacing) << c.prior << " " << c.perThread;
  }
}

TEST_F(PredictiveTest, StatisticsAgreeWithNumpyOverTheSameDraws) {
  run_.xbeta = run_.residual = run_.observation = true;
  ASSERT_EQ(bayPosteriorPredictive(run_), 0);
  ASSERT_EQ(run_.tables.size(), 1u);
  const PredictiveEquationTables& t = run_.tables[0];
  EXPECT_EQ(t.xbeta.name, "StatXbeta");
  EXPECT_EQ(t.xbeta.columns[1], "PriorMean");
  EXPECT_EQ(t.residual.columns[9], "PriorReg");
  // One row per observation and regressor.
  ASSERT_EQ(t.xbeta.rows.size(), 5u);
  struct Reference {
    const PredictiveStatisticsTable* table;
    size_t row;
    double mean, q[5];
  };
  const Reference refs[] = {
      {&t.xbeta,
       0,
       0.8508875590572258,
       {0.25729375353758316, 0.2862050607618904, 0.8516032861202669, 1.4160008979271053,
        1.4414862233979155}},
      {&t.xbeta,
       4,
       0.25112679508851377,
       {-0.7338722742405506, -0.67474727907358, 0.24956950987767015, 1.1731456458207092,
        1.2289362230917604}},
      {&t.residual,
       0,
       0.34911244094277427,
       {-0.24148622339791548, -0.2160008979271054, 0.348396713879733, 0.9137949392381094,
        0.9427062464624167}},
      {&t.residual,
       4,
       -0.5511267950885137,
       {-1.5289362230917605, -1.4731456458207093, -0.5495695098776702, 0.3747472790735799,
        0.4338722742405506}},
  };
  for (const Reference& r : refs) {
    const PredictiveStatisticsRow& row = r.table->rows[r.row];
    EXPECT_NEAR(row.mean, r.mean, 1e-12);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(row.quantiles[k], r.q[k], 1e-12) << k;
    EXPECT_EQ(row.regressor, "x");
    EXPECT_EQ(row.regressorValue, kX[r.row]);
    EXPECT_TRUE(rtIsMissing(row.observed));  // Obs only for the simulated observations
  }
  // The simulated observations spread about the linear predictor by sigma = 0.05.
  const PredictiveStatisticsRow& sim = t.observation.rows[0];
  EXPECT_EQ(sim.observed, kY[0]);
  EXPECT_NEAR(sim.mean, 0.8508875590572258, 4 * 0.36 / std::sqrt(1000.0));
  EXPECT_GT(sim.quantiles[4] - sim.quantiles[0], 1.4416 - 0.2573);
}

TEST_F(PredictiveTest, AMissingPredictionFailsTheMode) {
  run_.residual = true;
  model_.failAt = 2;
  std::vector<int32_t> messages;
  run_.message = [&](int32_t n) { messages.push_back(n); };
  EXPECT_EQ(bayPosteriorPredictive(run_), 1);
  EXPECT_TRUE(messages.empty());
  // A truncated frontier draw that never turned positive says so.
  model_.exhausted = true;
  EXPECT_EQ(bayPosteriorPredictive(run_), 1);
  EXPECT_EQ(messages, std::vector<int32_t>{8053});
}

// The procedure's own model: y = b0 + b1 x + sigma e on the same five observations, walked by a
// likelihood source; the same draws give the same statistics as the numpy reference.
struct RegularEquation {
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regressors, scales;
  ResponseRecord response;
  ModelSetup setup;
  double design[5][2];
  double responses[5][1];
  int index = -1;
  LdvLikelihoodContext context;

  RegularEquation() {
    int32_t active = 0;
    auto add = [&](int32_t kind, int32_t column, double value, std::vector<void*>& to) {
      ParameterRecord& p = parameters.emplace_back();
      p.kind = kind;
      p.designColumn = column;
      p.activeIndex = active++;
      p.value = value;
      to.push_back(&p);
    };
    add(kParamRegression, 0, 9, regressors);
    parameters.back().isIntercept = true;
    add(kParamRegression, 1, 9, regressors);
    parameters.back().text = "x";
    add(kParamScale, -1, 9, scales);
    response.kind = kResponseContinuous;
    response.designPosition = 0;
    EquationRecord& e = setup.equations.emplace_back();
    e.regressionParameters = PtrVector{2, 2, regressors.data()};
    e.scaleParameters = PtrVector{1, 1, scales.data()};
    e.response = &response;
    for (int i = 0; i < 5; ++i) {
      design[i][0] = 1;
      design[i][1] = kX[i];
      responses[i][0] = kY[i];
    }
    context.source.state = this;
    context.source.first = [](LdvLikelihoodContext& c, int32_t) {
      static_cast<RegularEquation*>(c.source.state)->index = -1;
    };
    context.source.next = [](LdvLikelihoodContext& c) -> int32_t {
      auto* self = static_cast<RegularEquation*>(c.source.state);
      if (++self->index >= 5) return 0;
      c.designRow = self->design[self->index];
      c.responseRow = self->responses[self->index];
      return 1;
    };
  }
  std::vector<ParameterRecord*> active() {
    std::vector<ParameterRecord*> out;
    for (ParameterRecord& p : parameters) out.push_back(&p);
    return out;
  }
};

TEST_F(PredictiveTest, TheProceduresModelGivesTheSameStatistics) {
  RegularEquation equation;
  {
    LdvPredictiveModel model(equation.context, equation.setup, equation.active());
    EXPECT_EQ(model.observationCount(), 5);
    EXPECT_EQ(model.regressors(0), std::vector<std::string>{"x"});
    run_.model = &model;
    run_.xbeta = run_.residual = run_.observation = true;
    ASSERT_EQ(bayPosteriorPredictive(run_), 0);
  }
  const PredictiveEquationTables& t = run_.tables[0];
  ASSERT_EQ(t.xbeta.rows.size(), 5u);
  EXPECT_NEAR(t.xbeta.rows[0].mean, 0.8508875590572258, 1e-12);
  EXPECT_NEAR(t.xbeta.rows[4].quantiles[1], -0.67474727907358, 1e-12);
  EXPECT_NEAR(t.residual.rows[4].mean, -0.5511267950885137, 1e-12);
  EXPECT_NEAR(t.residual.rows[0].quantiles[4], 0.9427062464624167, 1e-12);
  EXPECT_EQ(t.observation.rows[2].observed, kY[2]);
  EXPECT_EQ(t.observation.rows[2].regressorValue, kX[2]);
  // The simulated observations spread by the draws' sigma (0.05) about the linear predictors.
  EXPECT_NEAR(t.observation.rows[0].mean, 0.8508875590572258, 4 * 0.36 / std::sqrt(1000.0));
  // The draws are gone from the parameter records.
  for (const ParameterRecord& p : equation.parameters) EXPECT_EQ(p.value, 9);
}

TEST(SimulationTest, ModelTypes) {
  std::unique_ptr<RandomStream, void (*)(void*)> random(rngCreateProcedureStream(5, nullptr),
                                                        std::free);
  ASSERT_EQ(rngInstallVariateMethods(random.get()), 0);
  SimulationInputs discrete;
  discrete.modelType = 1;
  discrete.predicted = 2;
  EXPECT_EQ(baySimulateObservation(discrete, random.get()), 2);
  SimulationInputs censored;
  censored.modelType = 2;
  censored.xbeta = -5;
  censored.scale = 1;
  censored.clamp = [](double y) { return std::max(0.0, y); };
  EXPECT_EQ(baySimulateObservation(censored, random.get()), 0);
  // Production frontier with exponential inefficiency: below xbeta + v on average by sigma_u.
  SimulationInputs frontier;
  frontier.modelType = 4;
  frontier.xbeta = 1;
  frontier.sigmaV = 0.1;
  frontier.sigmaU = 0.5;
  double sum = 0;
  for (int k = 0; k < 4000; ++k) sum += baySimulateObservation(frontier, random.get());
  EXPECT_NEAR(sum / 4000, 1 - 0.5, 4 * std::sqrt(0.01 + 0.25) / std::sqrt(4000.0));
  // A truncated normal whose mass lies almost wholly below 0 is given up after 100 tries.
  frontier.frontierDistribution = 3;
  frontier.mu = -50;
  bool exhausted = false;
  EXPECT_TRUE(rtIsMissing(baySimulateObservation(frontier, random.get(), &exhausted)));
  EXPECT_TRUE(exhausted);
  SimulationInputs regular;
  regular.xbeta = kRtMissing;
  EXPECT_TRUE(rtIsMissing(baySimulateObservation(regular, random.get())));
}

}  // namespace
}  // namespace limdep
