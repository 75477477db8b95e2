// The snapshot store of a model object: opening it (the file services loaded once per
// extension, a temporary file name, the file), reading entries back through word 31, appending
// them for the engines, emptying the store on reset and deleting it on release.
#include "framework/snapshots.h"

#include <atomic>
#include <cstring>
#include <new>

#include "framework/engine_extension.h"
#include "framework/model_guard.h"
#include "framework/status_trace.h"
#include "runtime/atomics.h"
#include "runtime/missing.h"
#include "runtime/wide_text.h"
#include "tidemark/host/service_loading.h"

namespace {

constexpr const char* kSnapshotFileKind = "QMOSnap";
constexpr int32_t kExtensionLockExclusive = 1;
constexpr int32_t kLockWait = 1;
constexpr int32_t kSeekFromStart = 0;
constexpr int32_t kSeekFromEnd = 2;
constexpr int64_t kFirstBytePosition = 1;  // word 20 counts positions from 1

int32_t trace(ModelObject* object, int32_t status, int32_t line) {
  return moTraceStatus(object, status, kMoSourceSnapshot, line);
}

// The four texts of an entry, in order.
char16_t* entryText(MoSnapshotEntry& entry, int index) {
  switch (index) {
    case 0:
      return entry.first;
    case 1:
      return entry.second;
    case 2:
      return entry.third;
    default:
      return entry.fourth;
  }
}

// Loads `vxtallow` and `vxbrant` into the extension once, under its lock; the ready word is
// read without the lock and set only by compare-and-swap under it. A service that was loaded
// stays loaded when the other is missing, so a later attempt asks only for the missing one.
bool snapshotServicesReady(EngineFrameworkData* fw, HostMessageSink* sink) {
  if (std::atomic_ref<int64_t>(fw->snapshotReady.value).load() != 0) return true;
  HostLock* lock = fw->lock;
  if (lock == nullptr || lock->acquire(lock, kExtensionLockExclusive, kLockWait) != 0) return false;
  HostServices* host = fw->host;
  if (fw->utilityService == nullptr) {
    fw->utilityService = hostLoadService<UtilityService>(host, kHostUtilityService, sink);
  }
  if (fw->utilityService != nullptr && fw->fileService == nullptr) {
    fw->fileService = hostLoadService<FileService>(host, kHostFileService, sink);
  }
  const bool ready = fw->utilityService != nullptr && fw->fileService != nullptr;
  if (ready) rtCompareSwap(&fw->snapshotReady.value, 0, 1);
  lock->unlock(lock);
  return ready;
}

// Sets a result to "no entry": every text length -1, the value missing.
void giveNoEntry(MoSnapshotResult* result) {
  for (MoSnapshotText& text : result->texts) text.length = -1;
  result->value = kRtMissing;
}

// Hands the entry just read out as the result record asks.
void handOut(MoSnapshotEntry& entry, MoSnapshotResult* result) {
  for (int i = 0; i < 4; ++i) {
    char16_t* units = entryText(entry, i);
    const int64_t width = kMoSnapshotTextWidths[i];
    const auto length = static_cast<int32_t>(rtWideTrimLen(units, width, kMoTrimBlanks));
    MoSnapshotText& text = result->texts[i];
    if (text.units == nullptr) {
      text.units = units;
    } else {
      // memmove: a record reused from an earlier call may point into the entry itself.
      std::memmove(text.units, units, static_cast<size_t>(length) * sizeof(char16_t));
    }
    text.length = length;
  }
  result->value = entry.value;
}

// Frees a store record to the extension pool.
void freeStore(EngineFrameworkData* fw, MoSnapshotStore* store) {
  store->~MoSnapshotStore();
  fw->pool->free(fw->pool, store);
}

}  // namespace

extern "C" int32_t moOpenSnapshot(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  EngineFrameworkData* fw = state != nullptr ? moExtFramework(state->extension) : nullptr;
  if (fw == nullptr) return kMoBadArgument;
  if (state->snapshots != nullptr) return 0;
  if (!snapshotServicesReady(fw, state->sink)) return trace(object, kMoNoService, __LINE__);

  void* block = fw->pool->allocate(fw->pool, sizeof(MoSnapshotStore), kPoolZeroFill);
  if (block == nullptr) return trace(object, kMoNoMemory, __LINE__);
  auto* store = new (block) MoSnapshotStore{};

  UtilityService* utility = fw->utilityService;
  int64_t length = kMoSnapshotNameCapacity;
  if (utility->temporaryFileName(utility, 0, 0, -1, store->name, &length, 0) != 0 || length <= 0 ||
      length >= kMoSnapshotNameCapacity) {
    freeStore(fw, store);
    return trace(object, kMoNoService, __LINE__);
  }
  store->name[length] = u'\0';
  store->nameLength = length;

  // The name's empty file exists already: open it for reading and writing. It keeps its name
  // while the store is open and is deleted by name on release.
  FileOpenSettings settings{};
  settings.access = kFileAccessReadWrite;
  int32_t openStatus = 0;
  FileService* files = fw->fileService;
  store->file = files->open(files, store->name, length, &settings, 0, 0, kSnapshotFileKind,
                            &openStatus, nullptr);
  if (store->file == nullptr) {
    files->remove(files, store->name, length, 0, 0);  // leave no empty file behind
    freeStore(fw, store);
    return trace(object, kMoNoService, __LINE__);
  }
  state->snapshots = store;
  return 0;
}

extern "C" int32_t moCloseSnapshot(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || state->snapshots == nullptr) return 0;
  MoSnapshotStore* store = state->snapshots;
  const std::lock_guard<std::mutex> guard(store->guard);
  FileHandle* file = store->file;
  if (file->seek(file, 0, kSeekFromStart) != 0) return trace(object, kMoSnapshotFailed, __LINE__);
  if (file->position(file, &kFirstBytePosition, 0, 0) != 0) {
    return trace(object, kMoSnapshotFailed, __LINE__);
  }
  if (file->truncate(file) != 0) return trace(object, kMoSnapshotFailed, __LINE__);
  return 0;
}

extern "C" int32_t moReleaseSnapshotStore(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || state->snapshots == nullptr) return 0;
  EngineFrameworkData* fw = moExtFramework(state->extension);
  MoSnapshotStore* store = state->snapshots;
  state->snapshots = nullptr;
  if (store->file != nullptr) store->file->close(store->file);
  if (fw != nullptr && fw->fileService != nullptr) {
    fw->fileService->remove(fw->fileService, store->name, store->nameLength, 0, 0);
  }
  if (fw != nullptr) freeStore(fw, store);
  return 0;
}

extern "C" int32_t moSnapshot(ModelObject* object, MoSnapshotResult* result, int64_t* position,
                              int32_t) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (result == nullptr || position == nullptr) return trace(object, kMoBadArgument, __LINE__);
  MoObjectLock lock(state, MoLockMode::kShared);
  if (lock.refused()) return trace(object, kMoLockRefused, __LINE__);
  MoSnapshotStore* store = state->snapshots;
  if (store == nullptr || *position < 0) {
    giveNoEntry(result);
    return 0;
  }
  const std::lock_guard<std::mutex> guard(store->guard);
  FileHandle* file = store->file;
  if (file->seek(file, *position, kSeekFromStart) != 0) {
    return trace(object, kMoSnapshotFailed, __LINE__);
  }
  void* target = &store->entry;
  int64_t bytes = kMoSnapshotEntryBytes;
  const auto status = static_cast<uint32_t>(file->read(file, &target, &bytes, 0, 0, nullptr));
  if (status == kFileStatusEndOfFile) {
    giveNoEntry(result);
    *position = -1;
    return 0;
  }
  if (status != 0) return trace(object, kMoSnapshotFailed, __LINE__);
  handOut(store->entry, result);
  *position += kMoSnapshotEntryBytes;
  return 0;
}

extern "C" int32_t moWriteSnapshot(ModelObject* object, const char16_t* const texts[4],
                                   const int32_t lengths[4], double value) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (texts == nullptr || lengths == nullptr) return trace(object, kMoBadArgument, __LINE__);
  MoSnapshotStore* store = state->snapshots;
  if (store == nullptr) return 0;

  MoSnapshotEntry entry{};
  for (int i = 0; i < 4; ++i) {
    char16_t* field = entryText(entry, i);
    const int32_t width = kMoSnapshotTextWidths[i];
    const int32_t length = texts[i] != nullptr && lengths[i] > 0 ? rtMinInt(lengths[i], width) : 0;
    if (length > 0) std::memcpy(field, texts[i], static_cast<size_t>(length) * sizeof(char16_t));
    for (int32_t k = length; k < width; ++k) field[k] = u' ';
  }
  entry.value = value;

  const std::lock_guard<std::mutex> guard(store->guard);
  FileHandle* file = store->file;
  if (file->seek(file, 0, kSeekFromEnd) != 0 ||
      file->write(file, &entry, kMoSnapshotEntryBytes, 0, 0, nullptr) != 0) {
    return trace(object, kMoSnapshotFailed, __LINE__);
  }
  return 0;
}
