// Outlier names and regressors: every name the diagnosis writes reads back as the outlier it was
// written for, in either case; names that are not an outlier's read as none; the columns put
// their ones where the kinds say.
#include "runtime/outlier_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OutlierEventTest, NamesReadBackAsTheirOutliers) {
  const struct {
    RtOutlierEvent outlier;
    const char16_t* name;
  } cases[] = {
      {{kRtOutlierAdditive, 43, 0}, u"AO43OBS"},
      {{kRtOutlierLevelShift, 1, 0}, u"LS1OBS"},
      {{kRtOutlierTemporaryShift, 120, 4}, u"TLS120_4OBS"},
      {{kRtOutlierAdditive, 123456789012, 0}, u"AO123456789012OBS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtOutlierEventName(c.outlier), c.name);
    RtOutlierEvent back{};
    ASSERT_TRUE(rtParseOutlierEventName(c.name, &back));
    EXPECT_EQ(back.kind, c.outlier.kind);
    EXPECT_EQ(back.observation, c.outlier.observation);
    EXPECT_EQ(back.duration, c.outlier.kind == kRtOutlierTemporaryShift ? c.outlier.duration : 0);
  }
  RtOutlierEvent lower{};
  ASSERT_TRUE(rtParseOutlierEventName(u"tls7_2obs", &lower));
  EXPECT_EQ(lower.kind, kRtOutlierTemporaryShift);
  EXPECT_EQ(lower.observation, 7);
  EXPECT_EQ(lower.duration, 2);
}

TEST(OutlierEventTest, OtherNamesAreNoOutliers) {
  for (const char16_t* name : {u"", u"AO", u"AOOBS", u"AO0OBS", u"AO043OBS", u"AO43", u"AO43OB",
                               u"AO43OBSX", u"AO-4OBS", u"XX43OBS", u"TLS43OBS", u"TLS43_OBS",
                               u"TLS43_0OBS", u"LS43_4OBS", u"AO1234567890123456789OBS", u"gas"}) {
    RtOutlierEvent e{kRtOutlierLevelShift, 9, 9};
    EXPECT_FALSE(rtParseOutlierEventName(name, &e)) << std::u16string(name).size();
    EXPECT_EQ(e.kind, kRtOutlierLevelShift);  // untouched
    EXPECT_EQ(e.observation, 9);
  }
  // Nothing to name: an unknown kind, no observation, a temporary shift without duration.
  EXPECT_TRUE(rtOutlierEventName({4, 3, 0}).empty());
  EXPECT_TRUE(rtOutlierEventName({kRtOutlierAdditive, 0, 0}).empty());
  EXPECT_TRUE(rtOutlierEventName({kRtOutlierTemporaryShift, 3, 0}).empty());
}

TEST(OutlierEventTest, ColumnsByKind) {
  const struct {
    int32_t kind;
    int64_t position;
    int64_t duration;
    std::vector<double> column;
  } cases[] = {
      {kRtOutlierAdditive, 2, 0, {0, 0, 1, 0, 0}},
      {kRtOutlierLevelShift, 2, 0, {0, 0, 1, 1, 1}},
      {kRtOutlierLevelShift, 0, 0, {1, 1, 1, 1, 1}},
      {kRtOutlierTemporaryShift, 1, 2, {0, 1, 1, 0, 0}},
      {kRtOutlierTemporaryShift, 3, 5, {0, 0, 0, 1, 1}},  // cut at the end
      {kRtOutlierAdditive, 5, 0, {0, 0, 0, 0, 0}},        // beyond the end
      {kRtOutlierLevelShift, -1, 0, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<double> column(5, 7.0);
    rtOutlierColumn(c.kind, c.position, c.duration, 5, column.data());
    EXPECT_EQ(column, c.column) << c.kind << " " << c.position;
  }
}

}  // namespace
