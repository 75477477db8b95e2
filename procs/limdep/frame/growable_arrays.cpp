// Growable pointer and integer arrays over the step's pools.
#include "procs/limdep/frame/growable_arrays.h"

#include <cstring>

#include "procs/limdep/frame/procedure_context.h"

namespace limdep {
namespace {

// Keeps two kinds of growable array in pool storage. Pointer arrays grow through slots and grow,
// which do not hand a replaced array back to the pool. Integer arrays remember their own pool,
// must be initialised before the first push, and report failure by a status instead of through the
// context. Their cursor moves only when a match succeeds, so values have to be queried in the
// order they were pushed.
void** slots(ProcedureContext& context, LdvPool& pool, int32_t count) {
  return static_cast<void**>(ldvAllocZeroed(
      context, pool, static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(void*))));
}

void grow(ProcedureContext& context, PtrVector& vector) {
  if (vector.count < vector.capacity) return;
  // Covers a zero-filled vector and one created with capacity 0, where doubling would stay at 0.
  if (vector.capacity <= 0 || vector.items == nullptr) {
    vector.items = slots(context, *context.stepPool, 16);
    vector.capacity = 16;
    return;
  }
  void** wider = slots(context, *context.stepPool, 2 * vector.capacity);
  std::memcpy(wider, vector.items, sizeof(void*) * static_cast<size_t>(vector.count));
  vector.items = wider;
  vector.capacity *= 2;
}

}  // namespace

PtrVector* ldvNewPtrVector(ProcedureContext& context, int32_t capacity) {
  auto* vector =
      static_cast<PtrVector*>(ldvAllocZeroed(context, *context.stepPool, sizeof(PtrVector)));
  // Without a positive capacity the items stay null and the first push allocates them.
  if (capacity > 0) vector->items = slots(context, *context.stepPool, capacity);
  vector->capacity = capacity > 0 ? capacity : 0;
  return vector;
}

// Compares addresses, not what they point to, and gives the first match or -1.
int32_t ldvPtrVectorIndexOf(ProcedureContext&, const PtrVector& vector, const void* item) {
  for (int32_t i = 0; i < vector.count; ++i)
    if (vector.items[i] == item) return i;
  return -1;
}

void ldvPtrVectorPush(ProcedureContext& context, PtrVector& vector, void* item) {
  grow(context, vector);
  vector.items[vector.count++] = item;
}

void ldvPtrVectorPushUnique(ProcedureContext& context, PtrVector& vector, void* item) {
  if (ldvPtrVectorIndexOf(context, vector, item) < 0) ldvPtrVectorPush(context, vector, item);
}

// Removes only the first match and closes the gap, so the order of the rest is kept; an absent
// item changes nothing.
void ldvPtrVectorRemove(ProcedureContext& context, PtrVector& vector, const void* item) {
  const int32_t at = ldvPtrVectorIndexOf(context, vector, item);
  if (at < 0) return;
  for (int32_t i = at + 1; i < vector.count; ++i) vector.items[i - 1] = vector.items[i];
  --vector.count;
}

// Replaces the destination's contents with the same pointers; the objects behind them are shared.
// Storage that is large enough is reused, and the given pool serves only a new array.
void ldvPtrVectorCopy(ProcedureContext& context, const PtrVector& source, PtrVector& destination,
                      LdvPool& pool) {
  if (destination.capacity < source.count) {
    destination.items = slots(context, pool, source.count);
    destination.capacity = source.count;
  }
  // An empty source may have null items, which memcpy must not be given even for zero bytes.
  if (source.count > 0)
    std::memcpy(destination.items, source.items, sizeof(void*) * static_cast<size_t>(source.count));
  destination.count = source.count;
}

int32_t ldvIntVectorInit(IntVector& vector, LdvPool& pool, int32_t initialCapacity) {
  // The floor of 64 also keeps growth by half moving: 64 becomes 96, then 144, while a capacity of
  // 1 would stay at 1.
  const int32_t capacity = initialCapacity > 64 ? initialCapacity : 64;
  auto* items = static_cast<int32_t*>(pool.allocate(int64_t{4} * capacity));
  if (items == nullptr) return 1;
  vector = IntVector{items, capacity, 0, 0, &pool};
  return 0;
}

int32_t ldvIntVectorPush(IntVector& vector, int32_t value) {
  if (vector.pool == nullptr) return 1;
  if (vector.count >= vector.capacity) {
    const int64_t capacity = int64_t{vector.capacity} + vector.capacity / 2;
    if (capacity > INT32_MAX) return 1;
    auto* items = static_cast<int32_t*>(
        vector.pool->reallocate(vector.items, int64_t{4} * vector.count, 4 * capacity));
    if (items == nullptr) return 1;
    // The fields change only after the reallocation succeeded, so a failed push leaves the vector
    // usable.
    vector.items = items;
    vector.capacity = static_cast<int32_t>(capacity);
  }
  vector.items[vector.count++] = value;
  return 0;
}

int32_t ldvIntVectorMatchNext(IntVector& vector, int32_t value) {
  // With 3 and 7 stored, asking for 1, 3, 5, 7 gives 0, 1, 0, 1.
  if (vector.cursor >= vector.count || vector.items[vector.cursor] != value) return 0;
  ++vector.cursor;
  return 1;
}

}  // namespace limdep
