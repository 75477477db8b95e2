// The ARIMAXSpec reader's entry, its checks after the parse and the free operation of the
// record. The element handlers that build the record live in arimax_spec_handlers.cpp; the
// common reading procedure (parse, check, free on failure, hand out) is specRunReader.
#include "spec/arimax_spec.h"

#include <span>

#include "runtime/missing.h"
#include "spec/arimax_spec_reading.h"

namespace {

int32_t ignoreAuxiliary(XmlHandlerBlock*) { return 0; }

void freeRecord(SpecHeader* header) {
  specFreeArimaxSpec(reinterpret_cast<ArimaxSpecRecord*>(header));
}

std::span<const ArimaxPolynomial> polynomialsOf(const ArimaxPolynomial* array, int32_t count) {
  if (array == nullptr || count <= 0) return {};
  return {array, static_cast<size_t>(count)};
}

// True when some coefficient of some polynomial of the list has a value.
bool anyCoefficientGiven(const ArimaxPolynomial* array, int32_t count) {
  for (const ArimaxPolynomial& polynomial : polynomialsOf(array, count)) {
    if (polynomial.coefficients == nullptr) continue;
    for (int32_t i = 0; i < polynomial.coefficientCount; ++i) {
      if (!rtIsMissing(polynomial.coefficients[i])) return true;
    }
  }
  return false;
}

// After a parse without failure: one DependentInfo plus one TFSpec per declared input, then
// the flags that say which parameters the document fixes.
int32_t checkRecord(SpecReadContext* common) {
  auto* record = reinterpret_cast<ArimaxSpecRecord*>(common->record);
  auto* model = static_cast<ArimaxModel*>(record->header.body);
  if (model->series == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  if (record->header.symbolCount - 1 != model->inputCount) {
    return static_cast<int32_t>(kHostStatusInvalid);
  }
  ArimaxSeries& series = *model->series;
  series.arGiven = anyCoefficientGiven(series.ar, series.arCount) ? 1 : 0;
  series.maGiven = anyCoefficientGiven(series.ma, series.maCount) ? 1 : 0;
  if (model->inputs != nullptr) {
    for (ArimaxInput& input : std::span(model->inputs, static_cast<size_t>(model->inputCount))) {
      // Derived as for the series' AR and MA lists, so that `complete` says whether the
      // document fixes the input's whole transfer function.
      input.numeratorGiven = anyCoefficientGiven(input.numerator, input.numeratorCount) ? 1 : 0;
      input.denominatorGiven =
          anyCoefficientGiven(input.denominator, input.denominatorCount) ? 1 : 0;
      input.complete =
          input.constantGiven != 0 && input.numeratorGiven != 0 && input.denominatorGiven != 0 ? 1
                                                                                               : 0;
    }
  }
  return 0;
}

}  // namespace

void specArimaxFreeDifferencing(HostPool* pool, SpecDifferencing* differencing) {
  if (differencing == nullptr) return;
  specRelease(pool, differencing->orders);
  specRelease(pool, differencing);
}

void specArimaxFreePolynomials(HostPool* pool, ArimaxPolynomial* polynomials, int32_t count,
                               bool ownsArrays) {
  if (polynomials == nullptr) return;
  if (ownsArrays) {
    for (const ArimaxPolynomial& polynomial : polynomialsOf(polynomials, count)) {
      specRelease(pool, polynomial.degrees);
      specRelease(pool, polynomial.coefficients);
    }
  }
  specRelease(pool, polynomials);
}

void specArimaxFreeInputs(HostPool* pool, ArimaxInput* inputs, int32_t count, bool ownsArrays) {
  if (inputs == nullptr) return;
  if (count > 0) {
    for (ArimaxInput& input : std::span(inputs, static_cast<size_t>(count))) {
      specArimaxFreeDifferencing(pool, input.differencing);
      specArimaxFreePolynomials(pool, input.numerator, input.numeratorCount, ownsArrays);
      specArimaxFreePolynomials(pool, input.denominator, input.denominatorCount, ownsArrays);
    }
  }
  specRelease(pool, inputs);
}

void specFreeArimaxSpec(ArimaxSpecRecord* record) {
  if (record == nullptr) return;
  HostPool* pool = record->header.pool;
  const bool ownsArrays = record->ownsArrays != 0;
  specRelease(pool, record->header.label);
  if (record->header.symbolsNext != nullptr) specFreeSymbols(&record->header);
  specRelease(pool, record->estimation);
  if (auto* model = static_cast<ArimaxModel*>(record->header.body)) {
    if (ArimaxSeries* series = model->series) {
      specArimaxFreeDifferencing(pool, series->differencing);
      specArimaxFreePolynomials(pool, series->ar, series->arCount, ownsArrays);
      specArimaxFreePolynomials(pool, series->ma, series->maCount, ownsArrays);
      specRelease(pool, series);
    }
    specArimaxFreeInputs(pool, model->inputs, model->inputCount, ownsArrays);
    specRelease(pool, model);
  }
  specRelease(pool, record->extra);
  specArimaxFreeDifferencing(pool, record->extraDifferencing);
  specRelease(pool, record);
}

int32_t specReadArimaxSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                           const void* text, int64_t textBytes, int32_t seasonLength,
                           ArimaxSpecRecord** out, HostMessageSink* sink) {
  if (out != nullptr) *out = nullptr;
  if (support == nullptr || pool == nullptr || out == nullptr) {
    return static_cast<int32_t>(kHostStatusInvalid);
  }
  ArimaxReadContext context{};
  context.common.handlers.auxiliary = ignoreAuxiliary;
  context.common.handlers.startElement = specArimaxStartElement;
  context.common.handlers.endElement = specArimaxEndElement;
  context.common.support = support;
  context.common.pool = pool;
  context.common.sink = sink;
  context.common.document = u"ARIMAXSpec";
  context.seasonLength = seasonLength;
  context.filterType = kArimaxFilterAr;
  context.polynomialType = kArimaxPolynomialSimple;

  SpecHeader* header = nullptr;
  const int32_t status =
      specRunReader(&context.common, encoding, text, textBytes, freeRecord, checkRecord, &header);
  // The array of a Filter that fitted no list belongs to the read alone.
  specArimaxFreePolynomials(pool, context.detachedArray, context.detachedCount, true);
  if (status == 0) *out = reinterpret_cast<ArimaxSpecRecord*>(header);
  return status;
}
