// Making and returning the sweep workspace: the record and its arrays come zero-filled from the
// caller's host pool, so a workspace that is never freed goes with the pool.
#include "procs/limdep/numeric/sweep.h"

namespace {

void* allocate(HostPool* pool, int64_t bytes, int64_t* total) {
  void* block = pool->allocate(pool, bytes, kLdvSweepPoolFlags);
  // Only blocks actually obtained are counted, so the total stays right when a later request
  // fails.
  if (block != nullptr) *total += bytes;
  return block;
}

}  // namespace

SweepWorkspace* ldvNewSweepWorkspace(HostPool* pool, int32_t n, int64_t* bytes,
                                     int32_t wantDecomposition) {
  if (pool == nullptr || n < 1) return nullptr;
  int64_t total = 0;
  const int64_t order = n;
  auto* workspace = static_cast<SweepWorkspace*>(
      allocate(pool, static_cast<int64_t>(sizeof(SweepWorkspace)), &total));
  // Stays null until every block is present, so a partly built workspace is not handed out.
  SweepWorkspace* result = nullptr;
  if (workspace != nullptr) {
    // Three doubles per row at 8 bytes each; order is 64-bit, so the size products are not formed
    // in 32 bits.
    workspace->work = static_cast<double*>(allocate(pool, 24 * order, &total));
    workspace->pivotFlags = static_cast<char*>(allocate(pool, order, &total));
    bool complete = workspace->work != nullptr && workspace->pivotFlags != nullptr;
    if (complete && wantDecomposition != 0) {
      // Two full n x n matrices of doubles: n = 100 takes 160000 bytes. Without this request the
      // zero fill leaves scratch null and useDecomposition 0, which selects the sweep.
      workspace->scratch = static_cast<double*>(allocate(pool, 16 * order * order, &total));
      workspace->useDecomposition = 1;
      complete = workspace->scratch != nullptr;
    }
    if (complete) {
      workspace->tolerance = 1e-10;
      workspace->capacity = n;
      workspace->mode[0] = ' ';
      workspace->mode[1] = ' ';
      workspace->mode[2] = '\0';
      result = workspace;
    }
  }
  // Reported on failure too, since blocks already obtained remain in the pool.
  if (bytes != nullptr) *bytes = total;
  return result;
}

void ldvFreeSweepWorkspace(HostPool* pool, SweepWorkspace* workspace) {
  if (pool == nullptr || workspace == nullptr) return;
  if (workspace->work != nullptr) pool->free(pool, workspace->work);
  if (workspace->pivotFlags != nullptr) pool->free(pool, workspace->pivotFlags);
  // Null for a workspace made without the decomposition. The record goes last because the array
  // pointers are read from it.
  if (workspace->scratch != nullptr) pool->free(pool, workspace->scratch);
  pool->free(pool, workspace);
}
