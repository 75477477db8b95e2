// The operations every specification reader shares: the common reading procedure, pool blocks,
// the label rule, the symbol list, the keyword tables and the small text and number helpers of
// the start-element handlers. The readers' own files hold only their documents and records.
#include "spec/spec_records.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "runtime/host_binding.h"
#include "runtime/wide_text.h"

namespace {

// The shared statuses are narrowed to 32 bits once here, because the functions below return
// int32_t.
constexpr int32_t kNoMemory = static_cast<int32_t>(kHostStatusNoMemory);
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int32_t kNoLanguage = static_cast<int32_t>(kHostStatusNoLanguage);
constexpr int64_t kNameUnits = 32;

constexpr int32_t kStatisticDefault = 3;  // RMSE

// The trend keywords as the messages list them (specTrendCode reads them).
constexpr SpecKeywordCode kTrendKeywords[] = {
    {u"LINEAR", kSpecTrendLinear},
    {u"QUADRATIC", kSpecTrendQuadratic},
    {u"CUBIC", kSpecTrendCubic},
    {u"LOGISTIC", kSpecTrendLogistic},
    {u"LOGARITHMIC", kSpecTrendLogarithmic},
    {u"EXPONENTIAL", kSpecTrendExponential},
    {u"HYPERBOLIC", kSpecTrendHyperbolic},
    {u"POWERCURVE", kSpecTrendPowerCurve},
    {u"SEASONAL", kSpecTrendSeasonal},
    {u"INVERSEEXPONENTIAL", kSpecTrendInverseExponential},
    {u"INVERSE", kSpecTrendInverse},
    {u"_LINEAR_", kSpecTrendLinear},
    {u"_QUADRATIC_", kSpecTrendQuadratic},
    {u"_CUBIC_", kSpecTrendCubic},
    {u"_SEASONAL_", kSpecTrendSeasonal},
    {u"_INVERSE_", kSpecTrendInverse},
};

// A value is quoted in a message up to this many units: enough to recognise it, short enough
// that a stray text cannot flood the journal.
constexpr size_t kQuotedValueUnits = 64;

// The message calls pass texts as a length and pointer pair through a variable argument list,
// where the length has to be a plain int. A view need not be zero-terminated, so the length must
// always go with the pointer.
int messageLength(std::u16string_view text) { return static_cast<int>(text.size()); }

// The accepted keywords of a table, each once, in table order: "A, B, C".
std::u16string keywordList(std::span<const SpecKeywordCode> table) {
  std::u16string list;
  for (size_t i = 0; i < table.size(); ++i) {
    const std::u16string_view keyword = table[i].keyword;
    bool seen = false;
    // Duplicates are judged by spelling, not by code: LINEAR and _LINEAR_ share a code in the
    // trend table, yet both are listed.
    for (size_t j = 0; j < i && !seen; ++j) seen = table[j].keyword == keyword;
    if (seen) continue;
    if (!list.empty()) list += u", ";
    list += keyword;
  }
  return list;
}

// Turns a raw pointer and length into a view; null text or a length of zero or less gives an empty
// view, so callers need no checks of their own.
std::u16string_view viewOf(const char16_t* text, int64_t length) {
  if (text == nullptr || length <= 0) return {};
  return {text, static_cast<size_t>(length)};
}

// Transform names match at equal length, case-blind unit by unit.
int32_t lookupNoCase(std::span<const SpecKeywordCode> table, const char16_t* text, int64_t length) {
  // Zero is the answer for both an empty name and an unknown one, so a caller cannot tell the two
  // apart.
  const std::u16string_view name = viewOf(text, length);
  if (name.empty()) return 0;
  for (const SpecKeywordCode& row : table) {
    if (rtWideEqualNoCase(name.data(), static_cast<int64_t>(name.size()), row.keyword.data(),
                          static_cast<int64_t>(row.keyword.size())) != 0)
      return row.code;
  }
  return 0;
}

// The first failure of a read is the one kept. Handlers may go on and fail again for a follow-up
// reason without hiding the cause.
void setStatus(SpecReadContext* context, int32_t status) {
  if (context != nullptr && context->status == kSpecHandlerOk) context->status = status;
}

// Gives null when there is no language service or it offers no session locale; the number readers
// below turn that into kNoLanguage.
HostLocale* sessionLocale() {
  HostLanguageService* language = rtLanguageService();
  if (language == nullptr || language->sessionLocale == nullptr) return nullptr;
  return language->sessionLocale(language);
}

}  // namespace

// ---- The reading procedure ----

int32_t specRunReader(SpecReadContext* context, int32_t encoding, const void* text,
                      int64_t textBytes, SpecFreeRecord freeRecord, SpecPostCheck postCheck,
                      SpecHeader** out) {
  // These two checks come before the cleanup helper exists, so a record already held by the
  // context stays there when `out` is null.
  if (context == nullptr || out == nullptr) return kInvalid;
  // Failures after this point leave through here: the half-built record goes to freeRecord and the
  // context forgets it, so it cannot be released twice. `out` is not written on these paths.
  const auto discard = [&](int32_t result) {
    if (context->record != nullptr && freeRecord != nullptr) freeRecord(context->record);
    context->record = nullptr;
    return result;
  };
  // A null text is accepted together with zero bytes; the parser then decides what an empty
  // document means.
  if (textBytes < 0 || (text == nullptr && textBytes > 0)) return discard(kInvalid);
  // Must be set before parsing: the handlers allocate while the parser runs, and
  // specChargeAllocation derives its limit from this size.
  context->documentBytes = textBytes;

  // The parser reports where a text stops being well-formed (line, column and what is wrong)
  // through the read's sink, beside the keyword refusals and skipped names: without it the
  // reader could only say that the text could not be parsed.
  const int32_t parsed = specParseXml(context->support, &context->handlers, encoding,
                                      kEncodingUtf16, text, textBytes, context->sink);
  // No parser at all is reported as such; a text that is not well-formed anywhere, or that the
  // service could not finish, is not a valid specification even when a root was seen.
  if (parsed == kNoMemory) return discard(kNoMemory);
  if (parsed != 0) return discard(kInvalid);
  // A parse can succeed while a handler has recorded a refusal, or without any handler having
  // built a record and its body. Neither result may be handed out.
  if (context->status != kSpecHandlerOk || context->record == nullptr ||
      context->record->body == nullptr)
    return discard(kInvalid);
  // The check runs while the context still owns the record, so a non-zero result can discard it.
  // That result is returned unchanged.
  if (postCheck != nullptr) {
    const int32_t checked = postCheck(context);
    if (checked != 0) return discard(checked);
  }
  // Keeps the encoding the document arrived in; the parser was asked to deliver UTF-16 whatever
  // this value is.
  context->record->encoding = encoding;
  *out = context->record;
  context->record = nullptr;  // handed out: the context no longer owns it
  return 0;
}

// Limits what one document can make the reader allocate: a fixed floor plus a multiple of the
// document's size. The running total never exceeds that allowance, and a refused request leaves
// the total as it was. The context must not be null.
bool specChargeAllocation(SpecReadContext* context, int64_t bytes) {
  const int64_t documentBytes = std::max<int64_t>(context->documentBytes, 0);
  // The division tests for overflow before multiplying. A document too large for the formula gets
  // INT64_MAX as its allowance instead of a wrapped, possibly negative one.
  const int64_t allowance =
      documentBytes > (INT64_MAX - kSpecAllocationFloor) / kSpecAllocationPerTextByte
          ? INT64_MAX
          : kSpecAllocationFloor + documentBytes * kSpecAllocationPerTextByte;
  // Comparing with the remainder avoids adding `bytes` to the total first, which could overflow.
  // With 100 allowed and 70 used, a request for 30 passes and one for 31 is refused.
  if (bytes < 0 || bytes > allowance - context->allocatedBytes) {
    setStatus(context, kSpecHandlerNoMemory);
    return false;
  }
  context->allocatedBytes += bytes;
  return true;
}

// Blocks come zero-filled, and callers rely on that for fields they do not set. Each failure past
// the null context check also marks the read as out of memory, so a handler may simply return on
// null.
void* specAllocate(SpecReadContext* context, int64_t bytes) {
  if (context == nullptr) return nullptr;
  // The charge comes before the pool call and is not taken back if the pool then fails; by that
  // time the read has failed anyway.
  if (!specChargeAllocation(context, bytes)) return nullptr;
  HostPool* pool = context->pool;
  void* block = pool == nullptr || bytes < 0 ? nullptr : pool->allocate(pool, bytes, kPoolZeroFill);
  if (block == nullptr) setStatus(context, kSpecHandlerNoMemory);
  return block;
}

// Null is accepted for either argument. Releasing does not lower allocatedBytes, so the allowance
// counts everything a read has ever requested, not what is live.
void specRelease(HostPool* pool, void* block) {
  if (pool != nullptr && block != nullptr) pool->free(pool, block);
}

// ---- What a read refuses or skips ----

void specRejectValue(SpecReadContext* context, std::u16string_view element,
                     std::u16string_view attribute, std::u16string_view value,
                     std::span<const SpecKeywordCode> accepted) {
  if (context == nullptr) return;
  // The status is set before the sink is tested: a quiet read refuses the value just the same,
  // only without a message.
  setStatus(context, kSpecHandlerBadValue);
  if (context->sink == nullptr) return;
  const std::u16string list = keywordList(accepted);
  // Cuts the quoted text only: a value of 200 units shows its first 64, and a shorter one is shown
  // whole.
  const std::u16string_view quoted = value.substr(0, kQuotedValueUnits);
  specHostMessage(context->sink, 4, kSpecMessageBadKeyword, messageLength(context->document),
                  context->document.data(), messageLength(attribute), attribute.data(),
                  messageLength(element), element.data(), messageLength(quoted), quoted.data(),
                  messageLength(list), list.data());
}

void specReportBadNumber(SpecReadContext* context, std::u16string_view element,
                         std::u16string_view attribute, std::u16string_view value,
                         std::u16string_view expected) {
  // Unlike specRejectValue, this only reports and leaves the status alone; whether the bad number
  // fails the read is up to the caller.
  if (context == nullptr || context->sink == nullptr) return;
  const std::u16string_view quoted = value.substr(0, kQuotedValueUnits);
  specHostMessage(context->sink, 4, kSpecMessageBadNumber, messageLength(context->document),
                  context->document.data(), messageLength(attribute), attribute.data(),
                  messageLength(element), element.data(), messageLength(quoted), quoted.data(),
                  messageLength(expected), expected.data());
}

bool specReadKeyword(SpecReadContext* context, std::u16string_view element,
                     std::u16string_view attribute, std::u16string_view value,
                     std::span<const SpecKeywordCode> table, int32_t* field) {
  // The first matching row wins. `field` is written only on a match, so a default stored there
  // beforehand survives a refusal.
  for (const SpecKeywordCode& row : table) {
    if (specKeywordIs(value, row.keyword)) {
      *field = row.code;
      return true;
    }
  }
  specRejectValue(context, element, attribute, value, table);
  return false;
}

// Works like specReadKeyword but compares with the case-blind host routine, which answers non-zero
// for equal, the reverse of specKeywordEqual's zero.
bool specReadTransformName(SpecReadContext* context, std::u16string_view element,
                           std::u16string_view attribute, std::u16string_view value,
                           int32_t* code) {
  for (const SpecKeywordCode& row : specTransformKeywords()) {
    if (rtWideEqualNoCase(value.data(), static_cast<int64_t>(value.size()), row.keyword.data(),
                          static_cast<int64_t>(row.keyword.size())) != 0) {
      *code = row.code;
      return true;
    }
  }
  specRejectValue(context, element, attribute, value, specTransformKeywords());
  return false;
}

// Same procedure as specReadTransformName over the separate back-transform table, so a name is
// judged, and the accepted ones listed, for that direction only.
bool specReadBackTransformName(SpecReadContext* context, std::u16string_view element,
                               std::u16string_view attribute, std::u16string_view value,
                               int32_t* code) {
  for (const SpecKeywordCode& row : specBackTransformKeywords()) {
    if (rtWideEqualNoCase(value.data(), static_cast<int64_t>(value.size()), row.keyword.data(),
                          static_cast<int64_t>(row.keyword.size())) != 0) {
      *code = row.code;
      return true;
    }
  }
  specRejectValue(context, element, attribute, value, specBackTransformKeywords());
  return false;
}

bool specReadStatistic(SpecReadContext* context, std::u16string_view element,
                       std::u16string_view attribute, std::u16string_view value, int32_t* code) {
  // Passing 0 as the fallback makes an unknown name recognisable. specLookupKeyword passes the
  // default statistic instead, so there an unknown text is not refused.
  if (const int32_t found = specStatisticCode(value, 0); found != 0) {
    *code = found;
    return true;
  }
  specRejectValue(context, element, attribute, value, specStatisticKeywords());
  return false;
}

bool specReadTrendType(SpecReadContext* context, std::u16string_view element,
                       std::u16string_view attribute, std::u16string_view value, uint32_t* bits) {
  // The code is merged into `bits` with OR, so several calls can gather a set of trends in one
  // word. The caller clears the word before the first call; a refused value leaves the bits
  // gathered so far.
  const int32_t code = specTrendCode(value.data(), static_cast<int64_t>(value.size()));
  if (code != 0) {
    *bits |= static_cast<uint32_t>(code);
    return true;
  }
  specRejectValue(context, element, attribute, value, kTrendKeywords);
  return false;
}

// An unknown element is only a warning (severity 3): the status stays untouched and the read can
// still succeed.
void specSkipElement(SpecReadContext* context, std::u16string_view element) {
  if (context == nullptr || context->sink == nullptr) return;
  specHostMessage(context->sink, 3, kSpecMessageUnknownElement, messageLength(context->document),
                  context->document.data(), messageLength(element), element.data());
}

void specCheckAttributes(SpecReadContext* context, std::u16string_view element, int64_t count,
                         const XmlAttribute* const* attributes,
                         std::span<const std::u16string_view> known, SpecNameMatch match) {
  // The check has no effect besides its messages, so without a sink the whole walk is skipped.
  if (context == nullptr || context->sink == nullptr) return;
  specForEachAttribute(count, attributes, [&](std::u16string_view name, std::u16string_view) {
    for (const std::u16string_view& each : known) {
      // This return leaves the lambda for the current attribute, not the function: a known name
      // ends its own check without a message.
      if (match == SpecNameMatch::kExact ? name == each : specKeywordIs(name, each)) return;
    }
    specHostMessage(context->sink, 3, kSpecMessageUnknownAttribute,
                    messageLength(context->document), context->document.data(), messageLength(name),
                    name.data(), messageLength(element), element.data());
  });
}

// Element names are compared exactly, case included. The result points into the caller's table and
// lives as long as that table; null means the element is not listed.
const SpecElementAttributes* specFindElement(std::span<const SpecElementAttributes> table,
                                             std::u16string_view element) {
  for (const SpecElementAttributes& entry : table) {
    if (entry.element == element) return &entry;
  }
  return nullptr;
}

// ---- Handler text operations ----

bool specKeywordIs(std::u16string_view text, std::u16string_view keyword) {
  // specKeywordEqual answers 0 for a match, like a comparison, hence the test against zero.
  return specKeywordEqual(text.data(), static_cast<int64_t>(text.size()), keyword.data(),
                          static_cast<int64_t>(keyword.size())) == 0;
}

// Makes the outcome independent of attribute order: `label` beats `systemLabel` whichever comes
// first. With systemLabel="A" and label="B" the choice is "B" both ways. The choice holds a view,
// so the attribute text must stay alive until specStoreLabel has copied it.
void specOfferLabel(SpecLabelChoice& choice, std::u16string_view attributeName,
                    std::u16string_view value) {
  if (value.empty()) return;  // an empty text is no label
  if (specKeywordIs(attributeName, u"label")) {
    choice.text = value;
    choice.fromLabel = true;
  } else if (specKeywordIs(attributeName, u"systemLabel") && !choice.fromLabel) {
    // fromLabel stays false here, so a later `label` can still replace this text.
    choice.text = value;
  }
}

int32_t specStoreLabel(SpecReadContext* context, const SpecLabelChoice& choice, int64_t maxUnits) {
  if (context == nullptr) return kSpecHandlerNoRecord;
  SpecHeader* header = context->record;
  if (header == nullptr) {
    setStatus(context, kSpecHandlerNoRecord);
    return kSpecHandlerNoRecord;
  }
  // No label offered is not an error, and a label stored earlier is kept.
  if (choice.text.empty()) return 0;
  int64_t units = static_cast<int64_t>(choice.text.size());
  // A limit of zero or less means no limit. With maxUnits 40, a text of 50 units is stored as its
  // first 40.
  if (maxUnits > 0) units = std::min(units, maxUnits);
  // Room for exactly the units, two bytes each and no terminator: users of the label must go by
  // labelLength.
  auto* label = static_cast<char16_t*>(specAllocate(context, units * 2));
  if (label == nullptr) return kSpecHandlerNoMemory;
  std::copy_n(choice.text.data(), units, label);
  // The old label is released only after the new one is complete, so a failed allocation leaves
  // the header with its previous label intact.
  specRelease(header->pool, header->label);
  header->label = label;
  header->labelLength = units;
  return 0;
}

// ---- The symbol list ----

SpecSymbol* specSymbolListHead(SpecHeader* header) {
  // The two links of the header have the layout of a symbol's first two fields.
  return reinterpret_cast<SpecSymbol*>(&header->symbolsNext);
}

// An empty list is a ring of one: both links point back at the head inside the header. The links
// are therefore tied to the header's address, and a header copied elsewhere would still point at
// the old one.
void specInitSymbols(SpecHeader* header) {
  if (header == nullptr) return;
  header->symbolsNext = specSymbolListHead(header);
  header->symbolsPrevious = specSymbolListHead(header);
}

SpecSymbol* specFirstSymbol(SpecHeader* header) {
  if (header == nullptr) return nullptr;
  // A zero-filled header that was never initialised has a null link here, which also reads as an
  // empty list.
  SpecSymbol* first = header->symbolsNext;
  return first == specSymbolListHead(header) ? nullptr : first;
}

SpecSymbol* specNextSymbol(SpecHeader* header, const SpecSymbol* symbol) {
  if (header == nullptr || symbol == nullptr) return nullptr;
  SpecSymbol* next = symbol->next;
  // Reaching the head again means the ring is finished; the head itself is never handed out as a
  // symbol.
  return next == specSymbolListHead(header) ? nullptr : next;
}

// Appends without looking for an equal name, so a name passed twice gives two symbols. Everything
// that can fail comes before linking, so a failure leaves the list and its counts unchanged.
SpecSymbol* specAppendSymbol(SpecReadContext* context, std::u16string_view name, uint32_t roles) {
  if (context == nullptr) return nullptr;
  SpecHeader* header = context->record;
  if (header == nullptr) {
    setStatus(context, kSpecHandlerNoRecord);
    return nullptr;
  }
  // A name holds 32 units. A longer one (trailing blanks aside) is refused rather than cut:
  // two names that differ only beyond the cut would otherwise become the same variable.
  while (name.size() > static_cast<size_t>(kNameUnits) && name.back() == u' ')
    name.remove_suffix(1);
  if (name.size() > static_cast<size_t>(kNameUnits)) {
    setStatus(context, kSpecHandlerNoMemory);
    return nullptr;
  }
  auto* symbol = static_cast<SpecSymbol*>(specAllocate(context, sizeof(SpecSymbol)));
  if (symbol == nullptr) return nullptr;
  const auto units = static_cast<int64_t>(name.size());
  specCopyName(name.data(), units, symbol->name, kNameUnits);
  symbol->nameLength = static_cast<int16_t>(units);
  symbol->roles = roles;

  specLinkSymbol(header, symbol);
  // inputCount is raised here and not in specLinkSymbol, so code that links a symbol directly has
  // to count inputs itself.
  if ((roles & kSpecRoleInput) != 0) ++header->inputCount;
  return symbol;
}

// Adds the symbol at the end, so a walk from specFirstSymbol meets symbols in document order. The
// header must not be null and the symbol must not already be in a list.
void specLinkSymbol(SpecHeader* header, SpecSymbol* symbol) {
  // The head is only ever compared, never written through as a symbol: its links are the
  // header's own fields.
  SpecSymbol* head = specSymbolListHead(header);
  // A null link counts as empty as well, so the first symbol can be linked into a header that is
  // merely zero-filled; the list is a proper ring afterwards.
  const bool empty = header->symbolsNext == nullptr || header->symbolsNext == head;
  symbol->next = head;
  symbol->previous = empty ? head : header->symbolsPrevious;
  if (empty) {
    header->symbolsNext = symbol;
  } else {
    // The old last symbol is reached through symbolsPrevious, so this must run before that field
    // is moved to the new symbol. After A, linking B sets A.next to B, B.previous to A and the
    // header's last link to B.
    header->symbolsPrevious->next = symbol;
  }
  header->symbolsPrevious = symbol;
  ++header->symbolCount;
}

void specFreeSymbols(SpecHeader* header) {
  if (header == nullptr) return;
  SpecSymbol* symbol = specFirstSymbol(header);
  while (symbol != nullptr) {
    // The successor is read before the release, because the symbol's links are gone once its block
    // is back in the pool.
    SpecSymbol* next = specNextSymbol(header, symbol);
    specRelease(header->pool, symbol);
    symbol = next;
  }
  // Leaves an empty, usable list, so calling this again is harmless and new symbols can be
  // appended.
  specInitSymbols(header);
  header->symbolCount = 0;
  header->inputCount = 0;
}

// ---- Keyword tables ----

int32_t specLookupKeyword(const char16_t* text, int64_t length) {
  return specStatisticCode(viewOf(text, length), kStatisticDefault);
}

int32_t specParseTransformName(const char16_t* text, int64_t length) {
  return lookupNoCase(specTransformKeywords(), text, length);
}

int32_t specBackTransformCode(const char16_t* text, int64_t length) {
  return lookupNoCase(specBackTransformKeywords(), text, length);
}

// ---- Small text operations ----

int32_t specReadDescriptionAttrs(int64_t attributeCount, const XmlAttribute* const* attributes,
                                 SpecHeader* header) {
  // Nothing to read is not a failure; the result is 0 on every path.
  if (header == nullptr || attributes == nullptr) return 0;
  for (int64_t i = 0; i < attributeCount; ++i) {
    const XmlAttribute* attribute = attributes[i];
    if (attribute == nullptr || !specKeywordIs(specAttributeName(attribute), u"source")) continue;
    const std::u16string_view value = specAttributeValue(attribute);
    // A value longer than the field is cut to its size, and sourceLength then holds the cut
    // length.
    const size_t units = std::min(value.size(), std::size(header->source));
    // The field is cleared first so that a shorter value leaves no tail: "XY" after "ABCDEF" would
    // otherwise still be followed by "CDEF". When several attributes match, the last one stays.
    std::fill(std::begin(header->source), std::end(header->source), u'\0');
    std::copy_n(value.data(), units, header->source);
    header->sourceLength = static_cast<int16_t>(units);
  }
  return 0;
}

bool specWideAllEqual(char16_t unit, const char16_t* text, int64_t count) {
  // An empty range counts as all equal, even with a null text; null is refused only when there are
  // units to look at.
  if (count <= 0) return true;
  if (text == nullptr) return false;
  return std::all_of(text, text + count, [unit](char16_t c) { return c == unit; });
}

// The text must be zero-terminated, since no length is given. "SUM(x)" gives count 3 and the units
// "SUM", "(x)" gives count 0, and "SUM" gives -1 for no name.
void specNameBeforeParen(const char16_t* text, SpecCountedName* name) {
  if (name == nullptr) return;
  // Set first so that each early return below already reports no name; the units are then left as
  // they were and must not be read.
  name->count = -1;
  if (text == nullptr) return;
  int64_t position = 0;
  while (text[position] != u'\0' && text[position] != u'(') ++position;
  // No parenthesis, or one too far in for a 16-bit count: no name.
  if (text[position] != u'(' || position > std::numeric_limits<int16_t>::max()) return;
  name->count = static_cast<int16_t>(position);
  if (position > 0) std::memcpy(name->units, text, static_cast<size_t>(position) * 2);
}

// ---- Numbers in the session locale ----

int32_t specTextToInteger(const char16_t* text, int64_t length, int32_t variant,
                          const char16_t** end, int64_t* value) {
  // The locale is looked up before the arguments are checked, so without one the answer is
  // kNoLanguage even for bad arguments.
  HostLocale* locale = sessionLocale();
  if (locale == nullptr) return kNoLanguage;
  if (text == nullptr || length < 0 || value == nullptr) return kInvalid;
  const char16_t* stop = nullptr;
  // Stays in force when the locale lacks the chosen entry, so a missing reader is reported as
  // invalid.
  int32_t status = kInvalid;
  int64_t result = 0;
  if (variant == 0) {
    if (locale->readInteger != nullptr)
      status = locale->readInteger(locale, text, length, &result, &stop);
  } else if (locale->readInteger32 != nullptr) {
    // Any variant other than 0 uses the 32-bit reader, so its range is the one the locale
    // enforces; the result is then widened, sign included.
    int32_t narrow = 0;
    status = locale->readInteger32(locale, text, length, &narrow, &stop);
    result = narrow;
  }
  // `value` and `end` are written only on success, so a caller's default survives a failed read.
  if (status != 0) return status;
  *value = result;
  if (end != nullptr) *end = stop;
  return 0;
}

// Follows the same contract as specTextToInteger: locale first, then arguments, and outputs only
// on success.
int32_t specTextToDouble(const char16_t* text, int64_t length, const char16_t** end,
                         double* value) {
  HostLocale* locale = sessionLocale();
  if (locale == nullptr) return kNoLanguage;
  if (text == nullptr || length < 0 || value == nullptr || locale->readDouble == nullptr)
    return kInvalid;
  const char16_t* stop = nullptr;
  double result = 0;
  const int32_t status = locale->readDouble(locale, text, length, &result, &stop);
  if (status != 0) return status;
  *value = result;
  if (end != nullptr) *end = stop;
  return 0;
}

// ---- Host messages ----

int32_t specHostMessage(HostMessageSink* journal, int32_t severity, uint32_t messageId, ...) {
  // A missing journal is an ordinary case for a quiet reader; the message is dropped and kInvalid
  // returned, which the callers above ignore.
  if (journal == nullptr || journal->reportStatus == nullptr) return kInvalid;
  va_list args;
  va_start(args, messageId);
  // The message number goes through int32_t first, so one with the top bit set arrives negative:
  // 0x80000001 becomes -2147483647, not 2147483649. The argument list is only valid until va_end,
  // so the sink has to use it during this call.
  const int32_t result =
      journal->reportStatus(journal, static_cast<int64_t>(severity),
                            static_cast<int64_t>(static_cast<int32_t>(messageId)), args);
  va_end(args);
  return result;
}
