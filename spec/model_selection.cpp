// The selection-list reading procedure: starting values, the parse through the XML support
// record with the element handlers of selection_elements.cpp, the checks after the parse, the
// chosen member and the free operation. The weight-method table lives here too.
#include "spec/model_selection.h"

#include <iterator>
#include <string_view>

#include "runtime/missing.h"
#include "spec/selection_reader.h"

namespace {

constexpr int32_t kNoMemory = static_cast<int32_t>(kHostStatusNoMemory);
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);

constexpr SpecKeywordCode kWeightMethods[] = {
    {u"AVERAGE", kSpecCombineAverage},    {u"USERDEF", kSpecCombineUserDefined},
    {u"AICC", kSpecCombineAicc},          {u"OLS", kSpecCombineOls},
    {u"ERLS", kSpecCombineErls},          {u"NRLS", kSpecCombineNrls},
    {u"NERLS", kSpecCombineNerls},        {u"RANKWGT", kSpecCombineRankWeight},
    {u"RMSEWGT", kSpecCombineRmseWeight}, {u"LAD", kSpecCombineLad},
};

int32_t noOperation(XmlHandlerBlock*) { return 0; }

void freeMember(HostPool* pool, SpecEntry* member) {
  if (member == nullptr) return;
  specRelease(pool, member->inputs);
  specRelease(pool, member->events);
  specRelease(pool, member->signature);
  specRelease(pool, member->label);
  specRelease(pool, member);
}

// Members whose name equals the Choose element's spec are the chosen ones.
void markChosen(ModelSelection& list) {
  if (list.kind != kSpecKindModelSelection || list.chosenSpec.length <= 0) return;
  const std::u16string_view chosen = specFixedNameView(list.chosenSpec);
  for (int32_t i = 0; i < list.memberCount; ++i) {
    SpecEntry* member = list.members[i];
    if (member != nullptr && specKeywordIs(specFixedNameView(member->name), chosen))
      member->chosen = 1;
  }
}

// A consumer reads the options by the weight method, so options of another method would be
// read as the wrong record.
bool optionsFitMethod(const SelectionReadContext& context) {
  const CombinationSettings* settings = context.list.combination;
  return settings == nullptr || context.optionsKind == SpecCombineOptions::kNone ||
         context.optionsKind == specCombineOptionsFor(settings->weightMethod);
}

}  // namespace

int32_t specCombineMethodCode(const char16_t* text, int64_t length) {
  const std::u16string_view name = text == nullptr || length <= 0
                                       ? std::u16string_view{}
                                       : std::u16string_view(text, static_cast<size_t>(length));
  return specKeywordCode(kWeightMethods, name, kSpecCombineUnknown);
}

std::span<const SpecKeywordCode> specCombineMethods() { return kWeightMethods; }

SpecCombineOptions specCombineOptionsFor(int32_t weightMethod) {
  switch (weightMethod) {
    case kSpecCombineAicc:
      return SpecCombineOptions::kAicc;
    case kSpecCombineErls:
    case kSpecCombineNrls:
    case kSpecCombineNerls:
      return SpecCombineOptions::kNlp;
    case kSpecCombineLad:
      return SpecCombineOptions::kLad;
    default:
      return SpecCombineOptions::kNone;
  }
}

void specInitSelectionList(ModelSelection* list, HostPool* pool) {
  if (list == nullptr) return;
  *list = ModelSelection{};
  list->pool = pool;
  list->holdoutCount = -1;
  list->holdoutPercent = -1.0;
  list->criterion = -1;
  list->differenceEvents = 1;
  list->alpha = kRtMissing;
  list->logTestFilter = 0;
  list->seasonalityTestFilter = -1;
  list->seasonalitySigLevel = kRtMissing;
  list->intermittencyTestFilter = -1;
  list->intervalThreshold = kRtMissing;
  list->idmBase = kRtMissing;
}

int32_t specReadSelectionList(const XmlSupport* support, HostPool* pool, int32_t encoding,
                              const void* text, int64_t textBytes, ModelSelection* list,
                              HostMessageSink* sink) {
  if (pool == nullptr || list == nullptr || textBytes < 0 || (text == nullptr && textBytes > 0))
    return kInvalid;
  SelectionReadContext context{};
  context.common.handlers.auxiliary = noOperation;
  context.common.handlers.startElement = specSelectionStartElement;
  context.common.support = support;
  context.common.pool = pool;
  context.common.documentBytes = textBytes;
  context.common.sink = sink;
  specInitSelectionList(&context.list, pool);

  // Where the text stops being well-formed is reported through the list's sink, as in every
  // specification reader (specRunReader).
  const int32_t parsed = specParseXml(support, &context.common.handlers, encoding, kEncodingUtf16,
                                      text, textBytes, sink);
  // A text that is not well-formed is not a list, even when its broken part came after a root.
  int32_t result = 0;
  if (parsed == kNoMemory)
    result = kNoMemory;
  else if (parsed != 0 || context.common.status != 0)
    result = kInvalid;
  else if (!optionsFitMethod(context))
    result = kInvalid;
  if (result != 0) {
    specFreeSelectionList(&context.list);
    return result;
  }
  markChosen(context.list);
  *list = context.list;
  return 0;
}

void specFreeSelectionList(ModelSelection* list) {
  if (list == nullptr) return;
  HostPool* pool = list->pool;
  if (list->members != nullptr) {
    for (int32_t i = 0; i < list->memberCount; ++i) freeMember(pool, list->members[i]);
    specRelease(pool, list->members);
  }
  specRelease(pool, list->label);
  if (CombinationSettings* settings = list->combination; settings != nullptr) {
    specRelease(pool, settings->methodOptions);
    specRelease(pool, settings->userWeights);
    specRelease(pool, settings);
  }
  list->members = nullptr;
  list->memberCount = 0;
  list->label = nullptr;
  list->combination = nullptr;
}
