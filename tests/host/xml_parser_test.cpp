// Tests of the XML parser service `vxsprig`: handler calls with UTF-16 names and values from
// UTF-8 and UTF-16 texts, early stops, and the failures (malformed, truncated, errors after
// the root element, entity attacks) that must fail the whole parse and be reported.
#include "host/platform/xml_parser.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --- A sink that keeps what the service reports ----------------------------------------------

struct Report {
  int64_t severity = 0;
  uint32_t status = 0;
  long long line = 0;
  long long column = 0;
  std::u16string text;
  long long encoding = 0;
};

struct RecordingSink {
  HostMessageSink table{};  // first: the table pointer is the sink
  std::vector<Report> reports;

  RecordingSink() { table.reportStatus = reportStatus; }

  static int32_t reportStatus(HostMessageSink* sink, int64_t severity, int64_t status,
                              va_list args) {
    Report r;
    r.severity = severity;
    r.status = static_cast<uint32_t>(status);
    if (r.status == host::kXmlMessageNotWellFormed) {
      r.line = va_arg(args, long long);
      r.column = va_arg(args, long long);
      r.text = va_arg(args, const char16_t*);
    } else if (r.status == host::kXmlMessageBadEncoding) {
      r.encoding = va_arg(args, long long);
    }
    reinterpret_cast<RecordingSink*>(sink)->reports.push_back(r);
    return 0;
  }
};

// --- Handlers that write down every event -------------------------------------------------------

std::u16string textOf(const char16_t* text, int64_t bytes) {
  EXPECT_EQ(bytes % 2, 0);
  return std::u16string(text, static_cast<size_t>(bytes / 2));
}

struct Recorder {
  XmlHandlerBlock block{};  // first: handlers get the block, which is the recorder
  std::vector<std::u16string> events;
  size_t stopAtEvent = SIZE_MAX;  // give stopStatus from this event (0-based) on
  int32_t stopStatus = 0;

  Recorder() {
    block.startElement = onStart;
    block.endElement = onEnd;
  }

  int32_t next(std::u16string event) {
    events.push_back(std::move(event));
    return events.size() - 1 >= stopAtEvent ? stopStatus : 0;
  }

  static int32_t onStart(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                         int64_t nameBytes, void*, void*, void*, int64_t count,
                         const XmlAttribute* const* attributes) {
    std::u16string event = u"<" + textOf(name, nameBytes);
    for (int64_t i = 0; i < count; ++i) {
      const XmlAttribute* a = attributes[i];
      event += u" " + textOf(a->name, a->nameBytes) + u"=" + textOf(a->value, a->valueBytes);
    }
    return reinterpret_cast<Recorder*>(block)->next(event + u">");
  }

  static int32_t onEnd(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                       int64_t nameBytes) {
    return reinterpret_cast<Recorder*>(block)->next(u"</" + textOf(name, nameBytes) + u">");
  }
};

// --- Service and parser ownership -----------------------------------------------------------

class XmlParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = static_cast<XmlParserService*>(host::createXmlParserService(nullptr, nullptr));
    ASSERT_NE(service_, nullptr);
  }
  void TearDown() override { service_->release(service_); }

  // Parses `bytes` bytes of text in the given encoding, with the recorder's handlers.
  int32_t parse(const void* text, int64_t bytes, int32_t encoding, Recorder* recorder,
                HostMessageSink* sink, int32_t handlerEncoding = kEncodingUtf16) {
    XmlParserSettings settings{};
    settings.textEncoding = encoding;
    settings.handlerEncoding = handlerEncoding;
    settings.handlers = recorder != nullptr ? &recorder->block : nullptr;
    XmlParser* parser = service_->createParser(service_, &settings, sink, "QMOParser");
    EXPECT_NE(parser, nullptr);
    if (parser == nullptr) return -1;
    const int32_t status = parser->parse(parser, text, bytes, 1);
    parser->release(parser);
    return status;
  }
  int32_t parseUtf8(const std::string& text, Recorder* recorder, HostMessageSink* sink) {
    return parse(text.data(), static_cast<int64_t>(text.size()), kEncodingUtf8, recorder, sink);
  }
  int32_t parseUtf16(const std::u16string& text, Recorder* recorder, HostMessageSink* sink) {
    return parse(text.data(), static_cast<int64_t>(text.size()) * 2, kEncodingUtf16, recorder,
                 sink);
  }

  XmlParserService* service_ = nullptr;
};

constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int32_t kStop = static_cast<int32_t>(kHostStatusStopParse);

// One document in both encodings: nesting, attributes, entities and character references,
// text outside the Latin range and a character beyond the 16-bit range (a surrogate pair).
// The declaration names UTF-8 in both: the caller's encoding code decides, not the text.
#define SAMPLE_DOCUMENT                                                            \
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                   \
  "<!-- a model -->\n"                                                             \
  "<ESMSpec name=\"Prévision\" xsi:type='ESM'>\n"                                 \
  "  <Parameter Name=\"ALPHA\" Value=\"0.5\" Note=\"a &amp; b &lt; &#x4E2D;\"/>\n" \
  "  <Group label=\"𝄞 clef\"><Empty/>text and more</Group>\n"                   \
  "</ESMSpec>\n"

const std::vector<std::u16string> kSampleEvents = {
    u"<ESMSpec name=Prévision xsi:type=ESM>",
    u"<Parameter Name=ALPHA Value=0.5 Note=a & b < 中>",
    u"</Parameter>",
    u"<Group label=𝄞 clef>",
    u"<Empty>",
    u"</Empty>",
    u"</Group>",
    u"</ESMSpec>",
};

TEST_F(XmlParserTest, HandsEveryElementToTheHandlersInBothEncodings) {
  const std::string utf8 = SAMPLE_DOCUMENT;
  const std::u16string utf16 = u"" SAMPLE_DOCUMENT;
  struct Case {
    const char* what;
    std::string bytes;
    int32_t encoding;
  };
  const auto asBytes = [](const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  };
  const Case cases[] = {
      {"UTF-8", utf8, kEncodingUtf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, kEncodingUtf8},
      {"UTF-16", asBytes(utf16), kEncodingUtf16},
      {"UTF-16 with a byte-order mark", asBytes(u"\uFEFF" + utf16), kEncodingUtf16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder recorder;
    RecordingSink sink;
    EXPECT_EQ(parse(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), c.encoding, &recorder,
                    &sink.table),
              0);
    EXPECT_EQ(recorder.events, kSampleEvents);
    EXPECT_TRUE(sink.reports.empty());
  }
}

TEST_F(XmlParserTest, GivesByteLengthsAndCountsOfAttributes) {
  struct Seen {
    XmlHandlerBlock block{};
    int64_t nameBytes = -1;
    int64_t count = -1;
    int32_t valueBytes = -1;
  } seen;
  seen.block.startElement = [](XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t*,
                               int64_t nameBytes, void*, void*, void*, int64_t count,
                               const XmlAttribute* const* attributes) -> int32_t {
    auto* s = reinterpret_cast<Seen*>(block);
    s->nameBytes = nameBytes;
    s->count = count;
    if (count > 1) s->valueBytes = attributes[1]->valueBytes;
    return 0;
  };
  XmlParserSettings settings{};
  settings.textEncoding = kEncodingUtf8;
  settings.handlerEncoding = kEncodingUtf16;
  settings.handlers = &seen.block;
  XmlParser* parser = service_->createParser(service_, &settings, nullptr, "QMOParser");
  ASSERT_NE(parser, nullptr);
  const std::string text = "<Naïve a='1' b='12é'/>";  // "Naïve" is 5 units, "12é" 3 units
  EXPECT_EQ(parser->parse(parser, text.data(), static_cast<int64_t>(text.size()), 1), 0);
  parser->release(parser);
  EXPECT_EQ(seen.nameBytes, 10);
  EXPECT_EQ(seen.count, 2);
  EXPECT_EQ(seen.valueBytes, 6);
}

TEST_F(XmlParserTest, AParserParsesOneTextAfterAnother) {
  XmlParserSettings settings{};
  settings.textEncoding = kEncodingUtf8;
  settings.handlerEncoding = kEncodingUtf16;
  Recorder recorder;
  settings.handlers = &recorder.block;
  XmlParser* parser = service_->createParser(service_, &settings, nullptr, "QMOParser");
  ASSERT_NE(parser, nullptr);
  const std::string bad = "<a><b></a>";
  const std::string good = "<c/>";
  EXPECT_EQ(parser->parse(parser, bad.data(), static_cast<int64_t>(bad.size()), 1), kInvalid);
  recorder.events.clear();
  EXPECT_EQ(parser->parse(parser, good.data(), static_cast<int64_t>(good.size()), 1), 0);
  EXPECT_EQ(recorder.events, (std::vector<std::u16string>{u"<c>", u"</c>"}));
  parser->release(parser);
}

TEST_F(XmlParserTest, AHandlerEndsTheParseEarly) {
  // Everything after the second element is broken: a stop before it is not an error.
  const std::string text = "<a><b x='1'/><c/><d></a> junk";
  struct Case {
    int32_t handlerStatus;
    int32_t expected;
  };
  for (const Case c : {Case{kStop, 0}, Case{static_cast<int32_t>(0x803fc003u),
                                            static_cast<int32_t>(0x803fc003u)}}) {
    SCOPED_TRACE(c.handlerStatus);
    Recorder recorder;
    recorder.stopAtEvent = 1;  // the start of <b>
    recorder.stopStatus = c.handlerStatus;
    RecordingSink sink;
    EXPECT_EQ(parseUtf8(text, &recorder, &sink.table), c.expected);
    EXPECT_EQ(recorder.events, (std::vector<std::u16string>{u"<a>", u"<b x=1>"}));
    EXPECT_TRUE(sink.reports.empty());
  }
  // An end-element handler can stop it too.
  Recorder recorder;
  recorder.stopAtEvent = 2;  // </b>
  recorder.stopStatus = kStop;
  EXPECT_EQ(parseUtf8(text, &recorder, nullptr), 0);
  EXPECT_EQ(recorder.events.size(), 3u);
}

TEST_F(XmlParserTest, FailsEveryTextThatIsNotWellFormedAndReportsWhere) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"only a declaration", "<?xml version='1.0'?>"},
      {"only a comment", "<!-- nothing -->"},
      {"truncated inside a tag", "<a><b x='1"},
      {"truncated before the end tag", "<a><b/>"},
      {"mismatched end tag", "<a><b></a>"},
      {"two root elements", "<a/><b/>"},
      {"junk after the root element", "<a/>junk"},
      {"undefined entity", "<a>&nope;</a>"},
      {"unquoted attribute", "<a x=1/>"},
      {"duplicate attribute", "<a x='1' x='2'/>"},
      {"invalid UTF-8", "<a x='\xC3\x28'/>"},
      {"external DTD subset", "<!DOCTYPE a SYSTEM 'a.dtd'><a x='&fromDtd;'/>"},
      {"parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM 'file:///etc/passwd'> %p;]><a/>"},
      {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><a>&x;</a>"},
      {"entity expansion attack",
       "<!DOCTYPE a [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>"
       "<!ENTITY a1 '&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;'>"
       "<!ENTITY a2 '&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;'>"
       "<!ENTITY a3 '&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;'>"
       "<!ENTITY a4 '&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;'>"
       "<!ENTITY a5 '&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;'>"
       "<!ENTITY a6 '&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;'>"
       "<!ENTITY a7 '&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;'>"
       "<!ENTITY a8 '&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;'>"
       "]><a>&a8;</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder recorder;
    RecordingSink sink;
    EXPECT_EQ(parseUtf8(c.text, &recorder, &sink.table), kInvalid);
    ASSERT_EQ(sink.reports.size(), 1u);
    const Report& r = sink.reports[0];
    EXPECT_EQ(r.severity, 4);
    EXPECT_EQ(r.status, host::kXmlMessageNotWellFormed);
    EXPECT_GE(r.line, 1);
    EXPECT_GE(r.column, 1);
    EXPECT_FALSE(r.text.empty());
    // Without a sink the parse fails the same way.
    EXPECT_EQ(parseUtf8(c.text, nullptr, nullptr), kInvalid);
  }
}

TEST_F(XmlParserTest, ExpandsEntitiesDeclaredInTheText) {
  // A standalone text may name a DTD it does not need; its own declarations are used.
  Recorder recorder;
  EXPECT_EQ(parseUtf8("<?xml version='1.0' standalone='yes'?>"
                      "<!DOCTYPE a SYSTEM 'a.dtd' [<!ENTITY i 'in'>]><a x='&i;-&i;'/>",
                      &recorder, nullptr),
            0);
  EXPECT_EQ(recorder.events, (std::vector<std::u16string>{u"<a x=in-in>", u"</a>"}));
}

TEST_F(XmlParserTest, ReportsTheLineColumnAndExpatText) {
  struct Case {
    const char* text;
    long long line;
    long long column;  // counted from 1
    std::u16string description;
  };
  const Case cases[] = {
      // Expat points at the name of the wrong end tag: "c" is the eighth character.
      {"<a>\n  <b></c>\n</a>", 2, 8, u"mismatched tag"},
      {"<a/>\nxyz", 2, 1, u"junk after document element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingSink sink;
    EXPECT_EQ(parseUtf8(c.text, nullptr, &sink.table), kInvalid);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].line, c.line);
    EXPECT_EQ(sink.reports[0].column, c.column);
    EXPECT_EQ(sink.reports[0].text, c.description);
  }
}

TEST_F(XmlParserTest, AnErrorAfterTheRootElementFailsTheWholeParse) {
  // The handlers have seen a complete root element, yet the text is not a document.
  for (const std::u16string text :
       {u"<a><b/></a><c/>", u"<a/>\n<!-- fine --> &amp;", u"<a/><?pi ok?>\n</a>"}) {
    Recorder recorder;
    RecordingSink sink;
    EXPECT_EQ(parseUtf16(text, &recorder, &sink.table), kInvalid);
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events.back(), u"</a>");
    EXPECT_EQ(sink.reports.size(), 1u);
  }
}

TEST_F(XmlParserTest, FailsBrokenUtf16) {
  const std::u16string text = u"<a x='1'/>";
  // An odd byte count leaves half a unit at the end.
  EXPECT_EQ(parse(text.data(), static_cast<int64_t>(text.size()) * 2 - 1, kEncodingUtf16, nullptr,
                  nullptr),
            kInvalid);
  // A lone surrogate half is not a character.
  const std::u16string lone = u"<a x='\xD800'/>";
  EXPECT_EQ(parseUtf16(lone, nullptr, nullptr), kInvalid);
  // UTF-8 bytes handed over as UTF-16 are not a document either.
  const std::string utf8 = "<a x='1'/>";
  EXPECT_EQ(parse(utf8.data(), static_cast<int64_t>(utf8.size()), kEncodingUtf16, nullptr, nullptr),
            kInvalid);
}

TEST_F(XmlParserTest, RefusesEncodingsItCannotRead) {
  const std::string text = "<a/>";
  RecordingSink sink;
  EXPECT_EQ(parse(text.data(), 4, 20, nullptr, &sink.table), kInvalid);
  EXPECT_EQ(parse(text.data(), 4, kEncodingUtf8, nullptr, &sink.table, kEncodingUtf8), kInvalid);
  ASSERT_EQ(sink.reports.size(), 2u);
  EXPECT_EQ(sink.reports[0].status, host::kXmlMessageBadEncoding);
  EXPECT_EQ(sink.reports[0].severity, 4);
  EXPECT_EQ(sink.reports[0].encoding, 20);
  EXPECT_EQ(sink.reports[1].encoding, kEncodingUtf8);
}

TEST_F(XmlParserTest, RejectsBadArgumentsWithoutCrashing) {
  EXPECT_EQ(service_->createParser(service_, nullptr, nullptr, "QMOParser"), nullptr);
  EXPECT_EQ(parse(nullptr, 10, kEncodingUtf8, nullptr, nullptr), kInvalid);
  const std::string text = "<a/>";
  EXPECT_EQ(parse(text.data(), -1, kEncodingUtf8, nullptr, nullptr), kInvalid);
  // Without handlers the text is only checked.
  EXPECT_EQ(parse(text.data(), 4, kEncodingUtf8, nullptr, nullptr), 0);
}

TEST_F(XmlParserTest, TheServiceStartsWithAnExtensionHeader) {
  const auto* header = reinterpret_cast<const ExtensionHeader*>(service_);
  EXPECT_EQ(header->magic, kExtensionMagic);
  EXPECT_STREQ(header->name, "vxsprig");
  uint64_t major = 0, minor = 0, level = 0;
  ASSERT_NE(header->interfaceVersion, nullptr);
  EXPECT_EQ(header->interfaceVersion(nullptr, &major, &minor, &level), 0);
  EXPECT_EQ(major, 1u);
}

}  // namespace

namespace {

// Character data reaches the handler of word 3 (CDATA sections and references included) when
// one is set; the texts of one element joined give the element's text.
struct TextRecorder {
  Recorder recorder;
  std::u16string text;
  static int32_t onText(XmlHandlerBlock* block, const char16_t* units, int64_t bytes) {
    reinterpret_cast<TextRecorder*>(block)->text += textOf(units, bytes);
    return 0;
  }
};

TEST_F(XmlParserTest, HandsCharacterDataToItsHandler) {
  TextRecorder r;
  r.recorder.block.characterData = TextRecorder::onText;
  ASSERT_EQ(parseUtf8("<a>x &amp; y<b/><![CDATA[<z>]]>&#x4E2D;</a>", &r.recorder, nullptr), 0);
  EXPECT_EQ(r.text, u"x & y<z>中");
  // Without the handler the parse is the same and the text is dropped.
  Recorder plain;
  ASSERT_EQ(parseUtf8("<a>x<b/></a>", &plain, nullptr), 0);
  EXPECT_EQ(plain.events.size(), 4u);
}

}  // namespace
