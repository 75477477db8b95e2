// `tidemark fit` with exponential smoothing specifications: the Winters example against an
// independent R implementation of the method (weights, sum of squares, forecasts and their
// standard errors and limits), the BEST example with the AUTO transform and the engine's
// built-in BEST spec, which both choose that same model for the passengers, an exact line and an
// exact sinusoid whose weights have no standard error in any unit, the counts of a fit span with
// missing days, the warning on forecasts that the LOG transform cannot take back, and bad
// specifications that end in one sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

// tests/e2e/esm_reference.R: multiplicative Winters smoothing of the passengers written from the
// method's definition, its weights minimising the sum of squared one-step errors by R's optim
// (L-BFGS-B within [0.001, 0.999]), and the forecasts of January to December 1961 with their
// standard errors.
constexpr double kLevelWeight = 0.3075764067;
constexpr double kTrendWeight = 0.0010000000;
constexpr double kSeasonWeight = 0.8775039326;
constexpr double kSse = 16126.17180933;
const double kForecast[12] = {445.1344365359, 417.9404153882, 463.7573827573, 493.7429235322,
                              504.5825453110, 572.0843871963, 662.0858422665, 653.0879294440,
                              545.3093697106, 487.1783290401, 414.7386010255, 458.9967506509};
const double kStdError[12] = {10.6943916532, 11.1278499714, 11.7954581735, 12.4246650333,
                              12.9234618852, 13.9746839087, 15.3707435174, 15.5712746896,
                              14.5068332302, 14.1073670658, 13.5282869518, 14.5237602795};
constexpr double kZ975 = 1.959963984540054;  // qnorm(0.975)

// The ISO date of a day of May to June 1973, counted from 1 May.
std::string dayText(int day) {
  const int dayOfMonth = day < 31 ? day + 1 : day - 30;
  return std::string(day < 31 ? "1973-05-" : "1973-06-") + (dayOfMonth < 10 ? "0" : "") +
         std::to_string(dayOfMonth);
}

class FitEsmTest : public FitCommandTest {
 protected:
  // Runs the fit with its three data sets and reads them back.
  struct Fit {
    host::DataSet forecasts, estimates, statistics;
  };
  Fit run(const std::string& spec, const std::string& extra = "") {
    const RunResult result = runTidemark(
        "fit " + spec + " " + kExamples + "/data/airline.csv --out " + path("out.csv") +
        " --outest " + path("est.csv") + " --outstat " + path("stat.csv") + " " + extra);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Forecasts of passengers"), std::string::npos) << result.output;
    return Fit{read(path("out.csv")), read(path("est.csv")), read(path("stat.csv"))};
  }

  static std::map<std::string, double> weights(const host::DataSet& estimates) {
    std::map<std::string, double> byComponent;
    for (int64_t r = 0; r < estimates.rowCount; ++r) {
      byComponent[estimates.find("Component")->texts[r]] = estimates.find("Estimate")->values[r];
    }
    return byComponent;
  }

  static std::vector<double> column(const host::DataSet& data, const char* name) {
    const host::DataColumn* c = data.find(name);
    return c != nullptr ? c->values : std::vector<double>{};
  }
};

TEST_F(FitEsmTest, WintersExampleMatchesAnIndependentImplementation) {
  const Fit fit = run(kExamples + "/specs/airline_winters.xml");
  std::map<std::string, double> w = weights(fit.estimates);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NEAR(w["LEVEL"], kLevelWeight, 1e-3);
  EXPECT_NEAR(w["TREND"], kTrendWeight, 1e-6);  // at its lower bound
  EXPECT_NEAR(w["SEASON"], kSeasonWeight, 1e-3);
  // The fit reaches R's minimum of the sum of squares.
  ASSERT_EQ(fit.statistics.rowCount, 1);
  EXPECT_NEAR(column(fit.statistics, "SSE")[0], kSse, 1e-7 * kSse);

  // 144 months of data, then twelve forecasts with their standard errors and 95% limits.
  const host::DataSet& out = fit.forecasts;
  ASSERT_EQ(out.rowCount, 156);
  const std::vector<double> actual = column(out, "ACTUAL"), predicted = column(out, "PREDICT"),
                            stdError = column(out, "STD"), lower = column(out, "LOWER"),
                            upper = column(out, "UPPER"), error = column(out, "ERROR");
  EXPECT_EQ(host::formatValue(out.find("DATE")->values[155], host::ColumnKind::kDate),
            "1961-12-01");
  for (int h = 0; h < 12; ++h) {
    const size_t row = 144 + static_cast<size_t>(h);
    EXPECT_TRUE(rtIsMissing(actual[row]) && rtIsMissing(error[row])) << h;
    EXPECT_NEAR(predicted[row], kForecast[h], 1e-5 * kForecast[h]) << h;
    EXPECT_NEAR(stdError[row], kStdError[h], 1e-4 * kStdError[h]) << h;
    EXPECT_NEAR(lower[row], predicted[row] - kZ975 * stdError[row], 1e-9 * upper[row]) << h;
    EXPECT_NEAR(upper[row], predicted[row] + kZ975 * stdError[row], 1e-9 * upper[row]) << h;
  }
  // In the data, the errors are the actual values less the one-step predictions.
  for (size_t t = 0; t < 144; ++t) EXPECT_NEAR(error[t], actual[t] - predicted[t], 1e-9) << t;
}

// BEST with AUTO on the passengers: the seasonality test picks the seasonal candidates, and
// the untransformed multiplicative Winters model has the smallest RMSE on the passengers'
// scale, logged or not: the forecasts are the Winters example's. The built-in spec (BEST,
// no transform) makes the same choice.
TEST_F(FitEsmTest, BestChoosesTheWintersModelForThePassengers) {
  const Fit winters = run(kExamples + "/specs/airline_winters.xml");
  for (const std::string& spec :
       {kExamples + "/specs/airline_best_auto.xml", std::string("- --engine esm")}) {
    const Fit best = run(spec);
    std::map<std::string, double> w = weights(best.estimates);
    ASSERT_EQ(w.size(), 3u) << spec;
    EXPECT_TRUE(w.count("LEVEL") && w.count("TREND") && w.count("SEASON")) << spec;
    const std::vector<double> a = column(best.forecasts, "PREDICT"),
                              b = column(winters.forecasts, "PREDICT"),
                              sa = column(best.forecasts, "STD"),
                              sb = column(winters.forecasts, "STD");
    ASSERT_EQ(a.size(), 156u) << spec;
    for (size_t t = 0; t < 156; ++t) {
      EXPECT_DOUBLE_EQ(a[t], b[t]) << spec << " " << t;
      EXPECT_DOUBLE_EQ(sa[t], sb[t]) << spec << " " << t;
    }
  }
}

// Bad smoothing specifications and data: one sentence and exit status 1, never a crash.
TEST_F(FitEsmTest, BadSpecificationsEndInOneSentence) {
  const std::string nile = kExamples + "/data/nile.csv";
  const std::string seasonal =
      write("seasonal.xml",
            R"(<ESMSpec><ESMSpecTable modelCode="SEASONAL" selectionCode="RMSE"/></ESMSpec>)");
  const std::string bests = write(
      "bests.xml", R"(<ESMSpec><ESMSpecTable modelCode="BESTS" selectionCode="RMSE"/></ESMSpec>)");
  const std::string logged = write(
      "log.xml",
      R"(<ESMSpec><ESMSpecTable modelCode="SIMPLE"><ESMTransform code="LOG"/></ESMSpecTable></ESMSpec>)");
  std::string zeros = "date,passengers\n";
  for (int m = 0; m < 24; ++m) {
    char row[32];
    std::snprintf(row, sizeof row, "%04d-%02d-01,%d\n", 2000 + m / 12, 1 + m % 12, m % 5);
    zeros += row;
  }
  const std::string zeroData = write("zeros.csv", zeros);
  struct Case {
    std::string arguments;
    std::string says;
  };
  const Case cases[] = {
      // The Nile's annual flows have no season: the seasonal models cannot be set up.
      {"fit " + seasonal + " " + nile, "cannot be set up"},
      {"fit " + bests + " " + nile, "cannot be set up"},
      {"fit " + logged + " " + zeroData, "outside its domain"},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark(c.arguments);
    EXPECT_EQ(result.exitCode, 1) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << c.arguments << "\n"
                                                             << result.output;
  }
}

// Missing values inside the fit span: NOBS counts every day of the span, NMISS the days without a
// value, and DFE the days with one less the parameter (counted by hand: 30 days, 5 of them
// empty, one smoothing weight).
TEST_F(FitEsmTest, MissingDaysAreCountedApartFromTheObservationsUsed) {
  std::string rows = "date,ozone\n";
  for (int day = 0; day < 30; ++day) {
    const bool empty = day == 3 || day == 4 || day == 10 || day == 17 || day == 25;
    rows += dayText(day) + "," + (empty ? "" : std::to_string(20 + (day * 7) % 23)) + "\n";
  }
  const RunResult result = runTidemark("fit " + kExamples + "/specs/simple.xml " +
                                       write("ozone.csv", rows) + " --outstat " + path("stat.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet statistics = read(path("stat.csv"));
  ASSERT_EQ(statistics.rowCount, 1);
  const std::pair<const char*, double> expected[] = {
      {"NOBS", 30}, {"NMISS", 5}, {"NPARMS", 1}, {"DFE", 24}};
  for (const auto& [name, value] : expected) {
    ASSERT_NE(statistics.find(name), nullptr) << name;
    EXPECT_EQ(statistics.find(name)->values[0], value) << name;
  }
  EXPECT_NE(result.output.find("NMISS"), std::string::npos) << result.output;
}

// Smoothing forecasts on the LOG scale whose standard error cannot be taken back are missing,
// and a warning names the last lead that was: here the log series alternates 0 and 1, the weight
// is 0.999, so the log forecast stays near 0 with a variance near h, and the median's error
// e^(v/2) sqrt(e^v - 1) passes the inverse's bound 1.3407807929943e154 (e^354.9) near h = 355.
TEST_F(FitEsmTest, ForecastsBeyondTheInverseTransformAreNamed) {
  const std::string spec = write("walk.xml", R"(<ESMSpec version="1.0">
  <ESMSpecTable modelCode="SIMPLE" name="WALK" noEstimate="1">
    <ESMParameter component="LEVEL" parameter="0.999" noEstimate="1"/>
    <ESMTransform code="LOG" option="MEDIAN"/>
  </ESMSpecTable>
</ESMSpec>)");
  std::string rows = "date,y\n";
  for (int t = 0; t < 21; ++t)
    rows += std::to_string(1950 + t) + "-01-01," + (t % 2 == 0 ? "1" : "2.718281828459045") + "\n";
  const std::string data = write("walk.csv", rows);
  const RunResult far =
      runTidemark("fit " + spec + " " + data + " --lead 800 --out " + path("far.csv"));
  ASSERT_EQ(far.exitCode, 0) << far.output;
  const std::vector<double> stdError = column(read(path("far.csv")), "STD");
  ASSERT_EQ(stdError.size(), 821u);
  int reached = 0;
  while (reached < 800 && !rtIsMissing(stdError[21 + reached])) ++reached;
  EXPECT_GT(reached, 340);
  EXPECT_LT(reached, 370);
  for (int h = reached + 1; h <= 800; ++h) EXPECT_TRUE(rtIsMissing(stdError[20 + h])) << h;
  EXPECT_NE(far.output.find("WARNING: y: The forecasts of y reach lead " + std::to_string(reached) +
                            " of 800"),
            std::string::npos)
      << far.output;
  const RunResult near = runTidemark("fit " + spec + " " + data + " --lead 300");
  ASSERT_EQ(near.exitCode, 0) << near.output;
  EXPECT_EQ(near.output.find("WARNING"), std::string::npos) << near.output;
}

// A straight line y_t = c (10 + 2t) is fitted exactly by linear smoothing whatever the weights
// (tests/engines/esm/exact_fit_reference.py), so in every unit c its weights have no standard
// error but 0 and an infinite t value; its forecasts are the line's own continuation
// c (10 + 2t), t = 60, 61, ..., with a standard error of rounding only. In thousandths the
// fit's rounding was once refined into weights with t values of 7.8 and 2.2.
TEST_F(FitEsmTest, AnExactLineHasNoStandardErrorInAnyUnit) {
  const double units[] = {1.0, 1e-3, 1e3};
  std::string rows = "date,one,milli,kilo\n";
  for (int t = 0; t < 60; ++t) {
    rows += std::to_string(2000 + t / 12) + "-" + (t % 12 < 9 ? "0" : "") +
            std::to_string(t % 12 + 1) + "-01";
    for (const double c : units) {
      char cell[64];
      std::snprintf(cell, sizeof cell, ",%.17g", c * (10.0 + 2.0 * t));
      rows += cell;
    }
    rows += "\n";
  }
  const RunResult result =
      runTidemark("fit " + kExamples + "/specs/linear.xml " + write("lines.csv", rows) +
                  " --lead 3 --out " + path("out.csv") + " --outest " + path("est.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet estimates = read(path("est.csv"));
  ASSERT_EQ(estimates.rowCount, 6);
  const host::DataColumn* stdErr = estimates.find("StdErr");
  const host::DataColumn* tValue = estimates.find("TValue");
  ASSERT_TRUE(stdErr != nullptr && tValue != nullptr);
  for (int64_t r = 0; r < estimates.rowCount; ++r) {
    SCOPED_TRACE(estimates.find("_NAME_")->texts[r] + " " + estimates.find("Component")->texts[r]);
    EXPECT_EQ(stdErr->values[r], 0.0);
    EXPECT_TRUE(rtIsMissing(tValue->values[r]));
  }
  const host::DataSet forecasts = read(path("out.csv"));
  ASSERT_EQ(forecasts.rowCount, 3 * 63);
  const std::vector<double> predict = column(forecasts, "PREDICT"), std = column(forecasts, "STD");
  for (int k = 0; k < 3; ++k) {
    for (int h = 1; h <= 3; ++h) {
      const size_t row = static_cast<size_t>(63 * k + 59 + h);
      const double line = units[k] * (10.0 + 2.0 * (59 + h));
      EXPECT_NEAR(predict[row], line, 1e-12 * line) << k << " " << h;
      EXPECT_LE(std[row], 1e-13 * line) << k << " " << h;  // rounding only
    }
  }
}

// A constant plus a sinusoid of period 12, y_t = c (100 + 10 sin(2 pi t / 12)), is a fixed point
// of additive seasonal smoothing for every pair of weights (tests/engines/esm/weight_fits_test.cpp
// has the algebra), so its weights are not identified: in every unit c the fit is exact, with no
// standard error but 0 and an infinite t value. Refined on rounding, the fit once reported t
// values of 37 and 2228 in the unit 1 and others in every other unit.
TEST_F(FitEsmTest, AnExactSinusoidHasNoStandardErrorInAnyUnit) {
  const double units[] = {1.0, 1e-3, 1e3};
  std::string rows = "date,one,milli,kilo\n";
  for (int t = 0; t < 120; ++t) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-01", 2000 + t / 12, t % 12 + 1);
    rows += date;
    for (const double c : units) {
      char cell[64];
      std::snprintf(cell, sizeof cell, ",%.17g",
                    c * (100.0 + 10.0 * std::sin(2.0 * 3.141592653589793 * t / 12.0)));
      rows += cell;
    }
    rows += "\n";
  }
  const std::string spec =
      write("seasonal.xml",
            R"(<ESMSpec><ESMSpecTable modelCode="SEASONAL" selectionCode="RMSE"/></ESMSpec>)");
  const RunResult result = runTidemark("fit " + spec + " " + write("waves.csv", rows) +
                                       " --lead 3 --outest " + path("est.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
  const host::DataSet estimates = read(path("est.csv"));
  ASSERT_EQ(estimates.rowCount, 6);
  const host::DataColumn* stdErr = estimates.find("StdErr");
  const host::DataColumn* tValue = estimates.find("TValue");
  ASSERT_TRUE(stdErr != nullptr && tValue != nullptr);
  for (int64_t r = 0; r < estimates.rowCount; ++r) {
    SCOPED_TRACE(estimates.find("_NAME_")->texts[r] + " " + estimates.find("Component")->texts[r]);
    EXPECT_EQ(stdErr->values[r], 0.0);
    EXPECT_TRUE(rtIsMissing(tValue->values[r]));
  }
}

}  // namespace
