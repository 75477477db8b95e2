// The output data sets of PROC SSM through `tidemark run`, read back: OUT= (predictions,
// residuals, limits, additive-outlier estimates, the maximal-shock statistic, the TREND, COMP and
// EVAL items' one-step-ahead and smoothed values), OUTSTATE= (smoothed state and disturbance),
// OUTDELTA= (the diffuse vector) and OUTPARM= (the estimates and their covariance), for the
// Nile local level model against statsmodels' exact diffuse fit at its own estimates
// (tests/e2e/run_ssm_datasets_reference.py), the Nile series with missing flows or with a lag of
// itself and the log airline passengers' basic structural model at given variances likewise;
// OUTPARM= read back by INPARM= reproduces the fit, and BY groups each get their rows.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmDatasetsTest : public FitCommandTest {
 protected:
  RunResult run(const std::string& body) {
    return runTidemark("run " + write("p.tm", "libname ex '" + kExamples + "/data';\nlibname out '" +
                                                  folder_.string() + "';\n" + body));
  }
};

const host::DataColumn& column(const host::DataSet& data, const std::string& name) {
  static const host::DataColumn none;
  const host::DataColumn* c = data.find(name);
  EXPECT_NE(c, nullptr) << name;
  return c != nullptr ? *c : none;
}
double cell(const host::DataSet& data, const std::string& name, int64_t row) {
  const host::DataColumn& c = column(data, name);
  return row < static_cast<int64_t>(c.values.size()) ? c.values[static_cast<size_t>(row)] : NAN;
}
// The row whose Obs is `obs`, or -1.
int64_t rowOf(const host::DataSet& data, int obs) {
  const host::DataColumn& c = column(data, "Obs");
  for (size_t k = 0; k < c.values.size(); ++k)
    if (c.values[k] == obs) return static_cast<int64_t>(k);
  return -1;
}
void expectNear(double actual, double expected, double relative, const std::string& what) {
  EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected))) << what;
}

const char* const kNile =
    "proc ssm data=ex.nile outparm=out.parms outparmdetail=1;\n"
    "  id date interval=year;\n"
    "  trend level(rw); irregular wn; model flow = level wn;\n"
    "  output out=out.o outstate=out.st outdelta=out.dl maxshock;\n"
    "run;\n";

// statsmodels at its maximum (level variance 1469.17869956, irregular 15098.51326447); the
// procedure stops within 3e-5 of it, so values are compared to 1e-4 (relative).
struct ObsReference {
  int obs;
  double predicted, predictedVar, smoothed, smoothedVar, ao, aoVar;
};
const ObsReference kObs[] = {
    {2, 1120.0, 31666.205228490315, 1110.8579986839077, 3242.925014951287, 62.58408634795566,
     19228.493601452203},
    {3, 1140.9279158579054, 24467.20234348009, 1105.2654898210199, 2818.936824749263,
     -174.92438730956758, 18564.573779590693},
    {28, 1145.19626851708, 20599.866747062442, 999.5859246095449, 2326.7794043646722,
     118.70770764791557, 17849.18988246406},
    {29, 1133.1262560136106, 20599.866518812225, 950.9286535104702, 2326.7793635343755,
     -209.16186029346514, 17849.189825401514},
    {43, 856.3254067510237, 20599.866253907847, 799.4499432931342, 2326.7793161472396,
     -406.02032155345336, 17849.18975917542},
    {100, 819.6341332018052, 20599.866253864246, 798.3672244098229, 4032.1742898387374,
     -79.63413320180518, 20599.866253864246},
};
// The smoothed disturbance of the row of observation obs is the one that carries the level from
// the observation before to this one: statsmodels' smoothed_state_disturbance at obs - 2.
struct DisturbanceReference {
  int obs;
  double eta, etaVar;
};
const DisturbanceReference kDisturbances[] = {{3, -5.592508862887894, 1308.1080288257724},
                                              {4, 8.250802969639256, 1277.8692685234791},
                                              {29, -48.65727109907461, 1242.7686911726964},
                                              {30, -31.44101910615661, 1242.768688260687},
                                              {44, 18.23077244456553, 1242.7686848810451}};

TEST_F(RunSsmDatasetsTest, NileDataSetsMatchStatsmodels) {
  const RunResult result = run(kNile);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const double z = 1.959963984540054;

  const host::DataSet out = read(path("o.csv"));
  ASSERT_EQ(out.rowCount, 100);
  // The first value lies in the diffuse phase: no prediction.
  EXPECT_TRUE(std::isnan(cell(out, "FP_flow", 0)));
  for (const ObsReference& e : kObs) {
    const int64_t k = rowOf(out, e.obs);
    ASSERT_GE(k, 0) << e.obs;
    const std::string at = " at observation " + std::to_string(e.obs);
    const double y = cell(out, "flow", k);
    expectNear(cell(out, "FP_flow", k), e.predicted, 1e-4, "prediction" + at);
    expectNear(cell(out, "R_flow", k), y - e.predicted, 1e-3, "residual" + at);
    const double se = std::sqrt(e.predictedVar);
    expectNear(cell(out, "SEFP_flow", k), se, 1e-4, "standard error" + at);
    expectNear(cell(out, "LFP_flow", k), e.predicted - z * se, 1e-4, "lower limit" + at);
    expectNear(cell(out, "UFP_flow", k), e.predicted + z * se, 1e-4, "upper limit" + at);
    // An observed value is its own smoothed value, without error.
    EXPECT_EQ(cell(out, "SM_flow", k), y) << at;
    EXPECT_EQ(cell(out, "SESM_flow", k), 0.0) << at;
    expectNear(cell(out, "AO_flow", k), e.ao, 1e-4, "outlier estimate" + at);
    expectNear(cell(out, "SEAO_flow", k), std::sqrt(e.aoVar), 1e-4, "outlier error" + at);
    // The level's one-step-ahead value is the prediction, its variance the prediction's less the
    // irregular variance; its smoothed value and variance are the smoothed state's.
    expectNear(cell(out, "FP_level", k), e.predicted, 1e-4, "predicted level" + at);
    expectNear(cell(out, "SEFP_level", k), std::sqrt(e.predictedVar - 15098.51326447), 1e-4,
               "its standard error" + at);
    const double levelSe = std::sqrt(e.smoothedVar);
    expectNear(cell(out, "SM_level", k), e.smoothed, 1e-4, "smoothed level" + at);
    expectNear(cell(out, "SESM_level", k), levelSe, 1e-4, "its standard error" + at);
    expectNear(cell(out, "LSM_level", k), e.smoothed - z * levelSe, 1e-4, "lower limit" + at);
    expectNear(cell(out, "USM_level", k), e.smoothed + z * levelSe, 1e-4, "upper limit" + at);
  }
  EXPECT_TRUE(std::isnan(cell(out, "FP_level", 0)));
  // The maximal-shock statistic of a row is the chi-square of the level disturbance that leads
  // to it, eta^2 / (Q - Var(eta)) at the level variance Q (the auxiliary residual squared); the
  // first row has none and shows 0.
  EXPECT_EQ(cell(out, "MaxShockChiSq", 0), 0.0);
  for (const DisturbanceReference& e : kDisturbances)
    expectNear(cell(out, "MaxShockChiSq", rowOf(out, e.obs)),
               e.eta * e.eta / (1469.17869956 - e.etaVar), 1e-3, "shock statistic");

  // One row per time point, the last one first.
  const host::DataSet state = read(path("st.csv"));
  ASSERT_EQ(state.rowCount, 100);
  EXPECT_EQ(cell(state, "Obs", 0), 100);
  EXPECT_EQ(cell(state, "Obs", 99), 1);
  for (const ObsReference& e : kObs) {
    const int64_t k = rowOf(state, e.obs);
    ASSERT_GE(k, 0) << e.obs;
    expectNear(cell(state, "SmState_level_1", k), e.smoothed, 1e-4, "smoothed level");
    expectNear(cell(state, "SmStateCov_1_1", k), e.smoothedVar, 1e-4, "its variance");
  }
  for (const DisturbanceReference& e : kDisturbances) {
    const int64_t k = rowOf(state, e.obs);
    ASSERT_GE(k, 0) << e.obs;
    // The disturbances are small beside the level: compared to 1e-4 of the level's scale.
    EXPECT_NEAR(cell(state, "SmDist_level_1", k), e.eta, 0.05) << e.obs;
    expectNear(cell(state, "SmDistCov_1_1", k), e.etaVar, 1e-4, "disturbance variance");
  }
  // No disturbance leads to the first state: it keeps its prior variance, the level variance.
  expectNear(cell(state, "SmDistCov_1_1", rowOf(state, 1)), 1469.17869956, 1e-4, "first");

  // The diffuse initial level: generalized least squares over the filter (reference script).
  const host::DataSet delta = read(path("dl.csv"));
  ASSERT_EQ(delta.rowCount, 1);
  expectNear(cell(delta, "Delta_level_1", 0), 1111.6686869580576, 1e-6, "diffuse estimate");
  expectNear(cell(delta, "DeltaCov_1_1", 0), 4033.1742898384346, 1e-4, "its variance");

  // Two estimates, then the three elements of their covariance's lower triangle.
  const host::DataSet parms = read(path("parms.csv"));
  ASSERT_EQ(parms.rowCount, 5);
  const double types[] = {0, 0, 1, 1, 1};
  for (int64_t k = 0; k < 5; ++k) EXPECT_EQ(cell(parms, "Type", k), types[k]) << k;
  expectNear(cell(parms, "Parameter", 0), 1469.17869956, 1e-4, "level variance");
  expectNear(cell(parms, "Parameter", 1), 15098.51326447, 1e-4, "irregular variance");
  // The variances are those of the printed standard errors.
  EXPECT_GT(cell(parms, "Parameter", 2), 0.0);
  EXPECT_GT(cell(parms, "Parameter", 4), 0.0);
  const std::string listing = result.output;
  const size_t table = listing.find("Model Parameter Estimates");
  ASSERT_NE(table, std::string::npos) << listing;
  const size_t levelRow = listing.find("Level Variance", table);
  ASSERT_NE(levelRow, std::string::npos) << listing;
  std::istringstream cells(listing.substr(levelRow + 14, listing.find('\n', levelRow) - levelRow));
  double estimate = NAN, stdErr = NAN;
  cells >> estimate >> stdErr;
  expectNear(estimate, cell(parms, "Parameter", 0), 1e-6, "printed estimate");
  expectNear(stdErr, std::sqrt(cell(parms, "Parameter", 2)), 1e-6, "printed standard error");
}

// A local linear trend at given variances (no parameters): two states, so the covariance
// columns follow the packed lower triangle (1,1), (2,1), (2,2); against statsmodels to 1e-9.
// The diffuse vector is the initial state with an initial disturbance of unit variance beside
// it (the procedure's unit initial variance of a diffuse element): its covariance is the
// smoothed initial state's plus the identity.
TEST_F(RunSsmDatasetsTest, TwoStatesFollowThePackedLowerTriangle) {
  const RunResult result = run(
      "proc ssm data=ex.nile;\n"
      "  id date interval=year;\n"
      "  trend lt(ll) levelvar=1400 slopevar=10; irregular wn variance=15000;\n"
      "  model flow = lt wn;\n"
      "  output out=out.o outstate=out.st outdelta=out.dl;\n"
      "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet state = read(path("st.csv"));
  ASSERT_EQ(state.rowCount, 100);
  const struct {
    int obs;
    double level, slope, v11, v21, v22;
  } states[] = {{1, 1124.2877389478688, -4.468788232887107, 4738.921093037039, -320.3292419381509,
                 137.93910854185015},
                {3, 1112.434801630187, -4.450843137238479, 2956.3092224810352, -140.61346551162785,
                 119.46658099618767},
                {51, 827.7084551977704, -1.8262497690409125, 2321.7577339565764,
                 -6.474420420613938, 60.593010934344015},
                {100, 782.1946175779792, -7.0279395875262125, 4738.921093037043,
                 320.32924193815404, 147.93910854185395}};
  for (const auto& e : states) {
    const int64_t k = rowOf(state, e.obs);
    ASSERT_GE(k, 0) << e.obs;
    const std::string at = " at observation " + std::to_string(e.obs);
    expectNear(cell(state, "SmState_lt_1", k), e.level, 1e-9, "level" + at);
    expectNear(cell(state, "SmState_lt_2", k), e.slope, 1e-9, "slope" + at);
    expectNear(cell(state, "SmStateCov_1_1", k), e.v11, 1e-9, "(1,1)" + at);
    expectNear(cell(state, "SmStateCov_2_1", k), e.v21, 1e-9, "(2,1)" + at);
    expectNear(cell(state, "SmStateCov_2_2", k), e.v22, 1e-9, "(2,2)" + at);
  }
  const struct {
    int obs;
    double eta1, eta2, e11, e21, e22;
  } disturbances[] = {{3, -3.3126913277436225, 0.020803588280541886, 1271.3571294229664,
                       1.342000440551531, 9.982831497384907},
                      {51, -3.048519151412188, 0.2283364199401749, 1230.9656170026956,
                       0.6036942249903727, 9.660135097766474}};
  for (const auto& e : disturbances) {
    const int64_t k = rowOf(state, e.obs);
    ASSERT_GE(k, 0) << e.obs;
    expectNear(cell(state, "SmDist_lt_1", k), e.eta1, 1e-9, "level disturbance");
    expectNear(cell(state, "SmDist_lt_2", k), e.eta2, 1e-9, "slope disturbance");
    expectNear(cell(state, "SmDistCov_1_1", k), e.e11, 1e-9, "(1,1)");
    expectNear(cell(state, "SmDistCov_2_1", k), e.e21, 1e-9, "(2,1)");
    expectNear(cell(state, "SmDistCov_2_2", k), e.e22, 1e-9, "(2,2)");
  }
  const host::DataSet delta = read(path("dl.csv"));
  ASSERT_EQ(delta.rowCount, 1);
  expectNear(cell(delta, "Delta_lt_1", 0), 1124.2877389478688, 1e-9, "initial level");
  expectNear(cell(delta, "Delta_lt_2", 0), -4.468788232887107, 1e-9, "initial slope");
  expectNear(cell(delta, "DeltaCov_1_1", 0), 4738.921093037039 + 1, 1e-9, "(1,1)");
  expectNear(cell(delta, "DeltaCov_2_1", 0), -320.3292419381509, 1e-9, "(2,1)");
  expectNear(cell(delta, "DeltaCov_2_2", 0), 137.93910854185015 + 1, 1e-9, "(2,2)");
  // Two diffuse elements: the first two values have no prediction.
  const host::DataSet out = read(path("o.csv"));
  EXPECT_TRUE(std::isnan(cell(out, "FP_flow", 1)));
  expectNear(cell(out, "FP_flow", 2), 1200.0, 1e-9, "prediction");
  expectNear(cell(out, "SEFP_flow", 2), std::sqrt(92810.0), 1e-9, "its standard error");
}

// The Nile flows of observations 22-41 missing, at given variances: a missing flow's smoothed
// value is the smoothed level, with its standard error; an observed flow is its own, with 0
// (reference script, against statsmodels to 1e-9).
TEST_F(RunSsmDatasetsTest, AMissingObservationShowsItsSmoothedSignal) {
  std::ifstream in(kExamples + "/data/nile.csv");
  std::string line, gaps;
  for (int row = 0; std::getline(in, line); ++row)
    gaps += row >= 22 && row <= 41 ? line.substr(0, line.find(',')) + ",.\n" : line + "\n";
  write("nile_gaps.csv", gaps);
  const RunResult result = run(
      "proc ssm data=out.nile_gaps;\n"
      "  id date interval=year;\n"
      "  trend level(rw) variance=1469.1; irregular wn variance=15099; model flow = level wn;\n"
      "  output out=out.o;\n"
      "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet out = read(path("o.csv"));
  ASSERT_EQ(out.rowCount, 100);
  const struct {
    int obs;
    double level, variance;
  } missing[] = {{22, 1003.9392078952518, 4723.5905523300735},
                 {31, 903.172812023084, 9714.99446109655},
                 {41, 791.2101499428977, 4723.575825656729}};
  for (const auto& e : missing) {
    const int64_t k = rowOf(out, e.obs);
    ASSERT_GE(k, 0) << e.obs;
    EXPECT_TRUE(std::isnan(cell(out, "flow", k))) << e.obs;
    expectNear(cell(out, "SM_flow", k), e.level, 1e-9, "smoothed flow");
    expectNear(cell(out, "SESM_flow", k), std::sqrt(e.variance), 1e-9, "its standard error");
    expectNear(cell(out, "SM_level", k), e.level, 1e-9, "smoothed level");
  }
  const int64_t observed = rowOf(out, 42);
  EXPECT_EQ(cell(out, "SM_flow", observed), cell(out, "flow", observed));
  EXPECT_EQ(cell(out, "SESM_flow", observed), 0.0);
}

// The basic structural model of the log airline passengers at given variances: the TREND item's
// columns, then the COMP item's (the season, a sum of cosine states), then the EVAL item's (their
// sum), each one step ahead and smoothed, against statsmodels (reference script) to 1e-9. The
// 13 diffuse elements leave the first 13 rows without one-step-ahead values.
TEST_F(RunSsmDatasetsTest, TrendCompAndEvalItemsGetTheirColumns) {
  const RunResult result = run(
      "proc ssm data=ex.airline_log;\n"
      "  id date interval=month;\n"
      "  trend growth(ll) levelvar=3e-4 slopevar=1e-6;\n"
      "  state season(1) type=season(length=12) cov(d)=(4e-6);\n"
      "  comp seasonal = season[1];\n"
      "  irregular wn variance=2e-4;\n"
      "  eval signal = growth + seasonal;\n"
      "  model logair = growth seasonal wn;\n"
      "  output out=out.o alpha=0.1;\n"
      "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet out = read(path("o.csv"));
  ASSERT_EQ(out.rowCount, 144);
  std::vector<std::string> names;
  for (const char* item : {"growth", "seasonal", "signal"})
    for (const char* prefix : {"FP_", "SEFP_", "SM_", "SESM_", "LSM_", "USM_"})
      names.push_back(prefix + std::string(item));
  ASSERT_GE(out.columns.size(), names.size());
  const size_t first = out.columns.size() - names.size();
  for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(out.columns[first + k].name, names[k]);

  const double z = 1.6448536269514722;  // scipy.stats.norm.ppf(0.95)
  const struct {
    const char* item;
    int obs;
    double smoothed, smoothedSe, predicted, predictedSe;
  } cases[] = {
      {"growth", 1, 4.815928577934409, 0.01848149788074468, NAN, NAN},
      {"growth", 12, 4.860484396801482, 0.013779356395455404, NAN, NAN},
      {"growth", 72, 5.541655635697677, 0.01278099262241896, 5.53051054064552,
       0.02644526549011115},
      {"growth", 144, 6.189931552915462, 0.018481497880744685, 6.200180664532075,
       0.02641735874973573},
      {"seasonal", 1, -0.10027823356091511, 0.017806789960043555, NAN, NAN},
      {"seasonal", 72, -0.10368910626086061, 0.01274369461385264, -0.09736206623089107,
       0.022800815726529495},
      {"seasonal", 144, -0.11866979624028824, 0.017806789960043555, -0.11096571743868328,
       0.022768553965715036},
      {"signal", 12, 4.772010691335452, 0.012715522558607167, NAN, NAN},
      {"signal", 72, 5.437966529436816, 0.01207910762745205, 5.433148474414629,
       0.035603955590879956},
      {"signal", 144, 6.071261756675174, 0.013142115163192102, 6.089214947093392,
       0.03558113578728198},
  };
  for (const auto& e : cases) {
    const int64_t k = rowOf(out, e.obs);
    ASSERT_GE(k, 0) << e.obs;
    const std::string x = e.item, at = " of " + x + " at observation " + std::to_string(e.obs);
    expectNear(cell(out, "SM_" + x, k), e.smoothed, 1e-9, "smoothed value" + at);
    expectNear(cell(out, "SESM_" + x, k), e.smoothedSe, 1e-9, "its standard error" + at);
    expectNear(cell(out, "LSM_" + x, k), e.smoothed - z * e.smoothedSe, 1e-9, "lower" + at);
    expectNear(cell(out, "USM_" + x, k), e.smoothed + z * e.smoothedSe, 1e-9, "upper" + at);
    if (std::isnan(e.predicted)) {
      EXPECT_TRUE(std::isnan(cell(out, "FP_" + x, k))) << at;
      EXPECT_TRUE(std::isnan(cell(out, "SEFP_" + x, k))) << at;
    } else {
      expectNear(cell(out, "FP_" + x, k), e.predicted, 1e-9, "one step ahead" + at);
      expectNear(cell(out, "SEFP_" + x, k), e.predictedSe, 1e-9, "its standard error" + at);
    }
  }
  // Without an irregular the signal's one-step-ahead value is the response's prediction.
  const int64_t last = rowOf(out, 144);
  expectNear(cell(out, "FP_signal", last), cell(out, "FP_logair", last), 1e-12, "prediction");
}

// A response with a lag of itself holds its irregular in the state: the irregular's columns show
// the smoothed state element. The first flow's lag is unknown, so the first row's irregular is 0
// with its prior standard error sqrt(15099); from the second on the model is the local level of
// y_t - 0.3 y_(t-1) (reference script, statsmodels to 1e-9).
TEST_F(RunSsmDatasetsTest, AnIrregularHeldInTheStateShowsItsSmoothedValue) {
  const RunResult result = run(
      "proc ssm data=ex.nile;\n"
      "  id date interval=year;\n"
      "  trend level(rw) variance=1469.1; irregular wn variance=15099;\n"
      "  deplag lags(flow) flow(lags=1 val=(0.3));\n"
      "  model flow = lags level wn;\n"
      "  output out=out.o;\n"
      "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet out = read(path("o.csv"));
  ASSERT_EQ(out.rowCount, 100);
  const double z = 1.959963984540054;
  EXPECT_EQ(cell(out, "SM_wn", 0), 0.0);
  expectNear(cell(out, "SESM_wn", 0), std::sqrt(15099.0), 1e-9, "first irregular");
  const struct {
    int obs;
    double irregular, se, level;
  } cases[] = {{2, 48.86778993479645, 63.4992751282129, 775.1322100652036},
               {3, -155.37747993783026, 56.94673013637144, 770.3774799378302},
               {51, -57.42147176173416, 48.23646825602329, 579.1214717617343},
               {100, -26.67911271821174, 63.4992751282153, 552.4791127182117}};
  for (const auto& e : cases) {
    const int64_t k = rowOf(out, e.obs);
    ASSERT_GE(k, 0) << e.obs;
    const std::string at = " at observation " + std::to_string(e.obs);
    expectNear(cell(out, "SM_wn", k), e.irregular, 1e-9, "smoothed irregular" + at);
    expectNear(cell(out, "SESM_wn", k), e.se, 1e-9, "its standard error" + at);
    expectNear(cell(out, "LSM_wn", k), e.irregular - z * e.se, 1e-9, "lower limit" + at);
    expectNear(cell(out, "USM_wn", k), e.irregular + z * e.se, 1e-9, "upper limit" + at);
    expectNear(cell(out, "SM_level", k), e.level, 1e-9, "smoothed level" + at);
  }
}

// OUTPUT PDV: the program's own numeric variables come before Obs, each row holding what the
// program computed for it; the responses and the declarations' names are not among them.
TEST_F(RunSsmDatasetsTest, ProgramVariablesShowEachRowsValues) {
  const RunResult result = run(
      "proc ssm data=ex.nile;\n"
      "  id date interval=year;\n"
      "  parms lv 7; lvar = exp(lv); half = flow / 2;\n"
      "  trend level(rw) variance=lvar; irregular wn; model flow = level wn;\n"
      "  output out=out.o pdv;\n"
      "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet out = read(path("o.csv"));
  ASSERT_EQ(out.rowCount, 100);
  const std::vector<std::string> names{"date", "lv", "lvar", "half", "Obs", "flow"};
  ASSERT_GE(out.columns.size(), names.size());
  for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(out.columns[k].name, names[k]);
  EXPECT_EQ(out.find("level"), nullptr);
  EXPECT_EQ(out.find("wn"), nullptr);
  for (int64_t k = 0; k < out.rowCount; ++k) {
    EXPECT_EQ(cell(out, "half", k), cell(out, "flow", k) / 2) << k;
    EXPECT_DOUBLE_EQ(cell(out, "lvar", k), std::exp(cell(out, "lv", k))) << k;
  }
}

// A regression-only model (the cars example): no state, so no state data set; the diffuse
// vector is the regression coefficients, least squares with covariance s2 (X'X)^-1 at the
// estimated noise variance s2 = RSS / (n - 2). numpy:
//   X = np.c_[np.ones(50), d.speed]; b = np.linalg.lstsq(X, d.dist, rcond=None)[0]
//   s2 = r @ r / 48 (r = d.dist - X @ b); C = np.linalg.inv(X.T @ X) * s2
TEST_F(RunSsmDatasetsTest, RegressionCoefficientsFormTheDiffuseVector) {
  const RunResult result = run(
      "proc ssm data=ex.cars outparm=out.p;\n"
      "  id obs; intercept = 1; irregular wn; model dist = intercept speed wn;\n"
      "  output outstate=out.st outdelta=out.dl;\n"
      "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_FALSE(std::filesystem::exists(path("st.csv")));
  const host::DataSet delta = read(path("dl.csv")), parms = read(path("p.csv"));
  ASSERT_EQ(delta.rowCount, 1);
  ASSERT_EQ(parms.rowCount, 1);
  expectNear(cell(parms, "Parameter", 0), 236.53168856447687, 1e-6, "noise variance");
  expectNear(cell(delta, "Delta_intercept", 0), -17.579094890510923, 1e-9, "intercept");
  expectNear(cell(delta, "Delta_speed", 0), 3.932408759124087, 1e-9, "slope");
  expectNear(cell(delta, "DeltaCov_1_1", 0), 45.676513523078874, 1e-6, "(1,1)");
  expectNear(cell(delta, "DeltaCov_2_1", 0), -2.658823360505801, 1e-6, "(2,1)");
  expectNear(cell(delta, "DeltaCov_2_2", 0), 0.17265086756531176, 1e-6, "(2,2)");
}

// Two responses with the same regressors: the second response's coefficients get numbered
// names, so the data set reads back (its names are distinct); the response twice the first has
// twice its coefficients.
TEST_F(RunSsmDatasetsTest, NamesOfADataSetAreDistinct) {
  std::ifstream cars(kExamples + "/data/cars.csv");
  std::string line, csv;
  std::getline(cars, line);
  csv = line + ",dist2\n";
  while (std::getline(cars, line))
    csv += line + "," + std::to_string(2 * std::stoi(line.substr(line.rfind(',') + 1))) + "\n";
  write("cars2.csv", csv);
  const RunResult result = run(
      "proc ssm data=out.cars2;\n"
      "  id obs; intercept = 1; irregular wn; irregular wn2;\n"
      "  model dist = intercept speed wn; model dist2 = intercept speed wn2;\n"
      "  output outdelta=out.dl;\n"
      "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet delta = read(path("dl.csv"));
  ASSERT_EQ(delta.rowCount, 1);
  for (const char* name : {"intercept", "speed"})
    expectNear(cell(delta, std::string("Delta_") + name + "_2", 0),
               2 * cell(delta, std::string("Delta_") + name, 0), 1e-9, name);
}

// With unequally spaced time points the program's _ID_DELTA_ is, on each row, the gap before
// the row's time point (1 on the first), as in the filter.
TEST_F(RunSsmDatasetsTest, ProgramVariablesSeeTheGapBeforeTheirTimePoint) {
  write("gaps.csv", "t,y\n1,3\n2,4\n4,3.5\n5,5\n8,4\n9,6\n10,5\n");
  const RunResult result = run(
      "proc ssm data=out.gaps;\n"
      "  id t; g = _id_delta_; q = 100 * _id_delta_;\n"
      "  state s(1) t(g)=(1) cov(g)=(q) a1(1); comp c = s[1]; irregular wn;\n"
      "  model y = c wn;\n"
      "  output out=out.o pdv;\n"
      "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet out = read(path("o.csv"));
  ASSERT_EQ(out.rowCount, 7);
  const double gaps[] = {1, 1, 2, 1, 3, 1, 1};
  for (int64_t k = 0; k < 7; ++k) {
    EXPECT_EQ(cell(out, "g", k), gaps[k]) << k;
    EXPECT_EQ(cell(out, "q", k), 100 * gaps[k]) << k;
  }
}

// A data set the host cannot create (its library is not assigned) is logged and left out; the
// model is still estimated, but the step does not end as a success.
TEST_F(RunSsmDatasetsTest, ADataSetThatCannotBeCreatedFailsTheStep) {
  const RunResult result = run(
      "proc ssm data=ex.nile;\n"
      "  id date interval=year;\n"
      "  trend level(rw); irregular wn; model flow = level wn;\n"
      "  output out=nolib.o;\n"
      "run;\n");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("NOLIB"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Model Parameter Estimates"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("status 120"), std::string::npos) << result.output;
}

// A rank-1 factor of a three-series disturbance covariance has three parameters (rows (1,1),
// (2,1), (3,1) of the factor), followed by the irregular variances. Each row of the parameter
// table shows the parameter at its own position, as the parameter data set lists them in
// order: the (3,1) row is the third parameter, not the fourth (the first irregular variance),
// which is where a full lower triangle would put it.
TEST_F(RunSsmDatasetsTest, FactorRowsShowTheParametersAtTheirOwnPositions) {
  // A common random walk loaded 1, 2 and -1, with white noise on each series.
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::string csv = "t,y1,y2,y3\n";
  double level = 0;
  for (int t = 1; t <= 80; ++t) {
    level += normal(random);
    const double y1 = level + 0.5 * normal(random), y2 = 2 * level + 0.7 * normal(random);
    const double y3 = -level + 0.6 * normal(random);
    csv += std::to_string(t) + "," + std::to_string(y1) + "," + std::to_string(y2) + "," +
           std::to_string(y3) + "\n";
  }
  write("tri.csv", csv);
  const RunResult result = run(
      "proc ssm data=out.tri outparm=out.p;\n"
      "  id t; state lv(3) type=rw cov(g rank=1);\n"
      "  comp c1 = lv[1]; comp c2 = lv[2]; comp c3 = lv[3];\n"
      "  irregular e1; irregular e2; irregular e3;\n"
      "  model y1 = c1 e1; model y2 = c2 e2; model y3 = c3 e3;\n"
      "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet parms = read(path("p.csv"));
  ASSERT_EQ(parms.rowCount, 6);
  const std::string& listing = result.output;
  const size_t table = listing.find("Model Parameter Estimates");
  ASSERT_NE(table, std::string::npos) << listing;
  const char* const rows[] = {"Cov Factor[1,1]", "Cov Factor[2,1]", "Cov Factor[3,1]",
                              "e1         Irregular", "e2         Irregular",
                              "e3         Irregular"};
  for (int64_t k = 0; k < 6; ++k) {
    const size_t at = listing.find(rows[k], table);
    ASSERT_NE(at, std::string::npos) << rows[k] << "\n" << listing;
    std::istringstream cells(listing.substr(at, listing.find('\n', at) - at));
    std::vector<std::string> words;
    for (std::string w; cells >> w;) words.push_back(w);
    ASSERT_GE(words.size(), 3u);
    const double estimate = std::stod(words[words.size() - 3]);
    expectNear(estimate, cell(parms, "Parameter", k), 1e-9, rows[k]);
  }
  // The loadings keep the signs of the data's: the factor's rows are the factor's own.
  EXPECT_GT(cell(parms, "Parameter", 1), cell(parms, "Parameter", 0));
  EXPECT_LT(cell(parms, "Parameter", 2), 0.0);
}

// The parameter data set read back by INPARM= gives the model at the same values: the OUT=
// rows of the evaluation equal those of the fit.
TEST_F(RunSsmDatasetsTest, ParameterDataSetReadBackReproducesTheFit) {
  ASSERT_EQ(run(kNile).exitCode, 0);
  const RunResult again = run(
      "proc ssm data=ex.nile inparm=out.parms;\n"
      "  id date interval=year;\n"
      "  trend level(rw); irregular wn; model flow = level wn;\n"
      "  output out=out.o2;\n"
      "run;\n");
  ASSERT_EQ(again.exitCode, 0) << again.output;
  const host::DataSet fit = read(path("o.csv")), fixed = read(path("o2.csv"));
  ASSERT_EQ(fixed.rowCount, fit.rowCount);
  for (const char* name : {"FP_flow", "SEFP_flow", "AO_flow", "SEAO_flow", "SM_wn"})
    for (int64_t k = 1; k < fit.rowCount; ++k)
      expectNear(cell(fixed, name, k), cell(fit, name, k), 1e-10, name);
}

// Two BY groups of the Nile series (the second one scaled by 2): every data set carries the
// group's value in front of its rows; the second group's estimates are 4 times the first's.
TEST_F(RunSsmDatasetsTest, EachByGroupGetsItsRows) {
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string line, csv = "g,t,flow\n";
  std::getline(nile, line);
  std::vector<double> flows;
  while (std::getline(nile, line)) flows.push_back(std::stod(line.substr(line.find(',') + 1)));
  for (int g = 1; g <= 2; ++g)
    for (size_t i = 0; i < flows.size(); ++i)
      csv += std::to_string(g) + "," + std::to_string(i + 1) + "," + std::to_string(flows[i] * g) +
             "\n";
  write("two.csv", csv);
  const RunResult result = runTidemark(
      "run " + write("by.tm", "libname ex '" + path("") +
                                  "';\nproc ssm data=ex.two outparm=ex.parms; by g; id t;"
                                  " trend level(rw); irregular wn; model flow = level wn;"
                                  " output out=ex.o outstate=ex.st outdelta=ex.dl; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet parms = read(path("parms.csv")), delta = read(path("dl.csv"));
  const host::DataSet out = read(path("o.csv")), state = read(path("st.csv"));
  ASSERT_EQ(parms.rowCount, 4);
  ASSERT_EQ(delta.rowCount, 2);
  ASSERT_EQ(out.rowCount, 200);
  ASSERT_EQ(state.rowCount, 200);
  for (int64_t k = 0; k < 4; ++k) EXPECT_EQ(cell(parms, "g", k), k < 2 ? 1 : 2);
  for (int64_t k = 0; k < 2; ++k) EXPECT_EQ(cell(delta, "g", k), k + 1);
  EXPECT_EQ(cell(out, "g", 99), 1);
  EXPECT_EQ(cell(out, "g", 100), 2);
  EXPECT_EQ(cell(state, "g", 100), 2);
  for (int64_t k = 0; k < 2; ++k)
    expectNear(cell(parms, "Parameter", 2 + k), 4 * cell(parms, "Parameter", k), 1e-3, "scaled");
  expectNear(cell(delta, "Delta_level_1", 1), 2 * cell(delta, "Delta_level_1", 0), 1e-4, "level");
}

// The BY, ID and response columns of the output data sets are the input's variables and keep
// its labels and formats (MEMBER.attrs.csv beside the data); the procedure's own columns keep
// their own labels and no format.
TEST_F(RunSsmDatasetsTest, InputColumnsKeepTheirLabelsAndFormats) {
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string line, csv = "g,t,flow\n";
  std::getline(nile, line);
  for (int i = 0; std::getline(nile, line); ++i)
    csv += std::to_string(i < 50 ? 1 : 2) + "," + std::to_string(i + 1) + "," +
           line.substr(line.find(',') + 1) + "\n";
  write("halves.csv", csv);
  write("halves.attrs.csv",
        "NAME,LABEL,FORMAT\ng,Half of the century,F3.\nt,Year of the series,F4.\n"
        "flow,Annual flow at Aswan,F8.1\n");
  const RunResult result = runTidemark(
      "run " + write("attrs.tm", "libname ex '" + path("") +
                                     "';\nproc ssm data=ex.halves outparm=ex.hp; by g; id t;"
                                     " trend level(rw); irregular wn; model flow = level wn;"
                                     " output out=ex.ho outstate=ex.hs; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The attribute rows of a data set, by variable name.
  auto attrs = [&](const std::string& member) {
    std::map<std::string, std::string> rows;
    std::ifstream in(path(member + ".attrs.csv"));
    for (std::string row; std::getline(in, row);)
      rows[row.substr(0, row.find(','))] = row.substr(row.find(',') + 1);
    return rows;
  };
  const std::map<std::string, std::string> out = attrs("ho"), state = attrs("hs"),
                                           parms = attrs("hp");
  for (const auto* set : {&out, &state, &parms})
    EXPECT_EQ(set->count("g") != 0 ? set->at("g") : "", "Half of the century,3.");
  EXPECT_EQ(out.count("t") != 0 ? out.at("t") : "", "Year of the series,4.");
  EXPECT_EQ(state.count("t") != 0 ? state.at("t") : "", "Year of the series,4.");
  EXPECT_EQ(out.count("flow") != 0 ? out.at("flow") : "", "Annual flow at Aswan,8.1");
  EXPECT_EQ(out.count("FP_flow") != 0 ? out.at("FP_flow") : "",
            "One-Step-Ahead Prediction of flow,");
}

// A response the program spells otherwise than the input data set: both run paths name its
// observed column and the columns derived from it after the input variable, with its label, and
// the derived labels name it so too.
TEST_F(RunSsmDatasetsTest, ResponseColumnsFollowTheInputVariablesSpelling) {
  write("nile.attrs.csv", "NAME,LABEL,FORMAT\nflow,Annual flow at Aswan,F8.1\n");
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::stringstream rows;
  rows << nile.rdbuf();
  write("nile.csv", rows.str());
  for (const char* option : {"", " vxcmp$"}) {
    const RunResult result =
        run(std::string("proc ssm data=out.nile") + option +
            "; id date interval=year; trend level(rw) variance=1469;"
            " irregular wn variance=15099; model FLOW = level wn; output out=out.spelled; run;\n");
    ASSERT_EQ(result.exitCode, 0) << option << result.output;
    const host::DataSet out = read(path("spelled.csv"));
    const std::vector<std::string> names{"date", "Obs", "flow", "FP_flow", "R_flow"};
    ASSERT_GE(out.columns.size(), names.size());
    for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(out.columns[k].name, names[k]) << option;
    std::ifstream attrs(path("spelled.attrs.csv"));
    std::stringstream text;
    text << attrs.rdbuf();
    EXPECT_NE(text.str().find("\nflow,Annual flow at Aswan,8.1"), std::string::npos) << option;
    EXPECT_NE(text.str().find("\nFP_flow,One-Step-Ahead Prediction of flow,"), std::string::npos)
        << option;
  }
}

// Collinear regressors (x2 = 2 x1) leave the diffuse part rank deficient to the end: only the
// combinations that the data identify get smoothed values. The EVAL x1 + x2 (the fitted
// regression effect) and the level plus it are estimable and match statsmodels on the model
// with the one identified coefficient (tests/e2e/run_ssm_estimable_reference.py); the EVAL x1
// alone is not, and is missing rather than an exact 0.
TEST_F(RunSsmDatasetsTest, OnlyEstimableCombinationsGetSmoothedValues) {
  const double x1[] = {-0.8019, -1.3244, -0.2484, 0.4204,  1.136,   0.1097, -0.5526, -0.7848,
                       0.7487,  1.6348,  0.2728,  -1.2333, -0.9583, 1.6,    0.2029,  -1.7321,
                       -0.0837, -1.1632, -0.6293, -0.488,  -0.7133, 0.5534, -0.0631, -0.5894,
                       0.4096,  0.8299,  -1.643,  -0.2567, -0.9807, -0.1732};
  const double y[] = {3.4319, 2.3909,  3.8079,  5.3225, 7.1495, 4.1046, 2.7453, 1.7693,
                      5.219,  6.1713,  3.9047,  1.3048, 1.1858, 5.9,    3.6557, -1.3015,
                      2.057,  -0.7392, 1.3833,  0.9254, 0.4582, 2.5547, 2.3217, 0.2014,
                      1.9914, 3.5229,  -1.8937, 1.4865, 0.9259, 2.5142};
  std::ostringstream csv;
  csv << "t,x1,x2,y\n";
  for (int t = 0; t < 30; ++t)
    csv << t + 1 << "," << x1[t] << "," << 2 * x1[t] << "," << y[t] << "\n";
  write("coll.csv", csv.str());
  const RunResult result =
      run("proc ssm data=out.coll;\n"
          "  trend lv(rw) variance=0.09; irregular wn variance=0.25;\n"
          "  model y = lv x1 x2 wn;\n"
          "  eval a = x1; eval b = x1 + x2; eval c = lv + x1 + x2;\n"
          "  output out=out.o;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet out = read(path("o.csv"));
  ASSERT_EQ(out.rowCount, 30);
  struct Expected {
    int obs;
    double level, effect, effectStdErr;
  };
  for (const Expected& e :
       {Expected{1, 4.817821313463342, -1.6015884426021505, 0.09808529145604881},
        Expected{15, 2.773482497947505, 0.4052404227509369, 0.02481793943936766},
        Expected{30, 2.524432416549049, -0.34592233228419056, 0.021185150866922024}}) {
    const int64_t k = e.obs - 1;
    const std::string at = "Obs " + std::to_string(e.obs);
    expectNear(cell(out, "SM_lv", k), e.level, 1e-8, at);
    expectNear(cell(out, "SM_b", k), e.effect, 1e-8, at);
    expectNear(cell(out, "SESM_b", k), e.effectStdErr, 1e-6, at);
    expectNear(cell(out, "SM_c", k), e.level + e.effect, 1e-8, at);
  }
  for (int64_t k = 0; k < 30; ++k) {
    EXPECT_TRUE(std::isnan(cell(out, "SM_a", k))) << k;
    EXPECT_TRUE(std::isnan(cell(out, "SESM_a", k))) << k;
  }
}

}  // namespace
