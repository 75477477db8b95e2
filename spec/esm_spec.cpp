// The ESMSpec reader: its start-element handler builds an EsmSpecRecord element by element
// (ESMSpec, ESMSpecTable, ESMParameter, ESMForecastBounds, ESMTransform, ExtendedDescription),
// and the common reading procedure of spec_records turns the handler state into the result.
// The IDMSpec reader drives the same handler for each of its embedded components.
#include "spec/esm_spec.h"

#include <cstring>
#include <string_view>

#include "runtime/missing.h"

namespace {

// Builds an exponential smoothing record from the parser's start-element events. specReadEsmSpec
// prepares a context and hands it to specRunReader; specEsmStartElement then looks up each element
// name and passes the attributes of a known element to the matching read function, which writes
// into the record held by the context. The root element has to come before the other known
// elements, since it creates that record with its defaults. Errors gather in the context's status,
// and a nonzero status makes the handler stop the parse.
constexpr int32_t kStopParse = static_cast<int32_t>(kHostStatusStopParse);
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int64_t kMaxLabelUnits = 256;

constexpr SpecKeywordCode kModelCodes[] = {
    {u"SIMPLE", kEsmSpecModelSimple},
    {u"LINEAR", kEsmSpecModelLinear},
    {u"DAMPTREND", kEsmSpecModelDampTrend},
    {u"DOUBLE", kEsmSpecModelDouble},
    {u"SEASONAL", kEsmSpecModelSeasonal},
    {u"ADDWINTERS", kEsmSpecModelAddWinters},
    {u"WINTERS", kEsmSpecModelWinters},
    {u"BEST", kEsmSpecModelBest},
    {u"BESTN", kEsmSpecModelBestN},
    {u"BESTS", kEsmSpecModelBestS},
    {u"MULTSEASONAL", kEsmSpecModelMultSeasonal},
    {u"NONE", kEsmSpecModelNone},
    {u"UNKNOWN", kEsmSpecModelNone},
};

constexpr SpecKeywordCode kIdmComponents[] = {
    {u"NONE", kEsmSpecComponentNone},
    {u"INTERVAL", kEsmSpecComponentInterval},
    {u"SIZE", kEsmSpecComponentSize},
    {u"ADEM", kEsmSpecComponentAdem},
};

// The codes serve directly as indexes into EsmModel::parameters, so each has to stay below
// kEsmSpecParameterCount.
constexpr SpecKeywordCode kParameterComponents[] = {
    {u"LEVEL", kEsmSpecLevel},
    {u"TREND", kEsmSpecTrend},
    {u"SEASON", kEsmSpecSeason},
    {u"DAMPING", kEsmSpecDamping},
};

constexpr SpecKeywordCode kBoundsCodes[] = {
    {u"NONE", kEsmSpecBoundsNone},
    {u"PREDICT", kEsmSpecBoundsPredict},
    {u"ALL", kEsmSpecBoundsAll},
};

// The attributes of each element: those the reader takes, and those the documents carry that
// it leaves (version and name, the description's type).
constexpr std::u16string_view kRootAttributes[] = {u"version", u"name"};
constexpr std::u16string_view kTableAttributes[] = {u"component", u"modelCode",   u"noEstimate",
                                                    u"stability", u"variance",    u"selectionCode",
                                                    u"label",     u"systemLabel", u"name"};
constexpr std::u16string_view kParameterAttributes[] = {u"component", u"parameter", u"lower",
                                                        u"upper", u"noEstimate"};
constexpr std::u16string_view kBoundsAttributes[] = {u"code", u"lower", u"upper"};
constexpr std::u16string_view kTransformAttributes[] = {u"code", u"parameter", u"option"};
constexpr std::u16string_view kDescriptionAttributes[] = {u"source", u"type"};
// An element missing from this table never reaches the dispatch in specEsmStartElement, so a new
// element needs a row here as well as a branch there.
constexpr SpecElementAttributes kElements[] = {
    {u"ESMSpec", kRootAttributes},           {u"ESMSpecTable", kTableAttributes},
    {u"ESMParameter", kParameterAttributes}, {u"ESMForecastBounds", kBoundsAttributes},
    {u"ESMTransform", kTransformAttributes}, {u"ExtendedDescription", kDescriptionAttributes},
};

int32_t noOperation(XmlHandlerBlock*) { return 0; }

// The cast works because the handler block lies at the very start of the context; nothing may be
// put in front of it.
EsmReadContext* contextOf(XmlHandlerBlock* block) {
  return reinterpret_cast<EsmReadContext*>(block);
}
EsmSpecRecord* recordOf(EsmReadContext* context) {
  return reinterpret_cast<EsmSpecRecord*>(context->common.record);
}

// "ESMSpec": a new record with its defaults. A repeated root gives the earlier record back to
// the pool rather than abandoning it there.
void startRecord(EsmReadContext* context) {
  // The new block is obtained before the old one is given up, so when allocation fails the context
  // still holds the earlier record, or null.
  auto* record = static_cast<EsmSpecRecord*>(specAllocate(&context->common, sizeof(EsmSpecRecord)));
  if (record == nullptr) return;
  specFreeEsmSpec(recordOf(context));
  record->header.pool = context->common.pool;
  record->header.kind = kSpecKindEsm;
  // body points into the same allocation, so it is never released on its own, and a bytewise copy
  // of the record would still point at the original's model.
  record->header.body = &record->model;
  specEsmSetDefaults(&record->model);
  // Between the free above and this assignment the context still names the old block, so no step
  // that uses the context's record may come in between.
  context->common.record = &record->header;
  context->parameterComponent = kEsmSpecLevel;
  context->idmComponent = kEsmSpecComponentNone;
}

void readSpecTable(EsmReadContext* context, int64_t count, const XmlAttribute* const* attributes) {
  EsmModel& model = recordOf(context)->model;
  SpecLabelChoice label;
  specForEachAttribute(count, attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"component")) {
      specReadKeyword(&context->common, u"ESMSpecTable", name, value, kIdmComponents,
                      &context->idmComponent);
    } else if (specKeywordIs(name, u"modelCode")) {
      specReadKeyword(&context->common, u"ESMSpecTable", name, value, kModelCodes,
                      &model.modelCode);
    } else if (specKeywordIs(name, u"noEstimate")) {
      // The flag can only be switched on here: after a table with noEstimate "1", a later table
      // with "0" leaves it at 1 until a new root element restores the defaults.
      if (specKeywordIs(value, u"1")) model.noEstimate = 1;
    } else if (specKeywordIs(name, u"stability")) {
      if (specKeywordIs(value, u"0")) model.stability = 0;
    } else if (specKeywordIs(name, u"variance")) {
      model.variance = specNumber(&context->common, value);
    } else if (specKeywordIs(name, u"selectionCode")) {
      specReadStatistic(&context->common, u"ESMSpecTable", name, value, &model.selectionCode);
    } else {
      specOfferLabel(label, name, value);
    }
  });
  // Done after the loop, once every label attribute has been offered.
  specStoreLabel(&context->common, label, kMaxLabelUnits);
}

// Collects one element in a local block and stores it after the loop, so component may stand
// anywhere among the attributes. With component "TREND" and parameter "0.2", parameters[1] becomes
// value 0.2, lower 0.001, upper 0.999, noEstimate 0. A following ESMParameter without a component
// goes to slot 1 again and replaces all of that.
void readParameter(EsmReadContext* context, int64_t count, const XmlAttribute* const* attributes) {
  EsmParameter parameter = specEsmDefaultParameter();
  specForEachAttribute(count, attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"component")) {
      specReadKeyword(&context->common, u"ESMParameter", name, value, kParameterComponents,
                      &context->parameterComponent);
    } else if (specKeywordIs(name, u"parameter")) {
      parameter.value = specNumber(&context->common, value);
    } else if (specKeywordIs(name, u"lower")) {
      parameter.lower = specNumber(&context->common, value);
    } else if (specKeywordIs(name, u"upper")) {
      parameter.upper = specNumber(&context->common, value);
    } else if (specKeywordIs(name, u"noEstimate")) {
      if (specKeywordIs(value, u"1")) parameter.noEstimate = 1;
    }
  });
  // The whole block is replaced: a bound left out falls back to its default.
  recordOf(context)->model.parameters[context->parameterComponent] = parameter;
}

// Unlike readTransform, nothing is reset first: a code from one ESMForecastBounds and limits from
// a later one end up together in the model.
void readForecastBounds(EsmReadContext* context, int64_t count,
                        const XmlAttribute* const* attributes) {
  EsmModel& model = recordOf(context)->model;
  specForEachAttribute(count, attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"code")) {
      specReadKeyword(&context->common, u"ESMForecastBounds", name, value, kBoundsCodes,
                      &model.boundsCode);
    } else if (specKeywordIs(name, u"lower")) {
      model.boundsLower = specNumber(&context->common, value);
    } else if (specKeywordIs(name, u"upper")) {
      model.boundsUpper = specNumber(&context->common, value);
    }
  });
}

// The parameter and the option are not reset along with the code: after an element with parameter
// "0.5", a later one that gives just a code still has transformParameter 0.5.
void readTransform(EsmReadContext* context, int64_t count, const XmlAttribute* const* attributes) {
  EsmModel& model = recordOf(context)->model;
  // An ESMTransform without a code means no transform, whatever an earlier one said.
  model.transformCode = kSpecTransformNone;
  specForEachAttribute(count, attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"code")) {
      specReadTransformName(&context->common, u"ESMTransform", name, value, &model.transformCode);
    } else if (specKeywordIs(name, u"parameter")) {
      model.transformParameter = specNumber(&context->common, value);
    } else if (specKeywordIs(name, u"option")) {
      specReadBackTransformName(&context->common, u"ESMTransform", name, value,
                                &model.backTransform);
    }
  });
}

void freeHeader(SpecHeader* header) { specFreeEsmSpec(reinterpret_cast<EsmSpecRecord*>(header)); }

}  // namespace

std::span<const SpecKeywordCode> specEsmModelCodes() { return kModelCodes; }

// Clearing the block first gives the reserved bytes a defined content. value starts as missing, so
// a parameter that was not given can be told from one given as 0.
EsmParameter specEsmDefaultParameter() {
  EsmParameter parameter;
  std::memset(&parameter, 0, sizeof parameter);
  parameter.value = kRtMissing;
  parameter.lower = 0.001;
  parameter.upper = 0.999;
  parameter.noEstimate = 0;
  return parameter;
}

// The loop over the parameters is needed after the memset: zeroed blocks would read as value 0
// with limits 0 to 0, instead of missing with limits 0.001 to 0.999.
void specEsmSetDefaults(EsmModel* model) {
  std::memset(model, 0, sizeof *model);
  model->modelCode = kEsmSpecModelBest;
  model->transformCode = kSpecTransformNone;
  model->transformParameter = 0.0;
  model->backTransform = kSpecBackMean;
  model->stability = 1;
  for (EsmParameter& parameter : model->parameters) parameter = specEsmDefaultParameter();
  model->variance = kRtMissing;
  model->boundsLower = kRtMissing;
  model->boundsUpper = kRtMissing;
  model->boundsCode = kEsmSpecBoundsNone;
  model->selectionCode = 3;  // RMSE
  model->noEstimate = 0;
}

// Clearing the context drops a record pointer left in it without freeing the record, so a reader
// that reuses a context has to take over or free the previous record first. The null record lets
// specEsmStartElement notice an element that comes ahead of the root.
void specEsmStartContext(EsmReadContext* context, const XmlSupport* support, HostPool* pool,
                         HostMessageSink* sink, std::u16string_view document) {
  *context = EsmReadContext{};
  context->common.handlers.auxiliary = noOperation;
  context->common.handlers.startElement = specEsmStartElement;
  context->common.support = support;
  context->common.pool = pool;
  context->common.sink = sink;
  context->common.document = document;
  context->parameterComponent = kEsmSpecLevel;
  context->idmComponent = kEsmSpecComponentNone;
}

// The root element is handled ahead of the test for a record because it is what creates the
// record. The handler itself looks at the element name and not at its parent, so it does not check
// nesting.
int32_t specEsmStartElement(XmlHandlerBlock* block, void*, void*, void*, void*,
                            const char16_t* name, int64_t nameBytes, void*, void*, void*,
                            int64_t attributeCount, const XmlAttribute* const* attributes) {
  EsmReadContext* context = contextOf(block);
  const std::u16string_view element = specUnits(name, nameBytes);
  const SpecElementAttributes* known = specFindElement(kElements, element);
  if (known == nullptr) {
    specSkipElement(&context->common, element);
    return 0;  // unknown elements and their attributes are skipped
  }
  specCheckAttributes(&context->common, element, attributeCount, attributes, known->attributes,
                      SpecNameMatch::kKeyword);
  if (element == u"ESMSpec") {
    startRecord(context);
    return context->common.status == 0 ? 0 : kStopParse;
  }

  // Stays null for ExtendedDescription, the one known element without a branch below. A row added
  // to kElements without a branch here would be read as a description.
  void (*read)(EsmReadContext*, int64_t, const XmlAttribute* const*) = nullptr;
  if (element == u"ESMSpecTable") {
    read = readSpecTable;
  } else if (element == u"ESMParameter") {
    read = readParameter;
  } else if (element == u"ESMForecastBounds") {
    read = readForecastBounds;
  } else if (element == u"ESMTransform") {
    read = readTransform;
  }

  // Unknown elements have already returned, so one ahead of ESMSpec is merely skipped, while a
  // known one there fails the read.
  if (context->common.record == nullptr) {
    context->common.status = kSpecHandlerNoRecord;
    return kStopParse;
  }
  if (read != nullptr) {
    read(context, attributeCount, attributes);
  } else {
    specReadDescriptionAttrs(attributeCount, attributes, context->common.record);
  }
  return context->common.status == 0 ? 0 : kStopParse;
}

int32_t specReadEsmSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                        const void* text, int64_t textBytes, EsmSpecRecord** record,
                        HostMessageSink* sink) {
  if (support == nullptr || pool == nullptr || record == nullptr || text == nullptr) {
    return kInvalid;
  }
  EsmReadContext context;
  specEsmStartContext(&context, support, pool, sink, u"ESMSpec");
  // The result lands in a local first, so the caller's pointer keeps its old value when the read
  // fails.
  SpecHeader* header = nullptr;
  const int32_t status =
      specRunReader(&context.common, encoding, text, textBytes, freeHeader, nullptr, &header);
  if (status == 0) *record = reinterpret_cast<EsmSpecRecord*>(header);
  return status;
}

// The pool pointer is copied out first because it lives in the record being released, and the
// record goes last because the label pointer is read from it. The inline model goes with the
// record.
void specFreeEsmSpec(EsmSpecRecord* record) {
  if (record == nullptr) return;
  HostPool* pool = record->header.pool;
  // Symbols are never read from ESMSpec documents, but a holder may have added some.
  if (record->header.symbolsNext != nullptr) specFreeSymbols(&record->header);
  specRelease(pool, record->header.label);
  specRelease(pool, record);
}
