// The three parameter tables from the statements and a hand-made computation result: which
// parameters each lists and in what order for a model with every kind of parameter, the labels
// (one component of a kind against several, lag names of transfer inputs, a regressor group
// with a fixed variance before another group), regressors whose coefficients do not move, the
// standard error, t value and probability rules, the component column's width and when each
// table is written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engines/ucm/ucm_description.h"
#include "engines/ucm/work_model.h"
#include "output_capture.h"
#include "procs/ucm/output_parameter_tables.h"
#include "procs/ucm/output_parameters.h"
#include "runtime/missing.h"

namespace {

using namespace ucm;
using G = UcpParameterGroup;
using Labels = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kEstimates = "Final Estimates of the Free Parameters";
constexpr const char* kFixed = "Fixed Parameters in the Model";
constexpr const char* kInitial = "Initial Values of the Parameters";

class UcmParameterTablesTest : public ::testing::Test {
 protected:
  void addVariable(const std::string& name, UcpRole role) {
    context.variables.push_back({static_cast<int32_t>(context.variables.size()), name, role});
  }
  // An estimate row of the computation (kind, component, position) with its start value.
  void estimate(int32_t kind, int32_t component, int32_t index, double value, double se,
                double start) {
    rows.push_back({kind, component, index, 0, value, se, 0, 0});
    starts.push_back(start);
  }
  void coefficient(int32_t source, int32_t index, int32_t term, double value, double variance) {
    coefficients.push_back({source, index, term, 0, value, variance});
  }

  UcpOutputGroup fill() {
    results.estimateCount = static_cast<int32_t>(rows.size());
    results.estimates = rows.data();
    results.startValues = starts.data();
    results.regressionEstimateCount = static_cast<int32_t>(coefficients.size());
    results.regressionEstimates = coefficients.data();
    UcpOutputGroup g;
    g.fit.parameterCount = results.estimateCount;
    ucpFillParameters(context, results, g);
    return g;
  }

  void write(const UcpOutputGroup& g) {
    ucpWriteFixedParameters(out.manager, g);
    ucpWriteInitialParameters(out.manager, g);
    ucpWriteParameterEstimates(out.manager, g);
  }

  Labels labels(const std::string& title) {
    Labels l;
    for (const auto& row : out.tables[title].rows) l.emplace_back(row.at(0), row.at(1));
    return l;
  }

  UcpContext context;
  UcpGroupResults results{};
  std::vector<UvcEstimateRow> rows;
  std::vector<double> starts;
  std::vector<UvcRegressionEstimate> coefficients;
  testing_output::OutputCapture out;
};

// Every kind of parameter, some estimated and some fixed; the computation reports its rows in
// its own order (the autoregression before the level, the regression variances after the
// cycles), which none of the tables follows.
TEST_F(UcmParameterTablesTest, EachTableListsItsParametersInItsOwnOrder) {
  addVariable("y", UcpRole::kDependent);
  addVariable("x", UcpRole::kRegressor);
  for (const char* name : {"r1", "r2", "r3"}) addVariable(name, UcpRole::kRandomReg);
  addVariable("s", UcpRole::kSplineReg);
  addVariable("u", UcpRole::kTransfer);
  context.regressorCount = 1;
  context.irregular.present = true;
  context.irregular.p = 1;
  context.irregular.q = 1;
  context.irregular.ma = {0.3};
  context.irregular.fixMa = true;
  context.level.present = true;
  context.slope.present = true;
  context.slope.variance = 0;
  context.slope.fixed = true;
  context.seasons.resize(2);
  context.seasons[1].variance = 0.25;
  context.seasons[1].fixed = true;
  context.blockSeasons.resize(1);
  context.splineSeasons.resize(1);
  context.autoreg.present = true;
  context.cycles.resize(2);
  context.cycles[1].rho = 0.9;
  context.cycles[1].rhoFixed = true;
  context.cycles[1].period = 40;
  context.cycles[1].periodFixed = true;
  UcpRandomReg fixedGroup, estimatedGroup;
  fixedGroup.variables = {2, 3};
  fixedGroup.variance = 0.5;
  fixedGroup.fixed = true;
  estimatedGroup.variables = {4};
  context.randomRegs = {fixedGroup, estimatedGroup};
  UcpSplineReg spline;
  spline.variable = 5;
  context.splineRegs = {spline};
  context.depLag.present = true;
  context.depLag.lagGroups = {{1, 2}};
  UcpTransfer tf;
  tf.variable = 6;
  tf.delay = 1;
  tf.lags = {0, 2};
  context.transfers = {tf};

  estimate(kParamIrregularVariance, 0, 0, 1, 0.1, 10);
  estimate(kParamIrregularArma, 0, 0, 0.5, 0.1, 0);  // AR_1
  estimate(kParamAutoregDamping, 0, 0, 0.7, 0.1, 0.1);
  estimate(kParamAutoregVariance, 0, 0, 2, 0.1, 20);
  estimate(kParamLevelVariance, 0, 0, 3, 0.1, 30);
  estimate(kParamSeasonVariance, 0, 0, 4, 0.1, 40);
  estimate(kParamBlockSeasonVariance, 0, 0, 5, 0.1, 50);
  estimate(kParamCycleDamping, 0, 0, 0.8, 0.1, 0.5);
  estimate(kParamCycleFrequency, 0, 0, 0.2, 0.01, 0.1);
  estimate(kParamCycleVariance, 0, 0, 6, 0.1, 60);
  estimate(kParamCycleVariance, 1, 0, 7, 0.1, 70);
  estimate(kParamRandomInputVariance, 0, 0, 8, 0.1, 80);  // the second group's
  estimate(kParamRandomSplineVariance, 1, 0, 9, 0.1, 90);
  estimate(kParamRandomSeasonSplineVariance, 2, 0, 11, 0.1, 110);
  estimate(kParamDepLag, 0, 0, 0.2, 0.1, 0);
  estimate(kParamDepLag, 0, 1, 0.1, 0.1, 0);
  coefficient(kUvcCoefficientOfInput, 0, 0, -2, 0.25);
  coefficient(kUvcCoefficientOfTransfer, 0, 0, 3, 1);
  coefficient(kUvcCoefficientOfTransfer, 0, 1, 4, 1);
  write(fill());

  const std::string v = "Error Variance";
  EXPECT_EQ(labels(kEstimates), (Labels{{"Irregular", v},
                                        {"Irregular", "AR_1"},
                                        {"Level", v},
                                        {"Season_1", v},
                                        {"BlockSeason", v},
                                        {"SplineSeason", v},
                                        {"AutoReg", "Damping Factor"},
                                        {"AutoReg", v},
                                        {"Cycle_1", "Damping Factor"},
                                        {"Cycle_1", "Period"},
                                        {"Cycle_1", v},
                                        {"Cycle_2", v},
                                        {"x", "Coefficient"},
                                        {"r3", v},
                                        {"s", v},
                                        {"DepLag", "Phi_1"},
                                        {"DepLag", "Phi_2"},
                                        {"u_lag_1", "Coefficient"},
                                        {"u_lag_3", "Coefficient"}}));
  EXPECT_EQ(labels(kFixed), (Labels{{"Irregular", "MA_1"},
                                    {"Slope", v},
                                    {"Season_2", v},
                                    {"r1", v},
                                    {"Cycle_2", "Damping Factor"},
                                    {"Cycle_2", "Period"}}));
  EXPECT_EQ(labels(kInitial), (Labels{{"Irregular", v},
                                      {"Irregular", "AR_1"},
                                      {"Level", v},
                                      {"Season_1", v},
                                      {"BlockSeason", v},
                                      {"SplineSeason", v},
                                      {"r3", v},
                                      {"s", v},
                                      {"AutoReg", "Damping Factor"},
                                      {"AutoReg", v},
                                      {"Cycle_1", "Damping Factor"},
                                      {"Cycle_1", "Period"},
                                      {"Cycle_1", v},
                                      {"Cycle_2", v},
                                      {"DepLag", "Phi_1"},
                                      {"DepLag", "Phi_2"}}));
  // The values follow their rows: estimates, fixed values, start values; the cycle's frequency
  // is shown as its period (2 pi / 0.2) with the start 2 pi / 0.1.
  EXPECT_NEAR(out.cell(kEstimates, 2, "Estimate"), 3, 1e-12);
  EXPECT_NEAR(out.cell(kEstimates, 9, "Estimate"), 2 * M_PI / 0.2, 1e-6);
  EXPECT_NEAR(out.cell(kEstimates, 12, "Estimate"), -2, 1e-12);
  EXPECT_NEAR(out.cell(kEstimates, 12, "Standard Error"), 0.5, 1e-12);
  EXPECT_NEAR(out.cell(kEstimates, 18, "Estimate"), 4, 1e-12);
  EXPECT_NEAR(out.cell(kFixed, 0, "Value"), 0.3, 1e-12);
  EXPECT_NEAR(out.cell(kFixed, 3, "Value"), 0.5, 1e-12);
  EXPECT_NEAR(out.cell(kFixed, 5, "Value"), 40, 1e-12);
  EXPECT_NEAR(out.cell(kInitial, 6, "Initial Value"), 80, 1e-12);
  EXPECT_NEAR(out.cell(kInitial, 11, "Initial Value"), 2 * M_PI / 0.1, 1e-6);
}

// One component of a kind has the plain label, several are numbered; a transfer input's term
// at shift plus lag 0 has the input's name, at a positive one "_lag_" and that number.
TEST_F(UcmParameterTablesTest, LabelsNumberSeveralComponentsOfAKindAndNameTheInputsLags) {
  addVariable("y", UcpRole::kDependent);
  addVariable("law", UcpRole::kTransfer);
  context.seasons.resize(1);
  context.blockSeasons.resize(2);
  context.splineSeasons.resize(2);
  context.cycles.resize(1);
  UcpTransfer tf;
  tf.variable = 1;
  tf.lags = {0, 2};
  context.transfers = {tf};
  const UcpOutputGroup g = fill();
  std::vector<std::string> components;
  for (const UcpParameterOut& p : g.parameters) components.push_back(p.component);
  EXPECT_EQ(components, (std::vector<std::string>{"Season", "BlockSeason_1", "BlockSeason_2",
                                                  "SplineSeason_1", "SplineSeason_2", "Cycle",
                                                  "Cycle", "Cycle", "law", "law_lag_2"}));
  EXPECT_EQ(g.inputNames, (std::vector<std::string>{"law"}));
  EXPECT_EQ(g.maxInputLag, 2);

  context.seasons.resize(2);
  context.cycles.resize(2);
  components.clear();
  for (const UcpParameterOut& p : fill().parameters) components.push_back(p.component);
  EXPECT_EQ(components[0], "Season_1");
  EXPECT_EQ(components[1], "Season_2");
  EXPECT_EQ(components[6], "Cycle_1");
  EXPECT_EQ(components[9], "Cycle_2");
}

// Regressor groups and a spline regressor whose coefficients do not move list those
// coefficients among the estimates; their variances, not estimated, are fixed values.
TEST_F(UcmParameterTablesTest, CoefficientsOfRegressorsThatDoNotMoveAreEstimates) {
  addVariable("y", UcpRole::kDependent);
  for (const char* name : {"g1", "g2"}) addVariable(name, UcpRole::kRandomReg);
  addVariable("s", UcpRole::kSplineReg);
  UcpRandomReg group;
  group.variables = {1, 2};
  context.randomRegs = {group};
  UcpSplineReg spline;
  spline.variable = 3;
  context.splineRegs = {spline};
  UvInputInfo inputs[3] = {};
  for (UvInputInfo& input : inputs) input.noest = 1;
  inputs[2].splineType = 1;
  uv_ucm model{};
  model.nindep = 3;
  model.inputInfo = inputs;
  results.fittedModel = &model;
  coefficient(kUvcCoefficientOfInput, 0, 0, 1.5, 0.09);
  coefficient(kUvcCoefficientOfInput, 1, 0, -1, 0.04);
  for (int32_t k = 0; k < 3; ++k) coefficient(kUvcCoefficientOfInput, 2, k, k, 1);
  write(fill());
  EXPECT_EQ(labels(kEstimates), (Labels{{"g1", "Coefficient"},
                                        {"g2", "Coefficient"},
                                        {"s", "Spline_1"},
                                        {"s", "Spline_2"},
                                        {"s", "Spline_3"}}));
  EXPECT_NEAR(out.cell(kEstimates, 0, "Standard Error"), 0.3, 1e-12);
  EXPECT_NEAR(out.cell(kEstimates, 1, "t Value"), -5, 1e-12);
  EXPECT_EQ(labels(kFixed), (Labels{{"g1", "Error Variance"}, {"s", "Error Variance"}}));
  EXPECT_EQ(out.tables.count(kInitial), 0u);
}

// The standard error comes from a kept variance above the group's threshold, or is the one
// kept; the t value needs a finite standard error (above 1e-30 except for constant regression
// coefficients); the probability is the chi-square's with one degree of freedom of t squared.
TEST(UcmParameterTestsTest, StandardErrorTValueAndProbabilityRules) {
  const double missing = kRtMissing, inf = std::numeric_limits<double>::infinity();
  const double minNormal = std::numeric_limits<double>::min();
  const struct {
    G group;
    double estimate, uncertainty;
    double standardError, tValue;  // NaN: missing
  } cases[] = {
      {G::kIrregularVariance, 5, 2, 2, 2.5},
      {G::kIrregularVariance, 5, 0, 0, NAN},
      {G::kIrregularVariance, 5, 1e-31, 1e-31, NAN},
      {G::kDependentLag, 0.5, inf, NAN, NAN},
      {G::kCycleVariance, 3, missing, NAN, NAN},
      {G::kIrregularAr, 0.5, 0.04, 0.2, 2.5},
      {G::kIrregularMa, 0.5, 0, NAN, NAN},
      {G::kIrregularSeasonalAr, 0.5, -1e-3, NAN, NAN},
      {G::kRegressionCoefficient, -3, 2.25, 1.5, -2},
      // A tiny standard error still gives a t value for a constant coefficient.
      {G::kRegressionCoefficient, 1e-36, 1e-70, 1e-35, 0.1},
      {G::kGroupMemberCoefficient, 1, minNormal, NAN, NAN},
      {G::kSplineCoefficient, 1, 1e-310, 1e-155, 1e155},
      {G::kSplineCoefficient, 1, 0, NAN, NAN},
      {G::kInputNumerator, 4, 4, 2, 2},
      {G::kInputNumerator, 4, missing, NAN, NAN},
      {G::kInputNumerator, 4, minNormal, NAN, NAN},
      {G::kInputNumerator, 1e-36, 1e-70, 1e-35, NAN},
  };
  for (const auto& c : cases) {
    UcpParameterOut p;
    p.group = c.group;
    p.estimate = c.estimate;
    p.uncertainty = c.uncertainty;
    const UcpParameterTests t = ucpParameterTests(p);
    const std::string where =
        std::to_string(static_cast<int32_t>(c.group)) + " " + std::to_string(c.uncertainty);
    if (std::isnan(c.standardError)) {
      EXPECT_TRUE(rtIsMissing(t.standardError)) << where;
    } else {
      EXPECT_NEAR(t.standardError, c.standardError, 1e-12 * c.standardError) << where;
    }
    if (std::isnan(c.tValue)) {
      EXPECT_TRUE(rtIsMissing(t.tValue)) << where;
      EXPECT_TRUE(rtIsMissing(t.pValue)) << where;
      continue;
    }
    EXPECT_NEAR(t.tValue, c.tValue, 1e-12 * std::fabs(c.tValue)) << where;
    // scipy.stats.chi2.sf(t * t, 1) equals 2 * norm.sf(|t|): for t = 2.5 0.012419330651552265,
    // for t = 2 0.04550026389635839, for 0.1 0.920344325445942, for 1e155 0.
    const double p2 = c.tValue == 0.1              ? 0.920344325445942
                      : std::fabs(c.tValue) == 2.5 ? 0.012419330651552265
                      : std::fabs(c.tValue) == 2   ? 0.04550026389635839
                                                   : 0.0;
    EXPECT_NEAR(t.pValue, p2, 1e-15) << where;
  }
}

// The estimates' component column fits every input's name with "_lag_" and the digits of the
// largest lag of the model, however short the other labels; the other tables keep the widest
// label.
TEST_F(UcmParameterTablesTest, EstimatesWidenTheComponentColumnForLaggedInputNames) {
  UcpOutputGroup g;
  g.fit.parameterCount = 1;
  g.inputNames = {"law", "u"};
  g.maxInputLag = 12;
  UcpParameterOut level;
  level.group = G::kLevelVariance;
  level.component = "Level";
  level.parameter = "Error Variance";
  level.uncertainty = 1;
  UcpParameterOut lagged = level;
  lagged.group = G::kInputNumerator;
  lagged.component = "law_lag_12";
  lagged.parameter = "Coefficient";
  UcpParameterOut fixedLevel = level;
  fixedLevel.component = "Slope";
  fixedLevel.estimated = false;
  g.parameters = {level, lagged, fixedLevel};
  write(g);
  EXPECT_EQ(labels(kEstimates)[1].first, "law_lag_12");
  EXPECT_EQ(labels(kFixed)[0].first, "Slope");
}

// All parameters fixed and no regressor: the fixed values alone. With a regressor the estimates
// list its coefficient; there are still no start values.
TEST_F(UcmParameterTablesTest, AModelWithEveryParameterFixedShowsItsFixedValues) {
  addVariable("y", UcpRole::kDependent);
  context.irregular.present = true;
  context.irregular.variance = 2;
  context.irregular.fixed = true;
  context.level.present = true;
  context.level.variance = 1;
  context.level.fixed = true;
  write(fill());
  EXPECT_EQ(out.order, (std::vector<std::string>{kFixed}));
  EXPECT_EQ(labels(kFixed), (Labels{{"Irregular", "Error Variance"}, {"Level", "Error Variance"}}));
  EXPECT_NEAR(out.cell(kFixed, 0, "Value"), 2, 1e-12);

  addVariable("x", UcpRole::kRegressor);
  context.regressorCount = 1;
  coefficient(kUvcCoefficientOfInput, 0, 0, 7, 4);
  out.tables.clear();
  out.order.clear();
  write(fill());
  EXPECT_EQ(out.order, (std::vector<std::string>{kFixed, kEstimates}));
  EXPECT_EQ(labels(kEstimates), (Labels{{"x", "Coefficient"}}));
  EXPECT_NEAR(out.cell(kEstimates, 0, "t Value"), 3.5, 1e-12);
}

}  // namespace
