// Tests of what every specification reader shares: the keyword tables, the label rule, the
// symbol list, the small text helpers, the session-locale numbers, host messages and the common
// reading procedure, driven through a miniature reader defined here.
#include "spec/spec_records.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "runtime/host_binding.h"
#include "spec_fixture.h"

namespace {

using spec_test::kUtf16;
using spec_test::SpecReaderTest;

// The host status codes are cast to int32_t because the functions under test return that type, and
// EXPECT_EQ then compares like with like.
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int32_t kStop = static_cast<int32_t>(kHostStatusStopParse);

int64_t lengthOf(std::u16string_view text) { return static_cast<int64_t>(text.size()); }

// Builds the name from nameLength, so the blanks that pad the stored field to 32 units do not show
// up in comparisons.
std::u16string nameOf(const SpecSymbol* symbol) {
  return std::u16string(symbol->name, static_cast<size_t>(symbol->nameLength));
}

// An attribute record as the parser hands it over.
struct Attribute {
  // The record only points into the views given to the constructor, so their text must outlive
  // this object. Lengths are in bytes at two per UTF-16 unit: "source" has 6 units and gives
  // nameBytes 12.
  XmlAttribute record{};
  Attribute(std::u16string_view name, std::u16string_view value) {
    record.name = name.data();
    record.nameBytes = static_cast<int32_t>(name.size() * 2);
    record.value = value.data();
    record.valueBytes = static_cast<int32_t>(value.size() * 2);
  }
};

// --- Keyword tables ----------------------------------------------------------------------------

TEST(SpecKeywordTables, EveryStatisticKeywordGivesItsCode) {
  // The table column by column, as the statistic codes are numbered.
  const std::pair<std::u16string_view, int32_t> rows[] = {
      {u"SSE", 1},      {u"MSE", 2},      {u"RMSE", 3},       {u"UMSE", 4},    {u"URMSE", 5},
      {u"RSQUARE", 10}, {u"ADJ_RSQ", 11}, {u"A_ADJ_RSQ", 12}, {u"RW_RSQ", 13}, {u"AIC", 20},
      {u"SBC", 21},     {u"APC", 22},     {u"AICC", 23},      {u"MINERR", 30}, {u"MAXERR", 31},
      {u"ME", 32},      {u"MAE", 33},     {u"MINPE", 40},     {u"MAXPE", 41},  {u"MPE", 42},
      {u"MAPE", 43},    {u"MDAPE", 44},   {u"GMAPE", 45},     {u"MINSPE", 50}, {u"MAXSPE", 51},
      {u"MSPE", 52},    {u"SMAPE", 53},   {u"MDASPE", 54},    {u"GMASPE", 55}, {u"MINRE", 60},
      {u"MAXRE", 61},   {u"MRE", 62},     {u"MRAE", 63},      {u"MDRAE", 64},  {u"GMRAE", 65},
      {u"MINPPE", 70},  {u"MAXPPE", 71},  {u"MPPE", 72},      {u"MAPPE", 73},  {u"MDAPPE", 74},
      {u"GMAPPE", 75},  {u"MINAPES", 80}, {u"MAXAPES", 81},   {u"MAPES", 82},  {u"MDAPES", 83},
      {u"GMAPES", 84},  {u"MASE", 85},
  };
  // Guards the table itself: a row lost in an edit would otherwise just go unchecked.
  ASSERT_EQ(std::size(rows), 47u);
  for (const auto& [keyword, code] : rows) {
    SCOPED_TRACE(std::string(keyword.begin(), keyword.end()));
    EXPECT_EQ(specLookupKeyword(keyword.data(), lengthOf(keyword)), code);
  }
}

// The fallback is the same value as the code of RMSE, so a result of 3 alone does not tell a match
// from a miss. The other rows of the keyword table prove that the lookup works.
TEST(SpecKeywordTables, StatisticKeywordsNeedExactCaseAndLength) {
  // Anything not in the table is RMSE (3): trailing blanks, other case, prefixes, extensions.
  const std::u16string_view others[] = {u"MAPE  ", u"mape", u"MAP", u"MAPES2", u" AIC", u""};
  for (std::u16string_view text : others) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(specLookupKeyword(text.data(), lengthOf(text)), 3);
  }
  // The length says 4 units but there is no text, so the null check has to come before any unit is
  // read.
  EXPECT_EQ(specLookupKeyword(nullptr, 4), 3);
  // A prefix of a longer keyword is its own keyword, not the longer one.
  EXPECT_EQ(specLookupKeyword(u"MAPES", 4), 43);
}

// Each text goes through both functions, since the two name sets are separate: "log" is 1 as a
// transform and 0 as a back-transform, "Mean" is 0 and 2.
TEST(SpecKeywordTables, TransformAndBackTransformNamesAreCaseBlindAtEqualLength) {
  struct Case {
    std::u16string_view text;
    int32_t transform;
    int32_t back;
  };
  // Zero stands both for NONE and for a text that is not recognised. "LOG " gives 0 because its
  // blank makes it 4 units long, so trailing blanks count here, unlike in specKeywordIs.
  const Case cases[] = {
      {u"NONE", 0, 0},  {u"log", 1, 0},     {u"LOG", 1, 0},    {u"LOGX", 0, 0},
      {u"Sqrt", 2, 0},  {u"logit", 3, 0},   {u"BoxCox", 4, 0}, {u"AUTO", 10, 0},
      {u"LOG ", 0, 0},  {u"inverse", 0, 1}, {u"Mean", 0, 2},   {u"MEDIAN", 0, 3},
      {u"MEANS", 0, 0}, {u"MED", 0, 0},     {u"", 0, 0},       {u"BOXCOX1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(specParseTransformName(c.text.data(), lengthOf(c.text)), c.transform);
    EXPECT_EQ(specBackTransformCode(c.text.data(), lengthOf(c.text)), c.back);
  }
  // A null text with a nonzero length gives the same 0 as an unknown name.
  EXPECT_EQ(specParseTransformName(nullptr, 3), 0);
}

// --- Small text helpers ------------------------------------------------------------------------

TEST(SpecTextHelpers, NameBeforeParenthesis) {
  struct Case {
    const char16_t* text;
    int16_t count;
    std::u16string_view units;
  };
  // A count of 0 means the parenthesis is the first unit, and -1 means there is none. Only the
  // first parenthesis matters: "a(b(c))" ends the name after 1 unit.
  const Case cases[] = {
      {u"predict(x, y)", 7, u"predict"},
      {u"(x)", 0, u""},
      {u"no parenthesis", -1, u""},
      {u"", -1, u""},
      {u"a(b(c))", 1, u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.units.begin(), c.units.end()));
    // The extra 32 units stand behind the counted name so that the copied units have room;
    // "predict" alone needs 7.
    struct {
      SpecCountedName name;
      char16_t room[32];
    } out;
    // Marks show which units were written.
    std::fill(std::begin(out.room), std::end(out.room), u'#');
    // The first unit lies in the name and not in room, so the fill above does not reach it. It
    // needs its own mark for the check of the cases with count 0 and -1.
    out.name.units[0] = u'#';
    specNameBeforeParen(c.text, &out.name);
    EXPECT_EQ(out.name.count, c.count);
    if (c.count > 0) {
      EXPECT_EQ(std::u16string_view(out.name.units, static_cast<size_t>(c.count)), c.units);
    } else {
      EXPECT_EQ(out.name.units[0], u'#');  // nothing copied
    }
  }
}

// With a count of 0 there is nothing to disagree, so even a null text is "all equal". With a count
// of 1 the null text must be refused before it is read.
TEST(SpecTextHelpers, WideAllEqualAndKeywordEquality) {
  EXPECT_TRUE(specWideAllEqual(u' ', u"   ", 3));
  EXPECT_FALSE(specWideAllEqual(u' ', u"  x", 3));
  EXPECT_TRUE(specWideAllEqual(u' ', u"  x", 2));  // only count units are looked at
  EXPECT_TRUE(specWideAllEqual(u' ', nullptr, 0));
  EXPECT_FALSE(specWideAllEqual(u' ', nullptr, 1));

  // Trailing blanks are ignored on either side, while case and any further unit still matter. The
  // reader below relies on this comparison for its attribute names.
  EXPECT_TRUE(specKeywordIs(u"AICC  ", u"AICC"));
  EXPECT_TRUE(specKeywordIs(u"AICC", u"AICC "));
  EXPECT_FALSE(specKeywordIs(u"aicc", u"AICC"));
  EXPECT_FALSE(specKeywordIs(u"AICCX", u"AICC"));
}

TEST(SpecTextHelpers, DescriptionSourceIsCutTo32Units) {
  const std::u16string forty = u"0123456789abcdefghijklmnopqrstuvwxyzABCD";
  ASSERT_EQ(forty.size(), 40u);
  SpecHeader header{};
  const Attribute type(u"type", u"ignored");
  const Attribute source(u"source", forty);
  // This attribute comes after the real source on purpose: a comparison by prefix would take it as
  // a source too and leave "ignored", 7 units, in the field.
  const Attribute other(u"sourceX", u"ignored");
  const XmlAttribute* attributes[] = {&type.record, &source.record, &other.record};
  EXPECT_EQ(specReadDescriptionAttrs(3, attributes, &header), 0);
  EXPECT_EQ(header.sourceLength, 32);
  // The field is compared by its length, since a source of 32 units or more leaves no terminator
  // to rely on within those 32.
  EXPECT_EQ(std::u16string_view(header.source, 32), std::u16string_view(forty).substr(0, 32));

  // A shorter source later replaces the whole field.
  const Attribute shorter(u"source", u"sales");
  const XmlAttribute* again[] = {&shorter.record};
  EXPECT_EQ(specReadDescriptionAttrs(1, again, &header), 0);
  EXPECT_EQ(header.sourceLength, 5);
  EXPECT_EQ(std::u16string_view(header.source, 5), u"sales");
  // Position 5 held the digit '5' of the first source. Finding zero there shows that the remains
  // of the longer text were cleared and not just hidden by the new length.
  EXPECT_EQ(header.source[5], u'\0');

  // Without a source nothing changes.
  const XmlAttribute* none[] = {&type.record};
  // Only "type" is given, so the source from the previous call must survive: a missing attribute
  // does not clear the field.
  EXPECT_EQ(specReadDescriptionAttrs(1, none, &header), 0);
  EXPECT_EQ(header.sourceLength, 5);
}

// --- Label rule, symbols, numbers and messages (with a host) ---------------------------------

class SpecSharedTest : public spec_test::TrackedReaderTest {
 protected:
  // A reading context over a counting pool, with a record under construction.
  void startRecord() {
    context_.pool = tracking_->pool();
    context_.support = &support_;
    // Unlike tinyStart, this helper does not call specInitSymbols. It relies on a freshly
    // allocated header reading as an empty symbol list.
    auto* header = static_cast<SpecHeader*>(specAllocate(&context_, sizeof(SpecHeader)));
    ASSERT_NE(header, nullptr);
    // The header carries its own pool because freeRecord releases everything through it, without
    // asking the context.
    header->pool = tracking_->pool();
    context_.record = header;
  }
  void freeRecord() {
    SpecHeader* header = context_.record;
    // Symbols and label are reached through the header, so they must go first and the header last.
    specFreeSymbols(header);
    specRelease(header->pool, header->label);
    specRelease(header->pool, header);
    // Clears the pointer so that the context does not keep the address of a released block.
    context_.record = nullptr;
  }

  SpecReadContext context_{};
};

TEST_F(SpecSharedTest, LabelRuleChoosesLabelOverSystemLabel) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string_view, std::u16string_view>> attributes;
    std::u16string_view expected;  // empty: no label
  };
  const Case cases[] = {
      {"system label first, label wins", {{u"systemLabel", u"sys"}, {u"label", u"mine"}}, u"mine"},
      {"label first, system label ignored",
       {{u"label", u"mine"}, {u"systemLabel", u"sys"}},
       u"mine"},
      {"empty label is no label", {{u"label", u""}, {u"systemLabel", u"sys"}}, u"sys"},
      {"system label alone", {{u"version", u"1"}, {u"systemLabel", u"sys"}}, u"sys"},
      {"empty texts only", {{u"label", u""}, {u"systemLabel", u""}}, u""},
      {"other attributes only", {{u"name", u"x"}, {u"Label", u"case counts"}}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh choice for each case, since it remembers what it was offered. Attributes are offered
    // in document order, and the first two cases show that the result does not depend on that
    // order.
    SpecLabelChoice choice;
    for (const auto& [name, value] : c.attributes) specOfferLabel(choice, name, value);
    EXPECT_EQ(choice.text, c.expected);
  }
}

TEST_F(SpecSharedTest, StoredLabelIsCutReplacedAndFreed) {
  startRecord();
  SpecLabelChoice choice;
  specOfferLabel(choice, u"label", u"Monthly sales");
  // The limit counts units: "Monthly sales" has 13 and the first 7 are "Monthly".
  EXPECT_EQ(specStoreLabel(&context_, choice, 7), 0);
  SpecHeader* header = context_.record;
  ASSERT_NE(header->label, nullptr);
  EXPECT_EQ(std::u16string_view(header->label, static_cast<size_t>(header->labelLength)),
            u"Monthly");
  // Taken while one label is held. The same count after the replacement means that one block came
  // and one went, so the old label did not leak.
  const int64_t blocksWithLabel = tracking_->live();

  // A second label replaces the first and gives its block back; no limit keeps all of it.
  SpecLabelChoice second;
  // A system label may replace a stored label: the preference for "label" holds among the
  // attributes offered to one choice, not between two calls of specStoreLabel.
  specOfferLabel(second, u"systemLabel", u"Weekly sales, all stores");
  EXPECT_EQ(specStoreLabel(&context_, second, 0), 0);
  EXPECT_EQ(std::u16string_view(header->label, static_cast<size_t>(header->labelLength)),
            u"Weekly sales, all stores");
  EXPECT_EQ(tracking_->live(), blocksWithLabel);

  // Nothing chosen: the label stays.
  EXPECT_EQ(specStoreLabel(&context_, SpecLabelChoice{}, 0), 0);
  EXPECT_EQ(header->labelLength, 24);

  // No memory: status -1 in the context, the old label kept.
  tracking_->failFrom(0 + 1);
  EXPECT_EQ(specStoreLabel(&context_, choice, 0), kSpecHandlerNoMemory);
  EXPECT_EQ(context_.status, kSpecHandlerNoMemory);
  // The old label can survive a failed replacement only if the new block is obtained before the
  // old one is released. Reversing that order would break this check.
  EXPECT_EQ(header->labelLength, 24);

  freeRecord();
  EXPECT_EQ(tracking_->live(), 0);
}

TEST_F(SpecSharedTest, SymbolListKeepsDocumentOrderAndCounts) {
  startRecord();
  SpecHeader* header = context_.record;
  const std::u16string longName = std::u16string(32, u'Q') + u"   ";  // blanks beyond 32 go
  ASSERT_NE(specAppendSymbol(&context_, u"SALES", kSpecRoleDependent), nullptr);
  ASSERT_NE(specAppendSymbol(&context_, u"PRICE", kSpecRoleInput), nullptr);
  ASSERT_NE(specAppendSymbol(&context_, longName, kSpecRoleInput | kSpecRoleEvent), nullptr);
  EXPECT_EQ(header->symbolCount, 3);
  // Inputs are counted by the input bit, not by the whole role value: PRICE and the 32-unit name,
  // which is also an event, make 2, while SALES is dependent only.
  EXPECT_EQ(header->inputCount, 2);

  // Forward through next and backward through previous, both ending at the head.
  std::vector<const SpecSymbol*> forward;
  for (SpecSymbol* s = specFirstSymbol(header); s != nullptr; s = specNextSymbol(header, s))
    forward.push_back(s);
  // An assertion that ends the test, because the checks below index up to forward[2].
  ASSERT_EQ(forward.size(), 3u);
  EXPECT_EQ(nameOf(forward[0]), u"SALES");
  EXPECT_EQ(forward[0]->roles, kSpecRoleDependent);
  EXPECT_EQ(nameOf(forward[1]), u"PRICE");
  EXPECT_EQ(forward[2]->nameLength, 32);
  EXPECT_EQ(nameOf(forward[2]), std::u16string(32, u'Q'));
  // Both role bits are stored combined, so roles is a bit set that has to be tested with a mask
  // and not by equality.
  EXPECT_EQ(forward[2]->roles, 0x12u);
  // The list is a ring closed by a head in the header. The head holds no symbol: the last symbol's
  // next and the first symbol's previous both lead to it, and specNextSymbol turns it into null
  // for the loop above.
  SpecSymbol* head = specSymbolListHead(header);
  EXPECT_EQ(header->symbolsPrevious, forward[2]);
  EXPECT_EQ(forward[2]->next, head);
  EXPECT_EQ(forward[0]->previous, head);
  EXPECT_EQ(forward[2]->previous, forward[1]);
  EXPECT_EQ(forward[1]->previous, forward[0]);

  // Names are blank-padded to 32 units.
  EXPECT_EQ(std::u16string_view(forward[1]->name, 32), u"PRICE" + std::u16string(27, u' '));

  // A name of 33 units is refused, not cut: status -1, the list unchanged.
  EXPECT_EQ(specAppendSymbol(&context_, std::u16string(33, u'Q'), kSpecRoleInput), nullptr);
  EXPECT_EQ(context_.status, kSpecHandlerNoMemory);
  EXPECT_EQ(header->symbolCount, 3);
  // The status stays set after a failure. Without this reset the next check would pass on the
  // value left by the refused name.
  context_.status = 0;

  // No memory: null, status -1, the list unchanged.
  tracking_->failFrom(0 + 1);
  EXPECT_EQ(specAppendSymbol(&context_, u"MORE", kSpecRoleInput), nullptr);
  EXPECT_EQ(context_.status, kSpecHandlerNoMemory);
  EXPECT_EQ(header->symbolCount, 3);

  // freeRecord calls this a second time on the same header, so freeing must leave a valid empty
  // list and not links to released symbols.
  specFreeSymbols(header);
  EXPECT_EQ(header->symbolCount, 0);
  EXPECT_EQ(header->inputCount, 0);
  EXPECT_EQ(specFirstSymbol(header), nullptr);
  freeRecord();
  EXPECT_EQ(tracking_->live(), 0);
}

TEST_F(SpecSharedTest, ZeroHeaderIsAnEmptyListAndSymbolsNeedARecord) {
  SpecHeader header{};
  EXPECT_EQ(specFirstSymbol(&header), nullptr);
  specFreeSymbols(&header);  // nothing to give back
  EXPECT_EQ(specFirstSymbol(&header), nullptr);

  // Only the pool is set and the record stays null. The missing record must be reported with its
  // own status, distinct from the one for memory, and no block may stay allocated.
  context_.pool = tracking_->pool();
  EXPECT_EQ(specAppendSymbol(&context_, u"SALES", kSpecRoleDependent), nullptr);
  EXPECT_EQ(context_.status, kSpecHandlerNoRecord);
  EXPECT_EQ(tracking_->live(), 0);
}

TEST_F(SpecSharedTest, NumbersThroughTheSessionLocale) {
  // The starting value -7 differs from the results expected here, so a call that reports success
  // without writing would be noticed.
  int64_t integer = -7;
  const char16_t* end = nullptr;
  const std::u16string_view digits = u"42 rest";
  // The length of 2 ends the number before " rest", and end reports the first unit not consumed.
  EXPECT_EQ(specTextToInteger(digits.data(), 2, 0, &end, &integer), 0);
  EXPECT_EQ(integer, 42);
  EXPECT_EQ(end, digits.data() + 2);

  double value = -7;
  const std::u16string_view decimal = u"2.5";
  EXPECT_EQ(specTextToDouble(decimal.data(), lengthOf(decimal), &end, &value), 0);
  // Exact comparison is fine because 2.5 is 2 + 1/2 and has an exact binary form.
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(end, decimal.data() + 3);

  // Not a number: the locale's nonzero status, nothing written.
  integer = -7;
  value = -7;
  // Only "nonzero" is required, because the code for a text that is not a number comes from the
  // locale and is not chosen here.
  EXPECT_NE(specTextToInteger(u"abc", 3, 0, &end, &integer), 0);
  EXPECT_NE(specTextToDouble(u"abc", 3, &end, &value), 0);
  EXPECT_EQ(integer, -7);
  EXPECT_EQ(value, -7);

  // A host without a language service.
  HostServices bare = *host_->services();
  bare.languageService = nullptr;
  rtBindHost(&bare);
  EXPECT_EQ(specTextToInteger(u"42", 2, 0, &end, &integer),
            static_cast<int32_t>(kHostStatusNoLanguage));
  EXPECT_EQ(specTextToDouble(u"42", 2, &end, &value), static_cast<int32_t>(kHostStatusNoLanguage));
  EXPECT_EQ(integer, -7);
  // The binding must be restored before the test returns, because bare is a local variable. The
  // checks in between use EXPECT, which carries on after a failure, so this line is still reached.
  rtBindHost(host_->services());
}

TEST_F(SpecSharedTest, HostMessageGoesThroughTheJournal) {
  HostServices* services = host_->services();
  char record[80] = {};
  HostMessageSink* journal = services->createJournal(services, record, nullptr, "spec-messages");
  ASSERT_NE(journal, nullptr);
  const std::u16string name = u"SALESLIST";
  EXPECT_EQ(specHostMessage(journal, 4, 0x857FF001u, static_cast<int>(name.size()), name.c_str()),
            0);
  const std::vector<host::JournalMessage>* kept = host::journalMessages(journal);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].level, 4);
  // The code has its top bit set and would be negative as a signed 32-bit value; the cast compares
  // the bits whatever the sign.
  EXPECT_EQ(static_cast<uint32_t>((*kept)[0].status), 0x857FF001u);
  // Looks only for the inserted name, so the wording of the message can change without breaking
  // the test.
  EXPECT_NE((*kept)[0].text.find(u"SALESLIST"), std::u16string::npos);
  journal->release(journal);

  // Without a journal the call returns a status instead of dropping the message silently.
  EXPECT_EQ(specHostMessage(nullptr, 4, 0x857FF001u, 1, u"X"), kInvalid);
}

// --- The reading procedure through a miniature reader -----------------------------------------

// A miniature document: <Tiny label=".."> holds <Sym name=".." input="1"/> elements and an
// <ExtendedDescription source=".."/>; <Fail/> is a handler failure and <NoBody/> drops the
// record's body. The post-check asks for at least one symbol.
struct TinyRecord {
  // The header must stay the first member: freeTiny receives its address and releases it as the
  // address of the whole block.
  SpecHeader header;
};

struct TinyContext {
  SpecReadContext base;  // first: the handler block is the context
  int32_t rootsSeen;
};

void freeTiny(SpecHeader* header) {
  // Null has to be accepted because tinyStart calls this at every root, and at the first one there
  // is no record yet.
  if (header == nullptr) return;
  HostPool* pool = header->pool;
  specFreeSymbols(header);
  specRelease(pool, header->label);
  // The body may already be gone: NoBody releases it and clears the pointer, which keeps it from
  // being released twice.
  specRelease(pool, header->body);
  specRelease(pool, header);
}

int32_t tinyStart(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                  int64_t nameBytes, void*, void*, void*, int64_t count,
                  const XmlAttribute* const* attributes) {
  // Valid only while base is the first member and the handler block stands at the start of base.
  // Moving either would make the cast point at the wrong place.
  auto* context = reinterpret_cast<TinyContext*>(block);
  SpecReadContext* base = &context->base;
  const std::u16string_view element = specUnits(name, nameBytes);
  if (element == u"Tiny") {
    ++context->rootsSeen;
    freeTiny(base->record);  // a repeated root starts again
    // Must be cleared before the next allocation. If that fails, the context would otherwise still
    // name the freed record and the cleanup would release it again.
    base->record = nullptr;
    auto* record = static_cast<TinyRecord*>(specAllocate(base, sizeof(TinyRecord)));
    if (record == nullptr) return kStop;
    record->header.pool = base->pool;
    record->header.kind = kSpecKindEsm;
    specInitSymbols(&record->header);
    // The record is attached once its pool and symbol list are set and before the body is
    // allocated. A failure from here on leaves a record that freeTiny can release in full.
    base->record = &record->header;
    record->header.body = specAllocate(base, 16);
    if (record->header.body == nullptr) return kStop;
    SpecLabelChoice choice;
    for (int64_t i = 0; i < count; ++i)
      specOfferLabel(choice, specAttributeName(attributes[i]), specAttributeValue(attributes[i]));
    return specStoreLabel(base, choice, 0) == 0 ? 0 : kStop;
  }
  if (element == u"Sym" || element == u"ExtendedDescription") {
    if (base->record == nullptr) {
      // The status tells the cause, while kStop only ends the parse. Both are needed when a
      // handler detects the error itself.
      base->status = kSpecHandlerNoRecord;
      return kStop;
    }
    if (element == u"ExtendedDescription")
      return specReadDescriptionAttrs(count, attributes, base->record);
    std::u16string_view symbol;
    uint32_t roles = kSpecRoleDependent;
    for (int64_t i = 0; i < count; ++i) {
      if (specKeywordIs(specAttributeName(attributes[i]), u"name"))
        symbol = specAttributeValue(attributes[i]);
      // The mere presence of the attribute makes the symbol an input; its value is not looked at.
      if (specKeywordIs(specAttributeName(attributes[i]), u"input")) roles = kSpecRoleInput;
    }
    return specAppendSymbol(base, symbol, roles) != nullptr ? 0 : kStop;
  }
  if (element == u"Fail") {
    base->status = kSpecHandlerNoParent;
    return kStop;
  }
  // Before the root there is no body to drop, so the element then falls through and is ignored
  // like an unknown one.
  if (element == u"NoBody" && base->record != nullptr) {
    specRelease(base->pool, base->record->body);
    base->record->body = nullptr;
  }
  // Unknown elements do not stop the parse, and their children still arrive here. That is how a
  // Sym inside another element is added.
  return 0;
}

int32_t tinyPostCheck(SpecReadContext* context) {
  // Reads the record without a null check, so it depends on specRunReader calling it only when a
  // record was built. The "no root" case below covers this.
  return context->record->symbolCount >= 1 ? 0 : kInvalid;
}

class SpecRunReaderTest : public SpecSharedTest {
 protected:
  int32_t read(std::string_view utf8, SpecHeader** out) {
    // A new zeroed context for each read, so no status, record or root count carries over from an
    // earlier one.
    TinyContext context{};
    context.base.handlers.auxiliary = [](XmlHandlerBlock*) -> int32_t { return 0; };
    context.base.handlers.startElement = tinyStart;
    context.base.support = &support_;
    context.base.pool = tracking_->pool();
    const Document doc = document(utf8);
    const int32_t status = specRunReader(&context.base, kUtf16, doc.text.data(), doc.bytes(),
                                         freeTiny, tinyPostCheck, out);
    // Copied out on failure too, since the context ends with this function.
    rootsSeen_ = context.rootsSeen;
    return status;
  }
  int32_t rootsSeen_ = 0;
};

TEST_F(SpecRunReaderTest, BuildsAndHandsOutTheRecord) {
  SpecHeader* record = nullptr;
  ASSERT_EQ(read("<?xml version=\"1.0\"?>"
                 "<Tiny systemLabel=\"generated\" label=\"Store 12\">"
                 "<Unknown a=\"1\"><Sym name=\"SALES\"/></Unknown>"
                 "<ExtendedDescription type=\"x\" source=\"POS feed\"/>"
                 "<Sym name=\"PROMO\" input=\"1\"/>"
                 "</Tiny>",
                 &record),
            0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->pool, tracking_->pool());
  EXPECT_EQ(record->kind, kSpecKindEsm);
  // tinyStart does not set the encoding, so this value comes from specRunReader, which fills it in
  // from its own argument.
  EXPECT_EQ(record->encoding, kUtf16);
  EXPECT_EQ(std::u16string_view(record->label, static_cast<size_t>(record->labelLength)),
            u"Store 12");
  EXPECT_EQ(std::u16string_view(record->source, static_cast<size_t>(record->sourceLength)),
            u"POS feed");
  // SALES counts although it sits inside Unknown. It has no input attribute and is dependent, so
  // of the 2 symbols only PROMO is an input.
  EXPECT_EQ(record->symbolCount, 2);
  EXPECT_EQ(record->inputCount, 1);
  ASSERT_NE(specFirstSymbol(record), nullptr);
  EXPECT_EQ(nameOf(specFirstSymbol(record)), u"SALES");
  EXPECT_NE(record->body, nullptr);
  // A successful read hands the record to the caller, who must free it. The zero count afterwards
  // shows that nothing else was still held.
  freeTiny(record);
  EXPECT_EQ(tracking_->live(), 0);
}

TEST_F(SpecRunReaderTest, RepeatedRootStartsAgain) {
  SpecHeader* record = nullptr;
  ASSERT_EQ(read("<Doc><Tiny label=\"first\"><Sym name=\"A\"/></Tiny>"
                 "<Tiny><Sym name=\"B\"/></Tiny></Doc>",
                 &record),
            0);
  EXPECT_EQ(rootsSeen_, 2);
  // The second root has no label, so null here means that the label of the first was not carried
  // over.
  EXPECT_EQ(record->label, nullptr);
  EXPECT_EQ(record->symbolCount, 1);
  EXPECT_EQ(nameOf(specFirstSymbol(record)), u"B");
  freeTiny(record);
  EXPECT_EQ(tracking_->live(), 0);
}

TEST_F(SpecRunReaderTest, FailuresFreeEverythingAndStoreNothing) {
  struct Case {
    const char* what;
    const char* text;
    int32_t status;
  };
  // The handlers set different statuses in the context, yet each row expects the same result from
  // the read. In the row broken after a complete root, a whole record exists when the error shows,
  // and it must still be freed.
  const Case cases[] = {
      {"handler failure", "<Tiny><Sym name=\"A\"/><Fail/><Sym name=\"B\"/></Tiny>", kInvalid},
      {"element before the root", "<Doc><Sym name=\"A\"/><Tiny><Sym name=\"B\"/></Tiny></Doc>",
       kInvalid},
      {"no root", "<Doc><Other/></Doc>", kInvalid},
      {"misspelled root", "<tiny><Sym name=\"A\"/></tiny>", kInvalid},
      {"record without a body", "<Tiny><Sym name=\"A\"/><NoBody/></Tiny>", kInvalid},
      {"post-check failure", "<Tiny label=\"no symbols\"/>", kInvalid},
      {"broken after a complete root", "<Doc><Tiny><Sym name=\"A\"/></Tiny><Doc>", kInvalid},
      {"not XML", "Tiny", kInvalid},
      {"empty text", "", kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An address that is only compared and not followed. Starting from null could not tell "left
    // alone" from "set to null".
    auto* untouched = reinterpret_cast<SpecHeader*>(uintptr_t{0x5150});
    SpecHeader* record = untouched;
    EXPECT_EQ(read(c.text, &record), c.status);
    EXPECT_EQ(record, untouched);
    EXPECT_EQ(tracking_->live(), 0);
  }
}

TEST_F(SpecRunReaderTest, NoMemoryForAPartFailsTheRead) {
  // Every allocation point of the miniature reader in turn: record, body, label, symbol.
  for (int64_t allowed = 0; allowed < 4; ++allowed) {
    SCOPED_TRACE(allowed);
    // With allowed at 2, record and body are granted and the label is the first to be refused; at
    // 3 the symbol is. A fifth allocation in tinyStart would need a higher loop limit.
    tracking_->failFrom(allowed + 1);
    SpecHeader* record = nullptr;
    EXPECT_EQ(read("<Tiny label=\"L\"><Sym name=\"A\"/></Tiny>", &record), kInvalid);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(tracking_->live(), 0);
  }
}

TEST_F(SpecRunReaderTest, NoParserServiceGivesNoMemory) {
  TinyContext context{};
  context.base.handlers.startElement = tinyStart;
  // Zeroed support offers no parser, and the read then reports no memory rather than the invalid
  // status used for a bad document.
  const XmlSupport none{};
  context.base.support = &none;
  context.base.pool = tracking_->pool();
  const Document doc = document("<Tiny><Sym name=\"A\"/></Tiny>");
  SpecHeader* record = nullptr;
  EXPECT_EQ(specRunReader(&context.base, kUtf16, doc.text.data(), doc.bytes(), freeTiny,
                          tinyPostCheck, &record),
            static_cast<int32_t>(kHostStatusNoMemory));
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(tracking_->live(), 0);
}

}  // namespace
