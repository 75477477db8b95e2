// Whole PROC UCM steps on the Nile flows under the local level model with its variances held
// (irregular 15099, level 1469.1), against statsmodels (ucm_level_breaks_reference.py): the
// level's break check and the additive outliers at the series' ends and around the 1899 shift,
// where an index shifted by one or a statistic without its variance factor would show; and
// the estimation and forecast spans that SKIPFIRST= and BACK= cut from each of two BY groups,
// with their summaries, the likelihood over the estimation span, and the forecasts past it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/procs/program_run_fixture.h"

namespace {

using procs_test::readCsv;
using procs_test::tableRows;

class UcmLevelBreaksAndSpansTest : public procs_test::ProgramRunFixture {
 protected:
  UcmLevelBreaksAndSpansTest() : ProgramRunFixture("tm-level-breaks-spans") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    copyExample("nile.csv", "nile.csv");
    // The same flows as two BY groups: 1871-1920 and 1921-1970.
    std::ifstream in(folder_ / "nile.csv");
    std::ofstream out(folder_ / "nile2.csv");
    std::string line;
    std::getline(in, line);
    out << "era," << line << "\n";
    for (int i = 0; std::getline(in, line); ++i)
      if (!line.empty()) out << (i < 50 ? "early," : "late,") << line << "\n";
  }

  std::string runStep(const std::string& program) {
    listing_.str("");
    log_.str("");
    const host::RunOutcome outcome = run(program);
    EXPECT_EQ(outcome.steps.size(), 1u);
    if (!outcome.steps.empty()) {
      EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
    }
    return listing_.str();
  }
};

struct Statistic {
  size_t obs;
  double estimate, stdErr, chiSquare;
};

void expectRows(const std::vector<std::vector<std::string>>& rows, const Statistic* cases,
                size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const Statistic& c = cases[k];
    ASSERT_LE(c.obs, rows.size());
    const std::vector<std::string>& row = rows[c.obs - 1];
    ASSERT_EQ(row.size(), 7u) << c.obs;
    EXPECT_EQ(row[0], std::to_string(c.obs));
    EXPECT_NEAR(std::stod(row[2]), c.estimate, 1e-6 * std::fabs(c.estimate)) << c.obs;
    EXPECT_NEAR(std::stod(row[3]), c.stdErr, 1e-5 * c.stdErr) << c.obs;
    // Shown with two decimals.
    EXPECT_NEAR(std::stod(row[4]), c.chiSquare, 0.006) << c.obs;
  }
}

TEST_F(UcmLevelBreaksAndSpansTest, LevelBreaksAndAdditiveOutliersAtTheEdgesAndAroundTheShift) {
  const std::string listing = runStep(
      "proc ucm data=t.nile; id date interval=year; model flow;"
      " irregular variance=15099 noest; level variance=1469.1 noest checkbreak;"
      " outlier print=detail; forecast lead=0; run;");
  const auto shifts = tableRows(listing, "Level Shifts");
  ASSERT_EQ(shifts.size(), 100u) << listing;
  // statsmodels: a shift at observation t + 1 from r_(t-1) and N_(t-1).
  const Statistic levelCases[] = {
      {2, -11.3672942, 143.5278995, 0.006272512593}, {3, -51.01059444, 115.7626638, 0.1941707221},
      {28, -252.3359962, 97.63921537, 6.678975561},  {29, -315.7372683, 97.6392142, 10.45690454},
      {30, -204.0246922, 97.63921357, 4.366333633},  {99, -131.7288615, 115.7626638, 1.294866078},
      {100, -79.6372663, 143.5278995, 0.3078647948}};
  expectRows(shifts, levelCases, std::size(levelCases));
  // A shift at the first observation cannot be told from the level's unknown (diffuse) start:
  // its r and N are 0 in exact arithmetic, so the row has no statistic (not the 341.33 with a
  // standard error of 2.5e9 that a rounding residue of N, 1.6e-19, would give).
  ASSERT_EQ(shifts[0].size(), 7u);
  for (size_t column : {2, 3, 4, 6}) EXPECT_EQ(shifts[0][column], ".") << column;
  EXPECT_EQ(shifts[28][1], "1899");
  const auto outliers = tableRows(listing, "Additive Outliers");
  ASSERT_EQ(outliers.size(), 100u);
  // statsmodels: u_t / D_t from the smoothed irregular and its variance.
  const Statistic outlierCases[] = {{1, 11.3672942, 143.5278995, 0.006272512593},
                                    {2, 62.58398664, 138.6684972, 0.2036905266},
                                    {29, -209.1619587, 133.6025039, 2.450959897},
                                    {100, -79.6372663, 143.5278995, 0.3078647948}};
  expectRows(outliers, outlierCases, std::size(outlierCases));
  // The summary keeps the one significant statistic: the level's shift in 1899.
  const auto summary = tableRows(listing, "Outlier Summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0][0], "29");
  EXPECT_EQ(summary[0][2], "Level");
}

TEST_F(UcmLevelBreaksAndSpansTest, EachByGroupHasItsOwnEstimationAndForecastSpans) {
  const std::string listing = runStep(
      "proc ucm data=t.nile2; by era; id date interval=year; model flow;"
      " irregular variance=15099 noest; level variance=1469.1 noest;"
      " estimate skipfirst=3 back=5; forecast skipfirst=2 back=4 lead=3 outfor=t.f; run;");
  // Per group: the estimation span is its observations 4..45, the forecast span 3..46.
  const struct {
    const char *first, *last, *forecastFirst, *forecastLast;
    double mean, stdDev, logLikelihood;
  } groups[] = {{"1874", "1915", "1873", "1916", 984.1904762, 199.9960046, -270.2157653},
                {"1924", "1965", "1923", "1966", 866.7857143, 111.7227701, -255.285022}};
  size_t at = 0;
  for (const auto& g : groups) {
    SCOPED_TRACE(g.first);
    at = listing.find("Estimation Span Summary", at);
    ASSERT_NE(at, std::string::npos);
    const std::string rest = listing.substr(at);
    const auto estimation = tableRows(rest, "Estimation Span Summary");
    const auto forecast = tableRows(rest, "Forecast Span Summary");
    ASSERT_EQ(estimation.size(), 1u);
    ASSERT_EQ(forecast.size(), 1u);
    EXPECT_EQ(estimation[0][2], g.first);
    EXPECT_EQ(estimation[0][3], g.last);
    EXPECT_EQ(estimation[0][4], "42");
    EXPECT_NEAR(std::stod(estimation[0][8]), g.mean, 0.005);
    EXPECT_NEAR(std::stod(estimation[0][9]), g.stdDev, 0.005);
    EXPECT_EQ(forecast[0][2], g.forecastFirst);
    EXPECT_EQ(forecast[0][3], g.forecastLast);
    EXPECT_EQ(forecast[0][4], "44");
    // statsmodels' log likelihood, less the procedure's leaving out -0.5 log 2 pi for the one
    // diffuse element.
    const auto fit = tableRows(rest, "Likelihood Based Fit Statistics");
    ASSERT_FALSE(fit.empty());
    ASSERT_EQ(fit[0][0], "Full");
    EXPECT_NEAR(std::stod(fit[0][3]), g.logLikelihood + 0.5 * std::log(2 * M_PI), 0.0005);
    at += 1;
  }
  // OUTFOR=: the 44 rows of each forecast span and 3 lead rows; statsmodels' first one-step
  // prediction (from the span's first observation alone) and the forecasts past the span.
  const auto f = readCsv(folder_ / "f.csv");
  ASSERT_EQ(f.at("era").size(), 2u * (44 + 3));
  const struct {
    size_t first;
    const char* date;
    double predicted, stdErr;
    double lead[3][2];
  } expected[] = {
      {0,
       "1873-01-01",
       963,
       177.9525218,
       {{849.8005938, 143.5278995}, {849.8005938, 148.5575913}, {849.8005938, 153.4224819}}},
      {47,
       "1923-01-01",
       864,
       177.9525218,
       {{905.6021274, 143.5278995}, {905.6021274, 148.5575913}, {905.6021274, 153.4224819}}}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.date);
    EXPECT_EQ(f.at("date")[e.first], e.date);
    EXPECT_EQ(f.at("FORECAST")[e.first], ".");  // nothing before the span's first value
    EXPECT_NEAR(std::stod(f.at("FORECAST")[e.first + 1]), e.predicted, 1e-6);
    EXPECT_NEAR(std::stod(f.at("STD")[e.first + 1]), e.stdErr, 1e-6);
    for (size_t h = 0; h < 3; ++h) {
      EXPECT_NEAR(std::stod(f.at("FORECAST")[e.first + 44 + h]), e.lead[h][0], 1e-6);
      EXPECT_NEAR(std::stod(f.at("STD")[e.first + 44 + h]), e.lead[h][1], 1e-6);
    }
  }
}

}  // namespace
