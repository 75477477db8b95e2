// Whole PROC UCM steps on the quarterly airline passengers, multiplied by c, with a basic
// structural model whose irregular variance is near its bound 0: the first observation is then
// almost exact (v^2 / F of 2e10 in every unit), and the likelihood must still be that of the
// model, the normalized residual sum of squares a sum of squares, in every unit of the series.
// The numbers are those of ucm_near_exact_start_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/procs/program_run_fixture.h"

namespace {

namespace fs = std::filesystem;

using procs_test::tableRows;

constexpr double kEffectiveObservations = 42.0;  // 47 quarters less 5 diffuse states

class UcmNearExactStartRunTest : public procs_test::ProgramRunFixture {
 protected:
  UcmNearExactStartRunTest() : ProgramRunFixture("tm-near-exact-start") {}

  // examples/data/airline_fiscal.csv (date, passengers) with the passengers times c, as fq.csv.
  void writeScaled(double c) {
    std::ifstream in(fs::path(TM_TEST_DATA_DIR) / "../../examples/data/airline_fiscal.csv");
    std::ofstream out(folder_ / "fq.csv");
    std::string line;
    std::getline(in, line);
    out << line << '\n';
    while (std::getline(in, line)) {
      const size_t comma = line.find(',');
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", std::stod(line.substr(comma + 1)) * c);
      out << line.substr(0, comma) << ',' << text << '\n';
    }
  }

  // The listing's value of a row of the likelihood based fit statistics.
  static double statistic(const std::string& listing, const std::string& name) {
    const size_t at = listing.find(name);
    return at == std::string::npos ? NAN : std::stod(listing.substr(at + name.size()));
  }

  std::string runStep(const std::string& statements) {
    listing_.str("");
    log_.str("");
    const host::RunOutcome outcome =
        run("proc ucm data=t.fq; model passengers; " + statements + " estimate; run;");
    EXPECT_EQ(outcome.steps.size(), 1u);
    if (!outcome.steps.empty()) {
      EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
    }
    return listing_.str();
  }
};

std::string variance(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

const double kScales[] = {1.0, 1e3, 1e6};

// At irregular 7.67e-6, level 304.64, slope 5.776 and season 52.49 (times c^2) the log
// likelihood is -214.976955 - 42 log c and the normalized residual sum of squares 42.020568.
// At c = 1000 the likelihood pass took the first quarter into the sums whose difference is the
// residual (its diffuse row, unit-free, weighed against F in the data's unit, was not replaced)
// and lost it: -484.092 instead of -505.103, the sum of squares -36.36.
TEST_F(UcmNearExactStartRunTest, LikelihoodAtGivenVariancesInEveryUnit) {
  for (const double c : kScales) {
    SCOPED_TRACE(c);
    writeScaled(c);
    const double c2 = c * c;
    const std::string listing = runStep(
        "irregular variance=" + variance(7.67312264e-06 * c2) + " noest; level variance=" +
        variance(304.63995 * c2) + " noest; slope variance=" + variance(5.77641191 * c2) +
        " noest; season length=4 type=trig variance=" + variance(52.4855037 * c2) + " noest;");
    EXPECT_NEAR(statistic(listing, "Full Log Likelihood"),
                -214.976955 - kEffectiveObservations * std::log(c), 1.5e-3);
    EXPECT_NEAR(statistic(listing, "Normalized Residual Sum of Squares"), 42.020568, 1.5e-3);
  }
}

// The estimates: the irregular on its bound, the maximum -214.976834 - 42 log c with the level,
// slope and season variances 303.77, 5.943, 52.49 (times c^2). At c = 1000 the search climbed
// to -484.092, 21 above the maximum, where the likelihood pass lost the first quarter. The
// slope's variance is the least determined (t 0.5): along the ridge where the irregular goes to
// 0 the likelihood is flat to 1e-4 over 0.3% of it (the reference's filter gives -214.976910 at
// level 303.8497, slope 5.924946, season 52.49112, irregular 4.87e-3, and -214.976937 at
// 303.7398, 5.943908, 52.49449, 6.80e-3), and its profiled passes there carry the rounding of the
// almost exact first quarter, so it is checked to 5e-3.
TEST_F(UcmNearExactStartRunTest, EstimatesAreTheMaximumInEveryUnit) {
  for (const double c : kScales) {
    SCOPED_TRACE(c);
    writeScaled(c);
    const std::string listing =
        runStep("irregular; level; slope; season length=4 type=trig;");
    EXPECT_NEAR(statistic(listing, "Full Log Likelihood"),
                -214.976834 - kEffectiveObservations * std::log(c), 2e-3);
    EXPECT_NEAR(statistic(listing, "Normalized Residual Sum of Squares"), 42.0, 0.03);
    const auto rows = tableRows(listing, "Final Estimates of the Free Parameters");
    const struct {
      const char* component;
      double estimate, relative;
    } expected[] = {
        {"Level", 303.76754, 1e-3}, {"Slope", 5.9427703, 5e-3}, {"Season", 52.494466, 1e-3}};
    for (const auto& e : expected) {
      bool found = false;
      for (const auto& r : rows) {
        if (r.size() < 4 || r[0] != e.component) continue;
        found = true;
        EXPECT_NEAR(std::stod(r[3]) / (c * c), e.estimate, e.relative * e.estimate)
            << e.component;
      }
      EXPECT_TRUE(found) << e.component;
    }
  }
}

}  // namespace
