// The parsed ARIMAXSpec record (an ARIMA model of a dependent series with transfer-function
// inputs) and its reader and free operation. The ARIMA engine, the model manager and the spec
// service exchange the record by pointer, so the layouts below are pinned field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "spec/spec_records.h"
#include "spec/xml_support.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// One factor polynomial as read: lags and values only; the engine forms the factor.
struct ArimaxPolynomial {
  int32_t coefficientCount;
  int32_t* degrees;      // coefficientCount lags (seasonal degrees already scaled)
  double* coefficients;  // coefficientCount values; missing where not given
};

// The dependent series.
struct ArimaxSeries {
  SpecTransform transform;         // all zero until a Transformation element
  SpecDifferencing* differencing;  // null when none
  uint8_t parmSet;
  uint8_t muGiven;
  uint8_t arGiven;  // set after the parse: some AR coefficient is not missing
  uint8_t maGiven;  // set after the parse: some MA coefficient is not missing
  uint8_t noIntercept;
  double mu;  // missing once an ARIMAXTable was read, 0.0 before
  double constValue;
  double errorVariance;  // missing once an ARIMAXTable was read, 0.0 before
  int32_t arCount;
  ArimaxPolynomial* ar;
  int32_t maCount;
  ArimaxPolynomial* ma;
};

// One transfer-function input.
struct ArimaxInput {
  SpecTransform transform;
  SpecDifferencing* differencing;  // null when none
  uint8_t complete;                // set after the parse when the next three are all set
  uint8_t constantGiven;           // numeratorPolyConstant given and not missing
  uint8_t numeratorGiven;          // set after the parse: some numerator coefficient given
  uint8_t denominatorGiven;        // set after the parse: some denominator coefficient given
  double numeratorConstant;        // missing when the TFSpec did not give it
  int32_t numeratorCount;
  ArimaxPolynomial* numerator;
  int32_t denominatorCount;
  ArimaxPolynomial* denominator;
};

struct ArimaxModel {
  ArimaxSeries* series;
  int32_t inputCount;   // from the TransferFunction element; 0 without one
  ArimaxInput* inputs;  // inputCount entries
};

// Estimation methods.
enum : int32_t {
  kArimaxMethodCls = 0,
  kArimaxMethodMl = 1,
  kArimaxMethodUls = 2,
};

struct ArimaxEstimation {
  int32_t method;  // default CLS
  uint8_t noEst;
  int32_t maxIter;  // default 50
  double delta;     // default 0.001
  uint8_t noStable;
  double converge;  // default 0.001
  double gridVal;   // default 0.005
  double singular;  // default 1e-7
  uint8_t noLs;
};

struct ArimaxSpecRecord {
  SpecHeader header;  // kind 2; body points at the ArimaxModel
  // Two places that other writers of the record may fill; the reader leaves them null and the
  // free operation releases what they hold (a single block, and a differencing record).
  void* extra;
  SpecDifferencing* extraDifferencing;
  ArimaxEstimation* estimation;
  int32_t ownsArrays;  // 1: the polynomials' degree and coefficient arrays belong to the record
};

TM_PIN_SIZE(ArimaxPolynomial, 24);
TM_PIN_OFFSET(ArimaxPolynomial, degrees, 8);
TM_PIN_OFFSET(ArimaxPolynomial, coefficients, 16);

TM_PIN_SIZE(SpecTransform, 24);
TM_PIN_OFFSET(ArimaxSeries, differencing, 24);
TM_PIN_OFFSET(ArimaxSeries, parmSet, 32);
TM_PIN_OFFSET(ArimaxSeries, muGiven, 33);
TM_PIN_OFFSET(ArimaxSeries, arGiven, 34);
TM_PIN_OFFSET(ArimaxSeries, maGiven, 35);
TM_PIN_OFFSET(ArimaxSeries, noIntercept, 36);
TM_PIN_OFFSET(ArimaxSeries, mu, 40);
TM_PIN_OFFSET(ArimaxSeries, constValue, 48);
TM_PIN_OFFSET(ArimaxSeries, errorVariance, 56);
TM_PIN_OFFSET(ArimaxSeries, arCount, 64);
TM_PIN_OFFSET(ArimaxSeries, ar, 72);
TM_PIN_OFFSET(ArimaxSeries, maCount, 80);
TM_PIN_OFFSET(ArimaxSeries, ma, 88);
TM_PIN_SIZE(ArimaxSeries, 96);

TM_PIN_OFFSET(ArimaxInput, differencing, 24);
TM_PIN_OFFSET(ArimaxInput, complete, 32);
TM_PIN_OFFSET(ArimaxInput, constantGiven, 33);
TM_PIN_OFFSET(ArimaxInput, numeratorGiven, 34);
TM_PIN_OFFSET(ArimaxInput, denominatorGiven, 35);
TM_PIN_OFFSET(ArimaxInput, numeratorConstant, 40);
TM_PIN_OFFSET(ArimaxInput, numeratorCount, 48);
TM_PIN_OFFSET(ArimaxInput, numerator, 56);
TM_PIN_OFFSET(ArimaxInput, denominatorCount, 64);
TM_PIN_OFFSET(ArimaxInput, denominator, 72);
TM_PIN_SIZE(ArimaxInput, 80);

TM_PIN_OFFSET(ArimaxModel, inputCount, 8);
TM_PIN_OFFSET(ArimaxModel, inputs, 16);
TM_PIN_SIZE(ArimaxModel, 24);

TM_PIN_OFFSET(ArimaxEstimation, noEst, 4);
TM_PIN_OFFSET(ArimaxEstimation, maxIter, 8);
TM_PIN_OFFSET(ArimaxEstimation, delta, 16);
TM_PIN_OFFSET(ArimaxEstimation, noStable, 24);
TM_PIN_OFFSET(ArimaxEstimation, converge, 32);
TM_PIN_OFFSET(ArimaxEstimation, gridVal, 40);
TM_PIN_OFFSET(ArimaxEstimation, singular, 48);
TM_PIN_OFFSET(ArimaxEstimation, noLs, 56);
TM_PIN_SIZE(ArimaxEstimation, 64);

TM_PIN_OFFSET(ArimaxSpecRecord, header, 0);
TM_PIN_OFFSET(ArimaxSpecRecord, extra, 144);
TM_PIN_OFFSET(ArimaxSpecRecord, extraDifferencing, 152);
TM_PIN_OFFSET(ArimaxSpecRecord, estimation, 160);
TM_PIN_OFFSET(ArimaxSpecRecord, ownsArrays, 168);
TM_PIN_SIZE(ArimaxSpecRecord, 176);

// The largest number of entries a declared count (inputs, factors, polynomials, coefficients)
// may ask for; a larger one is an invalid count, so a document cannot demand huge tables.
inline constexpr int32_t kArimaxMaxDeclaredCount = 1 << 20;

// Reads an ARIMAXSpec document of `textBytes` bytes in `encoding` into a record from `pool`.
// Seasonal polynomial degrees and seasonal differencing orders are multiplied by
// `seasonLength`. Clears *out first; gives 0 and the record (the caller frees it with
// specFreeArimaxSpec), kHostStatusNoMemory when no parser can be had, or kHostStatusInvalid when
// the text is not a valid ARIMAXSpec (nothing is stored then). A keyword value outside its
// list fails the read; the refusal, and each element or attribute the reader skips, is reported
// through `sink` when one is given.
int32_t specReadArimaxSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                           const void* text, int64_t textBytes, int32_t seasonLength,
                           ArimaxSpecRecord** out, HostMessageSink* sink = nullptr);

// Gives every part of the record back to its pool, then the record. Null is ignored.
void specFreeArimaxSpec(ArimaxSpecRecord* record);
