// Sparse row matrices for transition matrices that are large and mostly zero: the SparseRows
// record, its transpose, products with dense blocks and vectors, the packed sandwiches
// lower(A Q B') for a packed symmetric Q, and the pair list that turns a sandwich of a fixed
// pattern into one loop over precomputed products. Only ssnNewSparseRows allocates (from the
// host pool it is given); every other function works on the caller's arrays.
#pragma once

#include <cstdint>

struct HostPool;

// One stored entry: its column and value.
struct SparseEntry {
  int32_t column;
  double value;
};

// One row: its first entry and the number of entries (sorted by ascending column).
struct SparseRowSlot {
  SparseEntry* first;
  int32_t count;
};

// An r by c sparse matrix: a row table of r slots over one entry storage, rows stored one
// after the other. Rows may be empty; values may change in place while the pattern stays.
struct SparseRows {
  int32_t rows;
  int32_t columns;
  int32_t entryCount;
  SparseRowSlot* rowTable;
  SparseEntry* entries;
};

// One item of a pair list of lower(A Q B'): output (packed) index, packed index into Q, and the
// entries of A and B whose values multiply. The items point into the matrices, so a change of
// an entry's value is seen without rebuilding the list.
struct SparsePairItem {
  int32_t outputIndex;
  int32_t inputIndex;
  const SparseEntry* first;
  const SparseEntry* second;
};

// Statuses of ssnNewSparseRows.
enum : int32_t {
  kSparseOk = 0,
  kSparseNoMemory = 1,   // an allocation failed; what was allocated here is freed
  kSparseTooSmall = 2,   // a reused target's row table or entry storage cannot hold the result
  kSparseBadSource = 3,  // null arguments, negative sizes, or an entry column out of range
};

// Builds the transpose of `source` in *target. An empty slot (*target null) gets a new matrix
// from `pool` (header, row table, entry storage in one block); otherwise *target is reused and
// must have room: rows >= source columns and entryCount >= source entryCount. Returns a status.
int32_t ssnNewSparseRows(HostPool* pool, SparseRows** target, const SparseRows* source);

// The size in bytes of the single block that holds a matrix of `rows` rows and `entries`
// entries as ssnNewSparseRows lays it out; ssnLayoutSparseRows lays such a matrix out in a
// caller's block of that size (entries left for the caller to fill, row slots empty).
int64_t ssnSparseRowsBlockBytes(int32_t rows, int32_t entries);
SparseRows* ssnLayoutSparseRows(void* block, int32_t rows, int32_t columns, int32_t entries);

// output (r by k) = S input (c by k, rows of k values); cleared first unless accumulating.
void ssnSparseMulBlock(double* output, const SparseRows* matrix, const double* input, int32_t k,
                       int32_t accumulate);

// output (m by k) = input (m by n) times the first n rows of S. Entries of column k or more are
// ignored (with or without the limit flag: they would fall outside the output). Returns 1,
// touching nothing, when S has fewer than n rows; else 0.
int32_t ssnSparseMulDense(double* output, const double* input, const SparseRows* matrix, int32_t m,
                          int32_t n, int32_t k, int32_t limitFlag, int32_t accumulate);

// output (c by k) = S' input (r by k); cleared first (c k values) unless accumulating.
void ssnSparseTransposeMul(double* output, const SparseRows* matrix, const double* input, int32_t k,
                           int32_t accumulate);

// output = the first m rows of S times input. k = 1: a vector of m values; k >= 2: input is
// c by k and output m by k, rows of k values. With the limit flag a row ends at its first
// entry whose column reaches `columnLimit`. Returns 1, touching nothing, when m exceeds the
// row count; else 0.
int32_t ssnSparseMulVec(double* output, const SparseRows* matrix, const double* input, int32_t m,
                        int32_t columnLimit, int32_t k, int32_t limitFlag, int32_t accumulate);

// output (packed r by r) = lower triangle of A Q B' for packed symmetric Q of order c (the
// column count of A and B); added to output when accumulating, else output is cleared first.
// Returns 1, touching nothing, when A and B differ in row or column count; else 0.
int32_t ssnSparseSandwichPacked(double* output, const SparseRows* A, const double* Q,
                                const SparseRows* B, int32_t accumulate);

// The same with the roles exchanged: lower triangle of B Q A'.
int32_t ssnSparseSandwichPackedT(double* output, const SparseRows* A, const double* Q,
                                 const SparseRows* B, int32_t accumulate);

// The number of items the pair list of (A, B) holds; -1 when A and B differ in row or column
// count.
int32_t ssnSparseSamePattern(const SparseRows* A, const SparseRows* B);

// Fills the pair list of lower(A Q B') into items (room for `capacity`); *count receives the
// number written. Returns 0, or 1 when the shapes differ (no items) or the list would exceed
// the capacity (a partial list).
int32_t ssnSparsePairList(const SparseRows* A, const SparseRows* B, SparsePairItem* items,
                          int32_t* count, int32_t capacity);

// output (packed r by r; cleared first unless accumulating) += Q[input index] * first value *
// second value, item by item. Returns the number of items.
int32_t ssnPackedAddPairs(double* output, const double* Q, int32_t r, const SparsePairItem* items,
                          int32_t count, int32_t accumulate);
