// Reading an XMLIS text into an item store: the parser's element and text events build one value
// at a time (a frame), stored at the path of the innermost open Item when that Item ends. Texts
// of a value element are gathered over all deliveries and read at the element's end. Declared
// sizes are read as 64-bit numbers and refused above kItemMaxElements before anything is sized.
#include "score/item_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "runtime/missing.h"
#include "runtime/wide_text.h"

namespace {

// The parser counts bytes, the view UTF-16 units: 10 bytes give 5 units. A negative count gives an
// empty view.
std::u16string_view viewOf(const char16_t* text, int64_t bytes) {
  return {text, static_cast<size_t>(std::max<int64_t>(bytes, 0) / 2)};
}

bool isSpace(char16_t unit) { return rtIsWideSpace(unit) != 0; }

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII letters compared without regard to case.
bool equalsFolded(std::u16string_view text, std::u16string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t a = text[i], b = word[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

// The kind a type word names (compared case-blind), or -1.
template <size_t N>
int32_t kindOfWord(const XmlisTypeWord (&table)[N], std::u16string_view word) {
  for (const XmlisTypeWord& row : table)
    if (equalsFolded(word, row.word)) return row.kind;
  return -1;
}

// A whole text as a 64-bit integer (optional sign, decimal digits, blanks around).
bool readInt64(std::u16string_view text, int64_t& value) {
  text = trimmed(text);
  // The longest 64-bit value, with its sign, takes 20 characters, so 24 leaves room for a few
  // leading zeros. The limit also keeps the copy inside the 25-byte buffer.
  if (text.empty() || text.size() > 24) return false;
  char ascii[25];
  for (size_t i = 0; i < text.size(); ++i) {
    // Wider units must be refused before the cast, which would keep just the low byte: U+0131
    // would turn into 0x31, the digit 1.
    if (text[i] > 0x7F) return false;
    ascii[i] = static_cast<char>(text[i]);
  }
  const char* begin = ascii;
  if (*begin == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, ascii + text.size(), value);
  // The number must use up the whole text, so 12x is refused, as is a value too large for 64 bits.
  return error == std::errc() && end == ascii + text.size();
}

bool readInt32(std::u16string_view text, int32_t& value) {
  int64_t wide = 0;
  // Reading through 64 bits lets 2147483648 be seen as out of range instead of wrapping. `value`
  // is left unchanged on failure.
  if (!readInt64(text, wide) || wide < std::numeric_limits<int32_t>::min() ||
      wide > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(wide);
  return true;
}

// A double; "." and the special missing values (".A" .. ".Z", "._") are the missing value.
bool readReal(const XmlSupport* support, std::u16string_view text, double& value) {
  const std::u16string_view t = trimmed(text);
  // A short fraction such as .5 also enters here. It falls through to the number parser when
  // rtMissingFromChar gives no missing value for its second unit.
  if (!t.empty() && t[0] == u'.' && t.size() <= 2) {
    const double missing = t.size() == 1 ? kRtMissing : rtMissingFromChar(t[1]);
    if (rtIsMissing(missing)) {
      value = missing;
      return true;
    }
  }
  value = specParseNumber(support, t.data(), static_cast<int64_t>(t.size()));
  // A missing result is how a failed parse shows itself here, which is why the texts that truly
  // mean missing have to be handled above.
  return !rtIsMissing(value);
}

// A declared size: a 64-bit integer in [0, kItemMaxElements].
int32_t readSize(std::u16string_view text, int32_t& size) {
  int64_t wide = 0;
  // Text that is no integer and an integer outside the range give different statuses, so a caller
  // can tell them apart.
  if (!readInt64(text, wide)) return kItemStoreNumber;
  if (wide < 0 || wide > kItemMaxElements) return kItemStoreStructure;
  size = static_cast<int32_t>(wide);
  return kItemStoreOk;
}

// What the gathered text of the open element is read as.
enum class TextTarget {
  // Text that arrives in this state, such as line breaks between elements, is dropped.
  kNone,
  kNumber,       // the frame's scalar
  kText,         // String, XML
  kArray,        // array tokens into the frame
  kIndices,      // sparse indices
  kEntries,      // sparse values
  kCell,         // a matrix cell's value
  kMatrixArray,  // an Array inside a diagonal or symmetric matrix
};

struct Attribute {
  // These views borrow the parser's memory. Whatever must outlast the start call, such as an
  // Item's name, is copied into a string.
  std::u16string_view name, value;
};

// Turns parser events into stored values. `start` opens an element and picks what its text means,
// `text` gathers the deliveries, and `end` converts them into the frame or, for an Item, stores
// the frame at the current path. The first failure stays in status_, and later events return it
// without doing anything.
class Reader {
 public:
  Reader(const XmlSupport* support, ItemStore& store, ItemStoreHeader* header)
      : support_(support), store_(store), header_(header) {}

  int32_t status() const { return status_; }
  int32_t start(std::u16string_view name, const std::vector<Attribute>& attributes);
  int32_t end(std::u16string_view name);
  int32_t text(std::u16string_view text) {
    if (status_ != 0) return status_;
    if (target_ == TextTarget::kNone) return 0;
    // The limit covers the sum of all deliveries for one element and is tested before the text
    // grows.
    if (static_cast<int64_t>(text_.size() + text.size()) > kItemMaxTextUnits)
      return fail(kItemStoreStructure);
    text_.append(text);
    return 0;
  }

 private:
  int32_t fail(int32_t status) {
    // The first failure is kept, so the status reported is that of the original cause.
    if (status_ == 0) status_ = status;
    return status_;
  }
  void beginText(TextTarget target) {
    // Any text left from an earlier element is cleared here, since finishText converts text_
    // without emptying it.
    target_ = target;
    text_.clear();
  }
  int32_t startValue(std::u16string_view name, const std::vector<Attribute>& attributes);
  int32_t startMatrixChild(std::u16string_view name, const std::vector<Attribute>& attributes);
  int32_t startSparseChild(std::u16string_view name);
  int32_t arrayAttributes(const std::vector<Attribute>& attributes, bool typed, int32_t& type,
                          int32_t& capacity);
  int32_t matrixAttributes(const std::vector<Attribute>& attributes);
  int32_t finishText();
  int32_t finishNumber();
  int32_t finishString();
  int32_t finishTokens(StoredItem& into, int32_t type, int32_t capacity);
  int32_t storeValue();

  const XmlSupport* support_;
  ItemStore& store_;
  ItemStoreHeader* header_;
  int32_t status_ = 0;
  bool rootSeen_ = false;
  // Names of the open Items, outermost first; storeValue walks them down from the root.
  std::vector<std::u16string> path_;
  // The value being built. A type above 0 marks it as one to store when its Item ends.
  StoredItem frame_;
  // While one of these is set, child elements belong to the open container, and `start` sends them
  // to startMatrixChild or startSparseChild instead of startValue.
  bool inMatrix_ = false, inSparse_ = false;
  int32_t numberLimit_ = 0;  // 1 probability, 2 percentage
  TextTarget target_ = TextTarget::kNone;
  std::u16string text_;
  StoredItem matrixArray_;  // an Array inside a matrix
};

// With `typed` set, the element's name has fixed the type and a type attribute is ignored.
// Otherwise the attribute is required, since `type` comes in as 0. Without n the capacity is 0,
// which accepts an empty array and refuses the first token.
int32_t Reader::arrayAttributes(const std::vector<Attribute>& attributes, bool typed, int32_t& type,
                                int32_t& capacity) {
  capacity = 0;
  bool sized = false;
  for (const Attribute& a : attributes) {
    if (a.name == u"n") {
      if (const int32_t s = readSize(a.value, capacity); s != 0) return fail(s);
      sized = true;
    } else if (a.name == u"type" && !typed) {
      type = kindOfWord(kXmlisArrayTypes, a.value);
      if (type < 0) return fail(kItemStoreStructure);
    }
  }
  (void)sized;
  if (type <= 0) return fail(kItemStoreStructure);
  return 0;
}

// Attributes may come in any order, so the kind and both sizes are gathered first and the capacity
// is worked out after the loop.
int32_t Reader::matrixAttributes(const std::vector<Attribute>& attributes) {
  for (const Attribute& a : attributes) {
    if (a.name == u"nbRows" || a.name == u"nbCols") {
      int32_t size = 0;
      if (const int32_t s = readSize(a.value, size); s != 0) return fail(s);
      (a.name == u"nbRows" ? frame_.rows : frame_.columns) = size;
    } else if (a.name == u"kind") {
      frame_.type = equalsFolded(a.value, u"diagonal")    ? kItemDiagonalMatrix
                    : equalsFolded(a.value, u"symmetric") ? kItemSymmetricMatrix
                    : equalsFolded(a.value, u"sparse")    ? kItemSparseMatrix
                                                          : -1;
      if (frame_.type < 0) return fail(kItemStoreStructure);
    } else if (a.name == u"diagDefault" || a.name == u"offDiagDefault") {
      double value = 0.0;
      if (!readReal(support_, a.value, value)) return fail(kItemStoreNumber);
      (a.name == u"diagDefault" ? frame_.diagonalDefault : frame_.offDiagonalDefault) = value;
    }
  }
  if (frame_.type <= 0) return fail(kItemStoreStructure);
  // The order k = max(rows, columns) is at most kItemMaxElements, so k (k + 1) / 2 is computed
  // in 64 bits without overflow and then held against the same cap.
  const int64_t k = std::max(frame_.rows, frame_.columns);
  // A symmetric 3 x 4 matrix has k = 4 and room for 4 * 5 / 2 = 10 values, a diagonal one for 4. A
  // sparse matrix starts at 0 and grows with its cells in startMatrixChild.
  int64_t capacity = 0;
  if (frame_.type == kItemDiagonalMatrix) capacity = k;
  if (frame_.type == kItemSymmetricMatrix) capacity = k * (k + 1) / 2;
  if (capacity > kItemMaxElements) return fail(kItemStoreStructure);
  // Storage grows with the values the text holds, not with what the document declares.
  frame_.capacity = static_cast<int32_t>(capacity);
  return 0;
}

// Each recognised element starts a fresh frame, so when one Item holds several values in a row,
// the last one is stored. An unknown element is passed over without an error.
int32_t Reader::startValue(std::u16string_view name, const std::vector<Attribute>& attributes) {
  struct Scalar {
    std::u16string_view element;
    int32_t type;
    int32_t limit;
  };
  static constexpr Scalar kScalars[] = {
      {u"NUMBER", kItemReal, 0},      {u"REAL-NUMBER", kItemReal, 0},
      {u"INT-NUMBER", kItemInt, 0},   {u"I64-NUMBER", kItemInt64, 0},
      {u"PROB-NUMBER", kItemReal, 1}, {u"PERCENTAGE-NUMBER", kItemReal, 2},
  };
  for (const Scalar& s : kScalars) {
    if (name != s.element) continue;
    frame_ = StoredItem{};
    frame_.type = s.type;
    // A scalar counts as one element, which lets itemHasElements treat it like an array of length
    // 1.
    frame_.count = 1;
    // Set for each scalar, including to 0, so the limit of an earlier probability or percentage
    // does not carry over.
    numberLimit_ = s.limit;
    beginText(TextTarget::kNumber);
    return 0;
  }
  if (name == u"String" || name == u"XML") {
    frame_ = StoredItem{};
    frame_.type = name == u"String" ? kItemString : kItemXml;
    beginText(TextTarget::kText);
    return 0;
  }
  struct Typed {
    std::u16string_view element;
    int32_t type;
  };
  static constexpr Typed kArrays[] = {{u"Array", 0},
                                      {u"INT-Array", kItemIntArray},
                                      {u"I64-Array", kItemInt64Array},
                                      {u"REAL-Array", kItemRealArray}};
  for (const Typed& t : kArrays) {
    if (name != t.element) continue;
    frame_ = StoredItem{};
    int32_t type = t.type, capacity = 0;
    if (arrayAttributes(attributes, t.type != 0, type, capacity) != 0) return status_;
    frame_.type = type;
    frame_.capacity = capacity;
    beginText(TextTarget::kArray);
    return 0;
  }
  static constexpr Typed kSparse[] = {{u"SparseArray", 0},
                                      {u"INT-SparseArray", kItemSparseInt},
                                      {u"I64-SparseArray", kItemSparseInt64},
                                      {u"REAL-SparseArray", kItemSparseReal}};
  for (const Typed& t : kSparse) {
    if (name != t.element) continue;
    frame_ = StoredItem{};
    int32_t type = t.type;
    for (const Attribute& a : attributes) {
      if (a.name == u"n") {
        if (const int32_t s = readSize(a.value, frame_.capacity); s != 0) return fail(s);
      } else if (a.name == u"type" && t.type == 0) {
        type = kindOfWord(kXmlisSparseTypes, a.value);
      }
    }
    // Unlike a dense array, a sparse one must declare a size of at least 1. An unknown type word
    // gives -1 and is refused here as well.
    if (type <= 0 || frame_.capacity < 1) return fail(kItemStoreStructure);
    frame_.type = type;
    // The container gathers no text of its own; its Indices and Entries children do, until its end
    // element clears this flag.
    inSparse_ = true;
    return 0;
  }
  if (name == u"Matrix") {
    frame_ = StoredItem{};
    if (matrixAttributes(attributes) != 0) return status_;
    inMatrix_ = true;
    return 0;
  }
  return 0;  // other elements are not values
}

// The two lists of a sparse array are read separately and joined by position in finishText: the
// first index belongs to the first value.
int32_t Reader::startSparseChild(std::u16string_view name) {
  if (name == u"Indices") {
    frame_.count = 0;
    beginText(TextTarget::kIndices);
    return 0;
  }
  const int32_t type = name == u"INT-Entries"    ? kItemSparseInt
                       : name == u"I64-Entries"  ? kItemSparseInt64
                       : name == u"REAL-Entries" ? kItemSparseReal
                                                 : 0;
  if (type == 0) return 0;
  // The values must have the kind the container declared: INT-Entries inside a REAL-SparseArray is
  // refused.
  if (type != frame_.type) return fail(kItemStoreStructure);
  beginText(TextTarget::kEntries);
  return 0;
}

int32_t Reader::startMatrixChild(std::u16string_view name,
                                 const std::vector<Attribute>& attributes) {
  if (name == u"MatCell") {
    if (frame_.type != kItemSparseMatrix) return fail(kItemStoreStructure);
    // Row and column start at -1, so a cell that lacks either attribute fails the bounds test
    // below.
    ItemMatrixCell cell{-1, -1, 0.0};
    for (const Attribute& a : attributes) {
      if (a.name == u"row" && !readInt32(a.value, cell.row)) return fail(kItemStoreNumber);
      if (a.name == u"col" && !readInt32(a.value, cell.column)) return fail(kItemStoreNumber);
    }
    // Every cell must lie inside the declared matrix.
    if (cell.row < 0 || cell.column < 0 || cell.row >= frame_.rows || cell.column >= frame_.columns)
      return fail(kItemStoreStructure);
    // Repeated positions are kept as separate cells, so the declared shape does not limit their
    // number; this cap does.
    if (static_cast<int64_t>(frame_.cells.size()) >= kItemMaxElements)
      return fail(kItemStoreStructure);
    // The cell is stored with value 0 now, and finishText puts the parsed value into the last cell
    // when the element ends.
    frame_.cells.push_back(cell);
    frame_.count = static_cast<int32_t>(frame_.cells.size());
    frame_.capacity = std::max(frame_.capacity, frame_.count);
    beginText(TextTarget::kCell);
    return 0;
  }
  if (name == u"Array") {
    // A sparse matrix takes its values from cells; the other two kinds take theirs from arrays and
    // have no cells.
    if (frame_.type == kItemSparseMatrix) return fail(kItemStoreStructure);
    matrixArray_ = StoredItem{};
    int32_t type = 0, capacity = 0;
    if (arrayAttributes(attributes, false, type, capacity) != 0) return status_;
    matrixArray_.type = type;
    matrixArray_.capacity = capacity;
    beginText(TextTarget::kMatrixArray);
  }
  return 0;
}

// The order of the tests matters: an open matrix or sparse array claims its children before they
// can be taken for an Item or a new value, which would replace the frame being built.
int32_t Reader::start(std::u16string_view name, const std::vector<Attribute>& attributes) {
  if (status_ != 0) return status_;
  if (!rootSeen_ && name == u"XMLIS") {
    rootSeen_ = true;
    if (header_ != nullptr) {
      for (const Attribute& a : attributes) {
        // Header texts are cut to kItemNameUnits, whereas an Item name that is too long is refused
        // below.
        const std::u16string kept(a.value.substr(0, kItemNameUnits));
        if (a.name == u"content") header_->content = kept;
        if (a.name == u"source") header_->source = kept;
        if (a.name == u"semantic") header_->semantic = kept;
      }
    }
    return 0;
  }
  // An Item's end stores and clears the frame, so one may not open while a container is still
  // filling it.
  if ((inMatrix_ || inSparse_) && name == u"Item") return fail(kItemStoreStructure);
  if (inMatrix_) return startMatrixChild(name, attributes);
  if (inSparse_) return startSparseChild(name);
  if (name == u"Item") {
    // An Item carries exactly one attribute, its name; a further attribute is an error, not
    // something to skip.
    if (attributes.size() != 1 || attributes[0].name != u"name" ||
        attributes[0].value.size() > kItemNameUnits)
      return fail(kItemStoreStructure);
    path_.emplace_back(attributes[0].value);
    return 0;
  }
  return startValue(name, attributes);
}

// Converts the gathered text by the frame's type. Limits apply to reals: 1.2 is out of range for a
// probability but accepted as a percentage.
int32_t Reader::finishNumber() {
  if (frame_.type == kItemReal) {
    if (!readReal(support_, text_, frame_.real)) return fail(kItemStoreNumber);
    // A missing value is accepted whatever the limit, so it has to leave before the comparisons.
    if (rtIsMissing(frame_.real)) return 0;
    if (numberLimit_ == 1 && (frame_.real < 0.0 || frame_.real > 1.0)) return fail(kItemStoreRange);
    if (numberLimit_ == 2 && (frame_.real < 0.0 || frame_.real > 100.0))
      return fail(kItemStoreRange);
    return 0;
  }
  if (frame_.type == kItemInt) {
    int32_t value = 0;
    if (!readInt32(text_, value)) return fail(kItemStoreNumber);
    frame_.integer = value;
    return 0;
  }
  if (!readInt64(text_, frame_.integer)) return fail(kItemStoreNumber);
  return 0;
}

// Leading white space is skipped; a text that opens with a double quote must close with one,
// and both are removed.
int32_t Reader::finishString() {
  // Blanks inside the quotes survive, so a quoted text ending in a blank keeps it. Without quotes,
  // a String loses its trailing blanks while an XML text keeps them.
  std::u16string_view t = text_;
  while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
  if (!t.empty() && t.front() == u'"') {
    // The writer puts the closing quote last; what follows it (a line end) is not the text's.
    size_t close = t.size();
    while (close > 1 && isSpace(t[close - 1])) --close;
    // A lone quote leaves `close` at 1 and is refused, as one character cannot both open and close
    // the text.
    if (close < 2 || t[close - 1] != u'"') return fail(kItemStoreStructure);
    t = t.substr(1, close - 2);
  } else if (frame_.type == kItemString) {
    while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
  }
  frame_.text.assign(t);
  // The count is the length in UTF-16 units, so an empty string has 0 elements; a reader that
  // accepts one must ask itemHasElements for 0.
  frame_.count = static_cast<int32_t>(frame_.text.size());
  return 0;
}

// Splits the text at white space; each token must find room in the declared size.
int32_t Reader::finishTokens(StoredItem& into, int32_t type, int32_t capacity) {
  // Works on a view of text_ and fills the item it is given, which lets whole arrays, matrix
  // arrays and sparse lists share it. Fewer tokens than declared are accepted, and `count` tells
  // how many were read.
  std::u16string_view rest = text_;
  while (true) {
    while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) break;
    size_t length = 0;
    while (length < rest.size() && !isSpace(rest[length])) ++length;
    const std::u16string_view token = rest.substr(0, length);
    rest.remove_prefix(length);
    // With n = 3, the fourth token fails here before it is converted or stored.
    if (into.count >= capacity) return fail(kItemStoreOverflow);
    switch (type) {
      case kItemIntArray: {
        int32_t value = 0;
        if (!readInt32(token, value)) return fail(kItemStoreNumber);
        into.integers.push_back(value);
        break;
      }
      case kItemInt64Array: {
        int64_t value = 0;
        if (!readInt64(token, value)) return fail(kItemStoreNumber);
        into.integers.push_back(value);
        break;
      }
      case kItemRealArray: {
        double value = 0.0;
        if (!readReal(support_, token, value)) return fail(kItemStoreNumber);
        into.reals.push_back(value);
        break;
      }
      case kItemCharArray: {
        int32_t value = 0;
        if (!readInt32(token, value)) return fail(kItemStoreNumber);
        // Negative codes are stored as the byte they wrap to: -1 becomes 255.
        if (value < -255 || value > 255) return fail(kItemStoreStructure);
        into.integers.push_back(static_cast<uint8_t>(value));
        break;
      }
      case kItemStringArray: {
        // Two units are allowed for the quotes. A bare token that uses them for text is refused by
        // the second length test, after the quotes are removed.
        if (token.size() > kItemNameUnits + 2) return fail(kItemStoreStructure);
        std::u16string_view word = token;
        if (!word.empty() && word.front() == u'"') {
          // The split at white space comes before quotes are looked at, so a quoted name with a
          // blank inside arrives here without its closing quote and is refused.
          if (word.size() < 2 || word.back() != u'"') return fail(kItemStoreStructure);
          word = word.substr(1, word.size() - 2);
        }
        if (word.size() > kItemNameUnits) return fail(kItemStoreStructure);
        into.strings.emplace_back(word);
        break;
      }
      default:
        return fail(kItemStoreStructure);
    }
    ++into.count;
  }
  return 0;
}

// Converts the text of the element that is ending, according to the target chosen when it opened.
// It runs for each end element other than Item and does nothing when no text was being gathered.
int32_t Reader::finishText() {
  const TextTarget target = target_;
  // Cleared before converting, so the text that follows is dropped and the end of the enclosing
  // element finds nothing left to convert.
  target_ = TextTarget::kNone;
  switch (target) {
    case TextTarget::kNone:
      return 0;
    case TextTarget::kNumber:
      return finishNumber();
    case TextTarget::kText:
      return finishString();
    case TextTarget::kArray:
      // finishTokens counts up from the item's present count, so an array has to start at 0.
      frame_.count = 0;
      return finishTokens(frame_, frame_.type, frame_.capacity);
    case TextTarget::kMatrixArray: {
      // The array is parsed on its own against its own size, then appended to the matrix as
      // doubles. Several arrays fill one matrix in sequence: a symmetric matrix of order 4 can
      // take rows of 1, 2, 3 and 4 values, 10 in all.
      if (finishTokens(matrixArray_, matrixArray_.type, matrixArray_.capacity) != 0) return status_;
      const bool numeric = matrixArray_.type == kItemIntArray ||
                           matrixArray_.type == kItemInt64Array ||
                           matrixArray_.type == kItemRealArray;
      if (!numeric) return fail(kItemStoreStructure);
      for (int32_t i = 0; i < matrixArray_.count; ++i) {
        if (frame_.count >= frame_.capacity) return fail(kItemStoreStructure);  // matrix full
        frame_.reals.push_back(matrixArray_.type == kItemRealArray
                                   ? matrixArray_.reals[i]
                                   : static_cast<double>(matrixArray_.integers[i]));
        ++frame_.count;
      }
      return 0;
    }
    case TextTarget::kCell: {
      double value = 0.0;
      if (!readReal(support_, text_, value)) return fail(kItemStoreNumber);
      // The last cell is the one startMatrixChild added when this element opened.
      frame_.cells.back().value = value;
      return 0;
    }
    case TextTarget::kIndices:
    case TextTarget::kEntries: {
      StoredItem parsed;
      // Integer entries are parsed in 64 bits for both integer kinds; the 32-bit kind is checked
      // against its range when each entry is filled in.
      const int32_t type = target == TextTarget::kIndices   ? kItemIntArray
                           : frame_.type == kItemSparseReal ? kItemRealArray
                                                            : kItemInt64Array;
      if (finishTokens(parsed, type, frame_.capacity) != 0) return status_;
      // Whichever list comes first creates the entries. The second fills the other half of the
      // same ones, adding more if it is longer.
      if (frame_.entries.size() < static_cast<size_t>(parsed.count))
        frame_.entries.resize(static_cast<size_t>(parsed.count), ItemSparseEntry{});
      for (int32_t i = 0; i < parsed.count; ++i) {
        ItemSparseEntry& entry = frame_.entries[i];
        if (target == TextTarget::kIndices) {
          // A negative index cannot name a position, so it fails the whole document.
          if (parsed.integers[i] < 0) return fail(kItemStoreStructure);
          entry.index = static_cast<int32_t>(parsed.integers[i]);
        } else if (type == kItemRealArray) {
          entry.real = parsed.reals[i];
        } else {
          if (frame_.type == kItemSparseInt &&
              (parsed.integers[i] < std::numeric_limits<int32_t>::min() ||
               parsed.integers[i] > std::numeric_limits<int32_t>::max()))
            return fail(kItemStoreNumber);
          entry.integer = parsed.integers[i];
        }
      }
      // The entries filled are those both the indices and the values reached.
      frame_.count = frame_.count == 0 ? parsed.count : std::min(frame_.count, parsed.count);
      return 0;
    }
  }
  return 0;
}

// Walks from the root along path_, creating the nodes that do not exist yet, and gives the value
// to the last one. Nodes therefore come into being when a value is stored: an Item with no value
// in it or below it leaves no trace.
int32_t Reader::storeValue() {
  int32_t node = 0;
  for (const std::u16string& name : path_) {
    int32_t child = -1;
    for (int32_t c = store_.nodes[node].firstChild; c >= 0; c = store_.nodes[c].nextSibling)
      if (store_.nodes[c].name == name) child = c;
    if (child < 0) {
      child = static_cast<int32_t>(store_.nodes.size());
      // Nodes refer to each other by index because this call may move the whole vector. For the
      // same reason, the reference to the parent is taken after it.
      store_.nodes.push_back(ItemStore::Node{name, nullptr, node, -1, -1, -1});
      ItemStore::Node& parent = store_.nodes[node];
      if (parent.lastChild >= 0)
        store_.nodes[parent.lastChild].nextSibling = child;
      else
        parent.firstChild = child;
      // Keeping the last child lets new nodes be appended directly and leaves siblings in document
      // order, which next() follows.
      parent.lastChild = child;
    }
    node = child;
  }
  // Two Items with the same path share one node. That is fine for groups, but a second value there
  // is refused instead of replacing the first.
  if (store_.nodes[node].value != nullptr) return fail(kItemStoreInvalid);
  store_.nodes[node].value = std::make_unique<StoredItem>(std::move(frame_));
  frame_ = StoredItem{};
  return 0;
}

int32_t Reader::end(std::u16string_view name) {
  if (status_ != 0) return status_;
  if (name == u"Item") {
    if (path_.empty()) return fail(kItemStoreOverflow);
    // An Item that just groups others has no frame of its own to store; its node is made when a
    // value below it is stored.
    if (frame_.type > 0 && !inMatrix_ && !inSparse_ && storeValue() != 0) return status_;
    // Without this, the end of the enclosing Item would find the frame's type still set and store
    // it again.
    frame_ = StoredItem{};
    path_.pop_back();
    return 0;
  }
  if (finishText() != 0) return status_;
  // The finished container stays in the frame; it is stored when the enclosing Item ends, like any
  // other value.
  if (name == u"Matrix" && inMatrix_) inMatrix_ = false;
  if (inSparse_ && (name == u"SparseArray" || name == u"INT-SparseArray" ||
                    name == u"I64-SparseArray" || name == u"REAL-SparseArray")) {
    inSparse_ = false;
    // Drops the entries past the count. With 5 indices followed by 3 values, the last two indices
    // have no value and go.
    frame_.entries.resize(static_cast<size_t>(frame_.count));
  }
  return 0;
}

// The parser's handlers reach the reader through the block they are called with.
struct HandlerBlock {
  // Must stay the first member: the handlers receive a pointer to it and cast that back to the
  // whole HandlerBlock.
  XmlHandlerBlock block;
  Reader* reader;
  // Kept here so that the vector's storage is reused from one start element to the next.
  std::vector<Attribute> attributes;
};

Reader& readerOf(XmlHandlerBlock* block) { return *reinterpret_cast<HandlerBlock*>(block)->reader; }

// The parser is told just to stop; the exact status stays in the reader, where open() picks it up.
int32_t stopWith(int32_t status) {
  return status == 0 ? 0 : static_cast<int32_t>(kHostStatusStopParse);
}

int32_t onStart(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                int64_t nameBytes, void*, void*, void*, int64_t count,
                const XmlAttribute* const* attributes) {
  auto* handlers = reinterpret_cast<HandlerBlock*>(block);
  handlers->attributes.clear();
  for (int64_t i = 0; i < count; ++i)
    handlers->attributes.push_back({viewOf(attributes[i]->name, attributes[i]->nameBytes),
                                    viewOf(attributes[i]->value, attributes[i]->valueBytes)});
  return stopWith(handlers->reader->start(viewOf(name, nameBytes), handlers->attributes));
}

int32_t onEnd(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
              int64_t nameBytes) {
  return stopWith(readerOf(block).end(viewOf(name, nameBytes)));
}

int32_t onText(XmlHandlerBlock* block, const char16_t* text, int64_t bytes) {
  return stopWith(readerOf(block).text(viewOf(text, bytes)));
}

int32_t noAuxiliary(XmlHandlerBlock*) { return 0; }

}  // namespace

// Parses the whole text before returning. `out` is cleared first and set at the end, so after any
// failure it is null and no partly filled store gets out.
int32_t ItemStore::open(const XmlSupport* support, std::u16string_view text,
                        std::unique_ptr<ItemStore>& out, ItemStoreHeader* header) {
  out.reset();
  if (support == nullptr || text.data() == nullptr || text.empty()) return kItemStoreInvalid;
  auto store = std::make_unique<ItemStore>();
  // Node 0 is the unnamed root. storeValue and absolute selection start from it, so it must exist
  // before parsing begins.
  store->nodes.push_back(Node{});
  Reader reader(support, *store, header);
  HandlerBlock handlers{};
  handlers.block.auxiliary = noAuxiliary;
  handlers.block.characterData = onText;
  handlers.block.endElement = onEnd;
  handlers.block.startElement = onStart;
  handlers.reader = &reader;
  const int32_t parsed = specParseXml(support, &handlers.block, kEncodingUtf16, kEncodingUtf16,
                                      text.data(), static_cast<int64_t>(text.size()) * 2, nullptr);
  // The reader's status is tested first because a stopped parse also ends with a nonzero result;
  // otherwise a number out of range would be reported as a malformed document.
  if (reader.status() != 0) return reader.status();
  if (parsed == static_cast<int32_t>(kHostStatusNoMemory)) return kItemStoreNoMemory;
  if (parsed != 0) return kItemStoreStructure;  // not well-formed: truncated or malformed
  // Lets next() begin at the first top-level item. When no value was stored there is none, and the
  // walk is over at once.
  store->walk_ = store->nodes[0].firstChild;
  out = std::move(store);
  return kItemStoreOk;
}

int32_t ItemStore::childNamed(int32_t parent, std::u16string_view name) const {
  for (int32_t c = nodes[parent].firstChild; c >= 0; c = nodes[c].nextSibling)
    if (nodes[c].name == name) return c;
  return -1;
}

// Bit 0 of `flags` makes the move relative to the cursor; otherwise it starts at the root. A
// positive count follows that many names down, a negative one climbs, stopping at the root. When a
// name is not found, the cursor stays where it was.
int32_t ItemStore::select(uint32_t flags, int32_t count, const std::u16string_view* path) {
  const bool relative = (flags & 1u) != 0;
  int32_t node = relative ? cursor_ : 0;
  if (count < 0) {
    if (!relative) return kItemStoreInvalid;
    for (int32_t i = 0; i < -count && nodes[node].parent >= 0; ++i) node = nodes[node].parent;
  } else {
    if (count > 0 && path == nullptr) return kItemStoreInvalid;
    for (int32_t i = 0; i < count; ++i) {
      node = childNamed(node, path[i]);
      if (node < 0) return kItemStoreNotFound;
    }
    // A count of 0 moves the cursor, to the root or nowhere, and leaves the position of next()
    // untouched.
    if (count == 0) {
      cursor_ = node;
      return kItemStoreOk;
    }
  }
  cursor_ = node;
  // For a node without children the walk starts at the node itself, so next() gives its value once
  // and walkAfter then ends the walk.
  walk_ = nodes[node].firstChild >= 0 ? nodes[node].firstChild : node;
  return kItemStoreOk;
}

// Looks among the direct children of the cursor. A child that is a pure group is found too, with a
// null value, so success alone does not mean there is something to read. The value remains the
// store's.
int32_t ItemStore::find(std::u16string_view name, const StoredItem** value) {
  if (value != nullptr) *value = nullptr;
  const int32_t child = childNamed(cursor_, name);
  if (child < 0) return kItemStoreNotFound;
  if (value != nullptr) *value = nodes[child].value.get();
  // A following next() goes on with the sibling after the one found; after the last child the walk
  // is over.
  walk_ = nodes[child].nextSibling;
  return kItemStoreOk;
}

// Gives the next node in document order below the cursor: first child, else next sibling, else the
// next sibling of the nearest ancestor under the cursor. With children b and e, and c and d under
// b, the order is b, c, d, e, then -1.
int32_t ItemStore::walkAfter(int32_t node) const {
  if (node == cursor_) return -1;
  if (nodes[node].firstChild >= 0) return nodes[node].firstChild;
  while (node >= 0 && node != cursor_) {
    if (nodes[node].nextSibling >= 0) return nodes[node].nextSibling;
    node = nodes[node].parent;
  }
  return -1;
}

// The end of the walk is not an error: the status is still kItemStoreOk, and a null name tells the
// caller to stop. A group is visited with its name and a null value.
int32_t ItemStore::next(const std::u16string** name, const StoredItem** value) {
  if (name != nullptr) *name = nullptr;
  if (value != nullptr) *value = nullptr;
  if (walk_ < 0) return kItemStoreOk;
  const int32_t node = walk_;
  if (name != nullptr) *name = &nodes[node].name;
  if (value != nullptr) *value = nodes[node].value.get();
  walk_ = walkAfter(node);
  return kItemStoreOk;
}

// A count of 0 asks for the type alone. A null value, as find gives for a group or a failed
// lookup, is refused, so callers can pass its result straight on.
bool itemHasElements(const StoredItem* value, int32_t type, int64_t count) {
  if (value == nullptr || value->type != type || count < 0) return false;
  return static_cast<int64_t>(value->count) >= count;
}
