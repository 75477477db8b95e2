// What callers of the combination model object exchange with it beyond the framework's options:
// the method, test and standard-error codes, the creation record, the engine's option codes and
// the source attributes. Header-only; the model manager and the score evaluator include it.
//
// A caller creates the object from a CombineCreateRecord (interface block word 3), adds the
// dependent (role 0x101) and one variable of role 3 per source (each bound to a symbol of kind
// 3 named after the source), attaches the actual values to the dependent and each source's
// predictions to its variable, hands each source's errors and standard errors through the
// auxiliary windows (words 28 and 29, kinds 0 and 1) and its attributes through word 10, sets
// the spans (options 48 to 51), then prepares (12), fits (13: the weights over the fit span)
// and forecasts (14: the combined series 0 predicted, 1 errors, 2 standard errors, 3 upper,
// 4 lower through words 15 and 16). Prepare mode 1 takes the weights of attribute 12 as they are.
#pragma once

#include <cstdint>

#include "framework/model_object.h"
#include "framework/variable_store.h"
#include "tidemark/host/layout_pins.h"

// Weight methods, encompassing tests and standard-error modes (the spec service's codes).
enum : int32_t {
  kCombineAverage = 0,
  kCombineUserDefined = 1,
  kCombineAicc = 2,
  kCombineOls = 3,
  kCombineErls = 4,
  kCombineNrls = 5,
  kCombineNerls = 6,
  kCombineRankWeight = 7,
  kCombineRmseWeight = 8,
  kCombineLad = 9,
};
enum : int32_t { kEncompassNone = 0, kEncompassHln = 1, kEncompassOls = 2, kEncompassDsep = 3 };
enum : int32_t { kCombineStderrDiagonal = 0, kCombineStderrEstimatedCorrelation = 1 };

// Prepare modes.
enum : int32_t {
  kCombineModeEstimate = 0,  // the method estimates the weights (fit)
  kCombineModeGiven = 1,     // the weights of attribute 12 as they are, no fit
  kCombineModeStart = 2,     // attribute 12 starts the estimation (every method reaches its
                             // optimum from any start, so the start changes nothing)
};

// Prepare's status when the object holds a holdout span (option 49 gives its length).
inline constexpr int32_t kCombinePreparedWithHoldout = 3;

// The creation record (interface block word 3's specification argument), 56 bytes.
struct CombineCreateRecord {
  int32_t weightMethod;
  int32_t encompassTest;
  int32_t missingMode;
  int32_t stderrMode;
  double horizonMissPct;
  double missPct;
  double encompassSignificance;  // 0.05 when not in (0, 1)
  int32_t sourceCount;
  int32_t tau;
  int32_t criterion;
  uint8_t scoring;  // 1: forecasts only, from given weights
  uint8_t reserved[3];
};

// Engine options (words 3 and 4) besides the framework's.
enum CombineOption : int32_t {
  kCombineOptionFitCriterion = 31,      // get: double, the criterion over the fit span
  kCombineOptionHoldoutCriterion = 32,  // get: double, over the holdout (the fit span without)
  kCombineOptionComponentTables = 40,
  kCombineOptionInformation = 100,      // get: const CombineCreateRecord*, the record the object
                                        // was made from (its fourth int32 the standard-error
                                        // mode)   // set: byte, 1 keeps the demand-record table of an
                                        // intermittent combination (option 125)
  kCombineOptionRestart = 102,          // set: int32 0 combines the sources as given (no test)
  kCombineOptionAicc = 105,             // set: CombineAiccOptions
  kCombineOptionKeptCount = 106,        // get: int32, the sources kept
  kCombineOptionWeightsAddress = 104,   // get: const double*, the weights per source (order
                                        // added, 0 when dropped), valid until the next reset
  kCombineOptionParameters = 107,       // get: int32, the estimated weights
  kCombineOptionKeptIndices = 108,      // get: int32 per kept source, its index (order added)
  kCombineOptionLad = 110,              // set: CombineLadOptions
  kCombineOptionRestricted = 111,       // set: int32, the Hessian type of ERLS/NRLS/NERLS
                                        // (0 exact, 1 finite differences)
  kCombineOptionIntervalLengths = 116,  // set: pointer to the demand records' interval lengths
  kCombineOptionDemandBase = 117,       // set: double, the demand base
  kCombineOptionWeights = 118,          // get: double per source (order added), 0 when dropped
  kCombineOptionCorrelation = 119,      // set: pointer to the sources' error correlations
                                        // (k x k, row by row); get: the estimated ones
  kCombineOptionDemandRecords = 121,    // set: int64, the demand records
  kCombineOptionFitRecords = 122,       // set: int64, those of the fit span
  kCombineOptionLeadRecords = 123,      // set: int64, those after the holdout
  kCombineOptionHoldoutRecords = 124,   // set: int64, those of the holdout
  kCombineOptionDemandTable = 125,      // get: CombineDemandTable (after a run with option 40)
};

// Source attributes (word 10: variable, attribute, pointer to the value).
enum : int32_t {
  kCombineAttributeAicc = 10,        // double: the source's AICC (the AICC method's weights)
  kCombineAttributeParameters = 11,  // int32: the source's parameter count
  kCombineAttributeWeight = 12,      // double: the user's (or a stored) weight
};

// Auxiliary window kinds (words 28 and 29).
enum : int32_t { kCombineAuxErrors = 0, kCombineAuxStandardErrors = 1 };

// Method options, as the combination's settings give them.
// AICC (option 105): which sources take part and how sharply the weights follow the AICC. The
// weights are the tempered Akaike weights w_i proportional to exp(-lambda (AICC_i - min AICC) / 2)
// (lambda 1, or missing or not above 0: the Akaike weights). `select` keeps every source (ALL),
// those whose weight is at least `value` (ABSWGT; the best always stays), the best `value`
// percent of the sources by AICC, at least one (BESTPCT), or the best `value` sources (BESTN);
// the others are dropped (not kept) and the weights of the kept ones scaled to sum to 1. A
// missing or unusable `value` keeps every source. The caller sets `select` to ALL outside the
// selection pass, where the sources are the ones the selection kept.
enum : int32_t {
  kCombineAiccAll = 0,
  kCombineAiccAbsoluteWeight = 1,
  kCombineAiccBestPercent = 2,
  kCombineAiccBestCount = 3,
};
struct CombineAiccOptions {
  int32_t select;
  int32_t reserved;
  double value;
  double lambda;
};
// LAD (option 110): the weights minimise the sum (L1) or the largest (LINF, minimax) of the
// fit span's absolute errors (ABS), absolute percentage errors |e_t| / |y_t| (APE, positions
// with y_t = 0 left out) or relative absolute errors |e_t| / |y_t - y_t-1|, against the naive
// forecast's error (RAE, positions without a previous value or with a zero naive error left
// out); no intercept, no restriction; solved exactly as a linear program.
enum : int32_t { kCombineLadL1 = 0, kCombineLadMinimax = 1 };
enum : int32_t { kCombineLadAbsolute = 0, kCombineLadPercentage = 1, kCombineLadRelative = 2 };
struct CombineLadOptions {
  int32_t objectiveType;
  int32_t errorType;
};

// The demand-record table of a combination of intermittent sources (get option 125, kept when
// option 40 was set to 1 before the run; without it, or without demand records, the get is
// refused): per demand record of the reference source, its region, last position, interval
// length, the actual demand size (value less the base) and the combined size (interval length
// times the combined rate less the base; missing when a value is). The rows stay valid until
// the object is reset, prepared again or destroyed.
enum : int32_t { kCombineRecordFit = 0, kCombineRecordHoldout = 1, kCombineRecordLead = 2 };
struct CombineDemandRow {
  int32_t record;
  int32_t region;
  int64_t lastPosition;
  double intervalLength;
  double actualSize;
  double combinedSize;
};
struct CombineDemandTable {
  int64_t count;
  const CombineDemandRow* rows;
};

// Engine statuses besides the framework's, and the detail codes of option 21.
enum : int32_t {
  kCombineDetailUnexpected = 0,
  kCombineDetailUnstable = -1,
  kCombineDetailSoftware = -2,
  kCombineDetailInvalid = -3,
  kCombineDetailNotSupported = -4,
  kCombineDetailSolverFailed = -7,
  kCombineDetailIncomplete = -9,
  kCombineDetailNoY = -8,
  kCombineDetailNoObservations = -11,
  kCombineDetailNegativeVariance = -13,
};

// The table words the framework leaves to the engine, in the engine's signatures.
// Word 10: sets attribute 10, 11 or 12 of a source variable from the value at `value`.
typedef int32_t (*CombineSetAttributeOp)(ModelObject* object, MoVariable* variable,
                                         int32_t attribute, const void* value);
// Word 28: a buffer of `window->count` values of the auxiliary series `kind` (0 errors, 1
// standard errors) of a source, filled with missing values, into window->data. Word 29 commits
// what the caller wrote into it.
typedef int32_t (*CombineAuxWindowOp)(ModelObject* object, MoVariable* variable, int32_t kind,
                                      MoVariableWindow* window);

inline int32_t combineSetAttribute(ModelObject* object, MoVariable* variable, int32_t attribute,
                                   const void* value) {
  return reinterpret_cast<CombineSetAttributeOp>(reinterpret_cast<void (*)()>(
      object->operations->reserved10))(object, variable, attribute, value);
}
inline int32_t combineAuxWindow(ModelObject* object, MoVariable* variable, int32_t kind,
                                MoVariableWindow* window) {
  return reinterpret_cast<CombineAuxWindowOp>(
      reinterpret_cast<void (*)()>(object->operations->reserved28))(object, variable, kind, window);
}
inline int32_t combineCommitAuxWindow(ModelObject* object, MoVariable* variable, int32_t kind,
                                      MoVariableWindow* window) {
  return reinterpret_cast<CombineAuxWindowOp>(
      reinterpret_cast<void (*)()>(object->operations->reserved29))(object, variable, kind, window);
}

TM_PIN_SIZE(CombineCreateRecord, 56);
TM_PIN_SIZE(CombineAiccOptions, 24);
TM_PIN_OFFSET(CombineAiccOptions, value, 8);
TM_PIN_OFFSET(CombineAiccOptions, lambda, 16);
TM_PIN_SIZE(CombineLadOptions, 8);
TM_PIN_SIZE(CombineDemandRow, 40);
TM_PIN_OFFSET(CombineCreateRecord, horizonMissPct, 16);
TM_PIN_OFFSET(CombineCreateRecord, sourceCount, 40);
TM_PIN_OFFSET(CombineCreateRecord, scoring, 52);
