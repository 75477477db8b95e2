// Document kind detection: the kind of an XML document exchanged by the system, from the name of
// its first recognised element, or for the item store's XMLIS wrapper from its "content"
// attribute. The spec service stores the kind with every list member and picks the reader by it.
#include <string_view>

#include "spec/keyword_tables.h"
#include "spec/spec_records.h"
#include "tidemark/host/layout_pins.h"

namespace {

// The handler block first, so that the block the parser hands back is the whole state.
struct DetectState {
  XmlHandlerBlock handlers;
  int32_t kind;
};
TM_PIN_OFFSET(DetectState, handlers, 0);

int32_t kindOf(std::span<const SpecKeywordCode> table, std::u16string_view name) {
  if (name.empty()) return kSpecKindUnknown;  // an empty text matches no name
  return specKeywordCode(table, name, kSpecKindUnknown);
}

int32_t onStartElement(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                       int64_t nameBytes, void*, void*, void*, int64_t attributeCount,
                       const XmlAttribute* const* attributes) {
  auto* state = reinterpret_cast<DetectState*>(block);
  const std::u16string_view element = specUnits(name, nameBytes);
  constexpr int32_t kStop = static_cast<int32_t>(kHostStatusStopParse);

  if (specKeywordIs(element, u"XMLIS")) {
    // Only "content" decides; a wrapper without it is unknown, and the scan ends either way.
    for (int64_t i = 0; i < attributeCount; ++i) {
      const XmlAttribute* attribute = attributes[i];
      if (specKeywordIs(specAttributeName(attribute), u"content"))
        state->kind = kindOf(specStoredContents(), specAttributeValue(attribute));
    }
    return kStop;
  }
  const int32_t kind = kindOf(specDocumentRoots(), element);
  if (kind == kSpecKindUnknown) return 0;  // a wrapper of its own: look further
  state->kind = kind;
  return kStop;
}

}  // namespace

int32_t specDetectDocument(const XmlSupport* support, int32_t encoding, const void* text,
                           int64_t textBytes) {
  if (support == nullptr || text == nullptr || textBytes <= 0) return kSpecKindUnknown;
  DetectState state{};
  state.handlers.startElement = onStartElement;
  const int32_t parsed =
      specParseXml(support, &state.handlers, encoding, kEncodingUtf16, text, textBytes, nullptr);
  // An early end is a normal end; a text that broke before a recognised element is unknown.
  return parsed == 0 ? state.kind : kSpecKindUnknown;
}

int32_t specDetectDocumentText(int32_t encoding, const void* text, int64_t textBytes) {
  XmlSupport support{};
  if (specInitXml(&support, nullptr) != 0) return kSpecKindUnknown;
  const int32_t kind = specDetectDocument(&support, encoding, text, textBytes);
  specReleaseXml(&support);
  return kind;
}
