// The diagnosis engine's binary interface: the records a caller hands a diagnosis session (its
// creation settings, the variable and event providers, the adjustment list, the six option
// blocks), the session object with its operation table, and what the session hands back (the
// summary, the model information). Callers in other modules see only these records; the state
// behind a session is the diagnosis' own (diagnose/session_state.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "interval/time_interval.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

struct DiagSession;
struct DiagSessionState;
struct HostThreadPool;

// Statuses of the session operations.
enum : int32_t {
  kDgOk = 0,
  kDgNoMemory = -1,
  kDgLockFailed = -2,
  kDgBadArgument = -3,  // also: an unknown option or result id
  kDgRefused = -4,      // refused in the current state (busy, wrong size)
  kDgTrapped = -6,      // a trap (-995 recorded) or a task the pool reported failed (-504)
  kDgFailed = -7,       // a family or body failure
  kDgNotPrepared = -8,
  kDgAlreadyDiagnosed = 3,
  kDgPositiveStatus = 4,
  kDgEndedEarly = 5,  // ended early with a reported warning or error
};

// Statuses inside the diagnosis (bodies, families, tasks).
enum : int32_t {
  kDgsNotEnoughData = -2,
  kDgsTooFewForBack = -80,
  kDgsCandidateUnfit = -500,
  kDgsNoUsableMethod = -503,
  kDgsTaskFailed = -504,  // the thread pool reported the task failed
  kDgsFatal = -900,       // at or below: the whole session stops
  kDgsOutOfMemory = -991,
  kDgsBadArguments = -992,
  kDgsNoThreadPool = -993,
  kDgsNoResult = -994,
  kDgsTrap = -995,
  kDgsCancelled = -9999,
};

// Family bits (summary, queries) and task bits (the prepared task mask).
enum : int32_t {
  kDgFamilyIdm = 1,
  kDgFamilyEsm = 2,
  kDgFamilyArima = 4,
  kDgFamilyArimax = 8,  // ARIMA with regressors
  kDgFamilyUcm = 16,
};
enum : int32_t {
  kDgTaskIdm = 0x80,
  kDgTaskEsm = 0x40,
  kDgTaskArima = 0x20,
  kDgTaskArimax = 0x10,
  kDgTaskUcm = 0x08,
  kDgTaskStationarity = 0x04,
};

// Option identifiers of dgSetOption / dgGetResult.
enum : int32_t {
  kDgOptionThreadPool = 0,
  kDgOptionMessageFilter = 1,
  kDgOptionUnitRoot = 4,
  kDgOptionTransform = 5,
  kDgOptionEsm = 6,
  kDgOptionIdm = 7,
  kDgOptionArima = 8,
  kDgOptionUcm = 9,
  kDgOptionAdjustments = 11,
  kDgResultTransform = 12,  // 12..18: the session tables
  kDgResultAdfSummary = 13,
  kDgResultDfTest = 14,
  kDgResultJointTest = 15,
  kDgResultRegarAdfSummary = 16,
  kDgResultRegarDfTest = 17,
  kDgResultRegarJointTest = 18,
  kDgOptionIntegers = 19,
  kDgOptionSettings = 20,
  kDgOptionSelectionPool = 21,
  kDgOptionWaitCallback = 22,
};

// A name of the result rows and name lists: length, then up to 32 UTF-16 units.
struct DiagCountedName {
  int16_t length;
  char16_t units[32];
};
static_assert(sizeof(DiagCountedName) == 66);

// One variable of the caller's data: its name, the attribute word (bits 8-15 the selection
// mode of an input or event, the low byte its sign requirement, 255 meaning -1), its kind
// (1 dependent, 2 input), whether it has data, and its values with the span of present values
// (first and last index; both -1 when none).
struct DiagVariableRecord {
  const char16_t* name;
  int32_t nameLength;
  int32_t attributes;
  int32_t kind;
  uint8_t hasData;
  uint8_t reserved21[3];
  const double* values;
  int64_t count;
  int64_t first;
  int64_t last;
};

// The caller's variables by index (null when the index does not resolve) and their number.
struct DiagVariableProvider {
  void* context;
  int32_t (*count)(const DiagVariableProvider* provider);
  const DiagVariableRecord* (*variable)(const DiagVariableProvider* provider, int32_t index);
};

// The caller's event definitions, each as a variable record whose values are the event's
// series aligned with the diagnosed series.
struct DiagEventProvider {
  void* context;
  int32_t (*count)(const DiagEventProvider* provider);
  const DiagVariableRecord* (*event)(const DiagEventProvider* provider, int32_t index);
};

// One adjustment (option 11): a chain of entries; the head's entryCount holds their number.
// Operation 0 skip, 1 add, 2 subtract, 3 multiply, 4 divide, 5 minimum, 6 maximum; the
// variable is an index of the variable provider.
struct DiagAdjustment {
  DiagAdjustment* next;
  int64_t entryCount;
  int32_t operation;
  int32_t reserved20;
  int32_t variableIndex;
  int32_t reserved28;
};
TM_PIN_OFFSET(DiagAdjustment, operation, 16);
TM_PIN_OFFSET(DiagAdjustment, variableIndex, 24);

// The message filter (option 1): whether to issue a message of a class (8 span and holdout,
// 0x20000000 other run statuses) and severity flags (1 error, 2 warning).
struct DiagMessageFilter {
  void* context;
  int32_t (*wants)(const DiagMessageFilter* filter, int32_t messageClass, int32_t severityFlags,
                   int32_t one);
};

// The wait callback (option 22): called with the session after each 100 ms of waiting.
struct DiagWaitCallback {
  void* context;
  void (*tick)(const DiagWaitCallback* callback, DiagSession* session);
};

// Option block 4.
struct DiagUnitRootOptions {
  int32_t testKind;  // 0 no test, 1 simple and seasonal, 2 simple only, 3 seasonal only
  int32_t givenD;
  int32_t maximumD;
  int32_t givenSeasonalD;
  int32_t lagLimit;
  int32_t reserved20;
  double significance;
};
static_assert(sizeof(DiagUnitRootOptions) == 32);

// Option block 5.
struct DiagTransformOptions {
  int32_t reserved0;
  int32_t transformKind;   // 0: no transform test
  int32_t forecastOption;  // 1 plain inverse, 2 mean, 3 median
  int32_t reserved12;
  double parameter;     // missing by default
  double significance;  // missing: the session's level
};
static_assert(sizeof(DiagTransformOptions) == 32);

// Option block 6.
struct DiagEsmOptions {
  int32_t selectionList;  // 8 BEST, 9 BESTN (nonseasonal), 10 BESTS (seasonal)
  int32_t reserved4;
  double seasonalityTestValue;
};
static_assert(sizeof(DiagEsmOptions) == 16);

// Option block 7.
struct DiagIdmOptions {
  double intermittencyThreshold;  // 2.0
  double baseDemand;              // missing: the analysis decides
  int32_t method;                 // 1 Croston, 2 average demand, 20 choose
  int32_t demandStatisticCode;    // 10
  double demandThreshold;         // 0
};
static_assert(sizeof(DiagIdmOptions) == 32);

// Option block 8: the ARIMA and regressor options (their use: the settings builders).
struct DiagArimaOptions {
  int32_t longArMin, longArMax;            // preliminary autoregression
  int32_t pMin, pMax;                      // 0, 5
  int32_t qMin, qMax;                      // 0, 5
  int32_t seasonalPMin, seasonalPMax;      // 0, 2
  int32_t seasonalQMin, seasonalQMax;      // 0, 2
  int32_t numeratorMin, numeratorMax;      // input transfer functions
  int32_t denominatorMin, denominatorMax;  //
  int32_t optionWord;
  int32_t reserved60;
  double identificationSignificance;  // 0.05
  int32_t estimationMethod;           // 0 CLS, 1 ML, 2 ULS
  int32_t identificationMethod;       // 0 information criterion, 1 SCAN, 2 ESACF
  int32_t arimaMode;                  // 0 ARIMA only, 1 with regressors only, other both
  uint8_t noIntercept;
  uint8_t reserved85[3];
  int64_t value88;
  int32_t testOption;  // mapped by dgMapTestCode
  int32_t pairA, pairB;
  int32_t reserved108;
  int32_t outlierMode;  // 2
  int32_t seasonalOption;
  int32_t maxOutliers;  // 2
  int32_t candidateWord;
  int64_t candidateValue;
  double outlierSignificance;  // 0.05
  double maxOutlierFraction;   // 0.02
  int64_t value152;
  uint8_t optionByte;
  uint8_t reserved161[7];
};
static_assert(sizeof(DiagArimaOptions) == 168);
TM_PIN_OFFSET(DiagArimaOptions, identificationSignificance, 64);
TM_PIN_OFFSET(DiagArimaOptions, outlierMode, 112);
TM_PIN_OFFSET(DiagArimaOptions, outlierSignificance, 136);

// Option block 9: the UCM component template (irregular and level on by default).
struct DiagUcmOptions {
  int64_t value0;
  uint8_t automaticSeason, autoregression, cycles, dependentLag, irregular, level, season, slope;
  uint8_t reserved16[24];
};
static_assert(sizeof(DiagUcmOptions) == 40);

// The creation record (option 20 replaces it; it must then be exactly this size).
struct DiagSessionSettings {
  const char16_t* seriesName;  // at most 32 units are kept
  int32_t seriesNameLength;
  int32_t reserved12;
  HostMessageSink* journal;               // optional: without one the session makes its own
  HostEvent* completionEvent;             // optional: cancel waits on it
  const DiagVariableProvider* variables;  // required
  const DiagEventProvider* events;        // optional
  int32_t variableIndex;                  // the series in the variable provider
  int32_t reserved52;
  const TimeInterval* interval;  // optional (copied)
  const char16_t* intervalName;  // used without an interval; absent: "OBS1"
  int32_t intervalNameLength;
  int16_t demandOption;  // passed to the demand analysis
  int16_t reserved78;
  int32_t engineValue;  // passed to the smoothing engine beside the seasonality
  int32_t timeValue;    // kept in the time context
  const void* customInterval;
  const double* timeIds;   // optional
  const double* timeIds2;  // the caller's; same length
  int64_t observationCount;
  int32_t seasonality;
  int32_t reserved124;
  int64_t back;            // observations left out at the end
  int64_t holdoutCount;    // negative: not given
  double holdoutFraction;  // missing: not given
  int32_t criterionCode;   // selection statistic (statistic-of-fit codes; smaller is better)
  int32_t reserved156;
  double significance;       // default level of the tests
  int64_t shortSeriesLimit;  // seasonal and trend models only when the usable length exceeds it
  int64_t minimumCycles;
  int32_t extremeValueOption;  // 2 or 3: clean extreme values (3 also keeps their positions)
  int32_t arimaValues[2];      // the two ARIMA int32 of the regressor selection
  int32_t reserved196;
  int64_t regressorValues[2];
  int32_t regressorFlagOption;  // 0 clears selection flag A, 1 B, 2 both
  int32_t regressorOptions[4];
  int32_t threadLimit;  // 0 or negative: no thread pool
  int32_t tableLevel;   // 0 none, 1 tables, 2 also detail tables
  int32_t reserved244;
  const void* optionBlocks[6];  // initial contents of blocks 4 to 9 (each optional)
  uint8_t diagnoseEsm, diagnoseIdm, diagnoseArima, diagnoseUcm, createLock;
  uint8_t reserved301[27];
};
static_assert(sizeof(DiagSessionSettings) == 328);
TM_PIN_OFFSET(DiagSessionSettings, observationCount, 112);
TM_PIN_OFFSET(DiagSessionSettings, optionBlocks, 248);
TM_PIN_OFFSET(DiagSessionSettings, diagnoseEsm, 296);

// What the caller reads after a diagnosis.
struct DiagSummary {
  double intermittency;  // median demand interval; missing until analysed
  double baseDemand;
  double bestCriterion;  // missing when no family has one
  int64_t seasonality;   // effective
  int64_t holdout;
  int64_t back;
  int64_t first;
  int64_t last;
  int32_t status;  // of the last prepare or diagnose body (-995 after a trap)
  int32_t criterionCode;
  int32_t familiesRequested;
  int32_t familyBitsRequested;
  int32_t familyBitsTried;
  int32_t familyBitsWithModel;
  int32_t bestFamily;
  int32_t familiesWithModel;
  int32_t inputs;
  int32_t events;
  int32_t transformStatus;
  uint8_t adjusted, allMissing, allZero, constant;
};

// The chosen model of a family (dgModelInfo).
struct DiagModelInfo {
  double elapsed;
  double criterion;
  int64_t holdout;
  int64_t back;
  const void* label;       // int16 length and wide text
  const void* secondText;  // ARIMA families: the model name of the outlier rows; else null
  int32_t criterionField;
  int32_t inputs;
  int32_t events;
  int32_t outliers;
  char modelCode[24];  // 18 characters, zero-filled behind
};
static_assert(sizeof(DiagModelInfo) == 88);

struct DiagSessionOps {
  DiagSessionState* state;
  ExtensionHeader* extension;
  DiagSessionSettings* settings;
  void** optionBlocks;  // seven entries: null, then blocks 4 to 9
  DiagSummary* summary;
  int32_t (*reset)(DiagSession* session);
  int32_t (*reportStatus)(DiagSession* session, int32_t status, HostMessageSink* sink);
  int32_t (*setOption)(DiagSession* session, int32_t id, const void* value, int64_t size);
  int32_t (*getResult)(DiagSession* session, int32_t id, void* out, int64_t size);
  int32_t (*prepare)(DiagSession* session);
  int32_t (*diagnose)(DiagSession* session);
  int32_t (*cancel)(DiagSession* session);
  int32_t (*modelInfo)(DiagSession* session, int32_t family, DiagModelInfo* out);
  // The chosen model as XML text allocated from `pool` (null: the session's pool, freed at
  // reset or close); the caller frees text from its own pool.
  int32_t (*modelSpecXml)(DiagSession* session, int32_t family, const DiagCountedName* name,
                          HostPool* pool, char16_t** text, int32_t* length);
  int32_t (*familyInfo)(DiagSession* session, int32_t family, int32_t kind, void* out);
};
TM_PIN_WORD(DiagSessionOps, reset, 5);
TM_PIN_WORD(DiagSessionOps, familyInfo, 14);

// The session object; like every object on the extension's tracker it keeps its destroy
// operation in word 2 (the tracker's cleanup calls it with three words, not read).
struct DiagSession {
  uint64_t magic;  // kExtensionMagic
  void* reserved1;
  int32_t (*destroy)(void* session, int64_t a, int64_t b, int64_t c);
  DiagSessionOps* ops;
};
TM_PIN_WORD(DiagSession, destroy, 2);
TM_PIN_WORD(DiagSession, ops, 3);

// The extension's interface block: word 0 its data, word 1 the factory.
struct DiagInterfaceBlock {
  void* data;
  DiagSession* (*openSession)(ExtensionHeader* extension, const DiagSessionSettings* settings,
                              HostMessageSink* sink, void* context);
};

}  // extern "C"
