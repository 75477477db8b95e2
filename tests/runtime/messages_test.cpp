// Tests of a module's status and message reporting against our host: what a journal keeps
// from printing and status reports, the host's formatter and catalogue reached through message
// contexts, the status after a trap, joining wide texts and integers in the session locale.
#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/trap.h"
#include "tidemark/host/creation_records.h"

namespace {

// The host's status words are converted here once to the signed 32-bit type the tested functions
// return, so the comparisons below are between values of one type.
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int32_t kTooSmall = static_cast<int32_t>(kHostStatusBufferTooSmall);

// Gives each test its own journal on the fixture's host, so message counts start from nothing and
// no test sees another's reports.
class MessagesTest : public HostTest {
 protected:
  void SetUp() override {
    // The base has to run first: the journal is created through services_, which the base fixture
    // supplies.
    HostTest::SetUp();
    const HostJournalAttributes record = hostJournalAttributes();
    journal_ = services_->createJournal(services_, &record, nullptr, "messages test");
    ASSERT_NE(journal_, nullptr);
  }
  void TearDown() override {
    // The journal is released while the host that created it is still up; the base teardown comes
    // after.
    journal_->release(journal_);
    HostTest::TearDown();
  }
  // Returns a reference to the journal's own list, not a copy, so what it shows follows later
  // reports.
  const std::vector<host::JournalMessage>& kept() { return *host::journalMessages(journal_); }

  HostMessageSink* journal_ = nullptr;
};

// --- Printing and reporting to a journal --------------------------------------------------

TEST_F(MessagesTest, PrintKeepsTheFormattedTraceLine) {
  // Each `*` takes an integer ahead of its narrow text, here that text's length: 8 for vxpinion, 7
  // for vxosier. The 0 after the format is not one of the format's values.
  EXPECT_EQ(rtPrintMessage(journal_, 2, u"%*hs: TRACE STATUS RETURN FROM: %*hs/line=%d", 0, 8,
                           "vxpinion", 7, "vxosier", 412),
            0);
  // This form has two arguments between the format and its values, so %d reads -21 and neither of
  // the zeros.
  EXPECT_EQ(rtPrintMessageEx(journal_, 4, u"Unknown QMO error status=%d", 0, 0, -21), 0);
  ASSERT_EQ(kept().size(), 2u);
  EXPECT_EQ(kept()[0].level, 2);
  EXPECT_EQ(kept()[0].status, 0);
  EXPECT_EQ(kept()[0].text, u"vxpinion: TRACE STATUS RETURN FROM: vxosier/line=412");
  EXPECT_EQ(kept()[1].level, 4);
  EXPECT_EQ(kept()[1].text, u"Unknown QMO error status=-21");
  // The answer is a flag and not a count: it is 1 although two messages are kept.
  EXPECT_EQ(journal_->hasMessages(journal_), 1);
}

TEST_F(MessagesTest, CatalogueMessageReachesTheJournalWithItsArguments) {
  // A list member that was not found: member name, then list name, each (length, text).
  const char16_t member[] = u"ESMBEST and more";
  // The length decides where the text ends, not its terminator: 7 takes ESMBEST out of "ESMBEST
  // and more". The identifier has its top bit set, so it becomes negative as an int32_t and is
  // kept as 0xFFFFFFFF857FF00C.
  EXPECT_EQ(rtReportStatus(journal_, 3, static_cast<int32_t>(0x857FF00Cu), 7, member, 5, u"LISTA"),
            0);
  // The named form of a model object warning.
  EXPECT_EQ(rtReportStatus(journal_, 3, static_cast<int32_t>(0x833FD1F6u), 5, u"SALES"), 0);
  // A host status without arguments.
  EXPECT_EQ(rtReportStatus(journal_, 4, static_cast<int32_t>(kHostStatusNoMemory)), 0);
  ASSERT_EQ(kept().size(), 3u);
  EXPECT_EQ(kept()[0].level, 3);
  EXPECT_EQ(kept()[0].text, u"Specification ESMBEST of list LISTA was not found and is dropped.");
  // The status is the identifier sign-extended to 64 bits.
  EXPECT_EQ(kept()[0].status, static_cast<int64_t>(static_cast<int32_t>(0x857FF00Cu)));
  EXPECT_EQ(kept()[1].text, u"Model SALES: the engine issued warning 1.");
  EXPECT_EQ(kept()[2].level, 4);
  EXPECT_EQ(kept()[2].status, static_cast<int64_t>(static_cast<int32_t>(kHostStatusNoMemory)));
  EXPECT_EQ(kept()[2].text, u"Out of memory, or a host service could not be obtained.");

  journal_->clear(journal_);
  EXPECT_EQ(journal_->hasMessages(journal_), 0);
}

TEST_F(MessagesTest, UnknownIdentifierIsReportedByNumber) {
  // An identifier without a catalogue text is no failure for the caller: the call returns 0 and
  // the journal keeps the number as eight hexadecimal digits, leading zero included.
  EXPECT_EQ(rtReportStatus(journal_, 4, 0x0BADF00D), 0);
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_EQ(kept()[0].text, u"Message 0x0BADF00D");
}

TEST_F(MessagesTest, NullSinkIsRefusedNotFollowed) {
  EXPECT_EQ(rtPrintMessage(nullptr, 4, u"x", 0), kInvalid);
  EXPECT_EQ(rtPrintMessageEx(nullptr, 4, u"x", 0, 0), kInvalid);
  EXPECT_EQ(rtReportStatus(nullptr, 4, 1), kInvalid);
  // The buffer and the length pointer are null as well, so this refusal must come before anything
  // is written through them.
  EXPECT_EQ(rtPrintThrough(nullptr, u"x", 0, nullptr, 0, nullptr), kInvalid);
}

TEST_F(MessagesTest, PrintThroughFormatsIntoTheCallersBuffer) {
  char16_t text[24];
  int64_t length = 0;
  // The value is -2^53, which does not fit 32 bits, so a formatter that read %lli as an int would
  // give another text. Its 17 units and a terminator fit the 24.
  EXPECT_EQ(rtPrintThrough(journal_, u"%lli", 0, text, 24, &length, int64_t{-9007199254740992}), 0);
  EXPECT_EQ(std::u16string(text, length), u"-9007199254740992");
  // Six digits cannot fit five units. The braces matter: a plain 123456 would be passed as an int,
  // while %lli reads 64 bits.
  EXPECT_EQ(rtPrintThrough(journal_, u"%lli", 0, text, 5, &length, int64_t{123456}), kTooSmall);
  EXPECT_TRUE(kept().empty());  // formatting keeps nothing
}

// --- The status after a trap --------------------------------------------------------------

int32_t takeTrap(HostContext* context, HostTrapFrame* frame, uint32_t code, int64_t word) {
  // The code is stored before the unwind, because once control has moved to the guarded frame
  // nothing further in this function runs.
  frame->jumpBuffer->trapCode = code;
  context->unwindToFrame(context, frame, code, word);
  return kTrapHandlerTaken;
}

TEST_F(MessagesTest, TrapStatusIsTheTrapJustTaken) {
  HostJumpBuffer jump{};
  // The lambda raises the trap inside the guard, takeTrap accepts it, and the result true says the
  // body did not finish. The assertion stops the test here otherwise, since the status read below
  // would not belong to this trap.
  const bool trapped = rtRunGuarded(takeTrap, jump, [] { rtRaiseTrap(kTrapFloatOverflow); });
  ASSERT_TRUE(trapped);
  EXPECT_EQ(rtTrapStatus(), static_cast<int32_t>(kTrapFloatOverflow));
  EXPECT_EQ(rtTrapStatus(), static_cast<int32_t>(kTrapFloatOverflow));  // reading clears nothing
}

// --- Text formatting and catalogue through contexts ---------------------------------------

int32_t hostTextCall(HostMessageContext** cell, uint32_t id, char16_t* buffer, int64_t capacity,
                     int64_t* length, ...) {
  // The tested function takes a va_list, so this wrapper turns a variable argument list into one.
  // va_start must name the last parameter before the dots, here length.
  va_list args;
  va_start(args, length);
  const int32_t status = rtHostTextCall(cell, id, buffer, capacity, length, args);
  va_end(args);
  return status;
}

// The format stands last here, unlike in rtFormatText, because va_start needs it to be the
// parameter just before the dots.
int32_t formatText(HostMessageContext** cell, char16_t* buffer, int64_t capacity, int64_t* length,
                   const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t status = rtFormatText(cell, format, 0, buffer, capacity, length, args);
  va_end(args);
  return status;
}

TEST_F(MessagesTest, FormatTextWithEveryKindOfCell) {
  HostMessageContext* empty = nullptr;
  HostMessageContext** defaultCell = services_->messageContextCell(services_);
  ASSERT_NE(defaultCell, nullptr);
  // Three ways to name a context: no cell, a cell that holds null, and the host's default cell.
  // All must give the same text and the same refusal.
  HostMessageContext** cells[] = {nullptr, &empty, defaultCell};
  for (HostMessageContext** cell : cells) {
    char16_t buffer[32];
    int64_t length = 0;
    EXPECT_EQ(formatText(cell, buffer, 32, &length, u"%s=%d", u"n", 42), 0);
    EXPECT_EQ(std::u16string(buffer, length), u"n=42");
    // "n=42" is four units, so a capacity of 4 fails for want of a terminator; 5 would be the
    // least that fits.
    EXPECT_EQ(formatText(cell, buffer, 4, &length, u"%s=%d", u"n", 42), kTooSmall);
  }
}

TEST_F(MessagesTest, FormatWideGivesTheLengthOrMinusOne) {
  char16_t buffer[16];
  EXPECT_EQ(rtFormatWide(buffer, 16, u"%d of %d", 3, 12), 7);
  EXPECT_EQ(std::u16string(buffer), u"3 of 12");
  // "3 of 12" has 7 units and needs 8 with its terminator. The returned length, 7 above, leaves
  // the terminator out.
  EXPECT_EQ(rtFormatWide(buffer, 7, u"%d of %d", 3, 12), -1);  // no room for the terminator
  EXPECT_EQ(rtFormatWide(buffer, 16, u"%q"), -1);
  // Formatting goes through the bound host, so unbinding it must give -1 even for a text with no
  // conversions.
  rtBindHost(nullptr);
  EXPECT_EQ(rtFormatWide(buffer, 16, u"plain"), -1);  // no host at all
}

TEST_F(MessagesTest, FormatMessageWithAndWithoutAContext) {
  char16_t buffer[128];
  int64_t length = 0;
  EXPECT_EQ(rtFormatMessage(nullptr, 0x857FF00Du, buffer, 128, &length, 4, u"ESM1"), 0);
  EXPECT_EQ(std::u16string(buffer, length), u"Specification ESM1 could not be read.");

  // rtFormatMessage takes the context itself, while rtHostTextCall takes the cell that holds it,
  // hence the dereference.
  HostMessageContext* context = *services_->messageContextCell(services_);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(rtFormatMessage(context, 0x857FFC08u, buffer, 128, &length), 0);
  EXPECT_EQ(std::u16string(buffer, length), u"Average Demand");

  // "Specification" alone is 13 units, so the text cannot fit 10.
  EXPECT_EQ(rtFormatMessage(context, 0x857FF00Du, buffer, 10, &length, 4, u"ESM1"), kTooSmall);
}

TEST_F(MessagesTest, HostTextCallFillsAndKeepsAnEmptyCell) {
  char16_t buffer[64];
  int64_t length = 0;
  HostMessageContext* cell = nullptr;
  EXPECT_EQ(hostTextCall(&cell, 0x833FD01Fu, buffer, 64, &length), 0);
  EXPECT_EQ(std::u16string(buffer, length),
            u"An arithmetic exception or a host abort ended the operation.");
  // The first call stored the host's default context in the caller's cell; the second call, below,
  // starts from that filled cell.
  EXPECT_EQ(cell, *services_->messageContextCell(services_));
  EXPECT_EQ(hostTextCall(&cell, 0x833FD014u, buffer, 64, &length, 3, u"ABC"), 0);
  EXPECT_EQ(std::u16string(buffer, length), u"Model ABC: the forecast failed.");
}

// A host whose default-context cell holds null, or which has no such cell at all; its
// catalogue word records the cell it was called with.
struct FakeHost {
  static inline HostMessageContext* emptyDefault = nullptr;
  static inline HostMessageContext** seenCell = nullptr;
  // Starts as a non-null marker that is never followed, so a null found later proves that the
  // catalogue ran and saw an empty cell.
  static inline HostMessageContext* seenContext = reinterpret_cast<HostMessageContext*>(1);
  // Static, and so shared between tests: each test that counts calls sets it to 0 first.
  static inline int calls = 0;

  static HostMessageContext** emptyCell(HostServices*) { return &emptyDefault; }
  static HostMessageContext** noCell(HostServices*) { return nullptr; }
  static int32_t catalogue(HostServices*, HostMessageContext** cell, uint32_t, char16_t* buffer,
                           int64_t, int64_t* length, va_list) {
    ++calls;
    seenCell = cell;
    // The context is read during the call, as the cell may be a local of the caller; afterwards
    // the kept cell address is only compared with null.
    seenContext = cell != nullptr ? *cell : nullptr;
    buffer[0] = u'x';
    *length = 1;
    return 0;
  }
  static HostLanguageService* noLanguage(HostServices*) { return nullptr; }
};

TEST_F(MessagesTest, DefaultContextCellThatHoldsNull) {
  // A copy of the host's table is changed and bound, which leaves the fixture's own table as it
  // was.
  HostServices fake = *services_;
  fake.messageContextCell = FakeHost::emptyCell;
  fake.catalogueText = FakeHost::catalogue;
  rtBindHost(&fake);
  FakeHost::calls = 0;
  char16_t buffer[8];
  int64_t length = 0;
  EXPECT_EQ(rtFormatMessage(nullptr, 0x803FC002u, buffer, 8, &length), kInvalid);
  HostMessageContext* cell = nullptr;
  EXPECT_EQ(hostTextCall(&cell, 0x803FC002u, buffer, 8, &length), kInvalid);
  // Both calls gave up before reaching the catalogue: a default cell that exists but holds null is
  // an error.
  EXPECT_EQ(FakeHost::calls, 0);
}

TEST_F(MessagesTest, HostWithoutDefaultCellIsCalledWithAnEmptyCell) {
  HostServices fake = *services_;
  fake.messageContextCell = FakeHost::noCell;
  fake.catalogueText = FakeHost::catalogue;
  rtBindHost(&fake);
  FakeHost::calls = 0;
  char16_t buffer[8];
  int64_t length = 0;
  EXPECT_EQ(rtFormatMessage(nullptr, 0x803FC002u, buffer, 8, &length), 0);
  EXPECT_EQ(FakeHost::calls, 1);
  // Having no default cell differs from having an empty one: the catalogue is still called, with
  // the address of a cell that holds null.
  EXPECT_NE(FakeHost::seenCell, nullptr);
  EXPECT_EQ(FakeHost::seenContext, nullptr);
  // With nothing to fill an empty cell from, the kept-context call gives up.
  HostMessageContext* cell = nullptr;
  EXPECT_EQ(hostTextCall(&cell, 0x803FC002u, buffer, 8, &length), kInvalid);
  EXPECT_EQ(FakeHost::calls, 1);
}

// --- Joining wide texts -------------------------------------------------------------------

TEST(JoinWide, LimitCutsPiecesAndCountsSeparators) {
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // "ab", the separator and "cd" use up the 5 units, so "e" is cut. The count includes the
  // separator.
  EXPECT_EQ(rtJoinWide(buffer, 5, u'/', 2, u"ab", int64_t{2}, u"cde", int64_t{3}), 5);
  EXPECT_EQ(std::u16string(buffer, 6), u"ab/cd#");  // nothing past the limit

  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // A limit given as ~n is negative and means n units followed by a terminator: ~5 is -6, so units
  // 0 to 4 hold text, unit 5 the zero, and unit 6 stays untouched.
  EXPECT_EQ(rtJoinWide(buffer, ~int64_t{5}, u'/', 2, u"ab", int64_t{2}, u"cde", int64_t{3}), 5);
  EXPECT_EQ(std::u16string(buffer, 7), std::u16string(u"ab/cd\0#", 7));
}

TEST(JoinWide, PositiveLimitFillsWithBlanks) {
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // A separator of -1 means none. The count is 2, the text alone, though units 2 to 5 are filled
  // with blanks up to the limit of 6.
  EXPECT_EQ(rtJoinWide(buffer, 6, -1, 1, u"ab", int64_t{2}), 2);
  EXPECT_EQ(std::u16string(buffer, 7), u"ab    #");
}

TEST(JoinWide, PiecesSeparatorsAndTermination) {
  struct Case {
    int64_t limit;
    int32_t separator;
    // Counts pieces and separators but neither padding nor terminator: 2 + 3 + 2 = 7 without
    // separators, 9 with two of them.
    int64_t expectedCount;
    std::u16string expectedText;  // the limit's units (and the terminator for ~n)
  };
  const Case cases[] = {
      {10, -1, 7, u"abcdefg   "},    // no separator
      {10, u',', 9, u"ab,cde,fg "},  // separators between pieces
      {3, u',', 3, u"ab,"},          // the separator uses the last unit
      {~int64_t{9}, u',', 9, std::u16string(u"ab,cde,fg\0", 10)},
      {0, u',', 0, u""},
      {~int64_t{0}, u',', 0, std::u16string(u"\0", 1)},  // only the terminator
  };
  for (const Case& c : cases) {
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The last piece is given length 2, so "fgh" adds just "fg".
    EXPECT_EQ(rtJoinWide(buffer, c.limit, c.separator, 3, u"ab", int64_t{2}, u"cde", int64_t{3},
                         u"fgh", int64_t{2}),
              c.expectedCount)
        << c.limit;
    EXPECT_EQ(std::u16string(buffer, c.expectedText.size()), c.expectedText) << c.limit;
    // The unit after the expected text must still hold the fill mark, which shows that nothing was
    // written beyond the limit or its terminator.
    EXPECT_EQ(buffer[c.expectedText.size()], u'#') << c.limit;
  }
}

TEST(JoinWide, EmptyAndMissingPieces) {
  char16_t buffer[8];
  // A null piece counts as empty whatever its length, and so does a negative length, yet both keep
  // their separators: "a", "-", "-" make 3.
  EXPECT_EQ(rtJoinWide(buffer, ~int64_t{7}, u'-', 3, u"a", int64_t{1},
                       static_cast<const char16_t*>(nullptr), int64_t{4}, u"b", int64_t{-2}),
            3);
  EXPECT_EQ(std::u16string(buffer), u"a--");
  // With no pieces at all the terminator is still written.
  EXPECT_EQ(rtJoinWide(buffer, ~int64_t{7}, u'-', 0), 0);
  EXPECT_EQ(buffer[0], 0);
}

// --- Integers in the session locale -------------------------------------------------------

TEST_F(MessagesTest, TranscodeWritesTheIntegerAsText) {
  char16_t buffer[32];
  int64_t length = 0;
  EXPECT_EQ(rtTranscode(-120034, buffer, 32, &length), 0);
  EXPECT_EQ(std::u16string(buffer, length), u"-120034");
  // The length pointer may be null when the caller does not need the count.
  EXPECT_EQ(rtTranscode(int32_t{7}, buffer, 32, nullptr), 0);
  EXPECT_EQ(buffer[0], u'7');
  EXPECT_NE(rtTranscode(1234567, buffer, 3, &length), 0);  // the locale's status
}

TEST_F(MessagesTest, TranscodeWithoutALanguageService) {
  HostServices fake = *services_;
  fake.languageService = FakeHost::noLanguage;
  rtBindHost(&fake);
  char16_t buffer[8];
  EXPECT_EQ(rtTranscode(5, buffer, 8, nullptr), static_cast<int32_t>(kHostStatusNoLanguage));
  // With no host bound the status is the same as for a host that has no language service, so
  // callers handle one case.
  rtBindHost(nullptr);
  EXPECT_EQ(rtTranscode(5, buffer, 8, nullptr), static_cast<int32_t>(kHostStatusNoLanguage));
}

}  // namespace
