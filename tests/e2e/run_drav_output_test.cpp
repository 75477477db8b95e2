// PROC DRAV's OUTPUT OUT= and OUTEST= data sets through `tidemark run`, read back: the
// predictions of a probit, a logit, a Tobit and a sample-selection model and the estimates' rows,
// against independent fits and the prediction formulas evaluated with scipy
// (run_drav_output_reference.py); marginal effects against central differences of the
// predicted probability or expectation. An ordered probit against MASS's polr
// (tests/procs/limdep/out_prediction_ordered_reference.R), a truncated regression against R's
// optim (run_drav_truncated_reference.R), an exponential frontier's efficiencies against
// quadrature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

double cell(const host::DataSet& data, const std::string& column, int64_t row) {
  const host::DataColumn* c = data.find(column);
  EXPECT_NE(c, nullptr) << column;
  return c != nullptr ? c->values[static_cast<size_t>(row)] : NAN;
}
std::string text(const host::DataSet& data, const std::string& column, int64_t row) {
  const host::DataColumn* c = data.find(column);
  EXPECT_NE(c, nullptr) << column;
  return c != nullptr ? c->texts[static_cast<size_t>(row)] : std::string();
}

class RunDravOutputTest : public FitCommandTest {
 protected:
  RunResult run(const std::string& body) {
    const std::string program =
        write("p.tm", "libname ex '" + kExamples + "/data';\nlibname out '" + folder_.string() +
                          "';\n" + body);
    return runTidemark("run " + program);
  }
};

struct Expected {
  const char* column;
  double value[3];  // rows 1 to 3
};

void expectRows(const host::DataSet& data, std::initializer_list<Expected> expected,
                double tolerance) {
  for (const Expected& e : expected)
    for (int64_t i = 0; i < 3; ++i)
      EXPECT_NEAR(cell(data, e.column, i), e.value[i],
                  tolerance * std::max(1.0, std::fabs(e.value[i])))
          << e.column << " row " << i + 1;
}

TEST_F(RunDravOutputTest, ProbitPredictionsAndEstimateRows) {
  const RunResult result =
      run("proc drav data=ex.swisslabor outest=out.est covout corrout;\n"
          "  model participation = income age education youngkids oldkids / discrete;\n"
          "  output out=out.pred xbeta prob proball mills predicted marginal errstd residual;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet pred = read(path("pred.csv"));
  ASSERT_EQ(pred.rowCount, 872);
  // Statsmodels' probit at its estimates; "yes" is the upper level, so Prob2 is Phi(x).
  expectRows(
      pred,
      {{"Xbeta_participation", {-0.2862286079338823, 0.05767604074059829, -0.2427325282271271}},
       {"Prob1_participation", {0.6126484830215593, 0.477003339319049, 0.5958936964918709}},
       {"Prob2_participation", {0.38735151697844067, 0.5229966606809511, 0.40410630350812915}},
       {"Prob_participation", {0.6126484830215593, 0.5229966606809511, 0.5958936964918709}},
       {"Mills_participation", {0.9885863796746831, 0.7615331339462877, 0.9585622578424938}},
       // dP(yes)/d income by central differences of Phi(x' b).
       {"Meff_P2_income", {-0.21272202155309117, -0.22124847598448127, -0.21518327747438448}},
       {"ErrStd_participation", {1, 1, 1}}},
      2e-7);
  for (int64_t i = 0; i < 3; ++i)
    EXPECT_NEAR(cell(pred, "Meff_P1_income", i), -cell(pred, "Meff_P2_income", i), 1e-15);
  EXPECT_EQ(text(pred, "P_participation", 0), "no");
  EXPECT_EQ(text(pred, "P_participation", 1), "yes");
  EXPECT_EQ(pred.find("Resid_participation"), nullptr);  // no residual of a discrete response
  EXPECT_EQ(pred.find("Meff_P1_Intercept"), nullptr);
  EXPECT_EQ(text(pred, "participation", 0), "no");  // the input variables come first

  const host::DataSet est = read(path("est.csv"));
  ASSERT_EQ(est.rowCount, 2 + 6 + 6);
  const double estimates[] = {7.656191741139,    -0.5555108785978, -0.3404235949078,
                              -0.02664570344914, -0.7083040242889, -0.007107976126912};
  const double stdErrors[] = {1.288265376364, 0.123297666057, 0.053383221049,
                              0.015823589536, 0.097352448546, 0.044419989352};
  const char* names[] = {"Intercept", "income", "age", "education", "youngkids", "oldkids"};
  EXPECT_EQ(text(est, "_TYPE_", 0), "PARM");
  EXPECT_EQ(text(est, "_TYPE_", 1), "STD");
  EXPECT_EQ(text(est, "_STATUS_", 0), "0 Converged");
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(cell(est, names[k], 0), estimates[k], 2e-6 * std::fabs(estimates[k])) << names[k];
    EXPECT_NEAR(cell(est, names[k], 1), stdErrors[k], 1e-5 * stdErrors[k]) << names[k];
    // COV rows: the row parameter's name; its diagonal is the squared standard error. CORR
    // rows: the covariance over the two standard errors.
    EXPECT_EQ(text(est, "_NAME_", 2 + k), names[k]);
    EXPECT_EQ(text(est, "_TYPE_", 2 + k), "COV");
    EXPECT_NEAR(cell(est, names[k], 2 + k), cell(est, names[k], 1) * cell(est, names[k], 1),
                1e-12 * cell(est, names[k], 2 + k));
    EXPECT_EQ(text(est, "_TYPE_", 8 + k), "CORR");
    EXPECT_DOUBLE_EQ(cell(est, names[k], 8 + k), 1.0);
    for (int j = 0; j < 6; ++j)
      EXPECT_NEAR(cell(est, names[j], 8 + k),
                  cell(est, names[j], 2 + k) / (cell(est, names[k], 1) * cell(est, names[j], 1)),
                  1e-12);
  }
  // The printed estimates are the PARM row and their standard errors the STD row, to the
  // listing's ten characters.
  for (int k = 0; k < 6; ++k) {
    const std::vector<std::string> row =
        listedRow(result.output, "Parameter Estimates", names[k]);
    ASSERT_GE(row.size(), 4u) << names[k] << "\n" << result.output;
    EXPECT_NEAR(cell(est, names[k], 0), cellValue(row, 1),
                1e-9 * std::max(1.0, std::fabs(cellValue(row, 1))))
        << names[k];
    EXPECT_NEAR(cell(est, names[k], 1), cellValue(row, 3), 1e-9 * std::max(1.0, cellValue(row, 3)))
        << names[k];
  }
}

TEST_F(RunDravOutputTest, LogitPredictionsUseTheLogisticDensity) {
  // The logistic link's probabilities, Mills ratio (density over distribution at x, which for
  // the logistic is 1 - F(x)) and marginal effects (F(x)(1 - F(x)) b), against statsmodels'
  // Logit at its estimates and central differences of F.
  const RunResult result =
      run("proc drav data=ex.swisslabor;\n"
          "  model participation = income education youngkids / discrete(d=logit);\n"
          "  output out=out.pred xbeta prob proball mills marginal predicted;\nrun;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet pred = read(path("pred.csv"));
  ASSERT_EQ(pred.rowCount, 872);
  expectRows(
      pred,
      {{"Xbeta_participation", {-0.6888278939880568, 0.19432544315791667, -0.22955850065483574}},
       {"Prob1_participation", {0.6657061352311499, 0.45157094307600465, 0.5571389239440695}},
       {"Prob2_participation", {0.33429386476885026, 0.5484290569239954, 0.4428610760559305}},
       {"Prob_participation", {0.6657061352311499, 0.5484290569239954, 0.5571389239440695}},
       {"Mills_participation", {0.6657061352311497, 0.4515709430760047, 0.5571389239440695}},
       {"Meff_P2_income", {-0.20202212566711175, -0.2248197273346797, -0.22398502483311766}}},
      2e-7);
  for (int64_t i = 0; i < 3; ++i)
    EXPECT_NEAR(cell(pred, "Meff_P1_income", i), -cell(pred, "Meff_P2_income", i), 1e-15);
  EXPECT_EQ(text(pred, "P_participation", 0), "no");
  EXPECT_EQ(text(pred, "P_participation", 1), "yes");
}

TEST_F(RunDravOutputTest, TobitExpectationsAndMarginalEffects) {
  const RunResult result =
      run("proc drav data=ex.affairs outest=out.est;\n"
          "  model affairs = age yearsmarried religiousness rating / censored(lb=0);\n"
          "  output out=out.pred xbeta expected conditional mills marginal residual predicted;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet pred = read(path("pred.csv"));
  ASSERT_EQ(pred.rowCount, 601);
  // The Tobit fitted with scipy: E[y] = Phi(x/s) x + s phi(x/s), E[y | y > 0] = x + s lambda,
  // lambda = phi(x/s) / Phi(x/s), dE/dage by central differences of E[y].
  expectRows(pred,
             {{"Xbeta_affairs", {-5.700244793922501, -9.053585637752532, 1.2426835663279796}},
              {"Expct_affairs", {1.2044378856552158, 0.5742345792925059, 3.959277432561181}},
              {"Cexpct_affairs", {4.907511659381754, 4.193829356524574, 7.0739973431411665}},
              {"Mills_affairs", {1.2820874436088314, 1.601125035176266, 0.7047912728677485}},
              {"Meff_age", {-0.039352127489955535, -0.021954509299426658, -0.08974209235734774}}},
             2e-7);
  // The predicted value is x clamped to the limits; the residual y minus it.
  EXPECT_DOUBLE_EQ(cell(pred, "P_affairs", 0), 0.0);
  EXPECT_NEAR(cell(pred, "P_affairs", 2), 1.2426835663279796, 1e-6);
  EXPECT_NEAR(cell(pred, "Resid_affairs", 2), cell(pred, "affairs", 2) - cell(pred, "P_affairs", 2),
              1e-12);
  const host::DataSet est = read(path("est.csv"));
  ASSERT_EQ(est.rowCount, 2);
  EXPECT_NEAR(cell(est, "_Sigma", 0), 8.27381666218136, 1e-6);
  EXPECT_NEAR(cell(est, "age", 0), -0.160341207112, 1e-7);
}

TEST_F(RunDravOutputTest, OrderedProbitPredictionsAgreeWithPolr) {
  const RunResult result =
      run("proc drav data=ex.affairs outest=out.est;\n"
          "  model rating = age yearsmarried religiousness / discrete;\n"
          "  nloptions gconv=1e-15 fconv=1e-15 absgconv=1e-10;\n"
          "  output out=out.pred xbeta predicted prob proball marginal mills;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet pred = read(path("pred.csv"));
  ASSERT_EQ(pred.rowCount, 601);
  // predict(polr, type = "probs") and central differences of it by age; the linear predictor
  // with our intercept, -zeta_1. The first three women all rate their marriage 4.
  expectRows(pred,
             {{"Xbeta_rating", {1.9018975977794992, 2.3182575555546383, 1.5111537342194528}},
              {"Prob1_rating", {0.028592271657367635, 0.010217663844553512, 0.065374643449842548}},
              {"Prob3_rating", {0.17048127010130401, 0.11608640490384108, 0.20970518052391546}},
              {"Prob5_rating", {0.3385508881952688, 0.49997554517084131, 0.20978567901760936}},
              {"Prob_rating", {0.33763097724026725, 0.30880418185817843, 0.31664662872684507}},
              {"Meff_P1_age",
               {0.00023835602120519936, 9.9009284885293023e-05, 0.00046432273997920598}},
              {"Meff_P4_age",
               {2.3454502229292015e-05, 0.00046121540753230045, -0.00040116834298942189}},
              {"Meff_P5_age",
               {-0.0013336426962773371, -0.0014544348336809063, -0.0010500729508144957}}},
             2e-6);
  // The predicted value is the level (a number) whose threshold interval holds x'b.
  for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(cell(pred, "P_rating", i), 4.0) << i;
  EXPECT_NE(pred.find("Meff_P5_religiousness"), nullptr);
  // Five levels: no Mills ratio, and a note that says so.
  EXPECT_EQ(pred.find("Mills_rating"), nullptr);
  EXPECT_NE(result.output.find("Inverse Mills ratios are computed only"), std::string::npos)
      << result.output;
  const host::DataSet est = read(path("est.csv"));
  ASSERT_EQ(est.rowCount, 2);
  EXPECT_NEAR(cell(est, "Intercept", 0), 2.3004129250838736, 1e-6);
  EXPECT_NEAR(cell(est, "age", 0), -0.0036457274948829025, 1e-7);
  EXPECT_NEAR(cell(est, "_Limit2", 0), 0.87967113529946217, 1e-6);
  EXPECT_NEAR(cell(est, "_Limit4", 0), 2.3183188547208973, 1e-6);
}

// An exponential frontier whose sigma_u is small next to sigma_v^2: m* = -e - sigma_v^2 /
// sigma_u is near -1e4 and exp(s^2 / 2 - m*) far beyond the double range, yet TE1 = E[exp(-u) |
// e] is an efficiency near 1. Both efficiencies against Simpson's rule over the density of u given
// e (normal with mean m* and deviation sigma_v, truncated at 0), at the estimates OUTEST= holds.
// The likelihood rises toward sigma_u = 0 and is flat there (log L changes in its tenth digit
// between 0.005 and 0.015): the bound keeps the estimate in the regime the test is about wherever
// on that flat stretch the search stops.
TEST_F(RunDravOutputTest, ExponentialFrontierEfficienciesAgainstQuadrature) {
  const RunResult result =
      run("proc drav data=ex.affairs outest=out.est plots(only)=(te1 te2);\n"
          "  model age = yearsmarried rating / frontier;\n"
          "  bounds _Sigma_u <= 0.005;\n"
          "  output out=out.pred te1 te2;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("is not drawn"), std::string::npos) << result.output;
  const host::DataSet est = read(path("est.csv"));
  const host::DataSet pred = read(path("pred.csv"));
  const double b0 = cell(est, "Intercept", 0), b1 = cell(est, "yearsmarried", 0),
               b2 = cell(est, "rating", 0), sv = cell(est, "_Sigma_v", 0),
               su = cell(est, "_Sigma_u", 0);
  ASSERT_LT(su, 0.01);
  for (int64_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double e = cell(pred, "age", i) -
                     (b0 + b1 * cell(pred, "yearsmarried", i) + b2 * cell(pred, "rating", i));
    const double m = -e - sv * sv / su;
    ASSERT_LT(sv * sv / 2 - m, -m + 100);
    ASSERT_GT(sv * sv / 2 - m, 709.79);
    // Simpson's rule on [0, 0.5], where the density (rate about -m / sv^2) has all its mass.
    const int n = 200000;
    const double h = 0.5 / n;
    double mass = 0, efficiency = 0, mean = 0;
    for (int k = 0; k <= n; ++k) {
      const double u = k * h;
      const double w = (k == 0 || k == n ? 1 : (k % 2 ? 4 : 2)) *
                       std::exp((2 * u * m - u * u) / (2 * sv * sv));
      mass += w;
      efficiency += w * std::exp(-u);
      mean += w * u;
    }
    EXPECT_NEAR(cell(pred, "TE1", i), efficiency / mass, 1e-10);
    EXPECT_NEAR(cell(pred, "TE2", i), std::exp(-mean / mass), 1e-10);
  }
}

// A regression truncated on both sides, against the truncated normal likelihood maximised with
// R's optim (run_drav_truncated_reference.R): E[y] is x; E[y | 0.5 < y < 5.5] = x + s lambda
// with lambda = (phi(a) - phi(b)) / (Phi(b) - Phi(a)), which the Mills ratio column holds; the
// marginal effect of age is the central difference of that conditional expectation.
TEST_F(RunDravOutputTest, TruncatedRegressionExpectationsAgainstR) {
  const RunResult result =
      run("proc drav data=ex.affairs outest=out.est;\n"
          "  model rating = age yearsmarried religiousness / truncated(lb=0.5 ub=5.5);\n"
          "  nloptions gconv=1e-15 fconv=1e-15 absgconv=1e-10;\n"
          "  output out=out.pred xbeta expected conditional mills marginal;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet pred = read(path("pred.csv"));
  ASSERT_EQ(pred.rowCount, 601);
  expectRows(pred,
             {{"Xbeta_rating", {4.6183868652695299, 5.5526864630843891, 3.715870629272199}},
              {"Expct_rating", {4.6183868652695299, 5.5526864630843891, 3.715870629272199}},
              {"Cexpct_rating", {3.844017512337158, 4.2146847668062026, 3.3955479708267506}},
              {"Mills_rating", {-0.47040281760663566, -0.8127901311025727, -0.19458502651918136}},
              {"Meff_age",
               {-0.0031075699125082674, -0.002363973683472409, -0.0036950765558430017}}},
             1e-7);
  const host::DataSet est = read(path("est.csv"));
  EXPECT_NEAR(cell(est, "_Sigma", 0), 1.6461834919958362, 1e-7);
  EXPECT_NEAR(cell(est, "yearsmarried", 0), -0.11339387238892687, 1e-8);
}

TEST_F(RunDravOutputTest, SelectionModelConditionalExpectation) {
  const RunResult result =
      run("proc drav data=ex.psid1976_lwage method=nra outest=out.est;\n"
          "  model participation = nwifeinc education experience expersq age youngkids oldkids\n"
          "        / discrete;\n"
          "  model lwage = education experience expersq / select(participation='yes');\n"
          "  output out=out.pred xbeta conditional mills prob;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet pred = read(path("pred.csv"));
  ASSERT_EQ(pred.rowCount, 753);
  // The full-information likelihood maximised with scipy; E[y | selected] = x + s rho
  // phi(z) / Phi(z) at the participation index z. The tolerance covers the reference fit's
  // own convergence (its rho agrees to about 1e-5).
  expectRows(pred,
             {{"Xbeta_lwage", {1.1830859979079735, 0.9407544764561048, 1.2016374678328607}},
              {"Xbeta_participation", {0.5085076050693371, 0.6621069157857806, 0.512511618640257}},
              {"Cexpct_lwage", {1.1919962043006638, 0.94833533028753, 1.2105115613747388}},
              {"Mills_participation", {0.5047988334369106, 0.4294856933615637, 0.5027528959851042}},
              {"Prob_participation", {0.6944512964751289, 0.7460486480263422, 0.6958535045518028}}},
             1e-4);
  const host::DataSet est = read(path("est.csv"));
  EXPECT_NEAR(cell(est, "_Rho", 0), 0.026606977264495704, 2e-4);
  // The likelihood is flat along rho: the two fits' log likelihoods agree to 4e-7.
  EXPECT_NEAR(cell(est, "_Sigma.lwage", 0), 0.663397579905701, 3e-5);
}

TEST_F(RunDravOutputTest, TwoStepRowsPerEquationAndConditionalExpectation) {
  const RunResult result =
      run("proc drav data=ex.psid1976_lwage heckit outest=out.est covout;\n"
          "  model participation = nwifeinc education experience expersq age youngkids oldkids\n"
          "        / discrete;\n"
          "  model lwage = education experience expersq / select(participation='yes');\n"
          "  output out=out.pred xbeta conditional mills;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet pred = read(path("pred.csv"));
  ASSERT_EQ(pred.rowCount, 753);
  // Statsmodels' probit, then least squares with the ratio phi(z) / Phi(z) over the
  // participants; E[y | selected] = x b + b_lambda * ratio.
  expectRows(
      pred,
      {{"Xbeta_lwage", {1.1767194192495398, 0.928641895385163, 1.1956924463229874}},
       {"Cexpct_lwage", {1.1930277740797186, 0.9424925409503618, 1.2119266720328803}},
       {"Mills_participation", {0.5054994387187055, 0.4293194274963518, 0.5032017067225916}}},
      1e-7);
  // One PARM, STD and COV block per equation, each with the other equation's columns missing.
  const host::DataSet est = read(path("est.csv"));
  ASSERT_EQ(est.rowCount, (2 + 8) + (2 + 5));
  EXPECT_EQ(text(est, "_TYPE_", 0), "PARM");
  EXPECT_TRUE(std::isnan(cell(est, "lwage.education", 0)));
  EXPECT_NEAR(cell(est, "participation.education", 0), 0.13090473430478367, 1e-6);
  EXPECT_EQ(text(est, "_TYPE_", 10), "PARM");
  EXPECT_TRUE(std::isnan(cell(est, "participation.education", 10)));
  EXPECT_NEAR(cell(est, "_lwage.lambda", 10), 0.032261865357, 1e-8);
  EXPECT_EQ(text(est, "_NAME_", 16), "_lwage.lambda");
  EXPECT_NEAR(cell(est, "_lwage.lambda", 16),
              cell(est, "_lwage.lambda", 11) * cell(est, "_lwage.lambda", 11), 1e-15);
}

TEST_F(RunDravOutputTest, NamesStayUniqueAndRequestsThatDoNotApplyAreSaid) {
  // The input already holds P_y and P_y_1: the predicted value becomes P_y_1_2. A numeric
  // discrete response predicts its level's value. TE1 needs a frontier model.
  std::string csv = "y,x,P_y,P_y_1\n";
  const double xs[] = {-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6};
  const int ys[] = {0, 0, 1, 0, 1, 0, 1, 1, 1, 0};
  for (int i = 0; i < 10; ++i)
    csv += std::to_string(ys[i] * 5) + "," + std::to_string(xs[i]) + ",7,8\n";
  csv += "5,.,7,8\n";  // left out of the fit: its row is written with missing predictions
  write("d.csv", csv);
  const RunResult result =
      run("proc drav data=out.d;\n  model y = x / discrete;\n"
          "  output out=out.pred predicted te1 xbeta;\nrun;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("TE1 and TE2 need a model of one stochastic frontier"),
            std::string::npos)
      << result.output;
  const host::DataSet pred = read(path("pred.csv"));
  ASSERT_NE(pred.find("P_y_1_2"), nullptr);
  EXPECT_EQ(pred.find("TE1"), nullptr);
  EXPECT_DOUBLE_EQ(cell(pred, "P_y", 0), 7.0);  // the input's own column is kept
  ASSERT_EQ(pred.rowCount, 11);
  EXPECT_TRUE(std::isnan(cell(pred, "Xbeta_y", 10)));
  EXPECT_TRUE(std::isnan(cell(pred, "P_y_1_2", 10)));
  EXPECT_DOUBLE_EQ(cell(pred, "y", 10), 5.0);
  for (int64_t i = 0; i < 10; ++i) {
    const double predicted = cell(pred, "P_y_1_2", i);
    // The level whose interval holds x b: 5 when x b is above the threshold 0.
    EXPECT_DOUBLE_EQ(predicted, cell(pred, "Xbeta_y", i) > 0 ? 5.0 : 0.0) << i;
  }
}

}  // namespace

namespace {

std::vector<std::string> columnNames(const host::DataSet& data) {
  std::vector<std::string> names;
  for (const host::DataColumn& c : data.columns) names.push_back(c.name);
  return names;
}

// A probit with a CLASS variable whose levels hold blanks, a period and a hyphen: its level
// columns in OUTEST= and OUT= are valid names under VALIDVARNAME=V7 (the default), "New York"
// and "New-York", equal once made valid, are told apart, and VALIDVARNAME=ANY keeps the texts.
std::string citiesCsv() {
  const char* const cities[] = {"New York", "St. Louis", "Boston", "New-York"};
  std::string csv = "y,x,city\n";
  for (int i = 0; i < 48; ++i) {
    const double x = -1.5 + 0.0625 * i;
    const int y = (i * 7 + i / 4) % 5 < 2 ? 0 : 1;
    csv += std::to_string(y) + "," + std::to_string(x) + "," + cities[i % 4] + "\n";
  }
  return csv;
}

TEST_F(RunDravOutputTest, LevelColumnsAreValidNamesUnderTheSessionRule) {
  write("cities.csv", citiesCsv());
  const std::string step =
      "proc drav data=out.cities outest=out.est;\n  class city;\n"
      "  model y = x city / discrete;\n  output out=out.pred marginal;\nrun;\n";
  const RunResult v7 = run(step);
  ASSERT_EQ(v7.exitCode, 0) << v7.output;
  EXPECT_EQ(columnNames(read(path("est.csv"))),
            (std::vector<std::string>{"_NAME_", "_TYPE_", "_STATUS_", "Intercept", "x",
                                      "cityBoston", "cityNew_York", "cityNew_York_1"}));
  const std::vector<std::string> out = columnNames(read(path("pred.csv")));
  for (const char* name : {"Meff_P2_cityNew_York", "Meff_P2_cityNew_York_1",
                           "Meff_P2_citySt__Louis", "Meff_P1_cityBoston"})
    EXPECT_NE(std::find(out.begin(), out.end(), name), out.end()) << name;
  // The listing names the parameters so, and still shows each level as written.
  EXPECT_NE(v7.output.find("cityNew_York_1  New-York"), std::string::npos) << v7.output;
  EXPECT_NE(v7.output.find("citySt__Louis   St. Louis"), std::string::npos) << v7.output;

  // The report names the Level column's template on its header; the listing shows the header
  // as the column's name, as before.
  const RunResult report = runTidemark("run " + path("p.tm") + " --html " + path("r.html"));
  ASSERT_EQ(report.exitCode, 0) << report.output;
  std::ifstream in(path("r.html"));
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("<th>Parameter</th><th data-template=\"Level\">Level1</th><th>Estimate</th>"),
            std::string::npos)
      << html;
  EXPECT_NE(report.output.find("Parameter       Level1"), std::string::npos) << report.output;

  const RunResult any = run("options validvarname=any;\n" + step);
  ASSERT_EQ(any.exitCode, 0) << any.output;
  EXPECT_EQ(columnNames(read(path("est.csv"))),
            (std::vector<std::string>{"_NAME_", "_TYPE_", "_STATUS_", "Intercept", "x",
                                      "cityBoston", "cityNew York", "cityNew-York"}));
}

}  // namespace
