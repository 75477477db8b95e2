// The break summary and detail tables of PROC SSM through `tidemark run`, on the example
// program's Nile local level model with a break check on the level (a TREND, and in the last
// step the same level as a one-element STATE block), against the auxiliary
// residuals of the model at its maximum likelihood computed by numpy
// (tests/e2e/run_ssm_breaks_reference.py, p-values by scipy.stats.chi2.sf):
//   variances 15098.52 (irregular) and 1469.18 (level)
//   the largest level breaks: 1899 z = -3.233702 (chi-square 10.456831, p 0.0012220),
//   1897 z = -2.639129 (6.965001, p 0.0083119), 1898 z = -2.584340 (6.678814, p 0.0097565)
//   other years: 1872 z = -0.079198, 1900 z = -2.089532 (p 0.036660), 1970 z = -0.554840
//   chi2.ppf(0.99, 1) = 6.634897: 1897, 1898 and 1899 form one run above it, its peak 1899.
// strucchange (R 4.2, breakpoints(Nile ~ 1) and the supF test of Fstats) dates the one break of
// the mean at 1898, the last year of the old level: the level statistics show it in 1899, the
// first year of the new one. The estimates stop within about 1e-5 of the maximum, so the values
// are checked to 1e-4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmBreaksTest : public FitCommandTest {};

struct Table {
  std::vector<std::vector<double>> rows;  // the numeric cells of each row
};

// The rows of the first table titled `title` at or after `from` (its rows follow its rule line
// and end at the first empty line); `next` receives the position after the title.
Table tableAt(const std::string& listing, const std::string& title, size_t from, size_t* next) {
  Table table;
  const size_t at = listing.find(title, from);
  if (next != nullptr) *next = at == std::string::npos ? std::string::npos : at + title.size();
  if (at == std::string::npos) return table;
  std::istringstream lines(listing.substr(at));
  std::string line;
  bool rows = false;
  while (std::getline(lines, line)) {
    if (line.rfind("---", 0) == 0) {
      rows = true;
      continue;
    }
    if (!rows) continue;
    if (line.find_first_not_of(' ') == std::string::npos) break;
    std::istringstream words(line);
    std::vector<double> numbers;
    for (std::string w; words >> w;) {
      char* stop = nullptr;
      const double v = std::strtod(w.c_str(), &stop);
      if (stop != w.c_str() && *stop == '\0') numbers.push_back(v);
    }
    table.rows.push_back(numbers);
  }
  return table;
}

// The row whose first cell (the year) is `year`.
std::vector<double> yearRow(const Table& t, double year) {
  for (const auto& row : t.rows)
    if (!row.empty() && row[0] == year) return row;
  return {};
}

std::string slurp(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void expectRelative(double actual, double expected, const char* what) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-4) << what;
}

TEST_F(RunSsmBreaksTest, NileLevelBreakOf1899MatchesTheAuxiliaryResiduals) {
  std::ifstream in(kExamples + "/programs/nile_ssm_breaks.tm");
  std::stringstream example;
  example << in.rdbuf();
  std::string body = example.str();
  const std::string relative = "'examples/data'";
  body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
  const std::string program = write("nile_breaks.tm", body);
  const RunResult result = runTidemark("run " + program + " --html " + path("report.html") +
                                       " --listing " + path("listing.txt"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string listing = slurp(path("listing.txt"));

  // The largest-values form: three rows (MAXNUM=3, MAXPCT=3 of 100 years), the largest first,
  // whether or not the later ones are significant by themselves. Time, element, z (p-values
  // shown to four decimals).
  const Table element = tableAt(listing, "Summary of Element Breaks in level", 0, nullptr);
  ASSERT_EQ(element.rows.size(), 3u) << listing;
  const double years[3] = {1899, 1897, 1898};
  const double z[3] = {-3.233702, -2.639129, -2.584340};
  const double p[3] = {0.0012220, 0.0083119, 0.0097565};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(element.rows[i].size(), 4u) << listing;
    EXPECT_EQ(element.rows[i][0], years[i]);
    EXPECT_EQ(element.rows[i][1], 1);  // ElementIndex
    expectRelative(element.rows[i][2], z[i], "z");
    EXPECT_NEAR(element.rows[i][3], p[i], 5e-5);
  }
  // One element: the overall chi-square is z squared with 1 degree of freedom.
  const Table overall = tableAt(listing, "Summary of Overall Breaks in level", 0, nullptr);
  ASSERT_EQ(overall.rows.size(), 3u) << listing;
  expectRelative(overall.rows[0][1], 10.456831, "chi-square");
  EXPECT_EQ(overall.rows[0][2], 1);
  expectRelative(overall.rows[2][1], 6.678814, "chi-square");

  // The detail tables list every year (PRINT=BREAKDETAIL).
  const Table overallDetail = tableAt(listing, "Overall Break Statistics of level", 0, nullptr);
  const Table elementDetail = tableAt(listing, "Element Break Statistics of level", 0, nullptr);
  ASSERT_EQ(overallDetail.rows.size(), 100u) << listing;
  ASSERT_EQ(elementDetail.rows.size(), 100u);
  expectRelative(yearRow(overallDetail, 1899).at(1), 10.456831, "1899 chi-square");
  EXPECT_NEAR(yearRow(overallDetail, 1899).at(3), 0.0012220, 5e-5);
  expectRelative(yearRow(elementDetail, 1872).at(2), -0.079198, "1872 z");
  expectRelative(yearRow(elementDetail, 1900).at(2), -2.089532, "1900 z");
  EXPECT_NEAR(yearRow(elementDetail, 1900).at(3), 0.036660, 5e-5);
  expectRelative(yearRow(elementDetail, 1970).at(2), -0.554840, "1970 z");

  // The second step's peak form: 1897 to 1899 are one run above the critical value, listed
  // once at its largest, 1899; no other year passes it. CHECKBREAK alone checks the elements.
  size_t second = 0;
  tableAt(listing, "Element Break Statistics of level", 0, &second);
  const Table peaks = tableAt(listing, "Summary of Element Breaks in level", second, nullptr);
  ASSERT_EQ(peaks.rows.size(), 1u) << listing;
  EXPECT_EQ(peaks.rows[0][0], 1899);
  expectRelative(peaks.rows[0][2], -3.233702, "peak z");
  EXPECT_EQ(listing.find("Summary of Overall Breaks in level", second), std::string::npos);
  EXPECT_EQ(listing.find("Element Break Statistics of level", second), std::string::npos);

  // The third step's STATE block lv holds the same level: the same summary rows (its details
  // are not asked for).
  const Table state = tableAt(listing, "Summary of Overall Breaks in lv", second, nullptr);
  ASSERT_EQ(state.rows.size(), 3u) << listing;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(state.rows[i][0], years[i]);
    expectRelative(state.rows[i][1], z[i] * z[i], "state chi-square");
    EXPECT_EQ(state.rows[i][2], 1);
  }
  const Table stateElement = tableAt(listing, "Summary of Element Breaks in lv", second, nullptr);
  ASSERT_EQ(stateElement.rows.size(), 3u);
  expectRelative(stateElement.rows[0][2], z[0], "state z");
  EXPECT_EQ(listing.find("Break Statistics of lv"), std::string::npos);

  // The report has the tables as well.
  const std::string html = slurp(path("report.html"));
  EXPECT_NE(html.find("Summary of Element Breaks in level"), std::string::npos);
  EXPECT_NE(html.find("Overall Break Statistics of level"), std::string::npos);
}

// A cycle of two series is one break block of its four states: with a diagonal disturbance
// covariance and an irregular per series the two series are independent systems, so at every
// time point the block's overall chi-square (4 degrees of freedom) is the sum of the chi-squares
// of the same cycle on each series alone (2 degrees of freedom each), and its element z values
// are theirs: the elements of the block are (series 1, series 2) of the cycle's first states,
// then the same of its second states. All values fixed: nothing is estimated.
TEST_F(RunSsmBreaksTest, ACycleOfTwoSeriesIsOneBlockOfItsStates) {
  auto step = [&](const std::string& states, const std::string& rest) {
    return "libname ex '" + kExamples + "/data';\nproc ssm data=ex.seatbelts;\n" +
           "   id date interval=month;\n   state c(" + states + ") type=cycle(rho=0.9 period=12) " +
           rest + ";\n";
  };
  const std::string both =
      step("2", "cov(d)=(0.01 0.02) checkbreak(overall elementwise) print=breakdetail") +
      "   comp c1 = c[1];\n   comp c2 = c[2];\n"
      "   irregular e1 variance=0.005;\n   irregular e2 variance=0.003;\n"
      "   model logfront = c1 e1;\n   model logrear = c2 e2;\nrun;\n";
  auto alone = [&](const char* variance, const char* noise, const char* response) {
    return step("1", std::string("cov(d)=(") + variance +
                         ") checkbreak(overall elementwise) print=breakdetail") +
           "   comp c1 = c[1];\n   irregular e1 variance=" + noise + ";\n   model " + response +
           " = c1 e1;\nrun;\n";
  };
  const std::string programs[3] = {both, alone("0.01", "0.005", "logfront"),
                                   alone("0.02", "0.003", "logrear")};
  Table overall[3], element[3];
  for (int k = 0; k < 3; ++k) {
    const std::string program = write("cycle" + std::to_string(k) + ".tm", programs[k]);
    const std::string listingFile = path("cycle" + std::to_string(k) + ".txt");
    const RunResult result = runTidemark("run " + program + " --listing " + listingFile);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string listing = slurp(listingFile);
    overall[k] = tableAt(listing, "Overall Break Statistics of c", 0, nullptr);
    element[k] = tableAt(listing, "Element Break Statistics of c", 0, nullptr);
  }
  const size_t times = 192;  // monthly, 1969 to 1984
  ASSERT_EQ(overall[0].rows.size(), times);
  ASSERT_EQ(overall[1].rows.size(), times);
  ASSERT_EQ(overall[2].rows.size(), times);
  ASSERT_EQ(element[0].rows.size(), 4 * times);
  ASSERT_EQ(element[1].rows.size(), 2 * times);
  ASSERT_EQ(element[2].rows.size(), 2 * times);
  for (size_t t = 0; t < times; ++t) {
    // Numeric cells: the chi-square and DF (and the p-value when it is a number).
    const auto& b = overall[0].rows[t];
    ASSERT_GE(b.size(), 2u) << t;
    ASSERT_GE(overall[1].rows[t].size(), 2u) << t;
    ASSERT_GE(overall[2].rows[t].size(), 2u) << t;
    EXPECT_EQ(b[1], 4) << t;
    EXPECT_EQ(overall[1].rows[t][1], 2) << t;
    const double sum = overall[1].rows[t][0] + overall[2].rows[t][0];
    EXPECT_NEAR(b[0], sum, 1e-7 * std::fabs(sum)) << t;
    // Element cells: the element's number and its z value.
    for (int e = 0; e < 4; ++e) {
      const auto& row = element[0].rows[4 * t + size_t(e)];
      const auto& single = element[1 + e % 2].rows[2 * t + size_t(e / 2)];
      ASSERT_GE(row.size(), 2u);
      ASSERT_GE(single.size(), 2u);
      EXPECT_EQ(row[0], e + 1);
      EXPECT_NEAR(row[1], single[1], 1e-7 * std::max(1.0, std::fabs(single[1]))) << t << " " << e;
    }
  }
}

}  // namespace
