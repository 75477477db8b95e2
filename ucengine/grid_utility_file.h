// Utility files of the grid exchange: a computation's writer fills a fresh temporary file (made
// by the utility service `vxtallow`, opened through the input/output service `vxbrant`), which
// is then read back whole into a zero-padded buffer from the node record's pool, ready to be
// sent to the other processes, and removed.
#pragma once

#include <cstdint>

#include "tidemark/host/file_abi.h"
#include "ucengine/grid_binding.h"

inline constexpr int32_t kUvcUtilityNameCapacity = 512;
// Opens (creating when absent) for reading and writing; any other mode reads.
inline constexpr int32_t kUvcUtilityWriteMode = 14;

struct UvcUtilityFile {
  FileService* files;
  FileHandle* handle;  // null once closed
  int64_t nameLength;
  char16_t name[kUvcUtilityNameCapacity];
};

// Statuses of the utility files.
enum : int32_t {
  kUvcUtilityNoMemory = 1100,  // no memory, or no stream
  kUvcUtilityNoPath = 1130,    // the utility service gave no file name
  kUvcUtilityOpenFailed = 299913,
  kUvcUtilityReadFailed = 299914,
};

// Opens `path` (length in units), or a new utility file when `path` is null, into *out (a
// record from the context's pool). 0 (nothing done when `out` is null), kUvcUtilityNoPath,
// or kUvcUtilityNoMemory with *out null.
int32_t uvcOpenUtilityFile(UvcNodeRecord* context, const char16_t* path, int64_t length,
                           int32_t mode, UvcUtilityFile** out);
// Appends bytes at the file's position; 0 or the service's status.
int32_t uvcWriteUtilityFile(UvcUtilityFile* file, const void* bytes, int64_t length);
// Closes the file and reads it back whole: *buffer gets its bytes (zero-padded to the next
// multiple of 8, plus 8 bytes, from the context's pool) and *length their count; with
// `remove` set the file is removed afterwards. 0 (nothing done without a file or out slots),
// kUvcUtilityOpenFailed, kUvcUtilityReadFailed or kUvcUtilityNoMemory.
int32_t uvcReadUtilityFile(UvcNodeRecord* context, UvcUtilityFile* file, uint8_t** buffer,
                           int64_t* length, int32_t remove);
// Closes the file (when open) and releases the service; the record stays in the pool.
void uvcCloseUtilityFile(UvcUtilityFile* file);
