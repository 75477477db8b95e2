// The model manager's binary interface: the extension's interface block, the caller's creation
// settings and options records, the session object with its interface block and operations,
// the statuses, result ids and the outcome codes of the status log. Callers in other modules
// see only these records; the session's state behind them is the manager's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/named_record_table.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

struct SpecNode;
struct MgrSession;
struct MessageQuota;
struct MgrSessionState;
struct MgrExtensionData;
struct HostThreadPool;
struct MgrAdjustments;

// Statuses of the session operations.
enum : int32_t {
  kMgrOk = 0,
  kMgrLockFailed = -2,
  kMgrBadArgument = -3,
  kMgrBusy = -4,  // also: not available, no engine object, unknown node type
  kMgrEngineFailed = -5,
  kMgrTrap = -6,
  kMgrPrepareFailed = -7,
  kMgrRunFailed = -8,
  kMgrFailure = -9,
  kMgrNoModel = -10,
  kMgrSingleModelList = -11,
  kMgrEmptyList = -12,
  kMgrNoSeries = -14,
  kMgrRowRefused = -15,
  kMgrNameTooLong = -17,   // a store name that does not fit its field
  kMgrRunnerInside = -17,  // internal state: another runner is inside the session's runners
  kMgrEngineMissing = -18,
  kMgrNestedUserFunction = -16,  // a nested list with a model of a user function
  kMgrTaskTrap = -19,
  kMgrCancelled = -21,
  kMgrSeasonless = -22,
  kMgrGeneratedFailed = -23,  // the generator had no data for an input series
  kMgrDefaultListUsed = 5,    // RUN ended with a fallback outcome
  kMgrUnknownId = 253,
};

// Model node types (also the engine classes of the extension's engine slots).
enum : int32_t {
  kMgrNodeBase = 0,
  kMgrNodeList = 1,
  kMgrNodeArima = 2,
  kMgrNodeUcm = 3,
  kMgrNodeEsm = 4,
  kMgrNodeIdm = 5,
  kMgrNodeExternal = 6,
  kMgrNodeInactive = 19,
  kMgrNodeCombination = 20,
};

// Outcome codes of the status log (OUTLOG) and the outcome kinds of a series.
enum : int32_t {
  kMgrLogOk = 0,
  kMgrLogNoModelRetry = 3000,
  kMgrLogNoModelNoRetry = 3001,
  kMgrLogDroppedInputs = 3002,
  kMgrLogDefaultList = 3003,
  kMgrLogTrapDefault = 3004,
  kMgrLogTrapRandomWalk = 3005,
  kMgrLogTrapFailure = 3006,
  kMgrLogMeanMinObs = 3007,
  kMgrLogInsufficientData = 3008,
  kMgrLogTrailingZeros = 3009,
  kMgrLogNoDataAfterBack = 3010,
  kMgrLogResources = 3011,
  kMgrLogTransform = 4000,
  kMgrLogFitFailed = 5000,
  kMgrLogForecastFailed = 6000,
};
enum : int32_t {
  kMgrKindModel = 0,
  kMgrKindNoModel = 1,
  kMgrKindMean = 2,
  kMgrKindRandomWalk = 7,
  kMgrKindFailedModel = 8,
  kMgrKindZeros = 9,
};

// Result ids of mgrGetResult.
enum : int32_t {
  kMgrResultSeriesGenerator = 0,
  kMgrResultParameterStore = 8,
  kMgrResultSeasonIndexes = 10,    // MgrSeasonIndexes
  kMgrResultCombinationIdm = 12,   // int64: engine value of the chosen combination's IDM source
  kMgrResultGeneratedSeries = 21,  // MgrStoredSeriesView: the generated input series
  kMgrResultCandidates = 23,       // MgrStoredSeriesView: the candidates' forecasts
  kMgrResultOutest = 2,
  kMgrResultOutsum = 3,
  kMgrResultOutstat = 4,
  kMgrResultOutstatSelect = 5,
  kMgrResultOutModelInfo = 6,
  kMgrResultModelSelect = 7,
  kMgrResultSignificance = 9,
  kMgrResultCriterion = 11,
  kMgrResultCandidateEstimates = 13,
  kMgrResultEstimates = 14,
  kMgrResultIdmSelect = 15,
  kMgrResultIdmModelSelect = 16,
  kMgrResultSnapshotSelect = 18,
  kMgrResultSnapshotForecast = 19,
  kMgrResultOutlog = 22,
  kMgrResultOuttime = 24,
};

// Caller values of mgrSetOption.
enum : int32_t {
  kMgrValueSeriesGenerator = 0,  // MgrSeriesGenerator: input series made on demand
  kMgrValueThreadPool = 1,
  kMgrValueParameterStore = 8,  // MgrParameterStore: given parameter values (run modes 3, 4)
  kMgrValueSeriesStore = 17,    // MgrSeriesStore: the input series models name
  kMgrValueExternalStore = 20,  // MgrSeriesStore: forecasts of external models made by a
                                // user function, under the names rtExternalVarName gives
};

// The caller's named series (caller value 17): the input series of the current series (the
// caller may hand a new store before each PREPARE, as a BY group changes). `find` gives 0 with
// the values (ordinary missing values marked) and their count, 1 when the store holds no
// series of that name (names compare without regard to ASCII case), negative on failure. The
// values must stay valid until the next PREPARE. `role` (may be null: every series is plain
// data) gives a series' role code: kMgrRoleControl for a control variable, whose future values
// a score document stores once, in its group of control variables, for every model that uses
// it; any other code is plain data. `findRecord` (may be null: the store holds single series
// only) gives 0 with a record of several named columns (MgrSeriesRecord) stored under a name, 1
// when it holds no record of that name, negative on failure; a record is bound column by column
// (each column an input variable under its own name, all bound to the model's symbol) and takes
// precedence over `find` for its name. The record stays valid until the next PREPARE.
struct MgrSeriesRecord;
struct MgrSeriesStore {
  void* context;
  int32_t (*find)(void* context, const char16_t* name, int32_t length, const double** values,
                  int64_t* count);
  int32_t (*role)(void* context, const char16_t* name, int32_t length);
  int32_t (*findRecord)(void* context, const char16_t* name, int32_t length,
                        const MgrSeriesRecord** record) = nullptr;
};

// A column name of a stored record: int16 length and up to 32 units.
struct MgrSeriesColumnName {
  int16_t length;
  char16_t units[32];
};
// A stored record: `columnCount` columns of `length` values each, the values column after
// column. `flags` nonzero marks the record: its inputs are not to be differenced (role flag
// 0x80), and its last column is the record's constant, bound only to a model without an
// intercept or level of its own.
struct MgrSeriesRecord {
  int64_t length;
  const MgrSeriesColumnName* columns;
  const double* values;
  int32_t columnCount;
  uint8_t flags;
};
inline constexpr int32_t kMgrRoleData = 2;
inline constexpr int32_t kMgrRoleControl = 5;

// The caller's series generator (caller value 0): input series that the caller makes when a
// model first needs them (events, for example) rather than holding them in its series store.
// A series is asked of it when the series store declares it with a role other than plain data
// (kMgrRoleData), or when the store does not hold it and `accepts` takes the name. `fill`
// writes `capacity` values (the series' data positions and the forecast positions after them;
// `observations` of them are data) and gives 0, -8 when it has no such data (the series stays
// failed for the session), or another negative status. `used` (may be null) is told when a
// forecast, not a selection, uses a generated series. The session keeps each series it made
// (result 21) and asks for it once.
struct MgrSeriesGenerator {
  void* context;
  int32_t (*accepts)(void* context, const char16_t* name, int32_t length);
  int32_t (*fill)(void* context, const char16_t* name, int32_t length, double* values,
                  int64_t capacity, int64_t observations);
  void (*used)(void* context, const char16_t* name, int32_t length);
};
// The status `fill` gives for a series it has no data for.
enum : int32_t { kMgrGeneratorNoData = -8 };

// A named series of a store the session fills (results 21 and 23): its name, its state and up
// to five arrays of `length` doubles. Generated series (result 21) use values[0] only; the
// candidates' forecasts (result 23, one entry per fitted candidate) hold the series codes 0
// predicted, 1 errors, 2 standard errors, 3 upper and 4 lower limits.
enum : int32_t {
  kMgrStoredComplete = 1,
  kMgrStoredFailed = 2,
  kMgrStoredCandidate = 3,
};
struct MgrStoredSeries {
  int16_t nameLength;
  char16_t name[32];
  int32_t state;
  int64_t length;
  const double* values[5];
};
struct MgrStoredSeriesView {
  int64_t count;
  const MgrStoredSeries* entries;
};

// The season index of each time position (result 10).
struct MgrSeasonIndexes {
  int64_t length;
  const int32_t* indexes;
};

// One given parameter value: names as int16 length and 32 units, then factor, lag and shift as
// doubles (whole numbers; anything else makes the set unusable), then four value words (the
// value first).
struct MgrParameterEntry {
  int16_t variableLength;
  char16_t variable[32];
  int16_t parameterLength;
  char16_t parameter[32];
  int16_t componentLength;
  char16_t component[32];
  uint8_t reserved198[2];
  double factor;
  double lag;
  double shift;
  double values[4];
};

// The caller's parameter values (caller value 8), found by series name, selection-list name
// and model name ("*" as the list of a combination). `find` gives 0 with the entries, 1 when
// there are none for that path, negative on failure. Used in run modes 3 (the values start the
// estimation) and 4 (the values are kept as they are).
struct MgrParameterStore {
  void* context;
  int32_t (*find)(void* context, const char16_t* series, int32_t seriesLength, const char16_t* list,
                  int32_t listLength, const char16_t* model, int32_t modelLength,
                  const MgrParameterEntry** entries, int32_t* count);
};

// The options record (176 bytes), copied into the session at open.
struct MgrOptions {
  int32_t runMode;  // 1 select, 5 select without retries, 2-4 the list's single model
  int32_t reserved4;
  int64_t back;
  int64_t lead;
  int32_t trapPolicy;
  int32_t reserved28;
  double significance;            // missing: not given
  double holdoutPercent;          // missing: not given
  double intermittencyThreshold;  // missing: not given
  double seasonalityLevel;        // negative: seasonality test off; missing: not given
  double intermittencyBase;       // missing: not given
  int64_t holdout;                // negative: not given
  int32_t criterion;              // 0 or negative: not given
  int32_t reserved84;
  int32_t arimaAttribute;
  int32_t reserved92;
  int64_t minimumObservations;
  int64_t trendMinimum;
  int64_t seasonalCycles;
  int64_t trailingZeroLimit;
  int64_t trailingZeroMinLength;
  double trailingZeroPercent;
  int32_t outstatSource;
  uint8_t force;  // 148
  uint8_t retryDone;
  uint8_t noRetry;
  uint8_t stopAfterBack;
  uint8_t reserved152;
  uint8_t wantScore;  // 153
  uint8_t trailingZeroTest;
  uint8_t wantSnapshot;
  uint8_t trace;           // 156: the engines issue all their own messages
  uint8_t keepFailedKind;  // 157
  uint8_t reserved158;
  uint8_t wantOutest;  // 159
  uint8_t wantOutsum;
  uint8_t wantOutstat;
  uint8_t wantOutstatSelect;
  uint8_t wantOutModelInfo;
  uint8_t wantModelSelect;
  uint8_t wantEstimates;
  uint8_t wantCandidateEstimates;
  uint8_t wantOutlog;  // 167
  uint8_t wantCandidates;
  uint8_t reserved169[7];
};

// The creation settings (208 bytes), copied into the session at open. Fields this manager does
// not read are kept as given.
struct MgrCreateSettings {
  const char16_t* label;  // 0
  int32_t labelLength;    // 8
  int32_t reserved12;
  HostMessageSink* journal;     // 16: null: the session makes one
  MessageQuota* quota;          // 24: null: the session makes one that refuses nothing
  void* notifier;               // 32: run notifier (a host event), or null
  const MgrOptions* options;    // 40
  MgrAdjustments* adjustments;  // 48: null: none
  int32_t runMode;              // 56: above 0 replaces the options' run mode
  int32_t reserved60;
  SpecNode* provider;        // 64: the model-selection list (a resolved spec node)
  int32_t providerArgument;  // 72
  int32_t spanRule;          // 76
  uint8_t reserved80[8];
  void* dependent;               // 88
  void* intervalRecord;          // 96
  const char16_t* intervalName;  // 104
  int32_t intervalNameLength;    // 112
  int16_t reserved116;
  int16_t alignment;  // 118
  int32_t alignmentValue;
  int64_t intervalValue;    // 128
  const double* firstDate;  // 136
  int32_t* seasonIndexes;   // 144
  int64_t axisLength;       // 152
  int32_t cycleLength;      // 160: below 1: from the interval
  int32_t reserved164;
  int64_t* spans;   // 168
  double endDate;   // 176: the date the series ends on (missing: its last present value)
  double baseDate;  // 184
  uint8_t reserved192[8];
  uint8_t locked;           // 200
  uint8_t markMissing;      // 201
  uint8_t forceSelect;      // 202
  uint8_t keepSpans;        // 203
  uint8_t meanFallback;     // 204
  uint8_t noBackExtension;  // 205
  uint8_t defaultList;      // 206
  uint8_t readInputs;       // 207
};

// Adjustments of the series (creation settings word 48): other series of the caller's series
// store (caller value 17, found by name) added to, subtracted from, multiplied into or divided
// into the series before the models see it, or used as its floor or ceiling; and the same
// operations applied to the forecasts afterwards (the inverse of a pre-adjustment is the
// caller's to state: subtract before, add after).
enum : int32_t {
  kMgrAdjustNone = 0,
  kMgrAdjustAdd = 1,
  kMgrAdjustSubtract = 2,
  kMgrAdjustMultiply = 3,
  kMgrAdjustDivide = 4,
  kMgrAdjustMinimum = 5,  // floor at the adjusting value
  kMgrAdjustMaximum = 6,  // ceiling
};
struct MgrAdjustment {
  MgrAdjustment* next;      // the list of all entries
  MgrAdjustment* nextPost;  // the list of post-adjustment entries
  int32_t preOperation;
  int32_t postOperation;
  int32_t reserved;
  int16_t variableLength;  // the adjusting series' name in the series store
  char16_t variable[32];
};
struct MgrAdjustments {
  MgrAdjustment* first;
  MgrAdjustment* firstPost;
  int32_t count;
  int32_t preCount;   // pre-adjustments happen only when it is above 0
  int32_t postCount;  // post-adjustments happen only when it is above 0
};

// The series of one PREPARE: the caller's values (missing values marked), their name.
struct MgrSeries {
  const char16_t* name;
  int32_t nameLength;
  int32_t reserved;
  const double* values;
  int64_t count;
};

// The selected-model summary (interface block word 8).
struct MgrSelectedSummary {
  int64_t engineValue;
  const char16_t* name;
  int32_t nameLength;
  int32_t nodeType;
  uint8_t intermittent;
};

// The series view (interface block word 9).
struct MgrSeriesView {
  int64_t length;
  const double* working;
  const double* preAdjusted;
  int32_t statusCode;   // OUTLOG code of the last series
  int32_t outcomeKind;  // kMgrKind*
  int32_t runMode;
  uint8_t adjusted;
  uint8_t adjustmentsUndone;
  uint8_t intermittent;
  uint8_t defaultListUsed;
};

// A model handed to the mgrForEachModel visitor.
typedef int32_t (*MgrModelVisitor)(void* user, MgrSession* session,
                                   const MgrSelectedSummary* summary, void* node);

// Positions of the span block (word 5 of the session block), 1-based counts of the series'
// positions.
enum MgrSpanSlot : size_t {
  kMgrSpanSeriesLength,  // the caller's series length
  kMgrSpanFirst,         // the first present position D + 1
  kMgrSpanObservations,  // N: up to the last present value (or the END date)
  kMgrSpanUsable,        // U: N less BACK
  kMgrSpanForecastEnd,   // the end of the forecast span, U + LEAD
  kMgrSpanLastOutput,    // the last output position
  kMgrSpanShift,         // kept as given: 0, or minus the positions output before the series
  kMgrSpanLastForecast,  // the last forecast position
  kMgrSpanSlots
};
// Positions of the fit-span block (word 6 of the session block).
enum MgrFitSpanSlot : size_t {
  kMgrFitFirst,      // the first fit position (1-based)
  kMgrFitLast,       // the last fit position
  kMgrFitDataFirst,  // D: the provider's first present position (0-based)
  kMgrFitDataLast,   // E: the provider's last present position
  kMgrFitBack,       // BACK
  kMgrFitLead,       // the number of forecast positions
  kMgrFitDataEnd,    // min(E + 1, U)
  kMgrFitHoldout,    // the holdout length the last selection used
  kMgrFitSpanSlots
};

struct MgrSessionBlock {
  void* reserved0;
  MgrSessionState* state;        // word 1
  ExtensionHeader* extension;    // word 2
  MgrCreateSettings* settings;   // word 3
  int32_t* quotaCounters;        // word 4
  int64_t* spans;                // word 5: kMgrSpanSlots words
  int64_t* fitSpans;             // word 6: kMgrFitSpanSlots words
  MgrSelectedSummary* selected;  // word 7
  MgrSeriesView* view;           // word 8
  int32_t (*reportStatus)(MgrSession* session, int32_t status, HostMessageSink* sink);  // 9
  int32_t (*setOption)(MgrSession* session, int32_t id, void* value);                   // 10
  int32_t (*getResult)(MgrSession* session, int32_t id, void* out);                     // 11
  int32_t (*prepare)(MgrSession* session);                                              // 12
  int32_t (*run)(MgrSession* session);                                                  // 13
  int32_t (*cancel)(MgrSession* session);                                               // 14
  int32_t (*forEachModel)(MgrSession* session, MgrModelVisitor visitor, void* user);    // 15
  int32_t (*getSeriesArrays)(MgrSession* session, int64_t n, double* dependent, double* predicted,
                             double* errors, double* lower, double* upper, double* stderrs,
                             int64_t* first, int64_t* count);                       // 16
  int32_t (*getSeriesByType)(MgrSession* session, int32_t type, void* record);      // 17
  int32_t (*writeScore)(MgrSession* session, void* writer, void* argument);         // 18
  int32_t (*getModelName)(MgrSession* session, char16_t* buffer, int32_t* length);  // 19
  // (word 19: *length is the buffer's capacity in units on entry, 0 or less for a name field's 32,
  // and the name's length on return, with -3 and nothing copied when the name does not fit.)
  // word 20: the series the next PREPARE works on (the caller's values are copied; a name of
  // positive length must be given, else -3).
  int32_t (*setSeries)(MgrSession* session, const MgrSeries* series);
};

struct MgrSession {
  void* reserved0;
  void* reserved1;
  // word 2: closes the session (the tracker calls it with three words of its own)
  int32_t (*close)(MgrSession* session, int64_t a, int64_t b, int64_t c);
  MgrSessionBlock* block;  // word 3
};

// The message quota: how many messages of which classes (1 error, 2 warning, 4 note) the
// sessions that share it may issue. A caller may hand one quota to several sessions.
struct MessageQuota;
struct MgrQuotaData {
  int32_t classMask;
  int32_t modeMask;
  int32_t limit;
  int32_t counters[3];  // notes, warnings, errors asked for
  int32_t used;
  HostServices* host;
  int64_t trackerEntry;
  HostLock* lock;
};
struct MgrQuotaBlock {
  void* reserved0;
  MgrQuotaData* data;          // word 1
  ExtensionHeader* extension;  // word 2
  MgrQuotaData* data2;         // word 3
  int32_t* counters;           // word 4
  // word 5: 1 when the message may be issued (counted), 0 when refused, 254 lock failure.
  int32_t (*request)(MessageQuota* quota, int32_t mode, int32_t messageClass, int32_t amount);
};
struct MessageQuota {
  void* reserved0;
  void* reserved1;
  int32_t (*destroy)(MessageQuota* quota, int64_t a, int64_t b, int64_t c);  // word 2
  MgrQuotaBlock* block;                                                      // word 3
};

// The extension's interface block (header word 9).
struct MgrInterfaceBlock {
  MgrExtensionData* data;  // word 0
  MgrSession* (*openSession)(ExtensionHeader* extension, const MgrCreateSettings* settings,
                             HostMessageSink* sink);  // word 1
  // word 2: limits are the class mask, the mode mask and the limit.
  MessageQuota* (*openQuota)(ExtensionHeader* extension, const int32_t* limits,
                             HostMessageSink* sink);
};

}  // extern "C"

TM_PIN_OFFSET(MgrSeriesStore, find, 8);
TM_PIN_OFFSET(MgrSeriesStore, role, 16);
TM_PIN_OFFSET(MgrSeriesStore, findRecord, 24);
TM_PIN_SIZE(MgrSeriesColumnName, 66);
TM_PIN_OFFSET(MgrSeriesRecord, columns, 8);
TM_PIN_OFFSET(MgrSeriesRecord, values, 16);
TM_PIN_OFFSET(MgrSeriesRecord, columnCount, 24);
TM_PIN_OFFSET(MgrSeriesRecord, flags, 28);
TM_PIN_SIZE(MgrSeriesRecord, 32);
TM_PIN_OFFSET(MgrParameterEntry, factor, 200);
TM_PIN_SIZE(MgrParameterEntry, 256);
TM_PIN_OFFSET(MgrOptions, back, 8);
TM_PIN_OFFSET(MgrOptions, trapPolicy, 24);
TM_PIN_OFFSET(MgrOptions, significance, 32);
TM_PIN_OFFSET(MgrOptions, holdout, 72);
TM_PIN_OFFSET(MgrOptions, criterion, 80);
TM_PIN_OFFSET(MgrOptions, arimaAttribute, 88);
TM_PIN_OFFSET(MgrOptions, minimumObservations, 96);
TM_PIN_OFFSET(MgrOptions, trailingZeroPercent, 136);
TM_PIN_OFFSET(MgrOptions, outstatSource, 144);
TM_PIN_OFFSET(MgrOptions, force, 148);
TM_PIN_OFFSET(MgrOptions, wantScore, 153);
TM_PIN_OFFSET(MgrOptions, keepFailedKind, 157);
TM_PIN_OFFSET(MgrOptions, wantOutest, 159);
TM_PIN_OFFSET(MgrOptions, wantOutlog, 167);
TM_PIN_OFFSET(MgrOptions, wantCandidates, 168);
TM_PIN_SIZE(MgrOptions, 176);
TM_PIN_OFFSET(MgrCreateSettings, journal, 16);
TM_PIN_OFFSET(MgrCreateSettings, options, 40);
TM_PIN_OFFSET(MgrCreateSettings, runMode, 56);
TM_PIN_OFFSET(MgrCreateSettings, provider, 64);
TM_PIN_OFFSET(MgrCreateSettings, spanRule, 76);
TM_PIN_OFFSET(MgrCreateSettings, dependent, 88);
TM_PIN_OFFSET(MgrCreateSettings, intervalName, 104);
TM_PIN_OFFSET(MgrCreateSettings, alignment, 118);
TM_PIN_OFFSET(MgrCreateSettings, firstDate, 136);
TM_PIN_OFFSET(MgrCreateSettings, cycleLength, 160);
TM_PIN_OFFSET(MgrCreateSettings, spans, 168);
TM_PIN_OFFSET(MgrCreateSettings, endDate, 176);
TM_PIN_OFFSET(MgrCreateSettings, locked, 200);
TM_PIN_OFFSET(MgrCreateSettings, meanFallback, 204);
TM_PIN_OFFSET(MgrCreateSettings, readInputs, 207);
TM_PIN_SIZE(MgrCreateSettings, 208);
TM_PIN_WORD(MgrSessionBlock, reportStatus, 9);
TM_PIN_WORD(MgrSessionBlock, getModelName, 19);
TM_PIN_WORD(MgrSessionBlock, setSeries, 20);
TM_PIN_WORD(MgrSession, close, 2);
TM_PIN_WORD(MgrSession, block, 3);
TM_PIN_WORD(MgrInterfaceBlock, openSession, 1);
TM_PIN_WORD(MgrQuotaBlock, request, 5);
TM_PIN_WORD(MessageQuota, block, 3);
