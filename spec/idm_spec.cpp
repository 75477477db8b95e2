// The IDMSpec reader: its own elements (IDMSpec, IDMSpecTable, ESMDiscretization,
// ExtendedDescription) fill the IdmSpecRecord; everything inside an embedded ESMSpec goes to
// the ESMSpec handler, which builds a separate component record that the end of that ESMSpec
// places into the INTERVAL, SIZE or ADEM slot and then gives back to the pool.
#include "spec/idm_spec.h"

#include <cstring>
#include <string_view>

#include "runtime/missing.h"
#include "tidemark/host/layout_pins.h"

namespace {

constexpr int32_t kStopParse = static_cast<int32_t>(kHostStatusStopParse);
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);

constexpr SpecKeywordCode kModelCodes[] = {
    {u"NONE", kIdmSpecModelNone},
    {u"CROSTON", kIdmSpecModelCroston},
    {u"ADEM", kIdmSpecModelAdem},
    {u"BEST", kIdmSpecModelBest},
};

constexpr SpecKeywordCode kDiscretizations[] = {
    {u"NONE", kIdmSpecDiscretizeNone},
    {u"ROUND", kIdmSpecDiscretizeRound},
    {u"FLOOR", kIdmSpecDiscretizeFloor},
    {u"CEIL", kIdmSpecDiscretizeCeil},
};

// The attributes of the IDMSpec's own elements: those the reader takes, and those the
// documents carry that it leaves (version, name and systemLabel; the description's type).
constexpr std::u16string_view kRootAttributes[] = {u"label", u"version", u"name", u"systemLabel"};
constexpr std::u16string_view kTableAttributes[] = {
    u"modelCode", u"noEstimate", u"specified", u"selectionCode", u"base", u"name", u"label"};
constexpr std::u16string_view kDiscretizationAttributes[] = {u"code", u"increment"};
constexpr std::u16string_view kDescriptionAttributes[] = {u"source", u"type"};
constexpr SpecElementAttributes kElements[] = {
    {u"IDMSpec", kRootAttributes},
    {u"IDMSpecTable", kTableAttributes},
    {u"ESMDiscretization", kDiscretizationAttributes},
    {u"ExtendedDescription", kDescriptionAttributes},
};

// The IDMSpec reading state: the common part (its record is the IdmSpecRecord), whether the
// parse is inside a component ESMSpec, and the ESMSpec reading state of that component.
struct IdmReadContext {
  SpecReadContext common;
  bool inComponent;
  EsmReadContext component;
};
TM_PIN_OFFSET(IdmReadContext, common, 0);

IdmReadContext* contextOf(XmlHandlerBlock* block) {
  return reinterpret_cast<IdmReadContext*>(block);
}
IdmSpecRecord* recordOf(IdmReadContext* context) {
  return reinterpret_cast<IdmSpecRecord*>(context->common.record);
}
EsmSpecRecord* componentOf(IdmReadContext* context) {
  return reinterpret_cast<EsmSpecRecord*>(context->component.common.record);
}

int32_t noOperation(XmlHandlerBlock*) { return 0; }

// "IDMSpec": a new record with its defaults and the label attribute (no systemLabel fallback,
// no length limit). A repeated root gives the earlier record back to the pool.
void startRecord(IdmReadContext* context, int64_t count, const XmlAttribute* const* attributes) {
  auto* record = static_cast<IdmSpecRecord*>(specAllocate(&context->common, sizeof(IdmSpecRecord)));
  if (record == nullptr) return;
  specFreeIdmSpec(recordOf(context));
  record->header.pool = context->common.pool;
  record->header.kind = kSpecKindIdm;
  record->header.body = &record->model;
  record->base = kRtMissing;
  specIdmSetDefaults(&record->model);
  context->common.record = &record->header;

  SpecLabelChoice label;
  specForEachAttribute(count, attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"label")) specOfferLabel(label, name, value);
  });
  specStoreLabel(&context->common, label, 0);
}

void readSpecTable(IdmReadContext* context, int64_t count, const XmlAttribute* const* attributes) {
  IdmSpecRecord* record = recordOf(context);
  IdmModel& model = record->model;
  specForEachAttribute(count, attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"modelCode")) {
      specReadKeyword(&context->common, u"IDMSpecTable", name, value, kModelCodes,
                      &model.modelCode);
    } else if (specKeywordIs(name, u"noEstimate")) {
      if (specKeywordIs(value, u"1")) model.noEstimate = 1;
    } else if (specKeywordIs(name, u"specified")) {
      model.specified = specKeywordIs(value, u"0") ? 0 : 1;
    } else if (specKeywordIs(name, u"selectionCode")) {
      specReadStatistic(&context->common, u"IDMSpecTable", name, value, &model.selectionCode);
    } else if (specKeywordIs(name, u"base")) {
      record->base = specNumber(&context->common, value);
      record->baseGiven = 1;
    }
  });
}

void readDiscretization(IdmReadContext* context, int64_t count,
                        const XmlAttribute* const* attributes) {
  IdmModel& model = recordOf(context)->model;
  specForEachAttribute(count, attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"code")) {
      specReadKeyword(&context->common, u"ESMDiscretization", name, value, kDiscretizations,
                      &model.discretization);
    } else if (specKeywordIs(name, u"increment")) {
      model.increment = specNumber(&context->common, value);
    }
  });
}

// The smoothing models a component may have: the nonseasonal ones.
constexpr SpecKeywordCode kComponentModels[] = {
    {u"SIMPLE", kEsmSpecModelSimple},       {u"LINEAR", kEsmSpecModelLinear},
    {u"DAMPTREND", kEsmSpecModelDampTrend}, {u"DOUBLE", kEsmSpecModelDouble},
    {u"BESTN", kEsmSpecModelBestN},
};

bool isComponentModel(int32_t code) {
  for (const SpecKeywordCode& row : kComponentModels)
    if (row.code == code) return true;
  return false;
}

// A component's model that is not one of them is named with the keyword it was given as.
void refuseComponentModel(IdmReadContext* context, int32_t code) {
  std::u16string_view keyword = u"NONE";
  for (const SpecKeywordCode& row : specEsmModelCodes()) {
    if (row.code == code) {
      keyword = row.keyword;
      break;
    }
  }
  specRejectValue(&context->common, u"ESMSpecTable", u"modelCode", keyword, kComponentModels);
}

// Gives the component record back and forgets it.
void dropComponent(IdmReadContext* context) {
  specFreeEsmSpec(componentOf(context));
  context->component.common.record = nullptr;
}

// The end of a component ESMSpec: checks its model code and places its model by the
// component its ESMSpecTable named. The interval component always forecasts with the lower
// bound 1 (an interval is at least one period), and no component keeps a stability or
// variance setting of its own.
void placeComponent(IdmReadContext* context) {
  IdmSpecRecord* record = recordOf(context);
  if (record == nullptr) {
    context->common.status = kSpecHandlerNoMemory;
    return;
  }
  EsmSpecRecord* component = componentOf(context);
  if (component == nullptr) {
    context->common.status = kSpecHandlerNoComponent;
    return;
  }
  IdmModel& model = record->model;
  const int32_t slot = context->component.idmComponent;
  if (!isComponentModel(component->model.modelCode))
    refuseComponentModel(context, component->model.modelCode);
  if (!isComponentModel(component->model.modelCode) ||
      (slot != kEsmSpecComponentInterval && slot != kEsmSpecComponentSize &&
       slot != kEsmSpecComponentAdem)) {
    dropComponent(context);
    context->common.status = kSpecHandlerNoMemory;
    return;
  }
  if (slot == kEsmSpecComponentInterval) {
    model.interval = component->model;
    model.interval.boundsLower = 1.0;
    model.interval.boundsUpper = kRtMissing;
    model.interval.boundsCode = kEsmSpecBoundsPredict;
  } else if (slot == kEsmSpecComponentSize) {
    model.size = component->model;
  } else {
    model.adem = component->model;
  }
  for (EsmModel* each : {&model.interval, &model.size, &model.adem}) {
    each->stability = 1;
    each->variance = kRtMissing;
  }
  ++record->componentCount;
  dropComponent(context);
}

int32_t startElement(XmlHandlerBlock* block, void* u1, void* u2, void* u3, void* u4,
                     const char16_t* name, int64_t nameBytes, void* u5, void* u6, void* u7,
                     int64_t attributeCount, const XmlAttribute* const* attributes) {
  IdmReadContext* context = contextOf(block);
  const std::u16string_view element = specUnits(name, nameBytes);
  if (element == u"ESMSpec") context->inComponent = true;
  if (context->inComponent) {
    specEsmStartElement(&context->component.common.handlers, u1, u2, u3, u4, name, nameBytes, u5,
                        u6, u7, attributeCount, attributes);
    context->common.status = context->component.common.status;
    return context->common.status == 0 ? 0 : kStopParse;
  }

  const SpecElementAttributes* known = specFindElement(kElements, element);
  if (known == nullptr) {
    specSkipElement(&context->common, element);
    return 0;  // unknown elements and their attributes are skipped
  }
  specCheckAttributes(&context->common, element, attributeCount, attributes, known->attributes,
                      SpecNameMatch::kKeyword);
  const bool table = element == u"IDMSpecTable";
  const bool discretization = element == u"ESMDiscretization";
  if (element == u"IDMSpec") {
    startRecord(context, attributeCount, attributes);
    return context->common.status == 0 ? 0 : kStopParse;
  }
  if (context->common.record == nullptr) {
    context->common.status = kSpecHandlerNoRecord;
    return kStopParse;
  }
  if (table) {
    readSpecTable(context, attributeCount, attributes);
  } else if (discretization) {
    readDiscretization(context, attributeCount, attributes);
  } else {
    specReadDescriptionAttrs(attributeCount, attributes, context->common.record);
  }
  return context->common.status == 0 ? 0 : kStopParse;
}

int32_t endElement(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                   int64_t nameBytes) {
  if (specUnits(name, nameBytes) != u"ESMSpec") return 0;
  IdmReadContext* context = contextOf(block);
  context->inComponent = false;
  placeComponent(context);
  return context->common.status == 0 ? 0 : kStopParse;
}

void freeHeader(SpecHeader* header) { specFreeIdmSpec(reinterpret_cast<IdmSpecRecord*>(header)); }

}  // namespace

void specIdmSetComponentDefaults(EsmModel* component) {
  specEsmSetDefaults(component);
  component->modelCode = kEsmSpecModelBestN;
  component->transformCode = kSpecTransformAuto;
  // A component has no seasonal parameter: that block is all zero.
  std::memset(&component->parameters[kEsmSpecSeason], 0, sizeof(EsmParameter));
}

void specIdmSetDefaults(IdmModel* model) {
  std::memset(model, 0, sizeof *model);
  model->specified = 0;
  model->modelCode = kIdmSpecModelBest;
  specIdmSetComponentDefaults(&model->interval);
  specIdmSetComponentDefaults(&model->size);
  specIdmSetComponentDefaults(&model->adem);
  model->interval.boundsLower = 1.0;
  model->interval.boundsCode = kEsmSpecBoundsPredict;
  model->increment = kRtMissing;
  model->discretization = kIdmSpecDiscretizeNone;
  model->selectionCode = 0;
  model->noEstimate = 0;
}

int32_t specReadIdmSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                        const void* text, int64_t textBytes, IdmSpecRecord** record,
                        HostMessageSink* sink) {
  if (record == nullptr) return kInvalid;
  *record = nullptr;
  if (support == nullptr || pool == nullptr || text == nullptr) return kInvalid;

  IdmReadContext context{};
  context.common.handlers.auxiliary = noOperation;
  context.common.handlers.startElement = startElement;
  context.common.handlers.endElement = endElement;
  context.common.support = support;
  context.common.pool = pool;
  context.common.sink = sink;
  context.common.document = u"IDMSpec";
  specEsmStartContext(&context.component, support, pool, sink, u"IDMSpec");

  SpecHeader* header = nullptr;
  const int32_t status =
      specRunReader(&context.common, encoding, text, textBytes, freeHeader, nullptr, &header);
  // A component that a failure cut off before its end element.
  dropComponent(&context);
  if (status == 0) *record = reinterpret_cast<IdmSpecRecord*>(header);
  return status;
}

void specFreeIdmSpec(IdmSpecRecord* record) {
  if (record == nullptr) return;
  HostPool* pool = record->header.pool;
  if (record->header.symbolsNext != nullptr) specFreeSymbols(&record->header);
  specRelease(pool, record->header.label);
  specRelease(pool, record);
}
