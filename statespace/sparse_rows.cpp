// Sparse row matrices: the transpose (into a pool block or a reused matrix), products with
// dense blocks and vectors, and the packed sandwiches lower(A Q B') computed directly or
// through a pair list prepared once for a fixed pattern.
#include "statespace/sparse_rows.h"

#include <climits>
#include <cstddef>
#include <new>

#include "interval/packed_index.h"
#include "statespace/packed_rows.h"
#include "tidemark/host/abi.h"

using ssn_detail::packedRowStart;
using ssn_detail::packedSize;

namespace {

// The row is widened before the multiplication, so a product that would overflow 32 bits is still
// right: row 50000 with stride 50000 gives 2500000000.
inline std::ptrdiff_t offset(int32_t row, int32_t stride) {
  return static_cast<std::ptrdiff_t>(row) * stride;
}

// A count of zero or less writes nothing. The count is 64-bit because callers pass products such
// as columns times k.
void clear(double* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i) out[i] = 0.0;
}

// The source of a transpose must hold what it claims: sizes, row table, sorted in-range
// columns and a row total equal to its entry count.
bool wellFormed(const SparseRows* s) {
  if (s == nullptr || s->rows < 0 || s->columns < 0 || s->entryCount < 0) return false;
  if (s->rows > 0 && s->rowTable == nullptr) return false;
  int64_t total = 0;
  for (int32_t i = 0; i < s->rows; ++i) {
    const SparseRowSlot& row = s->rowTable[i];
    if (row.count < 0 || (row.count > 0 && row.first == nullptr)) return false;
    for (int32_t e = 0; e < row.count; ++e) {
      const int32_t c = row.first[e].column;
      // ssnNewSparseRows uses these columns as indices into the target's row table, so an
      // out-of-range column has to be refused before anything is written.
      if (c < 0 || c >= s->columns) return false;
      // Only a descending step is refused. Equal neighbours pass, so a row may hold the same
      // column twice, and the products here then add both values.
      if (e > 0 && c < row.first[e - 1].column) return false;
    }
    total += row.count;
  }
  // The transpose places its entries by the row counts but sizes its storage by entryCount, so the
  // two must agree exactly. The 64-bit total cannot wrap while summing the counts.
  return total == s->entryCount;
}

bool sameShape(const SparseRows* a, const SparseRows* b) {
  return a != nullptr && b != nullptr && a->rows == b->rows && a->columns == b->columns;
}

// Walks the entry pairs of lower(A Q B'): visit(i, j, entry of A row i, entry of B row j,
// packed index into Q). Each pair is met once: pairs whose A column is at most the B column
// read Q(l, k) in the first pass, the others Q(k, l) in the second.
template <class Visit>
void forEachSandwichPair(const SparseRows* A, const SparseRows* B, Visit visit) {
  // The order of the visits is fixed by the two patterns alone. The direct sandwich, the count and
  // the pair list all use this walk, so a list replays its terms in the order in which the direct
  // form adds them.
  for (int32_t i = 0; i < A->rows; ++i) {
    const SparseRowSlot& ai = A->rowTable[i];
    if (ai.count == 0) continue;
    // Stopping at j = i keeps to the lower triangle of the result. Row j comes from B, so for
    // different A and B the upper half is simply not computed.
    for (int32_t j = 0; j <= i; ++j) {
      const SparseRowSlot& bj = B->rowTable[j];
      if (bj.count == 0) continue;
      for (int32_t l = 0; l < bj.count; ++l) {
        const SparseEntry& eb = bj.first[l];
        const int64_t base = packedRowStart(eb.column);
        // The larger column picks the packed row of Q. With A column 2 and B column 5 the value
        // read is Q(5, 2), at the start of packed row 5 plus 2. The loop ends at the first larger
        // column, which relies on sorted rows.
        for (int32_t k = 0; k < ai.count && ai.first[k].column <= eb.column; ++k) {
          visit(i, j, ai.first[k], eb, base + ai.first[k].column);
        }
      }
      for (int32_t k = 0; k < ai.count; ++k) {
        const SparseEntry& ea = ai.first[k];
        const int64_t base = packedRowStart(ea.column);
        // The strict comparison leaves equal columns to the first pass. With <= here, every
        // diagonal element of Q would be counted twice.
        for (int32_t l = 0; l < bj.count && bj.first[l].column < ea.column; ++l) {
          visit(i, j, ea, bj.first[l], base + bj.first[l].column);
        }
      }
    }
  }
}

int32_t sandwich(double* output, const SparseRows* A, const double* Q, const SparseRows* B,
                 int32_t accumulate) {
  if (!sameShape(A, B)) return 1;
  // The clearing comes after the shape check, so a mismatch leaves output as it was. It also comes
  // before Q is read, so output must not overlap Q.
  if (!accumulate) clear(output, packedSize(A->rows));
  forEachSandwichPair(
      A, B, [&](int32_t i, int32_t j, const SparseEntry& a, const SparseEntry& b, int64_t q) {
        output[ivlPackedIndex(i, j)] += a.value * Q[q] * b.value;
      });
  return 0;
}

}  // namespace

int64_t ssnSparseRowsBlockBytes(int32_t rows, int32_t entries) {
  if (rows < 0 || entries < 0) return 0;
  return static_cast<int64_t>(sizeof(SparseRows)) +
         static_cast<int64_t>(rows) * static_cast<int64_t>(sizeof(SparseRowSlot)) +
         static_cast<int64_t>(entries) * static_cast<int64_t>(sizeof(SparseEntry));
}

// The block holds the header, then the row table, then the entries, with no padding added between
// them, so it must be aligned for all three types. With 32-byte headers and 16-byte slots and
// entries, 3 rows and 4 entries take 32 + 48 + 64 = 144 bytes. Row slots start with a null first
// pointer, which the caller must set before storing entries through it.
SparseRows* ssnLayoutSparseRows(void* block, int32_t rows, int32_t columns, int32_t entries) {
  if (block == nullptr || rows < 0 || columns < 0 || entries < 0) return nullptr;
  auto* bytes = static_cast<std::byte*>(block);
  auto* matrix = new (bytes) SparseRows{};
  auto* table = reinterpret_cast<SparseRowSlot*>(bytes + sizeof(SparseRows));
  for (int32_t i = 0; i < rows; ++i) new (table + i) SparseRowSlot{nullptr, 0};
  auto* storage = reinterpret_cast<SparseEntry*>(table + rows);
  for (int32_t e = 0; e < entries; ++e) new (storage + e) SparseEntry{0, 0.0};
  matrix->rows = rows;
  matrix->columns = columns;
  matrix->entryCount = entries;
  matrix->rowTable = table;
  matrix->entries = storage;
  return matrix;
}

int32_t ssnNewSparseRows(HostPool* pool, SparseRows** target, const SparseRows* source) {
  if (target == nullptr || !wellFormed(source)) return kSparseBadSource;
  SparseRows* t = *target;
  bool fresh = false;
  if (t == nullptr) {
    if (pool == nullptr) return kSparseBadSource;
    void* block =
        pool->allocate(pool, ssnSparseRowsBlockBytes(source->columns, source->entryCount), 0);
    if (block == nullptr) return kSparseNoMemory;
    t = ssnLayoutSparseRows(block, source->columns, source->rows, source->entryCount);
    fresh = true;
  } else if (t->rows < source->columns || t->entryCount < source->entryCount ||
             (source->columns > 0 && t->rowTable == nullptr) ||
             (source->entryCount > 0 && t->entries == nullptr)) {
    // For a reused target, rows and entryCount serve as its capacity. They are overwritten below
    // with the size of the result, so a target of 10 entries that receives 6 counts as having room
    // for 6 the next time.
    return kSparseTooSmall;
  }
  t->rows = source->columns;
  t->columns = source->rows;
  t->entryCount = source->entryCount;
  // Count the entries of each target row, lay the rows out one after the other, then append
  // (source row, value) in source-row order so that each target row comes out sorted.
  for (int32_t c = 0; c < t->rows; ++c) t->rowTable[c].count = 0;
  // Source rows {(0,a), (2,b)} and {(2,c)} with 3 columns give the counts 1, 0, 2, so the target
  // rows start at entries 0, 1 and 1. Target row 2 then receives (0,b) and (1,c). The target must
  // not be the source itself, since its counts have already been reset here.
  for (int32_t i = 0; i < source->rows; ++i) {
    const SparseRowSlot& row = source->rowTable[i];
    for (int32_t e = 0; e < row.count; ++e) ++t->rowTable[row.first[e].column].count;
  }
  SparseEntry* next = t->entries;
  for (int32_t c = 0; c < t->rows; ++c) {
    t->rowTable[c].first = next;
    next += t->rowTable[c].count;
    // The count goes back to zero to serve as the append position below, and ends at the value it
    // had.
    t->rowTable[c].count = 0;
  }
  for (int32_t i = 0; i < source->rows; ++i) {
    const SparseRowSlot& row = source->rowTable[i];
    for (int32_t e = 0; e < row.count; ++e) {
      SparseRowSlot& out = t->rowTable[row.first[e].column];
      out.first[out.count++] = SparseEntry{i, row.first[e].value};
    }
  }
  if (fresh) *target = t;
  return kSparseOk;
}

void ssnSparseMulBlock(double* output, const SparseRows* matrix, const double* input, int32_t k,
                       int32_t accumulate) {
  // A null matrix or a k of zero or less returns before any clearing, so output keeps its old
  // values even when not accumulating.
  if (matrix == nullptr || k <= 0) return;
  for (int32_t i = 0; i < matrix->rows; ++i) {
    double* oi = output + offset(i, k);
    if (!accumulate) clear(oi, k);
    const SparseRowSlot& row = matrix->rowTable[i];
    if (k == 1) {
      // The row is summed apart and added to output once, whereas the loop for larger k adds term
      // by term. When accumulating, the two can round differently.
      double sum = 0.0;
      for (int32_t e = 0; e < row.count; ++e)
        sum += row.first[e].value * input[row.first[e].column];
      oi[0] += sum;
      continue;
    }
    for (int32_t e = 0; e < row.count; ++e) {
      const double v = row.first[e].value;
      const double* in = input + offset(row.first[e].column, k);
      for (int32_t j = 0; j < k; ++j) oi[j] += v * in[j];
    }
  }
}

int32_t ssnSparseMulDense(double* output, const double* input, const SparseRows* matrix, int32_t m,
                          int32_t n, int32_t k, int32_t limitFlag, int32_t accumulate) {
  (void)limitFlag;  // entries of column k or more are always ignored: see the header
  // This check comes before the one for empty sizes, so too few rows are reported even when m or k
  // is zero.
  if (matrix == nullptr || matrix->rows < n) return 1;
  if (m <= 0 || k <= 0) return 0;
  for (int32_t i = 0; i < m; ++i) {
    double* oi = output + offset(i, k);
    if (!accumulate) clear(oi, k);
    const double* in = input + offset(i, n);
    for (int32_t l = 0; l < n; ++l) {
      const double x = in[l];
      const SparseRowSlot& row = matrix->rowTable[l];
      // The column is also the index into an output row of k values, so the bound keeps the write
      // inside that row. With k = 3 and columns 0, 2, 5 the loop adds the first two and stops at
      // 5.
      for (int32_t e = 0; e < row.count && row.first[e].column < k; ++e) {
        oi[row.first[e].column] += x * row.first[e].value;
      }
    }
  }
  return 0;
}

void ssnSparseTransposeMul(double* output, const SparseRows* matrix, const double* input, int32_t k,
                           int32_t accumulate) {
  if (matrix == nullptr || k <= 0) return;
  // Each matrix row scatters into whichever output rows its columns name, so the whole output must
  // be cleared up front and not row by row.
  if (!accumulate) clear(output, static_cast<int64_t>(matrix->columns) * k);
  for (int32_t i = 0; i < matrix->rows; ++i) {
    const double* in = input + offset(i, k);
    const SparseRowSlot& row = matrix->rowTable[i];
    for (int32_t e = 0; e < row.count; ++e) {
      const double v = row.first[e].value;
      double* out = output + offset(row.first[e].column, k);
      for (int32_t j = 0; j < k; ++j) out[j] += v * in[j];
    }
  }
}

int32_t ssnSparseMulVec(double* output, const SparseRows* matrix, const double* input, int32_t m,
                        int32_t columnLimit, int32_t k, int32_t limitFlag, int32_t accumulate) {
  if (matrix == nullptr || m > matrix->rows) return 1;
  if (m <= 0 || k <= 0) return 0;
  // Without the flag the limit is INT32_MAX, which no valid column reaches, so the same loops
  // serve both cases.
  const int32_t limit = limitFlag ? columnLimit : INT32_MAX;
  for (int32_t i = 0; i < m; ++i) {
    const SparseRowSlot& row = matrix->rowTable[i];
    double* oi = output + offset(i, k);
    if (!accumulate) clear(oi, k);
    if (k == 1) {
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      int32_t e = 0;
      // As the row is sorted, testing the fourth column covers all four. With limit 6 and columns
      // 0, 2, 3, 7 the group is refused and the loop below takes 0, 2 and 3 singly.
      for (; e + 4 <= row.count && row.first[e + 3].column < limit; e += 4) {
        s0 += row.first[e].value * input[row.first[e].column];
        s1 += row.first[e + 1].value * input[row.first[e + 1].column];
        s2 += row.first[e + 2].value * input[row.first[e + 2].column];
        s3 += row.first[e + 3].value * input[row.first[e + 3].column];
      }
      for (; e < row.count && row.first[e].column < limit; ++e) {
        s0 += row.first[e].value * input[row.first[e].column];
      }
      // Four partial sums joined in pairs can round differently from the left-to-right sum of
      // ssnSparseMulBlock, so the two need not agree to the last bit.
      oi[0] += (s0 + s1) + (s2 + s3);
      continue;
    }
    for (int32_t e = 0; e < row.count && row.first[e].column < limit; ++e) {
      const double v = row.first[e].value;
      const double* in = input + offset(row.first[e].column, k);
      for (int32_t j = 0; j < k; ++j) oi[j] += v * in[j];
    }
  }
  return 0;
}

int32_t ssnSparseSandwichPacked(double* output, const SparseRows* A, const double* Q,
                                const SparseRows* B, int32_t accumulate) {
  return sandwich(output, A, Q, B, accumulate);
}

int32_t ssnSparseSandwichPackedT(double* output, const SparseRows* A, const double* Q,
                                 const SparseRows* B, int32_t accumulate) {
  return sandwich(output, B, Q, A, accumulate);
}

int32_t ssnSparseSamePattern(const SparseRows* A, const SparseRows* B) {
  if (!sameShape(A, B)) return -1;
  // Two 2 by 2 identity matrices give 3 pairs, one for each element of the lower triangle,
  // although the product at (1, 0) reads an off-diagonal element of Q. The count depends on the
  // pattern, not on the values.
  int64_t count = 0;
  forEachSandwichPair(
      A, B, [&](int32_t, int32_t, const SparseEntry&, const SparseEntry&, int64_t) { ++count; });
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

int32_t ssnSparsePairList(const SparseRows* A, const SparseRows* B, SparsePairItem* items,
                          int32_t* count, int32_t capacity) {
  int32_t written = 0;
  if (count != nullptr) *count = 0;
  if (!sameShape(A, B)) return 1;
  bool full = false;
  forEachSandwichPair(
      A, B, [&](int32_t i, int32_t j, const SparseEntry& a, const SparseEntry& b, int64_t q) {
        // Once the list is full the walk runs on without writing, so the items kept are the first
        // `capacity` ones and *count never exceeds the capacity.
        if (written >= capacity) {
          full = true;
          return;
        }
        // The item keeps the addresses of the entries, so both matrices must outlive the list, and
        // a change of pattern in either one requires a new list.
        items[written++] = SparsePairItem{ivlPackedIndex(i, j), static_cast<int32_t>(q), &a, &b};
      });
  if (count != nullptr) *count = written;
  return full ? 1 : 0;
}

int32_t ssnPackedAddPairs(double* output, const double* Q, int32_t r, const SparsePairItem* items,
                          int32_t count, int32_t accumulate) {
  // r serves only to size the clearing. It happens before the test for an empty list, so a list
  // without items still leaves a zero result when not accumulating.
  if (!accumulate && r > 0) clear(output, packedSize(r));
  if (count <= 0) return 0;
  for (int32_t p = 0; p < count; ++p) {
    const SparsePairItem& item = items[p];
    output[item.outputIndex] += Q[item.inputIndex] * item.first->value * item.second->value;
  }
  return count;
}
