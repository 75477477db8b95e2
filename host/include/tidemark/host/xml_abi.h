// Binary interface of the XML parser service `vxsprig`, a sibling extension of the host:
// a streaming parser that hands element names, attributes and ends to caller handlers as
// UTF-16 text with byte lengths. Word N of a table sits at byte offset 8N.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

struct XmlParser;
struct XmlHandlerBlock;

// One attribute as the start-element handler sees it. Lengths are in bytes.
struct XmlAttribute {
  void* reserved[4];
  const char16_t* name;  // byte 32
  int32_t nameBytes;     // byte 40
  int32_t reserved44;
  const char16_t* value;  // byte 48
  int32_t valueBytes;     // byte 56
  int32_t reserved60;
};

typedef int32_t (*XmlAuxHandler)(XmlHandlerBlock* block);
typedef int32_t (*XmlStartHandler)(XmlHandlerBlock* block, void* u1, void* u2, void* u3, void* u4,
                                   const char16_t* name, int64_t nameBytes, void* u5, void* u6,
                                   void* u7, int64_t attributeCount,
                                   const XmlAttribute* const* attributes);
typedef int32_t (*XmlEndHandler)(XmlHandlerBlock* block, void* u1, void* u2, void* u3, void* u4,
                                 const char16_t* name, int64_t nameBytes);
// Character data (CDATA sections included), in one or more deliveries per run of text; the
// length is in bytes.
typedef int32_t (*XmlTextHandler)(XmlHandlerBlock* block, const char16_t* text, int64_t bytes);

// Owned by the caller and followed by the caller's reading state. A handler gives 0 to go on
// or kHostStatusStopParse to end the parse early.
struct XmlHandlerBlock {
  XmlAuxHandler auxiliary;  // word 0
  void* reserved1[2];
  XmlTextHandler characterData;  // word 3: may be null (character data is then dropped)
  XmlEndHandler endElement;      // word 4
  XmlStartHandler startElement;  // word 5
};

// Parser settings (80 bytes, zero-filled by the caller).
struct XmlParserSettings {
  int32_t textEncoding;  // byte 0: 25 UTF-16, otherwise a session encoding
  int32_t reserved4;
  int32_t handlerEncoding;  // byte 8: always 25
  int32_t reserved12;
  void* reserved16[4];
  XmlHandlerBlock* handlers;  // byte 48
  void* reserved56[3];
};

struct XmlParser {
  void* reserved0;
  void* reserved1;
  void (*release)(XmlParser* parser);  // word 2
  void* reserved3;
  // word 4: parses the whole text; gives 0, or a status (kHostStatusInvalid when the text is
  // not well-formed). A handler's early stop gives 0.
  int32_t (*parse)(XmlParser* parser, const void* text, int64_t bytes, int32_t final);
};

struct XmlParserService {
  void* reserved0;
  void* reserved1;
  void (*release)(XmlParserService* service);  // word 2
  void* reserved3[6];
  XmlParser* (*createParser)(XmlParserService* service, const XmlParserSettings* settings,
                             HostMessageSink* sink, const char* name);  // word 9
};

}  // extern "C"

TM_PIN_OFFSET(XmlAttribute, name, 32);
TM_PIN_OFFSET(XmlAttribute, nameBytes, 40);
TM_PIN_OFFSET(XmlAttribute, value, 48);
TM_PIN_OFFSET(XmlAttribute, valueBytes, 56);
TM_PIN_WORD(XmlHandlerBlock, characterData, 3);
TM_PIN_WORD(XmlHandlerBlock, endElement, 4);
TM_PIN_WORD(XmlHandlerBlock, startElement, 5);
TM_PIN_SIZE(XmlParserSettings, 80);
TM_PIN_OFFSET(XmlParserSettings, handlerEncoding, 8);
TM_PIN_OFFSET(XmlParserSettings, handlers, 48);
TM_PIN_WORD(XmlParser, parse, 4);
TM_PIN_WORD(XmlParserService, release, 2);
TM_PIN_WORD(XmlParserService, createParser, 9);
