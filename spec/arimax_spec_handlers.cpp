// The element handlers of the ARIMAXSpec reader: the start handler dispatches by element name,
// the root element creates the record, and the elements read here fill its header, estimation
// options and series values; the elements that build the series' and inputs' parts are read in
// arimax_spec_parts.cpp. The end handler notes the end of a TransferFunction element.
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/missing.h"
#include "spec/arimax_spec_reading.h"

namespace {

// A byte option: the truncated number; a value a byte cannot hold keeps its truth as 1, and an
// unreadable value leaves the option as it was.
void storeByteOption(double value, uint8_t* option) {
  // For example 2.7 is stored as 2, while 300 and -1 are both stored as 1.
  int32_t number = 0;
  if (!arimaxInteger(value, &number)) return;
  *option = number >= 0 && number <= 255 ? static_cast<uint8_t>(number) : uint8_t{1};
}

// A floating option keeps its default when the value is unreadable.
void storeDoubleOption(double value, double* option) {
  if (!rtIsMissing(value)) *option = value;
}

// A flag that only 0 clears; an unreadable value counts as not 0.
bool isNotZero(double value) { return rtIsMissing(value) || value != 0.0; }

// Both estMethod of ARIMAXTable and method of EstimationOptions are read with this table into the
// same field, so when both are given the later element in the document decides.
constexpr SpecKeywordCode kMethods[] = {
    {u"CLS", kArimaxMethodCls},
    {u"ULS", kArimaxMethodUls},
    {u"ML", kArimaxMethodMl},
};

// ---- Elements ----

int32_t readRoot(ArimaxReadContext* context, ArimaxAttributes attributes) {
  // The old record is freed and its pointer cleared before anything new is allocated, so a failure
  // further down cannot leave the context pointing at freed memory. The polynomial state and the
  // input index are reset too, since they were reached while reading the old record.
  if (context->common.record != nullptr) {  // a repeated root starts a new record
    specFreeArimaxSpec(arimaxRecordOf(context));
    context->common.record = nullptr;
    arimaxForgetPolynomials(context);
    context->currentInput = 0;
  }
  // Fields not set below, such as extra and extraDifferencing, must come zeroed from specAllocate:
  // specFreeArimaxSpec reads them, even after a failure a few lines down.
  auto* record =
      static_cast<ArimaxSpecRecord*>(specAllocate(&context->common, sizeof(ArimaxSpecRecord)));
  if (record == nullptr) return kSpecHandlerNoMemory;
  // The free operation takes the pool from the header, so it must be set before the first step
  // that can fail and free the record.
  record->header.pool = context->common.pool;
  record->header.kind = kSpecKindArimax;
  specInitSymbols(&record->header);
  record->ownsArrays = 1;
  context->common.record = &record->header;

  auto* estimation =
      static_cast<ArimaxEstimation*>(specAllocate(&context->common, sizeof(ArimaxEstimation)));
  auto* model = static_cast<ArimaxModel*>(specAllocate(&context->common, sizeof(ArimaxModel)));
  auto* series = static_cast<ArimaxSeries*>(specAllocate(&context->common, sizeof(ArimaxSeries)));
  // The blocks are hung on the record before the check, so that freeing the record also gives back
  // the estimation and the model. The context pointer is cleared afterwards, or the reader's own
  // cleanup on failure would meet the freed record again.
  record->estimation = estimation;
  record->header.body = model;
  if (model != nullptr) model->series = series;
  if (estimation == nullptr || model == nullptr || series == nullptr) {
    specFreeArimaxSpec(record);
    context->common.record = nullptr;
    return kSpecHandlerNoMemory;
  }
  estimation->method = kArimaxMethodCls;
  estimation->maxIter = 50;
  estimation->delta = 0.001;
  estimation->converge = 0.001;
  estimation->gridVal = 0.005;
  estimation->singular = 1e-7;

  SpecLabelChoice label;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    specOfferLabel(label, name, value);
  });
  return specStoreLabel(&context->common, label, 0);
}

int32_t readExtendedDescription(ArimaxReadContext* context, ArimaxAttributes attributes) {
  return specReadDescriptionAttrs(static_cast<int64_t>(attributes.size()), attributes.data(),
                                  &arimaxRecordOf(context)->header);
}

int32_t readPredefined(ArimaxReadContext* context, ArimaxAttributes attributes) {
  SpecHeader& header = arimaxRecordOf(context)->header;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"type"))
      specReadTrendType(&context->common, u"Predefined", name, value, &header.predefinedBits);
  });
  return kSpecHandlerOk;
}

int32_t readArimaxTable(ArimaxReadContext* context, ArimaxAttributes attributes) {
  ArimaxModel* model = arimaxModelOf(context);
  if (model == nullptr || model->series == nullptr) return kSpecHandlerNoParent;
  ArimaxSeries& series = *model->series;
  ArimaxEstimation& estimation = *arimaxRecordOf(context)->estimation;
  // Set to missing before the attributes are read, so that a table without mu or errorVariance
  // leaves them missing instead of at 0.0. constValue is not reset and keeps what it had.
  series.mu = kRtMissing;
  series.errorVariance = kRtMissing;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"constValue")) {
      series.constValue = arimaxNumber(context, value);
    } else if (specKeywordIs(name, u"errorVariance")) {
      series.errorVariance = arimaxNumber(context, value);
    } else if (specKeywordIs(name, u"mu")) {
      // An unreadable mean is no mean: the engine must not take a missing value as fixed.
      series.mu = arimaxNumber(context, value);
      // A mu of 0 gives muGiven 1 with a mean of 0.0, so a zero mean stays distinct from one not
      // given.
      series.muGiven = rtIsMissing(series.mu) ? 0 : 1;
    } else if (specKeywordIs(name, u"estMethod")) {
      // A keyword outside kMethods is noted in the common context, not returned here; stopWith
      // then stops the parse although this reader returns kSpecHandlerOk.
      specReadKeyword(&context->common, u"ARIMAXTable", name, value, kMethods, &estimation.method);
    } else if (specKeywordIs(name, u"parmSet")) {
      // Any nonzero value, 2 or unreadable text included, becomes 1 here, whereas noEst below
      // keeps 2 as 2 and ignores unreadable text.
      series.parmSet = isNotZero(arimaxNumber(context, value)) ? 1 : 0;
    } else if (specKeywordIs(name, u"noIntercept")) {
      series.noIntercept = isNotZero(arimaxNumber(context, value)) ? 1 : 0;
    } else if (specKeywordIs(name, u"noEst")) {
      storeByteOption(arimaxNumber(context, value), &estimation.noEst);
    }
  });
  return kSpecHandlerOk;
}

// An attribute not given leaves its option untouched, so a default from readRoot, or a value set
// by an earlier element, stays in force.
int32_t readEstimationOptions(ArimaxReadContext* context, ArimaxAttributes attributes) {
  ArimaxEstimation& estimation = *arimaxRecordOf(context)->estimation;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"method")) {
      specReadKeyword(&context->common, u"EstimationOptions", name, value, kMethods,
                      &estimation.method);
    } else if (specKeywordIs(name, u"noest")) {
      storeByteOption(arimaxNumber(context, value), &estimation.noEst);
    } else if (specKeywordIs(name, u"nols")) {
      storeByteOption(arimaxNumber(context, value), &estimation.noLs);
    } else if (specKeywordIs(name, u"nostable")) {
      storeByteOption(arimaxNumber(context, value), &estimation.noStable);
    } else if (specKeywordIs(name, u"maxiter")) {
      int32_t maxIter = 0;
      // The number goes through a local, so an unreadable maxiter leaves the limit as it was: 50
      // unless an earlier element changed it.
      if (arimaxInteger(arimaxNumber(context, value), &maxIter)) estimation.maxIter = maxIter;
    } else if (specKeywordIs(name, u"converge")) {
      storeDoubleOption(arimaxNumber(context, value), &estimation.converge);
    } else if (specKeywordIs(name, u"delta")) {
      storeDoubleOption(arimaxNumber(context, value), &estimation.delta);
    } else if (specKeywordIs(name, u"gridval")) {
      storeDoubleOption(arimaxNumber(context, value), &estimation.gridVal);
    } else if (specKeywordIs(name, u"singular")) {
      storeDoubleOption(arimaxNumber(context, value), &estimation.singular);
    }
  });
  return kSpecHandlerOk;
}

int32_t readDependentInfo(ArimaxReadContext* context, ArimaxAttributes attributes) {
  std::u16string_view symbol;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"symbol")) symbol = value;
  });
  // A symbol is appended even when the attribute is absent. The entries are counted after the
  // parse: one dependent and two TFSpec elements give 3 symbols, and 3 - 1 must equal the declared
  // input count of 2.
  if (specAppendSymbol(&context->common, symbol, kSpecRoleDependent) == nullptr) {
    return kSpecHandlerNoMemory;
  }
  return kSpecHandlerOk;
}

using ElementReader = int32_t (*)(ArimaxReadContext* context, ArimaxAttributes attributes);

// Ties an element name to its reader and to the attribute names it may carry. The list serves only
// the check for unknown attributes; the readers match names themselves, so a newly read attribute
// has to be added in both places or it is reported as skipped.
struct ElementEntry {
  std::u16string_view name;
  ElementReader read;
  std::span<const std::u16string_view> attributes;  // those it knows
};

// The attributes of each element: those the reader takes, and those the documents carry that
// it leaves (version and name of the root, the description's type).
constexpr std::u16string_view kRootAttributes[] = {u"label", u"systemLabel", u"version", u"name"};
constexpr std::u16string_view kDescriptionAttributes[] = {u"source", u"type"};
constexpr std::u16string_view kPredefinedAttributes[] = {u"type"};
constexpr std::u16string_view kTableAttributes[] = {
    u"constValue", u"errorVariance", u"mu", u"estMethod", u"parmSet", u"noIntercept", u"noEst"};
constexpr std::u16string_view kOptionAttributes[] = {u"method",   u"noest",   u"nols",
                                                     u"nostable", u"maxiter", u"converge",
                                                     u"delta",    u"gridval", u"singular"};
constexpr std::u16string_view kSymbolAttributes[] = {u"symbol"};
constexpr std::u16string_view kTransferAttributes[] = {u"number"};
constexpr std::u16string_view kTfSpecAttributes[] = {u"index", u"numeratorPolyConstant", u"symbol",
                                                     u"type"};
constexpr std::u16string_view kTransformAttributes[] = {u"transform", u"parameter", u"option"};
constexpr std::u16string_view kDelayAttributes[] = {u"delay", u"numFactors"};
constexpr std::u16string_view kOrderAttributes[] = {u"index", u"value", u"type"};
constexpr std::u16string_view kFilterAttributes[] = {u"type", u"numPolynomials"};
constexpr std::u16string_view kPolynomialAttributes[] = {u"index", u"numCoefficients", u"type"};
constexpr std::u16string_view kCoefficientAttributes[] = {u"index", u"degree", u"coefficient"};

// The elements below the root; each needs the record.
constexpr ElementEntry kElements[] = {
    {u"ExtendedDescription", readExtendedDescription, kDescriptionAttributes},
    {u"Predefined", readPredefined, kPredefinedAttributes},
    {u"ARIMAXTable", readArimaxTable, kTableAttributes},
    {u"EstimationOptions", readEstimationOptions, kOptionAttributes},
    {u"DependentInfo", readDependentInfo, kSymbolAttributes},
    {u"TransferFunction", specArimaxReadTransferFunction, kTransferAttributes},
    {u"TFSpec", specArimaxReadTfSpec, kTfSpecAttributes},
    {u"Transformation", specArimaxReadTransformation, kTransformAttributes},
    {u"DelayDifference", specArimaxReadDelayDifference, kDelayAttributes},
    {u"DifferenceOrder", specArimaxReadDifferenceOrder, kOrderAttributes},
    {u"Filter", specArimaxReadFilter, kFilterAttributes},
    {u"Polynomial", specArimaxReadPolynomial, kPolynomialAttributes},
    {u"Coefficient", specArimaxReadCoefficient, kCoefficientAttributes},
};

// The first failure wins: an element reader's status, or a value it refused on the way.
int32_t stopWith(ArimaxReadContext* context, int32_t status) {
  // The parser is told only to stop; the reason stays in common.status, where this function does
  // not let a later status replace it. For example, a refused estMethod has already set the
  // status, so the kSpecHandlerOk from readArimaxTable still ends in kHostStatusStopParse.
  if (context->common.status == kSpecHandlerOk) context->common.status = status;
  return context->common.status == kSpecHandlerOk ? 0 : static_cast<int32_t>(kHostStatusStopParse);
}

void checkAttributes(ArimaxReadContext* context, std::u16string_view element,
                     ArimaxAttributes attributes, std::span<const std::u16string_view> known) {
  specCheckAttributes(&context->common, element, static_cast<int64_t>(attributes.size()),
                      attributes.data(), known, SpecNameMatch::kKeyword);
}

}  // namespace

int32_t specArimaxStartElement(XmlHandlerBlock* block, void*, void*, void*, void*,
                               const char16_t* name, int64_t nameBytes, void*, void*, void*,
                               int64_t attributeCount, const XmlAttribute* const* attributes) {
  // The cast requires the handler block to stand at the very start of the context, so nothing may
  // be placed before it there.
  auto* context = reinterpret_cast<ArimaxReadContext*>(block);
  const std::u16string_view element = specUnits(name, nameBytes);
  const ArimaxAttributes list =
      attributes == nullptr || attributeCount <= 0
          ? ArimaxAttributes{}
          : ArimaxAttributes(attributes, static_cast<size_t>(attributeCount));
  // The root is matched apart from the table because it alone may arrive without a record; it
  // creates the one that the readers in the table work on.
  if (element == u"ARIMAXSpec") {
    checkAttributes(context, element, list, kRootAttributes);
    return stopWith(context, readRoot(context, list));
  }
  // Every other element, known or not, needs the root before it.
  if (context->common.record == nullptr) return stopWith(context, kSpecHandlerNoRecord);
  // Element names are compared exactly, case included, while attribute names go through the
  // keyword match. The attribute check comes first, so unknown ones are reported even when the
  // reader then fails.
  for (const ElementEntry& entry : kElements) {
    if (element != entry.name) continue;
    checkAttributes(context, element, list, entry.attributes);
    return stopWith(context, entry.read(context, list));
  }
  // An unknown element does not stop the parse, and this handler tracks no nesting: a known
  // element inside it is still dispatched by its own name.
  specSkipElement(&context->common, element);
  return 0;
}

int32_t specArimaxEndElement(XmlHandlerBlock* block, void*, void*, void*, void*,
                             const char16_t* name, int64_t nameBytes) {
  auto* context = reinterpret_cast<ArimaxReadContext*>(block);
  // The end of any other element changes nothing. currentInput keeps its value past this point;
  // only the flag tells that the element has been left.
  if (specUnits(name, nameBytes) == u"TransferFunction") context->inTransferFunction = 0;
  return 0;
}
