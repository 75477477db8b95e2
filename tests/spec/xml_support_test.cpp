// Tests of the XML support record and the shared text operations of the spec readers: set-up
// and release against the real host and against hosts that lack a piece, parses through
// `vxsprig` as a reader does them, and the keyword, name, number and trend helpers.
#include "spec/xml_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "host/platform/xml_parser.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"

namespace {

// The host status codes are cast to the signed 32-bit type that the functions under test return,
// so the equality checks compare like with like.
constexpr int32_t kNoMemory = static_cast<int32_t>(kHostStatusNoMemory);
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int32_t kStop = static_cast<int32_t>(kHostStatusStopParse);
// Bit pattern of the ordinary missing value. Its exponent bits are all ones and its fraction is
// not zero, so it is a NaN and compares unequal even to itself; tests therefore compare bits
// through bitsOf instead of using == on the doubles.
constexpr uint64_t kMissingBits = 0xFFFFD10000000000ull;

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

// Counted text of a literal.
struct Text {
  // Borrowed pointer, so the literal must outlive the Text. The length counts UTF-16 units, not
  // bytes, and stops at the first zero unit: u"AICC  " gives 6.
  const char16_t* data;
  int64_t length;
  Text(const char16_t* s) : data(s), length(static_cast<int64_t>(std::u16string_view(s).size())) {}
};

// --- A sink that keeps what is reported or printed to it -------------------------------------

struct Message {
  int64_t level = 0;
  uint32_t status = 0;  // 0 for printed texts
  std::u16string text;
};

// The callbacks receive only a pointer to the table and cast it back to the whole object, which
// works only while the table is the first member. Tests pass &sink.table and then look at the
// messages.
struct RecordingSink {
  HostMessageSink table{};  // first: the table pointer is the sink
  std::vector<Message> messages;

  RecordingSink() {
    table.reportStatus = [](HostMessageSink* sink, int64_t severity, int64_t status,
                            va_list args) -> int32_t {
      Message m{severity, static_cast<uint32_t>(status), {}};
      // The variable arguments are read for this status alone, because their types are known only
      // for it. Any other status is recorded with an empty text.
      if (m.status == host::kXmlMessageNotWellFormed) {
        // Two integers come before the text. They are not kept, but must be taken in order with
        // the right type, or the next va_arg would read the wrong argument.
        va_arg(args, long long);
        va_arg(args, long long);
        m.text = va_arg(args, const char16_t*);
      }
      reinterpret_cast<RecordingSink*>(sink)->messages.push_back(m);
      return 0;
    };
    // Stores the format string as it came, without expanding its arguments, so a test compares
    // against the unexpanded text including its line end. Status 0 tells such an entry from a
    // reported one.
    table.print = [](HostMessageSink* sink, int64_t level, const char16_t* format, int64_t,
                     va_list) -> int32_t {
      reinterpret_cast<RecordingSink*>(sink)->messages.push_back({level, 0, format});
      return 0;
    };
  }
};

// Binds the module to a host for one test and restores the previous binding.
class BoundHost {
 public:
  // The initialiser reads the old binding before the body replaces it; the other way round the
  // destructor would restore the new host instead of the earlier one.
  explicit BoundHost(HostServices* host) : previous_(rtHost()) { rtBindHost(host); }
  ~BoundHost() { rtBindHost(previous_); }

 private:
  HostServices* previous_;
};

// --- Against the real host -------------------------------------------------------------------

class XmlSupportTest : public ::testing::Test {
 protected:
  // The host must be bound before specInitXml runs, since the set-up finds its services through
  // the binding. If an assertion fails here, the test body is skipped but TearDown still runs, so
  // it has to cope with a zero record and an empty binding_.
  void SetUp() override {
    host_ = host::Host::create();
    ASSERT_NE(host_, nullptr);
    binding_ = std::make_unique<BoundHost>(host_->services());
    ASSERT_EQ(specInitXml(&support_, nullptr), 0);
  }
  // Runs in the reverse order of SetUp: the record gives back its parts while the host that
  // supplied them is still bound and alive. host_ itself goes later, with the fixture.
  void TearDown() override {
    specReleaseXml(&support_);
    binding_.reset();
  }

  std::unique_ptr<host::Host> host_;
  std::unique_ptr<BoundHost> binding_;
  XmlSupport support_{};
};

TEST_F(XmlSupportTest, SetsUpOnceAndReleasesToZero) {
  EXPECT_NE(support_.parserService, nullptr);
  EXPECT_NE(support_.language, nullptr);
  EXPECT_NE(support_.locale, nullptr);
  EXPECT_EQ(support_.initialised, 1);
  // A plain copy of the pointers, kept only for comparison; it owns nothing and must not be
  // released.
  const XmlSupport before = support_;
  EXPECT_EQ(specInitXml(&support_, nullptr), 0);  // already set up: nothing changes
  EXPECT_EQ(support_.parserService, before.parserService);
  EXPECT_EQ(support_.locale, before.locale);

  specReleaseXml(&support_);
  EXPECT_EQ(support_.parserService, nullptr);
  EXPECT_EQ(support_.language, nullptr);
  EXPECT_EQ(support_.locale, nullptr);
  EXPECT_EQ(support_.initialised, 0);
  specReleaseXml(&support_);  // releasing a zero record does nothing
  // The same record can be set up again after a release. This also leaves TearDown a live record
  // to give back.
  EXPECT_EQ(specInitXml(&support_, nullptr), 0);
  // A null record is reported as an invalid argument, unlike a missing host or service, which
  // gives kNoMemory.
  EXPECT_EQ(specInitXml(nullptr, nullptr), kInvalid);
}

// A reader in miniature: collects Parameter elements inside a Spec element, stops when asked
// to, and reads the values through the record's number reader.
struct ParameterReader {
  // Callbacks cast the block pointer back to the reader, so this member has to stay first.
  // Handlers that the constructor does not set remain null.
  XmlHandlerBlock block{};  // first: handlers get the block, which is the reader
  const XmlSupport* support = nullptr;
  std::vector<std::pair<std::u16string, double>> parameters;
  // The default is a count no document reaches, so the reader runs to the end unless a test lowers
  // it.
  size_t stopAfter = SIZE_MAX;
  // Raised by onStart and lowered by onEnd for Spec elements; 0 after a full parse shows that
  // starts and ends were paired.
  int openSpecs = 0;

  explicit ParameterReader(const XmlSupport* s) : support(s) {
    block.auxiliary = [](XmlHandlerBlock*) -> int32_t { return 0; };
    block.startElement = onStart;
    block.endElement = onEnd;
  }

  // Handlers get lengths in bytes while views count two-byte units, hence the division: u"Name"
  // arrives as 8 bytes and becomes 4 units. The view borrows the parser's text, so anything kept
  // must be copied.
  static std::u16string_view view(const char16_t* text, int64_t bytes) {
    return {text, static_cast<size_t>(bytes / 2)};
  }

  static int32_t onStart(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                         int64_t nameBytes, void*, void*, void*, int64_t count,
                         const XmlAttribute* const* attributes) {
    auto* self = reinterpret_cast<ParameterReader*>(block);
    const std::u16string_view element = view(name, nameBytes);
    if (element == u"Spec") ++self->openSpecs;
    if (element != u"Parameter") return 0;
    std::u16string parameter;
    // A Parameter without a Value attribute keeps this missing value, the same outcome as a Value
    // that is not a number.
    double value = kRtMissing;
    for (int64_t i = 0; i < count; ++i) {
      const XmlAttribute* a = attributes[i];
      const std::u16string_view key = view(a->name, a->nameBytes);
      if (key == u"Name") parameter = view(a->value, a->valueBytes);
      // specParseNumber takes its length in units, so the byte count is halved here too; passing
      // bytes would make it read past the attribute.
      if (key == u"Value") value = specParseNumber(self->support, a->value, a->valueBytes / 2);
    }
    // The parameter is stored before the limit is tested, so the one that triggers the stop is
    // kept. With stopAfter at 1, the first Parameter makes the size 1 and the handler returns
    // kStop.
    self->parameters.emplace_back(parameter, value);
    return self->parameters.size() >= self->stopAfter ? kStop : 0;
  }

  static int32_t onEnd(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                       int64_t nameBytes) {
    auto* self = reinterpret_cast<ParameterReader*>(block);
    if (view(name, nameBytes) == u"Spec") --self->openSpecs;
    return 0;
  }
};

#define PARAMETER_DOCUMENT                                      \
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                \
  "<Spec>\n"                                                    \
  "  <Parameter Name=\"Lissage α\" Value=\" 0.25 \"/>\n"       \
  "  <Parameter Name=\"BETA\" Value=\"-1.5E-3\"></Parameter>\n" \
  "  <Parameter Name=\"GAMMA\" Value=\".\"/>\n"                 \
  "</Spec>\n"

// Both encodings must give the same parameters. The UTF-16 text still declares UTF-8 in its first
// line, so this also checks that the encoding argument passed by the caller is the one that
// counts. Handlers receive UTF-16 in both cases.
TEST_F(XmlSupportTest, ParsesUtf8AndUtf16TextsThroughTheService) {
  const std::string utf8 = PARAMETER_DOCUMENT;
  const std::u16string utf16 = u"\uFEFF" PARAMETER_DOCUMENT;
  struct Case {
    const char* what;
    int32_t encoding;
    const void* text;
    int64_t bytes;
  };
  const Case cases[] = {
      {"UTF-8", kEncodingUtf8, utf8.data(), static_cast<int64_t>(utf8.size())},
      {"UTF-16", kEncodingUtf16, utf16.data(), static_cast<int64_t>(utf16.size() * 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParameterReader reader(&support_);
    RecordingSink sink;
    EXPECT_EQ(specParseXml(&support_, &reader.block, c.encoding, kEncodingUtf16, c.text, c.bytes,
                           &sink.table),
              0);
    // An assertion that ends the test, because the lines below index the vector.
    ASSERT_EQ(reader.parameters.size(), 3u);
    EXPECT_EQ(reader.parameters[0].first, u"Lissage α");
    EXPECT_EQ(reader.parameters[0].second, 0.25);
    EXPECT_EQ(reader.parameters[1].first, u"BETA");
    EXPECT_DOUBLE_EQ(reader.parameters[1].second, -0.0015);
    EXPECT_EQ(bitsOf(reader.parameters[2].second), kMissingBits);
    EXPECT_EQ(reader.openSpecs, 0);
    EXPECT_TRUE(sink.messages.empty());
  }
}

TEST_F(XmlSupportTest, AHandlerStopIsNotAFailure) {
  // The text is broken after the first parameter; the reader stops before it gets there.
  const std::string text = "<Spec><Parameter Name='A' Value='1'/><Parameter Name=</Spec>";
  ParameterReader reader(&support_);
  // onStart returns kStop at the first parameter. specParseXml must turn that into 0 and report
  // nothing, so a caller cannot tell an early stop from a full parse by the return value.
  reader.stopAfter = 1;
  RecordingSink sink;
  EXPECT_EQ(specParseXml(&support_, &reader.block, kEncodingUtf8, kEncodingUtf16, text.data(),
                         static_cast<int64_t>(text.size()), &sink.table),
            0);
  EXPECT_EQ(reader.parameters.size(), 1u);
  EXPECT_TRUE(sink.messages.empty());
}

// In the first two cases the root element is complete before the error, so the handlers have had
// all its content without complaint. The result must still be kInvalid: a reader may not rely on
// its collected data until specParseXml has returned 0.
TEST_F(XmlSupportTest, ABrokenTextFailsEvenWhenTheHandlersSawEverything) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"junk after the root element", "<Spec><Parameter Name='A' Value='1'/></Spec>trailing"},
      {"second root element", "<Spec><Parameter Name='A' Value='1'/></Spec><Spec/>"},
      {"truncated", "<Spec><Parameter Name='A' Value='1'/>"},
      {"malformed", "<Spec><Parameter Name='A' Value='1'></Spec>"},
      {"undefined entity", "<Spec><Parameter Name='&A;' Value='1'/></Spec>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParameterReader reader(&support_);
    RecordingSink sink;
    EXPECT_EQ(specParseXml(&support_, &reader.block, kEncodingUtf8, kEncodingUtf16, c.text.data(),
                           static_cast<int64_t>(c.text.size()), &sink.table),
              kInvalid);
    // Exactly one message per failed parse, at level 4, with the text that RecordingSink took from
    // the variable arguments.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].level, 4);
    EXPECT_EQ(sink.messages[0].status, host::kXmlMessageNotWellFormed);
    EXPECT_FALSE(sink.messages[0].text.empty());
  }
}

TEST_F(XmlSupportTest, ParsingNeedsASetUpRecord) {
  XmlSupport empty{};
  ParameterReader reader(&empty);
  const std::string text = "<Spec/>";
  // A zero record and a null one both give kNoMemory, not kInvalid. The 7 is the byte length of
  // "<Spec/>", and the null sink shows that a caller may go without messages.
  EXPECT_EQ(
      specParseXml(&empty, &reader.block, kEncodingUtf8, kEncodingUtf16, text.data(), 7, nullptr),
      kNoMemory);
  EXPECT_EQ(
      specParseXml(nullptr, &reader.block, kEncodingUtf8, kEncodingUtf16, text.data(), 7, nullptr),
      kNoMemory);
}

TEST_F(XmlSupportTest, ReadsNumbersWrittenInXml) {
  struct Case {
    const char16_t* text;
    double expected;  // kRtMissing: the ordinary missing value
  };
  // Blanks are allowed around the number but not inside it, and whatever is left over makes the
  // whole text missing. 1e999 is well written but exceeds the range of a double, and it too gives
  // missing instead of infinity.
  const Case cases[] = {
      {u"0.05", 0.05},        {u"42", 42.0},         {u"-1.5e-3", -0.0015}, {u"+4", 4.0},
      {u" 2.5\n", 2.5},  // blanks and line ends around the number
      {u"1E+2", 100.0},       {u"abc", kRtMissing},  {u"", kRtMissing},     {u"   ", kRtMissing},
      {u".", kRtMissing},     {u"1.5x", kRtMissing},  // not all of the text is the number
      {u"1 2", kRtMissing},   {u"1,5", kRtMissing},   // a decimal comma is not XML
      {u"1e999", kRtMissing}, {u"nan", kRtMissing},  {u"inf", kRtMissing},
  };
  for (const Case& c : cases) {
    const Text t(c.text);
    SCOPED_TRACE(std::string(t.data, t.data + t.length));
    const double value = specParseNumber(&support_, t.data, t.length);
    // A missing expectation needs the bit comparison, since EXPECT_EQ on two NaNs fails even when
    // they are identical.
    if (rtIsMissing(c.expected)) {
      EXPECT_EQ(bitsOf(value), kMissingBits);
    } else {
      EXPECT_EQ(value, c.expected);
    }
  }
  // Only the given length is read.
  EXPECT_EQ(specParseNumber(&support_, u"12345", 2), 12.0);
  // Without a set-up record there is no number.
  XmlSupport empty{};
  EXPECT_EQ(bitsOf(specParseNumber(&empty, u"1", 1)), kMissingBits);
  EXPECT_EQ(bitsOf(specParseNumber(nullptr, u"1", 1)), kMissingBits);
}

TEST_F(XmlSupportTest, NumbersDoNotFollowTheProcessLocale) {
  // Any locale with a decimal comma will do, so a French one is listed as well; the first that is
  // installed is used.
  const char* germanLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
  // Copied into a string because the pointer setlocale returns may be overwritten by the next
  // call, and the name is needed to switch back.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  bool switched = false;
  for (const char* name : germanLocales)
    if (std::setlocale(LC_ALL, name) != nullptr) {
      switched = true;
      break;
    }
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
  // Both numbers are read while the comma locale is active, and the locale is restored before
  // anything is checked, so later tests do not inherit it. "0,05" must stay missing even where the
  // C library would accept it.
  const double dot = specParseNumber(&support_, u"0.05", 4);
  const double comma = specParseNumber(&support_, u"0,05", 4);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(dot, 0.05);
  EXPECT_EQ(bitsOf(comma), kMissingBits);
}

// The caller owns the transcoder and gives it back through its own release. Encodings 0 and 999
// yield null rather than some default.
TEST_F(XmlSupportTest, GivesTranscodersToUtf16) {
  EXPECT_EQ(specGetTranscoder(0, nullptr), nullptr);
  HostTranscoder* transcoder = specGetTranscoder(kEncodingUtf8, nullptr);
  ASSERT_NE(transcoder, nullptr);
  const std::string source = "né";
  char16_t target[8] = {};
  int64_t written = 0;
  // Sizes are in bytes on both sides: the source is 3 bytes of UTF-8, as é takes two, the target
  // offers 16, and the two units produced make written 4.
  EXPECT_EQ(transcoder->convert(transcoder, source.data(), static_cast<int64_t>(source.size()),
                                target, sizeof target, &written, 0),
            0);
  EXPECT_EQ(written, 4);
  EXPECT_EQ(std::u16string(target, 2), u"né");
  transcoder->release(transcoder);
  EXPECT_EQ(specGetTranscoder(999, nullptr), nullptr);
}

// --- Hosts that lack a piece -------------------------------------------------------------------

// A host table with only the words the set-up calls; each can be made to fail.
struct PartialHost {
  HostServices table{};  // first: the table pointer is the host
  struct Service {
    XmlParserService table{};
    // Counts how often the service is given back, which shows whether a failed set-up released
    // what it had loaded.
    int releases = 0;
  } service;
  HostLanguageService language{};
  bool hasService = true;
  bool hasLanguage = true;

  PartialHost() {
    service.table.release = [](XmlParserService* s) { ++reinterpret_cast<Service*>(s)->releases; };
    // Hands out the service only for the exact name u"vxsprig", so asking for any other extension
    // counts as not finding it.
    table.loadExtension = [](HostServices* h, const char16_t* name, int64_t length,
                             HostMessageSink*) -> void* {
      auto* self = reinterpret_cast<PartialHost*>(h);
      const bool wanted = std::u16string_view(name, static_cast<size_t>(length)) == u"vxsprig";
      return wanted && self->hasService ? &self->service.table : nullptr;
    };
    table.languageService = [](HostServices* h) -> HostLanguageService* {
      auto* self = reinterpret_cast<PartialHost*>(h);
      return self->hasLanguage ? &self->language : nullptr;
    };
    // The language service knows no locale at all.
    language.localeByName = [](HostLanguageService*, const char16_t*, int64_t,
                               HostMessageSink*) -> HostLocale* { return nullptr; };
  }
};

// A failed set-up must leave all four fields empty; a leftover pointer could be released a second
// time or taken for a usable service.
bool isZero(const XmlSupport& s) {
  return s.parserService == nullptr && s.language == nullptr && s.locale == nullptr &&
         s.initialised == 0;
}

// Each block breaks one step of the set-up. The host is declared before its BoundHost, so the
// earlier binding is back before the host is destroyed.
TEST(XmlSupportSetUpTest, FailsCleanlyWhenThePartsCannotBeHad) {
  {
    BoundHost unbound(nullptr);
    XmlSupport support{};
    EXPECT_EQ(specInitXml(&support, nullptr), kNoMemory);
    EXPECT_TRUE(isZero(support));
  }
  {
    PartialHost host;
    host.hasService = false;
    BoundHost bound(&host.table);
    XmlSupport support{};
    EXPECT_EQ(specInitXml(&support, nullptr), kNoMemory);
    EXPECT_TRUE(isZero(support));
  }
  {
    PartialHost host;  // no "en_US" locale: the loaded service is given back
    BoundHost bound(&host.table);
    XmlSupport support{};
    EXPECT_EQ(specInitXml(&support, nullptr), kNoMemory);
    EXPECT_TRUE(isZero(support));
    EXPECT_EQ(host.service.releases, 1);
  }
  {
    PartialHost host;
    host.hasLanguage = false;
    BoundHost bound(&host.table);
    XmlSupport support{};
    RecordingSink sink;
    EXPECT_EQ(specInitXml(&support, &sink.table), kNoMemory);
    EXPECT_TRUE(isZero(support));
    // The service was loaded before the language service turned out to be missing, so it has to be
    // given back exactly once.
    EXPECT_EQ(host.service.releases, 1);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].status, kHostStatusNoLanguage);
    EXPECT_EQ(sink.messages[0].level, 4);
  }
}

// specGetTranscoder takes no record and goes straight to the bound host. Here the failure is a
// printed text, whereas specInitXml reports a status for the same lack.
TEST(XmlSupportSetUpTest, NoTranscoderWithoutALanguageService) {
  PartialHost host;
  host.hasLanguage = false;
  BoundHost bound(&host.table);
  RecordingSink sink;
  EXPECT_EQ(specGetTranscoder(kEncodingUtf8, &sink.table), nullptr);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].level, 4);
  EXPECT_EQ(sink.messages[0].text, u"Unable to get NLS extension\n");
  EXPECT_EQ(specGetTranscoder(kEncodingUtf8, nullptr), nullptr);  // no sink: nothing to tell
}

// --- Text operations -----------------------------------------------------------------------------

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// Despite its name the function orders texts, with 0 for equal. The shorter text compares as if
// filled up with blanks: u"AB" against u"AB x" ties on the third unit, then a blank (32) meets x
// (120), giving -1. U+FF21 sorts after A because units are unsigned; as a signed 16-bit value it
// would be negative.
TEST(SpecTextTest, KeywordEqualityIgnoresTrailingBlanksOnly) {
  struct Case {
    const char16_t* text;
    const char16_t* keyword;
    int32_t expected;  // sign of the result
  };
  const Case cases[] = {
      {u"AICC", u"AICC  ", 0}, {u"AICC  ", u"AICC", 0}, {u"AIC", u"AICC", -1}, {u"AICC", u"AIC", 1},
      {u"aicc", u"AICC", 1},   {u"AICC", u"aicc", -1},  {u"ABC", u"ABD", -1},  {u"AB", u"AB x", -1},
      {u"AB x", u"AB", 1},     {u"", u"  ", 0},         {u"", u"A", -1},       {u"A", u"", 1},
      {u"AICC", u"AICC", 0},   {u"\uFF21", u"A", 1},  // units compare unsigned
      {u" AICC", u"AICC", -1},                        // leading blanks count
  };
  for (const Case& c : cases) {
    const Text t(c.text), k(c.keyword);
    SCOPED_TRACE(std::string(t.data, t.data + t.length) + "|" +
                 std::string(k.data, k.data + k.length));
    EXPECT_EQ(sign(specKeywordEqual(t.data, t.length, k.data, k.length)), c.expected);
  }
  // A null pointer with length 0 counts as an empty text.
  EXPECT_EQ(specKeywordEqual(nullptr, 0, u"", 0), 0);
  EXPECT_EQ(specKeywordEqual(u"AB", 2, u"ABCD", 2), 0);  // only the given lengths count
}

TEST(SpecTextTest, CopyNamePadsWithBlanksToTheWidth) {
  struct Case {
    const char16_t* text;
    int64_t length;
    int64_t width;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"ABC", 3, 32, u"ABC" + std::u16string(29, u' ')},
      {u"ABC", 0, 5, u"     "},
      {u"ABCDEF", 6, 4, u"ABCD"},
      {u"AB", 2, 2, u"AB"},
      {nullptr, 3, 3, u"   "},
  };
  for (const Case& c : cases) {
    // Two extra # units act as a guard behind the field. They also show that no terminating zero
    // is written: with width 2, u"AB" must be followed directly by #.
    std::u16string buffer(static_cast<size_t>(c.width) + 2, u'#');
    specCopyName(c.text, c.length, buffer.data(), c.width);
    EXPECT_EQ(buffer, c.expected + u"##");  // nothing written past the width
  }
  std::u16string untouched = u"##";
  // Width 0 writes nothing, not even a blank.
  specCopyName(u"AB", 2, untouched.data(), 0);
  EXPECT_EQ(untouched, u"##");
}

// Each trend has its own bit and 0 means not recognised. Only some names have a form with
// underscores, so _LOGISTIC_ gives 0. The whole length must match: INVERSE is 1024 although
// INVERSEEXPONENTIAL, which starts the same way, is 512. Unlike keywords, a trailing blank spoils
// the match.
TEST(SpecTextTest, TrendCodesAreExactAndCaseSensitive) {
  struct Case {
    const char16_t* text;
    int32_t bits;
  };
  const Case cases[] = {
      {u"LINEAR", 1},
      {u"_LINEAR_", 1},
      {u"QUADRATIC", 2},
      {u"_QUADRATIC_", 2},
      {u"CUBIC", 4},
      {u"_CUBIC_", 4},
      {u"LOGISTIC", 8},
      {u"LOGARITHMIC", 16},
      {u"EXPONENTIAL", 32},
      {u"HYPERBOLIC", 64},
      {u"POWERCURVE", 128},
      {u"SEASONAL", 256},
      {u"_SEASONAL_", 256},
      {u"INVERSEEXPONENTIAL", 512},
      {u"INVERSE", 1024},
      {u"_INVERSE_", 1024},
      {u"seasonal", 0},
      {u"SEASONAL ", 0},
      {u"LINEA", 0},
      {u"_LOGISTIC_", 0},
      {u"", 0},
  };
  for (const Case& c : cases) {
    const Text t(c.text);
    SCOPED_TRACE(std::string(t.data, t.data + t.length));
    EXPECT_EQ(specTrendCode(t.data, t.length), c.bits);
  }
  // A null text gives 0 even with a length that would fit a name, so the pointer must be checked
  // before any unit is read.
  EXPECT_EQ(specTrendCode(nullptr, 6), 0);
}

// Blanks, leading zeros and case all count here, in contrast to specKeywordEqual: "1 " is not one,
// and "dummy" is not DUMMY.
TEST(SpecTextTest, OneAndDummyAreExactTexts) {
  struct Case {
    const char16_t* text;
    int32_t isOne;
    int32_t isDummy;
  };
  const Case cases[] = {
      {u"1", 1, 0},     {u"1 ", 0, 0},    {u"01", 0, 0},     {u"", 0, 0},
      {u"DUMMY", 0, 1}, {u"dummy", 0, 0}, {u"DUMMY ", 0, 0}, {u"DUMM", 0, 0},
  };
  for (const Case& c : cases) {
    const Text t(c.text);
    EXPECT_EQ(specIsOne(t.data, t.length), c.isOne);
    EXPECT_EQ(specDummyCode(t.data, t.length), c.isDummy);
  }
  EXPECT_EQ(specIsOne(u"12", 1), 1);  // only the given length counts
}

}  // namespace
