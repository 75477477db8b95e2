// `tidemark fit` with UCMSpec documents: the Nile's local level (variances against R's
// StructTS(Nile, "level"): 15099 and 1469.1; statsmodels' maximum likelihood 15098.51895 and
// 1469.176289, tests/engines/ucm/ucm_estimation_reference.py) with its forecasts, estimates and
// smoothed components written; the basic structural model of the log passengers with
// forecasts on the passenger scale; the statistics of fit of a model whose regressor starts
// late, as `tidemark run` gives them; --components with a specification that has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

std::vector<double> column(const host::DataSet& data, const char* name) {
  const host::DataColumn* c = data.find(name);
  return c != nullptr ? c->values : std::vector<double>{};
}

class FitUcmTest : public FitCommandTest {};

TEST_F(FitUcmTest, NileLocalLevelWritesForecastsEstimatesAndComponents) {
  const RunResult result =
      runTidemark("fit " + kExamples + "/specs/nile_ucm_level.xml " + kExamples +
                  "/data/nile.csv --lead 5" + " --out " + path("out.csv") + " --outest " +
                  path("est.csv") + " --components " + path("comp.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Parameter estimates of flow"), std::string::npos);
  EXPECT_NE(result.output.find("Statistics of fit of flow"), std::string::npos);
  EXPECT_NE(result.output.find("Forecasts of flow"), std::string::npos);

  const host::DataSet estimates = read(path("est.csv"));
  const std::vector<double> values = column(estimates, "Estimate");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[0], 15098.51895, 15098.5 * 2e-4);
  EXPECT_NEAR(values[1], 1469.176289, 1469.2 * 5e-4);

  const host::DataSet out = read(path("out.csv"));
  const std::vector<double> predict = column(out, "PREDICT");
  ASSERT_EQ(predict.size(), 105u);
  EXPECT_NEAR(predict[100], predict[104], 1e-9);  // a local level's forecasts are flat

  // The smoothed level and irregular add up to the series.
  const host::DataSet components = read(path("comp.csv"));
  const std::vector<double> level = column(components, "LEVEL");
  const std::vector<double> irregular = column(components, "IRREGULAR");
  const std::vector<double> actual = column(out, "ACTUAL");
  ASSERT_EQ(level.size(), 105u);
  for (size_t t = 0; t < 100; ++t) EXPECT_NEAR(level[t] + irregular[t], actual[t], 1e-6);
  EXPECT_FALSE(column(components, "LEVEL_STD").empty());
}

TEST_F(FitUcmTest, AirlineBasicStructuralModelOnThePassengerScale) {
  const RunResult result =
      runTidemark("fit " + kExamples + "/specs/airline_ucm_bsm.xml " + kExamples +
                  "/data/airline.csv --lead 12 --out " + path("out.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<double> predict = column(read(path("out.csv")), "PREDICT");
  ASSERT_EQ(predict.size(), 156u);
  // The mean forecasts of 1961 lie in the passengers' range, July above January.
  EXPECT_GT(predict[144], 400.0);
  EXPECT_LT(predict[144], 520.0);
  EXPECT_GT(predict[150], predict[144]);
}

// The listing's significance table; the components of a LOG model on the passenger scale: the
// level in passengers, the season a factor about 1, the slope a change per month on the log
// scale.
TEST_F(FitUcmTest, AirlineComponentsAndTheirSignificance) {
  const RunResult result =
      runTidemark("fit " + kExamples + "/specs/airline_ucm_bsm.xml " + kExamples +
                  "/data/airline.csv --lead 12 --components " + path("comp.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const size_t table = result.output.find("Significance of components of passengers");
  ASSERT_NE(table, std::string::npos) << result.output;
  for (const char* name : {"LEVEL", "SLOPE", "SEASON", "Chi-Square", "Pr > ChiSq"})
    EXPECT_NE(result.output.find(name, table), std::string::npos) << name;
  const host::DataSet components = read(path("comp.csv"));
  const std::vector<double> level = column(components, "LEVEL");
  const std::vector<double> season = column(components, "SEASON");
  const std::vector<double> slope = column(components, "SLOPE");
  ASSERT_EQ(level.size(), 156u);
  for (size_t t : {0u, 70u, 143u, 150u}) {
    EXPECT_GT(level[t], 90.0) << t;
    EXPECT_LT(level[t], 650.0) << t;
    EXPECT_GT(season[t], 0.7) << t;
    EXPECT_LT(season[t], 1.35) << t;
    EXPECT_LT(std::fabs(slope[t]), 0.05) << t;
  }
}

// A UCMSpec with an input: the law's column is bound by its symbol, and the forecasts run over
// the 1985 rows, which carry the law but no deaths.
TEST_F(FitUcmTest, DriverDeathsWithTheLawAsARegressor) {
  const RunResult result =
      runTidemark("fit " + kExamples + "/specs/driver_deaths_ucm_law.xml " + kExamples +
                  "/data/ukdriverdeaths.csv --out " + path("out.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The law's coefficient row: statsmodels' fit of the model gives -0.24076 (0.05314), see
  // tests/engines/ucm/ucm_estimation_reference.py; our search ends with the season's variance
  // on its zero bound, a little away from that optimum.
  const size_t at = result.output.find("\nSCALE");
  ASSERT_NE(at, std::string::npos) << result.output;
  std::istringstream row(result.output.substr(at + 1, result.output.find('\n', at + 1) - at));
  std::string component, parameter, variable;
  int factor = -1, lag = -1, shift = -1;
  double estimate = 0.0, standardError = 0.0;
  row >> component >> parameter >> variable >> factor >> lag >> shift >> estimate >> standardError;
  EXPECT_EQ(variable, "law");
  EXPECT_NEAR(estimate, -0.24076, 0.01 * 0.24076);
  EXPECT_NEAR(standardError, 0.05314, 0.01 * 0.05314);
  const std::vector<double> predict = column(read(path("out.csv")), "PREDICT");
  ASSERT_EQ(predict.size(), 204u);
  for (size_t t = 192; t < 204; ++t) {
    EXPECT_GT(predict[t], 800.0) << t;
    EXPECT_LT(predict[t], 2500.0) << t;
  }
}

// A regressor that is zero for years (the law, from February 1983: position 169 of 192) keeps
// its coefficient diffuse until then, but the statistics of fit take the coefficient as known
// at its estimate: they count every month after the other states' diffuse start, 192 - 12 =
// 180 (the level and the 11 states of the monthly trigonometric season), not the 22 months
// after the law; `tidemark forecast` reports the same statistics for the model it chose.
// `tidemark run` of the same model on the logged series measures the same residuals: its
// listing shows the same MSE, RMSE and R-squares.
TEST_F(FitUcmTest, StatisticsOfFitCountTheMonthsBeforeTheRegressorStarts) {
  auto statistic = [](const std::string& listing, const std::string& name) {
    std::string key(1, '\n');
    key.append(name).push_back(' ');
    const size_t at = listing.find(key);
    if (at == std::string::npos) return kRtMissing;
    return std::stod(listing.substr(listing.find_first_not_of(' ', at + name.size() + 1)));
  };
  const RunResult fit = runTidemark("fit " + kExamples + "/specs/driver_deaths_ucm_law.xml " +
                                    kExamples + "/data/ukdriverdeaths.csv");
  ASSERT_EQ(fit.exitCode, 0) << fit.output;
  EXPECT_EQ(statistic(fit.output, "NOBS"), 180.0) << fit.output;
  // The manager's statistics of the chosen model are the same.
  std::filesystem::copy_file(kExamples + "/specs/driver_deaths_ucm_law.xml",
                             path("driver_deaths_ucm_law.xml"));
  const std::string list = write(
      "law.xml", R"(<ModelSelection><ModelSpec file="driver_deaths_ucm_law"/></ModelSelection>)");
  const RunResult forecast =
      runTidemark("forecast " + kExamples + "/data/ukdriverdeaths.csv --var deaths --input law " +
                  "--select " + list + " --outstat " + path("chosen.csv"));
  ASSERT_EQ(forecast.exitCode, 0) << forecast.output;
  const host::DataSet chosen = read(path("chosen.csv"));
  EXPECT_EQ(column(chosen, "NOBS"), std::vector<double>{180.0});
  const std::vector<double> sse = column(chosen, "SSE");
  ASSERT_EQ(sse.size(), 1u);
  EXPECT_NEAR(statistic(fit.output, "SSE"), sse[0], 1e-5 * sse[0]);

  const std::string spec = write("loglaw.xml", R"(<UCMSpec version="1" label="LOGLAW">
      <Dependent symbol="logdeaths"/><UCMSpecTable numIndependent="1"><Input symbol="law"/>
      <Irregular/><Level/><Season length="12" type="TRIG"/></UCMSpecTable></UCMSpec>)");
  const RunResult logFit =
      runTidemark("fit " + spec + " " + kExamples + "/data/ukdriverdeaths_month.csv --var " +
                  "logdeaths --outstat " + path("stat.csv"));
  ASSERT_EQ(logFit.exitCode, 0) << logFit.output;
  const host::DataSet stat = read(path("stat.csv"));
  ASSERT_EQ(column(stat, "NOBS"), std::vector<double>{180.0});
  const std::string program = write("law.tm", "libname ex '" + kExamples + R"(/data';
      proc ucm data=ex.ukdriverdeaths_month;
         id date interval=month;
         model logdeaths = law;
         irregular; level; season length=12 type=trig;
         estimate; forecast lead=0;
      run;)");
  const RunResult run = runTidemark("run " + program);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const size_t table = run.output.find("Fit Statistics Based on Residuals");
  ASSERT_NE(table, std::string::npos) << run.output;
  const std::string listing = run.output.substr(table - 1);
  const struct {
    const char* row;
    const char* column;
  } pairs[] = {{"Mean Squared Error", "MSE"},
               {"Root Mean Squared Error", "RMSE"},
               {"R-Square", "RSQUARE"},
               {"Adjusted R-Square", "ADJ_RSQ"}};
  for (const auto& p : pairs) {
    const std::vector<double> value = column(stat, p.column);
    ASSERT_EQ(value.size(), 1u) << p.column;
    EXPECT_NEAR(statistic(listing, p.row), value[0], 5e-4) << p.row;
  }
}

// A season without a length takes the series' season length (12 for the monthly airline
// series): the basic structural model fits and forecasts its seasonal pattern.
TEST_F(FitUcmTest, SeasonWithoutALengthTakesTheMonthlySeasons) {
  const std::string spec = write("open.xml", R"(<UCMSpec version="1" label="OPEN">
      <Dependent symbol="passengers"><Transformation transform="LOG"/></Dependent>
      <Irregular/><Level/><Slope/><Season type="TRIG"/></UCMSpec>)");
  const RunResult result =
      runTidemark("fit " + spec + " " + kExamples + "/data/airline.csv --lead 12 --components " +
                  path("comp.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<double> season = column(read(path("comp.csv")), "SEASON");
  ASSERT_EQ(season.size(), 156u);
  // The seasonal factor of a July lies above that of the January before it, and repeats a
  // year later.
  EXPECT_GT(season[138], season[132]);
  EXPECT_NEAR(season[150], season[138], 0.05);
}

// A holdout that leaves nothing to fit is refused before the fit, as the ARIMA engine's is (it
// was dropped with a warning and the whole series fitted), in the command's one sentence
// without the object's general "warning 3" beside it; nothing is written.
TEST_F(FitUcmTest, HoldoutLongerThanTheSeriesIsRefused) {
  const RunResult result =
      runTidemark("fit - " + kExamples +
                  "/data/nile.csv --engine ucm --holdout 500 --lead 3 --out " + path("out.csv"));
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find(
                "ERROR: the holdout of 500 leaves none of the 100 observations of flow to fit."),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("the whole series is fitted"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("issued warning"), std::string::npos) << result.output;
  EXPECT_FALSE(std::filesystem::exists(path("out.csv")));
}

// A fit that ends with the engine's warning prints that warning once, without the object's
// general "warning 4" beside it. The log lynx trappings' default model leaves the irregular and
// level variances on their bound 0 (the maximum has only the slope variance away from 0), where
// the covariance of the estimates is rank deficient. (Three months, one observation after the level and slope's diffuse start for
// three variances, are refused as too few observations.)
TEST_F(FitUcmTest, AFitWarningIsPrintedOnceInTheEnginesWords) {
  const RunResult result =
      runTidemark("fit - " + kExamples + "/data/lynx_log.csv --engine ucm --lead 1");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  size_t warnings = 0;
  for (size_t at = result.output.find("WARNING"); at != std::string::npos;
       at = result.output.find("WARNING", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << result.output;
  EXPECT_NE(result.output.find("is rank deficient"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("issued warning"), std::string::npos) << result.output;
}

// A variance whose maximum-likelihood value is 0 (statsmodels: the slope of the log airline
// model, tests/engines/ucm/ucm_estimation_reference.py; the irregular and the level of the CO2
// series' local linear trend, ucm_examples_convergence_reference.py) is reported as estimated on
// its bound with a note, its row without a t test; the search is not reported as failed. The
// irregular of the airline model keeps its t value, statsmodels' 2.343554e-4 / 1.07873e-4.
TEST_F(FitUcmTest, AVarianceOnItsZeroBoundHasANoteAndNoTTest) {
  const struct {
    std::string args;
    std::vector<std::string> onBound;
    std::string interior;
    double interiorT;  // missing: only that there is one
  } cases[] = {
      {"fit " + kExamples + "/specs/airline_ucm_bsm.xml " + kExamples + "/data/airline.csv",
       {"SLOPE"},
       "IRREGULAR",
       2.172535},
      {"fit - " + kExamples + "/data/co2.csv --engine ucm",
       {"IRREGULAR", "LEVEL"},
       "SLOPE",
       kRtMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult result = runTidemark(c.args + " --lead 1 --outest " + path("est.csv"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    size_t notes = 0;
    for (size_t at = result.output.find("NOTE:"); at != std::string::npos;
         at = result.output.find("NOTE:", at + 1))
      ++notes;
    EXPECT_EQ(notes, c.onBound.size()) << result.output;
    for (const char* failure : {"did not converge", "failed", "issued warning"})
      EXPECT_EQ(result.output.find(failure), std::string::npos) << result.output;
    const host::DataSet est = read(path("est.csv"));
    const host::DataColumn* component = est.find("Component");
    const host::DataColumn* t = est.find("TValue");
    const host::DataColumn* p = est.find("PValue");
    const host::DataColumn* status = est.find("Status");
    ASSERT_TRUE(component != nullptr && t != nullptr && p != nullptr && status != nullptr);
    for (size_t i = 0; i < component->texts.size(); ++i) {
      const std::string& name = component->texts[i];
      EXPECT_EQ(status->values[i], 0.0) << name;
      const bool bound = std::find(c.onBound.begin(), c.onBound.end(), name) != c.onBound.end();
      if (bound) {
        EXPECT_NE(
            result.output.find("The " + name + " variance of the model of " +
                               est.find("_NAME_")->texts[i] + " is estimated on its lower bound 0"),
            std::string::npos)
            << result.output;
      }
      EXPECT_EQ(rtIsMissing(t->values[i]), bound) << name;
      EXPECT_EQ(rtIsMissing(p->values[i]), bound) << name;
      if (name == c.interior && !rtIsMissing(c.interiorT)) {
        EXPECT_NEAR(t->values[i], c.interiorT, 0.01) << name;
      }
    }
  }
}

TEST_F(FitUcmTest, ComponentsOfAModelWithoutThemEndInOneSentence) {
  const RunResult result = runTidemark("fit " + kExamples + "/specs/nile_ar1.xml " + kExamples +
                                       "/data/nile.csv --components " + path("c.csv"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("--components needs a model with components"), std::string::npos)
      << result.output;
}

// An input the data do not identify (here twice the other one) keeps its row without an
// estimate and is not a parameter: the statistics of fit count the two variances and the one
// coefficient, and the information criteria follow from the SSE over n with k = 3
// (AIC = n log(SSE / n) + 2k, SBC = n log(SSE / n) + k log n).
TEST_F(FitUcmTest, AnUnidentifiedInputIsNotCountedAsAParameter) {
  std::string csv = "date,y,step,double_step\n";
  for (int t = 0; t < 60; ++t) {
    const int step = t >= 30 ? 1 : 0;
    char row[64];
    std::snprintf(row, sizeof row, "%d-%02d-01,%d,%d,%d\n", 2000 + t / 12, t % 12 + 1,
                  100 + 20 * step + (t * 7) % 5, step, 2 * step);
    csv += row;
  }
  const std::string spec = write("steps.xml", R"(<UCMSpec version="1" label="STEPS">
      <Dependent symbol="y"/><UCMSpecTable numIndependent="2"><Input symbol="step"/>
      <Input symbol="double_step"/><Irregular/><Level/></UCMSpecTable></UCMSpec>)");
  const RunResult fit =
      runTidemark("fit " + spec + " " + write("steps.csv", csv) +
                  " --input step --input double_step --outstat " + path("stat.csv"));
  ASSERT_EQ(fit.exitCode, 0) << fit.output;
  const host::DataSet stat = read(path("stat.csv"));
  const double n = column(stat, "NOBS").at(0), sse = column(stat, "SSE").at(0);
  EXPECT_EQ(column(stat, "NPARMS"), std::vector<double>{3.0});
  EXPECT_EQ(column(stat, "DFE"), std::vector<double>{n - 3.0});
  EXPECT_NEAR(column(stat, "AIC").at(0), n * std::log(sse / n) + 2 * 3, 1e-6);
  EXPECT_NEAR(column(stat, "SBC").at(0), n * std::log(sse / n) + 3 * std::log(n), 1e-6);
}

}  // namespace
