// The stored-model path (VXCMP$) against the main path on a DISTRIBUTEd response: the quarterly
// totals of a monthly flow (a random walk level plus white noise) observed at the quarters' ends,
// the start flag opening every quarter. Both paths must use the same eight values, give the same
// diffuse likelihood and the same OUT= columns to 1e-8; the smoothed running total (SM_y) of
// both is checked against the generalized least squares solution of the same model
// (tests/e2e/run_ssm_aggregate_reference.py, /usr/bin/python3 with numpy).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/listing_text.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredDistributeTest : public FitCommandTest {
 protected:
  static std::vector<double> rowValues(const std::string& out, const std::string& label) {
    return test_support::listingRowValues(out, label);
  }
  static std::vector<std::string> tables(const std::string& out, const std::string& title) {
    return test_support::listingTables(out, title);
  }
};

TEST_F(RunSsmStoredDistributeTest, StoredPathFiltersADistributedResponseAsTheMainPath) {
  const double y[] = {29.663819, 28.725858, 26.580611, 26.344358,
                      29.036077, 28.673004, 29.587063, 28.736702};
  std::string csv = "t,f,y\n";
  for (int t = 1; t <= 24; ++t)
    csv += std::to_string(t) + "," + (t % 3 == 1 ? "1" : "0") + "," +
           (t % 3 == 0 ? std::to_string(y[t / 3 - 1]) : std::string(".")) + "\n";
  write("agg.csv", csv);
  const auto step = [](const std::string& options, const std::string& out) {
    return "proc ssm data=g.agg" + options +
           ";\ntrend lv(rw) variance=0.25; irregular wn variance=0.09;\n"
           "model y = lv wn / distribute(start=f);\noutput out=g." +
           out + ";\nrun;\n";
  };
  const RunResult run = runTidemark(
      "run " + write("agg.tm", "libname g '" + folder_.string() + "';\n" +
                                   step(" vxcmp$", "stored") + step("", "main")));
  const std::string& out = run.output;
  ASSERT_EQ(run.exitCode, 0) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;

  // The stored-model step comes first, the main path's second.
  const std::vector<double> used = rowValues(out, "Non-Missing Response Values Used");
  ASSERT_EQ(used.size(), 2u) << out;
  EXPECT_EQ(used[0], 8);
  EXPECT_EQ(used[1], 8);
  const std::vector<double> diffuse = rowValues(out, "Diffuse Log Likelihood");
  ASSERT_EQ(diffuse.size(), 2u) << out;
  EXPECT_NEAR(diffuse[0], diffuse[1], 1e-8 * std::fabs(diffuse[1]));
  // The same GLS model: -(6 log 2 pi + log|V| + log|H1' V^-1 H1| + r' V^-1 r) / 2 with the GLS
  // residuals r = y - H1 beta-hat (8 values less the 2 diffuse elements in the constant).
  EXPECT_NEAR(diffuse[1], -12.938209611363737, 1e-7);

  // The aggregate table of both steps lists the same numbers.
  const std::vector<std::string> aggregate = tables(out, "Smoothed Aggregate of y");
  ASSERT_EQ(aggregate.size(), 2u) << out;
  EXPECT_EQ(aggregate[0], aggregate[1]);

  const host::DataSet stored = read(path("stored.csv")), main = read(path("main.csv"));
  ASSERT_EQ(stored.rowCount, 24);
  ASSERT_EQ(stored.rowCount, main.rowCount);
  ASSERT_EQ(stored.columns.size(), main.columns.size());
  for (const host::DataColumn& m : main.columns) {
    const host::DataColumn* s = stored.find(m.name);
    ASSERT_NE(s, nullptr) << m.name;
    ASSERT_EQ(s->values.size(), m.values.size()) << m.name;
    for (size_t i = 0; i < m.values.size(); ++i) {
      if (std::isnan(m.values[i]))
        EXPECT_TRUE(std::isnan(s->values[i])) << m.name << " " << i + 1;
      else
        EXPECT_NEAR(s->values[i], m.values[i], 1e-8 * std::max(1.0, std::fabs(m.values[i])))
            << m.name << " " << i + 1;
    }
  }

  // The smoothed running total of both paths against the least squares solution.
  struct Row {
    int obs;
    double aggregate, stdErr;
  };
  const Row rows[] = {{1, 10.320234629747041, 1.4352340403042008},
                      {2, 19.992026814873523, 0.7053185008292211},
                      {3, 29.663819000000004, 0},
                      {5, 19.315822316997405, 0.4067188069442587},
                      {13, 9.511012346490904, 0.3880461668027378},
                      {23, 19.221654148318443, 0.421270602190742},
                      {24, 28.73670200000001, 0}};
  for (const host::DataSet* set : {&stored, &main}) {
    const host::DataColumn* total = set->find("SM_y");
    const host::DataColumn* stdErr = set->find("SESM_y");
    ASSERT_NE(total, nullptr);
    ASSERT_NE(stdErr, nullptr);
    for (const Row& e : rows) {
      EXPECT_NEAR(total->values[e.obs - 1], e.aggregate, 1e-7) << e.obs;
      EXPECT_NEAR(stdErr->values[e.obs - 1], e.stdErr, 1e-7) << e.obs;
    }
  }
}

}  // namespace
