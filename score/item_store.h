// The reader of XMLIS item-store documents: an XMLIS text (nested <Item name=...> elements, each
// holding at most one value element) is read into a tree of named items, walked by path with
// select, find and next. The score evaluator reads the model information of item-store score
// documents, and the UCM and combination score readers their whole content, through it.
// Every size a document declares is checked before anything is sized by it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spec/item_kinds.h"
#include "spec/xml_support.h"

// Statuses of the reader and of the store's operations.
enum ItemStoreStatus : int32_t {
  kItemStoreOk = 0,
  kItemStoreInvalid = -1,    // missing text or argument; a path that already holds a value
  kItemStoreStructure = -2,  // malformed structure or content, a size out of range
  kItemStoreNumber = -3,     // a number that cannot be read
  kItemStoreRange = -4,      // PROB-NUMBER outside [0, 1], PERCENTAGE-NUMBER outside [0, 100]
  kItemStoreNoMemory = -5,
  kItemStoreNotFound = -8,     // no such path or item
  kItemStoreOverflow = -9999,  // more values than declared, an end tag with nothing open
};

// The most elements any one value may declare (arrays, matrices, cell lists), and the longest
// text of a String or XML item. A document that declares more is refused before anything is
// sized by it: a score document holds a few thousand values at most.
inline constexpr int64_t kItemMaxElements = int64_t{1} << 22;
inline constexpr int64_t kItemMaxTextUnits = int64_t{1} << 24;
// Names of items and string elements hold at most this many UTF-16 units.
inline constexpr size_t kItemNameUnits = 32;

struct ItemSparseEntry {
  int32_t index;
  int64_t integer;  // kinds 9 and 10
  double real;      // kind 11
};

struct ItemMatrixCell {
  int32_t row;
  int32_t column;
  double value;
};

// One value as the store keeps it. `count` is the number of values filled (the length of a
// text, the number of cells of a sparse matrix), `capacity` the declared size.
struct StoredItem {
  int32_t type = 0;
  int32_t count = 0;
  int32_t capacity = 0;
  int64_t integer = 0;                   // kinds 1 and 2
  double real = 0.0;                     // kind 3
  std::u16string text;                   // kinds 4 and 16
  std::vector<int64_t> integers;         // kinds 5, 6 and 15
  std::vector<double> reals;             // kinds 7, 12 and 13
  std::vector<std::u16string> strings;   // kind 8
  std::vector<ItemSparseEntry> entries;  // kinds 9 to 11
  std::vector<ItemMatrixCell> cells;     // kind 14
  int32_t rows = 0, columns = 0;         // matrices
  double diagonalDefault = 0.0, offDiagonalDefault = 0.0;
};

// The names the XMLIS element carries.
struct ItemStoreHeader {
  std::u16string content, source, semantic;
};

class ItemStore {
 public:
  // Reads an XMLIS text (UTF-16). Gives 0 and the store; -1 without a text or XML support; the
  // reader's first negative status (the table above) when the document is refused, or -2 when
  // the text is not well-formed XML. On failure `out` stays empty.
  static int32_t open(const XmlSupport* support, std::u16string_view text,
                      std::unique_ptr<ItemStore>& out, ItemStoreHeader* header = nullptr);

  // Moves the cursor along the path from the root (or from the cursor with bit 0 of flags); a
  // count of 0 selects the root (or stays); a negative count with bit 0 climbs that many levels.
  // The walk of next then starts at the node's first child (or the node itself when it has
  // none). -8 when a name is missing (the cursor stays).
  int32_t select(uint32_t flags, int32_t count, const std::u16string_view* path);
  int32_t select(std::u16string_view name) { return select(0, 1, &name); }
  // The value of the cursor node's child `name` (null when the child holds none); -8 when there
  // is no such child. The walk continues after it.
  int32_t find(std::u16string_view name, const StoredItem** value);
  // The next node of the walk below the cursor: its name and value (null for a node without
  // one); both null at the end.
  int32_t next(const std::u16string** name, const StoredItem** value);

  // Constructed by open only.
  struct Node {
    std::u16string name;
    std::unique_ptr<StoredItem> value;
    int32_t parent = -1;
    int32_t firstChild = -1, lastChild = -1, nextSibling = -1;
  };
  std::vector<Node> nodes;  // node 0 is the root

 private:
  int32_t childNamed(int32_t parent, std::u16string_view name) const;
  int32_t walkAfter(int32_t node) const;
  int32_t cursor_ = 0;
  int32_t walk_ = -1;
};

// The value checks the score readers share: 0 when `value` holds the type and at least
// `count` elements, else the status the caller names.
bool itemHasElements(const StoredItem* value, int32_t type, int64_t count);
