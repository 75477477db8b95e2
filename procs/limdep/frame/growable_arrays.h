// Growable arrays of the procedure: PtrVector (pointers: parameters, effects, groups; 16 slots
// at first, then doubling) and IntVector (32-bit integers with a read cursor: the numbers of the
// observations a first data pass excluded, matched in order by the later passes).
#pragma once

#include <cstdint>

#include "procs/limdep/frame/step_pool.h"

namespace limdep {

struct ProcedureContext;

// A zero-filled PtrVector is a valid empty vector.
struct PtrVector {
  int32_t count;
  int32_t capacity;
  void** items;
};

struct IntVector {
  int32_t* items;
  int32_t capacity;
  int32_t count;
  int32_t cursor;
  LdvPool* pool;
};

// Storage comes from the step's pool; a pool that gives none ends the step (status 1016).
PtrVector* ldvNewPtrVector(ProcedureContext& context, int32_t capacity);
int32_t ldvPtrVectorIndexOf(ProcedureContext& context, const PtrVector& vector, const void* item);
void ldvPtrVectorPush(ProcedureContext& context, PtrVector& vector, void* item);
void ldvPtrVectorPushUnique(ProcedureContext& context, PtrVector& vector, void* item);
void ldvPtrVectorRemove(ProcedureContext& context, PtrVector& vector, const void* item);
void ldvPtrVectorCopy(ProcedureContext& context, const PtrVector& source, PtrVector& destination,
                      LdvPool& pool);

// 0, or 1 when no storage could be had (the vector is then unchanged; the caller decides).
int32_t ldvIntVectorInit(IntVector& vector, LdvPool& pool, int32_t initialCapacity);
int32_t ldvIntVectorPush(IntVector& vector, int32_t value);
// 1 and the cursor moves on when the value at the cursor equals `value`; else 0.
int32_t ldvIntVectorMatchNext(IntVector& vector, int32_t value);

}  // namespace limdep
