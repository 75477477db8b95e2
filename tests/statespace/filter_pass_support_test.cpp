// The value counts of an observation layout: the p_t of its time points summed, by hand.
#include "statespace/filter_pass_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueCountTest, SumsTheSeriesCountsOfTheFirstTimePoints) {
  FilterObsLayout constant{};
  constant.n = 4;
  constant.h = 2;
  constant.constantCount = 3;
  const int32_t counts[6] = {1, 0, 2, 3, 1, 1};
  FilterObsLayout varying = constant;
  varying.varyingCounts = 1;
  varying.counts = counts;
  const struct {
    const FilterObsLayout* layout;
    int64_t times, values;
  } cases[] = {{&constant, 0, 0},  {&constant, 4, 12}, {&constant, 6, 18},
               {&constant, 9, 18}, {&constant, -1, 0}, {&varying, 3, 3},
               {&varying, 4, 6},   {&varying, 6, 8},   {&varying, 7, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(ssnValueCount(c.layout, c.times), c.values)
        << c.times << " " << c.layout->varyingCounts;
}

}  // namespace
