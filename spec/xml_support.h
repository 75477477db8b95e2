// The XML support record every module that reads XML keeps (the loaded parser service `vxsprig`,
// the host's language service and an "en_US" locale for numbers), the one routine through which
// every spec reader parses, and the small text operations all readers share.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/xml_abi.h"

// All zero when not set up. Set up and released under the owner's lock; parses only read it,
// so several parses may share one record.
struct XmlSupport {
  XmlParserService* parserService;
  HostLanguageService* language;
  HostLocale* locale;  // "en_US": numbers in XML never follow the session's locale
  uint8_t initialised;
};

// Trend keyword bits of specTrendCode.
enum : int32_t {
  kSpecTrendLinear = 1,
  kSpecTrendQuadratic = 2,
  kSpecTrendCubic = 4,
  kSpecTrendLogistic = 8,
  kSpecTrendLogarithmic = 16,
  kSpecTrendExponential = 32,
  kSpecTrendHyperbolic = 64,
  kSpecTrendPowerCurve = 128,
  kSpecTrendSeasonal = 256,
  kSpecTrendInverseExponential = 512,
  kSpecTrendInverse = 1024,
};

// Loads `vxsprig` through the module's host and takes the "en_US" locale of the host's language
// service. Gives 0 (also when already set up), kHostStatusNoMemory (0x803fc002) when the service
// or the locale cannot be had (the record is then left zero), kHostStatusInvalid for a null
// record. A host without a language service cannot give the locale: that is reported as
// kHostStatusNoLanguage (severity 4) and fails the set-up.
int32_t specInitXml(XmlSupport* support, HostMessageSink* sink);

// Releases the locale, then the parser service, and zeroes the record. Null is ignored.
void specReleaseXml(XmlSupport* support);

// Parses `bytes` bytes of text with a parser named "QMOParser" made for this one parse.
// Gives 0 when the whole text was read or a handler ended the parse with kHostStatusStopParse;
// kHostStatusNoMemory when no parser can be had; kHostStatusInvalid when the text is not
// well-formed XML anywhere in it or its encoding cannot be read (the service reports the place
// and cause through the sink, severity 4); any other status a handler gave. The caller judges a
// successful parse by its handler state and fails on any nonzero result.
int32_t specParseXml(const XmlSupport* support, XmlHandlerBlock* handlers, int32_t textEncoding,
                     int32_t handlerEncoding, const void* text, int64_t bytes,
                     HostMessageSink* sink);

// Reads a number written in XML ('.' decimals, whatever the session locale) from `length`
// UTF-16 units. Blanks around the number are allowed; anything else, an empty text or a value
// that cannot be read (or is not finite) gives the ordinary missing value.
double specParseNumber(const XmlSupport* support, const char16_t* text, int64_t length);

// Case-sensitive keyword equality that ignores trailing blanks (U+0020): 0 when equal,
// otherwise -1 or 1 by the first differing unit (compared unsigned), or by which text is
// shorter when one is a prefix of the other followed by non-blanks.
int32_t specKeywordEqual(const char16_t* text, int64_t length, const char16_t* keyword,
                         int64_t keywordLength);

// Copies min(length, width) units into `destination` and fills the rest of `width` with blanks.
void specCopyName(const char16_t* text, int64_t length, char16_t* destination, int64_t width);

// The trend bits of a trend keyword (case-sensitive, exact length); 0 for any other text.
int32_t specTrendCode(const char16_t* text, int64_t length);

// 1 when the text is exactly "1", else 0.
int32_t specIsOne(const char16_t* text, int64_t length);
// 1 when the text is exactly "DUMMY", else 0.
int32_t specDummyCode(const char16_t* text, int64_t length);

// A transcoder from `encoding` to UTF-16 from the host's language service, or null: for
// encoding 0, when the host has no language service (reported through the sink as
// "Unable to get NLS extension\n", level 4), or when the service refuses the encoding.
HostTranscoder* specGetTranscoder(int32_t encoding, HostMessageSink* sink);
