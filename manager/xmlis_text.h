// The XMLIS text of a score item store: the kinds of item value, the layouts of sparse entries
// and matrix cells, and the writers that turn an item tree and its values into the stored text
// form (element and attribute names, blanks and line feeds are part of that form).
// The store's serialising operation (writer_operations.h) drives these writers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/name_tree.h"
#include "runtime/text_buffer.h"
#include "runtime/value_record.h"
#include "spec/item_kinds.h"
#include "tidemark/host/layout_pins.h"

// Statuses of the text writers (the buffer's own -2 and -11 pass through unchanged).
enum : int32_t {
  kXmlisBadValue = -1,        // a kind outside 1..16, a negative count, missing elements,
                              // or a node that holds a value and has children
  kXmlisNotWritable = -9999,  // a kind-10 value, a number the formatter could not write, or
                              // text XML cannot carry (a control character other than tab,
                              // line feed and carriage return, U+FFFE, U+FFFF, a lone surrogate)
};

// An entry of a sparse array (kinds 9 to 11): the index, then a value of which kind 9 uses
// the 32-bit integer and kind 11 the double.
struct XmlisSparseEntry {
  int32_t index;
  int32_t reserved;
  union {
    int32_t int32;
    int64_t int64;
    double real;
  } value;
};
TM_PIN_SIZE(XmlisSparseEntry, 16);
TM_PIN_OFFSET(XmlisSparseEntry, value, 8);

// A cell of a sparse matrix (kind 14).
struct XmlisMatrixCell {
  int32_t row;
  int32_t column;
  double value;
};
TM_PIN_SIZE(XmlisMatrixCell, 16);

// The first value word of a sparse matrix: rows in its low 32 bits, columns in its high ones.
constexpr uint64_t xisMatrixShape(int32_t rows, int32_t columns) {
  return uint64_t{static_cast<uint32_t>(rows)} | (uint64_t{static_cast<uint32_t>(columns)} << 32);
}

// The text being written: pieces are gathered in a scratch area of 1,024 units that goes to
// the buffer whenever it cannot take the next piece, so a document is written without an
// append per element. Call flush() at the end; the first failure is kept and returned.
class XmlisText {
 public:
  explicit XmlisText(TextBuffer* buffer) : buffer_(buffer) {}

  int32_t put(const char16_t* text, int64_t n);
  int32_t put(std::u16string_view text) {
    return put(text.data(), static_cast<int64_t>(text.size()));
  }
  int32_t flush();

 private:
  static constexpr int64_t kScratchUnits = 1024;
  TextBuffer* buffer_;
  std::array<char16_t, kScratchUnits> scratch_{};
  int64_t used_ = 0;
};

// Writes text as XML character data or attribute value: '&', '<', '>' and '"' become their
// standard character references and tab, line feed and carriage return numeric ones, which
// every XML reader turns back into the characters. Gives kXmlisNotWritable, having written
// part of the text, for a character XML cannot carry.
int32_t xisPutEscaped(XmlisText& out, const char16_t* text, int64_t n);

// Writes the start tag of the XMLIS element with its line feed: version "1.0" and the three
// names (an empty source is written as "QOR"; names are taken up to 32 units).
int32_t xisWriteHeader(XmlisText& out, const NamePathItem& content, const NamePathItem& source,
                       const NamePathItem& semantic);

// Writes one value in its element form (nothing for a null value).
int32_t xisWriteValue(XmlisText& out, const ValueRecord* value);

// Writes a symmetric matrix (kind 13): the largest order n with n (n + 1) / 2 <= count, one
// <Array> row of r values for r = 1 .. n; packed values beyond the triangle are not written.
int32_t xisWriteSymmetric(XmlisText& out, const ValueRecord* value);

// Writes a node and everything below it: a group as <Item> with its children in the order
// they were added, a leaf as <Item> with its value. The walk keeps no stack of its own, so
// deep trees cost nothing more.
int32_t mgrWriteItem(XmlisText& out, const NameTreeNode* node);
