// The records, codes and flags the model object's operation words exchange with callers in
// other modules: symbol and role flags, the symbol visit, data windows, the variable table's
// rows, the estimate table and its name rows, the specification and object names, the
// statistics of fit and the host message identifiers of the statuses. Plain, pinned C records.
#pragma once

#include <cstdint>

#include "framework/model_object.h"
#include "tidemark/host/layout_pins.h"

// Symbol flags: the low 4 bits are the kind (1 the dependent, 2 an input); trend curves carry
// 0x40; bound variables and visitors add flags above the kind.
enum : int32_t {
  kMoSymbolKindMask = 0xF,
  kMoSymbolEvent = 0x10,
  kMoSymbolTrendCurve = 0x40,
};

// Role flags of a variable: the low 4 bits are the role; two kinds of input counted apart;
// and the flag that lets a window from the first observation refer to the caller's data.
enum : int32_t {
  kMoRoleMask = 0xF,
  kMoRoleDependent = 1,
  kMoRoleInput = 2,
  kMoRoleThird = 3,
  kMoRoleInputKindA = 0x10,
  kMoRoleInputKindB = 0x40,
  kMoRoleReferData = 0x100,
};

// Host message identifiers: error -n is kMoErrorMessageBase + 2(n-1), warning n is
// kMoWarningMessageBase + 2(n-1); one above is the same message naming the object.
inline constexpr uint32_t kMoErrorMessageBase = 0x833FD001u;
inline constexpr uint32_t kMoWarningMessageBase = 0x833FD1F5u;
// The trap status has no named form.
inline constexpr uint32_t kMoTrappedMessage = 0x833FD01Fu;
// Stored estimates that lack a value the model needs, or hold one outside what the parameter
// may take: (parameter, model), both counted texts.
inline constexpr uint32_t kMoMissingParameterMessage = 0x833FD029u;
inline constexpr uint32_t kMoParameterOutOfRangeMessage = 0x833FD02Au;

// Units or bytes of the specification-name text that kMoOptionSpecName hands out.
inline constexpr int32_t kMoSpecNameCapacity = 256;

extern "C" {

struct MoSymbol;  // a symbol of the object (symbols.h)

// What a visitor receives for each symbol (moForEachSymbol).
struct MoSymbolVisit {
  int32_t flags;
  int32_t addFlags;                  // the visitor may set flags above the kind to add
  const MoCountedName* name;         // the symbol's name
  const MoCountedName* displayName;  // its trend-curve name, its name (flag 0x10) or null
  MoCountedName curveName;           // storage of the trend-curve name
};

// A window handed in (word 6): the caller's values data[0..count) belong at positions
// start..start+count-1 of the variable.
struct MoDataWindow {
  int64_t start;
  int64_t count;
  const double* data;
};

// A window asked for (word 8): on return `data` points at position `start` and `count` is cut
// to what is available there.
struct MoVariableWindow {
  int64_t count;
  int64_t start;
  double* data;
};

// One binding of the variable table.
struct MoVariableTableRow {
  MoVariable* variable;
  MoSymbol* symbol;
  const MoCountedName* variableName;  // kind 6 hands out the address of this pair
  const MoCountedName* symbolName;
  int32_t roleFlags;  // the variable's
  uint32_t curveBit;  // the symbol's
};

// A name field of the output tables: its length and a buffer of 32 characters in the object's
// text form (32 units for UTF-16 objects, else 32 bytes).
struct MoNameField {
  int32_t length;
  void* buffer;
};

// Slots of a row's names.
enum MoNameSlot : int32_t {
  kMoNameVariable = 0,        // the variable's name
  kMoNameSymbol = 1,          // the model's name for it (its symbol)
  kMoNameRole = 2,            // "DEPENDENT", "INPUT", "EVENT"
  kMoNameComponent = 3,       // the parameter's component ("AR", "MA", "SCALE", ...)
  kMoNameComponentLabel = 4,  // the name the component is shown under
  kMoNameModel = 5,           // the component model's name (empty where the engine has none)
  kMoNameParameter = 6,       // the parameter's name ("AR1_12")
  kMoNameTransform = 7,       // the variable's transform ("LOG")
  kMoNameSlots = 8,
};

// Slots of a row's values.
enum MoValueSlot : int32_t {
  kMoValueEstimate = 0,
  kMoValueStandardError = 1,
  kMoValueProbability = 2,  // the two-sided p-value of the t value
  kMoValueTValue = 3,
};

// A row of an estimate table: eight names, three numbers that place the parameter in its
// model, and four values.
struct MoNameRow {
  MoNameField names[kMoNameSlots];
  int32_t factor;  // the lag factor the parameter belongs to (1 up); 0 for none
  int32_t lag;     // its lag; 0 for none
  int32_t shift;   // the shift (delay) of its input; 0 for the dependent
  int32_t reserved;
  double values[4];
};

// The estimate table of a model object (operation word 18): its rows and their count.
struct MoEstimateTable {
  MoNameRow* rows;
  int32_t count;
};

// kMoOptionSpecName for 8-bit objects: the transcoded byte count, then the bytes (blank-padded).
struct MoSpecNameBytes {
  int32_t length;
  char bytes[kMoSpecNameCapacity];
};

// kMoOptionSpecName for UTF-16 objects: the unit count, then the units (blank-padded).
struct MoSpecNameUnits {
  int16_t length;
  char16_t units[kMoSpecNameCapacity];
};

// kMoOptionObjectName: the object name as a counted text.
struct MoObjectName {
  int16_t length;
  char16_t units[32];
};

// The statistics of fit of a model, as the model object's statistics-of-fit operation hands them
// back. Percent statistics are in percent. Within each error family the fields stand in
// descending order of their codes. Unavailable statistics are the ordinary missing value.
struct FitStatistics {
  int32_t dfError;         // pairs in the span with both values present, minus k
  int32_t nobsSpan;        // observations from the first to the last present predicted value
  int32_t nobs;            // observations handed in
  int32_t nmissActual;     // missing actual values over the whole series
  int32_t nmissPredicted;  // missing predicted values over the whole series
  int32_t nparms;          // k, the number of estimated parameters
  double meanActual;       // mean of the present actual values of the span
  double ussActual;        // their sum of squares
  double cssActual;        // their sum of squared deviations from meanActual
  double SSE, MSE, RMSE, UMSE, URMSE;
  double RSQUARE, ADJ_RSQ, A_ADJ_RSQ, RW_RSQ;
  double AIC, AICC, SBC, APC;
  double MAE, ME, MAXERR, MINERR;
  double MASE;
  double GMAPE, MDAPE, MAPE, MPE, MAXPE, MINPE;        // relative to the actual value
  double GMAPES, MDAPES, MAPES, MAXAPES, MINAPES;      // relative to its standard deviation
  double GMASPE, MDASPE, SMAPE, MSPE, MAXSPE, MINSPE;  // symmetric
  double GMRAE, MDRAE, MRAE, MRE, MAXRE, MINRE;        // relative to the benchmark's errors
  double GMAPPE, MDAPPE, MAPPE, MPPE, MAXPPE, MINPPE;  // relative to the predicted value
  int32_t reservedCounts[3];  // 0; free for statistics that later engines add
  double reservedValues[3];   // ordinary missing; likewise
};

}  // extern "C"

TM_PIN_OFFSET(MoNameRow, factor, 8 * 16);
TM_PIN_OFFSET(MoNameRow, values, 8 * 16 + 16);
TM_PIN_SIZE(MoNameRow, 8 * 16 + 16 + 4 * 8);
TM_PIN_SIZE(MoEstimateTable, 16);
TM_PIN_OFFSET(FitStatistics, nparms, 20);
TM_PIN_OFFSET(FitStatistics, meanActual, 24);
TM_PIN_OFFSET(FitStatistics, SSE, 48);
TM_PIN_OFFSET(FitStatistics, RSQUARE, 88);
TM_PIN_OFFSET(FitStatistics, AIC, 120);
TM_PIN_OFFSET(FitStatistics, MASE, 184);
TM_PIN_OFFSET(FitStatistics, GMAPPE, 376);
TM_PIN_OFFSET(FitStatistics, MINPPE, 416);
TM_PIN_OFFSET(FitStatistics, reservedCounts, 424);
TM_PIN_OFFSET(FitStatistics, reservedValues, 440);
TM_PIN_SIZE(FitStatistics, 464);
TM_PIN_WORD(MoVariableTableRow, variableName, 2);
TM_PIN_WORD(MoVariableTableRow, symbolName, 3);
TM_PIN_SIZE(MoNameField, 16);
TM_PIN_SIZE(MoSpecNameBytes, 4 + kMoSpecNameCapacity);
TM_PIN_SIZE(MoSpecNameUnits, 2 + 2 * kMoSpecNameCapacity);
TM_PIN_SIZE(MoObjectName, 66);
