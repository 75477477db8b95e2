// The selection-list reader's internals, shared by its files: the reading context, the value
// rules (numbers in the session locale, keyword codes, attribute walks), the element handlers of
// ModelCombination settings (combination_elements.cpp) and the start-element handler
// (selection_elements.cpp). Nothing here outlives a read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "spec/model_selection.h"
#include "spec/spec_records.h"
#include "tidemark/host/layout_pins.h"
#include "tidemark/host/xml_abi.h"

struct SelectionReadContext {
  SpecReadContext common;  // its record stays null: a list is not a header record
  ModelSelection list;     // the list under construction; copied out on success
  SpecEntry* current;      // the member of the most recent ModelSpec element
  SpecCombineOptions optionsKind;
  bool userWeightsSeen;
};
TM_PIN_OFFSET(SelectionReadContext, common, 0);

// Handles one element by its name; a failure is kept in the context's status and ends the
// parse (kHostStatusStopParse).
int32_t specSelectionStartElement(XmlHandlerBlock* block, void* u1, void* u2, void* u3, void* u4,
                                  const char16_t* name, int64_t nameBytes, void* u5, void* u6,
                                  void* u7, int64_t attributeCount,
                                  const XmlAttribute* const* attributes);

namespace selection {

using Attributes = std::span<const XmlAttribute* const>;

// A number in the session locale, the whole text (blanks around it allowed); the missing-value
// text "." reads as the ordinary missing value. False when the text is not a number.
bool readNumber(std::u16string_view text, double& value);
// An integer in the session locale, the whole text, within int32.
bool readInteger(std::u16string_view text, int32_t& value);
// Reports the attribute of the element as not `expected` ("a number") and gives
// kSelectionHandlerBadValue.
int32_t refuseNumber(SelectionReadContext& context, std::u16string_view element,
                     std::u16string_view attribute, std::u16string_view value,
                     std::u16string_view expected);
// The same into a field: 0, or kSelectionHandlerBadValue with the field left as it was and the
// value reported (the element's attribute is named).
int32_t setNumber(SelectionReadContext& context, std::u16string_view element,
                  std::u16string_view attribute, double& field, std::u16string_view value);
int32_t setInteger(SelectionReadContext& context, std::u16string_view element,
                   std::u16string_view attribute, int32_t& field, std::u16string_view value);

// Calls visit(name, value) for each attribute in document order until one gives a status.
template <class Visit>
int32_t forEachAttribute(Attributes attributes, Visit visit) {
  for (const XmlAttribute* attribute : attributes) {
    if (attribute == nullptr) continue;
    const int32_t status = visit(specAttributeName(attribute), specAttributeValue(attribute));
    if (status != 0) return status;
  }
  return 0;
}

// The elements of ModelCombination settings; each gives 0 or a handler status.
int32_t readWeightMethod(SelectionReadContext& context, Attributes attributes);
int32_t readEncompassTest(SelectionReadContext& context, Attributes attributes);
int32_t readMissingMode(SelectionReadContext& context, Attributes attributes);
int32_t readMissPct(SelectionReadContext& context, Attributes attributes);
int32_t readHorizonMissPct(SelectionReadContext& context, Attributes attributes);
int32_t readStderrMode(SelectionReadContext& context, Attributes attributes);
int32_t readUserWeights(SelectionReadContext& context, Attributes attributes);
int32_t readWeightValue(SelectionReadContext& context, Attributes attributes);
int32_t readAiccOptions(SelectionReadContext& context, Attributes attributes);
int32_t readLadOptions(SelectionReadContext& context, Attributes attributes);
int32_t readNlpOptions(SelectionReadContext& context, Attributes attributes);

}  // namespace selection
