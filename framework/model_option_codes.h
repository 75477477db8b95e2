// The codes of a model object's options (operation words 3 and 4), named by what they hold.
// Codes cross the operation table as int32, so they are plain enumerators. The framework
// answers 0 to 57; engines answer their own codes from kMoFirstEngineOption up.
#pragma once

#include <cstdint>

// Codes not listed (14 to 19, 31 to 33, 42) are refused. The counts and ends that a caller sets
// have a 32-bit code and a 64-bit code (suffix 64) for one 64-bit value; the 32-bit code reads
// its low half. The engine keeps the fit's count and start under both widths. The comments give
// the value's type where it is not int32.
enum ModelOptionCode : int32_t {
  kMoOptionDependentEnd = 0,    // length of the dependent's window, forecasts included
  kMoOptionHeldOut = 1,         // observations at the end set apart from the fit
  kMoOptionBack = 2,            // last observations the model does not see: it forecasts them
  kMoOptionLead = 3,            // periods to forecast after the data
  kMoOptionResultRows = 4,      // read only: rows a result covers, set by the engine
  kMoOptionParameterCount = 5,  // read only: the model's parameters, set by the engine
  kMoOptionSignificance = 6,    // double; the confidence limits use 1 minus it
  kMoOptionIntervalDomain = 7,  // byte 's', 'd' or 'o'; anything else is stored as 'u'
  kMoOptionIntervalKind = 8,    // byte
  kMoOptionIntervalMultiplier = 9,
  kMoOptionIntervalShift = 10,
  kMoOptionIntervalName = 11,        // text in the object's form, parsed into the interval
  kMoOptionIntervalWorkdays = 12,    // byte
  kMoOptionIntervalWeekend = 13,     // 7 bytes, Sunday first
  kMoOptionModelSpec = 20,           // read only, int64: the engine's specification record
  kMoOptionRunStatus = 21,           // read only: the engine's last status or library code
  kMoOptionFitCount = 22,            // read only: observations the fit used
  kMoOptionFitStart = 23,            // read only: position of the first of them
  kMoOptionSeasonLength = 24,        // initially the creation settings' season length
  kMoOptionSpecName = 25,            // read only, text: the specification's label, blank-padded
  kMoOptionInputEnd = 26,            // observations of the input variables used
  kMoOptionInputCounters = 27,       // read only, pointer: the input counters and dropped count
  kMoOptionInputEndRequest = 28,     // read only, pointer: a first int32 above 0 asks for 26/54
  kMoOptionVariableTableRows = 29,   // read only: rows of the variable table
  kMoOptionSelectionStatistic = 30,  // the statistic of fit that selects between models
  kMoOptionMessageSink = 34,         // read only, pointer: where the object reports
  kMoOptionMessageCounter = 35,      // reading it also sets it to 0
  kMoOptionFirstMinimum = 36,        // fewest non-missing dependent values (0: none)
  kMoOptionSecondMinimum = 37,       // the same where the engine limits by the second minimum
  kMoOptionEngineCount = 38,         // read only: a count the engine keeps here
  kMoOptionObjectNameBytes = 39,     // set only, 8-bit text of at most 32 bytes
  kMoOptionSnapshot = 40,            // byte: the snapshot store open or closed
  kMoOptionEngineWord = 41,          // int64 kept for the engine
  kMoOptionTimeValues = 43,          // pointer (the address itself): the dates of the data
  kMoOptionEnginePointer = 44,       // pointer (the address itself) kept for the engine
  kMoOptionAlignment = 45,           // int16: date alignment 'B', 'M', 'E' or 'S'
  kMoOptionObjectName = 46,          // MoObjectName: counted UTF-16
  kMoOptionNotifyProgress = 47,      // byte: progress notifications on
  kMoOptionDependentEnd64 = 48,
  kMoOptionHeldOut64 = 49,
  kMoOptionBack64 = 50,
  kMoOptionLead64 = 51,
  kMoOptionFitCount64 = 52,  // read only
  kMoOptionFitStart64 = 53,  // read only
  kMoOptionInputEnd64 = 54,
  kMoOptionFirstMinimum64 = 55,
  kMoOptionSecondMinimum64 = 56,
  kMoOptionProgressRoutine = 57,  // MoProgressRoutine
};

// Codes from here up belong to the engines.
inline constexpr int32_t kMoFirstEngineOption = 100;
