// The line rules of the procedure log handler: escaping notes within the buffer, mapping the
// lines of handed-over journals, routing the lines of the handler's journal, and the wide-text
// helpers they use.
#include "procs/statespace/frame/log_lines.h"

#include <gtest/gtest.h>

namespace {

using ssm::sspLogMapLine;
using ssm::sspLogRouteLine;

TEST(LogLinesTest, WideHelpers) {
  EXPECT_EQ(ssm::sspWideSkipChar(u"         ", 9, u' '), -1);
  EXPECT_EQ(ssm::sspWideSkipChar(u"  %", 3, u' '), 2);
  EXPECT_EQ(ssm::sspWideSkipChar(nullptr, 3, u' '), 0);
  EXPECT_EQ(ssm::sspWideSkipChar(u"x", 0, u' '), 0);
  EXPECT_EQ(ssm::sspWideFindAny(u"%ab", 3, u"%", 1), 0);
  EXPECT_EQ(ssm::sspWideFindAny(u"abc", 3, u"xc", 2), 2);
  EXPECT_EQ(ssm::sspWideFindAny(u"abc", 3, u"xyz", 3), -1);
  EXPECT_EQ(ssm::sspWideFindAny(u"abc", 0, u"a", 1), -1);
  EXPECT_EQ(ssm::sspWideFindAny(nullptr, 3, u"a", 1), -1);
  EXPECT_EQ(ssm::sspWideFindAny(u"abc", 3, u"a", -1), -1);
}

TEST(LogLinesTest, EscapedNotesStayWithinTheBuffer) {
  EXPECT_EQ(ssm::sspLogEscape(u"50% of 10%"), u"50%% of 10%%");
  // A note of 1024 units holding '%': shortened so that the doubled text fits.
  std::u16string note(1020, u'a');
  note += u"%bc%";
  const std::u16string escaped = ssm::sspLogEscape(note);
  EXPECT_EQ(escaped.size(), 1024u);
  EXPECT_EQ(escaped.substr(1020), u"%%bc");
  // A '%' whose pair would not fit is dropped with what follows it.
  std::u16string edge(1023, u'a');
  edge += u"%z";
  EXPECT_EQ(ssm::sspLogEscape(edge), std::u16string(1023, u'a'));
  EXPECT_EQ(ssm::sspLogEscape(u"%%%", 4), u"%%%%");
}

TEST(LogLinesTest, LinesOfHandedOverJournals) {
  struct Case {
    std::u16string_view text;
    int32_t lineClass;
    std::u16string_view expected;
    bool prefix;
  };
  const Case cases[] = {
      {u"         Iteration 3", 1, u"Iteration 3", true},  // nine blanks go
      {u"        x", 1, u"        x", true},               // eight blanks and a letter stay
      {u"Gradient 5%", 1, u"Gradient 5%%", true},
      {u"as it is: kept", 0, u"as it is: kept", false},
      {u"WARNING: step too small", 2, u"step too small", false},
      {u"no colon here", 2, u"no colon here", false},
  };
  for (const Case& c : cases) {
    const ssm::SspLogLine line = sspLogMapLine(c.text, c.lineClass);
    EXPECT_EQ(line.text, c.expected);
    EXPECT_EQ(line.notePrefix, c.prefix);
    EXPECT_EQ(line.lineClass, c.lineClass);
  }
  // A class-1 line is cut to the buffer before it is escaped.
  EXPECT_EQ(sspLogMapLine(std::u16string(2000, u'a'), 1).text.size(), 1024u);
}

TEST(LogLinesTest, LinesOfTheHandlersJournal) {
  struct Case {
    std::u16string_view text;
    int32_t lineClass;
    int32_t io;
    int32_t routedClass;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {u"  %3z text", 1, 1, 0, u"%3z text"},
      {u"  %3q text", 1, 0, 0, u"  %3q text"},
      {u"%-12a", 1, 1, 0, u"%-12a"},
      {u"%+w", 1, 1, 0, u"%+w"},
      {u"%", 1, 0, 0, u"%"},
      {u"plain", 1, 0, 0, u"plain"},
      {u"  %3z", 0, 0, 0, u"  %3z"},
      {u"NOTE: done", 3, 0, 3, u"done"},
  };
  for (const Case& c : cases) {
    const ssm::SspLogLine line = sspLogRouteLine(c.text, c.lineClass);
    EXPECT_EQ(line.io, c.io);
    EXPECT_EQ(line.lineClass, c.routedClass);
    EXPECT_EQ(line.text, c.expected);
  }
}

}  // namespace
