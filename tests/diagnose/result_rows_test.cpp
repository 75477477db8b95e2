// Tests of what the families share for their tables and settings: the text tables, the test
// code map, the ascending sort with its tags, named table entries, the settings builders'
// derived values (closed forms), and the model codes of each family.
#include "diagnose/result_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "diagnose/model_codes.h"
#include "diagnose/settings_builders.h"
#include "host/host_fixture.h"
#include "runtime/missing.h"

namespace {

TEST(ResultTextsTest, CodesGiveTheirTexts) {
  struct Case {
    int32_t code;
    std::u16string_view text;
  };
  // The three lookups treat unlisted codes differently: a failure reason falls back to "Unknown",
  // a model name to "UNKNOWN", while the yes/no text gives an empty string for -1 and "Error" for
  // 2.
  for (const Case& c : {Case{0, u"OK"}, Case{-72, u"Collinearity"}, Case{-88, u"Improper Value"},
                        Case{-991, u"Lack of Memory"}, Case{-79, u"Unknown"}, Case{5, u"Unknown"}})
    EXPECT_EQ(dgFailureReasonText(c.code), c.text) << c.code;
  for (const Case& c : {Case{0, u"NONE"}, Case{3, u"DAMPTREND"}, Case{7, u"WINTERS"},
                        Case{10, u"BESTS"}, Case{11, u"UNKNOWN"}, Case{-1, u"UNKNOWN"}})
    EXPECT_EQ(dgEsmModelName(c.code), c.text) << c.code;
  for (const Case& c : {Case{0, u"NO"}, Case{1, u"YES"}, Case{-1, u""}, Case{2, u"Error"}})
    EXPECT_EQ(dgYesNoText(c.code), c.text) << c.code;
  // The map is not monotone (2 gives 3, but 8 gives 2), so each pair is spelled out. The odd code
  // 1, the 14 past the even run and the negative -2 all land on 1, a result none of the even codes
  // 0 to 12 gives.
  const int32_t from[] = {0, 2, 4, 6, 8, 10, 12, 1, 14, -2};
  const int32_t to[] = {0, 3, 4, 7, 2, 5, 6, 1, 1, 1};
  for (size_t i = 0; i < std::size(from); ++i) EXPECT_EQ(dgMapTestCode(from[i]), to[i]) << from[i];
}

TEST(SortByValueTest, SortsValuesAndCarriesTheirTags) {
  // Each tag is ten times its value, so a tag left behind by a swap shows at once.
  double small[] = {3, 1, 2};
  int32_t smallTags[] = {30, 10, 20};
  dgSortByValue(3, small, smallTags);
  EXPECT_EQ(std::vector<double>(small, small + 3), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(std::vector<int32_t>(smallTags, smallTags + 3), (std::vector<int32_t>{10, 20, 30}));

  // Long arrays with many ties go through the partitioning: every tag stays with its value.
  std::mt19937 generator(4);
  // Only 21 distinct values can be drawn, so sizes 41 and 500 must contain ties.
  std::uniform_int_distribution<int> pick(0, 20);
  for (int n : {7, 8, 41, 500}) {
    std::vector<double> values(static_cast<size_t>(n));
    std::vector<int32_t> tags(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      values[static_cast<size_t>(i)] = pick(generator);
      // The tag is the element's original index, which lets the check below look its value up in
      // the unsorted copy. Tied elements may come out in any order, so stability is not required.
      tags[static_cast<size_t>(i)] = i;
    }
    const std::vector<double> original = values;
    dgSortByValue(n, values.data(), tags.data());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << n;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(original[static_cast<size_t>(tags[static_cast<size_t>(i)])],
                values[static_cast<size_t>(i)]);
    // The lookup above would still pass if one tag were repeated among equal values and another
    // lost; sorting the tags and comparing them with 0 to n-1 rules that out.
    std::vector<int32_t> seen = tags;
    std::sort(seen.begin(), seen.end());
    std::vector<int32_t> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(seen, all) << n;
  }
}

TEST(NamedEntryTest, NamesAreUniqueWithoutRegardToCase) {
  DiagResultTable table;
  const int32_t data = 7;
  EXPECT_EQ(dgTableAddNamed(&table, u"ESMINFO", -1, &data, sizeof data), 0);
  EXPECT_EQ(dgTableAddNamed(&table, u"esmInfo", -1, &data, sizeof data), -6);
  // A name of 32 characters is refused with -2, a different code from the -6 of a duplicate.
  const std::u16string longName(32, u'A');
  EXPECT_EQ(dgTableAddNamed(&table, longName.data(), 32, &data, sizeof data), -2);
  // A third spelling, matching neither call above, must still find the entry stored first.
  const DiagNamedEntry* entry = dgTableFindNamed(table, u"EsmInfo");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->data.size(), sizeof data);
}

TEST(SettingsBuildersTest, DerivedValuesFollowTheirFormulas) {
  DiagSessionState s;
  s.settings.seasonality = 12;
  s.series.season = 12;
  s.series.n = 57;
  s.series.holdout = 7;
  s.unitRootOptions.lagLimit = 12;
  s.unitRootOptions.testKind = 1;
  UnitRootSettings unitRoot;
  dgUnitRootSettings(s, &unitRoot);
  EXPECT_EQ(unitRoot.lag, 5);  // min(12, trunc(50 / 10))
  // The window runs from 7 to 57, a span of 50, the same count that caps the lag.
  EXPECT_EQ(unitRoot.start, 7);
  EXPECT_EQ(unitRoot.end, 57);
  EXPECT_EQ(unitRoot.testKind, 1);
  // A lag limit of 0 is taken literally, unlike a significance of 0, which counts as unset below.
  s.unitRootOptions.lagLimit = 0;
  dgUnitRootSettings(s, &unitRoot);
  EXPECT_EQ(unitRoot.lag, 0);
  // The block's level when it is one; its unset 0 (or a missing level) takes the session's.
  s.settings.significance = 0.01;
  const std::pair<double, double> levels[] = {{0.1, 0.1}, {0.0, 0.01}, {kRtMissing, 0.01}};
  for (const auto& [own, used] : levels) {
    s.unitRootOptions.significance = own;
    dgUnitRootSettings(s, &unitRoot);
    EXPECT_EQ(unitRoot.significance, used) << own;
  }
  // A season the series is too short for drops the seasonal tests.
  s.series.season = 1;
  dgUnitRootSettings(s, &unitRoot);
  EXPECT_EQ(unitRoot.testKind, 2);
  EXPECT_EQ(unitRoot.givenSeasonalD, 0);

  // The outlier significance is spread over the fit observations: 1 - (1 - a)^(1/m).
  s.series.n = 112;
  s.series.holdout = 12;
  s.series.maxOutliers = 2;
  s.arimaOptions.outlierMode = 2;
  s.arimaOptions.outlierSignificance = 0.05;
  RegressorSelectionSettings regressors;
  dgRegressorSettings(s, &regressors);
  EXPECT_NEAR(regressors.outliers.search.significance, 1.0 - std::pow(0.95, 0.01), 1e-15);
  EXPECT_EQ(regressors.outliers.mode, 2);
  // The requested mode is still 2; a limit of zero outliers overrides it.
  s.series.maxOutliers = 0;
  dgRegressorSettings(s, &regressors);
  EXPECT_EQ(regressors.outliers.mode, 0);  // no outliers allowed
}

// The explicit length matters: the codes fill all 18 characters and leave no room for a
// terminator.
std::string code18(const char code[18]) { return std::string(code, 18); }

TEST(ModelCodeTest, EachFamilyFillsItsPositions) {
  // One buffer serves every call, so a position that a later call failed to write would keep the
  // earlier digit and break the full comparison.
  char code[18];
  dgIdmModelCode(1, 0, 2, code);
  EXPECT_EQ(code18(code), "105211100000000000");

  EsmModel esm{};
  esm.modelCode = 7;  // WINTERS
  esm.transformCode = 1;
  dgEsmModelCode(esm, 1, 0, 2, code);
  EXPECT_EQ(code18(code), "104222120000000000");
  esm.modelCode = 1;  // SIMPLE
  esm.transformCode = 0;
  dgEsmModelCode(esm, 1, 0, 2, code);
  EXPECT_EQ(code18(code), "104211110000000000");
  // Compared with the two codes above, the fifth, sixth and eighth digits are 2 for WINTERS with a
  // transform, 1 for SIMPLE without one, and 0 here, where the choice is still open.
  esm.modelCode = 8;       // BEST: seasonal and trend undecided
  esm.transformCode = 10;  // AUTO: transform undecided
  dgEsmModelCode(esm, 1, 0, 2, code);
  EXPECT_EQ(code18(code), "104200100000000000");

  int32_t lags[] = {1, 12};
  SpecDifferencing differencing{0, 2, lags};
  ArimaxSeries series{};
  // The model reaches the differencing through pointers, so the later edits to these locals take
  // effect without rebuilding it.
  series.differencing = &differencing;
  ArimaxModel arima{};
  arima.series = &series;
  dgArimaModelCode(arima, 1, 0, 2, code);
  EXPECT_EQ(code18(code), "102202210000000000");
  // Three edits change three digits: one factor instead of two turns the fifth from 0 to 1, the
  // transform turns the eighth from 1 to 2, and the three inputs appear as 3 in the tenth.
  differencing.factorCount = 1;
  series.transform.code = 1;
  arima.inputCount = 3;
  dgArimaModelCode(arima, 1, 0, 2, code);
  EXPECT_EQ(code18(code), "102212220300000000");
}

}  // namespace
