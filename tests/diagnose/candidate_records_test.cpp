// Candidate records: failure flags from library codes, differencing lists and factor lists.
#include "diagnose/candidate_records.h"

#include <gtest/gtest.h>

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
