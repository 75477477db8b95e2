// The filter workspace: sizing and slicing of one work area from the caller's pool, the
// per-step store in memory or in a temporary file of the host's file services, and the element
// records of gradient runs. Every size is computed in checked 64-bit arithmetic, so that a
// sample or a state too large for memory is refused with a status instead of wrapping.
#include "statespace/filter_workspace.h"

#include <algorithm>
#include <cstring>

#include "runtime/host_binding.h"
#include "statespace/packed_rows.h"
#include "statespace/pool_slices.h"
#include "tidemark/host/service_loading.h"

using ssn_detail::allocateDoubles;
using ssn_detail::CheckedCount;
using ssn_detail::packedSize;
using ssn_detail::SliceCarver;

namespace {

struct Sizes {
  CheckedCount a, b, o, l, g, packedA, m;
  CheckedCount work;      // scratch: six m by m blocks and eight m-vectors cover every kernel
  CheckedCount vf;        // v and F entries
  CheckedCount seriesAt;  // per-observation rows kept: l + o in modes 1-3, o in mode 0
};

// Lays out every buffer of the work area; called once to count, once to assign.
void carve(FilterWorkspace& w, const Sizes& z, SliceCarver& c) {
  const CheckedCount a = z.a, b = z.b, o = z.o;
  c.take(w.errors, z.vf);
  c.take(w.errorVariances, z.vf);
  c.take(w.gains, z.seriesAt * a);
  c.take(w.diffuseRows, z.seriesAt * b);
  c.take(w.crossRows, o * b);
  c.take(w.secondRows, o * b);
  c.take(w.predictions, o);
  c.take(w.variances, o);
  c.take(w.updatedX, a);
  c.take(w.updatedP, z.packedA);
  c.take(w.updatedA, a * b);
  c.take(w.updatedLagCovariance, w.mode == kWorkspaceLagOne ? a * a : CheckedCount(0));
  c.take(w.updatedLagDiffuse, w.mode == kWorkspaceLagOne ? a * b : CheckedCount(0));
  c.take(w.updatedA2, a * b);
  c.take(w.predictedA2[0], a * b);
  c.take(w.predictedA2[1], a * b);
  c.take(w.betaHat, b);
  c.take(w.betaCovariance, z.g);
  c.take(w.cross, a * b);
  c.take(w.collapsedX, a);
  c.take(w.collapsedP, z.packedA);
  c.take(w.collapsedCross, a * b);
  c.take(w.collapseDiffuse, a * b);
  c.take(w.totals.s, b);
  c.take(w.totals.S, z.g);
  c.take(w.totals.S2, z.g);
  c.take(w.totals.S2Work, z.g);
  c.take(w.projection, b * b);
  if (w.mode >= kWorkspaceObservations) {
    for (int k = 0; k < 2; ++k) {
      c.take(w.r[k], a);
      c.take(w.N[k], z.packedA);
      c.take(w.R[k], a * b);
    }
    c.take(w.smoothedX, a);
    c.take(w.smoothedV, z.packedA);
    c.take(w.smoothedCross, a * b);
    c.take(w.smoothedLag, w.mode == kWorkspaceLagOne ? a * a : CheckedCount(0));
    c.take(w.eta, a);
    c.take(w.etaCovariance, z.packedA);
    c.take(w.u, o);
    c.take(w.D, o);
    c.take(w.noise, o);
    c.take(w.noiseVariance, o);
  }
  c.take(w.work, z.work);
  // Last, so that adding it moved none of the buffers the kernels stream through.
  c.take(w.pinRecords, b.value() > 0 ? o * (a + b + CheckedCount(2)) : CheckedCount(0));
}

void releaseServices(FilterWorkspace& w) {
  if (w.utility != nullptr) w.utility->release(w.utility);
  if (w.io != nullptr) w.io->release(w.io);
  w.utility = nullptr;
  w.io = nullptr;
}

// Sets up the temporary file of the store: the two services, a new name, the file opened as
// temporary (its name goes at once). Gives 0 or 14 with nothing left loaded.
int32_t openStoreFile(FilterWorkspace& w) {
  w.utility = hostLoadService<UtilityService>(rtHost(), kHostUtilityService, nullptr);
  w.io = hostLoadService<FileService>(rtHost(), kHostFileService, nullptr);
  if (w.utility == nullptr || w.io == nullptr) {
    releaseServices(w);
    return kSsnStoreFailed;
  }
  char16_t name[256];
  int64_t length = 256;
  if (w.utility->temporaryFileName(w.utility, 0, 0, -1, name, &length, 0) != 0 || length <= 0 ||
      length >= 256) {
    releaseServices(w);
    return kSsnStoreFailed;
  }
  name[length] = u'\0';
  FileOpenSettings settings{};
  settings.access = kFileAccessReadWrite;
  settings.create = 1;
  settings.temporary = 1;
  int32_t status = 0;
  w.file = w.io->open(w.io, name, length, &settings, 0, 0, "UTILITY", &status, nullptr);
  if (w.file == nullptr) {
    w.io->remove(w.io, name, length, 0, 0);  // the empty file the name was made with
    releaseServices(w);
    return kSsnStoreFailed;
  }
  w.fileStore = 1;
  return kSsnOk;
}

}  // namespace

int32_t ssnAllocFilterWorkspace(HostPool* pool, const FilterObsLayout* layout, int32_t a, int32_t b,
                                int32_t mode, int32_t fileRequested, int32_t blockCount,
                                FilterWorkspace** workspace) {
  if (workspace != nullptr) *workspace = nullptr;
  if (pool == nullptr || pool->allocate == nullptr || layout == nullptr || workspace == nullptr ||
      a < 0 || b < 0 || mode < kWorkspaceLikelihood || mode > kWorkspaceLagOne || layout->n < 0 ||
      layout->h < 0 || (layout->varyingCounts != 0 && layout->counts == nullptr) ||
      (layout->varyingCounts == 0 && layout->constantCount < 0))
    return kSsnInconsistent;

  // Series counts: the largest at a time point, and the total over the data steps.
  int32_t seriesMax = 0;
  CheckedCount total;
  if (layout->varyingCounts != 0) {
    for (int64_t t = 0; t < int64_t{layout->n} + layout->h; ++t) {
      const int32_t p = layout->counts[t];
      if (p < 0) return kSsnInconsistent;
      seriesMax = std::max(seriesMax, p);
      if (t < layout->n) total = total + CheckedCount(p);
    }
  } else {
    seriesMax = layout->constantCount;
    total = CheckedCount(layout->n) * CheckedCount(seriesMax);
  }

  auto* w =
      static_cast<FilterWorkspace*>(pool->allocate(pool, sizeof(FilterWorkspace), kPoolZeroFill));
  if (w == nullptr) return kSsnNoWorkspace;
  std::memset(static_cast<void*>(w), 0, sizeof(FilterWorkspace));
  w->layout = layout;
  w->pool = pool;
  w->a = a;
  w->b = b;
  w->mode = mode;
  w->n = layout->n;
  w->h = layout->h;
  w->seriesCapacity = seriesMax;
  w->observationTotal = total.overflow() ? -1 : total.value();

  Sizes z;
  z.a = a;
  z.b = b;
  z.o = seriesMax;
  z.l = total;
  z.g = packedSize(b);
  z.packedA = packedSize(a);
  z.m = CheckedCount(std::max({a, b, 1}));
  z.work = CheckedCount(6) * z.m * z.m + CheckedCount(8) * z.m + 16;
  z.seriesAt = mode >= kWorkspaceObservations ? total + z.o : z.o;
  z.vf = z.seriesAt;

  // The record of one time point: x, packed P, A, and in mode 3 P T' and the lag-one A.
  CheckedCount record = z.a + z.packedA + z.a * z.b;
  if (mode == kWorkspaceLagOne) record = record + z.a * (z.a + z.b);
  if (record.overflow() || (record * 8).overflow()) return kSsnNoBuffer;
  w->recordSize = record.value();

  w->pivotFlags = static_cast<char*>(pool->allocate(pool, int64_t{a} + b + 1, kPoolZeroFill));
  if (w->pivotFlags == nullptr) return kSsnNoBuffer;
  w->substitutedColumns = static_cast<char*>(pool->allocate(pool, int64_t{b} + 1, kPoolZeroFill));
  if (w->substitutedColumns == nullptr) return kSsnNoBuffer;
  w->blockCount = blockCount >= 2 ? blockCount : 1;

  SliceCarver counter(nullptr);
  carve(*w, z, counter);
  if (counter.used().overflow()) return kSsnNoBuffer;
  w->workSize = z.work.value();
  auto* area = allocateDoubles(pool, counter.used());
  if (area == nullptr) return kSsnNoBuffer;
  SliceCarver carver(area);
  carve(*w, z, carver);

  // The memory store: every time point (with two forecast slots) in modes 2 and 3, four
  // rotating records otherwise.
  const bool keepsStates = mode >= kWorkspaceStates;
  if (!fileRequested || !keepsStates) {
    const CheckedCount records = keepsStates ? CheckedCount(layout->n) + 2 : CheckedCount(4);
    w->store = allocateDoubles(pool, records * record);
    if (w->store != nullptr) {
      w->storeRecords = records.value();
      *workspace = w;
      return kSsnOk;
    }
    if (!keepsStates) return kSsnNoBuffer;
  }

  // The file store: a block of records (and two spare ones) in memory, the sample on file.
  const CheckedCount records = CheckedCount(w->blockCount) + 2;
  const CheckedCount bufferBytes = records * record * 8;
  const CheckedCount fileBytes = CheckedCount(layout->n) * record * 8;
  if (bufferBytes.overflow() || bufferBytes.value() >= 2147483647 || fileBytes.overflow())
    return kSsnNoBuffer;
  w->store = allocateDoubles(pool, records * record);
  if (w->store == nullptr) return kSsnNoBuffer;
  w->storeRecords = records.value();
  if (const int32_t status = openStoreFile(*w); status != kSsnOk) return status;
  *workspace = w;
  return kSsnOk;
}

int32_t ssnCloseRunStore(FilterWorkspace* workspace) {
  if (workspace == nullptr) return kSsnOk;
  FilterWorkspace& w = *workspace;
  if (w.file == nullptr && w.io == nullptr && w.utility == nullptr) return kSsnOk;
  int32_t status = kSsnOk;
  if (w.file != nullptr) {
    // The handle is gone after its close, whatever the close gives.
    status = w.file->close(w.file);
    w.file = nullptr;
  }
  releaseServices(w);
  return status;
}

int32_t ssnAllocRunRecords(HostPool* pool, int32_t a, int32_t b, int32_t p,
                           int32_t secondAugmentation, int32_t count,
                           ElementFilterRecord** records) {
  if (records != nullptr) *records = nullptr;
  if (pool == nullptr || records == nullptr || a < 0 || b < 0 || p < 0 || count < 0)
    return kSsnInconsistent;
  const CheckedCount ca = a, cb = b, cp = p;
  const CheckedCount packedA = packedSize(a);
  const CheckedCount g = packedSize(b);
  CheckedCount k = ca + packedA + cp * ca;
  if (b > 0) k = k + cp * cb + ca * cb + g + cb;
  if (b > 0 && secondAugmentation) k = k + g + ca * cb + cp * cb;
  const CheckedCount recordBytes = CheckedCount(count) * CheckedCount(sizeof(ElementFilterRecord));
  if (recordBytes.overflow()) return kSsnNoElementRecords;
  auto* array = static_cast<ElementFilterRecord*>(
      pool->allocate(pool, std::max<int64_t>(recordBytes.value(), 8), kPoolZeroFill));
  if (array == nullptr) return kSsnNoElementRecords;
  auto* area = allocateDoubles(pool, CheckedCount(count) * k);
  if (area == nullptr) return kSsnNoElementRecords;
  for (int32_t j = 0; j < count; ++j) {
    ElementFilterRecord& e = array[j];
    e = ElementFilterRecord{};
    SliceCarver c(area + int64_t{j} * k.value());
    c.take(e.dx, ca);
    c.take(e.dP, packedA);
    c.take(e.dK, cp * ca);
    if (b > 0) {
      c.take(e.dE, cp * cb);
      c.take(e.dA, ca * cb);
      c.take(e.dS, g);
      c.take(e.ds, cb);
      if (secondAugmentation) {
        e.secondAugmentation = 1;
        c.take(e.dS2, g);
        c.take(e.dA2, ca * cb);
        c.take(e.dSecondRows, cp * cb);
      }
    }
  }
  *records = array;
  return kSsnOk;
}

// --- The per-step store ------------------------------------------------------------------------

double* ssnStoreRecord(FilterWorkspace* w, int32_t time) {
  int64_t slot;
  if (w->mode < kWorkspaceStates) {
    slot = time & 3;
  } else if (w->fileStore) {
    slot = time < w->n ? time % w->blockCount : w->blockCount + ((time - w->n) & 1);
  } else {
    slot = time <= w->n + 1 ? time : w->n + ((time - w->n) & 1);
  }
  return w->store + slot * w->recordSize;
}

int32_t ssnStorePosition(FilterWorkspace* w, int64_t bytePosition) {
  if (w->file == nullptr) return kSsnStoreFailed;
  return w->file->position(w->file, &bytePosition, 0, 0) == 0 ? kSsnOk : kSsnStoreFailed;
}

int32_t ssnStoreWrite(FilterWorkspace* w, int64_t count) {
  if (w->file == nullptr) return kSsnStoreFailed;
  int32_t status = 0;
  const int64_t bytes = count * w->recordSize * 8;
  return w->file->write(w->file, w->store, bytes, 0, 0, &status) == 0 ? kSsnOk : kSsnStoreFailed;
}

int32_t ssnStoreRead(FilterWorkspace* w, int64_t first, int64_t count) {
  if (w->file == nullptr) return kSsnStoreFailed;
  if (ssnStorePosition(w, first * w->recordSize * 8 + 1) != kSsnOk) return kSsnStoreFailed;
  void* target = w->store;
  int64_t bytes = count * w->recordSize * 8;
  const int64_t wanted = bytes;
  int32_t status = 0;
  if (w->file->read(w->file, &target, &bytes, 0, 0, &status) != 0 || bytes != wanted)
    return kSsnStoreFailed;
  return kSsnOk;
}

double* ssnAdjointTape(FilterWorkspace* workspace, int64_t need, int64_t whole) {
  constexpr int64_t kTapeLimit = int64_t{1} << 22;
  if (need <= 0 || need > kTapeLimit) return nullptr;
  if (workspace->adjointTapeSize < need) {
    const int64_t grown = std::max(need + need / 2, 2 * workspace->adjointTapeSize);
    const int64_t size = std::max(need, std::min({grown, whole, kTapeLimit}));
    HostPool* pool = workspace->pool;
    void* tape = pool != nullptr ? pool->allocate(pool, size * int64_t{sizeof(double)}, 0) : nullptr;
    if (tape == nullptr) return nullptr;
    workspace->adjointTape = static_cast<double*>(tape);
    workspace->adjointTapeSize = size;
  }
  return workspace->adjointTape;
}
