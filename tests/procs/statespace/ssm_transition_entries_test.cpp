// The in-place writes into a laid-out T and its transposed copy: a value goes to the places the
// patterns store and nowhere else, and the answer says whether every place asked for was there.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/transition_entries.h"
#include "statespace/sparse_rows.h"

namespace {

using namespace ssm;

// T of order 2 storing (0, 0), (0, 1) and (1, 1); its transposed copy stores (0, 0), (1, 0) and
// (1, 1). Every value starts at -1.
struct Pattern {
  std::vector<SparseEntry> entries{{0, -1.0}, {1, -1.0}, {1, -1.0}};
  std::vector<SparseEntry> transposedEntries{{0, -1.0}, {0, -1.0}, {1, -1.0}};
  std::vector<SparseRowSlot> rows{{entries.data(), 2}, {entries.data() + 2, 1}};
  std::vector<SparseRowSlot> transposedRows{{transposedEntries.data(), 1},
                                            {transposedEntries.data() + 1, 2}};
  SparseRows T{2, 2, 3, rows.data(), entries.data()};
  SparseRows Tt{2, 2, 3, transposedRows.data(), transposedEntries.data()};
};

TEST(SsmTransitionEntriesTest, WritesTheStoredPlacesOnly) {
  struct Case {
    const char* what;
    int32_t row, column;
    bool withTransposed;
    bool stored;
    std::vector<double> T, Tt;  // the entries after the write, in storage order
  };
  const std::vector<Case> cases = {
      {"a stored place and its mirror", 0, 1, true, true, {-1, 5, -1}, {-1, 5, -1}},
      {"T alone", 0, 1, false, true, {-1, 5, -1}, {-1, -1, -1}},
      {"a diagonal place", 1, 1, true, true, {-1, -1, 5}, {-1, -1, 5}},
      {"a place neither pattern stores", 1, 0, true, false, {-1, -1, -1}, {-1, -1, -1}},
      {"a row outside T", 2, 0, true, false, {-1, -1, -1}, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pattern p;
    EXPECT_EQ(sspSetTransitionPair(&p.T, c.withTransposed ? &p.Tt : nullptr, c.row, c.column, 5.0),
              c.stored);
    std::vector<double> T, Tt;
    for (const SparseEntry& e : p.entries) T.push_back(e.value);
    for (const SparseEntry& e : p.transposedEntries) Tt.push_back(e.value);
    EXPECT_EQ(T, c.T);
    EXPECT_EQ(Tt, c.Tt);
  }
  Pattern p;
  EXPECT_EQ(sspEntryAt(&p.T, 0, 1), &p.entries[1].value);
  EXPECT_EQ(sspEntryAt(&p.T, 1, 0), nullptr);
  EXPECT_EQ(sspEntryAt(nullptr, 0, 0), nullptr);
}

}  // namespace
