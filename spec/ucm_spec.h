// The UCMSpec reader: turns an unobserved components specification document into a
// UcmSpecRecord (the common header whose body is a UcmModel with its UcmComponents). The
// unobserved components engine, the model manager and the spec service exchange these records
// by pointer, so every layout is pinned below; reserved areas belong to the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "spec/spec_records.h"
#include "spec/xml_support.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// Table sizes of the components the reader fills.
inline constexpr int32_t kUcmMaxSeasons = 3;
inline constexpr int32_t kUcmMaxBlockSeasons = 5;
inline constexpr int32_t kUcmMaxCycles = 50;
inline constexpr int64_t kUcmIndependentBytes = 80;

// Bounds the reader applies to starting values.
inline constexpr double kUcmVarianceFloor = 1e-6;
inline constexpr double kUcmDampingCeiling = 0.999;
inline constexpr double kUcmCycleDampingFloor = 1e-6;
inline constexpr double kUcmAutoregDampingFloor = -0.999;

struct UcmSeason {
  int32_t length;
  double variance;   // missing when not given
  uint8_t nonDummy;  // 1 when a type other than "DUMMY" was given
  uint8_t fixed;
  uint8_t given;
};

struct UcmBlockSeason {
  int32_t length;
  int32_t blockSize;
  int32_t offset;
  double variance;
  uint8_t nonDummy;
  uint8_t fixed;
  uint8_t given;
};

struct UcmCycle {
  uint64_t reserved;  // not set by the reader
  double period;
  double damping;
  double variance;
  uint8_t fixedDamping;
  uint8_t fixedPeriod;
  uint8_t fixedVariance;
  uint8_t dampingAdmissible;  // 0 for a fixed damping factor of absolute value 1 or more
  uint8_t dampingGiven;
  uint8_t periodGiven;
  uint8_t varianceGiven;
  uint8_t noneGiven;  // neither damping factor nor variance given
};

// One factor of the dependent-lag polynomial: termCount lags with their coefficients. The
// same layout as the ARIMA reader's factor polynomials.
struct UcmLagFactor {
  int32_t termCount;
  int32_t* degrees;
  double* coefficients;
};

struct UcmComponents {
  int32_t numIndependent;
  int32_t independentCount;  // numIndependent, copied after the parse
  uint8_t reserved8[24];
  uint8_t* independents;  // independentCount zero-filled 80-byte records for the engine
  uint8_t optionA;
  uint8_t optionB;
  uint8_t optionC;
  uint8_t reserved43[61];
  double dtolEstimate;
  double dtolForecast;
  uint8_t reserved120[34];

  uint8_t irregularPresent;
  double irregularVariance;
  uint8_t irregularFixed;
  uint8_t irregularGiven;
  uint8_t reserved170[78];

  uint8_t levelPresent;
  double levelVariance;
  uint8_t levelFixed;
  uint8_t levelGiven;
  uint8_t slopePresent;
  double slopeVariance;
  uint8_t slopeFixed;
  uint8_t slopeGiven;

  uint8_t autoregPresent;
  double autoregDamping;
  double autoregVariance;
  uint8_t autoregFixedDamping;
  uint8_t autoregFixedVariance;
  uint8_t autoregDampingGiven;
  uint8_t autoregVarianceGiven;
  uint8_t autoregStationary;  // 0 only for a fixed damping factor of absolute value 1 or more
  uint8_t reserved309[11];

  uint8_t lagsPresent;
  uint8_t lagsFixed;
  int32_t lagFactorCount;
  UcmLagFactor* lagFactors;
  int32_t lagOrder;        // the sum of the factors' last degrees once read
  uint8_t lagsAllMissing;  // no FilterTerm gave a coefficient

  int32_t seasonCount;
  UcmSeason* seasons;  // kUcmMaxSeasons entries
  uint8_t reserved360[16];
  int32_t blockSeasonCount;
  UcmBlockSeason* blockSeasons;  // kUcmMaxBlockSeasons entries
  uint8_t reserved392[16];
  int32_t cycleCount;
  UcmCycle* cycles;  // kUcmMaxCycles entries
};

struct UcmModel {
  int32_t transformCount;          // 1 plus the number of inputs
  SpecTransform* transforms;       // entry 0 the dependent, entry k the k-th input
  int32_t differencingCount;       // the number of inputs
  SpecDifferencing* differencing;  // entry k - 1 for the k-th input
  uint8_t reserved32[64];
  UcmComponents* components;
};

struct UcmSpecRecord {
  SpecHeader header;  // kind 3; body points at a UcmModel
};

// Reads a UCMSpec document of textBytes bytes in `encoding` (25 for UTF-16). Gives 0 and stores
// the record (owned by the caller, freed with specFreeUcmSpec) in *out; kHostStatusNoMemory when
// no parser can be had; kHostStatusInvalid when the text is not a valid UCMSpec document;
// kSpecReadNoMemory (-1) when the table of independents cannot be allocated. *out is written
// only on success. A keyword value outside its list fails the read; the refusal, and each
// element or attribute the reader skips, is reported through `sink` when one is given.
int32_t specReadUcmSpec(const XmlSupport* support, HostPool* pool, int32_t encoding,
                        const void* text, int64_t textBytes, UcmSpecRecord** out,
                        HostMessageSink* sink = nullptr);

// Gives every part of the record back to its pool, then the record. Null is ignored.
void specFreeUcmSpec(UcmSpecRecord* record);

TM_PIN_SIZE(UcmSeason, 24);
TM_PIN_OFFSET(UcmSeason, variance, 8);
TM_PIN_OFFSET(UcmSeason, given, 18);
TM_PIN_SIZE(UcmBlockSeason, 32);
TM_PIN_OFFSET(UcmBlockSeason, offset, 8);
TM_PIN_OFFSET(UcmBlockSeason, variance, 16);
TM_PIN_OFFSET(UcmBlockSeason, given, 26);
TM_PIN_SIZE(UcmCycle, 40);
TM_PIN_OFFSET(UcmCycle, period, 8);
TM_PIN_OFFSET(UcmCycle, variance, 24);
TM_PIN_OFFSET(UcmCycle, fixedDamping, 32);
TM_PIN_OFFSET(UcmCycle, noneGiven, 39);
TM_PIN_SIZE(UcmLagFactor, 24);
TM_PIN_OFFSET(UcmLagFactor, degrees, 8);
TM_PIN_OFFSET(UcmLagFactor, coefficients, 16);

TM_PIN_OFFSET(UcmComponents, independentCount, 4);
TM_PIN_OFFSET(UcmComponents, independents, 32);
TM_PIN_OFFSET(UcmComponents, optionA, 40);
TM_PIN_OFFSET(UcmComponents, optionC, 42);
TM_PIN_OFFSET(UcmComponents, dtolEstimate, 104);
TM_PIN_OFFSET(UcmComponents, dtolForecast, 112);
TM_PIN_OFFSET(UcmComponents, irregularPresent, 154);
TM_PIN_OFFSET(UcmComponents, irregularVariance, 160);
TM_PIN_OFFSET(UcmComponents, irregularGiven, 169);
TM_PIN_OFFSET(UcmComponents, levelPresent, 248);
TM_PIN_OFFSET(UcmComponents, levelVariance, 256);
TM_PIN_OFFSET(UcmComponents, levelGiven, 265);
TM_PIN_OFFSET(UcmComponents, slopePresent, 266);
TM_PIN_OFFSET(UcmComponents, slopeVariance, 272);
TM_PIN_OFFSET(UcmComponents, slopeGiven, 281);
TM_PIN_OFFSET(UcmComponents, autoregPresent, 282);
TM_PIN_OFFSET(UcmComponents, autoregDamping, 288);
TM_PIN_OFFSET(UcmComponents, autoregVariance, 296);
TM_PIN_OFFSET(UcmComponents, autoregFixedDamping, 304);
TM_PIN_OFFSET(UcmComponents, autoregStationary, 308);
TM_PIN_OFFSET(UcmComponents, lagsPresent, 320);
TM_PIN_OFFSET(UcmComponents, lagFactorCount, 324);
TM_PIN_OFFSET(UcmComponents, lagFactors, 328);
TM_PIN_OFFSET(UcmComponents, lagOrder, 336);
TM_PIN_OFFSET(UcmComponents, lagsAllMissing, 340);
TM_PIN_OFFSET(UcmComponents, seasonCount, 344);
TM_PIN_OFFSET(UcmComponents, seasons, 352);
TM_PIN_OFFSET(UcmComponents, blockSeasonCount, 376);
TM_PIN_OFFSET(UcmComponents, blockSeasons, 384);
TM_PIN_OFFSET(UcmComponents, cycleCount, 408);
TM_PIN_OFFSET(UcmComponents, cycles, 416);
TM_PIN_SIZE(UcmComponents, 424);

TM_PIN_OFFSET(UcmModel, transforms, 8);
TM_PIN_OFFSET(UcmModel, differencingCount, 16);
TM_PIN_OFFSET(UcmModel, differencing, 24);
TM_PIN_OFFSET(UcmModel, components, 96);
TM_PIN_SIZE(UcmModel, 104);
TM_PIN_OFFSET(UcmSpecRecord, header, 0);
