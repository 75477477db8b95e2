// Capturing a message sink's output: lines in the session's encoding (the language service's
// default, UTF-8 here, when the session names none; low bytes for an encoding the host cannot
// make), UTF-16 with CR LF on request, lines that do not
// fit handed to a callback, and a sink that cannot be listened to refused.
#include "ucengine/grid_sink_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/platform/host.h"
#include "host/host_fixture.h"
#include "host/platform/host_impl.h"

namespace {

class GridSinkCaptureTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    sink_ = host::createJournal("node sink", false);
    ASSERT_NE(sink_, nullptr);
  }
  void TearDown() override {
    if (sink_ != nullptr) sink_->release(sink_);
    HostTest::TearDown();
  }
  // Three messages, the second of two lines, the third with a letter outside ASCII.
  void printThree(const char16_t* third = u"caf\u00e9") {
    host::sinkPrint(sink_, 1, u"alpha");
    host::sinkPrint(sink_, 3, u"two\nlines\n");
    host::sinkPrint(sink_, 4, u"%s", third);
  }
  HostMessageSink* sink_ = nullptr;
};

std::vector<std::string> handed;
int32_t handedStatus = 0;
int32_t handLine(void* context, const char* bytes, int64_t length) {
  EXPECT_EQ(context, &handed);
  handed.emplace_back(bytes, size_t(length));
  return handedStatus;
}

TEST_F(GridSinkCaptureTest, LinesAreCollectedInTheSessionsEncodingOrAsUtf16) {
  static constexpr char16_t kWide[] = u"alpha\r\ntwo\r\nlines\r\ncaf\u00e9\r\n";
  EXPECT_EQ(uvcCaptureEncoding(), kEncodingUtf8);
  const struct {
    int32_t flags;
    std::string expected;
  } cases[] = {
      {0, "alpha\ntwo\nlines\ncaf\xC3\xA9\n"},             // UTF-8: é is two bytes
      {kUvcCaptureLatin, "alpha\ntwo\nlines\ncaf\xE9\n"},  // one byte each
      {kUvcCaptureUtf16, std::string(reinterpret_cast<const char*>(kWide), sizeof kWide - 2)},
  };
  for (const auto& c : cases) {
    printThree();
    std::string text = "stale";
    ASSERT_EQ(uvcCaptureSinkOutput(sink_, 0, &text, nullptr, nullptr, c.flags), 0) << c.flags;
    EXPECT_EQ(text, c.expected) << c.flags;
    EXPECT_EQ(sink_->hasMessages(sink_), 0);  // the flush emptied the sink
  }
  // A character the target cannot hold: the line falls back to each unit's low byte
  // (the euro sign U+20AC gives 0xAC).
  printThree(u"5\u20ac");
  std::string text;
  ASSERT_EQ(uvcCaptureSinkOutput(sink_, 0, &text, nullptr, nullptr, kUvcCaptureLatin), 0);
  EXPECT_EQ(text, "alpha\ntwo\nlines\n5\xAC\n");
  // The session's encoding comes from the host's setting when it has one.
  const int64_t latin = kUvcCaptureLatinEncoding;
  ASSERT_EQ(services_->setNamedValue(services_, u"VXNLS.XQV_SESSION_CEI", 21, 1, kNamedValueInteger,
                                     &latin, 8, 0, 0),
            0);
  EXPECT_EQ(uvcCaptureEncoding(), kUvcCaptureLatinEncoding);
  printThree();
  ASSERT_EQ(uvcCaptureSinkOutput(sink_, 0, &text, nullptr, nullptr, 0), 0);
  EXPECT_EQ(text, "alpha\ntwo\nlines\ncaf\xE9\n");
}

// A language service like the host's whose default encoding is the test's.
HostLanguageService fakeLanguage{};
int32_t fakeDefault = 0;
HostLanguageService* fakeLanguageOf(HostServices*) { return &fakeLanguage; }
int32_t reportFake(HostLanguageService*) { return fakeDefault; }

TEST_F(GridSinkCaptureTest, WithoutASessionEncodingTheLanguageServicesDefaultIsTaken) {
  HostLanguageService* (*const hostLanguage)(HostServices*) = services_->languageService;
  fakeLanguage = *hostLanguage(services_);
  services_->languageService = fakeLanguageOf;
  const struct {
    bool hasQuery;
    int32_t reported;
    int32_t expected;
  } cases[] = {
      {true, kEncodingUtf16, kEncodingUtf16},  // the service's default
      {true, 0, kEncodingUtf8},                // the service cannot say
      {true, -3, kEncodingUtf8},
      {false, 0, kEncodingUtf8},  // a service without the query
  };
  for (const auto& c : cases) {
    fakeDefault = c.reported;
    fakeLanguage.defaultEncoding = c.hasQuery ? reportFake : nullptr;
    EXPECT_EQ(uvcCaptureEncoding(), c.expected) << c.reported;
  }
  // The capture's transcoder is made for that encoding: UTF-16 units, then the line feed.
  fakeDefault = kEncodingUtf16;
  fakeLanguage.defaultEncoding = reportFake;
  host::sinkPrint(sink_, 1, u"ab");
  std::string text;
  ASSERT_EQ(uvcCaptureSinkOutput(sink_, 0, &text, nullptr, nullptr, 0), 0);
  EXPECT_EQ(text, std::string("a\0b\0\n", 5));
  // The session's setting still comes first.
  const int64_t latin = kUvcCaptureLatinEncoding;
  ASSERT_EQ(services_->setNamedValue(services_, u"VXNLS.XQV_SESSION_CEI", 21, 1, kNamedValueInteger,
                                     &latin, 8, 0, 0),
            0);
  EXPECT_EQ(uvcCaptureEncoding(), kUvcCaptureLatinEncoding);
  // No language service at all.
  services_->languageService = [](HostServices*) -> HostLanguageService* { return nullptr; };
  const int64_t none = 0;
  ASSERT_EQ(services_->setNamedValue(services_, u"VXNLS.XQV_SESSION_CEI", 21, 1, kNamedValueInteger,
                                     &none, 8, 0, 0),
            0);
  EXPECT_EQ(uvcCaptureEncoding(), kEncodingUtf8);
  services_->languageService = hostLanguage;
}

TEST_F(GridSinkCaptureTest, LinesBeyondTheCapacityGoToTheCallbackOrAreLeftOut) {
  // 12 bytes: "alpha\n" (6) and "two\n" (4) fit; "lines\n" and "café\n" (6 each) do not.
  handed.clear();
  handedStatus = 0;
  printThree();
  std::string text;
  ASSERT_EQ(uvcCaptureSinkOutput(sink_, 12, &text, handLine, &handed, 0), 0);
  EXPECT_EQ(text, "alpha\ntwo\n");
  EXPECT_EQ(handed, (std::vector<std::string>{"lines", "caf\xC3\xA9"}));
  // A line longer than the callback's limit is cut to it.
  handed.clear();
  host::sinkPrint(sink_, 1, u"%s", std::u16string(1200, u'x').c_str());
  ASSERT_EQ(uvcCaptureSinkOutput(sink_, 12, &text, handLine, &handed, 0), 0);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], std::string(size_t(kUvcCaptureLineLimit), 'x'));
  // The callback's failure is the capture's; without a callback the lines are left out.
  handedStatus = 5;
  printThree();
  EXPECT_EQ(uvcCaptureSinkOutput(sink_, 12, &text, handLine, &handed, 0), 5);
  printThree();
  EXPECT_EQ(uvcCaptureSinkOutput(sink_, 12, &text, nullptr, nullptr, 0), 0);
  EXPECT_EQ(text, "alpha\ntwo\n");
}

TEST_F(GridSinkCaptureTest, ASinkThatCannotBeListenedToIsRefused) {
  std::string text = "stale";
  HostMessageSink deaf{};
  EXPECT_EQ(uvcCaptureSinkOutput(&deaf, 0, &text, nullptr, nullptr, 0), kUvcCaptureNoListener);
  EXPECT_EQ(uvcCaptureSinkOutput(nullptr, 0, &text, nullptr, nullptr, 0), kUvcCaptureNoListener);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(uvcCaptureSinkOutput(sink_, 0, nullptr, nullptr, nullptr, 0), 0);
  // The journal refuses a listener without its mark and keeps its messages.
  printThree();
  HostSinkListener unmarked{};
  unmarked.line = [](HostSinkListener*, const char16_t*, int64_t) { return 0; };
  EXPECT_EQ(sink_->flushTo(sink_, &unmarked), 1);
  EXPECT_EQ(sink_->flushTo(sink_, nullptr), 1);
  EXPECT_EQ(sink_->hasMessages(sink_), 1);
}

}  // namespace
