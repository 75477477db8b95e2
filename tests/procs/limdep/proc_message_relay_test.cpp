// The message relay: pending lines of a message list reach the log in pieces of 8180 UTF-16
// units, a list with nothing pending writes nothing, a refused listener is reported, and the
// severity mode replaces a leading "name: " by the line's level.
#include "procs/limdep/frame/message_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ldv_test_support.h"

namespace {

using ldvtest::Step;

// The callbacks receive a bare sink pointer and cast it back to the list, so sink has to stay the
// first member. refuse makes a flush fail, and cleared counts the calls that empty the list.
struct FakeList {
  HostMessageSink sink{};
  std::vector<std::u16string> lines;
  bool refuse = false;
  int cleared = 0;
  FakeList() {
    sink.hasMessages = [](HostMessageSink* s) {
      return reinterpret_cast<FakeList*>(s)->lines.empty() ? 0 : 1;
    };
    // A nonzero result means the flush did not finish. A listener with the wrong magic is turned
    // away before a line is passed, and one that returns an error stops the loop at that line. The
    // lines stay in the list until clear is called.
    sink.flushTo = [](HostMessageSink* s, HostSinkListener* listener) -> int32_t {
      FakeList* list = reinterpret_cast<FakeList*>(s);
      if (list->refuse || listener == nullptr || listener->magic != kSinkListenerMagic) return 1;
      for (const std::u16string& line : list->lines)
        if (int32_t status =
                listener->line(listener, line.data(), static_cast<int64_t>(line.size())))
          return status;
      return 0;
    };
    sink.clear = [](HostMessageSink* s) {
      FakeList* list = reinterpret_cast<FakeList*>(s);
      list->lines.clear();
      ++list->cleared;
    };
  }
};

TEST(LdvMessageRelayTest, LongLinesAreWrittenInPieces) {
  Step step;
  FakeList list;
  // 20000 units make pieces of 8180, 8180 and 3640. The short second line starts a log line of its
  // own instead of filling up the third piece, hence four in all.
  list.lines.push_back(std::u16string(20000, u'x'));
  list.lines.push_back(u"caf\u00e9 \U0001F600");
  EXPECT_EQ(limdep::ldvRelayMessages(step.context, &list.sink, limdep::kRelayWholeLine), 0);
  ASSERT_EQ(step.log.lines.size(), 4u);
  EXPECT_EQ(step.log.lines[0].size(), 8180u);
  EXPECT_EQ(step.log.lines[1].size(), 8180u);
  EXPECT_EQ(step.log.lines[2].size(), 3640u);
  EXPECT_EQ(step.log.lines[3], "caf\xC3\xA9 \xF0\x9F\x98\x80");  // UTF-8
  EXPECT_EQ(list.cleared, 1);
}

TEST(LdvMessageRelayTest, NothingPendingAndARefusal) {
  Step step;
  FakeList list;
  EXPECT_EQ(limdep::ldvRelayMessages(step.context, &list.sink, limdep::kRelayWholeLine), 0);
  EXPECT_TRUE(step.log.lines.empty());
  // With nothing pending the relay does not call clear, whereas the relay of two lines in the test
  // above clears exactly once.
  EXPECT_EQ(list.cleared, 0);
  list.lines.push_back(u"text");
  list.refuse = true;
  EXPECT_EQ(limdep::ldvRelayMessages(step.context, &list.sink, limdep::kRelayWholeLine),
            limdep::kRelayRefused);
  EXPECT_TRUE(step.log.lines.empty());
}

TEST(LdvMessageRelayTest, SeverityCodesAndFlushRequests) {
  Step step;
  // Puts the level in front of the text, so "2it failed" below stands for level 2 with the text
  // "it failed".
  step.log.host.log = [](ProcHost* h, int32_t level, int32_t, int32_t, const char* text) {
    reinterpret_cast<ldvtest::LogHost*>(h)->lines.push_back(std::to_string(level) + text);
  };
  limdep::LdvMessageSink sink{};
  sink.context = &step.context;
  sink.mode = limdep::kRelayWholeLine | limdep::kRelaySeverityCode;
  const std::u16string error = u"ERROR: it failed";
  // Eight units of value 5 are a request, not text: the expected log has no line for them.
  const std::u16string flush = u"\5\5\5\5\5\5\5\5";
  // Code 4 gives level 2 and code 3 gives level 1, both with "ERROR: " cut off; code 1 gives level
  // 0 and leaves the text whole.
  limdep::ldvSinkWriteWide(sink, error.data(), static_cast<int64_t>(error.size()), 4);
  limdep::ldvSinkWriteWide(sink, error.data(), static_cast<int64_t>(error.size()), 3);
  limdep::ldvSinkWriteWide(sink, error.data(), static_cast<int64_t>(error.size()), 1);
  limdep::ldvSinkWriteWide(sink, flush.data(), 8, 0);
  const std::u16string bare = u"NOTE:";
  limdep::ldvSinkWriteWide(sink, bare.data(), 5, 2);  // nothing remains
  EXPECT_EQ(step.log.lines,
            (std::vector<std::string>{"2it failed", "1it failed", "0ERROR: it failed"}));
  step.log.lines.clear();
  // Lines that name their severity (the sampler's): the named level, the name removed; other
  // lines stay notes.
  sink.mode = limdep::kRelayWholeLine | limdep::kRelayNamedSeverity;
  // The code passed is 0 each time, so the level comes from the text itself. "AUTOMCMC: " is not a
  // severity name and stays, even when it follows a "WARNING: " that was cut.
  const std::u16string warning = u"WARNING: AUTOMCMC: short", note = u"AUTOMCMC: fine";
  limdep::ldvSinkWriteWide(sink, warning.data(), static_cast<int64_t>(warning.size()), 0);
  limdep::ldvSinkWriteWide(sink, error.data(), static_cast<int64_t>(error.size()), 0);
  limdep::ldvSinkWriteWide(sink, note.data(), static_cast<int64_t>(note.size()), 0);
  EXPECT_EQ(step.log.lines,
            (std::vector<std::string>{"1AUTOMCMC: short", "2it failed", "0AUTOMCMC: fine"}));
  step.log.lines.clear();
  std::string text(2500, 'a');
  limdep::ldvSinkWriteText(sink, text.data(), static_cast<int64_t>(text.size()));
  ASSERT_EQ(step.log.lines.size(), 3u);
  // One digit for the level, added by the log callback above, then the last 502 characters: 2500
  // less two pieces of 999.
  EXPECT_EQ(step.log.lines[2].size(), 1u + 502u);
}

}  // namespace
