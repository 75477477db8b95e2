// Every table of the stored-model path (VXCMP$) in the listing and the HTML report, through
// examples/programs/nile_ssm_stored_tables.tm: the Nile local level model at fixed variances,
// each stored-model step followed by the same step on the main path. Every table the stored
// step lists must be listed by the main step with the same numbers (parsed, to 1e-8 relative),
// the OUT= columns must agree, and the values themselves are checked against the numpy filter
// and disturbance smoother and scipy's chi-square and Jarque-Bera statistics of
// tests/e2e/run_ssm_stored_tables_reference.py: the level break of 1899, the outlier of 1913,
// the forecasts and the normality statistics of the prediction errors and outlier estimates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredTablesTest : public FitCommandTest {
 protected:
  // The example with its data library where the test finds it and its WORK data sets in the
  // test's own folder.
  std::string exampleProgram(const std::string& file) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    const size_t at = body.find(relative);
    if (at != std::string::npos)
      body.replace(at, relative.size(), "'" + kExamples + "/data';\nlibname sp '" + path("") + "'");
    for (size_t w = body.find("out=work."); w != std::string::npos; w = body.find("out=work.", w))
      body.replace(w, 9, "out=sp.");
    return write(file, body);
  }
  // The listings of one step's statements on the stored-model path, then on the main path.
  std::vector<std::string> onBothPaths(const std::string& data, const std::string& statements);
};

// The listing of each step of the program, in order.
std::vector<std::string> steps(const std::string& out) {
  std::vector<std::string> found;
  const std::string mark = "NOTE: PROC SSM step at line";
  for (size_t at = out.find(mark); at != std::string::npos;) {
    const size_t next = out.find(mark, at + 1);
    found.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return found;
}

std::vector<std::string> RunSsmStoredTablesTest::onBothPaths(const std::string& data,
                                                            const std::string& statements) {
  std::string program = "libname ex '" + kExamples + "/data';\n";
  for (const char* option : {" vxcmp$;\n", ";\n"})
    program += "proc ssm data=ex." + data + option + statements + "run;\n";
  const RunResult result = runTidemark("run " + write("both.tm", program));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> listed = steps(result.output);
  EXPECT_EQ(listed.size(), 2u) << result.output;
  return listed;
}

// The titles of the tables of a step: the line above the blank line above the column header of
// every rule.
std::vector<std::string> tableTitles(const std::string& step) {
  std::vector<std::string> lines, titles;
  std::istringstream in(step);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (size_t i = 3; i < lines.size(); ++i)
    if (lines[i].rfind("---", 0) == 0 && lines[i - 2].empty()) {
      std::string title = lines[i - 3];
      title.erase(0, title.find_first_not_of(' '));
      titles.push_back(title);
    }
  return titles;
}

// The text of the first table with this title in the step, from the title to the blank line
// after its rows.
std::string table(const std::string& step, const std::string& title) {
  const size_t at = step.find(title + "\n");
  if (at == std::string::npos) return std::string();
  const size_t end = step.find("\n\n", step.find("\n---", at));
  return step.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Every number of a table's rows, in order.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> values;
  const size_t rule = text.find("\n---");
  if (rule == std::string::npos) return values;
  const std::string rows = text.substr(text.find('\n', rule + 1));
  static const std::regex number(R"((^|[\s])(-?\d+(\.\d+)?([eE][-+]?\d+)?)(?=\s|$))");
  for (std::sregex_iterator it(rows.begin(), rows.end(), number), end; it != end; ++it)
    values.push_back(std::stod((*it)[2].str()));
  return values;
}

// The numbers of the row of a table whose first cells start with `lead`.
std::vector<double> row(const std::string& text, const std::string& lead) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.compare(first, lead.size(), lead) == 0)
      return numbers("\n---\n" + line);
  }
  return {};
}

// The Jarque-Bera statistic the HTML report's normality panel shows under this title.
std::vector<double> jarqueBera(const std::string& html, const std::string& title) {
  std::vector<double> values;
  const std::string key = "<title>" + title + "</title>";
  for (size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
    const size_t jb = html.find("Jarque-Bera ", at);
    if (jb != std::string::npos) values.push_back(std::stod(html.substr(jb + 12)));
  }
  return values;
}

void expectRelative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual, expected, std::max(std::fabs(expected), 1.0) * tolerance) << what;
}

TEST_F(RunSsmStoredTablesTest, EveryStoredModelTableEqualsTheMainPathsAndTheReference) {
  const std::string report = path("report.html");
  const RunResult result =
      runTidemark("run " + exampleProgram("nile_ssm_stored_tables.tm") + " --html " + report);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const std::vector<std::string> listed = steps(result.output);
  ASSERT_EQ(listed.size(), 4u) << result.output;

  // Every table of a stored-model step, also listed by its main-path twin with the same numbers,
  // the fit statistics and information criteria among them (both paths' profile likelihood
  // leaves log det S out).
  const std::vector<std::string> expectedTitles[2] = {
      {"Model Summary", "Summary of the State Vector", "Summary of the Diffuse Vector",
       "ID Information", "Response Variables", "Transition Matrix of level",
       "Disturbance Covariance of level", "Initial Covariance of level",
       "Summary of Additive Outliers", "Summary of Maximal State Shocks",
       "One-Step-Ahead Forecasts of flow", "Filtered Estimate of level",
       "Smoothed Estimate of level", "Smoothed Estimate of wn", "Summary of Overall Breaks in level",
       "Summary of Element Breaks in level", "Overall Break Statistics of level",
       "Element Break Statistics of level"},
      {"Model Summary", "ID Information", "Response Variables", "Transition Matrix of lv",
       "Disturbance Covariance of lv", "Initial Covariance of lv", "Summary of Additive Outliers",
       "Smoothed Estimate of level", "Summary of Overall Breaks in lv",
       "Summary of Element Breaks in lv", "Overall Break Statistics of lv",
       "Element Break Statistics of lv"}};
  for (int pair = 0; pair < 2; ++pair) {
    const std::string& stored = listed[2 * pair];
    const std::string& main = listed[2 * pair + 1];
    const std::vector<std::string> titles = tableTitles(stored);
    // In the same order on both paths: the Diagnostics group's outlier and shock summaries come
    // before PRESS on the main path too.
    EXPECT_EQ(tableTitles(main), titles) << "step pair " << pair;
    for (const std::string& title : expectedTitles[pair])
      EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end())
          << "stored step " << pair << " lacks " << title << "\n" << stored;
    for (const std::string& title : titles) {
      if (title == "Likelihood Based Fit Statistics") {
        const std::vector<double> a = row(table(stored, title), "Diffuse Log Likelihood");
        ASSERT_EQ(a.size(), 1u) << table(stored, title);
        // numpy: the exact diffuse log likelihood of the 99 prediction errors after 1871.
        expectRelative(a[0], -632.5456251, 1e-9, "diffuse log likelihood");
      }
      const std::vector<double> a = numbers(table(stored, title)), b = numbers(table(main, title));
      ASSERT_EQ(a.size(), b.size()) << title << "\n" << table(stored, title) << "\n"
                                    << table(main, title);
      for (size_t k = 0; k < a.size(); ++k)
        expectRelative(a[k], b[k], 1e-8, title + " number " + std::to_string(k));
    }
  }

  // The numpy filter and disturbance smoother: the level break into 1899 (z -3.2337425, chi-square
  // 10.4570904, p 0.0012218), the next largest 1897 and 1898, the same as the maximal state
  // shocks; the outlier of 1913 (estimate -406.0208336, standard error 133.6004882, chi-square
  // 9.2359282); the forecast of 1899 (1133.1262777, standard error 143.5258902).
  const std::string& trend = listed[0];
  const std::vector<double> overall = row(table(trend, "Summary of Overall Breaks in level"), "1899");
  ASSERT_GE(overall.size(), 3u) << trend;
  expectRelative(overall[1], 10.45709036, 1e-8, "1899 chi-square");
  const std::vector<double> element = row(table(trend, "Summary of Element Breaks in level"), "1899");
  ASSERT_GE(element.size(), 3u) << trend;
  expectRelative(element[2], -3.233742470, 1e-8, "1899 z");
  const std::vector<double> largest = numbers(table(trend, "Summary of Overall Breaks in level"));
  ASSERT_EQ(largest.size(), 12u);
  EXPECT_EQ(largest[4], 1897);
  expectRelative(largest[5], 6.965195728, 1e-8, "1897 chi-square");
  EXPECT_EQ(largest[8], 1898);
  expectRelative(largest[9], 6.679049158, 1e-8, "1898 chi-square");
  const std::vector<double> detail = row(table(trend, "Overall Break Statistics of level"), "1899");
  ASSERT_GE(detail.size(), 4u);
  expectRelative(detail[1], 10.45709036, 1e-8, "1899 detail chi-square");
  EXPECT_NEAR(detail[3], 0.0012218, 1e-4);
  const std::vector<double> shock = row(table(trend, "Summary of Maximal State Shocks"), "29");
  ASSERT_GE(shock.size(), 3u);
  EXPECT_EQ(shock[1], 1899);
  expectRelative(shock[2], 10.45709036, 1e-8, "1899 shock");
  const std::string ao = table(trend, "Summary of Additive Outliers");
  const size_t flow = ao.find("flow");
  ASSERT_NE(flow, std::string::npos) << ao;
  const std::vector<double> outlier = numbers("\n---\n" + ao.substr(flow + 4));
  ASSERT_GE(outlier.size(), 3u) << ao;
  EXPECT_NE(ao.find("1913  flow"), std::string::npos) << ao;
  expectRelative(outlier[0], -406.0208336, 1e-8, "1913 outlier");
  expectRelative(outlier[1], 133.6004882, 1e-8, "1913 standard error");
  expectRelative(outlier[2], 9.235928172, 1e-8, "1913 chi-square");
  const std::vector<double> forecast = row(table(trend, "One-Step-Ahead Forecasts of flow"), "29");
  ASSERT_GE(forecast.size(), 4u);
  expectRelative(forecast[2], 1133.126278, 1e-8, "1899 forecast");
  expectRelative(forecast[3], 143.5258902, 1e-8, "1899 forecast standard error");
  // The peak form of the STATE block: 1897 to 1899 are one run above chi2.ppf(0.99, 1), listed
  // once at 1899.
  const std::string peaks = table(listed[2], "Summary of Overall Breaks in lv");
  EXPECT_EQ(numbers(peaks).size(), 4u) << peaks;
  expectRelative(row(peaks, "1899").at(1), 10.45709036, 1e-8, "peak chi-square");

  // The HTML report: scipy's Jarque-Bera of the 99 prediction errors (the first year is
  // diffuse) and of all 100 outlier estimates, the same on both paths.
  std::ifstream in(report);
  std::stringstream html;
  html << in.rdbuf();
  const std::vector<double> residual = jarqueBera(html.str(), "Residual Normality Diagnostics for flow");
  const std::vector<double> outliers =
      jarqueBera(html.str(), "Prediction Error Normality Diagnostics for flow");
  ASSERT_EQ(residual.size(), 2u);
  ASSERT_EQ(outliers.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(residual[k], 0.0419227, 5e-5);
    EXPECT_NEAR(outliers[k], 0.4006749, 5e-4);
  }
  // Every table of the listing is in the report too, once per path.
  for (const std::vector<std::string>& titles : expectedTitles)
    for (const std::string& title : titles) {
      size_t count = 0;
      for (size_t at = html.str().find("<caption>" + title + "<"); at != std::string::npos;
           at = html.str().find("<caption>" + title + "<", at + 1))
        ++count;
      EXPECT_GE(count, 2u) << title;
    }
  for (const char* caption : {"Standardized Prediction Errors for flow",
                              "Standardized Residuals for flow", "Maximal State Shock Statistics"})
    EXPECT_NE(html.str().find(std::string("<figcaption>") + caption), std::string::npos) << caption;

  // The OUT= data sets: every column of the main path's, with the same values.
  const host::DataSet storedOut = read(path("nile_stored.csv")), mainOut = read(path("nile_main.csv"));
  ASSERT_EQ(storedOut.rowCount, 100);
  ASSERT_EQ(mainOut.rowCount, 100);
  for (const host::DataColumn& column : mainOut.columns) {
    const host::DataColumn* twin = storedOut.find(column.name);
    ASSERT_NE(twin, nullptr) << column.name;
    for (size_t i = 0; i < column.values.size() && i < twin->values.size(); ++i) {
      if (std::isnan(column.values[i])) {
        EXPECT_TRUE(std::isnan(twin->values[i])) << column.name << " " << i;
        continue;
      }
      expectRelative(twin->values[i], column.values[i], 1e-8, column.name + " " + std::to_string(i));
    }
  }
}

// The regression estimates of examples/programs/cars_ssm_stored_regression.tm: the stored-model
// step lists the main path's table, and both are least squares at the given noise variance
// (numpy: b = (X'X)^-1 X'y, standard errors sqrt(236.5 diag (X'X)^-1); the reference script).
TEST_F(RunSsmStoredTablesTest, TheRegressionEstimatesAreTheMainPathsAndLeastSquares) {
  const RunResult result = runTidemark("run " + exampleProgram("cars_ssm_stored_regression.tm"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> listed = steps(result.output);
  ASSERT_EQ(listed.size(), 2u) << result.output;
  const std::string title = "Regression Parameter Estimates";
  const std::string stored = table(listed[0], title);
  ASSERT_FALSE(stored.empty()) << listed[0];
  EXPECT_EQ(numbers(stored), numbers(table(listed[1], title))) << stored;
  const std::vector<double> intercept = row(stored, "dist               intercept");
  const std::vector<double> speed = row(stored, "dist               speed");
  ASSERT_GE(intercept.size(), 3u) << stored;
  ASSERT_GE(speed.size(), 3u) << stored;
  expectRelative(intercept[0], -17.57909489, 1e-8, "intercept");
  expectRelative(intercept[1], 6.757987434, 1e-8, "intercept standard error");
  expectRelative(speed[0], 3.932408759, 1e-8, "speed");
  expectRelative(speed[1], 0.4154849422, 1e-8, "speed standard error");
}

// The smoothed response at missing values and the forecasts of examples/programs/
// quarter_end_ssm_stored.tm: the stored-model step lists the main path's tables, and the
// smoothed level of the missing months is the numpy smoother's (the reference script).
TEST_F(RunSsmStoredTablesTest, TheSmoothedMissingValuesAreTheMainPathsAndTheSmoothers) {
  const RunResult result = runTidemark("run " + exampleProgram("quarter_end_ssm_stored.tm"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> listed = steps(result.output);
  ASSERT_EQ(listed.size(), 2u) << result.output;
  for (const std::string title :
       {"Smoothed Estimates of the Missing Values of y", "One-Step-Ahead Forecasts of y"}) {
    const std::vector<double> a = numbers(table(listed[0], title));
    const std::vector<double> b = numbers(table(listed[1], title));
    ASSERT_FALSE(a.empty()) << title << "\n" << listed[0];
    ASSERT_EQ(a.size(), b.size()) << title;
    for (size_t k = 0; k < a.size(); ++k)
      expectRelative(a[k], b[k], 1e-8, title + " number " + std::to_string(k));
  }
  const std::string smoothed = table(listed[0], "Smoothed Estimates of the Missing Values of y");
  EXPECT_EQ(numbers(smoothed).size(), 16u * 5u) << smoothed;
  struct Expected {
    const char* obs;
    double estimate, stdErr;
  } const expected[] = {{"1 ", 29.55172822, 0.7623695}, {"2 ", 29.55172822, 0.5755061},
                        {"4 ", 29.24036574, 0.4631550}};
  for (const Expected& e : expected) {
    const std::vector<double> cells = row(smoothed, e.obs);
    ASSERT_GE(cells.size(), 3u) << e.obs << smoothed;
    expectRelative(cells[1], e.estimate, 1e-7, std::string("estimate ") + e.obs);
    expectRelative(cells[2], e.stdErr, 1e-6, std::string("standard error ") + e.obs);
  }
}

// An EVAL item with PRINT=(SMOOTH FILTER) lists its filtered and smoothed estimates like a
// component on both paths: the log airline passengers' basic structural model at given
// variances, whose signal (trend plus season) statsmodels filters and smooths in
// tests/e2e/run_ssm_datasets_reference.py. The 13 diffuse elements leave the first 13 time
// points without a filtered value.
TEST_F(RunSsmStoredTablesTest, AnEvalItemListsItsFilteredAndSmoothedEstimatesOnBothPaths) {
  const std::vector<std::string> listed = onBothPaths(
      "airline_log",
      "  id date interval=month;\n"
      "  trend growth(ll) levelvar=3e-4 slopevar=1e-6;\n"
      "  state season(1) type=season(length=12) cov(d)=(4e-6);\n"
      "  comp seasonal = season[1];\n"
      "  irregular wn variance=2e-4;\n"
      "  eval signal = growth + seasonal / print=(smooth filter);\n"
      "  model logair = growth seasonal wn;\n");
  ASSERT_EQ(listed.size(), 2u);
  const struct {
    const char* title;
    const char* obs;
    double estimate, stdErr;
  } expected[] = {
      {"Filtered Estimate of signal", "72 ", 5.433148474414629, 0.035603955590879956},
      {"Filtered Estimate of signal", "144 ", 6.089214947093392, 0.03558113578728198},
      {"Smoothed Estimate of signal", "12 ", 4.772010691335452, 0.012715522558607167},
      {"Smoothed Estimate of signal", "72 ", 5.437966529436816, 0.01207910762745205},
      {"Smoothed Estimate of signal", "144 ", 6.071261756675174, 0.013142115163192102},
  };
  for (const std::string& step : listed) {
    const std::string filtered = table(step, "Filtered Estimate of signal");
    ASSERT_FALSE(filtered.empty()) << step;
    EXPECT_TRUE(row(filtered, "13 ").empty()) << filtered;
    EXPECT_FALSE(row(filtered, "14 ").empty()) << filtered;
    for (const auto& e : expected) {
      const std::string text = table(step, e.title);
      const std::vector<double> cells = row(text, e.obs);
      ASSERT_GE(cells.size(), 3u) << e.title << e.obs << "\n" << text;
      const std::string at = std::string(e.title) + " at " + e.obs;
      expectRelative(cells[1], e.estimate, 1e-9, at);
      expectRelative(cells[2], e.stdErr, 1e-7, at + "standard error");
    }
  }
}

// A COMP item whose coefficients are program variables, (intercept speed) * b on a
// time-invariant block b with a diffuse start, lists the same smoothed estimates on both paths:
// the least-squares fit of the stopping distances on the speeds, with the standard error
// sqrt(236.5 x' (X'X)^-1 x) of the given noise variance (numpy: np.linalg.solve(X.T @ X, X.T @ y)
// and np.linalg.inv(X.T @ X) * 236.5 on examples/data/cars.csv).
TEST_F(RunSsmStoredTablesTest, ACompOfProgramVariablesListsTheLeastSquaresFitOnBothPaths) {
  const std::vector<std::string> listed =
      onBothPaths("cars",
                  "  id obs; intercept = 1;\n"
                  "  state b(2) t(i) a1(2);\n"
                  "  comp reg = (intercept speed) * b / print=smooth;\n"
                  "  irregular wn variance=236.5;\n"
                  "  model dist = reg wn;\n");
  ASSERT_EQ(listed.size(), 2u);
  const struct {
    const char* obs;
    double estimate, stdErr;
  } expected[] = {{"1 ", -1.849459854014622, 5.211976662450344},
                  {"3 ", 9.947766423357645, 4.112251589906209},
                  {"50 ", 80.73112408759125, 4.543057589638691}};
  for (const std::string& step : listed) {
    const std::string text = table(step, "Smoothed Estimate of reg");
    for (const auto& e : expected) {
      const std::vector<double> cells = row(text, e.obs);
      // Obs, the ID obs, the estimate and its standard error.
      ASSERT_GE(cells.size(), 4u) << e.obs << "\n" << step;
      expectRelative(cells[2], e.estimate, 1e-8, std::string("fit at ") + e.obs);
      expectRelative(cells[3], e.stdErr, 1e-8, std::string("standard error at ") + e.obs);
    }
  }
}

// The OUTPUT statement's limits reach both paths alike (tests/e2e/run_ssm_stored_tables_reference.py
// at the Nile model's fixed variances): BREAK(ALPHA=0.3 MAXNUM=4 MAXPCT=9) lets the maximal
// state shocks fill min(ceil(100 / 100 * 9), 4) = 4 rows of p below 0.3, AO(ALPHA=0.25 MAXNUM=6
// MAXPCT=8) the outliers 6 rows of p below 0.25, and ALPHA=0.2 puts the OUT= forecast limits at
// scipy's norm.ppf(0.9) = 1.2815515655 standard errors.
TEST_F(RunSsmStoredTablesTest, TheOutputStatementsLimitsShapeBothPathsTables) {
  std::string program = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  for (const char* option : {" vxcmp$", ""})
    program += std::string("proc ssm data=ex.nile inparm$=ex.nile_ssm_parms") + option +
               ";\n  id date interval=year;\n  trend level(rw);\n  irregular wn;\n"
               "  model flow = level wn;\n  output out=sp.limits" +
               (*option != '\0' ? "_stored" : "_main") +
               " alpha=0.2 maxshock break(alpha=0.3 maxnum=4 maxpct=9)"
               " ao(alpha=0.25 maxnum=6 maxpct=8);\nrun;\n";
  const RunResult result = runTidemark("run " + write("limits.tm", program));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<std::string> listed = steps(result.output);
  ASSERT_EQ(listed.size(), 2u) << result.output;
  const struct {
    double year, chiSquare;
  } shocks[] = {{1899, 10.45709036072437},
                {1897, 6.965195727279649},
                {1898, 6.679049158072351},
                {1900, 4.366348960380325}},
    outliers[] = {{1913, 9.235928172495722}, {1877, 6.274987473280209},
                  {1964, 5.196819511672187}, {1916, 5.0561470281693035},
                  {1879, 5.006681055136019}, {1888, 4.352007488085329}};
  for (const std::string& step : listed) {
    // Obs, date, chi-square, DF, p-value per row.
    const std::vector<double> shock = numbers(table(step, "Summary of Maximal State Shocks"));
    ASSERT_EQ(shock.size(), 5u * 4u) << step;
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(shock[5 * k + 1], shocks[k].year) << k;
      expectRelative(shock[5 * k + 2], shocks[k].chiSquare, 1e-8, "shock chi-square");
    }
    // Obs, date, estimate, standard error, chi-square, p-value per row (the name is text).
    const std::vector<double> ao = numbers(table(step, "Summary of Additive Outliers"));
    ASSERT_EQ(ao.size(), 6u * 6u) << step;
    for (size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(ao[6 * k + 1], outliers[k].year) << k;
      expectRelative(ao[6 * k + 4], outliers[k].chiSquare, 1e-8, "outlier chi-square");
    }
  }
  for (const char* file : {"limits_stored.csv", "limits_main.csv"}) {
    const host::DataSet out = read(path(file));
    const host::DataColumn* lower = out.find("LFP_flow");
    const host::DataColumn* upper = out.find("UFP_flow");
    ASSERT_NE(lower, nullptr) << file;
    ASSERT_NE(upper, nullptr) << file;
    ASSERT_EQ(out.rowCount, 100) << file;
    // The forecast of 1899 (row 29): 1133.1262777 with standard error 143.5258902.
    expectRelative(lower->values[28], 949.1904483850756, 1e-8, std::string(file) + " lower");
    expectRelative(upper->values[28], 1317.0621069357815, 1e-8, std::string(file) + " upper");
  }
}

}  // namespace
