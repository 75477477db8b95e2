// Tests of the row writers over other targets: whole rows handed over in the order the block
// writes them (the last at the end of the writer's scope), and values written into a pattern
// laid out before, entry by entry.
#include "statespace/row_writers.h"

#include <gtest/gtest.h>

#include <vector>

#include "statespace/rotation_block.h"

namespace {

struct Row {
  int32_t row;
  std::vector<SparseEntry> entries;
};

TEST(RowWriters, WholeRowsInTheBlocksOrder) {
  std::vector<Row> got;
  const auto put = [&got](int32_t row, const SparseEntry* entries, int32_t count) {
    got.push_back({row, std::vector<SparseEntry>(entries, entries + count)});
  };
  {
    WholeRowWriter<decltype(put)> w(put);
    // A cycle of order 2: rows of three entries but the last pair's.
    ssnCycleRows(w, 3, 2, {0.5, 0.25});
    EXPECT_EQ(got.size(), 3u);  // the last row waits for the end of the scope
  }
  // Rows 3..6: (3: c, 4: s, 5: 1), (3: -s, 4: c, 6: 1), (5: c, 6: s), (5: -s, 6: c).
  const std::vector<Row> expected = {{3, {{3, 0.5}, {4, 0.25}, {5, 1.0}}},
                                     {4, {{3, -0.25}, {4, 0.5}, {6, 1.0}}},
                                     {5, {{5, 0.5}, {6, 0.25}}},
                                     {6, {{5, -0.25}, {6, 0.5}}}};
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].row, expected[i].row);
    ASSERT_EQ(got[i].entries.size(), expected[i].entries.size()) << i;
    for (size_t e = 0; e < got[i].entries.size(); ++e) {
      EXPECT_EQ(got[i].entries[e].column, expected[i].entries[e].column) << i << " " << e;
      EXPECT_EQ(got[i].entries[e].value, expected[i].entries[e].value) << i << " " << e;
    }
  }
}

TEST(RowWriters, ValuesIntoALaidOutPattern) {
  // Two parallel rotations laid out with placeholders, then their values written in place: the
  // columns stay, the values follow the rows' order (a, b), (a, b), (-b, a), (-b, a).
  std::vector<SparseEntry> pattern(8);
  {
    struct Lay {
      std::vector<SparseEntry>* out;
      size_t n = 0;
      void row(int32_t) {}
      void add(int32_t column, double) { (*out)[n++] = {column, -9.0}; }
    } lay{&pattern};
    ssnRotationRows(lay, 0, 2, {1.0, 0.0});
  }
  PatternValueWriter values{pattern.data()};
  ssnRotationRows(values, 0, 2, {0.5, 0.25});
  const int32_t columns[8] = {0, 2, 1, 3, 0, 2, 1, 3};
  const double expected[8] = {0.5, 0.25, 0.5, 0.25, -0.25, 0.5, -0.25, 0.5};
  for (int32_t e = 0; e < 8; ++e) {
    EXPECT_EQ(pattern[e].column, columns[e]) << e;
    EXPECT_EQ(pattern[e].value, expected[e]) << e;
  }
}

}  // namespace
