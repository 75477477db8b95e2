// The procedure log handler on the host vector of a real procedure step: notes of the two note
// kinds formatted, escaped and shown as notes; other kinds in their own class; messages by
// number through the message service; journals of an outside service copied line by line
// through the mapping rules; the routing of the handler's own journal; the client's override
// slots and the two switches; creation without a host.
#include "procs/statespace/frame/log_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/compiler_fixture.h"
#include "host/platform/host.h"
#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "tidemark/host/creation_records.h"

namespace {

using namespace ssm;

// "The ARIMA engine reported code %d for %.*s." in the host's catalogue.
constexpr int32_t kEngineCode = static_cast<int32_t>(0x833FF001u);

class LogHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    rtBindHost(host_->services());
    step_ = std::make_unique<compiler_test::CompiledStep>("y = 1;");
    table()->services = host_->services();
    handler_ = sspCreateLogHandler(table());
    ASSERT_NE(handler_, nullptr);
  }
  void TearDown() override {
    if (handler_ != nullptr) {
      EXPECT_EQ(handler_->release(handler_), 0);
    }
    step_.reset();
    rtBindHost(nullptr);
  }
  ProcHost* table() { return step_->compiler.host; }
  std::string log() const { return step_->log(); }
  bool logged(const std::string& line) const {
    return log().find(line + "\n") != std::string::npos;
  }
  int32_t say(int32_t kind, const std::u16string& text) {
    return handler_->messageByFormat(handler_, kind, u"%.*S", 4, static_cast<int>(text.size()),
                                     text.c_str());
  }
  // A journal as an outside service keeps it.
  HostMessageSink* serviceJournal() {
    const HostJournalAttributes record = hostJournalAttributes();
    HostServices* s = host_->services();
    return s->createJournal(s, &record, nullptr, "outside service");
  }

  std::unique_ptr<host::Host> host_;
  std::unique_ptr<compiler_test::CompiledStep> step_;
  DoltanLogHandler* handler_ = nullptr;
};

TEST_F(LogHandlerTest, EachKindReachesTheLogInItsClass) {
  EXPECT_EQ(say(kSspLogIterationNote, u"Iteration 1: 50% done"), 0);
  EXPECT_EQ(say(kSspLogSummaryNote, u"summary"), 0);
  EXPECT_EQ(say(kJournalLinePlain, u"plain text"), 0);
  EXPECT_EQ(say(kJournalLineNote, u"a note"), 0);
  EXPECT_EQ(say(kJournalLineWarning, u"a warning"), 0);
  EXPECT_EQ(say(kJournalLineError, u"an error"), 0);
  EXPECT_TRUE(logged("NOTE: Iteration 1: 50% done")) << log();
  EXPECT_TRUE(logged("NOTE: summary")) << log();
  EXPECT_TRUE(logged("NOTE: plain text")) << log();
  EXPECT_TRUE(logged("NOTE: a note")) << log();
  EXPECT_TRUE(logged("WARNING: a warning")) << log();
  EXPECT_TRUE(logged("ERROR: an error")) << log();
}

TEST_F(LogHandlerTest, MessagesByNumberAreFormattedWithTheirArguments) {
  EXPECT_EQ(handler_->messageByNumber(handler_, kSspLogSummaryNote, kEngineCode, 7, 3, u"ABC"), 0);
  EXPECT_EQ(handler_->messageByNumber(handler_, kJournalLineWarning, kEngineCode, 8, 2, u"XY"), 0);
  EXPECT_EQ(handler_->messageByNumber(handler_, kJournalLineError, kEngineCode, 9, 1, u"Z"), 0);
  EXPECT_TRUE(logged("NOTE: The ARIMA engine reported code 7 for ABC.")) << log();
  EXPECT_TRUE(logged("WARNING: The ARIMA engine reported code 8 for XY.")) << log();
  EXPECT_TRUE(logged("ERROR: The ARIMA engine reported code 9 for Z.")) << log();
  // The same note without the formatter, through the host's catalogue word.
  sspLogSetSwitches(handler_, false, true);
  EXPECT_EQ(handler_->messageByNumber(handler_, kSspLogIterationNote, kEngineCode, 6, 2, u"QQ"), 0);
  EXPECT_TRUE(logged("NOTE: The ARIMA engine reported code 6 for QQ.")) << log();
}

// A note of 1024 units with a '%' at 1000: doubled, it would need 1025, so the text keeps the
// units whose doubled form fits: 1000 'a', the '%' (two units) and 22 of the 23 'b'.
TEST_F(LogHandlerTest, ALongNoteWithAPercentIsShortenedToItsEscapedRoom) {
  const std::u16string note = std::u16string(1000, u'a') + u"%" + std::u16string(23, u'b');
  ASSERT_EQ(note.size(), 1024u);
  EXPECT_EQ(say(kSspLogIterationNote, note), 0);
  EXPECT_TRUE(logged("NOTE: " + std::string(1000, 'a') + "%" + std::string(22, 'b'))) << log();
}

TEST_F(LogHandlerTest, AppendedJournalsAreMappedLineByLine) {
  HostMessageSink* outside = serviceJournal();
  ASSERT_NE(outside, nullptr);
  rtPrintMessage(outside, kJournalLineDirective, u"         nine blanks go", 0);
  rtPrintMessage(outside, kJournalLineDirective, u"        x", 0);  // eight blanks stay
  rtPrintMessage(outside, kJournalLineDirective, u"rate 5%%", 0);
  rtPrintMessage(outside, kJournalLinePlain, u"as it stands", 0);
  rtPrintMessage(outside, kJournalLineNote, u"Optimizer: step taken", 0);
  rtPrintMessage(outside, kJournalLineWarning, u"two\nlines", 0);
  rtPrintMessage(outside, kJournalLineError, u"no colon here", 0);
  EXPECT_EQ(handler_->appendJournal(handler_, outside), 0);
  EXPECT_TRUE(logged("NOTE: nine blanks go")) << log();
  EXPECT_TRUE(logged("NOTE:         x")) << log();
  EXPECT_TRUE(logged("NOTE: rate 5%")) << log();
  EXPECT_TRUE(logged("NOTE: as it stands")) << log();
  EXPECT_TRUE(logged("NOTE: Optimizer: step taken")) << log();
  EXPECT_TRUE(logged("WARNING: two")) << log();
  EXPECT_TRUE(logged("WARNING: lines")) << log();
  EXPECT_TRUE(logged("ERROR: no colon here")) << log();
  // A second append reuses the buffer journal, which starts empty again.
  const size_t before = log().size();
  outside->clear(outside);
  rtPrintMessage(outside, kJournalLineNote, u"again", 0);
  EXPECT_EQ(handler_->appendJournal(handler_, outside), 0);
  EXPECT_EQ(log().substr(before), "NOTE: again\n");
  // Nothing to copy, and no journal at all, are no error.
  outside->clear(outside);
  EXPECT_EQ(handler_->appendJournal(handler_, outside), 0);
  EXPECT_EQ(handler_->appendJournal(handler_, nullptr), 0);
  EXPECT_EQ(log().size(), before + 12);
  // Without the mapping switch the journal goes in as it is: nine blanks stay.
  sspLogSetSwitches(handler_, true, false);
  rtPrintMessage(outside, kJournalLineDirective, u"         kept", 0);
  EXPECT_EQ(handler_->appendJournal(handler_, outside), 0);
  EXPECT_TRUE(logged("NOTE:          kept")) << log();
  outside->release(outside);
}

TEST_F(LogHandlerTest, TheHandlersJournalRoutesDirectiveLines) {
  HostMessageSink* journal = handler_->journal(handler_);
  ASSERT_EQ(journal, sspLogJournal(handler_));
  EXPECT_EQ(rtPrintMessage(journal, kJournalLineDirective, u"  %%3zHello", 0), 0);
  EXPECT_EQ(rtPrintMessage(journal, kJournalLineDirective, u"  %%3qHello", 0), 0);
  EXPECT_TRUE(logged("NOTE: Hello")) << log();
  EXPECT_TRUE(logged("NOTE:   %3qHello")) << log();
}

TEST_F(LogHandlerTest, OverridesComeFirstAndFallBackOnNotHandled) {
  SspLogOverrides* slots = sspLogOverrideSlots(handler_);
  ASSERT_NE(slots, nullptr);
  slots->byFormat = [](DoltanLogHandler*, int32_t kind, const char16_t*, int64_t, va_list) {
    return kind == kJournalLineError ? int32_t{0} : kSspLogNotHandled;
  };
  slots->byNumber = [](DoltanLogHandler*, int32_t, int32_t, va_list) { return int32_t{0}; };
  EXPECT_EQ(say(kJournalLineError, u"swallowed"), 0);
  EXPECT_EQ(say(kJournalLineWarning, u"passed on"), 0);
  EXPECT_EQ(handler_->messageByNumber(handler_, kJournalLineError, kEngineCode, 1, 1, u"A"), 0);
  EXPECT_EQ(log().find("swallowed"), std::string::npos);
  EXPECT_EQ(log().find("ARIMA"), std::string::npos);
  EXPECT_TRUE(logged("WARNING: passed on")) << log();
}

TEST(LogHandlerCreation, AHostWithoutServicesOrIoObjectsGivesNoHandler) {
  EXPECT_EQ(sspCreateLogHandler(nullptr), nullptr);
  ProcHost bare{};
  EXPECT_EQ(sspCreateLogHandler(&bare), nullptr);
  host::HostOptions options;
  options.moduleDir = TM_MODULE_DIR;
  options.readEnvironment = false;
  auto realHost = host::Host::create(options);
  bare.services = realHost->services();  // services, but no host vector for the IO objects
  EXPECT_EQ(sspCreateLogHandler(&bare), nullptr);
}

}  // namespace
