// The XML parser service `vxsprig`, a sibling extension built into the host: it runs expat over
// a whole UTF-16 or UTF-8 text and calls the caller's handlers with UTF-16 names and values.
// The service and its parsers are the C tables of tidemark/host/xml_abi.h.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/xml_abi.h"

namespace host {

// Catalogue messages the service reports (severity 4) through a parser's error sink.
//   kXmlMessageNotWellFormed: arguments long long line, long long column (both from 1), and expat's
//     description of the error as zero-terminated UTF-16 text.
//     Text: "The XML text is not well-formed: line %lld, column %lld: %s."
//   kXmlMessageBadEncoding: argument long long encoding code.
//     Text: "The XML parser cannot read text in encoding %lld."
inline constexpr uint32_t kXmlMessageNotWellFormed = 0x803fc0e0u;
inline constexpr uint32_t kXmlMessageBadEncoding = 0x803fc0e1u;

// Creates the service object (an XmlParserService whose first words are an extension header
// named "vxsprig"). `host` and `sink` may be null; the service keeps neither beyond its own
// life. Gives null when out of memory.
//
// The service's word 9 creates a parser from settings (copied), an error sink or null and an
// 8-bit name; it gives null for null settings. The parser's word 4 parses a whole text (its
// last argument is not needed: every call is one complete document):
//   - text encoding 25 is UTF-16 in host byte order (a byte-order mark may lead), 62 is UTF-8;
//     the encoding declaration inside the text is not consulted;
//   - handlers receive UTF-16 (the settings' handler encoding must be 25);
//   - a handler giving kHostStatusStopParse ends the parse, which then gives 0; any other
//     nonzero handler status ends it too and is given back;
//   - a text that is not well-formed XML, anywhere in it, gives kHostStatusInvalid; so does
//     an encoding code other than 25 and 62. Both are reported through the error sink;
//   - nothing outside the text is ever read: a reference to an external entity is an error,
//     and so is a text that is not standalone (an external DTD subset or a parameter-entity
//     reference) since what it declares there would be silently missing.
//   - lack of memory gives kHostStatusNoMemory, also reported.
// A parser may parse several texts one after the other; separate parsers may be used from
// separate threads at once.
void* createXmlParserService(HostServices* host, HostMessageSink* sink);

}  // namespace host
