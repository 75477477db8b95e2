// Writers of the XMLIS text: the document header, the item tree and the element form of each
// kind of value. Numbers go through the runtime's wide formatter ("%d", "%lld", and "%*.*e"
// with width 25 and precision 17); texts are copied with the XML special characters escaped.
#include "manager/xmlis_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/messages.h"
#include "runtime/missing.h"

namespace {

constexpr char16_t kBlank = u' ';
constexpr int32_t kRealWidth = 25;
constexpr int32_t kRealPrecision = 17;
constexpr int64_t kNumberUnits = 64;  // room for any one formatted number

// Counted names are taken up to their 32 units, whatever their length word says.
int64_t nameLength(const NamePathItem& name) {
  return std::min<int64_t>(name.length, kRtNameUnits);
}

// Puts the formatted number, or gives -9999 when the formatter fails.
int32_t putFormatted(XmlisText& out, const char16_t* text, int64_t n) {
  return n < 0 ? kXmlisNotWritable : out.put(text, n);
}

int32_t putInt(XmlisText& out, int32_t value) {
  char16_t text[kNumberUnits];
  return putFormatted(out, text, rtFormatWide(text, kNumberUnits, u"%d", value));
}

int32_t putInt64(XmlisText& out, int64_t value) {
  char16_t text[kNumberUnits];
  return putFormatted(out, text,
                      rtFormatWide(text, kNumberUnits, u"%lld", static_cast<long long>(value)));
}

int32_t putReal(XmlisText& out, double value) {
  // A missing value is written as its code (".", "._", ".A" .. ".Z"), which the readers take
  // back as that missing value (formatted as a number its bits would read "-nan").
  if (rtIsMissing(value)) {
    const char16_t code[2] = {u'.', rtMissingCodeChar(value)};
    return out.put(std::u16string_view(code, code[1] == u'.' ? 1 : 2));
  }
  char16_t text[kNumberUnits];
  return putFormatted(
      out, text, rtFormatWide(text, kNumberUnits, u"%*.*e", kRealWidth, kRealPrecision, value));
}

// Runs a sequence of writes, stopping at the first failure.
template <typename... Steps>
int32_t all(Steps&&... steps) {
  int32_t status = 0;
  ((status == 0 ? (status = steps()) : 0), ...);
  return status;
}

// A start tag `<Array n="count" type="word">`.
int32_t putArrayStart(XmlisText& out, int32_t count, std::u16string_view word) {
  return all([&] { return out.put(u"<Array n=\""); }, [&] { return putInt(out, count); },
             [&] { return out.put(u"\" type=\""); }, [&] { return out.put(word); },
             [&] { return out.put(u"\">"); });
}

int32_t putArrayEnd(XmlisText& out) { return out.put(u"</Array>\n"); }

// Each element written by `element(i)` and followed by one blank.
template <typename Element>
int32_t putElements(XmlisText& out, int64_t count, Element element) {
  for (int64_t i = 0; i < count; ++i) {
    if (const int32_t status = element(i); status != 0) return status;
    if (const int32_t status = out.put(&kBlank, 1); status != 0) return status;
  }
  return 0;
}

// The elements of a value, or null when a value that counts elements has none.
template <typename T>
const T* elementsOf(const ValueRecord& value) {
  return static_cast<const T*>(rtValueData(&value));
}

int32_t writeArray(XmlisText& out, const ValueRecord& value) {
  const int32_t count = value.count;
  switch (value.type) {
    case kItemIntArray: {
      const auto* data = elementsOf<int32_t>(value);
      return all(
          [&] { return putArrayStart(out, count, xisTypeWord(kItemIntArray)); },
          [&] { return putElements(out, count, [&](int64_t i) { return putInt(out, data[i]); }); },
          [&] { return putArrayEnd(out); });
    }
    case kItemInt64Array: {
      // The runtime's records keep these elements in the first value word.
      const auto* data = reinterpret_cast<const int64_t*>(static_cast<uintptr_t>(value.words[0]));
      return all([&] { return putArrayStart(out, count, xisTypeWord(kItemInt64Array)); },
                 [&] {
                   return putElements(out, count,
                                      [&](int64_t i) { return putInt64(out, data[i]); });
                 },
                 [&] { return putArrayEnd(out); });
    }
    case kItemRealArray: {
      const auto* data = elementsOf<double>(value);
      return all(
          [&] { return putArrayStart(out, count, xisTypeWord(kItemRealArray)); },
          [&] { return putElements(out, count, [&](int64_t i) { return putReal(out, data[i]); }); },
          [&] { return putArrayEnd(out); });
    }
    case kItemStringArray: {
      const auto* data = elementsOf<NamePathItem>(value);
      auto element = [&](int64_t i) {
        return all([&] { return out.put(u"\""); },
                   [&] { return xisPutEscaped(out, data[i].units, nameLength(data[i])); },
                   [&] { return out.put(u"\""); });
      };
      return all([&] { return putArrayStart(out, count, xisTypeWord(kItemStringArray)); },
                 [&] { return putElements(out, count, element); },
                 [&] { return putArrayEnd(out); });
    }
    default: {  // kItemCharArray: each byte as an unsigned number
      const auto* data = elementsOf<uint8_t>(value);
      return all(
          [&] { return putArrayStart(out, count, xisTypeWord(kItemCharArray)); },
          [&] { return putElements(out, count, [&](int64_t i) { return putInt(out, data[i]); }); },
          [&] { return putArrayEnd(out); });
    }
  }
}

int32_t writeSparseArray(XmlisText& out, const ValueRecord& value) {
  const bool real = value.type == kItemSparseReal;
  const auto* entries = elementsOf<XmlisSparseEntry>(value);
  const int32_t count = value.count;
  auto entryValue = [&](int64_t i) {
    return real ? putReal(out, entries[i].value.real) : putInt(out, entries[i].value.int32);
  };
  return all([&] { return out.put(u"<SparseArray n=\""); }, [&] { return putInt(out, count); },
             [&] { return out.put(u"\" type=\""); },
             [&] { return out.put(xisTypeWord(real ? kItemSparseReal : kItemSparseInt)); },
             [&] { return out.put(u"\">"); }, [&] { return out.put(u"<Indices>"); },
             [&] {
               return putElements(out, count,
                                  [&](int64_t i) { return putInt(out, entries[i].index); });
             },
             [&] { return out.put(u"</Indices>\n"); },
             [&] { return out.put(real ? u"<REAL-Entries>" : u"<INT-Entries>"); },
             [&] { return putElements(out, count, entryValue); },
             [&] { return out.put(real ? u"</REAL-Entries>\n" : u"</INT-Entries>\n"); },
             [&] { return out.put(u"</SparseArray>\n"); });
}

// `<Matrix nbRows="rows" nbCols="columns"` without its closing '>'.
int32_t putMatrixStart(XmlisText& out, int32_t rows, int32_t columns) {
  return all([&] { return out.put(u"<Matrix nbRows=\""); }, [&] { return putInt(out, rows); },
             [&] { return out.put(u"\" nbCols=\""); }, [&] { return putInt(out, columns); },
             [&] { return out.put(u"\""); });
}

int32_t writeDiagonal(XmlisText& out, const ValueRecord& value) {
  const auto* data = elementsOf<double>(value);
  const int32_t n = value.count;
  return all([&] { return putMatrixStart(out, n, n); }, [&] { return out.put(u">"); },
             [&] { return putArrayStart(out, n, u"real"); },
             [&] { return putElements(out, n, [&](int64_t i) { return putReal(out, data[i]); }); },
             [&] { return putArrayEnd(out); }, [&] { return out.put(u"</Matrix>"); });
}

int32_t writeSparseMatrix(XmlisText& out, const ValueRecord& value) {
  const auto rows = static_cast<int32_t>(static_cast<uint32_t>(value.words[0]));
  const auto columns = static_cast<int32_t>(static_cast<uint32_t>(value.words[0] >> 32));
  const auto diagonalDefault = std::bit_cast<double>(value.words[1]);
  const auto offDiagonalDefault = std::bit_cast<double>(value.words[2]);
  const auto* cells = elementsOf<XmlisMatrixCell>(value);
  int32_t status = all(
      [&] { return putMatrixStart(out, rows, columns); },
      [&] { return out.put(u" diagDefault=\""); }, [&] { return putReal(out, diagonalDefault); },
      [&] { return out.put(u"\" offDiagDefault=\""); },
      [&] { return putReal(out, offDiagonalDefault); }, [&] { return out.put(u"\">"); });
  for (int64_t i = 0; status == 0 && i < value.count; ++i) {
    const XmlisMatrixCell& cell = cells[i];
    status = all([&] { return out.put(u"<MatCell row=\""); }, [&] { return putInt(out, cell.row); },
                 [&] { return out.put(u"\" col=\""); }, [&] { return putInt(out, cell.column); },
                 [&] { return out.put(u"\">"); }, [&] { return putReal(out, cell.value); },
                 [&] { return out.put(u"</MatCell>\n"); });
  }
  return status == 0 ? out.put(u"</Matrix>") : status;
}

// The number of units (1 or 2) of the character at text[i] when XML can carry it, else 0:
// XML has no form, not even a character reference, for the C0 controls other than tab, line
// feed and carriage return, for U+FFFE and U+FFFF, or for a surrogate that is not half of a pair.
int64_t xmlCharacterUnits(const char16_t* text, int64_t i, int64_t n) {
  const char16_t unit = text[i];
  if (unit < 0x20) return unit == u'\t' || unit == u'\n' || unit == u'\r' ? 1 : 0;
  if (unit == 0xFFFE || unit == 0xFFFF) return 0;
  if (unit >= 0xDC00 && unit <= 0xDFFF) return 0;  // a low surrogate without its high one
  if (unit >= 0xD800 && unit <= 0xDBFF)
    return i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF ? 2 : 0;
  return 1;
}

// CDATA text as stored; a "]]>" inside it would end the section, so the section is closed
// between "]]" and ">" and a new one opened: an XML reader joins the pieces back. A carriage
// return is written as a character reference between two sections, since a reader turns a
// bare one into a line feed; text XML cannot carry makes the value unwritable.
int32_t writeCdata(XmlisText& out, const ValueRecord& value) {
  const auto* text = elementsOf<char16_t>(value);
  const int64_t n = value.count;
  int32_t status = out.put(u"<XML><![CDATA[");
  int64_t start = 0;
  for (int64_t i = 0; status == 0 && i < n;) {
    const int64_t units = xmlCharacterUnits(text, i, n);
    if (units == 0) return kXmlisNotWritable;
    if (text[i] == u'\r') {
      status = all([&] { return out.put(text + start, i - start); },
                   [&] { return out.put(u"]]>&#13;<![CDATA["); });
      start = i + 1;
    } else if (i + 2 < n && text[i] == u']' && text[i + 1] == u']' && text[i + 2] == u'>') {
      status = all([&] { return out.put(text + start, i + 2 - start); },
                   [&] { return out.put(u"]]><![CDATA["); });
      start = i + 2;
    }
    i += units;
  }
  return all([&] { return status; }, [&] { return out.put(text + start, n - start); },
             [&] { return out.put(u"]]></XML>\n"); });
}

// The kinds whose elements are reached through a data pointer.
bool countsElements(int32_t kind) {
  return kind != kItemInt && kind != kItemInt64 && kind != kItemReal;
}

}  // namespace

int32_t XmlisText::put(const char16_t* text, int64_t n) {
  if (n < 0) return kRtBufferBadArgument;
  if (n == 0) return 0;
  if (used_ + n > kScratchUnits) {
    if (const int32_t status = flush(); status != 0) return status;
  }
  if (n > kScratchUnits) return rtBufferAppend(buffer_, text, n);
  std::copy(text, text + n, scratch_.begin() + used_);
  used_ += n;
  return 0;
}

int32_t XmlisText::flush() {
  const int64_t n = used_;
  used_ = 0;
  return n == 0 ? 0 : rtBufferAppend(buffer_, scratch_.data(), n);
}

int32_t xisPutEscaped(XmlisText& out, const char16_t* text, int64_t n) {
  int64_t start = 0;
  for (int64_t i = 0; i < n;) {
    const int64_t units = xmlCharacterUnits(text, i, n);
    if (units == 0) return kXmlisNotWritable;
    std::u16string_view reference;
    switch (text[i]) {
      case u'&':
        reference = u"&amp;";
        break;
      case u'<':
        reference = u"&lt;";
        break;
      case u'>':
        reference = u"&gt;";
        break;
      case u'"':
        reference = u"&quot;";
        break;
      // A reader normalises these in attribute values (to blanks) and carriage returns
      // everywhere (to line feeds); written as references they come back as they were.
      case u'\t':
        reference = u"&#9;";
        break;
      case u'\n':
        reference = u"&#10;";
        break;
      case u'\r':
        reference = u"&#13;";
        break;
      default:
        i += units;
        continue;
    }
    if (const int32_t status = all([&] { return out.put(text + start, i - start); },
                                   [&] { return out.put(reference); });
        status != 0)
      return status;
    start = i + 1;
    i += units;
  }
  return out.put(text + start, n - start);
}

int32_t xisWriteHeader(XmlisText& out, const NamePathItem& content, const NamePathItem& source,
                       const NamePathItem& semantic) {
  const bool noSource = nameLength(source) == 0;
  return all([&] { return out.put(u"<XMLIS version=\"1.0\" content=\""); },
             [&] { return xisPutEscaped(out, content.units, nameLength(content)); },
             [&] { return out.put(u"\" source=\""); },
             [&] {
               return noSource ? out.put(u"QOR")
                               : xisPutEscaped(out, source.units, nameLength(source));
             },
             [&] { return out.put(u"\" semantic=\""); },
             [&] { return xisPutEscaped(out, semantic.units, nameLength(semantic)); },
             [&] { return out.put(u"\">\n"); });
}

int32_t xisWriteValue(XmlisText& out, const ValueRecord* value) {
  if (value == nullptr) return 0;
  if (value->type == kItemSparseInt64) return kXmlisNotWritable;
  if (value->type < kItemInt || value->type > kItemXml || value->count < 0) return kXmlisBadValue;
  // Elements that are counted must be there (kind 6 keeps its elements in the first word).
  const void* data = value->type == kItemInt64Array
                         ? reinterpret_cast<const void*>(static_cast<uintptr_t>(value->words[0]))
                         : rtValueData(value);
  if (countsElements(value->type) && value->count > 0 && data == nullptr) return kXmlisBadValue;

  switch (value->type) {
    case kItemInt:
      return all(
          [&] { return out.put(u"<INT-NUMBER> "); },
          [&] { return putInt(out, static_cast<int32_t>(static_cast<uint32_t>(value->words[0]))); },
          [&] { return out.put(u"</INT-NUMBER>\n"); });
    case kItemInt64:
      return all([&] { return out.put(u"<I64-NUMBER> "); },
                 [&] { return putInt64(out, static_cast<int64_t>(value->words[0])); },
                 [&] { return out.put(u"</I64-NUMBER>\n"); });
    case kItemReal:
      return all([&] { return out.put(u"<REAL-NUMBER> "); },
                 [&] { return putReal(out, std::bit_cast<double>(value->words[0])); },
                 [&] { return out.put(u"</REAL-NUMBER>\n"); });
    case kItemString:
      return all([&] { return out.put(u"<String> \""); },
                 [&] { return xisPutEscaped(out, elementsOf<char16_t>(*value), value->count); },
                 [&] { return out.put(u"\"</String>\n"); });
    case kItemSparseInt:
    case kItemSparseReal:
      return writeSparseArray(out, *value);
    case kItemDiagonalMatrix:
      return writeDiagonal(out, *value);
    case kItemSymmetricMatrix:
      return xisWriteSymmetric(out, value);
    case kItemSparseMatrix:
      return writeSparseMatrix(out, *value);
    case kItemXml:
      return writeCdata(out, *value);
    default:  // the arrays: 5, 6, 7, 8 and 15
      return writeArray(out, *value);
  }
}

int32_t xisWriteSymmetric(XmlisText& out, const ValueRecord* value) {
  if (value == nullptr || value->count < 0) return kXmlisBadValue;
  const auto* packed = elementsOf<double>(*value);
  if (value->count > 0 && packed == nullptr) return kXmlisBadValue;
  // The order: the largest n whose triangle n (n + 1) / 2 fits in the count.
  int64_t n = 0;
  while ((n + 1) * (n + 2) / 2 <= value->count) ++n;
  const auto order = static_cast<int32_t>(n);
  int32_t status =
      all([&] { return putMatrixStart(out, order, order); }, [&] { return out.put(u">"); });
  const double* row = packed;
  for (int32_t r = 1; status == 0 && r <= order; ++r) {
    status =
        all([&] { return putArrayStart(out, r, u"real"); },
            [&] { return putElements(out, r, [&](int64_t i) { return putReal(out, row[i]); }); },
            [&] { return putArrayEnd(out); });
    row += r;
  }
  return status == 0 ? out.put(u"</Matrix>") : status;
}

int32_t mgrWriteItem(XmlisText& out, const NameTreeNode* top) {
  if (top == nullptr) return 0;
  auto startTag = [&](const NameTreeNode* node) {
    return all([&] { return out.put(u"<Item name=\""); },
               [&] {
                 return xisPutEscaped(out, node->name,
                                      std::min<int64_t>(node->nameLength, kRtNameUnits));
               },
               [&] { return out.put(u"\">\n"); });
  };
  auto endTag = [&] { return out.put(u"</Item>\n"); };

  const NameTreeNode* node = top;
  for (;;) {
    if (const int32_t status = startTag(node); status != 0) return status;
    if (node->firstChild != nullptr) {
      // A group's text has no room for a value of its own: refuse rather than drop it.
      if (node->value != nullptr) return kXmlisBadValue;
      node = node->firstChild;
      continue;
    }
    if (const int32_t status =
            all([&] { return xisWriteValue(out, static_cast<const ValueRecord*>(node->value)); },
                endTag);
        status != 0)
      return status;
    // Close every group whose last child this was, up to the top node.
    while (node != top && node->newerSibling == nullptr) {
      node = node->parent;
      if (const int32_t status = endTag(); status != 0) return status;
    }
    if (node == top) return 0;
    node = node->newerSibling;
  }
}
