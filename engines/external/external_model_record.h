// What the external-model object hands its caller besides the framework's options: its own
// option codes, the names of the handed-in series' variables and the model record (option
// 100), whose estimate groups and variance sit at fixed byte offsets that the model manager
// reads. Shared by the engine and the manager (header only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "spec/ext_spec.h"
#include "tidemark/host/layout_pins.h"

// The object's own options (read only).
enum : int32_t {
  kExtOptionFitCriterion = 31,      // double: the selection statistic over the fit span
  kExtOptionHoldoutCriterion = 32,  // double: the same over the holdout
  kExtOptionModelRecord = 100,      // pointer: the ExtModelRecord (its address)
  kExtOptionCharacteristics = 103,  // int32: the characteristics word below
};

// Bits of the characteristics word: what the object's error model gives. Nothing in the
// manager's selection depends on them; they describe the model to whoever asks.
enum : int32_t {
  kExtHasStandardErrors = 1,   // the error model makes standard errors (not NONE)
  kExtEstimatesParameter = 2,  // it estimates an error-model parameter (rho)
  kExtRandomWalkErrors = 4,    // PERFECTAUTO
};

// Role of the handed-in series' variables (the dependent is kMoRoleDependent).
inline constexpr int32_t kExtRoleHandedIn = 3;
// The engine's names of the handed-in series.
inline constexpr char16_t kExtVarPredict[] = u":PREDICT:";
inline constexpr char16_t kExtVarStd[] = u":STD:";
inline constexpr char16_t kExtVarLower[] = u":LOWER:";
inline constexpr char16_t kExtVarUpper[] = u":UPPER:";
inline constexpr char16_t kExtVarError[] = u":ERROR:";

extern "C" {

// One estimate: the value, a word kept for a starting value (unused: missing), its standard
// error, t value and two-sided p value.
struct ExtEstimateGroup {
  double estimate;
  double start;
  double standardError;
  double tValue;
  double pValue;
};

// The fitted quantities of the object (zero after creation, filled by fit).
struct ExtModelRecord {
  ExtSpecBody spec;  // the specification in force (its method as used)
  int32_t method;    // the error model used (unknown codes become NONE)
  int32_t estimatedParameters;
  int64_t observations;  // the dependent's values in the window (before the lead)
  int64_t fitCount;      // positions of the fit span
  int64_t errorCount;    // errors the error model was estimated from
  double meanError;      // the mean of those errors (missing without any)
  double sumSquaredErrors;
  uint8_t reserved[56];
  ExtEstimateGroup first;  // byte 1096: the error model's parameter (rho) when estimated
  double reserved2;
  ExtEstimateGroup second;  // byte 1144: a second parameter (none of the models has one)
  uint8_t reserved3[16];
  double variance;  // byte 1200: the innovation variance sigma^2 (missing without a model)
};

}  // extern "C"

TM_PIN_OFFSET(ExtModelRecord, first, 1096);
TM_PIN_OFFSET(ExtModelRecord, second, 1144);
TM_PIN_OFFSET(ExtModelRecord, variance, 1200);
