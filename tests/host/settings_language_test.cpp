// Named values (settings) and the language service: transcoders, locales, characters.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "host_fixture.h"

namespace {

using SettingsTest = HostTest;

// Passes the name as pointer and length, so it needs no terminator. `value` is untyped: the caller
// must supply storage that fits `kind`. `size` goes in as the room at `value` in bytes and, for
// text, comes back as the bytes written.
int32_t readValue(HostServices* s, std::u16string_view name, int32_t kind, void* value,
                  int64_t* size) {
  return s->namedValue(s, name.data(), static_cast<int64_t>(name.size()), kind, value, size);
}

TEST_F(SettingsTest, TextSettingsReadAsTextOrNumbers) {
  // One stored text serves all three readings below: the number readings skip the blanks around
  // 1940, while the text reading must return them.
  host_->setText(u"VX_NAME_YEARCUTOFF", u" 1940 ");
  int64_t integer = 0, size = 8;
  // Names do not depend on case.
  EXPECT_EQ(readValue(services_, u"vx_name_yearcutoff", kNamedValueInteger, &integer, &size), 0);
  EXPECT_EQ(integer, 1940);
  double number = 0;
  // The call gets `size` by address and may change it, so it is set again before a reading of
  // another kind.
  size = 8;
  EXPECT_EQ(readValue(services_, u"VX_NAME_YEARCUTOFF", kNamedValueDouble, &number, &size), 0);
  EXPECT_EQ(number, 1940.0);

  char16_t text[16];
  size = sizeof text;
  ASSERT_EQ(readValue(services_, u"VX_NAME_YEARCUTOFF", kNamedValueText, text, &size), 0);
  // The size comes back in bytes: six UTF-16 units take 12, and 12 / 2 = 6 gives the string's
  // length.
  EXPECT_EQ(std::u16string(text, static_cast<size_t>(size / 2)), u" 1940 ");
  size = 4;  // too small for the text: refused, nothing written past it
  // Four bytes hold two units, but the value needs 12 bytes.
  EXPECT_EQ(readValue(services_, u"VX_NAME_YEARCUTOFF", kNamedValueText, text, &size),
            static_cast<int32_t>(kHostStatusBufferTooSmall));
}

TEST_F(SettingsTest, MissingAndMistypedSettingsGiveTheirStatuses) {
  int64_t integer = 0, size = 8;
  EXPECT_EQ(readValue(services_, u"NO_SUCH_SETTING", kNamedValueInteger, &integer, &size),
            static_cast<int32_t>(kHostStatusNoSetting));
  // This name exists, so the failure has to be told apart from the missing name above: the text is
  // found but is no number.
  host_->setText(u"METHOD", u"MT64");
  EXPECT_EQ(readValue(services_, u"METHOD", kNamedValueInteger, &integer, &size),
            static_cast<int32_t>(kHostStatusWrongType));
  // Conversion runs one way: text can be read as a number, but a stored integer is not written out
  // as text.
  host_->setInteger(u"COUNT", 7);
  char16_t text[8];
  size = sizeof text;
  EXPECT_EQ(readValue(services_, u"COUNT", kNamedValueText, text, &size),
            static_cast<int32_t>(kHostStatusWrongType));
  // The name is known here, so the status can only come from the unknown kind.
  EXPECT_EQ(readValue(services_, u"COUNT", 99, text, &size),
            static_cast<int32_t>(kHostStatusInvalid));
}

TEST_F(SettingsTest, NumbersThatCannotBeHadAreRefused) {
  int64_t integer = 0, size = 8;
  // A double is read as an integer only inside the integer's range: 1e300 and NaN have no
  // 64-bit value (the conversion would be undefined), so they are of the wrong type.
  for (const double value : {1e300, -1e300, 0x1p63, std::nan("")}) {
    // 0x1p63 is the edge case: it is 9223372036854775808, one more than INT64_MAX. Converted to
    // double, INT64_MAX rounds up to this same value, so a range check with `<=` would let it
    // through; the upper bound must be strict.
    host_->setDouble(u"RATE", value);
    EXPECT_EQ(readValue(services_, u"RATE", kNamedValueInteger, &integer, &size),
              static_cast<int32_t>(kHostStatusWrongType))
        << value;
  }
  host_->setDouble(u"RATE", -0x1p63);  // the most negative integer is in range
  ASSERT_EQ(readValue(services_, u"RATE", kNamedValueInteger, &integer, &size), 0);
  EXPECT_EQ(integer, INT64_MIN);
  host_->setDouble(u"RATE", 2.75);  // a fraction is cut toward zero, as in C
  ASSERT_EQ(readValue(services_, u"RATE", kNamedValueInteger, &integer, &size), 0);
  EXPECT_EQ(integer, 2);

  // Text settings are read as numbers by the locales' rules: no infinity, no NaN.
  double number = 0;
  for (const char16_t* text : {u"inf", u"nan", u"1e999", u"12abc"}) {
    // The whole text has to be a number, so "12abc" is refused here, although a locale's
    // `readDouble` accepts a number followed by other characters and reports where it stopped.
    host_->setText(u"RATE", text);
    EXPECT_EQ(readValue(services_, u"RATE", kNamedValueDouble, &number, &size),
              static_cast<int32_t>(kHostStatusWrongType));
  }
}

TEST_F(SettingsTest, ObjectValuesAreRegisteredInCode) {
  int anObject = 0;
  host_->setObject(u"_VXJESSAMY_", &anObject);
  void* value = nullptr;
  int64_t size = 8;
  // For an object, `value` receives the registered address itself, so the out argument is a
  // pointer to a pointer and the size is that of a pointer.
  ASSERT_EQ(readValue(services_, u"_VXJESSAMY_", kNamedValueObject, &value, &size), 0);
  EXPECT_EQ(value, &anObject);
}

TEST_F(SettingsTest, EnvironmentGivesSettingsWhenAsked) {
  ::setenv("TIDEMARK_TEST_ONLY_SETTING", "42", 1);
  host::HostOptions options;
  options.moduleDir = TM_MODULE_DIR;
  // The variable must be set before the host is created. Only `moduleDir` differs from the default
  // options, and the setting is found under the variable's name without its TIDEMARK_ prefix.
  auto withEnvironment = host::Host::create(options);
  int64_t value = 0, size = 8;
  EXPECT_EQ(readValue(withEnvironment->services(), u"TEST_ONLY_SETTING", kNamedValueInteger, &value,
                      &size),
            0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(readValue(services_, u"TEST_ONLY_SETTING", kNamedValueInteger, &value, &size),
            static_cast<int32_t>(kHostStatusNoSetting));  // this host did not read it
  ::unsetenv("TIDEMARK_TEST_ONLY_SETTING");
}

using LanguageTest = HostTest;

TEST_F(LanguageTest, TranscodesUtf8AndUtf16BothWays) {
  HostLanguageService* language = services_->languageService(services_);
  ASSERT_NE(language, nullptr);
  const uint32_t options[16] = {1};
  HostTranscoder* in = language->transcoderToUtf16(language, kEncodingUtf8, options, nullptr);
  HostTranscoder* out = language->transcoderFromUtf16(language, kEncodingUtf8, options, nullptr);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  // Holds characters of one, two, three and four UTF-8 bytes, 16 bytes in all. In UTF-16 that is
  // 11 units, because the last character takes a surrogate pair.
  const std::string utf8 = "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x93\x88";  // Zürich € 📈
  char16_t wide[32];
  int64_t written = 0;
  // Source length, target room and `written` all count bytes, not units: `written` becomes 22
  // here, and is halved for the string below.
  ASSERT_EQ(in->convert(in, utf8.data(), static_cast<int64_t>(utf8.size()), wide, sizeof wide,
                        &written, 0),
            0);
  EXPECT_EQ(std::u16string(wide, static_cast<size_t>(written / 2)),
            u"Z\u00FCrich \u20AC \U0001F4C8");
  char back[32];
  // `written` is both source length and result: its value, 22, is copied before the call stores
  // the new count, 16, through the pointer.
  ASSERT_EQ(out->convert(out, wide, written, back, sizeof back, &written, 0), 0);
  EXPECT_EQ(std::string(back, static_cast<size_t>(written)), utf8);
  // A target too small is refused, not overrun.
  EXPECT_EQ(in->convert(in, utf8.data(), static_cast<int64_t>(utf8.size()), wide, 4, &written, 0),
            static_cast<int32_t>(kHostStatusBufferTooSmall));
  in->release(in);
  out->release(out);
}

TEST_F(LanguageTest, UnknownEncodingIsReportedAndGivesNoTranscoder) {
  HostLanguageService* language = services_->languageService(services_);
  HostMessageSink* journal = services_->createJournal(services_, nullptr, nullptr, "J");
  const uint32_t options[16] = {1};
  EXPECT_EQ(language->transcoderToUtf16(language, 4711, options, journal), nullptr);
  // The messages are read before the journal is released, and the count is asserted first because
  // indexing an empty list is undefined.
  const auto* messages = host::journalMessages(journal);
  ASSERT_EQ(messages->size(), 1u);
  // Looks only for the encoding's number, so the message can be reworded freely.
  EXPECT_NE(host::toUtf8((*messages)[0].text).find("4711"), std::string::npos);
  journal->release(journal);
}

TEST_F(LanguageTest, LocalesReadAndWriteNumbersByTheCRules) {
  HostLanguageService* language = services_->languageService(services_);
  HostLocale* locale = language->localeByName(language, u"en_US", 5, nullptr);
  ASSERT_NE(locale, nullptr);
  // `used` counts the units consumed from the start of the text, leading blank included: "
  // -1.5e3x" uses 7 and leaves the x.
  struct Case {
    std::u16string text;
    int32_t status;
    double value;
    size_t used;
  };
  const Case cases[] = {
      {u"0.05", 0, 0.05, 4},
      {u" -1.5e3x", 0, -1500.0, 7},
      {u"+2", 0, 2.0, 2},
      {u"abc", static_cast<int32_t>(kHostStatusInvalid), 0, 0},
      {u"1,5", 0, 1.0, 1},  // a comma is never a decimal point
      {u"1e999", static_cast<int32_t>(kHostStatusInvalid), 0, 0},
      // One sign only: a sign after a sign is not a number.
      {u"+-1", static_cast<int32_t>(kHostStatusInvalid), 0, 0},
      {u"++1", static_cast<int32_t>(kHostStatusInvalid), 0, 0},
      {u"-+1", static_cast<int32_t>(kHostStatusInvalid), 0, 0},
      {u" +-0.5", static_cast<int32_t>(kHostStatusInvalid), 0, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    const char16_t* end = nullptr;
    EXPECT_EQ(locale->readDouble(locale, c.text.data(), static_cast<int64_t>(c.text.size()), &value,
                                 &end),
              c.status)
        << host::toUtf8(c.text);
    // Value and end are compared only after success; for refused texts the zeros in the table are
    // just fillers.
    if (c.status == 0) {
      EXPECT_EQ(value, c.value) << host::toUtf8(c.text);
      EXPECT_EQ(static_cast<size_t>(end - c.text.data()), c.used) << host::toUtf8(c.text);
    }
  }
  // Integers are read through a separate function, so the rule of one sign is checked again here,
  // this time with no end pointer asked for.
  for (const std::u16string text : {u"+-1", u"++1", u"-+1"}) {
    int64_t integer = 0;
    EXPECT_EQ(locale->readInteger(locale, text.data(), static_cast<int64_t>(text.size()), &integer,
                                  nullptr),
              static_cast<int32_t>(kHostStatusInvalid))
        << host::toUtf8(text);
  }
  // Room for eight units: "-12345" takes six, while the ten digits of 1234567890 cannot fit.
  // Unlike the transcoders' counts, `length` is in units and is used undivided.
  char16_t digits[8];
  int64_t length = 0;
  ASSERT_EQ(locale->writeInteger(locale, -12345, 0, 1, 0x40000, digits, 8, &length), 0);
  EXPECT_EQ(std::u16string(digits, static_cast<size_t>(length)), u"-12345");
  EXPECT_EQ(locale->writeInteger(locale, 1234567890, 0, 1, 0x40000, digits, 8, &length),
            static_cast<int32_t>(kHostStatusBufferTooSmall));
  locale->release(locale);
  // The session's locale is still available after the named one has been released.
  EXPECT_NE(language->sessionLocale(language), nullptr);
}

TEST_F(LanguageTest, UpcasesAndClassifiesUnits) {
  HostLanguageService* language = services_->languageService(services_);
  // Upcasing must reach beyond ASCII, to accented Latin, Greek and Cyrillic; a unit with no upper
  // case, such as a digit, comes back unchanged.
  EXPECT_EQ(language->upcase(language, u'\u00E9', 1), u'\u00C9');  // é -> É
  EXPECT_EQ(language->upcase(language, u'\u03B1', 1), u'\u0391');  // α -> Α
  EXPECT_EQ(language->upcase(language, u'\u0436', 1), u'\u0416');  // ж -> Ж
  EXPECT_EQ(language->upcase(language, u'1', 1), u'1');
  EXPECT_EQ(language->hasClass(language, u'7', kCharClassDigit), 1);
  // Classes are bits that can be combined in one question; é belongs to both of these.
  EXPECT_EQ(language->hasClass(language, u'\u00E9', kCharClassLower | kCharClassAlpha), 1);
  EXPECT_EQ(language->hasClass(language, u'x', kCharClassDigit), 0);
}

}  // namespace
