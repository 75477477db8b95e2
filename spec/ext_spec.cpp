// The EXTSpec reader: element and attribute names are recognised exactly (same length,
// case-sensitive), numbers are read with specParseNumber, and the common reading procedure of
// spec_records.h runs the parse, frees a failed record and hands out a good one.
#include "spec/ext_spec.h"

#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

#include "runtime/missing.h"

namespace {

constexpr double kStartNumLagPct = 0.25;
constexpr double kStartWeight = 0.9;

struct MethodName {
  std::u16string_view name;
  int32_t code;
};

constexpr MethodName kMethods[] = {
    {u"UNKNOWN", kExtSpecMethodUnknown},
    {u"NONE", kExtSpecMethodNone},
    {u"WHITENOISE", kExtSpecMethodWhiteNoise},
    {u"ERRORAUTO", kExtSpecMethodErrorAuto},
    {u"AUTOCORRELATED", kExtSpecMethodAutocorrelated},
    {u"PERFECTAUTO", kExtSpecMethodPerfectAuto},
};

int32_t noOperation(XmlHandlerBlock*) { return 0; }

// An integer field takes the number truncated toward zero; a value that is missing or does not
// fit an int32 leaves the field as it was.
void setInteger(const SpecReadContext& context, int32_t& field, std::u16string_view text) {
  const double value = specNumber(&context, text);
  if (rtIsMissing(value)) return;
  const double truncated = std::trunc(value);
  if (truncated < -2147483648.0 || truncated > 2147483647.0) return;
  field = static_cast<int32_t>(truncated);
}

void freeHeaderRecord(SpecHeader* header) {
  specFreeExtSpec(reinterpret_cast<ExtSpecRecord*>(header));
}

int32_t startRecord(SpecReadContext& context, std::span<const XmlAttribute* const> attributes) {
  // A repeated root element starts over.
  freeHeaderRecord(context.record);
  context.record = nullptr;
  auto* record = static_cast<ExtSpecRecord*>(specAllocate(&context, sizeof(ExtSpecRecord)));
  if (record == nullptr) return kSpecHandlerNoMemory;
  record->header.pool = context.pool;
  record->header.kind = kSpecKindExt;
  record->header.body = &record->body;
  specInitExtSpec(&record->body);
  context.record = &record->header;

  SpecLabelChoice label;
  for (const XmlAttribute* attribute : attributes) {
    const std::u16string_view name = specAttributeName(attribute);
    if (name == u"label" || name == u"systemLabel")
      specOfferLabel(label, name, specAttributeValue(attribute));
  }
  return specStoreLabel(&context, label, 0);
}

void readTable(SpecReadContext& context, ExtSpecBody& body, std::u16string_view name,
               std::u16string_view value) {
  if (name == u"numParameters") {
    setInteger(context, body.numParameters, value);
  } else if (name == u"noEstimate") {
    setInteger(context, body.noEstimate, value);
  } else if (name == u"sigma") {
    body.sigma = specNumber(&context, value);
  } else if (name == u"bias") {
    body.bias = specNumber(&context, value);
  } else if (name == u"weight") {
    body.weight = specNumber(&context, value);
  } else if (name == u"numLagPct") {
    body.numLagPct = specNumber(&context, value);
  } else if (name == u"method") {
    for (const MethodName& row : kMethods)
      if (value == row.name) body.method = row.code;
  }
}

void readTransformation(SpecReadContext& context, ExtSpecBody& body, std::u16string_view name,
                        std::u16string_view value) {
  const auto length = static_cast<int64_t>(value.size());
  if (name == u"transform")
    body.transform = specParseTransformName(value.data(), length);
  else if (name == u"parameter")
    body.transformParameter = specNumber(&context, value);
  else if (name == u"option")
    body.backTransform = specBackTransformCode(value.data(), length);
}

int32_t readRoleMap(ExtSpecBody& body, std::u16string_view name, std::u16string_view value) {
  SpecFixedName* role = name == u"predict" ? &body.predict
                        : name == u"error" ? &body.error
                        : name == u"std"   ? &body.stdName
                        : name == u"upper" ? &body.upper
                        : name == u"lower" ? &body.lower
                                           : nullptr;
  if (role == nullptr || specSetFixedName(*role, value)) return 0;
  return kSpecHandlerNameTooLong;
}

int32_t handleElement(SpecReadContext& context, std::u16string_view element,
                      std::span<const XmlAttribute* const> attributes) {
  if (element == u"EXTSpec") return startRecord(context, attributes);
  const bool table = element == u"EXTSpecTable";
  const bool transformation = element == u"Transformation";
  const bool roleMap = element == u"RoleMap";
  const bool description = element == u"ExtendedDescription";
  if (!table && !transformation && !roleMap && !description) return 0;
  if (context.record == nullptr) return kSpecHandlerNoRecord;

  SpecHeader& header = *context.record;
  if (description)
    return specReadDescriptionAttrs(static_cast<int64_t>(attributes.size()), attributes.data(),
                                    &header);
  ExtSpecBody& body = *static_cast<ExtSpecBody*>(header.body);
  for (const XmlAttribute* attribute : attributes) {
    const std::u16string_view name = specAttributeName(attribute);
    const std::u16string_view value = specAttributeValue(attribute);
    if (table) readTable(context, body, name, value);
    if (transformation) readTransformation(context, body, name, value);
    if (roleMap) {
      const int32_t status = readRoleMap(body, name, value);
      if (status != 0) return status;
    }
  }
  return 0;
}

int32_t startElement(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                     int64_t nameBytes, void*, void*, void*, int64_t attributeCount,
                     const XmlAttribute* const* attributes) {
  auto& context = *reinterpret_cast<SpecReadContext*>(block);
  if (context.status != 0) return static_cast<int32_t>(kHostStatusStopParse);
  const std::span<const XmlAttribute* const> list =
      attributes == nullptr || attributeCount <= 0
          ? std::span<const XmlAttribute* const>{}
          : std::span<const XmlAttribute* const>(attributes, static_cast<size_t>(attributeCount));
  const int32_t status = handleElement(context, specUnits(name, nameBytes), list);
  if (status == 0) return 0;
  if (context.status == 0) context.status = status;
  return static_cast<int32_t>(kHostStatusStopParse);
}

}  // namespace

int32_t specInitExtSpec(ExtSpecBody* body) {
  if (body == nullptr) return kExtSpecNoBody;
  std::memset(body, 0, sizeof(ExtSpecBody));
  body->format = 1;
  body->method = kExtSpecMethodPerfectAuto;
  body->numLagPct = kStartNumLagPct;
  body->transform = kSpecTransformNone;
  body->transformParameter = 0.0;
  body->backTransform = kSpecBackMean;
  body->fixedOne = 1;
  body->numParameters = 0;
  body->sigma = kRtMissing;
  body->noEstimate = 0;
  body->weight = kStartWeight;
  body->bias = kRtMissing;
  return 0;
}

int32_t specReadExtSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                        const void* text, int64_t textBytes, ExtSpecRecord** record) {
  if (pool == nullptr || record == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  SpecReadContext context{};
  context.handlers.auxiliary = noOperation;
  context.handlers.startElement = startElement;
  context.support = support;
  context.pool = pool;
  SpecHeader* header = nullptr;
  const int32_t status =
      specRunReader(&context, encoding, text, textBytes, freeHeaderRecord, nullptr, &header);
  if (status == 0) *record = reinterpret_cast<ExtSpecRecord*>(header);
  return status;
}

void specFreeExtSpec(ExtSpecRecord* record) {
  if (record == nullptr) return;
  HostPool* pool = record->header.pool;
  specFreeSymbols(&record->header);
  specRelease(pool, record->header.label);
  specRelease(pool, record);
}
