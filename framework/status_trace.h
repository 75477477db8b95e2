// Statuses of the engine extensions and model objects, their host message identifiers, and the
// routines that report a status as a trace line and a host message on an object's sink: at
// object level, at extension level (before an object exists) and for the caller (word 30).
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/create_settings.h"
#include "framework/model_object.h"
#include "framework/operation_records_abi.h"
#include "tidemark/host/abi.h"

// 0 is success, -1 to -20 errors, 1 to 5 warnings (the warnings, -6 and -8 are the engines').
enum : int32_t {
  kMoOk = 0,
  kMoNoMemory = -1,          // no memory, or the host gave no object
  kMoLockRefused = -2,       // the object's lock was not granted
  kMoBadArgument = -3,       // bad code, name length, index or window
  kMoNotAllowed = -4,        // not allowed in the object's state
  kMoBusy = -5,              // a result cursor is open
  kMoDataUnusable = -7,      // data unusable for the model
  kMoNumericalFailure = -9,  // numerical failure in the engine
  kMoForecastFailed = -10,
  kMoNoService = -11,  // language service, transcoder or snapshot services missing
  kMoSymbolRefused = -12,
  kMoSymbolNotFound = -13,
  kMoWrongSpecKind = -14,
  kMoInvalidParameter = -15,
  kMoTrapped = -16,  // a trap or a host abort ended the operation
  kMoSpecParseFailed = -17,
  kMoTooFewValues = -18,        // below the first minimum of non-missing values
  kMoTooFewValuesSecond = -19,  // below the second minimum
  kMoSnapshotFailed = -20,
};

// Severities of the host messages.
enum : int32_t { kMoSeverityWarning = 3, kMoSeverityError = 4 };

// Source module names under which the framework reports.
inline constexpr const char* kMoSourceObject = "vxpinion";     // model object operations
inline constexpr const char* kMoSourceHelpers = "vxosier";     // symbols, tables, parameter lists
inline constexpr const char* kMoSourceSnapshot = "vxnacelle";  // snapshots

// The plain message identifier of a status in -20..-1 or 1..5; 0 for any other status.
uint32_t moStatusMessageId(int32_t status);

extern "C" {

// Object level: when the object reports, writes the trace line and the status's host message
// (or "Unknown QMO error status=%d") to its sink for a nonzero status, and adds 2 to the
// message counter (also for status 0). Gives the status unchanged.
int32_t moTraceStatus(ModelObject* object, int32_t status, const char* sourceModule,
                      int32_t sourceLine);

// Extension level: as moTraceStatus without a counter, to the sink of the settings, and only
// when the settings exist, ask for reporting and give a sink. Gives the status unchanged.
int32_t moTraceStatusExt(ExtensionHeader* extension, const CreateSettings* settings, int32_t status,
                         const char* sourceModule, int32_t sourceLine);

// Operation word 30: reports the status's host message for the caller, naming the object when
// it has a name; whatever the object's reporting setting, and without counting. Gives 0.
int32_t moStatusMessage(ModelObject* object, int32_t status);

}  // extern "C"

// Why the caller's parameter values (run modes 3 and 4) cannot be used.
enum class MoParameterRefusal {
  kMissing,     // the model needs a value they do not give
  kOutOfRange,  // a value lies outside what the parameter may take
};

// Reports the refusal as a warning naming the parameter and the model, on the object's sink, in
// place of the bare status -15 (which names neither). Gives kMoInvalidParameter.
int32_t moRefuseGivenParameter(ModelObject* object, MoParameterRefusal refusal,
                               std::u16string_view parameter, std::u16string_view model);

// Reads the message counter and sets it to 0 (kMoOptionMessageCounter).
int32_t moTakeMessageCounter(ModelObject* object);
