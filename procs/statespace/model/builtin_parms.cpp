// The built-in parameters numbered where their statements' blocks are laid out, into the store
// of the run path that lays them out.
#include "procs/statespace/model/builtin_parms.h"

#include "procs/statespace/model/fill_state.h"
#include "procs/statespace/model/varma_layout.h"

namespace ssm {
namespace {

// The option's values and first number from the store's next parameter on.
void takeSlots(const SspBuiltinParmStore& store, const SspParmSlots& slots) {
  // Both slots are read before the first add, so they describe the option's first parameter and
  // not a later one; a null slot is skipped.
  if (slots.values != nullptr) *slots.values = store.values(store.user);
  if (slots.firstParm != nullptr) *slots.firstParm = store.next(store.user);
}

// The store as the VARMA layout's parameter sink.
struct VarmaStore {
  const SspBuiltinParmStore& store;
  // The owning block, stamped on every record the two callbacks below add.
  int32_t owner;
};
int32_t varmaNextParm(void* user) {
  const SspBuiltinParmStore& store = static_cast<VarmaStore*>(user)->store;
  return store.next(store.user);
}
bool varmaArParm(void* user, int32_t arRow, int32_t index, int32_t /*column*/) {
  const auto& v = *static_cast<VarmaStore*>(user);
  // Class 2, because an AR coefficient enters the transition and the covariance; the MA callback
  // below uses 0. The layout's column argument is dropped, since row and index already fix the
  // place.
  return v.store.add(v.store.user, {2, kSspOwnerState, v.owner, kSspRoleVarmaAr, arRow, index});
}
bool varmaMaParm(void* user, int32_t arRow, int32_t index) {
  const auto& v = *static_cast<VarmaStore*>(user);
  return v.store.add(v.store.user, {0, kSspOwnerState, v.owner, kSspRoleVarmaMa, arRow, index});
}

}  // namespace

bool sspNumberCovOption(const SspBuiltinParmStore& store, const SspCovOptionParms& o) {
  // A filled value pointer means the option was given values or numbered before, so nothing is
  // added and the call still succeeds.
  if (o.count <= 0 || (o.slots.values != nullptr && *o.slots.values != nullptr)) return true;
  takeSlots(store, o.slots);
  return sspForEachFreeCovElement(o.form, o.count, o.columns, [&](int32_t row, int32_t column) {
    // Elements arrive relative to the block and are shifted to state indices: with first = 4,
    // element (2, 1) is recorded at (6, 5).
    return store.add(store.user,
                     {0, kSspOwnerState, o.owner, o.role, o.first + row, o.first + column});
  });
}

bool sspNumberGeneralTransition(const SspBuiltinParmStore& store, const SspTransitionParms& t) {
  if (t.count <= 0 || (t.slots.values != nullptr && *t.slots.values != nullptr)) return true;
  takeSlots(store, t.slots);
  // With width 3 and first 4, p = 5 of a full form lands at (5, 6), while p = 2 of a diagonal one
  // lands at (6, 6). The width test also keeps the division below from a zero divisor.
  const bool full = t.form == kSspFormFull && t.width > 0;
  for (int32_t p = 0; p < t.count; ++p)
    if (!store.add(store.user,
                   {1, kSspOwnerState, t.owner, kSspRoleTransition,
                    t.first + (full ? p / t.width : p), t.first + (full ? p % t.width : p)}))
      return false;
  return true;
}

bool sspNumberCycleParms(const SspBuiltinParmStore& store, const SspCycleParms& c) {
  const auto number = [&](int32_t parmClass, int32_t* parm, double** value) {
    *parm = store.next(store.user);
    // Like the number, the value's place has to be read before the add that creates the record.
    if (value != nullptr) *value = store.values(store.user);
    return store.add(store.user,
                     {parmClass, kSspOwnerState, c.owner, kSspRoleTransition, c.first, 0});
  };
  // Damping goes first, which fixes the order in the parameter vector. Both records carry the same
  // role and place, so only the class (2 or 1) tells them apart.
  if (c.dampingFree && !number(2, c.damping, c.dampingValue)) return false;
  if (c.periodFree && !number(1, c.period, c.periodValue)) return false;
  return true;
}

bool sspNumberVarmaBlock(const SspBuiltinParmStore& store, SspVarmaSpec& spec, int32_t owner,
                         int32_t b, int32_t w, const SspTransitionRowSink& rows,
                         int32_t* firstParm) {
  // Read before the layout adds anything; it stays written even if the layout then fails.
  if (firstParm != nullptr) *firstParm = store.next(store.user);
  // Lives on this stack frame, so the layout may use the pointer only during the call.
  VarmaStore parms{store, owner};
  return sspLayVarmaBlock(spec, b, w, {rows, &parms, varmaNextParm, varmaArParm, varmaMaParm});
}

bool sspNumberFreeLags(const SspBuiltinParmStore& store, const SspLagStates& lags) {
  return sspForEachFreeLag(lags,
                           [&](int64_t cell, int32_t r, int32_t k, int32_t row, int32_t column) {
                             // Only the first coefficient of a pair (k = 0) sets the pair's
                             // number; the later ones follow it in visiting order.
                             if (k == 0 && lags.firstParm != nullptr)
                               lags.firstParm[cell] = store.next(store.user);
                             return store.add(store.user, {1, kSspOwnerDeplag, r, 0, row, column});
                           });
}

int32_t sspNumberIrregularVariance(const SspBuiltinParmStore& store, int32_t owner, int32_t state) {
  const int32_t number = store.next(store.user);
  // The number is fetched before the add, and failure shows as -1 here, not as false.
  return store.add(store.user, {0, kSspOwnerIrreg, owner, 0, state, 0}) ? number : -1;
}

}  // namespace ssm
