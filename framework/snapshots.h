// The snapshot store of a model object: a temporary file of fixed 176-byte entries (four
// blank-padded UTF-16 texts and a double) that engines append to and callers read back entry by
// entry through operation word 31. kMoOptionSnapshot opens and releases it, moReset empties it,
// moDestroy deletes it. The file comes from the sibling services `vxtallow` and `vxbrant`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "framework/model_object.h"
#include "tidemark/host/file_abi.h"
#include "tidemark/host/layout_pins.h"

// Widths in UTF-16 units of the four texts of an entry.
inline constexpr int32_t kMoSnapshotTextWidths[4] = {12, 8, 32, 32};
inline constexpr int64_t kMoSnapshotEntryBytes = 176;
inline constexpr int32_t kMoSnapshotNameCapacity = 256;

// One entry as it lies in the file.
struct MoSnapshotEntry {
  char16_t first[12];   // byte 0
  char16_t second[8];   // byte 24
  char16_t third[32];   // byte 40
  char16_t fourth[32];  // byte 104
  double value;         // byte 168
};

// The store: one per object, from the extension pool. The mutex keeps a read (position, read,
// hand-out) whole when several readers share the object's lock.
struct MoSnapshotStore {
  FileHandle* file;
  char16_t name[kMoSnapshotNameCapacity];  // zero-terminated
  int64_t nameLength;
  MoSnapshotEntry entry;  // the last entry read
  std::mutex guard;
};

extern "C" {

// One text of a result: with `units` null on entry it is pointed into the object's copy of the
// entry (valid until the next read of the store); with `units` given, the text's units are
// copied there (the buffer must hold the text's full width). `length` is the text's length
// without trailing blanks, or -1 when no entry was given.
struct MoSnapshotText {
  char16_t* units;
  int32_t length;
  int32_t reserved;
};

// The result record of word 31: four texts, then the entry's value (the ordinary missing value
// when no entry was given).
struct MoSnapshotResult {
  MoSnapshotText texts[4];
  double value;
};

// Opens the object's store: loads the two services once per extension (under the extension
// lock), makes a temporary file name and opens that file. Gives 0 (also when a store is open
// already), -1 without memory, -11 when a service, the name or the file cannot be had, -3 for
// an object not made by moCreate. A failure leaves no store and nothing allocated.
int32_t moOpenSnapshot(ModelObject* object);

// Empties the store for reuse (moReset): file words 24 (offset 0), 20 (the start) and 25.
// Gives 0 (also without a store) or -20 when a file operation fails.
int32_t moCloseSnapshot(ModelObject* object);

// Closes and deletes the store's file and frees the store (kMoOptionSnapshot off, moDestroy). Gives
// 0, also without a store.
int32_t moReleaseSnapshotStore(ModelObject* object);

// Word 31, shared lock: reads the entry at byte *position into `result` and advances *position
// by 176. No store, a position below 0, or the end of the file give no entry (texts of length
// -1, the missing value) and 0; at the end of the file *position becomes -1. Gives -20 when
// the file cannot be positioned or read, -2 when the lock is refused, -3 for a null result or
// position. `lockArgument` is not used: the lock is always taken.
int32_t moSnapshot(ModelObject* object, MoSnapshotResult* result, int64_t* position,
                   int32_t lockArgument);

// Appends an entry to the store, for engines (which call it inside their own operations, so no
// object lock is taken). `texts[i]` holds `lengths[i]` units (null or a length <= 0: blank);
// each is cut to its width and blank-padded. Gives 0 (nothing is written without a store),
// -20 when the write fails, -3 for a null texts or lengths array.
int32_t moWriteSnapshot(ModelObject* object, const char16_t* const texts[4],
                        const int32_t lengths[4], double value);

}  // extern "C"

TM_PIN_SIZE(MoSnapshotEntry, kMoSnapshotEntryBytes);
TM_PIN_OFFSET(MoSnapshotEntry, second, 24);
TM_PIN_OFFSET(MoSnapshotEntry, third, 40);
TM_PIN_OFFSET(MoSnapshotEntry, fourth, 104);
TM_PIN_OFFSET(MoSnapshotEntry, value, 168);
TM_PIN_OFFSET(MoSnapshotText, length, 8);
TM_PIN_SIZE(MoSnapshotText, 16);
TM_PIN_OFFSET(MoSnapshotResult, value, 64);
