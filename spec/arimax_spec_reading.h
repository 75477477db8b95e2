// What the ARIMAXSpec reader's files share: the reading context of one parse, the attribute and
// number helpers of the element readers, the readers of the elements that build the series' and
// inputs' parts, and the operations that give parts of a record back to its pool (used when a
// later element replaces a part, and by the free operation).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "spec/arimax_spec.h"
#include "spec/spec_records.h"

// Filter types: which polynomial list a Filter element fills.
enum : int32_t {
  kArimaxFilterAr = 0,
  kArimaxFilterMa = 1,
  kArimaxFilterNumerator = 2,
  kArimaxFilterDenominator = 3,
};

// Polynomial types: seasonal degrees are multiplied by the season length.
enum : int32_t {
  kArimaxPolynomialSimple = 0,
  kArimaxPolynomialSeasonal = 1,
};

// The state of one read. Starts with the common part, so the handler block the parser passes
// to the handlers is this context. Zero-initialised before each read.
struct ArimaxReadContext {
  SpecReadContext common;
  int32_t seasonLength;
  int32_t inTransferFunction;      // set by a TransferFunction start, cleared by its end
  int32_t currentInput;            // index of the last TFSpec
  int32_t filterType;              // persists until a Filter names another type
  int32_t polynomialType;          // persists until a Polynomial names another type
  ArimaxPolynomial* currentArray;  // the array of the last Filter (null for zero entries)
  int32_t currentArrayCount;
  ArimaxPolynomial* currentPolynomial;  // the entry of the last Polynomial
  // The array of a Filter that fits no list (e.g. NUMERATOR outside a TransferFunction): its
  // Polynomial and Coefficient elements still fill it, and the reader gives it back when the
  // next Filter comes or the read ends.
  ArimaxPolynomial* detachedArray;
  int32_t detachedCount;
};

// The record under construction, or null before the root element.
inline ArimaxSpecRecord* arimaxRecordOf(ArimaxReadContext* context) {
  return reinterpret_cast<ArimaxSpecRecord*>(context->common.record);
}

// ---- Attribute and number helpers of the element readers ----

using ArimaxAttributes = std::span<const XmlAttribute* const>;

// Visits each attribute as (name, value) views, in document order.
template <typename Visit>
inline void arimaxForEachAttribute(ArimaxAttributes attributes, Visit visit) {
  for (const XmlAttribute* attribute : attributes) {
    if (attribute != nullptr) visit(specAttributeName(attribute), specAttributeValue(attribute));
  }
}

inline double arimaxNumber(const ArimaxReadContext* context, std::u16string_view value) {
  return specParseNumber(context->common.support, value.data(), static_cast<int64_t>(value.size()));
}

// An integer attribute: the number truncated toward zero. False when the value is unreadable
// (missing) or outside the 32-bit range: such a value must not become a size, index or lag.
inline bool arimaxInteger(double value, int32_t* out) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;  // also false for missing
  *out = static_cast<int32_t>(value);
  return true;
}

// A declared count: an integer from 0 to kArimaxMaxDeclaredCount.
inline bool arimaxCount(double value, int32_t* out) {
  int32_t count = 0;
  if (!arimaxInteger(value, &count) || count < 0 || count > kArimaxMaxDeclaredCount) return false;
  *out = count;
  return true;
}

// A lag written relative to the season length when `seasonal`; false when it leaves 32 bits.
inline bool arimaxLag(int32_t value, bool seasonal, int32_t seasonLength, int32_t* out) {
  const int64_t lag = seasonal ? int64_t{value} * seasonLength : int64_t{value};
  if (lag < INT32_MIN || lag > INT32_MAX) return false;
  *out = static_cast<int32_t>(lag);
  return true;
}

inline void* arimaxAllocateArray(ArimaxReadContext* context, int32_t count, size_t entryBytes) {
  return specAllocate(&context->common, int64_t{count} * static_cast<int64_t>(entryBytes));
}

inline ArimaxModel* arimaxModelOf(ArimaxReadContext* context) {
  return static_cast<ArimaxModel*>(arimaxRecordOf(context)->header.body);
}

// The input of the last TFSpec, or null when the input table does not hold it.
inline ArimaxInput* arimaxCurrentInput(ArimaxReadContext* context) {
  ArimaxModel* model = arimaxModelOf(context);
  if (model == nullptr || model->inputs == nullptr) return nullptr;
  if (context->currentInput < 0 || context->currentInput >= model->inputCount) return nullptr;
  return &model->inputs[context->currentInput];
}

inline bool arimaxOwnsArrays(ArimaxReadContext* context) {
  return arimaxRecordOf(context)->ownsArrays != 0;
}

// Forgets the Filter and Polynomial the next elements would fill (their owner is going away).
inline void arimaxForgetPolynomials(ArimaxReadContext* context) {
  context->currentArray = nullptr;
  context->currentArrayCount = 0;
  context->currentPolynomial = nullptr;
}

// ---- Handlers and element readers ----

int32_t specArimaxStartElement(XmlHandlerBlock* block, void*, void*, void*, void*,
                               const char16_t* name, int64_t nameBytes, void*, void*, void*,
                               int64_t attributeCount, const XmlAttribute* const* attributes);
int32_t specArimaxEndElement(XmlHandlerBlock* block, void*, void*, void*, void*,
                             const char16_t* name, int64_t nameBytes);

// Readers of the elements below the root that build the series' and inputs' parts. Each gives
// a handler status (0 to go on).
int32_t specArimaxReadTransferFunction(ArimaxReadContext* context, ArimaxAttributes attributes);
int32_t specArimaxReadTfSpec(ArimaxReadContext* context, ArimaxAttributes attributes);
int32_t specArimaxReadTransformation(ArimaxReadContext* context, ArimaxAttributes attributes);
int32_t specArimaxReadDelayDifference(ArimaxReadContext* context, ArimaxAttributes attributes);
int32_t specArimaxReadDifferenceOrder(ArimaxReadContext* context, ArimaxAttributes attributes);
int32_t specArimaxReadFilter(ArimaxReadContext* context, ArimaxAttributes attributes);
int32_t specArimaxReadPolynomial(ArimaxReadContext* context, ArimaxAttributes attributes);
int32_t specArimaxReadCoefficient(ArimaxReadContext* context, ArimaxAttributes attributes);

// Give parts back to `pool`; null parts are ignored. `ownsArrays` says whether the polynomials'
// degree and coefficient arrays go back too.
void specArimaxFreeDifferencing(HostPool* pool, SpecDifferencing* differencing);
void specArimaxFreePolynomials(HostPool* pool, ArimaxPolynomial* polynomials, int32_t count,
                               bool ownsArrays);
void specArimaxFreeInputs(HostPool* pool, ArimaxInput* inputs, int32_t count, bool ownsArrays);
