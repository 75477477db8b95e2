// `tidemark fit` run as a user runs it: the airline model on the airline data against R's fit,
// the CSV data sets it writes, the built-in specification, and the bad inputs that must end
// in one sentence and a non-zero exit, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

namespace fs = std::filesystem;

// R 4.x: arima(log(passengers), order = c(0,1,1), seasonal = list(order = c(0,1,1),
// period = 12), method = "ML") (tests/e2e/fit_reference.R): ma1 -0.4018267824 and sma1
// -0.5569466383, which our (1 - theta B) writes with the opposite sign; and predict() on the
// log scale for January to December 1961.
constexpr double kTheta = 0.4018267824;
constexpr double kSeasonalTheta = 0.5569466383;
const double kLogForecast[12] = {6.11018571095, 6.05377529942, 6.17171502730, 6.19930040529,
                                 6.23255591279, 6.36877866266, 6.50729368861, 6.50290635839,
                                 6.32469825757, 6.20900797801, 6.06348743861, 6.16802491310};
const double kLogStdError[12] = {0.0367156177437, 0.0427829251009, 0.0480907555989,
                                 0.0528683541257, 0.0572486241043, 0.0613167762992,
                                 0.0651313223388, 0.0687344982049, 0.0721579748701,
                                 0.0754262250894, 0.0785586247659, 0.0815708257834};
// R's error variance divides the sum of squares by the 131 differenced observations, ours by
// the 129 degrees of freedom left after two parameters: our standard errors are R's times
// sqrt(131 / 129). On the passenger scale the forecast is the log-normal mean
// exp(m + s^2 / 2) and the limits are exp(m -+ z s), z = qnorm(0.975).
constexpr double kStdErrorScale = 1.0077221223973365;  // sqrt(131 / 129)
constexpr double kZ975 = 1.959963984540054;

TEST_F(FitCommandTest, AirlineModelMatchesRAndWritesItsDataSets) {
  const RunResult result = runTidemark("fit " + kExamples + "/specs/airline.xml " + kExamples +
                                       "/data/airline.csv --out " + path("out.csv") + " --outest " +
                                       path("est.csv") + " --outstat " + path("stat.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Parameter estimates of passengers"), std::string::npos);
  EXPECT_NE(result.output.find("Forecasts of passengers"), std::string::npos);
  EXPECT_NE(result.output.find("1961-12-01"), std::string::npos) << result.output;

  // The estimates: the two moving-average parameters, R's values to 5e-4 relative.
  const host::DataSet estimates = read(path("est.csv"));
  const host::DataColumn* component = estimates.find("Component");
  const host::DataColumn* estimate = estimates.find("Estimate");
  const host::DataColumn* lag = estimates.find("Lag");
  ASSERT_TRUE(component && estimate && lag);
  std::map<double, double> maByLag;
  for (int64_t r = 0; r < estimates.rowCount; ++r) {
    if (component->texts[r] == "MA") maByLag[lag->values[r]] = estimate->values[r];
  }
  ASSERT_EQ(maByLag.size(), 2u);
  EXPECT_NEAR(maByLag[1], kTheta, 5e-4 * kTheta);
  EXPECT_NEAR(maByLag[12], kSeasonalTheta, 5e-4 * kSeasonalTheta);

  // The forecasts: 144 rows of data and 12 forecasts on the passenger scale with their limits.
  const host::DataSet out = read(path("out.csv"));
  ASSERT_EQ(out.rowCount, 156);
  for (const char* name : {"DATE", "ACTUAL", "PREDICT", "STD", "LOWER", "UPPER", "ERROR"})
    ASSERT_NE(out.find(name), nullptr) << name;
  EXPECT_EQ(out.find("DATE")->kind, host::ColumnKind::kDate);
  EXPECT_EQ(host::formatValue(out.find("DATE")->values[155], host::ColumnKind::kDate),
            "1961-12-01");
  EXPECT_EQ(out.find("ACTUAL")->values[0], 112.0);
  for (int h = 0; h < 12; ++h) {
    const size_t row = 144 + static_cast<size_t>(h);
    EXPECT_TRUE(rtIsMissing(out.find("ACTUAL")->values[row]));
    const double m = kLogForecast[h], s = kLogStdError[h] * kStdErrorScale;
    const double forecast = std::exp(m + s * s / 2), lower = std::exp(m - kZ975 * s),
                 upper = std::exp(m + kZ975 * s);
    // The estimates differ from R's by about 2e-4 relative, which moves forecasts and limits
    // by about as much.
    EXPECT_NEAR(out.find("PREDICT")->values[row], forecast, 5e-4 * forecast) << h;
    EXPECT_NEAR(out.find("LOWER")->values[row], lower, 5e-4 * lower) << h;
    EXPECT_NEAR(out.find("UPPER")->values[row], upper, 5e-4 * upper) << h;
    EXPECT_GT(out.find("STD")->values[row], 0.0);
  }

  const host::DataSet statistics = read(path("stat.csv"));
  ASSERT_EQ(statistics.rowCount, 1);
  ASSERT_NE(statistics.find("RMSE"), nullptr);
  EXPECT_GT(statistics.find("RMSE")->values[0], 0.0);
}

TEST_F(FitCommandTest, BuiltInSpecificationFitsTheNamedSeries) {
  const RunResult result = runTidemark(
      "fit - " + kExamples + "/data/airline.csv --engine arima --lead 3 --out " + path("out.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(read(path("out.csv")).rowCount, 147);
}

// Each bad input: what the command is given, the exit code and a phrase of its message.
TEST_F(FitCommandTest, BadInputEndsInOneSentence) {
  const std::string airline = kExamples + "/specs/airline.xml";
  const std::string data = kExamples + "/data/airline.csv";
  std::ifstream specFile(airline);
  const std::string specText((std::istreambuf_iterator<char>(specFile)),
                             std::istreambuf_iterator<char>());
  const std::string truncated = write("truncated.xml", specText.substr(0, specText.size() / 2));
  const std::string selection =
      write("list.xml", "<ModelSelection><Member name=\"A\"/></ModelSelection>");
  const std::string text = write("text.csv", "date,passengers\n2020-01-01,a\n2020-02-01,b\n");
  const std::string badDate = write("baddate.csv", "date,passengers\n2021-01-01,1\n2021-02-30,2\n");
  const std::string unordered =
      write("unordered.csv", "date,passengers\n2021-02-01,1\n2021-01-01,2\n2021-03-01,3\n");
  const std::string twice =
      write("twice.csv", "date,passengers\n2021-01-01,1\n2021-02-01,2\n2021-02-01,3\n");
  std::string shortRows = "date,passengers\n";
  for (int m = 1; m <= 5; ++m)
    shortRows += "2021-0" + std::to_string(m) + "-01," + std::to_string(100 + m) + "\n";
  const std::string shortData = write("short.csv", shortRows);

  struct Case {
    std::string arguments;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {"fit " + truncated + " " + data, 1, "cannot be used"},
      {"fit " + selection + " " + data, 1, "not a model specification"},
      {"fit " + path("none.xml") + " " + data, 1, "does not exist"},
      {"fit " + airline + " " + kExamples + "/data/nile.csv", 1, "has no column"},
      {"fit " + airline + " " + text, 1, "does not hold numbers"},
      {"fit " + airline + " " + badDate, 1, "is not a date"},
      {"fit " + airline + " " + unordered, 1, "not in ascending order"},
      {"fit " + airline + " " + twice, 1, "appears twice"},
      {"fit " + airline + " " + shortData, 1, "Too few usable observations"},
      {"fit " + airline + " " + data + " --holdout 144", 1, "leaves none"},
      {"fit " + airline + " " + data + " --lead 0", 2, "lead"},
      {"fit " + airline + " " + data + " --lead -3", 2, "lead"},
      {"fit " + airline + " " + data + " --bogus", 2, "bogus"},
      {"fit " + airline + " " + data + " --lead abc", 2, "abc is not a whole number"},
      {"fit " + airline + " " + data + " --alpha 1", 2, "1 is not from 1e-06 to below 1"},
      {"fit " + airline + " " + data + " --alpha 1e-9", 2, "1e-9 is not from 1e-06"},
      {"fit - " + data, 1, "needs --engine"},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << c.arguments << "\n"
                                                             << result.output;
  }
}

// A typing slip in a shipped specification: a keyword value outside its list stops the fit and
// names the file, the attribute and the value, instead of fitting another model under the
// spec's label; an unknown element is skipped with a warning that names it.
TEST_F(FitCommandTest, ASpecificationTypoIsNamedNotFitted) {
  int made = 0;  // each typo in a file of its own
  const auto typo = [&](const std::string& spec, const std::string& from, const std::string& to) {
    std::ifstream in(kExamples + "/specs/" + spec);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << spec << " has no " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return write(std::to_string(++made) + "_" + spec, text);
  };
  const std::string data = kExamples + "/data/airline.csv";
  struct Case {
    std::string spec;
    int exitCode;
    std::string says;
    std::string data;
  };
  const Case cases[] = {
      {typo("airline_winters.xml", "modelCode=\"WINTERS\"", "modelCode=\"SIMPEL\""), 1,
       "the modelCode attribute of ESMSpecTable is \"SIMPEL\", which is not one of SIMPLE", data},
      {typo("airline.xml", "estMethod=\"ML\"", "estMethod=\"MLE\""), 1,
       "the estMethod attribute of ARIMAXTable is \"MLE\"", data},
      {typo("airline.xml", "transform=\"LOG\"", "transform=\"LGO\""), 1,
       "the transform attribute of Transformation is \"LGO\"", data},
      {typo("airline_ucm_bsm.xml", "type=\"TRIG\"", "type=\"TRIGO\""), 1,
       "the type attribute of Season is \"TRIGO\"", data},
      {typo("idm_best.xml", "modelCode=\"BEST\"", "modelCode=\"BSET\""), 1,
       "the modelCode attribute of IDMSpecTable is \"BSET\"", kExamples + "/data/spare_parts.csv"},
      {typo("airline_log_ucm_bsm.xml", "<Slope/>", "<Slpoe/>"), 0,
       "WARNING: " + path("6_airline_log_ucm_bsm.xml") +
           ": UCMSpec: the element Slpoe is not one this document knows and is skipped",
       kExamples + "/data/airline_log.csv"},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark("fit " + c.spec + " " + c.data + " --lead 2");
    EXPECT_EQ(result.exitCode, c.exitCode) << c.spec << "\n" << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << c.spec << "\n" << result.output;
    if (c.exitCode == 1) {
      EXPECT_NE(result.output.find("ERROR: the specification " + c.spec + " cannot be used: "),
                std::string::npos)
          << result.output;
    }
  }
}

// A significance level above one half (narrow limits) is taken by fit as by score: the
// additive Winters limits are the forecast -+ z * STD with z = Phi^-1(1 - 0.8 / 2) =
// 0.2533471031357998 (python3: statistics.NormalDist().inv_cdf(0.6)).
TEST_F(FitCommandTest, AnyAlphaBelowOneIsASignificanceLevel) {
  const RunResult result =
      runTidemark("fit " + kExamples + "/specs/airline_winters.xml " + kExamples +
                  "/data/airline.csv --alpha 0.8 --lead 2 --out " + path("narrow.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet out = read(path("narrow.csv"));
  constexpr double kZ60 = 0.2533471031357998;
  for (int64_t row = 144; row < 146; ++row) {
    const double forecast = out.find("PREDICT")->values[row];
    const double spread = kZ60 * out.find("STD")->values[row];
    EXPECT_NEAR(out.find("LOWER")->values[row], forecast - spread, 1e-9 * forecast) << row;
    EXPECT_NEAR(out.find("UPPER")->values[row], forecast + spread, 1e-9 * forecast) << row;
  }
}

// The seat-belt law as a differenced step input of log driver deaths: R's
// arima(log(deaths), order = c(0,1,1), seasonal = list(order = c(0,1,1), period = 12),
// xreg = law, method = "ML") gives ma1 -0.6922620966, sma1 -0.8815487094 and law
// -0.2450248524 (tests/e2e/fit_reference.R). The law's 1985 values in rows without deaths
// make the lead.
TEST_F(FitCommandTest, TransferFunctionInputMatchesR) {
  const RunResult result = runTidemark("fit " + kExamples + "/specs/driver_deaths_law.xml " +
                                       kExamples + "/data/ukdriverdeaths.csv --outest " +
                                       path("est.csv") + " --out " + path("out.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet estimates = read(path("est.csv"));
  std::map<std::string, double> byParameter;
  for (int64_t r = 0; r < estimates.rowCount; ++r)
    byParameter[estimates.find("Component")->texts[r] +
                std::to_string(static_cast<int>(estimates.find("Lag")->values[r]))] =
        estimates.find("Estimate")->values[r];
  // The fit stops when the estimates change by less than the default convergence criterion
  // (1e-4 relative), about 1e-3 short of R's optimum on this flat likelihood.
  EXPECT_NEAR(byParameter["MA1"], 0.6922620966, 2e-3 * 0.6922620966);
  EXPECT_NEAR(byParameter["MA12"], 0.8815487094, 2e-3 * 0.8815487094);
  EXPECT_NEAR(byParameter["SCALE0"], -0.2450248524, 2e-3 * 0.2450248524);
  EXPECT_EQ(read(path("out.csv")).rowCount, 204);  // 192 months of data and 12 forecasts
}

// Two inputs of one model have a row each in --outest, told apart by their Variable.
TEST_F(FitCommandTest, EachInputHasItsOwnEstimateRow) {
  std::ifstream in(kExamples + "/specs/driver_deaths_law.xml");
  std::stringstream text;
  text << in.rdbuf();
  std::string spec = text.str();
  const std::string one = "<TransferFunction number=\"1\">";
  spec.replace(spec.find(one), one.size(), "<TransferFunction number=\"2\">");
  const std::string end = "</TransferFunction>";
  spec.insert(spec.find(end), "<TFSpec index=\"1\" symbol=\"petrol\"/>\n");
  // The driver deaths with a second input that wanders without a pattern of its own.
  std::ifstream dataIn(kExamples + "/data/ukdriverdeaths.csv");
  std::string line, data;
  for (int row = 0; std::getline(dataIn, line); ++row)
    data +=
        line + "," + (row == 0 ? std::string("petrol") : std::to_string((row * 37) % 11)) + "\n";
  const RunResult result = runTidemark("fit " + write("two.xml", spec) + " " +
                                       write("two.csv", data) + " --outest " + path("est.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet estimates = read(path("est.csv"));
  std::map<std::string, double> inputs;
  for (int64_t r = 0; r < estimates.rowCount; ++r)
    if (estimates.find("VarType")->texts[r] == "INPUT")
      inputs[estimates.find("Variable")->texts[r]] = estimates.find("Estimate")->values[r];
  ASSERT_EQ(inputs.size(), 2u) << result.output;
  EXPECT_EQ(inputs.count("law"), 1u);
  EXPECT_EQ(inputs.count("petrol"), 1u);
  EXPECT_NE(inputs["law"], inputs["petrol"]);
}

// An input with no value where the series has one cannot be fitted; one the engine sets aside
// (a missing value inside the fit, or no change over it) is named in a warning with its reason
// and the fit goes on without it.
TEST_F(FitCommandTest, InputsThatCannotServeAreNamed) {
  std::string apart = "date,deaths,law\n", gappy = apart, constant = apart;
  for (int t = 0; t < 72; ++t) {
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-01", 1970 + t / 12, 1 + t % 12);
    const std::string deaths = t < 60 ? std::to_string(1000 + (t * 37) % 200) : "";
    apart += std::string(date) + "," + deaths + "," + (t < 60 ? "" : "1") + "\n";
    gappy += std::string(date) + "," + deaths + "," + (t == 30 ? "" : t < 40 ? "0" : "1") + "\n";
    constant += std::string(date) + "," + deaths + "," + (t < 60 ? "1" : "0") + "\n";
  }
  const std::string spec = kExamples + "/specs/driver_deaths_law.xml ";
  const RunResult none = runTidemark("fit " + spec + write("apart.csv", apart));
  EXPECT_EQ(none.exitCode, 1) << none.output;
  EXPECT_NE(none.output.find("the input law has no value where the series deaths has one"),
            std::string::npos)
      << none.output;
  const RunResult setAside = runTidemark("fit " + spec + write("gappy.csv", gappy));
  EXPECT_EQ(setAside.exitCode, 0) << setAside.output;
  EXPECT_NE(setAside.output.find("WARNING: deaths: the input law is left out"), std::string::npos)
      << setAside.output;
  EXPECT_NE(setAside.output.find("it has missing values inside the fit span (the first at "
                                 "1972-07-01)"),
            std::string::npos)
      << setAside.output;
  // Constant over the 60 months of data: its change in the forecast months does not save it.
  const RunResult flat = runTidemark("fit " + spec + write("constant.csv", constant));
  EXPECT_EQ(flat.exitCode, 0) << flat.output;
  EXPECT_NE(flat.output.find("the input law is left out of the model: it is constant over the "
                             "fit span"),
            std::string::npos)
      << flat.output;
}

// The law given over the data alone (the data set's first 192 months), or over six of the
// twelve months to forecast: `tidemark fit`, `tidemark forecast` of the list holding the spec
// and the same list's one model in run mode 2 all fit the model with the law, R's fit over
// these rows (TransferFunctionInputMatchesR), and forecast only as far as the law reaches,
// saying so. Those forecasts are the full data set's first six.
TEST_F(FitCommandTest, AnInputWithoutFutureValuesServesTheFitAndCutsTheForecasts) {
  std::ifstream full(kExamples + "/data/ukdriverdeaths.csv");
  std::string text, line;
  for (int row = 0; row <= 198 && std::getline(full, line); ++row) {
    text += line + "\n";
    if (row == 192) write("data_only.csv", text);
  }
  write("six_months.csv", text);
  std::filesystem::copy_file(kExamples + "/specs/driver_deaths_law.xml",
                             path("driver_deaths_law.xml"));
  write("law_only.xml",
        R"(<ModelSelection><ModelSpec file="driver_deaths_law"/></ModelSelection>)");
  const RunResult reference =
      runTidemark("fit " + kExamples + "/specs/driver_deaths_law.xml " + kExamples +
                  "/data/ukdriverdeaths.csv --out " + path("full.csv"));
  ASSERT_EQ(reference.exitCode, 0) << reference.output;
  const host::DataSet fullForecasts = read(path("full.csv"));

  const std::string models = kExamples + "/specs/driver_deaths_models.xml";
  struct Case {
    const char* data;
    const char* note;
    size_t forecasts;
  };
  for (const Case& c :
       {Case{"data_only.csv",
             "the input law has no values after 1984-12-01, so nothing after the data can be "
             "forecast (0 of the 12 periods asked)",
             0},
        Case{"six_months.csv",
             "the input law has no values after 1985-06-01, so the forecasts go only to "
             "1985-06-01 (6 of the 12 periods asked)",
             6}}) {
    for (const std::string& verb :
         {"fit " + kExamples + "/specs/driver_deaths_law.xml ",
          "forecast --var deaths --select " + models + " ",
          "forecast --var deaths --run-mode 2 --select " + path("law_only.xml") + " "}) {
      const std::string what = verb + c.data;
      const RunResult run = runTidemark(verb + path(c.data) + " --lead 12 --out " +
                                        path("out.csv") + " --outest " + path("est.csv"));
      ASSERT_EQ(run.exitCode, 0) << what << run.output;
      EXPECT_NE(run.output.find("WARNING: deaths: " + std::string(c.note)), std::string::npos)
          << what << run.output;
      const host::DataSet estimates = read(path("est.csv"));
      std::map<std::string, double> byParameter;
      for (int64_t r = 0; r < estimates.rowCount; ++r)
        byParameter[estimates.find("Component")->texts[r] +
                    std::to_string(static_cast<int>(estimates.find("Lag")->values[r]))] =
            estimates.find("Estimate")->values[r];
      EXPECT_NEAR(byParameter["MA1"], 0.6922620966, 2e-3 * 0.6922620966) << what;
      EXPECT_NEAR(byParameter["MA12"], 0.8815487094, 2e-3 * 0.8815487094) << what;
      EXPECT_NEAR(byParameter["SCALE0"], -0.2450248524, 2e-3 * 0.2450248524) << what;
      const host::DataSet out = read(path("out.csv"));
      ASSERT_EQ(out.rowCount, static_cast<int64_t>(192 + c.forecasts)) << what;
      const std::vector<double>& predict = out.find("PREDICT")->values;
      for (size_t t = 192; t < 192 + c.forecasts; ++t) {
        const double expected = fullForecasts.find("PREDICT")->values[t];
        EXPECT_NEAR(predict[t], expected, 1e-9 * expected) << what << " at " << t;
      }
    }
  }
}

// Forecasts that cannot be taken back through the LOG transform are missing, and a warning says
// how far the complete ones reach. The log series alternates 0 and 1 and ends at 0, so the
// random walk's error variance is 1 and its log forecast 0 with variance h: the median is 1 and
// its error holds the log-normal deviation e^(h/2) sqrt(e^h - 1), which exceeds the inverse's
// bound 1.3407807929943e154 first at h = 355 (mpmath).
TEST_F(FitCommandTest, ForecastsBeyondTheInverseTransformAreNamed) {
  const std::string spec = write("walk.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<ARIMAXSpec version="1.0" name="WALK">
  <ARIMAXTable noIntercept="1" estMethod="ML"><DependentInfo symbol="y"/></ARIMAXTable>
  <Transformation transform="LOG" option="MEDIAN"/>
  <DelayDifference delay="0" numFactors="1"/>
  <DifferenceOrder index="0" value="1"/>
</ARIMAXSpec>
)");
  std::string rows = "date,y\n";
  for (int t = 0; t < 21; ++t)
    rows += std::to_string(1950 + t) + "-01-01," + (t % 2 == 0 ? "1" : "2.718281828459045") + "\n";
  const std::string data = write("walk.csv", rows);
  const RunResult far =
      runTidemark("fit " + spec + " " + data + " --lead 400 --out " + path("far.csv"));
  ASSERT_EQ(far.exitCode, 0) << far.output;
  EXPECT_NE(far.output.find("WARNING: y: The forecasts of y reach lead 354 of 400"),
            std::string::npos)
      << far.output;
  const host::DataSet out = read(path("far.csv"));
  const host::DataColumn* predict = out.find("PREDICT");
  const host::DataColumn* stdError = out.find("STD");
  ASSERT_TRUE(predict && stdError);
  ASSERT_EQ(out.rowCount, 421);
  for (int64_t h : {1, 354, 355, 400}) {
    EXPECT_NEAR(predict->values[20 + h], 1.0, 1e-12) << h;
    EXPECT_EQ(rtIsMissing(stdError->values[20 + h]), h > 354) << h;
  }
  const RunResult near = runTidemark("fit " + spec + " " + data + " --lead 354");
  ASSERT_EQ(near.exitCode, 0) << near.output;
  EXPECT_EQ(near.output.find("WARNING"), std::string::npos) << near.output;
}

// An AR(1) with a mean of y_t = 100 1.01^t: the least-squares and the likelihood fits both stop
// on the stationarity bound (tests/engines/arima/iterative_fit_test.cpp has the independent
// minima: 1.0297 by least squares, 0.99939517 by statsmodels' likelihood with the stationarity
// enforced), and both say so in the same words; by least squares the search once stopped there
// at 0.999999997 without a word.
TEST_F(FitCommandTest, AnArFitStoppedOnTheStationarityBoundSaysSo) {
  std::string rows = "date,y\n";
  for (int t = 0; t < 60; ++t) {
    char line[64];
    std::snprintf(line, sizeof line, "%d-01-01,%.17g\n", 1900 + t, 100.0 * std::pow(1.01, t));
    rows += line;
  }
  const std::string data = write("explosive.csv", rows);
  for (const char* method : {"CLS", "ML"}) {
    SCOPED_TRACE(method);
    const std::string spec = write(
        std::string("ar1_") + method + ".xml", std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<ARIMAXSpec version="1.0" name="AR1">
  <ARIMAXTable estMethod=")") + method + R"("><DependentInfo symbol="y"/></ARIMAXTable>
  <Filter type="AR" numPolynomials="1">
    <Polynomial index="0" numCoefficients="1" type="SIMPLE">
      <Coefficient index="0" degree="1" coefficient="."/>
    </Polynomial>
  </Filter>
</ARIMAXSpec>
)");
    const RunResult result = runTidemark("fit " + spec + " " + data + " --lead 1");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("WARNING: y: The ARIMA estimation of y stopped at the damping "
                                 "limit without improving the fit"),
              std::string::npos)
        << result.output;
  }
}

}  // namespace
