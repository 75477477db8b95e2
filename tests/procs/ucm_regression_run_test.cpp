// Whole steps with random, spline and fixed regressors on the log UK driver deaths: the
// random coefficient of the seat-belt law and its variance, filtered and smoothed, against
// statsmodels' exact diffuse smoother, and the GLS residual data set against numpy's GLS
// (ucm_regression_reference.py); the coefficient tables, the OUT= coefficient columns and the
// HTML report of a model with a spline regressor; a spline regressor's smoothed effect against
// scipy's basis and statsmodels' smoother (ucm_spline_effect_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/procs/program_run_fixture.h"

namespace {

namespace fs = std::filesystem;

using procs_test::readCsv;

double number(const std::vector<std::string>& column, size_t row) {
  return std::stod(column.at(row));
}

class UcmRegressionRunTest : public procs_test::ProgramRunFixture {
 protected:
  UcmRegressionRunTest() : ProgramRunFixture("tm-regression-test") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    copyExample("ukdriverdeaths_month.csv", "uk.csv");
  }
};

// statsmodels (ucm_regression_reference.py), irregular 0.0035, level 0.0004, law coefficient
// 0.001: smoothed coefficient and variance at t = 0, 169, 170, 180, 191; the one-step predicted
// coefficient and variance at 170, 180, 191 (still diffuse before 170).
TEST_F(UcmRegressionRunTest, RandomCoefficientAgreesWithStatsmodels) {
  const auto outcome =
      run("proc ucm data=t.uk; id date interval=month; model logdeaths;"
          " irregular variance=0.0035 noest; level variance=0.0004 noest;"
          " randomreg law / variance=0.001 noest print=(smooth filter);"
          " forecast lead=12 outfor=t.fore; run;");
  ASSERT_EQ(outcome.steps.size(), 1u);
  ASSERT_EQ(outcome.steps[0].status, 0) << log_.str();
  auto fore = readCsv(folder_ / "fore.csv");
  ASSERT_EQ(fore["S_Coeff_law"].size(), 192u + 12u);
  const struct {
    size_t t;
    double smoothed, smoothedVariance;
  } smoothed[] = {{0, -0.4226387413, 0.1720216374},
                  {169, -0.4226387413, 0.003021637353},
                  {170, -0.4033709287, 0.002794951543},
                  {180, -0.3040135592, 0.005214353537},
                  {191, -0.1494218379, 0.008645459993}};
  for (const auto& c : smoothed) {
    EXPECT_NEAR(number(fore["S_Coeff_law"], c.t), c.smoothed, 1e-5) << c.t;
    EXPECT_NEAR(number(fore["VS_Coeff_law"], c.t), c.smoothedVariance, 1e-5 * c.smoothedVariance)
        << c.t;
  }
  const struct {
    size_t t;
    double value, variance;
  } filtered[] = {{170, -0.4900760853, 0.0059},
                  {180, -0.2391804393, 0.006218906493},
                  {191, -0.1874334402, 0.0093597467}};
  for (const auto& c : filtered) {
    EXPECT_NEAR(number(fore["F_Coeff_law"], c.t), c.value, 1e-5) << c.t;
    EXPECT_NEAR(number(fore["VF_Coeff_law"], c.t), c.variance, 1e-5 * c.variance) << c.t;
  }
  EXPECT_EQ(fore["F_Coeff_law"][169], ".");  // the coefficient is still diffuse
  // In the lead the coefficient keeps its last filtered value and its variance grows.
  EXPECT_DOUBLE_EQ(number(fore["S_Coeff_law"], 195), number(fore["F_Coeff_law"], 195));
  EXPECT_GT(number(fore["VS_Coeff_law"], 203), number(fore["VS_Coeff_law"], 192));
  const std::string listing = listing_.str();
  EXPECT_NE(listing.find("Filtered Coefficient of law"), std::string::npos);
  EXPECT_LT(listing.find("Filtered Coefficient of law"),
            listing.find("Smoothed Coefficient of law"));
}

// numpy (ucm_regression_reference.py): the GLS estimate of the law's fixed coefficient is
// -0.3930630659; with it known, the one-step predictions of the local level.
TEST_F(UcmRegressionRunTest, GlsResidualsAgreeWithNumpy) {
  const auto outcome =
      run("proc ucm data=t.uk; id date interval=month; model logdeaths = law;"
          " irregular variance=0.0035 noest; level variance=0.0004 noest;"
          " estimate outgls=t.gls; forecast lead=0; run;");
  ASSERT_EQ(outcome.steps.size(), 1u);
  ASSERT_EQ(outcome.steps[0].status, 0) << log_.str();
  auto gls = readCsv(folder_ / "gls.csv");
  ASSERT_EQ(gls["Obs"].size(), 192u);
  EXPECT_EQ(gls["FORECAST"][0], ".");  // the level is diffuse at the first point
  EXPECT_EQ(number(gls["logdeaths"], 0), 7.430707);
  const struct {
    size_t t;
    double forecast, residual, std;
  } rows[] = {{1, 7.430707, -0.112167, 0.08602325267},
              {2, 7.371591959, -0.05371595946, 0.07579310387},
              {170, 7.032485014, 0.07247998609, 0.07},
              {191, 7.292528338, 0.1822436616, 0.07}};
  for (const auto& r : rows) {
    EXPECT_NEAR(number(gls["FORECAST"], r.t), r.forecast, 1e-5) << r.t;
    EXPECT_NEAR(number(gls["RESIDUAL"], r.t), r.residual, 1e-5) << r.t;
    EXPECT_NEAR(number(gls["STD"], r.t), r.std, 1e-5) << r.t;
  }
  EXPECT_NE(listing_.str().find("Fit Statistics Based on GLS Residuals"), std::string::npos);
}

// The value of a row of the listed table `title` (the first number after the row's label).
double listedValue(const std::string& listing, const std::string& title, const std::string& row) {
  const size_t table = listing.find(title);
  if (table == std::string::npos) return std::nan("");
  const size_t at = listing.find(row, table);
  if (at == std::string::npos) return std::nan("");
  return std::stod(listing.substr(at + row.size()));
}

// After the outlier pass the statistics of fit come from the predictions with the fixed
// coefficient known (numpy, ucm_regression_reference.py part 3: MSE 0.0180687153, RMSE
// 0.1344199215, MAPE 1.454216276, R-square 0.3843577422 over 191 pairs). NOFIXEDREGOUT keeps
// those of the estimation's own predictions, which start only after the law's coefficient
// stops being diffuse (1983), so they differ.
TEST_F(UcmRegressionRunTest, StatisticsOfFitAreRefittedWithTheCoefficientsKnown) {
  const char* table = "Fit Statistics Based on Residuals";
  for (const char* option : {"", "nofixedregout"}) {
    SCOPED_TRACE(option);
    listing_.str("");
    const auto outcome =
        run(std::string("proc ucm data=t.uk; id date interval=month; model logdeaths = law;"
                        " irregular variance=0.0035 noest; level variance=0.0004 noest;"
                        " estimate ") +
            option + "; forecast lead=0; run;");
    ASSERT_EQ(outcome.steps.size(), 1u);
    ASSERT_EQ(outcome.steps[0].status, 0) << log_.str();
    const std::string listing = listing_.str();
    const double rsq = listedValue(listing, table, "R-Square");
    ASSERT_FALSE(std::isnan(rsq)) << listing;
    if (*option != '\0') {
      EXPECT_GT(std::fabs(rsq - 0.3843577422), 0.1) << listing;
      continue;
    }
    // The listing shows three decimals.
    EXPECT_NEAR(rsq, 0.3843577422, 5e-4) << listing;
    EXPECT_NEAR(listedValue(listing, table, "Mean Squared Error"), 0.0180687153, 5e-4);
    EXPECT_NEAR(listedValue(listing, table, "Root Mean Squared Error"), 0.1344199215, 5e-4);
    EXPECT_NEAR(listedValue(listing, table, "Mean Absolute Percentage Error"), 1.454216276, 5e-4);
  }
}

TEST_F(UcmRegressionRunTest, SplineCoefficientsHaveTablesColumnsAndPlots) {
  const fs::path html = folder_ / "report.html";
  const auto outcome =
      run("proc ucm data=t.uk; id date interval=month; model logdeaths; irregular; level;"
          " randomreg law / plot=smooth;"
          " splinereg month knots=(3 6 9) degree=2 print=smooth plot=(smooth filter);"
          " forecast lead=12 outfor=t.fore; run;",
          html);
  ASSERT_EQ(outcome.steps.size(), 1u);
  ASSERT_EQ(outcome.steps[0].status, 0) << log_.str();
  // Degree 2 with 3 knots: 6 basis columns, 5 kept beside the level.
  auto fore = readCsv(folder_ / "fore.csv");
  for (int k = 1; k <= 5; ++k)
    for (const char* prefix : {"F_", "VF_", "S_", "VS_"})
      EXPECT_EQ(fore.count(prefix + ("Coeff" + std::to_string(k)) + "_month"), 1u) << k;
  EXPECT_EQ(fore.count("F_Coeff6_month"), 0u);
  // The coefficients are those of the basis columns, not of the level beside them (log deaths
  // near 7.4): small, and each its own path.
  for (size_t t : {0, 100, 191}) {
    const double level = number(fore["S_LEVEL"], t);
    EXPECT_GT(level, 6.5);
    for (int k = 1; k <= 5; ++k) {
      const double c = number(fore["S_Coeff" + std::to_string(k) + "_month"], t);
      EXPECT_LT(std::fabs(c), 2.0) << k << " at " << t;
      EXPECT_GT(number(fore["VS_Coeff" + std::to_string(k) + "_month"], t), 0.0);
    }
  }
  EXPECT_NE(number(fore["S_Coeff1_month"], 100), number(fore["S_Coeff2_month"], 100));
  const std::string listing = listing_.str();
  for (int k = 1; k <= 5; ++k)
    EXPECT_NE(listing.find("Smoothed Spline Coefficient " + std::to_string(k) + " of month"),
              std::string::npos);
  EXPECT_EQ(listing.find("Filtered Spline Coefficient"), std::string::npos);
  const std::string command = "/usr/bin/python3 " TM_TEST_DATA_DIR
                              "/../procs/check_html_report.py " +
                              html.string() + " > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(html);
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(report.find("Smoothed Spline Coefficient 5 of month"), std::string::npos);
  EXPECT_NE(report.find("Smoothed Coefficient of law"), std::string::npos);

  // NOPRINT: no coefficient table whatever the print requests.
  listing_.str("");
  run("proc ucm data=t.uk noprint; id date interval=month; model logdeaths; irregular; level;"
      " randomreg law / print=(smooth filter); run;");
  EXPECT_EQ(listing_.str().find("Coefficient of law"), std::string::npos);
}

// The coefficients of a random and a spline regressor are bootstrapped with the components:
// with a fixed seed OUT= is the same on one and on four threads; the coefficients' estimates
// are those of the run without the bootstrap, their variances are replaced where they exist
// (the law's filtered coefficient stays missing while it is diffuse).
TEST_F(UcmRegressionRunTest, CoefficientBootstrapIsTheSameOnOneAndFourThreads) {
  const std::string step =
      "proc ucm data=t.uk; id date interval=month; model logdeaths; irregular; level;"
      " randomreg law; splinereg month knots=(3 6 9) degree=2 variance=0.0001 noest;"
      " forecast lead=12 outfor=t.fore";
  run(step + "; run;");
  auto analytic = readCsv(folder_ / "fore.csv");
  std::string first;
  for (const char* threads : {"1", "4"}) {
    const auto outcome =
        run(step + " bootstrap(nrep=8 seed=3); performance nthreads=" + threads + "; run;");
    ASSERT_EQ(outcome.steps.size(), 1u);
    ASSERT_EQ(outcome.steps[0].status, 0) << log_.str();
    std::ifstream in(folder_ / "fore.csv");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (first.empty()) first = text;
    EXPECT_EQ(text, first) << threads;
  }
  auto boot = readCsv(folder_ / "fore.csv");
  for (size_t t : {0, 100, 170, 191, 195}) {
    for (const std::string coefficient : {"Coeff_law", "Coeff3_month"}) {
      EXPECT_EQ(boot["S_" + coefficient][t], analytic["S_" + coefficient][t]) << t;
      EXPECT_NE(boot["VS_" + coefficient][t], analytic["VS_" + coefficient][t]) << t;
      EXPECT_GT(number(boot["VS_" + coefficient], t), 0.0) << t;
    }
    if (t >= 170) {
      EXPECT_NE(boot["VF_Coeff_law"][t], analytic["VF_Coeff_law"][t]) << t;
    }
  }
  EXPECT_EQ(boot["VF_Coeff_law"][169], ".");
}

// With 1,000 replications the bootstrap variances of the law's coefficient (its variance
// fixed, the irregular's and the level's estimated) are its analytic smoothed and filtered
// variances plus the small effect of estimating the two variances on 192 months: their ratio
// lies within a few per cent above 1 (the bootstrap error of a mean of 1,000 replications is
// about 2 to 3%).
TEST_F(UcmRegressionRunTest, ManyReplicationsGiveCoefficientVariancesNearTheAnalyticOnes) {
  const std::string step =
      "proc ucm data=t.uk; id date interval=month; model logdeaths; irregular; level;"
      " randomreg law / variance=0.001 noest; forecast lead=12 outfor=t.fore";
  run(step + "; run;");
  auto analytic = readCsv(folder_ / "fore.csv");
  const auto outcome = run(step + " bootstrap(nrep=1000 seed=11); performance nthreads=8; run;");
  ASSERT_EQ(outcome.steps.size(), 1u);
  ASSERT_EQ(outcome.steps[0].status, 0) << log_.str();
  auto boot = readCsv(folder_ / "fore.csv");
  for (const char* column : {"VS_Coeff_law", "VF_Coeff_law"})
    for (size_t t : {size_t(0), size_t(100), size_t(170), size_t(180), size_t(191), size_t(203)}) {
      if (analytic[column][t] == ".") continue;
      EXPECT_NE(boot[column][t], analytic[column][t]) << column << " at " << t;
      const double ratio = number(boot[column], t) / number(analytic[column], t);
      EXPECT_GT(ratio, 0.95) << column << " at " << t;
      EXPECT_LT(ratio, 1.2) << column << " at " << t;
    }
}

// scipy's B-spline basis and statsmodels' smoother (ucm_spline_effect_reference.py): the
// smoothed effect of the month's spline and its variance, in the data and in the lead. In
// December only the left-out basis function is non-zero: no effect. Without STOREEFFECT, or
// without smoothing, OUT= has no effect columns.
TEST_F(UcmRegressionRunTest, SplineEffectAgreesWithScipyBasisAndStatsmodelsSmoother) {
  const std::string model =
      " id date interval=month; model logdeaths;"
      " irregular variance=0.0035 noest; level variance=0.0004 noest;"
      " splinereg month knots=(3 6 9) degree=2 variance=0.0001 noest";
  const auto outcome =
      run("proc ucm data=t.uk;" + model + " storeeffect; forecast lead=12 outfor=t.fore; run;");
  ASSERT_EQ(outcome.steps.size(), 1u);
  ASSERT_EQ(outcome.steps[0].status, 0) << log_.str();
  auto fore = readCsv(folder_ / "fore.csv");
  ASSERT_EQ(fore["month_SplEffect"].size(), 192u + 12u);
  ASSERT_EQ(fore["month_SplEffectVar"].size(), 192u + 12u);
  const struct {
    size_t t;
    double effect, variance;
  } cases[] = {{0, -0.2240835674, 0.002419022119},
               {5, -0.3387745359, 0.001422091682},
               {100, -0.3651562942, 0.0009209909785},
               {192, -0.2445085431, 0.003266081651}};
  for (const auto& c : cases) {
    EXPECT_NEAR(number(fore["month_SplEffect"], c.t), c.effect, 1e-6) << c.t;
    EXPECT_NEAR(number(fore["month_SplEffectVar"], c.t), c.variance, 1e-5 * c.variance) << c.t;
  }
  for (size_t t : {191, 203}) {
    EXPECT_NEAR(number(fore["month_SplEffect"], t), 0.0, 1e-8) << t;
    EXPECT_NEAR(number(fore["month_SplEffectVar"], t), 0.0, 1e-12) << t;
  }
  // The effect columns follow the coefficients' and come before the trend sums.
  std::ifstream in(folder_ / "fore.csv");
  std::string header;
  std::getline(in, header);
  EXPECT_LT(header.find("VS_Coeff5_month"), header.find("month_SplEffect,month_SplEffectVar"));
  EXPECT_LT(header.find("month_SplEffectVar"), header.find("S_TREG"));

  for (const std::string& program :
       {"proc ucm data=t.uk;" + model + "; forecast lead=12 outfor=t.fore; run;",
        "proc ucm data=t.uk nosmooth;" + model +
            " storeeffect; forecast lead=12 outfor=t.fore;"
            " run;"}) {
    run(program);
    fore = readCsv(folder_ / "fore.csv");
    EXPECT_EQ(fore.count("F_Coeff1_month"), 1u) << program;
    EXPECT_EQ(fore.count("month_SplEffect"), 0u) << program;
    EXPECT_EQ(fore.count("month_SplEffectVar"), 0u) << program;
  }
}

}  // namespace
