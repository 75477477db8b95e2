// The variable words of a model object's table (5, 6, 8, 9, 11 and 23): each checks its
// arguments, takes the object's lock, works through the variable store and keeps the
// object-level counters of the dependent and the inputs.
#include <algorithm>

#include "framework/engine_extension.h"
#include "framework/model_guard.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"

namespace {

// Reports under the module name for object operations and passes the status through, so checks can
// end in a single return.
int32_t fail(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kMoSourceObject, line);
}

// The dependent's minimums: -18 or -19 when its values hold too few non-missing ones.
int32_t checkMinimums(ModelPrivateState* state, const MoVariable* variable,
                      const MoDataWindow* window) {
  // A minimum of 0 or less is off, and the second one counts only while limitBySecondMinimum is
  // set. With minimums 3 and 5, two present values give -18 and four give -19.
  const int64_t first = state->options.firstMinimum;
  const int64_t second = state->limitBySecondMinimum != 0 ? state->options.secondMinimum : 0;
  if (first <= 0 && second <= 0) return 0;
  const int64_t wanted = std::max(first, second);
  // The limited end is a series index; taking off window->start turns it into a position in
  // window->data.
  const int64_t end =
      moStoreWindowEnd(state->variables, variable, window->start, window->count) - window->start;
  int64_t present = 0;
  // Values before series index 0 are skipped, as moStoreSetData drops them too. A window starting
  // at -2 with 10 values is examined from position 2 to 9. Counting stops once the larger minimum
  // is reached.
  for (int64_t i = std::max<int64_t>(0, -window->start); i < end && present < wanted; ++i) {
    if (!rtIsMissing(window->data[i])) ++present;
  }
  if (first > 0 && present < first) return kMoTooFewValues;
  if (second > 0 && present < second) return kMoTooFewValuesSecond;
  return 0;
}

}  // namespace

// Entry 0 is the total and the other three split it. Kind B is tested first, so an input carrying
// both kind flags counts as B.
void moCountInput(ModelPrivateState* state, int32_t roleFlags) {
  ++state->inputCounters[0];
  if ((roleFlags & kMoRoleInputKindB) != 0) {
    ++state->inputCounters[1];
  } else if ((roleFlags & kMoRoleInputKindA) != 0) {
    ++state->inputCounters[2];
  } else {
    ++state->inputCounters[3];
  }
}

int32_t moCreateObjectVariableStore(ModelPrivateState* state) {
  EngineFrameworkData* fw = moExtFramework(state->extension);
  if (fw == nullptr) return kMoBadArgument;
  MoVariableStoreSetup setup{};
  setup.storePool = fw->pool;
  setup.dataPool = state->dataPool;
  setup.secondDataPool = state->dataPool;
  setup.containers = fw->containers;
  // These two may be null; moCreateVariableStore then makes indexes of its own and remembers to
  // release them.
  setup.numberIndex = fw->numberIndex;
  setup.nameIndex = fw->nameIndex;
  setup.sink = state->sink;
  const int32_t status = moCreateVariableStore(&setup, &state->variables);
  if (status != 0) return status;
  // The store keeps pointers to the object's options, not copies, so a change of either end
  // applies from the next window computed. The options must therefore outlive the store.
  state->variables->dependentEnd = &state->options.dependentEnd;
  state->variables->inputEnd = &state->options.inputEnd;
  state->variables->limitDependent = 1;
  return 0;
}

extern "C" int32_t moAddVariable(ModelObject* object, int32_t roleFlags, const void* name,
                                 int32_t length, MoVariable** out) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  // Cleared before the checks, so the caller holds null after a refusal.
  if (out != nullptr) *out = nullptr;
  if (out == nullptr || name == nullptr || length < 1 || length > kMoNameUnits ||
      (roleFlags & kMoRoleMask) == 0) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  MoObjectLock lock(state, MoLockMode::kExclusive);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  const int32_t role = roleFlags & kMoRoleMask;
  // An object has one dependent at most; a second is refused before its name is even read.
  if (role == kMoRoleDependent && state->dependent != nullptr) {
    return fail(object, kMoNotAllowed, __LINE__);
  }
  if (role != kMoRoleDependent && state->acceptsInputs == 0) {
    return fail(object, kMoNotAllowed, __LINE__);
  }
  if (state->variables == nullptr) return fail(object, kMoNotAllowed, __LINE__);
  char16_t units[kMoNameUnits];
  const int32_t count = moNameFromCaller(state, name, length, units);
  if (count < 0) return fail(object, count, __LINE__);
  const int32_t status = moStoreAddVariable(state->variables, roleFlags, units, count, out);
  // Status 5 means the variable was already there: out is set, but it must not be counted a second
  // time.
  if (status == 0) {
    if (role == kMoRoleDependent) {
      state->dependent = *out;
    } else if (role == kMoRoleInput) {
      moCountInput(state, roleFlags);
    }
  }
  // Negative statuses are reported, whereas the positive 5 goes back to the caller without a trace
  // line.
  if (status < 0) return fail(object, status, __LINE__);
  return status;
}

extern "C" int32_t moSetVariableData(ModelObject* object, MoVariable* variable,
                                     MoDataWindow* window, int32_t) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (variable == nullptr || window == nullptr || window->count < 0 ||
      (window->count > 0 && window->data == nullptr)) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  MoObjectLock lock(state, MoLockMode::kExclusive);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  if (state->variables == nullptr) return fail(object, kMoNotAllowed, __LINE__);
  const bool dependent = (variable->roleFlags & kMoRoleMask) == kMoRoleDependent;
  if (dependent) {
    // Checked before anything is stored, so a dependent with too few values leaves the earlier
    // data untouched.
    const int32_t status = checkMinimums(state, variable, window);
    if (status != 0) return fail(object, status, __LINE__);
  }
  const int32_t status = moStoreSetData(state->variables, variable, &variable->main, window);
  if (status != 0) return fail(object, status, __LINE__);
  const MoDataSlot& slot = variable->main;
  if (dependent) {
    // Trailing missing values do not count towards the length. The values 4, 7, missing have last
    // index 1 and give 2; if all are missing, the last index is -1 and the length 0.
    state->dependentLength = slot.lastIndex + 1;
  } else if ((variable->roleFlags & kMoRoleMask) == kMoRoleInput) {
    // Running extremes over the calls: a shorter series set later lowers the smallest length but
    // leaves the largest as it is.
    state->largestDataLength = std::max(state->largestDataLength, slot.length);
    state->smallestDataLength = std::min(state->smallestDataLength, slot.length);
    state->largestLastIndex = std::max(state->largestLastIndex, slot.lastIndex);
  }
  return 0;
}

extern "C" int32_t moGetVariableData(ModelObject* object, MoVariable* variable,
                                     MoVariableWindow* window) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (variable == nullptr || window == nullptr || window->count < 1 || window->start < 0) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  // Reading needs the exclusive lock because moStoreGetWindow may lengthen the slot or move it to
  // new storage.
  MoObjectLock lock(state, MoLockMode::kExclusive);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  if (state->variables == nullptr) return fail(object, kMoNotAllowed, __LINE__);
  const int32_t status = moStoreGetWindow(state->variables, variable, &variable->main, window);
  return status != 0 ? fail(object, status, __LINE__) : 0;
}

extern "C" int32_t moSetVariableLength(ModelObject* object, MoVariable* variable,
                                       const int64_t* length) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (variable == nullptr || length == nullptr || *length < 1) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  MoDataSlot& slot = variable->main;
  // The window may not run past the values that exist: owned storage or the caller's window.
  const int64_t available = slot.owned != 0 ? slot.capacity : slot.length;
  // Values referred to in the caller's memory cannot be extended, so that case is refused. An
  // empty slot, or one with owned storage, gets larger storage instead.
  if (*length > available) {
    if (slot.length > 0 && slot.owned == 0) return fail(object, kMoBadArgument, __LINE__);
    if (!moStoreReserve(state->variables, &slot, *length))
      return fail(object, kMoNoMemory, __LINE__);
  }
  // Covers growth within the existing capacity, where moStoreReserve is not called. With capacity
  // 10, length 6 and a request for 8, positions 6 and 7 become missing. A smaller request just
  // lowers the length.
  if (slot.length < *length) std::fill(slot.data + slot.length, slot.data + *length, kRtMissing);
  slot.length = *length;
  return 0;
}

extern "C" int32_t moGetVariableInfo(ModelObject* object, MoVariable* variable, int32_t kind,
                                     void* out) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (variable == nullptr || out == nullptr) return fail(object, kMoBadArgument, __LINE__);
  // Shared is enough, as nothing below changes the object.
  MoObjectLock lock(state, MoLockMode::kShared);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  // kind also fixes what out must point to: a 32-bit integer for 1 and 2, a pointer for 3. That
  // pointer leads into the store's name record and is valid until the store forgets its records.
  switch (kind) {
    case 1:
      *static_cast<int32_t*>(out) = static_cast<int32_t>(variable->main.length);
      return 0;
    case 2:
      *static_cast<int32_t*>(out) = variable->roleFlags;
      return 0;
    case 3:
      *static_cast<const MoCountedName**>(out) = &variable->name->asWritten;
      return 0;
    default:
      return fail(object, kMoBadArgument, __LINE__);
  }
}

extern "C" int32_t moGetVariableAt(ModelObject* object, int64_t sequence, MoVariable** out,
                                   int32_t) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (out == nullptr) return fail(object, kMoBadArgument, __LINE__);
  *out = nullptr;
  // out is already null here, so a refused lock also leaves the caller with null.
  MoObjectLock lock(state, MoLockMode::kShared);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  *out = moStoreGetAt(state->variables, sequence);
  // An object without a variable store ends here as well, because moStoreGetAt gives null for a
  // null store.
  return *out != nullptr ? 0 : fail(object, kMoBadArgument, __LINE__);
}
