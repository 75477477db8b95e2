// Setting and reading a model object's options by code (operation words 3 and 4), and the
// default option values. Counts and ends have a 32-bit code and, from code 48 on, a 64-bit
// code that set the same value; the interval's fields can be set one by one or by name.
#include "framework/model_options.h"

#include <cstring>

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

// Values are read and written through the caller's addresses, which need not be aligned.
template <class T>
T load(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof(T));
  return value;
}
template <class T>
void save(void* address, T value) {
  std::memcpy(address, &value, sizeof(T));
}

// The count or end that a 32-bit code (0 to 3, 26, 36, 37) or its 64-bit code (48 to 51, 54
// to 56) stands for; null for any other code. *wide tells which of the two the code is.
int64_t* countOption(ModelOptionValues& o, int32_t code, bool* wide) {
  *wide = code >= 48;
  switch (code) {
    case 0:
    case 48:
      return &o.dependentEnd;
    case 1:
    case 49:
      return &o.heldOut;
    case 2:
    case 50:
      return &o.engineCount2;
    case 3:
    case 51:
      return &o.lead;
    case 26:
    case 54:
      return &o.inputEnd;
    case 36:
    case 55:
      return &o.firstMinimum;
    case 37:
    case 56:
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
    const int64_t v = wide ? load<int64_t>(value) : load<int32_t>(value);
    if (v < 0) return kMoBadArgument;  // counts and ends are never negative
    *count = v;
    return 0;
  }
  TimeInterval& interval = o.interval;
  switch (code) {
    case 6: {
      // The confidence limits use 1 minus it: only a level strictly between 0 and 1 makes sense
      // (this also refuses missing values).
      const double level = load<double>(value);
      if (!(level > 0.0 && level < 1.0)) return kMoBadArgument;
      o.significance = level;
      return 0;
    }
    case 7: {
      const auto domain = load<uint8_t>(value);
      interval.domain = domain == 's' || domain == 'd' || domain == 'o' ? char16_t{domain} : u'u';
      return 0;
    }
    case 8: {
      const auto kind = load<uint8_t>(value);
      if (!isIntervalKind(kind)) return kMoBadArgument;
      interval.kind = kind;
      return 0;
    }
    case 9: {
      const auto multiplier = load<int32_t>(value);
      if (multiplier < 1) return kMoBadArgument;
      interval.multiplier = multiplier;
      return 0;
    }
    case 10: {
      const auto shift = load<int32_t>(value);
      if (shift < 0) return kMoBadArgument;
      interval.shift = shift;
      return 0;
    }
    case 12: {
      const auto workdays = load<uint8_t>(value);
      if (workdays > 7) return kMoBadArgument;
      interval.workdays = workdays;
      return 0;
    }
    case 13:
      std::memcpy(interval.weekend, value, sizeof(interval.weekend));
      return 0;
    case 24:
      o.engineSetting24 = load<int32_t>(value);
      return 0;
    case 30:
      o.engineSetting30 = load<int32_t>(value);
      return 0;
    case 35:
      std::atomic_ref<int32_t>(state->messageCounter).store(load<int32_t>(value));
      return 0;
    case 41:
      o.engineValue41 = load<int64_t>(value);
      return 0;
    case 45:
      o.engineValue45 = load<int16_t>(value);
      return 0;
    case 47:
      o.notifyProgress = load<uint8_t>(value);
      return 0;
    case 57:
      o.progressRoutine = load<MoProgressRoutine>(value);
      return 0;
    default:
      return kMoBadArgument;
  }
}

// Reads a code into a non-null address. Gives 0, -3, or -4 (code 29 without a table); the
// text codes are handled by the caller.
int32_t getPlainOption(ModelObject* object, ModelPrivateState* state, int32_t code, void* result) {
  const ModelOptionValues& o = state->options;
  bool wide = false;
  if (const int64_t* count = countOption(state->options, code, &wide)) {
    if (wide) {
      save<int64_t>(result, *count);
    } else {
      save<int32_t>(result, static_cast<int32_t>(*count));  // the low 32 bits
    }
    return 0;
  }
  const TimeInterval& interval = o.interval;
  switch (code) {
    case 4:
      save<int32_t>(result, o.engineCount4);
      return 0;
    case 5:
      save<int32_t>(result, state->modelSpecParameters);
      return 0;
    case 6:
      save<double>(result, o.significance);
      return 0;
    case 7:
      save<uint8_t>(result, static_cast<uint8_t>(interval.domain));
      return 0;
    case 8:
      save<uint8_t>(result, interval.kind);
      return 0;
    case 9:
      save<int32_t>(result, interval.multiplier);
      return 0;
    case 10:
      save<int32_t>(result, interval.shift);
      return 0;
    case 12:
      save<uint8_t>(result, interval.workdays);
      return 0;
    case 13:
      std::memcpy(result, interval.weekend, sizeof(interval.weekend));
      return 0;
    case 20:
      save<int64_t>(result, reinterpret_cast<int64_t>(state->modelSpec));
      return 0;
    case 21:
      save<int32_t>(result, o.runStatus);
      return 0;
    case 22:
      save<int32_t>(result, o.engineValue22);
      return 0;
    case 23:
      save<int32_t>(result, o.engineValue23);
      return 0;
    case 24:
      save<int32_t>(result, o.engineSetting24);
      return 0;
    case 27:
      save<int32_t*>(result, state->inputCounters);
      return 0;
    case 28:
      save<void*>(result, o.enginePointer28);
      return 0;
    case 29:
      if (state->variableTable == nullptr) {
        save<int32_t>(result, -1);
        return kMoNotAllowed;
      }
      save<int32_t>(result, state->variableTableRows);
      return 0;
    case 30:
      save<int32_t>(result, o.engineSetting30);
      return 0;
    case 34:
      save<HostMessageSink*>(result, state->sink);
      return 0;
    case 35:
      save<int32_t>(result, moTakeMessageCounter(object));
      return 0;
    case 38:
      save<int32_t>(result, o.engineCount38);
      return 0;
    case 40:
      save<uint8_t>(result, state->snapshots != nullptr ? 1 : 0);
      return 0;
    case 41:
      save<int64_t>(result, o.engineValue41);
      return 0;
    case 43:
      save<void*>(result, o.enginePointer43);
      return 0;
    case 44:
      save<void*>(result, o.enginePointer44);
      return 0;
    case 45:
      save<int16_t>(result, o.engineValue45);
      return 0;
    case 47:
      save<uint8_t>(result, o.notifyProgress);
      return 0;
    case 52:
      save<int64_t>(result, o.engineValue52);
      return 0;
    case 53:
      save<int64_t>(result, o.engineValue53);
      return 0;
    case 57:
      save<MoProgressRoutine>(result, o.progressRoutine);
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
  o.engineSetting24 = state->settings.engineSetting;
  o.engineSetting30 = 3;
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
  if (code == 43 || code == 44) {
    (code == 43 ? state->options.enginePointer43 : state->options.enginePointer44) =
        const_cast<void*>(value);
    return 0;
  }
  if (value == nullptr) return fail(object, kMoBadArgument, __LINE__);
  int32_t status = 0;
  switch (code) {
    case 11:
      status = moSetIntervalName(state, value);
      break;
    case 39:
      status = moSetObjectNameBytes(state, static_cast<const char*>(value));
      break;
    case 46:
      status = moSetObjectNameUnits(state, value);
      break;
    case 40: {
      // The store reports its own failures.
      const bool on = load<uint8_t>(value) != 0;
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
    case 11:
      status = moGetIntervalName(state, result);
      break;
    case 25:
      status = moGetSpecName(state, result);
      break;
    case 46:
      status = moGetObjectNameUnits(state, result);
      break;
    default:
      status = getPlainOption(object, state, code, result);
      break;
  }
  return status == 0 ? 0 : fail(object, status, __LINE__);
}
