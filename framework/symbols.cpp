// Declaring, finding, binding and visiting the symbols of a model object. The store and its
// container are made on first use; symbols and links come from growing blocks of the object's
// data pool.
#include "framework/symbols.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "framework/engine_extension.h"
#include "framework/model_guard.h"
#include "framework/output_names.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "runtime/atomics.h"

namespace {

// Pairs an accepted spelling with its curve bit. Several spellings may carry the same bit, as
// SEASONAL and _SEASONAL_ do.
struct CurveName {
  std::u16string_view name;
  uint32_t bit;
};

// The names that make a kind-2 symbol a trend curve, matched exactly, in this order.
constexpr CurveName kRecognisedCurves[] = {
    {u"SEASONAL", kMoCurveSeasonal},
    {u"LOGISTIC", kMoCurveLogistic},
    {u"LINEAR", kMoCurveLinear},
    {u"INVERSE", kMoCurveInverse},
    {u"QUADRATIC", kMoCurveQuadratic},
    {u"CUBIC", kMoCurveCubic},
    {u"LOGARITHMIC", kMoCurveLogarithmic},
    {u"EXPONENTIAL", kMoCurveExponential},
    {u"HYPERBOLIC", kMoCurveHyperbolic},
    {u"POWERCURVE", kMoCurvePower},
    {u"INVERSEEXPONENTIAL", kMoCurveInverseExponential},
    {u"_SEASONAL_", kMoCurveSeasonal},
    {u"_LINEAR_", kMoCurveLinear},
    {u"_INVERSE_", kMoCurveInverse},
    {u"_QUADRATIC_", kMoCurveQuadratic},
    {u"_CUBIC_", kMoCurveCubic},
};

// The names of the symbols a trend-curve flag word declares, for the bits 0x1 to 0x200.
constexpr std::u16string_view kDeclaredCurves[] = {
    u"LINEAR",      u"QUADRATIC",  u"CUBIC",      u"LOGISTIC", u"LOGARATHMIC",
    u"EXPONENTIAL", u"HYPERBOLIC", u"POWERCURVE", u"SEASONAL", u"INVERSEEXPONENTIAL",
};
// The ten low bits, one for each entry of kDeclaredCurves, where entry i stands for bit 1 << i. A
// name added there needs this mask widened too, or moDeclareTrendCurves refuses its bit.
constexpr uint32_t kDeclarableCurves = 0x3FF;

// Hands the status back after reporting it, so a caller can report and leave in one return
// statement.
int32_t fail(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kMoSourceHelpers, line);
}

// Compares the whole name, bounded by length because no terminator is needed. LINEAR gives 0x1,
// while LINEAR2 and linear give 0 and stay ordinary symbols.
uint32_t recognisedCurve(const char16_t* name, int32_t length) {
  const std::u16string_view text(name, static_cast<size_t>(length));
  for (const CurveName& curve : kRecognisedCurves) {
    if (text == curve.name) return curve.bit;
  }
  return 0;
}

// Null means no framework data, no container service or no memory. state->symbols is set last,
// once the container exists, so a failed attempt leaves nothing behind and a later call can try
// again.
MoSymbolStore* symbolStore(ModelPrivateState* state) {
  if (state->symbols != nullptr) return state->symbols;
  EngineFrameworkData* fw = moExtFramework(state->extension);
  if (fw == nullptr || fw->containers == nullptr) return nullptr;
  auto* store = static_cast<MoSymbolStore*>(
      fw->pool->allocate(fw->pool, sizeof(MoSymbolStore), kPoolZeroFill));
  if (store == nullptr) return nullptr;
  // The container finds the key inside the symbol at this offset, so a symbol must keep its
  // address while it is linked.
  const ContainerDescriptor descriptor{1, offsetof(MoSymbol, key), kContainerKeyText, 1, 0};
  store->container =
      fw->containers->createContainer(fw->containers, &descriptor, state->sink, "MSTavl");
  if (store->container == nullptr) {
    fw->pool->free(fw->pool, store);
    return nullptr;
  }
  state->symbols = store;
  return store;
}

// Takes one item from the newest block, or from a new block of the data pool holding twice as
// many items as there are (at least one).
template <typename Item>
Item* takeItem(HostPool* pool, Item*& free, int64_t& freeCount, int64_t count) {
  // With 0 items the new block holds 1, with 1 it holds 2, with 3 it holds 6. Earlier blocks are
  // not moved, so pointers to items stay valid while the list grows.
  if (freeCount == 0) {
    const int64_t n = std::max<int64_t>(1, 2 * count);
    auto* block = static_cast<Item*>(
        pool->allocate(pool, n * static_cast<int64_t>(sizeof(Item)), kPoolZeroFill));
    if (block == nullptr) return nullptr;
    free = block;
    freeCount = n;
  }
  --freeCount;
  return free++;
}

}  // namespace

int32_t moDeclareSymbol(ModelObject* object, int32_t flags, const char16_t* name, int32_t length) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || name == nullptr || length < 1 || length > kMoNameUnits) {
    return kMoBadArgument;
  }
  MoSymbolStore* store = symbolStore(state);
  if (store == nullptr) return fail(object, kMoNoMemory, __LINE__);
  // Symbols come from the data pool but the store from the framework's pool, which is why
  // moReleaseSymbolStore frees the store and no symbols.
  MoSymbol* symbol = takeItem(state->dataPool, store->free, store->freeCount, store->count);
  if (symbol == nullptr) return fail(object, kMoNoMemory, __LINE__);
  *symbol = MoSymbol{};
  // The name is tested as written, before upper-casing, and for input symbols alone. The flag
  // added below must be in place before symbol->flags is set, since moBindSymbol passes it on to
  // variables.
  const uint32_t curve =
      (flags & kMoSymbolKindMask) == kMoRoleInput ? recognisedCurve(name, length) : 0;
  if (curve != 0) flags |= kMoSymbolTrendCurve;
  moFillNames(name, length, &symbol->asWritten, symbol->upper);
  // The key must point at the symbol's own upper-cased copy: the caller's buffer may be gone when
  // the container next compares keys.
  symbol->key = ContainerTextKey{symbol->upper, length};
  symbol->number = store->count;
  symbol->flags = flags;
  symbol->curveBit = curve;
  // Keys are upper-cased, so Price and PRICE collide and the second is refused. Until the insert
  // succeeds nothing is chained or counted, so undoing it takes no more than stepping the block
  // cursor back.
  void* inserted = store->container->insert(store->container, &store->root, symbol);
  if (inserted != symbol) {
    // The symbol was not linked: give it back to the block.
    --store->free;
    ++store->freeCount;
    return fail(object, inserted == nullptr ? kMoNoMemory : kMoSymbolRefused, __LINE__);
  }
  if (store->last != nullptr) {
    store->last->next = symbol;
  } else {
    store->first = symbol;
  }
  store->last = symbol;
  ++store->count;
  store->trendCurves |= curve;
  // Entry 0 is the sum of the other three. The curve test comes first, so an input that is both a
  // recognised curve and an event counts as a curve.
  if ((flags & kMoSymbolKindMask) == kMoRoleInput) {
    ++store->kind2Counts[0];
    if (curve != 0) {
      ++store->kind2Counts[1];
    } else if ((flags & kMoSymbolEvent) != 0) {
      ++store->kind2Counts[2];
    } else {
      ++store->kind2Counts[3];
    }
  }
  return 0;
}

int32_t moDeclareTrendCurves(ModelObject* object, uint32_t curveWord) {
  // Tested before the loop so that a bad word declares nothing at all.
  if ((curveWord & ~kDeclarableCurves) != 0) return fail(object, kMoLockRefused, __LINE__);
  for (uint32_t i = 0; i < std::size(kDeclaredCurves); ++i) {
    // The word 0x5 has bits 0 and 2 set and so declares LINEAR, then CUBIC.
    if ((curveWord & (1u << i)) == 0) continue;
    const std::u16string_view name = kDeclaredCurves[i];
    const int32_t status = moDeclareSymbol(object, kMoSymbolTrendCurve, name.data(),
                                           static_cast<int32_t>(name.size()));
    // Curves declared earlier in the loop stay declared when a later one fails.
    if (status != 0) return status;
  }
  return 0;
}

int32_t moBindSymbol(ModelPrivateState* state, MoSymbol* symbol, MoVariable* variable) {
  // Kind and role use the same numbers, so a symbol of one kind cannot take a variable of another
  // role.
  if ((symbol->flags & kMoSymbolKindMask) != (variable->roleFlags & kMoRoleMask)) {
    return kMoNotAllowed;
  }
  MoSymbolStore* store = state->symbols;
  MoSymbolLink* link =
      takeItem(state->dataPool, store->freeLinks, store->freeLinkCount, store->linkCount);
  if (link == nullptr) return kMoNoMemory;
  *link = MoSymbolLink{nullptr, variable};
  if (symbol->lastVariable != nullptr) {
    symbol->lastVariable->next = link;
  } else {
    symbol->firstVariable = link;
  }
  symbol->lastVariable = link;
  ++store->linkCount;
  // The flags are copied at this moment; flags a visitor adds to the symbol later do not reach
  // variables already bound.
  variable->roleFlags |= symbol->flags & ~kMoSymbolKindMask;
  return 0;
}

extern "C" int32_t moDeclareSymbolOp(ModelObject* object, int32_t flags, const void* name,
                                     int32_t length) {
  ModelPrivateState* state = moState(object);
  // Without a private state there is no sink to report to, so the status is returned bare.
  if (state == nullptr) return kMoBadArgument;
  if (name == nullptr || length < 1 || length > kMoNameUnits ||
      (flags & kMoSymbolKindMask) == kMoRoleDependent) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  // A visitor that tries to declare a symbol is turned away here, before the lock is asked for.
  if (std::atomic_ref<int64_t>(state->symbolFreeze.value).load() != 0) {
    return fail(object, kMoNotAllowed, __LINE__);
  }
  MoObjectLock lock(state, MoLockMode::kExclusive);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  char16_t units[kMoNameUnits];
  // A negative result is a status to pass on. From here count, not length, is the size of the name
  // in UTF-16 units.
  const int32_t count = moNameFromCaller(state, name, length, units);
  if (count < 0) return fail(object, count, __LINE__);
  return moDeclareSymbol(object, flags, units, count);
}

extern "C" int32_t moFindSymbol(ModelObject* object, const void* name, int32_t length,
                                MoVariable* variable) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (name == nullptr || length < 1 || length > kMoNameUnits || variable == nullptr) {
    return fail(object, kMoBadArgument, __LINE__);
  }
  // Exclusive although this is a lookup, because a match is bound at once, which changes the
  // symbol's links and the variable's flags.
  MoObjectLock lock(state, MoLockMode::kExclusive);
  if (lock.refused()) return fail(object, kMoLockRefused, __LINE__);
  char16_t units[kMoNameUnits];
  const int32_t count = moNameFromCaller(state, name, length, units);
  if (count < 0) return fail(object, count, __LINE__);
  MoSymbolStore* store = state->symbols;
  // A lookup does not create the store; without one no name can match.
  if (store == nullptr) return fail(object, kMoSymbolNotFound, __LINE__);
  MoCountedName asWritten{};
  char16_t upper[kMoNameUnits];
  moFillNames(units, count, &asWritten, upper);
  const ContainerTextKey key{upper, count};
  auto* symbol =
      static_cast<MoSymbol*>(store->container->find(store->container, &store->root, &key));
  if (symbol == nullptr) return fail(object, kMoSymbolNotFound, __LINE__);
  const int32_t status = moBindSymbol(state, symbol, variable);
  return status != 0 ? fail(object, status, __LINE__) : 0;
}

extern "C" int32_t moForEachSymbol(ModelObject* object, MoSymbolVisitor visitor, void* argument) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || visitor == nullptr) return kMoBadArgument;
  // Swapping 0 for 1 both tests and claims the freeze in one step, so a nested or concurrent visit
  // fails here instead of sharing the walk.
  if (!rtCompareSwap(&state->symbolFreeze.value, 0, 1)) {
    return fail(object, kMoNotAllowed, __LINE__);
  }
  for (MoSymbol* symbol = state->symbols != nullptr ? state->symbols->first : nullptr;
       symbol != nullptr; symbol = symbol->next) {
    MoSymbolVisit visit{};
    visit.flags = symbol->flags;
    visit.name = &symbol->asWritten;
    // The display name is the curve's name if one is found, otherwise an event's own name,
    // otherwise null. visit is a local, so the visitor must not keep pointers into it.
    if (symbol->curveBit != 0 && moTrendCurveName(symbol->curveBit, &visit.curveName) != 0) {
      visit.displayName = &visit.curveName;
    } else if ((symbol->flags & kMoSymbolEvent) != 0) {
      visit.displayName = &symbol->asWritten;
    }
    const int32_t result = visitor(object, argument, &visit);
    // Applied before the stop test, so flags from the visitor's last call count too. Kind bits are
    // masked off to keep the symbol's kind as it was declared.
    symbol->flags |= visit.addFlags & ~kMoSymbolKindMask;
    // A nonzero result ends the walk but is not passed on; the function still gives 0, so a
    // visitor must hand back its findings through argument.
    if (result != 0) break;
  }
  rtCompareSwap(&state->symbolFreeze.value, 1, 0);
  return 0;
}

void moResetSymbolStore(ModelPrivateState* state) {
  MoSymbolStore* store = state != nullptr ? state->symbols : nullptr;
  if (store == nullptr) return;
  // The container is kept for reuse while root, lists and free counts are cleared, so the next
  // declaration starts a new block instead of using leftovers of an old one.
  HostContainer* container = store->container;
  *store = MoSymbolStore{};
  store->container = container;
}

void moReleaseSymbolStore(ModelPrivateState* state) {
  MoSymbolStore* store = state != nullptr ? state->symbols : nullptr;
  if (store == nullptr) return;
  // The container goes first, since the store holds the pointer to it.
  if (store->container != nullptr) store->container->release(store->container);
  EngineFrameworkData* fw = moExtFramework(state->extension);
  if (fw != nullptr) fw->pool->free(fw->pool, store);
  state->symbols = nullptr;
}
