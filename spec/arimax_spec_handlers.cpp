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

void readMethod(std::u16string_view value, int32_t* method) {
  if (specKeywordIs(value, u"CLS")) {
    *method = kArimaxMethodCls;
  } else if (specKeywordIs(value, u"ULS")) {
    *method = kArimaxMethodUls;
  } else if (specKeywordIs(value, u"ML")) {
    *method = kArimaxMethodMl;
  }
}

// ---- Elements ----

int32_t readRoot(ArimaxReadContext* context, ArimaxAttributes attributes) {
  if (context->common.record != nullptr) {  // a repeated root starts a new record
    specFreeArimaxSpec(arimaxRecordOf(context));
    context->common.record = nullptr;
    arimaxForgetPolynomials(context);
    context->currentInput = 0;
  }
  auto* record =
      static_cast<ArimaxSpecRecord*>(specAllocate(&context->common, sizeof(ArimaxSpecRecord)));
  if (record == nullptr) return kSpecHandlerNoMemory;
  record->header.pool = context->common.pool;
  record->header.kind = kSpecKindArimax;
  specInitSymbols(&record->header);
  record->ownsArrays = 1;
  context->common.record = &record->header;

  auto* estimation =
      static_cast<ArimaxEstimation*>(specAllocate(&context->common, sizeof(ArimaxEstimation)));
  auto* model = static_cast<ArimaxModel*>(specAllocate(&context->common, sizeof(ArimaxModel)));
  auto* series = static_cast<ArimaxSeries*>(specAllocate(&context->common, sizeof(ArimaxSeries)));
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
    if (!specKeywordIs(name, u"type")) return;
    const int32_t bits = specTrendCode(value.data(), static_cast<int64_t>(value.size()));
    header.predefinedBits |= static_cast<uint32_t>(bits);
  });
  return kSpecHandlerOk;
}

int32_t readArimaxTable(ArimaxReadContext* context, ArimaxAttributes attributes) {
  ArimaxModel* model = arimaxModelOf(context);
  if (model == nullptr || model->series == nullptr) return kSpecHandlerNoParent;
  ArimaxSeries& series = *model->series;
  ArimaxEstimation& estimation = *arimaxRecordOf(context)->estimation;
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
      series.muGiven = rtIsMissing(series.mu) ? 0 : 1;
    } else if (specKeywordIs(name, u"estMethod")) {
      readMethod(value, &estimation.method);
    } else if (specKeywordIs(name, u"parmSet")) {
      series.parmSet = isNotZero(arimaxNumber(context, value)) ? 1 : 0;
    } else if (specKeywordIs(name, u"noIntercept")) {
      series.noIntercept = isNotZero(arimaxNumber(context, value)) ? 1 : 0;
    } else if (specKeywordIs(name, u"noEst")) {
      storeByteOption(arimaxNumber(context, value), &estimation.noEst);
    }
  });
  return kSpecHandlerOk;
}

int32_t readEstimationOptions(ArimaxReadContext* context, ArimaxAttributes attributes) {
  ArimaxEstimation& estimation = *arimaxRecordOf(context)->estimation;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"method")) {
      readMethod(value, &estimation.method);
    } else if (specKeywordIs(name, u"noest")) {
      storeByteOption(arimaxNumber(context, value), &estimation.noEst);
    } else if (specKeywordIs(name, u"nols")) {
      storeByteOption(arimaxNumber(context, value), &estimation.noLs);
    } else if (specKeywordIs(name, u"nostable")) {
      storeByteOption(arimaxNumber(context, value), &estimation.noStable);
    } else if (specKeywordIs(name, u"maxiter")) {
      int32_t maxIter = 0;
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
  if (specAppendSymbol(&context->common, symbol, kSpecRoleDependent) == nullptr) {
    return kSpecHandlerNoMemory;
  }
  return kSpecHandlerOk;
}

using ElementReader = int32_t (*)(ArimaxReadContext* context, ArimaxAttributes attributes);

struct ElementEntry {
  std::u16string_view name;
  ElementReader read;
};

// The elements below the root; each needs the record.
constexpr ElementEntry kElements[] = {
    {u"ExtendedDescription", readExtendedDescription},
    {u"Predefined", readPredefined},
    {u"ARIMAXTable", readArimaxTable},
    {u"EstimationOptions", readEstimationOptions},
    {u"DependentInfo", readDependentInfo},
    {u"TransferFunction", specArimaxReadTransferFunction},
    {u"TFSpec", specArimaxReadTfSpec},
    {u"Transformation", specArimaxReadTransformation},
    {u"DelayDifference", specArimaxReadDelayDifference},
    {u"DifferenceOrder", specArimaxReadDifferenceOrder},
    {u"Filter", specArimaxReadFilter},
    {u"Polynomial", specArimaxReadPolynomial},
    {u"Coefficient", specArimaxReadCoefficient},
};

int32_t stopWith(ArimaxReadContext* context, int32_t status) {
  if (status == kSpecHandlerOk) return 0;
  context->common.status = status;
  return static_cast<int32_t>(kHostStatusStopParse);
}

}  // namespace

int32_t specArimaxStartElement(XmlHandlerBlock* block, void*, void*, void*, void*,
                               const char16_t* name, int64_t nameBytes, void*, void*, void*,
                               int64_t attributeCount, const XmlAttribute* const* attributes) {
  auto* context = reinterpret_cast<ArimaxReadContext*>(block);
  const std::u16string_view element = specUnits(name, nameBytes);
  const ArimaxAttributes list =
      attributes == nullptr || attributeCount <= 0
          ? ArimaxAttributes{}
          : ArimaxAttributes(attributes, static_cast<size_t>(attributeCount));
  if (element == u"ARIMAXSpec") return stopWith(context, readRoot(context, list));
  // Every other element, known or not, needs the root before it.
  if (context->common.record == nullptr) return stopWith(context, kSpecHandlerNoRecord);
  for (const ElementEntry& entry : kElements) {
    if (element == entry.name) return stopWith(context, entry.read(context, list));
  }
  return 0;
}

int32_t specArimaxEndElement(XmlHandlerBlock* block, void*, void*, void*, void*,
                             const char16_t* name, int64_t nameBytes) {
  auto* context = reinterpret_cast<ArimaxReadContext*>(block);
  if (specUnits(name, nameBytes) == u"TransferFunction") context->inTransferFunction = 0;
  return 0;
}
