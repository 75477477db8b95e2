// The holdout on which the automatic forecast compares the diagnosed candidates: the season (six
// periods without one) while the fits keep at least twelve observations, less below that.
#include <gtest/gtest.h>

#include "cli/diagnose_command.h"

namespace {

TEST(SelectionHoldout, ShrinksSoTheFitsKeepTwelveObservations) {
  struct Case {
    int64_t observations;
    int32_t season;
    int64_t holdout;
  };
  const Case cases[] = {
      {100, 1, 6}, {18, 1, 6}, {17, 1, 5}, {14, 1, 2},  {12, 1, 0},  {5, 1, 0},
      {144, 12, 12}, {30, 12, 12}, {20, 12, 8}, {16, 4, 4}, {14, 4, 2}, {-1, 1, 6},
      {-1, 12, 12}, {40, 0, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::selectionHoldout(c.observations, c.season), c.holdout)
        << c.observations << " observations, season " << c.season;
  }
}

}  // namespace
