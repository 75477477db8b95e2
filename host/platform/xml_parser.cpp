// The XML parser service `vxsprig` on expat: the service and parser objects behind the C tables
// of xml_abi.h, and the bridge that turns expat's UTF-8 events into UTF-16 handler calls.
// Each parse runs a fresh expat parser over the whole text, so a parser object holds no state
// between parses and a failure anywhere in the text fails the parse.
#include "host/platform/xml_parser.h"

#include <expat.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"

namespace host {
namespace {

// Expat reads at most INT_MAX bytes per call; longer texts are fed in pieces of this size
// (even, so that a UTF-16 text is cut between units).
constexpr int64_t kFeedBytes = int64_t{1} << 30;

// Expat's name for UTF-16 in this machine's byte order.
constexpr const char* kNativeUtf16Name =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

int64_t bytesOf(const std::u16string& text) { return static_cast<int64_t>(text.size()) * 2; }

// --- One parse ---------------------------------------------------------------------------

using ExpatParser = std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)>;

// The state of one run of expat over one text. Names and attributes are converted into
// buffers that are reused from one element to the next.
class ParseRun {
 public:
  explicit ParseRun(XmlHandlerBlock* handlers) : handlers_(handlers) {}

  int32_t run(const char* encodingName, const char* text, int64_t bytes, HostMessageSink* sink);

 private:
  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL onEnd(void* self, const XML_Char* name);
  static void XMLCALL onText(void* self, const XML_Char* text, int length);
  static int XMLCALL refuseNotStandalone(void*);
  static int XMLCALL refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*,
                                          const XML_Char*, const XML_Char*);
  void start(const XML_Char* name, const XML_Char** attributes);
  void end(const XML_Char* name);
  void characters(const XML_Char* text, int length);
  // Records why the parse ends now (a handler's status, or lack of memory) and stops expat.
  void stop(int32_t status);

  XmlHandlerBlock* handlers_;
  XML_Parser parser_ = nullptr;
  bool stopped_ = false;
  bool outOfMemory_ = false;  // stopped_ because a name or value could not be converted
  int32_t stopStatus_ = 0;    // what the parse gives when stopped_: 0 for an early end
  std::u16string name_;
  std::vector<std::u16string> texts_;  // attribute names and values, two per attribute
  std::vector<XmlAttribute> attributes_;
  std::vector<const XmlAttribute*> attributePointers_;
};

void ParseRun::stop(int32_t status) {
  if (stopped_) return;
  stopped_ = true;
  stopStatus_ = status == asStatus(kHostStatusStopParse) ? 0 : status;
  XML_StopParser(parser_, XML_FALSE);
}

void XMLCALL ParseRun::onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
  static_cast<ParseRun*>(self)->start(name, attributes);
}

void XMLCALL ParseRun::onEnd(void* self, const XML_Char* name) {
  static_cast<ParseRun*>(self)->end(name);
}

void XMLCALL ParseRun::onText(void* self, const XML_Char* text, int length) {
  static_cast<ParseRun*>(self)->characters(text, length);
}

// A text with an external DTD subset or a parameter-entity reference may take entities and
// default attributes from declarations that this service never reads; expat would then drop
// what it cannot resolve without a word. Such a text cannot be read faithfully: it fails.
int XMLCALL ParseRun::refuseNotStandalone(void*) { return XML_STATUS_ERROR; }

int XMLCALL ParseRun::refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*,
                                           const XML_Char*, const XML_Char*) {
  return XML_STATUS_ERROR;  // expat then fails the text with "error in processing external
                            // entity reference"
}

void ParseRun::start(const XML_Char* name, const XML_Char** attributes) {
  if (stopped_ || handlers_ == nullptr || handlers_->startElement == nullptr) return;
  try {
    name_.clear();
    host::appendUtf16(name_, name);
    size_t count = 0;
    while (attributes[2 * count] != nullptr) ++count;
    if (texts_.size() < 2 * count) texts_.resize(2 * count);
    attributes_.assign(count, XmlAttribute{});
    attributePointers_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      std::u16string& attributeName = texts_[2 * i];
      std::u16string& attributeValue = texts_[2 * i + 1];
      attributeName.clear();
      attributeValue.clear();
      host::appendUtf16(attributeName, attributes[2 * i]);
      host::appendUtf16(attributeValue, attributes[2 * i + 1]);
      XmlAttribute& a = attributes_[i];
      a.name = attributeName.data();
      a.nameBytes = static_cast<int32_t>(bytesOf(attributeName));
      a.value = attributeValue.data();
      a.valueBytes = static_cast<int32_t>(bytesOf(attributeValue));
      attributePointers_[i] = &a;
    }
    const int32_t status = handlers_->startElement(
        handlers_, nullptr, nullptr, nullptr, nullptr, name_.data(), bytesOf(name_), nullptr,
        nullptr, nullptr, static_cast<int64_t>(count), attributePointers_.data());
    if (status != 0) stop(status);
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    stop(asStatus(kHostStatusNoMemory));
  }
}

void ParseRun::end(const XML_Char* name) {
  if (stopped_ || handlers_ == nullptr || handlers_->endElement == nullptr) return;
  try {
    name_.clear();
    host::appendUtf16(name_, name);
    const int32_t status = handlers_->endElement(handlers_, nullptr, nullptr, nullptr, nullptr,
                                                 name_.data(), bytesOf(name_));
    if (status != 0) stop(status);
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    stop(asStatus(kHostStatusNoMemory));
  }
}

void ParseRun::characters(const XML_Char* text, int length) {
  if (stopped_ || handlers_ == nullptr || handlers_->characterData == nullptr) return;
  try {
    name_.clear();
    host::appendUtf16(name_, std::string_view(text, static_cast<size_t>(length)));
    const int32_t status = handlers_->characterData(handlers_, name_.data(), bytesOf(name_));
    if (status != 0) stop(status);
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    stop(asStatus(kHostStatusNoMemory));
  }
}

int32_t ParseRun::run(const char* encodingName, const char* text, int64_t bytes,
                      HostMessageSink* sink) {
  ExpatParser parser(XML_ParserCreate(encodingName), XML_ParserFree);
  if (parser == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return asStatus(kHostStatusNoMemory);
  }
  parser_ = parser.get();
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, onStart, onEnd);
  if (handlers_ != nullptr && handlers_->characterData != nullptr)
    XML_SetCharacterDataHandler(parser_, onText);
  // No external entity and no external DTD subset is ever read; expat's protection against
  // exponential entity expansion stays at its defaults.
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetExternalEntityRefHandler(parser_, refuseExternalEntity);
  XML_SetNotStandaloneHandler(parser_, refuseNotStandalone);

  XML_Status result = XML_STATUS_OK;
  int64_t offset = 0;
  do {
    const int64_t piece = std::min(bytes - offset, kFeedBytes);
    const bool last = offset + piece == bytes;
    result =
        XML_Parse(parser_, text + offset, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE);
    offset += piece;
  } while (result == XML_STATUS_OK && offset < bytes);

  if (stopped_) {
    if (outOfMemory_) sinkReport(sink, 4, kHostStatusNoMemory);
    return stopStatus_;
  }
  if (result == XML_STATUS_OK) return 0;
  const XML_Error error = XML_GetErrorCode(parser_);
  if (error == XML_ERROR_NO_MEMORY) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return asStatus(kHostStatusNoMemory);
  }
  std::u16string description;
  host::appendUtf16(description, XML_ErrorString(error));
  sinkReport(sink, 4, kXmlMessageNotWellFormed,
             static_cast<long long>(XML_GetCurrentLineNumber(parser_)),
             static_cast<long long>(XML_GetCurrentColumnNumber(parser_)) + 1, description.c_str());
  return asStatus(kHostStatusInvalid);
}

// --- Parser and service objects -------------------------------------------------------------

struct ParserObject {
  XmlParser table;  // first: the table pointer is the parser
  XmlParserSettings settings;
  HostMessageSink* sink;
};

ParserObject* parserOf(XmlParser* table) { return reinterpret_cast<ParserObject*>(table); }

int32_t parserParse(XmlParser* table, const void* text, int64_t bytes, int32_t) {
  if (table == nullptr) return asStatus(kHostStatusInvalid);
  ParserObject* self = parserOf(table);
  const int32_t encoding = self->settings.textEncoding;
  const char* encodingName = encoding == kEncodingUtf16  ? kNativeUtf16Name
                             : encoding == kEncodingUtf8 ? "UTF-8"
                                                         : nullptr;
  if (encodingName == nullptr || self->settings.handlerEncoding != kEncodingUtf16) {
    const int32_t bad = encodingName == nullptr ? encoding : self->settings.handlerEncoding;
    sinkReport(self->sink, 4, kXmlMessageBadEncoding, static_cast<long long>(bad));
    return asStatus(kHostStatusInvalid);
  }
  if (bytes < 0 || (bytes > 0 && text == nullptr)) return asStatus(kHostStatusInvalid);
  try {
    ParseRun run(self->settings.handlers);
    return run.run(encodingName, static_cast<const char*>(text), bytes, self->sink);
  } catch (const std::bad_alloc&) {
    sinkReport(self->sink, 4, kHostStatusNoMemory);
    return asStatus(kHostStatusNoMemory);
  }
}

void parserRelease(XmlParser* table) { delete parserOf(table); }

struct ServiceObject {
  XmlParserService table;  // first: the table pointer is the service
};

XmlParser* serviceCreateParser(XmlParserService*, const XmlParserSettings* settings,
                               HostMessageSink* sink, const char*) {
  if (settings == nullptr) return nullptr;
  auto* parser = new (std::nothrow) ParserObject{};
  if (parser == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  parser->table.release = parserRelease;
  parser->table.parse = parserParse;
  parser->settings = *settings;
  parser->sink = sink;
  return &parser->table;
}

void serviceRelease(XmlParserService* table) { delete reinterpret_cast<ServiceObject*>(table); }

}  // namespace

void* createXmlParserService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) ServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  // The first words double as an extension header: magic, name and the version queries.
  XmlParserService& t = service->table;
  t.reserved0 = reinterpret_cast<void*>(static_cast<uintptr_t>(kExtensionMagic));
  t.reserved1 = const_cast<char*>("vxsprig");
  t.reserved3[0] = reinterpret_cast<void*>(&siblingVersion);  // word 3: interface version
  t.reserved3[1] = reinterpret_cast<void*>(&siblingVersion);  // word 4: component version
  t.release = serviceRelease;
  t.createParser = serviceCreateParser;
  return &service->table;
}

}  // namespace host
