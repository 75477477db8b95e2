// Tests of the sparse row matrices: the transpose (fresh, reused, too small, failed
// allocation, malformed source), the block and vector products and the packed sandwiches
// against the dense kernels and against numpy, and the pair list of a fixed pattern.
#include "statespace/sparse_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "statespace/dense_algebra.h"
#include "tidemark/host/abi.h"

namespace {

// A sparse matrix built from a dense row-major one, owning its storage.
struct Sparse {
  std::vector<SparseRowSlot> table;
  std::vector<SparseEntry> entries;
  SparseRows m{};
  std::vector<double> dense;
  Sparse(std::vector<double> values, int32_t rows, int32_t columns) : dense(std::move(values)) {
    for (int32_t i = 0; i < rows * columns; ++i) {
      if (dense[i] != 0.0) entries.push_back({i % columns, dense[i]});
    }
    table.resize(rows);
    size_t next = 0;
    for (int32_t i = 0; i < rows; ++i) {
      table[i].first = entries.data() + next;
      for (int32_t j = 0; j < columns; ++j) {
        if (dense[i * columns + j] != 0.0) ++table[i].count;
      }
      next += table[i].count;
    }
    m = SparseRows{rows, columns, static_cast<int32_t>(entries.size()), table.data(),
                   entries.data()};
  }
};

// Trend block [[1,1],[0,1]] and a seasonal block of period 4 ([-1,-1,-1] over a shifted
// identity): the kind of transition the models keep sparse.
Sparse transition() {
  return Sparse({1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 5,
                5);
}
// P = [[3,1,0,0,1],[1,2,0,1,0],[0,0,4,1,0],[0,1,1,5,2],[1,0,0,2,6]], packed.
const std::vector<double> kP = {3, 1, 2, 0, 0, 4, 0, 1, 1, 5, 1, 0, 0, 2, 6};

// 4 by 6 with row 2 and column 3 empty.
Sparse ragged() {
  return Sparse({0, 2,  0, 0, -1, 0,  //
                 1, 0,  3, 0, 0,  4,  //
                 0, 0,  0, 0, 0,  0,  //
                 5, -2, 0, 0, 1,  0},
                4, 6);
}

// A host pool that allocates with malloc and can be told to fail.
struct TestPool {
  HostPool pool{};
  bool fail = false;
  std::vector<void*> blocks;
  TestPool() {
    pool.allocate = [](HostPool* p, int64_t size, uint32_t) -> void* {
      auto* self = reinterpret_cast<TestPool*>(p);
      if (self->fail) return nullptr;
      void* block = std::malloc(static_cast<size_t>(size));
      self->blocks.push_back(block);
      return block;
    };
  }
  ~TestPool() {
    for (void* b : blocks) std::free(b);
  }
};

std::vector<double> denseOf(const SparseRows& s) {
  std::vector<double> d(static_cast<size_t>(s.rows) * s.columns, 0.0);
  for (int32_t i = 0; i < s.rows; ++i) {
    for (int32_t e = 0; e < s.rowTable[i].count; ++e) {
      if (e > 0) {
        EXPECT_LT(s.rowTable[i].first[e - 1].column, s.rowTable[i].first[e].column);
      }
      d[i * s.columns + s.rowTable[i].first[e].column] = s.rowTable[i].first[e].value;
    }
  }
  return d;
}

TEST(SparseRowsTest, TransposeFreshAndReused) {
  Sparse a = ragged();
  TestPool pool;
  SparseRows* t = nullptr;
  ASSERT_EQ(ssnNewSparseRows(&pool.pool, &t, &a.m), kSparseOk);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows, 6);
  EXPECT_EQ(t->columns, 4);
  EXPECT_EQ(t->entryCount, 8);
  EXPECT_EQ(t->rowTable[3].count, 0);  // the empty column becomes an empty row
  const std::vector<double> expected = {0, 1, 0, 5, 2,  0, 0, -2, 0, 3, 0, 0,
                                        0, 0, 0, 0, -1, 0, 0, 1,  0, 4, 0, 0};
  EXPECT_EQ(denseOf(*t), expected);
  // Reusing the slot for a new value of the same pattern allocates nothing.
  a.entries[0].value = 9;
  pool.fail = true;
  ASSERT_EQ(ssnNewSparseRows(&pool.pool, &t, &a.m), kSparseOk);
  EXPECT_EQ(t->rowTable[1].first[0].value, 9.0);
  // The transpose of the transpose is the original.
  SparseRows* back = nullptr;
  pool.fail = false;
  ASSERT_EQ(ssnNewSparseRows(&pool.pool, &back, t), kSparseOk);
  EXPECT_EQ(denseOf(*back), denseOf(a.m));
}

TEST(SparseRowsTest, TransposeFailures) {
  Sparse a = ragged();
  TestPool pool;
  pool.fail = true;
  SparseRows* t = nullptr;
  EXPECT_EQ(ssnNewSparseRows(&pool.pool, &t, &a.m), kSparseNoMemory);
  EXPECT_EQ(t, nullptr);
  // A reused target with too few rows or entries is refused and left alone.
  Sparse small = Sparse({1, 0, 0, 1}, 2, 2);
  SparseRows* target = &small.m;
  EXPECT_EQ(ssnNewSparseRows(&pool.pool, &target, &a.m), kSparseTooSmall);
  EXPECT_EQ(small.m.rows, 2);
  EXPECT_EQ(small.entries[0].value, 1.0);
  // Malformed sources: a column out of range, unsorted columns, a wrong entry count.
  Sparse bad = ragged();
  bad.entries[0].column = 6;
  SparseRows* none = nullptr;
  pool.fail = false;
  EXPECT_EQ(ssnNewSparseRows(&pool.pool, &none, &bad.m), kSparseBadSource);
  Sparse unsorted = ragged();
  std::swap(unsorted.entries[2], unsorted.entries[3]);
  EXPECT_EQ(ssnNewSparseRows(&pool.pool, &none, &unsorted.m), kSparseBadSource);
  Sparse miscounted = ragged();
  miscounted.m.entryCount = 3;
  EXPECT_EQ(ssnNewSparseRows(&pool.pool, &none, &miscounted.m), kSparseBadSource);
  EXPECT_EQ(ssnNewSparseRows(&pool.pool, nullptr, &a.m), kSparseBadSource);
  EXPECT_EQ(none, nullptr);
}

// Block products against the dense kernels (themselves checked against numpy).
TEST(SparseRowsTest, BlockProductsMatchDense) {
  Sparse a = ragged();
  std::vector<double> in(6 * 3);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.5 * i - 4;
  for (int32_t k : {1, 3}) {
    std::vector<double> expect(4 * k), got(4 * k, 99.0);
    ssnMatMul(expect.data(), a.dense.data(), in.data(), 4, 6, k);
    ssnSparseMulBlock(got.data(), &a.m, in.data(), k, 0);
    EXPECT_EQ(got, expect) << k;
    ssnSparseMulBlock(got.data(), &a.m, in.data(), k, 1);
    for (double& v : expect) v *= 2;
    EXPECT_EQ(got, expect) << k;
    // S' input for input 4 by k.
    std::vector<double> expectT(6 * k), gotT(6 * k, 99.0);
    ssnMatMulAtB(expectT.data(), a.dense.data(), in.data(), 6, 4, k);
    ssnSparseTransposeMul(gotT.data(), &a.m, in.data(), k, 0);
    EXPECT_EQ(gotT, expectT) << k;
  }
}

TEST(SparseRowsTest, DenseTimesSparseAndColumnLimits) {
  Sparse a = ragged();
  // input (2 by 3) times the first 3 rows of S (3 by 6).
  const std::vector<double> in = {1, 2, 3, -1, 0, 2};
  std::vector<double> expect(12), got(12, 99.0);
  ssnMatMul(expect.data(), in.data(), a.dense.data(), 2, 3, 6);
  EXPECT_EQ(ssnSparseMulDense(got.data(), in.data(), &a.m, 2, 3, 6, 0, 0), 0);
  EXPECT_EQ(got, expect);
  // With 4 output columns the entries of columns 4 and 5 are left out, flag or no flag.
  for (int32_t flag : {0, 1}) {
    std::vector<double> narrow(8, 99.0);
    EXPECT_EQ(ssnSparseMulDense(narrow.data(), in.data(), &a.m, 2, 3, 4, flag, 0), 0);
    for (int32_t i = 0; i < 2; ++i) {
      for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(narrow[i * 4 + j], expect[i * 6 + j]);
    }
  }
  // More rows asked for than S has: 1, output untouched.
  std::vector<double> untouched(12, 7.0);
  EXPECT_EQ(ssnSparseMulDense(untouched.data(), in.data(), &a.m, 1, 5, 6, 0, 0), 1);
  EXPECT_EQ(untouched, std::vector<double>(12, 7.0));
  // The first m rows times a vector; the limit ends each row at column 2.
  const double x[6] = {1, 10, 100, 1000, 10000, 100000};
  double y[3] = {9, 9, 9};
  EXPECT_EQ(ssnSparseMulVec(y, &a.m, x, 3, 0, 1, 0, 0), 0);
  EXPECT_EQ(y[0], 20 - 10000.0);
  EXPECT_EQ(y[1], 1 + 300 + 400000.0);
  EXPECT_EQ(y[2], 0.0);
  EXPECT_EQ(ssnSparseMulVec(y, &a.m, x, 3, 2, 1, 1, 0), 0);
  EXPECT_EQ(y[0], 20.0);
  EXPECT_EQ(y[1], 1.0);
  EXPECT_EQ(ssnSparseMulVec(y, &a.m, x, 3, 2, 1, 1, 1), 0);
  EXPECT_EQ(y[0], 40.0);
  EXPECT_EQ(ssnSparseMulVec(y, &a.m, x, 5, 2, 1, 1, 0), 1);
  EXPECT_EQ(y[0], 40.0);
  // k = 2: input rows of two values.
  const double x2[12] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6};
  double y2[4];
  EXPECT_EQ(ssnSparseMulVec(y2, &a.m, x2, 2, 0, 2, 0, 0), 0);
  EXPECT_EQ(y2[0], 2 * 2 - 5.0);
  EXPECT_EQ(y2[1], -(2 * 2 - 5.0));
  EXPECT_EQ(y2[2], 1 + 9 + 24.0);
}

// T P T' and T' P T for the trend-and-season transition (numpy: T @ P @ T.T, T.T @ P @ T).
TEST(SparseRowsTest, SandwichesAgainstNumpy) {
  Sparse t = transition();
  std::vector<double> out(15, 99.0);
  ASSERT_EQ(ssnSparseSandwichPacked(out.data(), &t.m, kP.data(), &t.m, 0), 0);
  EXPECT_EQ(out, (std::vector<double>{7, 3, 2, -2, -1, 21, 0, 0, -5, 4, 1, 1, -8, 1, 5}));
  TestPool pool;
  SparseRows* tt = nullptr;
  ASSERT_EQ(ssnNewSparseRows(&pool.pool, &tt, &t.m), kSparseOk);
  ASSERT_EQ(ssnSparseSandwichPacked(out.data(), tt, kP.data(), tt, 0), 0);
  EXPECT_EQ(out, (std::vector<double>{3, 4, 7, 0, 1, 7, 1, 1, 5, 10, 0, 0, 3, 4, 4}));
}

TEST(SparseRowsTest, SandwichesMatchDenseAndCheckShapes) {
  Sparse a = ragged();
  Sparse b({1, 0, 0, 0, 0, 2, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, -1, 0, 4, 0, 0, 0, 0}, 4, 6);
  std::vector<double> q(21);
  for (size_t i = 0; i < q.size(); ++i) q[i] = 1.0 + (i % 5) - 0.25 * i;
  std::vector<double> expect(10), got(10, 99.0);
  ssnPackedSandwich(expect.data(), a.dense.data(), q.data(), b.dense.data(), 4, 6);
  ASSERT_EQ(ssnSparseSandwichPacked(got.data(), &a.m, q.data(), &b.m, 0), 0);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(got[i], expect[i]) << i;
  EXPECT_EQ(got[3], 0.0);  // the empty row 2 of A
  ssnPackedSandwich(expect.data(), b.dense.data(), q.data(), a.dense.data(), 4, 6);
  ASSERT_EQ(ssnSparseSandwichPackedT(got.data(), &a.m, q.data(), &b.m, 0), 0);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(got[i], expect[i]) << i;
  std::vector<double> twice = got;
  ASSERT_EQ(ssnSparseSandwichPackedT(twice.data(), &a.m, q.data(), &b.m, 1), 0);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(twice[i], 2 * got[i]) << i;
  // All rows empty: cleared, or unchanged when accumulating.
  Sparse empty(std::vector<double>(24, 0.0), 4, 6);
  ASSERT_EQ(ssnSparseSandwichPacked(twice.data(), &empty.m, q.data(), &empty.m, 1), 0);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(twice[i], 2 * got[i]) << i;
  ASSERT_EQ(ssnSparseSandwichPacked(twice.data(), &empty.m, q.data(), &empty.m, 0), 0);
  EXPECT_EQ(twice, std::vector<double>(10, 0.0));
  // Different shapes: 1 and the output untouched.
  Sparse other({1, 0, 0, 1, 0, 0}, 2, 3);
  std::vector<double> keep(10, 5.0);
  EXPECT_EQ(ssnSparseSandwichPacked(keep.data(), &a.m, q.data(), &other.m, 0), 1);
  EXPECT_EQ(ssnSparseSandwichPackedT(keep.data(), &a.m, q.data(), &other.m, 0), 1);
  EXPECT_EQ(keep, std::vector<double>(10, 5.0));
}

TEST(SparseRowsTest, PairListReproducesTheSandwich) {
  Sparse t = transition();
  const int32_t count = ssnSparseSamePattern(&t.m, &t.m);
  ASSERT_GT(count, 0);
  std::vector<SparsePairItem> items(count);
  int32_t written = -1;
  ASSERT_EQ(ssnSparsePairList(&t.m, &t.m, items.data(), &written, count), 0);
  EXPECT_EQ(written, count);
  std::vector<double> out(15, 99.0);
  EXPECT_EQ(ssnPackedAddPairs(out.data(), kP.data(), 5, items.data(), written, 0), count);
  EXPECT_EQ(out, (std::vector<double>{7, 3, 2, -2, -1, 21, 0, 0, -5, 4, 1, 1, -8, 1, 5}));
  // A changed value is seen through the list without rebuilding it.
  t.entries[0].value = 0.5;
  std::vector<double> direct(15);
  ssnSparseSandwichPacked(direct.data(), &t.m, kP.data(), &t.m, 0);
  ssnPackedAddPairs(out.data(), kP.data(), 5, items.data(), written, 0);
  EXPECT_EQ(out, direct);
  ssnPackedAddPairs(out.data(), kP.data(), 5, items.data(), written, 1);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(out[i], 2 * direct[i]);
  // Too small a list: 1 with the items that fit.
  std::vector<SparsePairItem> few(3);
  EXPECT_EQ(ssnSparsePairList(&t.m, &t.m, few.data(), &written, 3), 1);
  EXPECT_EQ(written, 3);
  // Different row counts: -1 and a refused list.
  Sparse other({1, 0, 0, 0, 0}, 1, 5);
  EXPECT_EQ(ssnSparseSamePattern(&t.m, &other.m), -1);
  EXPECT_EQ(ssnSparsePairList(&t.m, &other.m, items.data(), &written, count), 1);
  EXPECT_EQ(written, 0);
}

}  // namespace
