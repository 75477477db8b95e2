// The XML support record and the shared text operations of the spec readers. The record reaches
// the host through the module's kept host table: `vxsprig` through the loader (host word 9), the
// language service (host word 27) and its "en_US" locale (service word 33) for numbers.
#include "spec/xml_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string_view>

#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "runtime/missing.h"
#include "runtime/wide_text.h"
#include "tidemark/host/service_loading.h"

namespace {

// The array carries a terminating zero that is not part of the name, so the lookup passes its size
// less one, 5 units.
constexpr char16_t kNumberLocaleName[] = u"en_US";
constexpr int32_t kSeverityError = 4;

int32_t asStatus(uint32_t code) { return static_cast<int32_t>(code); }

// A counted text as a view; a null text or a negative length is the empty text.
std::u16string_view viewOf(const char16_t* text, int64_t length) {
  if (text == nullptr || length <= 0) return {};
  return {text, static_cast<size_t>(length)};
}

// True for an empty text too. Only the space character counts, so a tab or line end makes the text
// non-blank.
bool allBlanks(std::u16string_view text) {
  return text.find_first_not_of(u' ') == std::u16string_view::npos;
}

struct TrendKeyword {
  std::u16string_view text;
  int32_t bits;
};

// Spellings that share a code are separate rows because the lookup is an exact, case-sensitive
// match. Not every trend has an underscored form, so "_CUBIC_" is found but "_LOGISTIC_" is not.
constexpr TrendKeyword kTrendKeywords[] = {
    {u"LINEAR", kSpecTrendLinear},
    {u"_LINEAR_", kSpecTrendLinear},
    {u"QUADRATIC", kSpecTrendQuadratic},
    {u"_QUADRATIC_", kSpecTrendQuadratic},
    {u"CUBIC", kSpecTrendCubic},
    {u"_CUBIC_", kSpecTrendCubic},
    {u"LOGISTIC", kSpecTrendLogistic},
    {u"LOGARITHMIC", kSpecTrendLogarithmic},
    {u"EXPONENTIAL", kSpecTrendExponential},
    {u"HYPERBOLIC", kSpecTrendHyperbolic},
    {u"POWERCURVE", kSpecTrendPowerCurve},
    {u"SEASONAL", kSpecTrendSeasonal},
    {u"_SEASONAL_", kSpecTrendSeasonal},
    {u"INVERSEEXPONENTIAL", kSpecTrendInverseExponential},
    {u"INVERSE", kSpecTrendInverse},
    {u"_INVERSE_", kSpecTrendInverse},
};

}  // namespace

// Can be called repeatedly: once a call has succeeded, later ones return 0 at once. A missing
// host, parser service or locale all give kHostStatusNoMemory, so the status alone does not tell
// which was lacking.
int32_t specInitXml(XmlSupport* support, HostMessageSink* sink) {
  if (support == nullptr) return asStatus(kHostStatusInvalid);
  if (support->initialised != 0) return 0;
  HostServices* host = rtHost();
  if (host == nullptr) return asStatus(kHostStatusNoMemory);

  if (support->parserService == nullptr) {
    auto* service = hostLoadService<XmlParserService>(host, kHostXmlParserService, sink);
    if (service == nullptr) return asStatus(kHostStatusNoMemory);
    support->parserService = service;
  }
  // Borrowed from the runtime: specReleaseXml clears this pointer but does not release the
  // service, unlike the parser service and the locale.
  support->language = rtLanguageService();

  if (support->locale == nullptr) {
    HostLanguageService* language = support->language;
    // Only reports. Control goes on with a null locale, so the cleanup and the return below serve
    // this case as well.
    if (language == nullptr) rtReportStatus(sink, kSeverityError, asStatus(kHostStatusNoLanguage));
    HostLocale* locale = language == nullptr || language->localeByName == nullptr
                             ? nullptr
                             : language->localeByName(language, kNumberLocaleName,
                                                      std::size(kNumberLocaleName) - 1, sink);
    if (locale == nullptr) {
      // Gives back the parser service obtained above and zeroes the record, so a later call starts
      // from the beginning.
      specReleaseXml(support);
      return asStatus(kHostStatusNoMemory);
    }
    support->locale = locale;
  }
  // Set last, so the flag is never 1 on a record whose setup stopped halfway.
  support->initialised = 1;
  return 0;
}

// Zeroing the record after the releases makes a second call harmless and lets specInitXml fill the
// record again.
void specReleaseXml(XmlSupport* support) {
  if (support == nullptr) return;
  if (support->locale != nullptr) support->locale->release(support->locale);
  if (support->parserService != nullptr) support->parserService->release(support->parserService);
  *support = XmlSupport{};
}

// Creates a parser for this one text and releases it before returning. The handler block is passed
// by pointer, so it must stay alive for the whole call.
int32_t specParseXml(const XmlSupport* support, XmlHandlerBlock* handlers, int32_t textEncoding,
                     int32_t handlerEncoding, const void* text, int64_t bytes,
                     HostMessageSink* sink) {
  if (support == nullptr || support->parserService == nullptr) return asStatus(kHostStatusNoMemory);
  XmlParserService* service = support->parserService;
  XmlParserSettings settings{};
  settings.textEncoding = textEncoding;
  settings.handlerEncoding = handlerEncoding;
  settings.handlers = handlers;
  XmlParser* parser = service->createParser(service, &settings, sink, "QMOParser");
  if (parser == nullptr) return asStatus(kHostStatusNoMemory);
  // A failed parse is given back, never turned into success: handlers may have seen a complete
  // root element of a text that is broken further on.
  const int32_t status = parser->parse(parser, text, bytes, 1);
  // Runs whether the parse succeeded or failed, which is why the status is kept in a variable
  // first.
  parser->release(parser);
  return status;
}

// Every failure gives kRtMissing, so a caller cannot tell an unreadable number from an absent one.
// For " 2.5 " (length 5), first is 1 and last is 4; three units are read and the read must end
// exactly at unit 4.
double specParseNumber(const XmlSupport* support, const char16_t* text, int64_t length) {
  if (support == nullptr || support->locale == nullptr || text == nullptr) return kRtMissing;
  // White space around the number is allowed (XML turns line ends in values into blanks).
  int64_t first = 0;
  while (first < length && rtIsWideSpace(text[first])) ++first;
  const int64_t last = rtWideTrimLen(text, length, kMoTrimWhiteSpace);
  // Text that is empty or all white space has nothing left to read and counts as missing.
  if (first >= last) return kRtMissing;
  double value = 0;
  const char16_t* end = nullptr;
  HostLocale* locale = support->locale;
  if (locale->readDouble(locale, text + first, last - first, &value, &end) != 0) return kRtMissing;
  // The whole text must be the number: "1.5x" is not 1.5.
  if (end != text + last || !std::isfinite(value)) return kRtMissing;
  return value;
}

// Compares as if the shorter text were padded with blanks: "AB" equals "AB  ", while "AB" against
// "ABC" gives -1. The sign gives an order, so 0 means equal and the result must not be used as a
// truth value.
int32_t specKeywordEqual(const char16_t* text, int64_t length, const char16_t* keyword,
                         int64_t keywordLength) {
  const std::u16string_view a = viewOf(text, length);
  const std::u16string_view b = viewOf(keyword, keywordLength);
  const size_t common = std::min(a.size(), b.size());
  const int32_t order = rtCompareWide(a.data(), b.data(), static_cast<int64_t>(common));
  // A difference within the common length decides at once; the tails matter only when one text
  // begins with the whole of the other.
  if (order != 0 || a.size() == b.size()) return order;
  if (a.size() > b.size()) return allBlanks(a.substr(common)) ? 0 : 1;
  return allBlanks(b.substr(common)) ? 0 : -1;
}

// Fills a fixed-width, blank-padded field without a terminator: with width 8, "ABC" becomes three
// letters and five blanks, and a longer name is cut at 8 units. A null or empty name leaves the
// field all blank.
void specCopyName(const char16_t* text, int64_t length, char16_t* destination, int64_t width) {
  if (destination == nullptr || width <= 0) return;
  const std::u16string_view name = viewOf(text, length);
  const size_t copied = std::min(name.size(), static_cast<size_t>(width));
  std::copy_n(name.data(), copied, destination);
  rtFillWide(destination + copied, u' ', width - static_cast<int64_t>(copied));
}

// Gives 0 for an empty or unknown keyword. Unlike specKeywordEqual, trailing blanks are not
// ignored, so "LINEAR " is unknown.
int32_t specTrendCode(const char16_t* text, int64_t length) {
  const std::u16string_view keyword = viewOf(text, length);
  if (keyword.empty()) return 0;
  for (const TrendKeyword& row : kTrendKeywords)
    if (row.text == keyword) return row.bits;
  return 0;
}

// Exact match on a single unit: "01", "1 " and an absent text all give 0.
int32_t specIsOne(const char16_t* text, int64_t length) {
  return viewOf(text, length) == u"1" ? 1 : 0;
}

// Gives 1 for exactly "DUMMY", the opposite sense of a nonDummy field. An absent text gives 0,
// just like another type, so callers must check presence themselves.
int32_t specDummyCode(const char16_t* text, int64_t length) {
  return viewOf(text, length) == u"DUMMY" ? 1 : 0;
}

HostTranscoder* specGetTranscoder(int32_t encoding, HostMessageSink* sink) {
  // Encoding 0 gives null without a message, whereas a missing language service is reported.
  // Callers must be ready for null in both cases.
  if (encoding == 0) return nullptr;
  HostLanguageService* language = rtLanguageService();
  if (language == nullptr || language->transcoderToUtf16 == nullptr) {
    rtPrintMessage(sink, kSeverityError, u"Unable to get NLS extension\n", 0);
    return nullptr;
  }
  // The option record: 64 bytes, zero but for a first 32-bit word of 1.
  std::array<int32_t, 16> options{};
  options[0] = 1;
  return language->transcoderToUtf16(language, encoding, options.data(), sink);
}
