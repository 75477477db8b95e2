// Tests of the host's message catalogue: every entry formats with the arguments its callers
// pass, the status families map onto entries, and an identifier the catalogue lacks still
// gives a readable text.
#include "host/platform/message_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <string>

#include "tidemark/host/abi.h"

namespace {

// Derives the argument shape of a catalogue format from its conversions, then uses it to pick
// sample arguments and to check what chosen identifiers take. signatureOf turns a format into
// letters, formatWithSamples maps those letters to a typed argument list, and formatMessage runs
// the list through the host formatter into a guarded buffer and returns what came back. The first
// test drives this path over the whole table, while the later ones look up fixed identifiers or
// compare exact texts. Argument lists must match their signatures in number and type, since
// variadic arguments carry no type information.
struct Result {
  int32_t status = 0;
  int64_t length = -1;
  std::u16string text;
};

// The capacity is the one told to the formatter and must lie in 0..600, because the real buffer
// holds 600 units. The length starts at -1, so a formatter that never sets it cannot pass for one
// reporting an empty text.
Result formatMessage(uint32_t id, int64_t capacity, ...) {
  std::array<char16_t, 600> buffer;
  buffer.fill(u'#');
  Result result;
  va_list args;
  va_start(args, capacity);
  result.status = host::formatCatalogueMessage(id, buffer.data(), capacity, &result.length, args);
  va_end(args);
  // Units from the capacity on must still hold the filler. With capacity 0 this covers the whole
  // buffer, so even a lone terminator would be noticed.
  for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], u'#') << "written past the capacity";
  }
  // Stops at the terminator or at the capacity, whichever comes first, so a missing terminator
  // cannot run the loop out of the buffer.
  for (int64_t i = 0; i < capacity && buffer[i] != 0; ++i) result.text += buffer[i];
  return result;
}

// Keeps one byte per UTF-16 unit, which is faithful for ASCII only; that is enough here because
// the result goes into traces and failure messages, not into comparisons.
std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// The kinds of arguments a format takes, one letter per conversion: N a counted UTF-16 name
// (%.*s), W a zero-terminated UTF-16 text, H an 8-bit text, I an int, L a signed 64-bit
// integer, U an unsigned 64-bit integer, D a double.
std::string signatureOf(std::u16string_view format) {
  std::string signature;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') continue;
    size_t j = i + 1;
    if (j < format.size() && format[j] == u'%') {
      // Moves onto the second percent sign, so that the loop's increment passes it and it is not
      // taken for the start of a conversion.
      i = j;
      continue;
    }
    std::string spec;
    // Collects flags, width, precision and length modifiers up to the conversion letter: "%lld"
    // leaves "ll" in spec and 'd' as the letter. A format that ends first yields '?'.
    while (j < format.size() &&
           std::u16string_view(u"diouxXeEfgGcsSp").find(format[j]) == std::u16string_view::npos) {
      spec += static_cast<char>(format[j++]);
    }
    const char letter = j < format.size() ? static_cast<char>(format[j]) : '?';
    if (letter == 's' && spec == ".*") {
      signature += 'N';
    } else if (letter == 's' && spec.empty()) {
      signature += 'W';
    } else if (letter == 's' && spec == "h") {
      signature += 'H';
    } else if (letter == 'd' && spec.empty()) {
      signature += 'I';
    } else if (letter == 'd' && spec == "ll") {
      signature += 'L';
    } else if ((letter == 'u' || letter == 'X') && spec == "ll") {
      signature += 'U';
    } else if (letter == 'g') {
      signature += 'D';
    } else {
      signature += '?';
    }
    i = j;
  }
  return signature;
}

// Formats entry `id` with sample arguments of the entry's signature.
Result formatWithSamples(uint32_t id, const std::string& signature) {
  const char16_t* a = u"ALPHA_tail";  // counted: only "ALPHA" is the name
  const char16_t* b = u"BETA_tail";
  const char16_t* c = u"GAMMA_tail";
  const int64_t room = 600;
  if (signature.empty()) return formatMessage(id, room);
  if (signature == "N") return formatMessage(id, room, 5, a);
  if (signature == "NN") return formatMessage(id, room, 5, a, 4, b);
  if (signature == "NNN") return formatMessage(id, room, 5, a, 4, b, 5, c);
  if (signature == "NNNN") return formatMessage(id, room, 5, a, 4, b, 5, c, 4, b);
  if (signature == "NNNNN") return formatMessage(id, room, 5, a, 4, b, 5, c, 4, b, 5, a);
  if (signature == "IN") return formatMessage(id, room, 12, 5, a);
  if (signature == "NII") return formatMessage(id, room, 5, a, 354, 400);
  if (signature == "NNLL") {
    return formatMessage(id, room, 5, a, 4, b, int64_t{-9007199254740992},
                         int64_t{9007199254740992});
  }
  if (signature == "DW") return formatMessage(id, room, 7.0, u"MTHYBRID");
  if (signature == "DUW") return formatMessage(id, room, 7.5, uint64_t{1023}, u"PCG32I");
  if (signature == "DDD") return formatMessage(id, room, 0.5, 9007199254740992.0, 0.0);
  if (signature == "UUW") return formatMessage(id, room, uint64_t{1024}, uint64_t{1023}, u"SUB");
  if (signature == "DUWUU") {
    // The largest unsigned value and a huge double exercise wide numbers, which must still fit in
    // the 600 units.
    return formatMessage(id, room, 1e30, ~uint64_t{0}, u"MT64", uint64_t{77}, uint64_t{77});
  }
  if (signature == "L") return formatMessage(id, room, int64_t{4711});
  if (signature == "LLW")
    return formatMessage(id, room, int64_t{3}, int64_t{14}, u"mismatched tag");
  if (signature == "H") return formatMessage(id, room, "Mersenne twister");
  if (signature == "HI") return formatMessage(id, room, "MT64", 2504);
  if (signature == "HUU") return formatMessage(id, room, "MT64", uint64_t{5}, uint64_t{5});
  if (signature == "HUUUU") {
    return formatMessage(id, room, "MT64", uint64_t{5}, uint64_t{5}, uint64_t{2}, uint64_t{2});
  }
  ADD_FAILURE() << "no sample arguments for signature " << signature << " of message 0x" << std::hex
                << id << ": extend this test with the new argument shape";
  // The default length of -1 differs from the empty text's size, so the caller's length check
  // fails as well.
  return {};
}

TEST(Catalogue, EveryEntryFormatsWithItsArguments) {
  const auto entries = host::catalogueEntries();
  // Keeps the loop below from passing over an empty or badly shortened table without checking
  // much.
  ASSERT_GT(entries.size(), 300u);
  for (const host::CatalogueEntry& entry : entries) {
    SCOPED_TRACE(narrow(entry.format));
    EXPECT_FALSE(entry.format.empty());
    const std::string signature = signatureOf(entry.format);
    // Ends the test here, as no argument list could safely be chosen for an unrecognised
    // conversion.
    ASSERT_EQ(signature.find('?'), std::string::npos) << "a conversion no caller passes";
    const Result result = formatWithSamples(entry.id, signature);
    EXPECT_EQ(result.status, 0);
    // The reported length counts UTF-16 units without the terminator.
    EXPECT_EQ(result.length, static_cast<int64_t>(result.text.size()));
    // Counted names show exactly their counted part.
    const size_t names = static_cast<size_t>(std::count(signature.begin(), signature.end(), 'N'));
    if (names >= 1) {
      EXPECT_NE(result.text.find(u"ALPHA"), std::u16string::npos);
    }
    if (names >= 2) {
      EXPECT_NE(result.text.find(u"BETA"), std::u16string::npos);
    }
    // Three is the last step because a fourth and fifth name repeat BETA and ALPHA.
    if (names >= 3) {
      EXPECT_NE(result.text.find(u"GAMMA"), std::u16string::npos);
    }
    // A tail would show that the formatter ran on to the terminator instead of stopping at the
    // count.
    EXPECT_EQ(result.text.find(u"_tail"), std::u16string::npos);
  }
}

TEST(Catalogue, EntriesAreSortedAndFoundByIdentifier) {
  const auto entries = host::catalogueEntries();
  // Strictly less, so a duplicate identifier fails as well as one out of order.
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].id, entries[i].id);
  for (const host::CatalogueEntry& entry : entries) {
    EXPECT_EQ(host::catalogueFormat(entry.id), entry.format);
  }
  // An empty view means the identifier is unknown. This is unambiguous because the test above
  // requires every entry's format to be non-empty.
  EXPECT_TRUE(host::catalogueFormat(0).empty());
  EXPECT_TRUE(host::catalogueFormat(0x833FD020u).empty());  // -16 has no named form
  EXPECT_TRUE(host::catalogueFormat(0xFFFFFFFFu).empty());
}

TEST(Catalogue, ModelObjectStatusFamilies) {
  // Error -n is 0x833FD001 + 2(n-1), warning n is 0x833FD1F5 + 2(n-1); the identifier one
  // above is the named form, except for -16.
  for (uint32_t n = 1; n <= 20; ++n) {
    const uint32_t plain = 0x833FD001u + 2 * (n - 1);
    // Needed beside the signature check, because a missing entry also has the signature "".
    EXPECT_FALSE(host::catalogueFormat(plain).empty()) << n;
    EXPECT_EQ(signatureOf(host::catalogueFormat(plain)), "") << n;
    // For n = 16 the plain form is 0x833FD01F, and the identifier after it, 0x833FD020, has no
    // entry.
    if (n != 16) {
      EXPECT_EQ(signatureOf(host::catalogueFormat(plain + 1)), "N") << n;
    }
  }
  for (uint32_t n = 1; n <= 5; ++n) {
    const uint32_t plain = 0x833FD1F5u + 2 * (n - 1);
    EXPECT_EQ(signatureOf(host::catalogueFormat(plain)), "") << n;
    EXPECT_EQ(signatureOf(host::catalogueFormat(plain + 1)), "N") << n;
  }
  // This is error -20: 0x833FD001 + 2 * 19 = 0x833FD027.
  EXPECT_EQ(host::catalogueFormat(0x833FD027u), u"The model snapshot failed.");
}

TEST(Catalogue, ArimaCodesNameTheSeries) {
  // The general message takes the code before the name; the others the name only.
  EXPECT_EQ(signatureOf(host::catalogueFormat(0x833FF001u)), "IN");
  for (uint32_t id : {0x833FF002u, 0x833FF003u, 0x833FF004u, 0x833FF005u, 0x833FF006u, 0x833FF009u,
                      0x833FF00Au, 0x833FF00Bu, 0x833FF00Cu, 0x833FF00Du, 0x833FF00Eu, 0x833FF00Fu,
                      0x833FF010u, 0x833FF011u, 0x833FF012u, 0x833FF013u, 0x833FF014u}) {
    // Expecting "N" also proves that the entry exists, since an absent one would give "".
    EXPECT_EQ(signatureOf(host::catalogueFormat(id)), "N") << std::hex << id;
  }
  // Out of memory and an input that does not overlap the series are told apart.
  EXPECT_NE(host::catalogueFormat(0x833FF006u), host::catalogueFormat(0x833FF011u));
  // The forecast's reach: the name, the leads transformed back and the leads forecast.
  EXPECT_EQ(signatureOf(host::catalogueFormat(0x833FF015u)), "NII");
}

TEST(Catalogue, SmoothingCodesNameTheSeriesAndLabelsTakeNothing) {
  EXPECT_EQ(signatureOf(host::catalogueFormat(0x833FE801u)), "IN");
  for (uint32_t id = 0x833FE802u; id <= 0x833FE808u; ++id) {
    EXPECT_EQ(signatureOf(host::catalogueFormat(id)), "N") << std::hex << id;
  }
  EXPECT_EQ(signatureOf(host::catalogueFormat(0x833FE80Bu)), "N");
  for (uint32_t id = 0x833FE80Cu; id <= 0x833FE81Bu; ++id) {
    if (id == 0x833FE817u) continue;  // no label
    EXPECT_FALSE(host::catalogueFormat(id).empty()) << std::hex << id;
    EXPECT_EQ(signatureOf(host::catalogueFormat(id)), "") << std::hex << id;
  }
}

TEST(Catalogue, SpecServiceStatusesNameTheNode) {
  for (uint32_t id = 0x857FF001u; id <= 0x857FF00Bu; ++id) {
    EXPECT_EQ(signatureOf(host::catalogueFormat(id)), "N") << std::hex << id;
  }
  // The counts 4 and 5 are the full lengths of the two names, so both appear whole in the text.
  const Result named = formatMessage(0x857FF00Cu, 600, 4, u"ESM1", 5, u"LIST1");
  ASSERT_EQ(named.status, 0);
  EXPECT_EQ(named.text, u"Specification ESM1 of list LIST1 was not found and is dropped.");
}

TEST(Catalogue, LabelsFitTheirThirtyTwoUnitFields) {
  // Parameter and method names go into 32-unit name fields.
  const uint32_t labels[] = {0x857FFC07u, 0x857FFC08u, 0x857FFC4Du, 0x857FFC4Eu, 0x857FFC4Fu,
                             0x857FFC50u, 0x857FFC51u, 0x857FFC60u, 0x857FFC61u, 0x857FFC62u,
                             0x857FFC63u, 0x857FFC6Au, 0x857FFC6Bu, 0x857FFC6Cu, 0x857FFC6Du,
                             0x857FFC74u, 0x857FFC75u, 0x857FFC76u, 0x857FFC77u, 0x857FFC7Eu,
                             0x857FFC7Fu, 0x857FFC80u};
  for (uint32_t id : labels) {
    const std::u16string_view text = host::catalogueFormat(id);
    EXPECT_FALSE(text.empty()) << std::hex << id;
    // Sizes are in UTF-16 units without a terminator: a label of exactly 32 passes, one of 33
    // fails.
    EXPECT_LE(text.size(), 32u) << narrow(text);
  }
}

TEST(Catalogue, UnknownIdentifierIsNamedByNumber) {
  const Result unknown = formatMessage(0x12AB00CDu, 600);
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.text, u"Message 0x12AB00CD");
  // Eight units for "Message " and ten for the prefixed eight-digit number.
  EXPECT_EQ(unknown.length, 18);

  // The same buffer rules as any formatted text: exact fit, then one unit short.
  EXPECT_EQ(formatMessage(0x12AB00CDu, 19).status, 0);
  const Result shortBuffer = formatMessage(0x12AB00CDu, 18);
  EXPECT_EQ(shortBuffer.status, static_cast<int32_t>(kHostStatusBufferTooSmall));
  EXPECT_EQ(shortBuffer.length, 18);
  EXPECT_EQ(formatMessage(0x12AB00CDu, 0).status, static_cast<int32_t>(kHostStatusBufferTooSmall));
}

TEST(Catalogue, KnownMessageInATooSmallBuffer) {
  const Result small = formatMessage(0x803FC002u, 10);
  EXPECT_EQ(small.status, static_cast<int32_t>(kHostStatusBufferTooSmall));
  // Ten units hold nine of the text and the terminator.
  EXPECT_EQ(small.text, u"Out of me");
  // The full length is reported despite the cut, so a caller can size a second attempt. It equals
  // the format's size because this message has no conversions to expand.
  EXPECT_EQ(small.length, static_cast<int64_t>(host::catalogueFormat(0x803FC002u).size()));
}

}  // namespace
