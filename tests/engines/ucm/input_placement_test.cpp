// Tests of the placement of transfer-function input items: the diffuse columns counted before
// them per component kind, each item's diffuse offset, width and column position, and the
// per-time loading blocks (with dependent lags the dependent value's row too). The expected
// positions are counted by hand in the comments.
#include "engines/ucm/input_placement.h"

#include <gtest/gtest.h>

#include <vector>

#include "engines/ucm/ucm_status.h"
#include "ucm_test_support.h"

namespace {

class InputPlacementTest : public ucmtest::PoolTest {
 protected:
  // Level and slope (2), a trigonometric season of 4 (3), harmonics 1 and 6 of a season of 12
  // (2 + 1: the last harmonic is half the length), a block season of 5 blocks (4), a
  // non-stationary cycle of order 1 (2), a stationary cycle (0), a non-stationary
  // autoregression (1): 15 columns before the random and fixed regression columns.
  uv_ucm components() {
    uv_ucm u{};
    u.levelPresent = u.slopePresent = 1;
    u.autoregPresent = 1;
    u.nseason = 1;
    u.Season = array({UvSeason{}});
    u.Season[0].slength = 4;
    u.Season[0].type = 1;
    u.ntrseason = 1;
    u.TrSeason = array({UvTrSeason{}});
    u.TrSeason[0].slength = 12;
    u.TrSeason[0].nharm = 2;
    u.TrSeason[0].harm = ints({1, 6});
    u.nbseason = 1;
    u.BlockSeason = array({UvBlockSeason{}});
    u.BlockSeason[0].slength = 5;
    u.ncycle = 2;
    u.Cycle = array({UvCycle{}, UvCycle{}});
    u.Cycle[0].order = 1;
    u.Cycle[1].order = 2;
    u.Cycle[1].stationary = 1;
    return u;
  }
  // Item 0: one input (data column 1), denominator p = 1, P = 1, s = 4, diffuse start, state 3;
  // item 1: two inputs (data columns 2 and 3), p = 2 with a given start level, state 6.
  UcmInputItem* items() {
    UcmInputItem* out = array({UcmInputItem{}, UcmInputItem{}});
    out[0].inputCount = 1;
    out[0].firstInput = 1;
    out[0].stateIndex = 3;
    out[0].arOrder = 1;
    out[0].seasonalArOrder = 1;
    out[0].seasonLength = 4;
    out[1].inputCount = 2;
    out[1].firstInput = 2;
    out[1].stateIndex = 6;
    out[1].arOrder = 2;
    out[1].startLevelGiven = 1;
    out[1].startLevel = 0.5;
    return out;
  }
};

TEST_F(InputPlacementTest, ColumnsBeforeTheInputs) {
  uv_ucm u = components();
  EXPECT_EQ(ucmDiffuseColumnsBeforeInputs(u, 2, 3), 15 + 2);
  u.deplagsPresent = 1;  // the fixed columns come first with dependent lags
  EXPECT_EQ(ucmDiffuseColumnsBeforeInputs(u, 2, 3), 15 + 2 + 3);
  u.deplagsPresent = 0;
  u.Autoreg.stationary = 1;
  u.TrSeason[0].harm[1] = 5;  // two full harmonics
  EXPECT_EQ(ucmDiffuseColumnsBeforeInputs(u, 0, 0), 15 - 1 + 1);
  u.slopePresent = 0;
  EXPECT_EQ(ucmDiffuseColumnsBeforeInputs(u, 0, 0), 15 - 1);
}

// Without dependent lags: 17 columns, item 0 at offset 17 with width 1 + 1 + 4 = 6 (its
// denominator block advances the count to 22), item 1 at 22 with width 2 (a given start level
// takes no diffuse columns), then the 3 fixed columns (25), item 0's input at column 25 and
// item 1's at 26 and 27: b = 28. With dependent lags of degree 3 the fixed columns move before
// the items and the lag columns follow them: offsets 20 and 25, item 0's input at 28 and item
// 1's at 29 and 30, b = 31.
TEST_F(InputPlacementTest, OffsetsWidthsAndLoadings) {
  const int32_t rows = 3;
  const int32_t stride = 4;
  const std::vector<double> data = {0, 1.5, 2.5, 3.5, 0, -1, -2, -3, 0, 7, 8, 9};
  const int32_t a = 8;
  for (const bool lags : {false, true}) {
    uv_ucm u = components();
    u.transferInputCount = 2;
    u.transferInputs = items();
    u.deplagsPresent = lags ? 1 : 0;
    u.Deplags.maxdegree = 3;
    UcmInputPlacement p{};
    ASSERT_EQ(ucmPlaceInputs(u, data.data(), stride, rows, a, 2, 3, 0, pool_, p), 0);
    const auto* placed = static_cast<const UcmInputItem*>(u.transferInputs);
    const int32_t b = lags ? 31 : 28;
    EXPECT_EQ(p.diffuseCount, b);
    EXPECT_EQ(placed[0].diffuseOffset, lags ? 20 : 17);
    EXPECT_EQ(placed[0].diffuseWidth, 6);
    EXPECT_EQ(placed[1].diffuseOffset, lags ? 25 : 22);
    EXPECT_EQ(placed[1].diffuseWidth, 2);
    const int32_t first = lags ? 28 : 25;
    EXPECT_EQ(placed[0].columnPosition, first);
    EXPECT_EQ(placed[1].columnPosition, first + 1);
    EXPECT_EQ(p.itemColumns[0], first);
    EXPECT_EQ(p.itemColumns[1], first + 1);
    // Each time point's block loads the item's inputs into its state row (and, with dependent
    // lags, into the dependent value's row 0); nothing else is set.
    for (int32_t t = 0; t < rows; ++t) {
      const double* block = p.loadings + int64_t{t} * a * b;
      std::vector<double> expected(size_t(a) * b, 0.0);
      for (int32_t row : lags ? std::vector<int32_t>{3, 0} : std::vector<int32_t>{3})
        expected[size_t(row) * b + first] = data[size_t(t) * stride + 1];
      for (int32_t row : lags ? std::vector<int32_t>{6, 0} : std::vector<int32_t>{6}) {
        expected[size_t(row) * b + first + 1] = data[size_t(t) * stride + 2];
        expected[size_t(row) * b + first + 2] = data[size_t(t) * stride + 3];
      }
      EXPECT_EQ(std::vector<double>(block, block + a * b), expected) << t << lags;
    }
  }
}

TEST_F(InputPlacementTest, NoItemsAndItemsThatDoNotFit) {
  uv_ucm u = components();
  UcmInputPlacement p{};
  p.diffuseCount = -7;
  const std::vector<double> data(12, 1.0);
  EXPECT_EQ(ucmPlaceInputs(u, data.data(), 4, 3, 8, 0, 0, 0, pool_, p), 0);
  EXPECT_EQ(p.diffuseCount, -7);  // untouched
  EXPECT_EQ(p.loadings, nullptr);
  u.transferInputCount = 2;
  for (int32_t fault = 0; fault < 3; ++fault) {
    UcmInputItem* bad = items();
    if (fault == 0) bad[1].stateIndex = 8;  // outside the state
    if (fault == 1) bad[1].firstInput = 3;  // columns 3 and 4 of 4-value rows
    if (fault == 2) bad[0].inputCount = -1;
    u.transferInputs = bad;
    EXPECT_EQ(ucmPlaceInputs(u, data.data(), 4, 3, 8, 0, 0, 0, pool_, p), kUcmBadDescription)
        << fault;
  }
}

}  // namespace
