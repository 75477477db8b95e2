// The additive-outlier and maximal-shock summaries of the stored-model path on its per-time
// results: the Nile local level model's auxiliary residuals from an independent numpy filter
// and smoother (ssm_nile_auxiliary.h), and hand-made statistics with ties. Expected rows from
// the same numpy script, p-values from scipy.stats.chi2.sf:
//   AO (u/D)^2 D: 1913 9.235664163048332 (p 0.0023734629665887186), next 1877 6.2747668678969335
//     (p 0.012246923246617133, not significant at 0.01);
//   shock r^2/N, listed one time point later: 1899 10.456904535601906 (p 0.001221918652559281),
//     1897 6.965085993116558 (0.008311543822674737), 1898 6.678975560814014
//     (0.009755667672619811), 1900 4.3663336327906155 (0.03665578011111316).
// sf(9, 1) = 0.0026998, sf(8, 1) = 0.0046777, sf(7.5, 1) = 0.0061699, sf(7, 1) = 0.0081509.
#include "procs/statespace/stored/run_shock_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/output/table_conventions.h"
#include "ssm_nile_auxiliary.h"
#include "ssm_run_out_fixture.h"

namespace ssm_test {
namespace {

struct NileRun : RunOutFixture {
  NileRun() : RunOutFixture(100, 1) {
    responses[0].name = exeSymbol("flow");
    ao.assign(kNileAoEstimate, kNileAoEstimate + 100);
    aoVariance.assign(kNileAoVariance, kNileAoVariance + 100);
    shock.assign(kNileShock, kNileShock + 100);
    bind();
    std::vector<double> years;
    for (int32_t t = 0; t < 100; ++t) years.push_back(1871 + t);
    withIds(years, "year", "F", 4);
  }
};

TEST(SspRunShockSummaries, NileAgainstNumpy) {
  NileRun f;
  ssm::sspTabAoSummary(f.context, ssm::sspRunShockSummaryInput(f.context, f.run));
  ssm::sspTabMaxShockSummary(f.context, ssm::sspRunShockSummaryInput(f.context, f.run));
  // 100 rows at 1 percent: one row each.
  ASSERT_TRUE(f.has("AOSummary"));
  EXPECT_EQ(f.table("AOSummary").columnNames,
            (std::vector<std::string>{"Obs", "Time", "Name", "Estimate", "StdErr", "ChiSq",
                                      "ProbChiSq"}));
  EXPECT_EQ(f.column("AOSummary", "Obs"), (std::vector<std::string>{"43"}));
  EXPECT_EQ(f.number("AOSummary", 0, "Time"), 1913);
  EXPECT_EQ(f.column("AOSummary", "Name"), (std::vector<std::string>{"flow"}));
  EXPECT_NEAR(f.number("AOSummary", 0, "Estimate"), -406.021155372958, 1e-3);
  EXPECT_NEAR(f.number("AOSummary", 0, "StdErr"), 133.6025036102067, 1e-3);
  EXPECT_NEAR(f.number("AOSummary", 0, "ChiSq"), 9.235664163048332, 1e-4);
  EXPECT_NEAR(f.number("AOSummary", 0, "ProbChiSq"), 0.0023734629665887186, 1e-4);

  ASSERT_TRUE(f.has("MaximalShockSummary"));
  EXPECT_EQ(f.table("MaximalShockSummary").columnNames,
            (std::vector<std::string>{"Obs", "Time", "ChiSq", "DF", "ProbChiSq"}));
  // The level break of 1899: the statistic of time point 28 (0-based) shown at 1899.
  EXPECT_EQ(f.column("MaximalShockSummary", "Obs"), (std::vector<std::string>{"29"}));
  EXPECT_EQ(f.number("MaximalShockSummary", 0, "Time"), 1899);
  EXPECT_NEAR(f.number("MaximalShockSummary", 0, "ChiSq"), 10.456904535601906, 1e-4);
  EXPECT_EQ(f.column("MaximalShockSummary", "DF"), (std::vector<std::string>{"1"}));
  EXPECT_NEAR(f.number("MaximalShockSummary", 0, "ProbChiSq"), 0.001221918652559281, 1e-4);
}

TEST(SspRunShockSummaries, NileWiderLimitsSkipTheInsignificant) {
  // 5 percent of 100 rows: five candidates each; only the significant ones are listed, in
  // decreasing order, and the peak form of the main path does not apply.
  NileRun f;
  f.context.decls.aoMaxPct = f.context.decls.breakMaxPct = 5.0;
  f.context.options.breakPeaks = 1;
  ssm::sspTabAoSummary(f.context, ssm::sspRunShockSummaryInput(f.context, f.run));
  ssm::sspTabMaxShockSummary(f.context, ssm::sspRunShockSummaryInput(f.context, f.run));
  EXPECT_EQ(f.column("AOSummary", "Obs"), (std::vector<std::string>{"43"}));
  EXPECT_EQ(f.column("MaximalShockSummary", "Obs"), (std::vector<std::string>{"29", "27", "28"}));
  EXPECT_NEAR(f.number("MaximalShockSummary", 2, "ChiSq"), 6.678975560814014, 1e-4);
  // At 5 percent the fourth (1900, p 0.0367) is still out, the AO of 1877 (p 0.0122) in.
  NileRun g;
  g.context.decls.aoMaxPct = g.context.decls.breakMaxPct = 5.0;
  g.context.decls.aoAlpha = g.context.decls.breakMaxAlpha = 0.05;
  ssm::sspTabAoSummary(g.context, ssm::sspRunShockSummaryInput(g.context, g.run));
  ssm::sspTabMaxShockSummary(g.context, ssm::sspRunShockSummaryInput(g.context, g.run));
  EXPECT_EQ(g.column("AOSummary", "Time").at(1), "1877");
  EXPECT_EQ(g.column("MaximalShockSummary", "Obs"),
            (std::vector<std::string>{"29", "27", "28", "30", "46"}));
}

TEST(SspRunAoSummary, TiesAndTwoStrainedResponsesAtOneRow) {
  // 300 rows, two responses; at most min(ceil(6), 5) = 5 rows. y1 and y2 tie at row 10 (9
  // each); row 40 has y1 = 8 and y2 = 7.5, each listed under its own candidate; y1 has 7 at
  // row 20. A value with variance 0 or a missing estimate never enters.
  RunOutFixture f(300, 2);
  f.context.decls.aoMaxPct = 2.0;
  f.ao[10 * 2] = 3.0;
  f.ao[10 * 2 + 1] = -3.0;
  f.ao[40 * 2] = std::sqrt(8.0);
  f.ao[40 * 2 + 1] = std::sqrt(7.5);
  f.ao[20 * 2] = std::sqrt(7.0);
  f.ao[50 * 2] = 100.0;
  f.aoVariance[50 * 2] = 0.0;
  f.ao[60 * 2 + 1] = ssm::sspOutMissing();
  f.aoVariance[70 * 2] = ssm::sspOutMissing();
  f.ao[70 * 2] = 50.0;
  ssm::sspTabAoSummary(f.context, ssm::sspRunShockSummaryInput(f.context, f.run));
  ASSERT_TRUE(f.has("AOSummary"));
  EXPECT_EQ(f.column("AOSummary", "Obs"),
            (std::vector<std::string>{"11", "11", "41", "41", "21"}));
  EXPECT_EQ(f.column("AOSummary", "Name"),
            (std::vector<std::string>{"y1", "y2", "y1", "y2", "y1"}));
  EXPECT_NEAR(f.number("AOSummary", 3, "ChiSq"), 7.5, 1e-9);
  EXPECT_NEAR(f.number("AOSummary", 3, "ProbChiSq"), 0.0061699, 1e-4);
  // Without a time ID there is no Time column.
  EXPECT_EQ(f.table("AOSummary").columnNames.at(1), "Name");
}

TEST(SspRunShockSummaries, NothingToShow) {
  struct Case {
    const char* what;
    void (*set)(RunOutFixture&);
  };
  const Case cases[] = {
      {"no-print", [](RunOutFixture& f) { f.context.options.noPrint = 1; }},
      {"a percentage of 0",
       [](RunOutFixture& f) { f.context.decls.aoMaxPct = f.context.decls.breakMaxPct = 0.0; }},
      {"every statistic missing or not positive",
       [](RunOutFixture& f) {
         for (double& s : f.shock) s = -1.0;
         f.shock[3] = ssm::sspOutMissing();
         for (double& v : f.aoVariance) v = 0.0;
       }},
      {"no results", [](RunOutFixture& f) { f.run.results = nullptr; }},
      {"results not one value per response and row",
       [](RunOutFixture& f) { f.results.valueCount = 7; }},
  };
  for (const Case& k : cases) {
    RunOutFixture f(200, 1);
    f.shock[10] = 50.0;
    f.ao[10] = 50.0;
    k.set(f);
    ssm::sspTabAoSummary(f.context, ssm::sspRunShockSummaryInput(f.context, f.run));
    ssm::sspTabMaxShockSummary(f.context, ssm::sspRunShockSummaryInput(f.context, f.run));
    EXPECT_FALSE(f.has("AOSummary")) << k.what;
    if (std::string(k.what) != "results not one value per response and row") {
      EXPECT_FALSE(f.has("MaximalShockSummary")) << k.what;
    }
  }
  // One time point: no shock summary, while the outlier summary does not depend on it.
  RunOutFixture one(1, 1);
  one.shock[0] = 100.0;
  one.ao[0] = 100.0;
  ssm::sspTabAoSummary(one.context, ssm::sspRunShockSummaryInput(one.context, one.run));
  ssm::sspTabMaxShockSummary(one.context, ssm::sspRunShockSummaryInput(one.context, one.run));
  EXPECT_FALSE(one.has("MaximalShockSummary"));
  EXPECT_TRUE(one.has("AOSummary"));
  // A largest statistic whose p-value equals the level: the table, without rows.
  RunOutFixture edge(200, 1);
  edge.shock[10] = 9.0;
  edge.ao[10] = 3.0;
  edge.context.decls.breakMaxAlpha = edge.context.decls.aoAlpha = ssm::sspChiSqPValue(9.0, 1);
  ssm::sspTabAoSummary(edge.context, ssm::sspRunShockSummaryInput(edge.context, edge.run));
  ssm::sspTabMaxShockSummary(edge.context, ssm::sspRunShockSummaryInput(edge.context, edge.run));
  EXPECT_TRUE(edge.table("AOSummary").rows.empty());
  EXPECT_TRUE(edge.table("MaximalShockSummary").rows.empty());
  // The first time point's statistic is shown at the second; the last one's never.
  RunOutFixture f(150, 1);
  f.shock[0] = 20.0;
  f.shock[149] = 90.0;
  ssm::sspTabMaxShockSummary(f.context, ssm::sspRunShockSummaryInput(f.context, f.run));
  EXPECT_EQ(f.column("MaximalShockSummary", "Obs"), (std::vector<std::string>{"2"}));
}

}  // namespace
}  // namespace ssm_test
