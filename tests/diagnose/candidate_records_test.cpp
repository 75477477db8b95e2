// Candidate records: failure flags from library codes, differencing lists and factor lists.
#include "diagnose/candidate_records.h"
#include "diagnose/candidate_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/missing.h"

namespace {

TEST(DiagnoseCandidateRecords, FailureCodesAndFlags) {
  struct Case {
    int32_t code;
    int32_t status;
    int flag;  // -1: none
    int32_t rowStatus;
  };
  const Case cases[] = {{1101, -991, 0, -991}, {2101, -500, 2, -2}, {2102, -500, 4, -70},
                        {2103, 0, 5, -76},     {2502, 0, 5, -76},   {2104, 0, 6, -6},
                        {2501, 0, 12, -8},     {2105, 0, -1, 0},    {2106, 0, -1, 0}};
  for (const Case& c : cases) {
    DiagFailureFlags flags;
    EXPECT_EQ(dgsArimaFailureCode(c.code, &flags), c.status) << c.code;
    for (int i = 0; i < 15; ++i) EXPECT_EQ(flags.flag[i], i == c.flag ? 1 : 0) << c.code;
    EXPECT_EQ(dgsFailureStatus(flags), c.rowStatus) << c.code;
  }
  // Copies keep the target's flags 7 to 10.
  DiagFailureFlags source;
  DiagFailureFlags target;
  source.flag[3] = source.flag[8] = source.flag[13] = 1;
  target.flag[9] = 1;
  dgsCopyFailureFlags(source, &target);
  EXPECT_EQ(target.flag[3], 1);
  EXPECT_EQ(target.flag[8], 0);
  EXPECT_EQ(target.flag[9], 1);
  EXPECT_EQ(target.flag[13], 1);
}

TEST(DiagnoseCandidateRecords, DifferenceLists) {
  struct Case {
    int32_t d, seasonalD;
    std::vector<int32_t> lags;
  };
  const Case cases[] = {{1, 1, {1, 12}}, {1, 0, {1}},  {2, 1, {1, 1}},
                        {2, 0, {1, 1}},  {0, 1, {12}}, {0, 0, {}}};
  for (const Case& c : cases) {
    DiagLagList list;
    ASSERT_EQ(dgsDifferenceList(c.d, c.seasonalD, 12, &list), 0);
    EXPECT_EQ(list.lags, c.lags) << c.d << c.seasonalD;
    EXPECT_EQ(list.view().lagCount, static_cast<int32_t>(c.lags.size()));
  }
}

TEST(DiagnoseCandidateRecords, FactorLists) {
  DiagFactorList list;
  const int32_t subset[2] = {1, 3};
  // Order 3 with three lags: 1, 2, 3; with two lags the given subset; then the seasonal factor.
  ASSERT_EQ(dgsCreateFactorList(3, 3, nullptr, 1, 1, nullptr, 12, &list), 0);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.lags[0], (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(list.lags[1], (std::vector<int32_t>{12}));
  EXPECT_TRUE(rtIsMissing(list.factors()[0].coefficients[2]));
  ASSERT_EQ(dgsCreateFactorList(3, 2, subset, 0, 0, nullptr, 12, &list), 0);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.lags[0], (std::vector<int32_t>{1, 3}));
  // A seasonal order of 2 pruned to one lag: lag 2s; pruned to kept multiples: those lags, never 0.
  ASSERT_EQ(dgsCreateFactorList(0, 0, nullptr, 2, 1, nullptr, 12, &list), 0);
  EXPECT_EQ(list.lags[0], (std::vector<int32_t>{24}));
  const int32_t kept[2] = {1, 3};
  ASSERT_EQ(dgsCreateFactorList(0, 0, nullptr, 3, 2, kept, 4, &list), 0);
  EXPECT_EQ(list.lags[0], (std::vector<int32_t>{4, 12}));
  ASSERT_EQ(dgsCreateFactorList(0, 0, nullptr, 3, 2, nullptr, 4, &list), 0);
  EXPECT_EQ(list.lags[0], (std::vector<int32_t>{8, 12}));
  ASSERT_EQ(dgsCreateFactorList(0, 0, nullptr, 0, 0, nullptr, 12, &list), 0);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.factors(), nullptr);
}

}  // namespace

namespace {

TEST(DiagnoseCandidateRecords, ModelSeriesBlanksTheHoldoutAndFillsOnRequest) {
  // 40 values with a gap: h = 4 leaves 36 values and 4 missing at the end; without the fill flag
  // the gap stays, with it the gap gets a value.
  std::vector<double> y(40);
  for (size_t t = 0; t < y.size(); ++t) y[t] = 1.0 + 0.1 * static_cast<double>(t);
  y[10] = kRtMissing;
  for (int32_t fill : {0, 1}) {
    std::vector<double> dependent(40, -1.0);
    dgsSetModelSeries(y.data(), 40, fill, 4, dependent.data());
    for (size_t t = 0; t < 36; ++t) {
      if (t != 10) {
        EXPECT_EQ(dependent[t], y[t]);
      }
    }
    EXPECT_EQ(rtIsMissing(dependent[10]), fill == 0);
    for (size_t t = 36; t < 40; ++t) EXPECT_TRUE(rtIsMissing(dependent[t]));
  }
}

TEST(DiagnoseCandidateRecords, OutlierColumns) {
  struct Case {
    int32_t kind;
    int64_t position;
    int64_t duration;
    std::vector<double> column;
  };
  const std::vector<Case> cases = {
      {1, 2, 0, {0, 0, 1, 0, 0}},  // additive outlier
      {2, 3, 0, {0, 0, 0, 1, 1}},  // level shift to the end
      {3, 1, 2, {0, 1, 1, 0, 0}},  // temporary level shift of two positions
      {3, 4, 3, {0, 0, 0, 0, 1}},  // cut at the end
      {2, 5, 0, {0, 0, 0, 0, 0}},  // past the end: nothing
      {3, 2, 0, {0, 0, 0, 0, 0}},  // empty duration: nothing
  };
  for (const Case& c : cases) {
    std::vector<double> column(5, 9.0);
    dgsOutlierColumn(c.kind, c.position, c.duration, 5, column.data());
    EXPECT_EQ(column, c.column) << c.kind << " " << c.position;
  }
}

TEST(DiagnoseCandidateRecords, EstimationOptions) {
  ArimaxEstimation options{};
  options.noLs = 1;
  options.noEst = 1;
  FitSpan span{};
  dgsInitEstimationOptions(&options, &span, 50, 1, 144, 12);
  EXPECT_EQ(options.method, 1);
  EXPECT_EQ(options.maxIter, 50);
  EXPECT_EQ(options.noEst, 0);
  EXPECT_EQ(options.noLs, 1);
  EXPECT_EQ(options.converge, 0.001);
  EXPECT_EQ(options.delta, 0.001);
  EXPECT_EQ(options.gridVal, 0.005);
  EXPECT_EQ(options.singular, 1e-7);
  EXPECT_EQ(span.start, 0);
  EXPECT_EQ(span.end, 144);
  EXPECT_EQ(span.lead, 12);
}

TEST(DiagnoseCandidateRecords, CandidateCopy) {
  DiagCandidate source;
  source.search.fitLength = 100;
  source.outlierSignificance = 0.05;
  DifferencingDecision decision;
  decision.d = 1;
  decision.seasonalD = 1;
  decision.chosenByCount = 1;
  dgsDifferenceList(1, 1, 12, &decision.differencing);
  DiagCandidate target;
  dgsCopyCandidate(&target, source, &decision, nullptr, DiagTransform{10, 0.0, 2});
  // 1 - 0.95^(1/100), from mpmath: 1 - mpf('0.95')**(mpf(1)/100) = 0.000512801416262292
  EXPECT_NEAR(target.outlierSignificance, 0.000512801416262, 1e-11);
  EXPECT_EQ(target.d, 1);
  EXPECT_EQ(target.seasonalD, 1);
  EXPECT_EQ(target.search.seasonalResidual, 1);
  EXPECT_EQ(target.search.differencing.lags, (std::vector<int32_t>{1, 12}));
  EXPECT_EQ(target.search.transform.code, 0);  // unresolved AUTO: NONE
  EXPECT_EQ(target.search.transform.option, 2);
  // In place the adjustment applies again; the test's choice gives the transform.
  dgsCopyCandidate(&target, target, nullptr, nullptr, DiagTransform{1, 0.0, 1});
  EXPECT_NEAR(target.outlierSignificance, 1.0 - std::pow(1.0 - 0.000512801416262, 0.01), 1e-12);
  EXPECT_EQ(target.d, 0);
  EXPECT_EQ(target.search.differencing.lags.size(), 2u);  // the list stays without a decision
  EXPECT_EQ(target.search.transform.code, 1);
  // A given transform wins over the test's choice.
  const DiagTransform sqrtTransform{2, 0.0, 2};
  dgsCopyCandidate(&target, source, nullptr, &sqrtTransform, DiagTransform{1, 0.0, 1});
  EXPECT_EQ(target.search.transform.code, 2);
}

}  // namespace
