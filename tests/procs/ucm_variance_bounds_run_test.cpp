// Whole PROC UCM steps on the log UK driver deaths, multiplied by c, whose searches end near a
// variance's bound 0: the estimates are those of the maximum of the likelihood in every unit of
// the series (variances times c^2, the log likelihood shifted by -(n - d) log c), a variance
// whose maximum is on its bound is shown there without a standard error, and a variance whose
// maximum is inside, close to the bound, is found there. The numbers are those of ucm_variance_bounds_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/procs/program_run_fixture.h"

namespace {

namespace fs = std::filesystem;

using procs_test::tableRows;

// n - d: 192 months less the level, eleven season states and the law's coefficient.
constexpr double kEffectiveObservations = 179.0;

class UcmVarianceBoundsRunTest : public procs_test::ProgramRunFixture {
 protected:
  UcmVarianceBoundsRunTest() : ProgramRunFixture("tm-variance-bounds") {}

  // examples/data/ukdriverdeaths_month.csv with its column logdeaths multiplied by c, as uk.csv.
  void writeScaled(double c) {
    std::ifstream in(fs::path(TM_TEST_DATA_DIR) / "../../examples/data/ukdriverdeaths_month.csv");
    std::ofstream out(folder_ / "uk.csv");
    std::string line;
    std::getline(in, line);
    out << line << '\n';
    while (std::getline(in, line)) {
      std::vector<std::string> cells;
      std::stringstream row(line);
      for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
      while (cells.size() < 5) cells.emplace_back();
      if (!cells[2].empty()) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", std::stod(cells[2]) * c);
        cells[2] = text;
      }
      out << cells[0] << ',' << cells[1] << ',' << cells[2] << ',' << cells[3] << ',' << cells[4]
          << '\n';
    }
  }

  struct Fit {
    std::vector<std::vector<std::string>> estimates;  // Final Estimates rows, split on blanks
    double logLikelihood = NAN;
  };

  Fit fit(double c, const std::string& statements) {
    writeScaled(c);
    listing_.str("");
    log_.str("");
    const host::RunOutcome outcome =
        run("proc ucm data=t.uk; id date interval=month; model logdeaths; irregular; level;"
            " season length=12 type=trig; " +
            statements + " estimate; run;");
    EXPECT_EQ(outcome.steps.size(), 1u);
    if (!outcome.steps.empty()) {
      EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
    }
    Fit f;
    const std::string listing = listing_.str();
    f.estimates = tableRows(listing, "Final Estimates of the Free Parameters");
    const size_t at = listing.find("Full Log Likelihood");
    if (at != std::string::npos)
      f.logLikelihood = std::stod(listing.substr(at + std::string("Full Log Likelihood").size()));
    EXPECT_NE(listing.find("The optimization converged"), std::string::npos) << c;
    return f;
  }
};

// The row of `component` (its first cell); empty when missing.
std::vector<std::string> rowOf(const std::vector<std::vector<std::string>>& rows,
                               const std::string& component) {
  for (const auto& r : rows)
    if (!r.empty() && r[0] == component) return r;
  return {};
}

// Cells of a variance row: component, "Error", "Variance", estimate, standard error, t, p.
constexpr size_t kEstimate = 3, kStandardError = 4, kTValue = 5;

const double kScales[] = {1.0, 1e-3, 0.1};

// A random-walk coefficient on the law: its variance's maximum is on the bound 0, where the
// derivative of the log likelihood is -1100 (the reference). The search reaches the bound in
// every unit; the law's row then has no standard error or t value. Raised to 1e-6 in the data's
// units, as the evaluation at the estimates once did, the variance is no estimate: at c = 1 the
// log likelihood is 186.4557 instead of 186.4568 and the row carries a standard error, at
// c = 0.001 the variance is 1 on the series' own scale and the log likelihood 47.8 below the
// maximum, at c = 0.1 0.115 below.
//
// The standard errors of the free variances are those of the information with the law's
// variance held on its bound (the reference's), in every unit: they scale as c^2. With the bound
// variance left in the information, its log coordinate's curvature and couplings, which depend
// on how near 0 the search stopped, moved them by 0.7% at c = 0.001 (the irregular's 5.8511e-10
// for 5.8123e-10) and 0.9% at c = 1000.
TEST_F(UcmVarianceBoundsRunTest, RandomCoefficientVarianceOnItsBoundInEveryUnit) {
  for (const double c : {1.0, 1e-3, 0.1, 1e3}) {
    SCOPED_TRACE(c);
    const Fit f = fit(c, "randomreg law;");
    EXPECT_NEAR(f.logLikelihood, 186.456788 - kEffectiveObservations * std::log(c), 1.5e-3);
    const struct {
      const char* component;
      double estimate, tolerance, standardError;
    } free[] = {{"Irregular", 0.0036361912, 1e-4, 5.81233469e-04},
                {"Level", 0.00047522348, 1e-4, 2.26837877e-04},
                {"Season", 6.6694493e-07, 1e-3, 1.23493979e-06}};
    for (const auto& e : free) {
      const auto row = rowOf(f.estimates, e.component);
      ASSERT_EQ(row.size(), 7u) << e.component;
      EXPECT_NEAR(std::stod(row[kEstimate]) / (c * c), e.estimate, e.tolerance * e.estimate)
          << e.component;
      ASSERT_NE(row[kStandardError], ".") << e.component;
      // Within the listing's digits and the differences the two Hessians are made of.
      EXPECT_NEAR(std::stod(row[kStandardError]) / (c * c), e.standardError,
                  3e-4 * e.standardError)
          << e.component;
    }
    const auto law = rowOf(f.estimates, "law");
    ASSERT_EQ(law.size(), 7u);
    EXPECT_LT(std::stod(law[kEstimate]), 1e-6 * 0.0036361912 * c * c);
    EXPECT_EQ(law[kStandardError], ".");
    EXPECT_EQ(law[kTValue], ".");
  }
}

// The law through a denominator, x_t = d x_(t-1) + w law_t from x_0 = 0: the season's variance
// has its maximum inside (4.53e-7 of the series squared, the log likelihood 187.3202), though
// the likelihood rises by only 0.085 from the season's bound, where its derivative is +4.07e5.
// Near the bound the search's theta-gradient is below rounding; the search once stopped there
// at c = 1, reported as converged with the season's variance 1.3e-15 (log likelihood 187.2351),
// and found the maximum at c = 1e6 only.
TEST_F(UcmVarianceBoundsRunTest, SeasonVarianceMaximumInsideInEveryUnit) {
  for (const double c : kScales) {
    SCOPED_TRACE(c);
    const Fit f = fit(c, "tf law / num=0 den=1 tfstart=0;");
    EXPECT_NEAR(f.logLikelihood, 187.320222 - kEffectiveObservations * std::log(c), 1.5e-3);
    const struct {
      const char* component;
      double estimate, tolerance;
    } variances[] = {{"Irregular", 0.0036507566, 1e-4},
                     {"Level", 0.00047035251, 1e-4},
                     {"Season", 4.5338732e-07, 1e-3}};
    for (const auto& e : variances) {
      const auto row = rowOf(f.estimates, e.component);
      ASSERT_EQ(row.size(), 7u) << e.component;
      EXPECT_NEAR(std::stod(row[kEstimate]) / (c * c), e.estimate, e.tolerance * e.estimate)
          << e.component;
      EXPECT_NE(row[kStandardError], ".") << e.component;
    }
    std::vector<std::string> coefficient, denominator;
    for (const auto& r : f.estimates) {
      if (r.size() == 6 && r[0] == "law" && r[1] == "Coefficient") coefficient = r;
      if (r.size() == 6 && r[0] == "law" && r[1] == "Denominator_1") denominator = r;
    }
    ASSERT_FALSE(coefficient.empty());
    ASSERT_FALSE(denominator.empty());
    EXPECT_NEAR(std::stod(coefficient[2]) / c, -0.29820897, 1e-4);
    EXPECT_NEAR(std::stod(denominator[2]), -0.33050182, 1e-4);
  }
}

// The seat-belt law itself (0 until January 1983, then 1; 204 months) multiplied by c, with an
// irregular and a level: the maximum has the irregular on its bound 0, where the series is its
// random-walk level, so the level's variance is that of the 203 differences, c^2 / 203 (one of
// them is c), and with the irregular held its standard error is that of a normal variance from
// 203 observations, c^2 / 203 sqrt(2 / 203). With the irregular left in the information it was
// 0.000512646 at c = 1 (4.8% high).
TEST_F(UcmVarianceBoundsRunTest, LevelOfAStepWithTheIrregularOnItsBoundInEveryUnit) {
  for (const double c : {1.0, 1e-3, 1e3}) {
    SCOPED_TRACE(c);
    std::ifstream in(fs::path(TM_TEST_DATA_DIR) / "../../examples/data/ukdriverdeaths_month.csv");
    std::ofstream out(folder_ / "law.csv");
    std::string line;
    std::getline(in, line);
    out << "date,law\n";
    while (std::getline(in, line)) {
      std::vector<std::string> cells;
      std::stringstream row(line);
      for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", std::stod(cells[3]) * c);
      out << cells[0] << ',' << text << '\n';
    }
    out.close();
    listing_.str("");
    const host::RunOutcome outcome = run(
        "proc ucm data=t.law; id date interval=month; model law; irregular; level; estimate; run;");
    ASSERT_EQ(outcome.steps.size(), 1u);
    EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
    const auto rows = tableRows(listing_.str(), "Final Estimates of the Free Parameters");
    const auto irregular = rowOf(rows, "Irregular"), level = rowOf(rows, "Level");
    ASSERT_EQ(irregular.size(), 7u) << listing_.str();
    ASSERT_EQ(level.size(), 7u) << listing_.str();
    EXPECT_EQ(irregular[kStandardError], ".");
    const double variance = c * c / 203.0;
    EXPECT_NEAR(std::stod(level[kEstimate]), variance, 1e-5 * variance);
    const double standardError = variance * std::sqrt(2.0 / 203.0);
    EXPECT_NEAR(std::stod(level[kStandardError]), standardError, 1e-4 * standardError);
  }
}

}  // namespace
