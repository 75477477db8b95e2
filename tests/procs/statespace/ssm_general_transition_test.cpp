// A general STATE block's moving transition as both run paths write it: the symbols' current
// values (an element the program never assigned a structural zero) or the stored numbers, in T
// and its transposed copy, and nothing where the layout wrote the values or the values cannot be
// read; and the W= columns' shape from either path's record. The expected matrices are written
// out by hand from the forms.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"

namespace {

using namespace ssm;

// A 3 x 3 T whose pattern stores every entry (row-major, each -1 before the write), and its
// transposed copy.
struct DenseT {
  std::vector<SparseEntry> entries, transposedEntries;
  std::vector<SparseRowSlot> rows, transposedRows;
  SparseRows T{}, Tt{};
  DenseT() : entries(9), transposedEntries(9), rows(3), transposedRows(3) {
    for (int32_t k = 0; k < 9; ++k) entries[k] = transposedEntries[k] = {k % 3, -1.0};
    for (int32_t i = 0; i < 3; ++i) {
      rows[i] = {entries.data() + 3 * i, 3};
      transposedRows[i] = {transposedEntries.data() + 3 * i, 3};
    }
    T = {3, 3, 9, rows.data(), entries.data()};
    Tt = {3, 3, 9, transposedRows.data(), transposedEntries.data()};
  }
  std::vector<double> values(bool transposed) const {
    std::vector<double> out;
    for (const SparseEntry& e : transposed ? transposedEntries : entries) out.push_back(e.value);
    return out;
  }
};

double symbolAt(const void* source, int32_t index) {
  return static_cast<const std::vector<double>*>(source)->at(static_cast<size_t>(index));
}

TEST(SsmGeneralTransitionTest, EachSourceWritesItsPlacesInTAndItsTranspose) {
  const double x = -1.0;  // left alone
  const double unassigned = rtMissingWithCode(kRtMissingCodeLetterA);
  const std::vector<double> numbers = {1, 2, 3, 4};
  const std::vector<double> symbols = {5, unassigned, 7, 8};
  const int32_t listed[] = {1, 2};
  struct Case {
    const char* what;
    SspGeneralTransition values;
    int32_t listed;
    std::vector<double> expected;  // T by rows; T' holds its transpose
  };
  const std::vector<Case> cases = {
      {"a full block from its numbers",
       {kSspFormFull, 4, false, 0, numbers.data(), nullptr, nullptr},
       0,
       {x, x, x, x, 1, 2, x, 3, 4}},
      {"a full block from its symbols: the unassigned element is a zero",
       {kSspFormFull, 4, false, 4, nullptr, symbolAt, &symbols},
       0,
       {x, x, x, x, 5, 0, x, 7, 8}},
      {"a full block's listed positions only",
       {kSspFormFull, 4, false, 4, nullptr, symbolAt, &symbols},
       2,
       {x, x, x, x, x, 0, x, 7, x}},
      {"a diagonal block from its numbers",
       {kSspFormDiagonal, 2, false, 0, numbers.data(), nullptr, nullptr},
       0,
       {x, x, x, x, 1, x, x, x, 2}},
      {"an identity block's one value",
       {kSspFormIdentity, 1, false, 1, nullptr, symbolAt, &symbols},
       0,
       {x, x, x, x, 5, x, x, x, 5}},
      {"values the layout wrote",
       {kSspFormFull, 4, true, 0, numbers.data(), nullptr, nullptr},
       0,
       std::vector<double>(9, x)},
      {"symbols that cannot be read",
       {kSspFormFull, 4, false, 4, numbers.data(), nullptr, nullptr},
       0,
       std::vector<double>(9, x)},
      {"no numbers",
       {kSspFormFull, 4, false, 0, nullptr, nullptr, nullptr},
       0,
       std::vector<double>(9, x)},
      {"no form",
       {kSspFormNone, 4, false, 0, numbers.data(), nullptr, nullptr},
       0,
       std::vector<double>(9, x)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DenseT t;
    const SspTransitionShape place{0, 1, 2, 0, c.listed, c.listed > 0 ? listed : nullptr};
    sspWriteGeneralTransition(c.values, place, &t.T, &t.Tt);
    EXPECT_EQ(t.values(false), c.expected);
    std::vector<double> transposed(9);
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j) transposed[3 * j + i] = c.expected[3 * i + j];
    EXPECT_EQ(t.values(true), transposed);
  }
}

TEST(SsmGeneralTransitionTest, BothRecordsGiveTheSamePlaces) {
  // A block of width 3 at state 2 with 4 diffuse columns from column 1, the last 2 of them W=
  // columns on the diagonal: they start at column 1 + 4 - 2 = 3.
  SspStateDecl decl{};
  SspElement element{};
  int32_t positions[] = {0, 4, 8};
  const auto fill = [&](auto& d) {
    d.firstStateIndex = 2;
    d.width = 3;
    d.firstAugmentationColumn = 1;
    d.diffuseCount = 4;
    d.wColumns = 2;
    d.wDiagonal = 1;
    d.wSymbols.count = 2;
    d.listedTransitionCount = 3;
    d.listedTransitionPositions[0] = positions;
  };
  fill(decl);
  fill(element);
  for (const SspWColumnsShape& w : {sspWColumnsShapeOf(decl), sspWColumnsShapeOf(element)}) {
    EXPECT_EQ(w.firstState, 2);
    EXPECT_EQ(w.width, 3);
    EXPECT_EQ(w.firstColumn, 3);
    EXPECT_EQ(w.columns, 2);
    EXPECT_FALSE(w.identity);
    EXPECT_TRUE(w.diagonal);
    EXPECT_EQ(w.available, 2);
  }
  for (const SspTransitionShape& t : {sspTransitionPlaceOf(decl), sspTransitionPlaceOf(element)}) {
    EXPECT_EQ(t.first, 2);
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.listed, 3);
    EXPECT_EQ(t.positions, positions);
  }
}

}  // namespace
