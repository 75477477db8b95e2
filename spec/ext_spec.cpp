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

// Turns an EXTSpec document into an ExtSpecRecord. specReadExtSpec fills a context and starts
// specRunReader; startElement then receives the element events, passes them to handleElement and
// folds the returned status into the context. handleElement creates the record at the root
// element, so the root has to come before the other known elements, whose attributes go one at a
// time to the function for that element. Fields that no attribute sets keep the values from
// specInitExtSpec.
constexpr double kStartNumLagPct = 0.25;
constexpr double kStartWeight = 0.9;

constexpr SpecKeywordCode kMethods[] = {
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
  // A missing value has to be turned away before the conversion below, which needs a real number.
  if (rtIsMissing(value)) return;
  const double truncated = std::trunc(value);
  // The range is tested after truncation, so "2147483647.9" is accepted as 2147483647 and "-0.7"
  // becomes 0, while "2147483648" leaves the field alone. Converting a double outside the int32
  // range would be undefined behaviour.
  if (truncated < -2147483648.0 || truncated > 2147483647.0) return;
  field = static_cast<int32_t>(truncated);
}

// Accepts null because specFreeExtSpec does; startRecord counts on that at the first root element.
void freeHeaderRecord(SpecHeader* header) {
  specFreeExtSpec(reinterpret_cast<ExtSpecRecord*>(header));
}

int32_t startRecord(SpecReadContext& context, std::span<const XmlAttribute* const> attributes) {
  // A repeated root element starts over.
  freeHeaderRecord(context.record);
  // Cleared at once, so that a failed allocation below does not leave a freed record in the
  // context to be freed a second time.
  context.record = nullptr;
  auto* record = static_cast<ExtSpecRecord*>(specAllocate(&context, sizeof(ExtSpecRecord)));
  if (record == nullptr) return kSpecHandlerNoMemory;
  record->header.pool = context.pool;
  record->header.kind = kSpecKindExt;
  record->header.body = &record->body;
  specInitExtSpec(&record->body);
  // Attached before the label is stored, so the context already owns the record if that step
  // fails.
  context.record = &record->header;

  SpecLabelChoice label;
  for (const XmlAttribute* attribute : attributes) {
    const std::u16string_view name = specAttributeName(attribute);
    if (name == u"label" || name == u"systemLabel")
      specOfferLabel(label, name, specAttributeValue(attribute));
  }
  return specStoreLabel(&context, label, 0);
}

// Called once per attribute. sigma, bias, weight and numLagPct store whatever specNumber gives,
// missing included, whereas the two integer fields keep their old value in that case.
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
    for (const SpecKeywordCode& row : kMethods) {
      if (value == row.keyword) {
        body.method = row.code;
        return;
      }
    }
    // Reached when no row matched exactly: "perfectauto" is refused although "PERFECTAUTO" is in
    // the table, and method keeps its value.
    specRejectValue(&context, u"EXTSpecTable", name, value, kMethods);
  }
}

// Nothing is reset between elements: a second Transformation without a transform attribute keeps
// the code from the first.
void readTransformation(SpecReadContext& context, ExtSpecBody& body, std::u16string_view name,
                        std::u16string_view value) {
  if (name == u"transform")
    specReadTransformName(&context, u"Transformation", name, value, &body.transform);
  else if (name == u"parameter")
    body.transformParameter = specNumber(&context, value);
  else if (name == u"option")
    specReadBackTransformName(&context, u"Transformation", name, value, &body.backTransform);
}

// Picks the name field that belongs to the attribute. An attribute with no field gives 0, but a
// name that specSetFixedName does not take ends the read with kSpecHandlerNameTooLong.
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

// The attributes of each element: those the reader takes, and those the documents carry that
// it leaves (version and name of the root, the description's type).
constexpr std::u16string_view kRootAttributes[] = {u"label", u"systemLabel", u"version", u"name"};
constexpr std::u16string_view kTableAttributes[] = {
    u"numParameters", u"noEstimate", u"sigma", u"bias", u"weight", u"numLagPct", u"method"};
constexpr std::u16string_view kTransformAttributes[] = {u"transform", u"parameter", u"option"};
constexpr std::u16string_view kRoleAttributes[] = {u"predict", u"error", u"std", u"upper",
                                                   u"lower"};
constexpr std::u16string_view kDescriptionAttributes[] = {u"source", u"type"};
// These rows decide which elements get past the first test in handleElement; a new element needs a
// row here and a branch there.
constexpr SpecElementAttributes kElements[] = {
    {u"EXTSpec", kRootAttributes},
    {u"EXTSpecTable", kTableAttributes},
    {u"Transformation", kTransformAttributes},
    {u"RoleMap", kRoleAttributes},
    {u"ExtendedDescription", kDescriptionAttributes},
};

int32_t handleElement(SpecReadContext& context, std::u16string_view element,
                      std::span<const XmlAttribute* const> attributes) {
  const SpecElementAttributes* known = specFindElement(kElements, element);
  if (known == nullptr) {
    specSkipElement(&context, element);
    return 0;  // other elements are skipped
  }
  specCheckAttributes(&context, element, static_cast<int64_t>(attributes.size()), attributes.data(),
                      known->attributes, SpecNameMatch::kExact);
  if (element == u"EXTSpec") return startRecord(context, attributes);
  const bool table = element == u"EXTSpecTable";
  const bool transformation = element == u"Transformation";
  const bool roleMap = element == u"RoleMap";
  const bool description = element == u"ExtendedDescription";
  // Tested after the root element, which creates the record, and before the record is
  // dereferenced. Unknown elements have already returned, so they may stand ahead of the root.
  if (context.record == nullptr) return kSpecHandlerNoRecord;

  SpecHeader& header = *context.record;
  if (description)
    return specReadDescriptionAttrs(static_cast<int64_t>(attributes.size()), attributes.data(),
                                    &header);
  ExtSpecBody& body = *static_cast<ExtSpecBody*>(header.body);
  for (const XmlAttribute* attribute : attributes) {
    const std::u16string_view name = specAttributeName(attribute);
    const std::u16string_view value = specAttributeValue(attribute);
    // At most one of the three flags is true, so each attribute goes to a single reader.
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
  // An event that still arrives after a failure is refused here, so it can change neither the
  // record nor the stored status.
  if (context.status != 0) return static_cast<int32_t>(kHostStatusStopParse);
  // A null list or a count of zero or less becomes an empty span; cast to size_t, a count of -1
  // would turn into a huge length.
  const std::span<const XmlAttribute* const> list =
      attributes == nullptr || attributeCount <= 0
          ? std::span<const XmlAttribute* const>{}
          : std::span<const XmlAttribute* const>(attributes, static_cast<size_t>(attributeCount));
  const int32_t status = handleElement(context, specUnits(name, nameBytes), list);
  // A status that a helper has already stored in the context wins over the returned one, so the
  // earlier cause is the one reported.
  if (context.status == 0) context.status = status;
  return context.status == 0 ? 0 : static_cast<int32_t>(kHostStatusStopParse);
}

}  // namespace

// The memset has to come first, as it also wipes the fields set below. sigma and bias start as
// missing because 0 would look like a value that was given.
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
                        const void* text, int64_t textBytes, ExtSpecRecord** record,
                        HostMessageSink* sink) {
  if (pool == nullptr || record == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  SpecReadContext context{};
  context.handlers.auxiliary = noOperation;
  context.handlers.startElement = startElement;
  context.support = support;
  context.pool = pool;
  context.sink = sink;
  context.document = u"EXTSpec";
  SpecHeader* header = nullptr;
  const int32_t status =
      specRunReader(&context, encoding, text, textBytes, freeHeaderRecord, nullptr, &header);
  if (status == 0) *record = reinterpret_cast<ExtSpecRecord*>(header);
  return status;
}

// Symbols and label hang off the record, so they are released before it. The pool pointer is
// copied out beforehand because it is stored in the record itself; the body is inline and needs no
// release of its own.
void specFreeExtSpec(ExtSpecRecord* record) {
  if (record == nullptr) return;
  HostPool* pool = record->header.pool;
  specFreeSymbols(&record->header);
  specRelease(pool, record->header.label);
  specRelease(pool, record);
}
