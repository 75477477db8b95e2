// What every specification reader shares: the document kinds, the record header that starts
// every parsed record with its symbol list, the transform and differencing sub-records, the
// keyword tables, the reader and handler statuses, the common reading procedure and the small
// text operations of the start-element handlers. Parsed records are plain structures from a
// host pool, handed between modules by pointer, so their layouts are fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "spec/document_kind_abi.h"
#include "spec/keyword_tables.h"
#include "spec/reader_messages_abi.h"
#include "spec/xml_support.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"
#include "tidemark/host/xml_abi.h"

// ---- Records ----

struct SpecSymbol;

// The first fields of every parsed record.
struct SpecHeader {
  HostPool* pool;  // the record and all its parts come from it and go back to it
  int32_t kind;    // a SpecKind
  char16_t* label;
  int64_t labelLength;
  int32_t encoding;         // the text's encoding code, set after a successful read
  uint32_t predefinedBits;  // OR of the trend bits of the Predefined elements' types
  int32_t inputCount;
  int32_t symbolCount;
  SpecSymbol* symbolsNext;  // head of a circular list in document order
  SpecSymbol* symbolsPrevious;
  int16_t sourceLength;
  char16_t source[32];  // the ExtendedDescription source, cut to 32 units
  void* body;           // the kind's model part
};

// Symbol roles.
enum : uint32_t {
  kSpecRoleDependent = 1,
  kSpecRoleInput = 2,
  kSpecRoleEvent = 0x10,
  kSpecRoleTrendKeyword = 0x40,
  kSpecRoleNodeEvent = 0x80,
};

struct SpecSymbol {
  SpecSymbol* next;
  SpecSymbol* previous;
  int16_t nameLength;
  char16_t name[32];  // blank-padded
  uint32_t roles;
};

struct SpecTransform {
  int32_t code;      // transform code
  double parameter;  // the Box-Cox parameter
  int32_t option;    // back-transform code
};

struct SpecDifferencing {
  int32_t delay;
  int32_t factorCount;
  int32_t* orders;  // factorCount differencing orders
};

TM_PIN_OFFSET(SpecHeader, kind, 8);
TM_PIN_OFFSET(SpecHeader, label, 16);
TM_PIN_OFFSET(SpecHeader, labelLength, 24);
TM_PIN_OFFSET(SpecHeader, encoding, 32);
TM_PIN_OFFSET(SpecHeader, predefinedBits, 36);
TM_PIN_OFFSET(SpecHeader, inputCount, 40);
TM_PIN_OFFSET(SpecHeader, symbolsNext, 48);
TM_PIN_OFFSET(SpecHeader, sourceLength, 64);
TM_PIN_OFFSET(SpecHeader, source, 66);
TM_PIN_OFFSET(SpecHeader, body, 136);
TM_PIN_OFFSET(SpecHeader, pool, 0);
TM_PIN_OFFSET(SpecHeader, symbolCount, 44);
TM_PIN_OFFSET(SpecHeader, symbolsPrevious, 56);
TM_PIN_SIZE(SpecHeader, 144);
TM_PIN_OFFSET(SpecSymbol, previous, 8);
TM_PIN_OFFSET(SpecSymbol, nameLength, 16);
TM_PIN_OFFSET(SpecSymbol, name, 18);
TM_PIN_OFFSET(SpecSymbol, roles, 84);
TM_PIN_SIZE(SpecSymbol, 88);
TM_PIN_OFFSET(SpecTransform, parameter, 8);
TM_PIN_OFFSET(SpecTransform, option, 16);
TM_PIN_SIZE(SpecTransform, 24);
TM_PIN_OFFSET(SpecDifferencing, factorCount, 4);
TM_PIN_OFFSET(SpecDifferencing, orders, 8);
TM_PIN_SIZE(SpecDifferencing, 16);

// Transform codes (specParseTransformName) and back-transform codes (specBackTransformCode).
enum : int32_t {
  kSpecTransformNone = 0,
  kSpecTransformLog = 1,
  kSpecTransformSqrt = 2,
  kSpecTransformLogit = 3,
  kSpecTransformBoxCox = 4,
  kSpecTransformAuto = 10,
};
enum : int32_t {
  kSpecBackNone = 0,
  kSpecBackInverse = 1,
  kSpecBackMean = 2,
  kSpecBackMedian = 3,
};

// ---- Statuses ----

// Reader results beside 0: kHostStatusNoMemory (no parser), kHostStatusInvalid (not a valid
// specification of the kind) and, for the UCMSpec reader only, -1.
inline constexpr int32_t kSpecReadNoMemory = -1;

// Handler statuses kept in the reading context; a handler that sets one ends the parse.
enum : int32_t {
  kSpecHandlerOk = 0,
  kSpecHandlerNoMemory = -1,     // no memory, or an invalid count or index
  kSpecHandlerNoRecord = 1,      // an element that needs the record before the root made it
  kSpecHandlerNoParent = 2,      // an element whose parent part is missing
  kSpecHandlerNoDelay = 3,       // a DifferenceOrder without its DelayDifference
  kSpecHandlerNoComponent = -2,  // the end of an IDMSpec component without its record
  kSpecHandlerBadValue = 4,      // an attribute value outside its keyword list (reported)
};

// ---- The reading procedure ----

// The part of every reader's context that the common procedure and the shared operations use.
// A reader's own context starts with it, so the handler block the parser hands to the handlers
// is also the reader's context.
struct SpecReadContext {
  XmlHandlerBlock handlers;
  const XmlSupport* support;
  HostPool* pool;
  SpecHeader* record;      // the record under construction (null until the root element)
  int32_t status;          // a handler status
  int64_t documentBytes;   // the length of the text being read: sets what the read may allocate
  int64_t allocatedBytes;  // allocated by this read so far, blocks given back included
  // Where the read reports a keyword value it refuses (an error) and an element or attribute
  // it skips (a warning); null reports nothing. `document` is the document's root name, which
  // the messages carry.
  HostMessageSink* sink;
  std::u16string_view document;
};
TM_PIN_OFFSET(SpecReadContext, handlers, 0);

// What one read may allocate in all: a floor that ordinary documents stay far below, and beyond
// it an amount in proportion to the text. The counts a document declares (coefficients, terms,
// weights) then cannot make a reader allocate and zero more than the document could describe,
// however often each element is repeated. Blocks given back still count: the work was done.
inline constexpr int64_t kSpecAllocationFloor = int64_t{4} << 20;
inline constexpr int64_t kSpecAllocationPerTextByte = 64;

// Counts `bytes` against the read's allowance; false (and handler status -1) when the read
// would go past it.
bool specChargeAllocation(SpecReadContext* context, int64_t bytes);

// The room of an array that grows by appending: 4 items, then twice as many each time it is
// full, so that n appends move the block about log2(n) times. The room is not stored: it
// follows from the count, for arrays whose only writer is the read that appends to them.
inline int64_t specGrowthRoom(int64_t count) {
  constexpr int64_t kFirstRoom = 4;
  int64_t room = kFirstRoom;
  while (room < count) room *= 2;
  return room;
}

using SpecFreeRecord = void (*)(SpecHeader* record);
using SpecPostCheck = int32_t (*)(SpecReadContext* context);  // 0, or the reader's result

// The common procedure after the reader has set up its context (zeroed, handlers, support,
// pool, starting values): parses `textBytes` bytes of text in `encoding` with handlers that
// receive UTF-16; when the parse failed to start, when a handler set a status, when no record
// or no body was built, or when postCheck (may be null) fails, frees what was built with
// freeRecord and returns the failure (kHostStatusInvalid for the handler and record failures);
// else stores the encoding in the header and the record through *out and returns 0. *out is
// written only on success.
int32_t specRunReader(SpecReadContext* context, int32_t encoding, const void* text,
                      int64_t textBytes, SpecFreeRecord freeRecord, SpecPostCheck postCheck,
                      SpecHeader** out);

// A zero-filled block of `bytes` from the context's pool; null (and handler status -1) when the
// pool cannot give it or the read's allowance is spent.
void* specAllocate(SpecReadContext* context, int64_t bytes);
// Gives a block back to the record's pool; null is ignored.
void specRelease(HostPool* pool, void* block);

// ---- Handler text operations ----

// A name or value as UTF-16 units (the parser gives byte lengths).
inline std::u16string_view specUnits(const char16_t* text, int64_t bytes) {
  return text == nullptr || bytes <= 0 ? std::u16string_view{}
                                       : std::u16string_view(text, static_cast<size_t>(bytes / 2));
}
inline std::u16string_view specAttributeName(const XmlAttribute* attribute) {
  return specUnits(attribute->name, attribute->nameBytes);
}
inline std::u16string_view specAttributeValue(const XmlAttribute* attribute) {
  return specUnits(attribute->value, attribute->valueBytes);
}

// Calls visit(name, value) for each attribute the parser gave, in document order.
template <typename Visit>
void specForEachAttribute(int64_t count, const XmlAttribute* const* attributes, Visit visit) {
  if (attributes == nullptr) return;
  for (int64_t i = 0; i < count; ++i) {
    if (attributes[i] != nullptr)
      visit(specAttributeName(attributes[i]), specAttributeValue(attributes[i]));
  }
}

// A number written in XML, or the ordinary missing value (specParseNumber).
inline double specNumber(const SpecReadContext* context, std::u16string_view value) {
  return specParseNumber(context->support, value.data(), static_cast<int64_t>(value.size()));
}

// Keyword equality (case-sensitive; the longer text may carry trailing blanks).
bool specKeywordIs(std::u16string_view text, std::u16string_view keyword);

// The code of the first row whose keyword the text equals (keyword equality); `other` when
// none does.
inline int32_t specKeywordCode(std::span<const SpecKeywordCode> table, std::u16string_view text,
                               int32_t other) {
  for (const SpecKeywordCode& row : table) {
    if (specKeywordIs(text, row.keyword)) return row.code;
  }
  return other;
}

// Sets *field to the code of the keyword the value equals; any other value leaves it.
inline void specSetFromKeywords(std::span<const SpecKeywordCode> table, std::u16string_view value,
                                int32_t* field) {
  *field = specKeywordCode(table, value, *field);
}

// ---- What a read refuses or skips ----

// A keyword value outside its list would otherwise leave a default in force and fit another
// model under the document's label, so it fails the read: each of these reports the element,
// the attribute, the value and the accepted keywords (severity 4) and sets handler status
// kSpecHandlerBadValue. Names the reader does not know are skipped, as documents of other
// versions may carry them, but never silently: each is reported as a warning (severity 3).

void specRejectValue(SpecReadContext* context, std::u16string_view element,
                     std::u16string_view attribute, std::u16string_view value,
                     std::span<const SpecKeywordCode> accepted);
// Sets *field to the code of the keyword the value equals (keyword equality) and gives true;
// any other value is refused as above, leaves the field and gives false.
bool specReadKeyword(SpecReadContext* context, std::u16string_view element,
                     std::u16string_view attribute, std::u16string_view value,
                     std::span<const SpecKeywordCode> table, int32_t* field);
// The same for the shared tables: transform and back-transform names (case-insensitive), the
// selection statistics (exact) and the trend keywords of Predefined types (exact).
bool specReadTransformName(SpecReadContext* context, std::u16string_view element,
                           std::u16string_view attribute, std::u16string_view value, int32_t* code);
bool specReadBackTransformName(SpecReadContext* context, std::u16string_view element,
                               std::u16string_view attribute, std::u16string_view value,
                               int32_t* code);
bool specReadStatistic(SpecReadContext* context, std::u16string_view element,
                       std::u16string_view attribute, std::u16string_view value, int32_t* code);
bool specReadTrendType(SpecReadContext* context, std::u16string_view element,
                       std::u16string_view attribute, std::u16string_view value, uint32_t* bits);

// Reports an attribute value that is not the number it must be (`expected`: "a number", "a
// whole number from 0"), severity 4; the caller fails its element with its own status.
void specReportBadNumber(SpecReadContext* context, std::u16string_view element,
                         std::u16string_view attribute, std::u16string_view value,
                         std::u16string_view expected);

// Warns that an element is not one the document knows (the reader skips it).
void specSkipElement(SpecReadContext* context, std::u16string_view element);

// How a reader compares attribute names: keyword equality, or exactly (the UCMSpec reader).
enum class SpecNameMatch { kKeyword, kExact };
// Warns about each attribute of the element whose name is not in `known` (the reader ignores
// it).
void specCheckAttributes(SpecReadContext* context, std::u16string_view element, int64_t count,
                         const XmlAttribute* const* attributes,
                         std::span<const std::u16string_view> known, SpecNameMatch match);

// The attributes an element knows, for specCheckAttributes.
struct SpecElementAttributes {
  std::u16string_view element;
  std::span<const std::u16string_view> attributes;
};
// Looks the element up in a reader's table: the entry, or null for an element the reader does
// not know.
const SpecElementAttributes* specFindElement(std::span<const SpecElementAttributes> table,
                                             std::u16string_view element);

// The label rule: "label" wins over "systemLabel", which is taken only while no label has
// been; an empty text is no label. Offer each attribute of an element, then store.
struct SpecLabelChoice {
  std::u16string_view text;
  bool fromLabel = false;
};
void specOfferLabel(SpecLabelChoice& choice, std::u16string_view attributeName,
                    std::u16string_view value);
// Copies the chosen text, cut to maxUnits (no cut when maxUnits <= 0), into pool memory of its
// exact length as the header's label, replacing (and releasing) an earlier one. Nothing when
// no label was chosen. 0, or kSpecHandlerNoMemory (also set in the context); without a record
// under construction kSpecHandlerNoRecord (also set in the context).
int32_t specStoreLabel(SpecReadContext* context, const SpecLabelChoice& choice, int64_t maxUnits);

// The symbol list is circular through a head that lives in the header: symbolsNext and
// symbolsPrevious act as the next and previous links of a head entry, so the last symbol's
// next (and the first one's previous) is specSymbolListHead(header). An empty list points at
// its own head; a zero-filled header (both links null) is an empty list as well. The head is
// for comparing only: never read or write a symbol's fields through it.
SpecSymbol* specSymbolListHead(SpecHeader* header);
// Makes the header's list empty (both links at its head); the symbols are not released.
void specInitSymbols(SpecHeader* header);
// Walks the list in document order: the first symbol, and the one after `symbol`; null past
// the last one (and for an empty or zero list).
SpecSymbol* specFirstSymbol(SpecHeader* header);
SpecSymbol* specNextSymbol(SpecHeader* header, const SpecSymbol* symbol);

// Appends a symbol (name blank-padded to 32 units) to the list of the record under construction
// and counts it in symbolCount (and in inputCount when roles has the input bit). Null, with
// handler status -1, when there is no memory or the name is longer than 32 units (trailing
// blanks aside); null with status 1 without a record.
SpecSymbol* specAppendSymbol(SpecReadContext* context, std::u16string_view name, uint32_t roles);
// Links a symbol made by the caller at the end of the header's list and counts it in
// symbolCount only (callers that add inputs count inputCount themselves).
void specLinkSymbol(SpecHeader* header, SpecSymbol* symbol);
// Releases every symbol of the header's list through its pool, empties the list and sets both
// counts to 0.
void specFreeSymbols(SpecHeader* header);

// The tables: selection-statistic keywords (3, RMSE, for any other text), transform and
// back-transform names (case-insensitive; 0 for any other text).
int32_t specLookupKeyword(const char16_t* text, int64_t length);
int32_t specParseTransformName(const char16_t* text, int64_t length);
int32_t specBackTransformCode(const char16_t* text, int64_t length);

// For each attribute named "source": its first min(length, 32) units into header->source.
// Always 0.
int32_t specReadDescriptionAttrs(int64_t attributeCount, const XmlAttribute* const* attributes,
                                 SpecHeader* header);

// True when all `count` units of text equal `unit` (true for count 0).
bool specWideAllEqual(char16_t unit, const char16_t* text, int64_t count);

// For a terminated text: the part before the first '(' as a counted name (int16 count, then
// units). The count is the position of the first '(' (0 when the text begins with it, -1 when
// there is none); units are copied only when it is positive.
struct SpecCountedName {
  int16_t count;
  char16_t units[1];  // the caller provides room for the text
};
void specNameBeforeParen(const char16_t* text, SpecCountedName* name);

// Numbers read through the session locale of the host's language service: 0x803fc32b without
// a language service (or session locale), else the locale's status (nonzero: not a number, and
// nothing is written). Variant 0 uses the locale's 64-bit integer conversion (word 49), any
// other variant its 32-bit one (word 50), widened.
int32_t specTextToInteger(const char16_t* text, int64_t length, int32_t variant,
                          const char16_t** end, int64_t* value);
int32_t specTextToDouble(const char16_t* text, int64_t length, const char16_t** end, double* value);

// Reports host message `messageId` with its arguments (as the message's catalogue text asks
// for them) and a severity (2 note, 3 warning, 4 error) through the journal's status report
// (its word 7), where the journal's host formats the catalogue text. A null journal has no
// place to keep the message: nothing is issued and the result is kHostStatusInvalid. Otherwise
// the journal's result (0 when the message was kept).
int32_t specHostMessage(HostMessageSink* journal, int32_t severity, uint32_t messageId, ...);

// ---- Document kind ----

// The kind of a document from its first recognised element (an item-store wrapper by its
// content attribute); 0 when nothing is recognised or the text does not parse.
int32_t specDetectDocument(const XmlSupport* support, int32_t encoding, const void* text,
                           int64_t textBytes);
