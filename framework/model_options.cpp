// Setting and reading a model object's options by code (operation words 3 and 4), and the
// default option values. Counts and ends have a 32-bit code and a 64-bit code that set the
// same value; the interval's fields can be set one by one or by name.
#include "framework/model_options.h"

#include <cstring>

#include "framework/fit_statistics.h"
#include "framework/model_guard.h"
#include "framework/model_option_texts.h"
#include "framework/snapshots.h"
#include "framework/status_trace.h"
#include "interval/kind_names.h"
#include "interval/name_parser.h"

namespace {

int32_t fail(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kMoSourceObject, line);
}

// The count or end that a 32-bit code or its 64-bit code stands for; null for any other code.
// *wide tells which of the two the code is.
int64_t* countOption(ModelOptionValues& o, int32_t code, bool* wide) {
  *wide = code >= kMoOptionDependentEnd64;  // the 64-bit codes all come after the 32-bit ones
  switch (code) {
    case kMoOptionDependentEnd:
    case kMoOptionDependentEnd64:
      return &o.dependentEnd;
    case kMoOptionHeldOut:
    case kMoOptionHeldOut64:
      return &o.heldOut;
    case kMoOptionBack:
    case kMoOptionBack64:
      return &o.back;
    case kMoOptionLead:
    case kMoOptionLead64:
      return &o.lead;
    case kMoOptionInputEnd:
    case kMoOptionInputEnd64:
      return &o.inputEnd;
    case kMoOptionFirstMinimum:
    case kMoOptionFirstMinimum64:
      return &o.firstMinimum;
    case kMoOptionSecondMinimum:
    case kMoOptionSecondMinimum64:
      return &o.secondMinimum;
    default:
      return nullptr;
  }
}

// Kind codes an interval can hold: the built-in kinds (those with a base name) and custom.
bool isIntervalKind(uint8_t kind) { return kind == kIvlCustom || ivlKindBaseName(kind) != nullptr; }

// Sets a code whose value lies behind a non-null address. Gives 0 or -3; the text codes and
// the snapshot switch are handled by the caller.
int32_t setPlainOption(ModelPrivateState* state, int32_t code, const void* value) {
  ModelOptionValues& o = state->options;
  bool wide = false;
  if (int64_t* count = countOption(o, code, &wide)) {
    const int64_t v = wide ? moLoadValue<int64_t>(value) : moLoadValue<int32_t>(value);
    if (v < 0) return kMoBadArgument;  // counts and ends are never negative
    *count = v;
    return 0;
  }
  TimeInterval& interval = o.interval;
  switch (code) {
    case kMoOptionSignificance: {
      // The confidence limits use 1 minus it: only a level strictly between 0 and 1 makes sense
      // (this also refuses missing values).
      const double level = moLoadValue<double>(value);
      if (!(level > 0.0 && level < 1.0)) return kMoBadArgument;
      o.significance = level;
      return 0;
    }
    case kMoOptionIntervalDomain: {
      const auto domain = moLoadValue<uint8_t>(value);
      interval.domain = domain == 's' || domain == 'd' || domain == 'o' ? char16_t{domain} : u'u';
      return 0;
    }
    case kMoOptionIntervalKind: {
      const auto kind = moLoadValue<uint8_t>(value);
      if (!isIntervalKind(kind)) return kMoBadArgument;
      interval.kind = kind;
      return 0;
    }
    case kMoOptionIntervalMultiplier: {
      const auto multiplier = moLoadValue<int32_t>(value);
      if (multiplier < 1) return kMoBadArgument;
      interval.multiplier = multiplier;
      return 0;
    }
    case kMoOptionIntervalShift: {
      const auto shift = moLoadValue<int32_t>(value);
      if (shift < 0) return kMoBadArgument;
      interval.shift = shift;
      return 0;
    }
    case kMoOptionIntervalWorkdays: {
      const auto workdays = moLoadValue<uint8_t>(value);
      if (workdays > 7) return kMoBadArgument;
      interval.workdays = workdays;
      return 0;
    }
    case kMoOptionIntervalWeekend:
      std::memcpy(interval.weekend, value, sizeof(interval.weekend));
      return 0;
    case kMoOptionSeasonLength:
      o.seasonLength = moLoadValue<int32_t>(value);
      return 0;
    case kMoOptionSelectionStatistic:
      o.selectionStatistic = moLoadValue<int32_t>(value);
      return 0;
    case kMoOptionMessageCounter:
      std::atomic_ref<int32_t>(state->messageCounter).store(moLoadValue<int32_t>(value));
      return 0;
    case kMoOptionEngineWord:
      o.engineWord = moLoadValue<int64_t>(value);
      return 0;
    case kMoOptionAlignment:
      o.alignment = moLoadValue<int16_t>(value);
      return 0;
    case kMoOptionNotifyProgress:
      o.notifyProgress = moLoadValue<uint8_t>(value);
      return 0;
    case kMoOptionProgressRoutine:
      o.progressRoutine = moLoadValue<MoProgressRoutine>(value);
      return 0;
    default:
      return kMoBadArgument;
  }
}

// Reads a code into a non-null address. Gives 0, -3, or -4 (the variable table's rows without
// a table); the text codes are handled by the caller.
int32_t getPlainOption(ModelObject* object, ModelPrivateState* state, int32_t code, void* result) {
  const ModelOptionValues& o = state->options;
  bool wide = false;
  if (const int64_t* count = countOption(state->options, code, &wide)) {
    if (wide) {
      moSaveValue<int64_t>(result, *count);
    } else {
      moSaveValue<int32_t>(result, static_cast<int32_t>(*count));  // the low 32 bits
    }
    return 0;
  }
  const TimeInterval& interval = o.interval;
  switch (code) {
    case kMoOptionResultRows:
      moSaveValue<int32_t>(result, o.resultRows);
      return 0;
    case kMoOptionParameterCount:
      moSaveValue<int32_t>(result, state->modelSpecParameters);
      return 0;
    case kMoOptionSignificance:
      moSaveValue<double>(result, o.significance);
      return 0;
    case kMoOptionIntervalDomain:
      moSaveValue<uint8_t>(result, static_cast<uint8_t>(interval.domain));
      return 0;
    case kMoOptionIntervalKind:
      moSaveValue<uint8_t>(result, interval.kind);
      return 0;
    case kMoOptionIntervalMultiplier:
      moSaveValue<int32_t>(result, interval.multiplier);
      return 0;
    case kMoOptionIntervalShift:
      moSaveValue<int32_t>(result, interval.shift);
      return 0;
    case kMoOptionIntervalWorkdays:
      moSaveValue<uint8_t>(result, interval.workdays);
      return 0;
    case kMoOptionIntervalWeekend:
      std::memcpy(result, interval.weekend, sizeof(interval.weekend));
      return 0;
    case kMoOptionModelSpec:
      moSaveValue<int64_t>(result, reinterpret_cast<int64_t>(state->modelSpec));
      return 0;
    case kMoOptionRunStatus:
      moSaveValue<int32_t>(result, o.runStatus);
      return 0;
    case kMoOptionFitCount:
      moSaveValue<int32_t>(result, o.fitCount);
      return 0;
    case kMoOptionFitStart:
      moSaveValue<int32_t>(result, o.fitStart);
      return 0;
    case kMoOptionSeasonLength:
      moSaveValue<int32_t>(result, o.seasonLength);
      return 0;
    case kMoOptionInputCounters:
      moSaveValue<int32_t*>(result, state->inputCounters);
      return 0;
    case kMoOptionInputEndRequest:
      moSaveValue<void*>(result, o.inputEndRequest);
      return 0;
    case kMoOptionVariableTableRows:
      if (state->variableTable == nullptr) {
        moSaveValue<int32_t>(result, -1);
        return kMoNotAllowed;
      }
      moSaveValue<int32_t>(result, state->variableTableRows);
      return 0;
    case kMoOptionSelectionStatistic:
      moSaveValue<int32_t>(result, o.selectionStatistic);
      return 0;
    case kMoOptionMessageSink:
      moSaveValue<HostMessageSink*>(result, state->sink);
      return 0;
    case kMoOptionMessageCounter:
      moSaveValue<int32_t>(result, moTakeMessageCounter(object));
      return 0;
    case kMoOptionEngineCount:
      moSaveValue<int32_t>(result, o.engineCount);
      return 0;
    case kMoOptionSnapshot:
      moSaveValue<uint8_t>(result, state->snapshots != nullptr ? 1 : 0);
      return 0;
    case kMoOptionEngineWord:
      moSaveValue<int64_t>(result, o.engineWord);
      return 0;
    case kMoOptionTimeValues:
      moSaveValue<void*>(result, o.timeValues);
      return 0;
    case kMoOptionEnginePointer:
      moSaveValue<void*>(result, o.enginePointer);
      return 0;
    case kMoOptionAlignment:
      moSaveValue<int16_t>(result, o.alignment);
      return 0;
    case kMoOptionNotifyProgress:
      moSaveValue<uint8_t>(result, o.notifyProgress);
      return 0;
    case kMoOptionFitCount64:
      moSaveValue<int64_t>(result, o.fitCount64);
      return 0;
    case kMoOptionFitStart64:
      moSaveValue<int64_t>(result, o.fitStart64);
      return 0;
    case kMoOptionProgressRoutine:
      moSaveValue<MoProgressRoutine>(result, o.progressRoutine);
      return 0;
    default:
      return kMoBadArgument;
  }
}

}  // namespace

void moSetDefaultOptions(ModelPrivateState* state) {
  ModelOptionValues& o = state->options;
  o.significance = 0.05;
  ivlParseName(u"OBS", 3, &o.interval);  // domain 'o', kind 1, multiplier 1, shift 0
  o.seasonLength = state->settings.seasonLength;
  o.selectionStatistic = static_cast<int32_t>(FitStatisticCode::RMSE);
  o.notifyProgress = 1;
  o.engineField = -1;
  state->largestLastIndex = -2147483647;
  state->largestDataLength = -2147483647;
  state->smallestDataLength = 2147483647;
}

extern "C" int32_t moSetOption(ModelObject* object, int32_t code, const void* value) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  MoObjectLock lock(state, MoLockMode::kExclusive);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  // Codes whose address is the value itself.
  if (code == kMoOptionTimeValues || code == kMoOptionEnginePointer) {
    (code == kMoOptionTimeValues ? state->options.timeValues : state->options.enginePointer) =
        const_cast<void*>(value);
    return 0;
  }
  if (value == nullptr) return fail(object, kMoBadArgument, __LINE__);
  int32_t status = 0;
  switch (code) {
    case kMoOptionIntervalName:
      status = moSetIntervalName(state, value);
      break;
    case kMoOptionObjectNameBytes:
      status = moSetObjectNameBytes(state, static_cast<const char*>(value));
      break;
    case kMoOptionObjectName:
      status = moSetObjectNameUnits(state, value);
      break;
    case kMoOptionSnapshot: {
      // The store reports its own failures.
      const bool on = moLoadValue<uint8_t>(value) != 0;
      return on ? moOpenSnapshot(object) : moReleaseSnapshotStore(object);
    }
    default:
      status = setPlainOption(state, code, value);
      break;
  }
  return status == 0 ? 0 : fail(object, status, __LINE__);
}

extern "C" int32_t moGetOption(ModelObject* object, int32_t code, void* result) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  MoObjectLock lock(state, MoLockMode::kShared);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  if (result == nullptr) return fail(object, kMoBadArgument, __LINE__);
  int32_t status = 0;
  switch (code) {
    case kMoOptionIntervalName:
      status = moGetIntervalName(state, result);
      break;
    case kMoOptionSpecName:
      status = moGetSpecName(state, result);
      break;
    case kMoOptionObjectName:
      status = moGetObjectNameUnits(state, result);
      break;
    default:
      status = getPlainOption(object, state, code, result);
      break;
  }
  return status == 0 ? 0 : fail(object, status, __LINE__);
}
