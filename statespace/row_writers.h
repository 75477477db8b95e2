// Row writers for the component blocks (statespace/rotation_block.h and the season and trend
// blocks) over targets of other shapes: one that hands each row whole to a target taking
// rows as (row, entries, count), and one that writes only the values into the stored entries
// of a pattern laid out before in the same order.
#pragma once

#include <cstdint>

#include "statespace/sparse_rows.h"

// Collects the entries of the open row and hands the row to put(row, entries, count) when the
// next row opens, the last one when the writer goes out of scope. A row holds up to three
// entries: every block but the dummy season's first row (s - 1 entries), which wants a writer
// that appends.
template <class Put>
class WholeRowWriter {
 public:
  explicit WholeRowWriter(Put put) : put_(put) {}
  WholeRowWriter(const WholeRowWriter&) = delete;
  WholeRowWriter& operator=(const WholeRowWriter&) = delete;
  ~WholeRowWriter() { flush(); }
  void row(int32_t i) {
    flush();
    row_ = i;
    count_ = 0;
  }
  void add(int32_t column, double value) {
    if (count_ < kWidest) entries_[count_++] = SparseEntry{column, value};
  }

 private:
  static constexpr int32_t kWidest = 3;
  void flush() {
    if (row_ >= 0) put_(row_, entries_, count_);
    row_ = -1;
  }
  Put put_;
  SparseEntry entries_[kWidest] = {};
  int32_t row_ = -1;
  int32_t count_ = 0;
};

// Writes the values of a block, in the order the block writes them, into consecutive stored
// entries from `next`: the entries of a pattern the same block laid out before.
struct PatternValueWriter {
  SparseEntry* next;
  void row(int32_t /*i*/) {}
  void add(int32_t /*column*/, double value) { (next++)->value = value; }
};
