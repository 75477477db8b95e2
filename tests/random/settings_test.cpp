// The settings layer: text reads with their capacity rule, double reads, countdowns stored as
// numbers or as text, and word look-ups.
#include "random/settings.h"

#include <gtest/gtest.h>

#include "random/stream.h"
#include "random_fixture.h"

namespace {

// Adds a reader that goes straight to the host's named values, so the stored form of a setting is
// checked without the functions under test.
class SettingsTest : public RandomHostTest {
 protected:
  std::u16string text(std::u16string_view name) {
    char16_t buffer[64];
    // The size is in bytes both ways: 128 goes in, and the returned count is halved to get UTF-16
    // units.
    int64_t size = sizeof buffer;
    if (host_->services()->namedValue(host_->services(), name.data(),
                                      static_cast<int64_t>(name.size()), kNamedValueText, buffer,
                                      &size) != 0)
      return u"<not text>";
    return std::u16string(buffer, static_cast<size_t>(size / 2));
  }
};

TEST_F(SettingsTest, TextReadKeepsCapacityMinusOne) {
  host_->setText(u"OSENV.QOR_RNG_METHOD", u"ABCDEFGHIJKLMNOPQRST");
  char16_t buffer[16];
  // The capacity counts the terminator, so 15 keeps A to N, 14 of the 20 letters.
  EXPECT_EQ(vxnrtget(u"OSENV.QOR_RNG_METHOD", 0, buffer, 15), 14);
  EXPECT_EQ(std::u16string(buffer), u"ABCDEFGHIJKLMN");
  // With room for the terminator alone the result is 1, although the text is empty; capacity 0 and
  // an absent name both give 0.
  EXPECT_EQ(vxnrtget(u"OSENV.QOR_RNG_METHOD", 0, buffer, 1), 1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(vxnrtget(u"OSENV.QOR_RNG_METHOD", 0, buffer, 0), 0);
  EXPECT_EQ(vxnrtget(u"ABSENT", 0, buffer, 15), 0);
  EXPECT_EQ(vxnrdget(u"ABSENT", 0, 2.5), 2.5);
  host_->setText(u"vxbug.RNGSEED", u"17");
  EXPECT_EQ(vxnrdget(u"vxbug.RNGSEED", 0, 0), 17);
}

TEST_F(SettingsTest, CountdownsStoredAsText) {
  host_->setText(u"OSENV.QOR_RNG_NOTE_LIMIT", u"5.000 ");
  // Trailing zeros and the blank are accepted: the text reads as 5, counts down to 4 and is stored
  // back as plain "4".
  EXPECT_EQ(vxnrlimit(u"OSENV.QOR_RNG_NOTE_LIMIT", 0, 100), 4);
  EXPECT_EQ(text(u"OSENV.QOR_RNG_NOTE_LIMIT"), u"4");
  host_->setText(u"OSENV.QOR_RNG_NOTE_LIMIT", u"3");
  EXPECT_EQ(vxnrlimit(u"OSENV.QOR_RNG_NOTE_LIMIT", 0, 100), 2);
  EXPECT_EQ(text(u"OSENV.QOR_RNG_NOTE_LIMIT"), u"2");

  const size_t before = journalSize();
  host_->setText(u"OSENV.QOR_RNG_NOTE_LIMIT", u"5.5");
  // A fraction is rejected and the default takes its place, but this call still counts, giving 100
  // - 1 = 99.
  EXPECT_EQ(vxnrlimit(u"OSENV.QOR_RNG_NOTE_LIMIT", 0, 100), 99);
  EXPECT_TRUE(reported(kRngMsgSettingNotNumber, before));
  EXPECT_EQ(text(u"OSENV.QOR_RNG_NOTE_LIMIT"), u"99");

  // A fresh counter starts at the default without counting; at 1 it reaches 0 with the note,
  // then stays at -1.
  EXPECT_EQ(vxnrlimit(u"OSENV.QOR_RNG_ERROR_LIMIT", 0, 2), 2);
  EXPECT_EQ(vxnrlimit(u"OSENV.QOR_RNG_ERROR_LIMIT", 0, 2), 1);
  const size_t at = journalSize();
  EXPECT_EQ(vxnrlimit(u"OSENV.QOR_RNG_ERROR_LIMIT", 0, 2), 0);
  EXPECT_TRUE(reported(kRngMsgLimitReached, at));
  EXPECT_EQ(vxnrlimit(u"OSENV.QOR_RNG_ERROR_LIMIT", 0, 2), -1);
  EXPECT_EQ(vxnrlimit(u"OSENV.QOR_RNG_ERROR_LIMIT", 0, 2), -1);
}

TEST_F(SettingsTest, WordLookUp) {
  const VxnrWord words[] = {{u"NOTE", 2}, {u"ALL", 0}};
  // The default 4 belongs to neither word, so a fallback cannot be mistaken for a match.
  EXPECT_EQ(vxnrlook(u"OSENV.QOR_RNG_MESSAGES", 0, 4, words, 2), 4);
  host_->setText(u"OSENV.QOR_RNG_MESSAGES", u"all   ");
  EXPECT_EQ(vxnrlook(u"OSENV.QOR_RNG_MESSAGES", 0, 4, words, 2), 0);
  host_->setText(u"OSENV.QOR_RNG_MESSAGES", u"everything");
  const size_t before = journalSize();
  // An unmatched word gives the default and empties the setting, so later look-ups do not report
  // it again.
  EXPECT_EQ(vxnrlook(u"OSENV.QOR_RNG_MESSAGES", 0, 4, words, 2), 4);
  EXPECT_TRUE(reported(kRngMsgSettingNotWord, before));
  EXPECT_EQ(text(u"OSENV.QOR_RNG_MESSAGES"), u"");
}

TEST_F(SettingsTest, TracingPrintsEachAccess) {
  host_->setText(u"OSENV.QOR_VXNR_DEBUG", u"1");
  host_->setDouble(u"vxbug.RNGSEED", 3);
  const size_t before = journalSize();
  vxnrdget(u"vxbug.RNGSEED", 0, 0);
  const auto* all = host::journalMessages(host_->consoleSink());
  // Fatal on failure, because back() needs a non-empty journal.
  ASSERT_GT(all->size(), before);
  // The first 23 characters are exactly the call and its name; what follows is left unchecked.
  EXPECT_EQ(all->back().text.substr(0, 23), u"vxnrdget(vxbug.RNGSEED)");
}

}  // namespace
