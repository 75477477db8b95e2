// The copies of a STATE block's covariance along its states: a block of order k is repeated once
// per pair of states a kind lays out for each of its series, so the copies times k are the
// block's states. A trigonometric season of length s with harmonics j has two states per
// harmonic, one for j = s / 2 when s is even: all harmonics of s = 12 give s - 1 = 11 states,
// of s = 7 give 6; a cycle has two, the other kinds one.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/statements/component_records.h"

namespace {

TEST(SsmCovarianceCopiesTest, CopiesAreTheStatesPerSeries) {
  const struct {
    const char* what;
    int32_t kind;
    std::vector<int32_t> harmonics;
    int32_t seasonLength;
    int32_t copies;
  } cases[] = {
      {"season 12, all harmonics", ssm::kSspStateSeason, {1, 2, 3, 4, 5, 6}, 12, 11},
      {"season 12, harmonics 1 2 6", ssm::kSspStateSeason, {1, 2, 6}, 12, 5},
      {"season 12, harmonics 1 2", ssm::kSspStateSeason, {1, 2}, 12, 4},
      {"season 7, all harmonics", ssm::kSspStateSeason, {1, 2, 3}, 7, 6},
      {"season 2, its Nyquist harmonic alone", ssm::kSspStateSeason, {1}, 2, 1},
      {"cycle", ssm::kSspStateCycle, {}, 0, 2},
      {"random walk", ssm::kSspStateRandomWalk, {}, 0, 1},
      {"local linear (level; the slope is its own option)", ssm::kSspStateLocalLinear, {}, 0, 1},
      {"general", ssm::kSspStateGeneral, {}, 0, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ssm::sspCovarianceCopyCount(c.kind, static_cast<int32_t>(c.harmonics.size()),
                                          c.harmonics.empty() ? nullptr : c.harmonics.data(),
                                          c.seasonLength),
              c.copies)
        << c.what;
}

}  // namespace
