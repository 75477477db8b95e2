// Binary interface of the host's utility service `vxtallow` (temporary file names) and its
// input/output service `vxbrant` (files opened by name, read, written and positioned), two
// sibling extensions of the host loaded through host word 9. The modules keep per-step stores
// and snapshots in temporary files through them. Word N of a table sits at byte offset 8N.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

struct UtilityService;
struct FileService;
struct FileHandle;

// Statuses of the file services, beside the host statuses of abi.h.
enum : uint32_t {
  kFileStatusEndOfFile = 0x80bfe80au,  // a read reached the end of the file first
  kFileStatusFailed = 0x80bfe808u,     // the operating system refused the file operation
};

// Access modes of FileOpenSettings::access.
enum : int32_t { kFileAccessRead = 1, kFileAccessWrite = 2, kFileAccessReadWrite = 3 };

// Open settings of FileService word 10: 128 bytes, zero-filled by the caller. A null record
// opens an existing file for reading.
struct FileOpenSettings {
  int32_t reserved0[4];
  int32_t access;  // byte 16: kFileAccess*; 0 reads
  int32_t reserved20[3];
  int32_t create;  // byte 32: 1 creates the file (mode 0600) when it does not exist
  int32_t reserved36[21];
  // byte 120: 1 for a temporary file: the name is removed as soon as the file is open and
  // symbolic links are refused, so the data live only until the handle is closed.
  int32_t temporary;
  int32_t reserved124;
};

// An open file. Positions are in bytes. Every operation gives 0 or a status.
struct FileHandle {
  void* reserved0;
  void* reserved1;
  int32_t (*close)(FileHandle* file);  // word 2: closes the file and frees the handle
  void* reserved3[13];
  // word 16: reads *bytes bytes at the current position into *buffer. *bytes receives the count
  // read; kFileStatusEndOfFile when the file ended first. *status gets the system error number
  // of a failure (0 otherwise); it may be null.
  int32_t (*read)(FileHandle* file, void** buffer, int64_t* bytes, int64_t zero, int64_t zero2,
                  int32_t* status);
  // word 17: writes `bytes` bytes at the current position.
  int32_t (*write)(FileHandle* file, const void* buffer, int64_t bytes, int64_t zero, int64_t zero2,
                   int32_t* status);
  void* reserved18[2];
  // word 20: moves to the 1-based byte position *position (1 is the start of the file).
  int32_t (*position)(FileHandle* file, const int64_t* position, int64_t zero, int64_t zero2);
  void* reserved21[2];
  int32_t (*tell)(FileHandle* file, int64_t* position);  // word 23: 0-based position
  // word 24: moves to `offset` bytes from the start (origin 0 or 1) or from the end (2).
  int32_t (*seek)(FileHandle* file, int64_t offset, int32_t origin);
  int32_t (*truncate)(FileHandle* file);  // word 25: ends the file at the current position
};

// `vxbrant`: files by UTF-16 name.
struct FileService {
  uint64_t magic;                          // word 0: kExtensionMagic
  const char* name;                        // word 1: "vxbrant"
  void (*release)(FileService* service);   // word 2
  ExtensionVersionQuery interfaceVersion;  // word 3
  ExtensionVersionQuery componentVersion;  // word 4
  void* reserved5[5];
  // word 10: opens the file `name` (length in units) with the settings. `kind` is a label for
  // messages ("UTILITY" for a per-step store); null gives none. Gives the handle, or null with
  // *status (when given) set to kFileStatusFailed, kHostStatusInvalid or kHostStatusNoMemory.
  FileHandle* (*open)(FileService* service, const char16_t* name, int64_t length,
                      const FileOpenSettings* settings, int64_t zero, int64_t zero2,
                      const char* kind, int32_t* status, void* reserved);
  void* reserved11[8];
  // word 19: removes the file `name`; kFileStatusFailed when it cannot be removed.
  int32_t (*remove)(FileService* service, const char16_t* name, int64_t length, int64_t zero,
                    int64_t zero2);
};

// `vxtallow`: utility services.
struct UtilityService {
  uint64_t magic;                            // word 0: kExtensionMagic
  const char* name;                          // word 1: "vxtallow"
  void (*release)(UtilityService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;    // word 3
  ExtensionVersionQuery componentVersion;    // word 4
  void* reserved5[11];
  // word 16: makes a new empty file (mode 0600) with a unique name in the temporary folder
  // (the host setting TEMP_DIR, else $TMPDIR, else /tmp) and writes its name, zero-terminated,
  // into `buffer`. *length holds the capacity in units on entry (the terminator included) and
  // the name's length on return. `allOnes` is -1. Gives 0, kHostStatusBufferTooSmall, or
  // kFileStatusFailed when no file could be made.
  int32_t (*temporaryFileName)(UtilityService* service, int64_t zero, int64_t zero2,
                               int64_t allOnes, char16_t* buffer, int64_t* length, int64_t zero3);
};

}  // extern "C"

TM_PIN_WORD(FileHandle, close, 2);
TM_PIN_WORD(FileHandle, read, 16);
TM_PIN_WORD(FileHandle, write, 17);
TM_PIN_WORD(FileHandle, position, 20);
TM_PIN_WORD(FileHandle, tell, 23);
TM_PIN_WORD(FileHandle, seek, 24);
TM_PIN_WORD(FileHandle, truncate, 25);
TM_PIN_WORD(FileService, name, 1);
TM_PIN_WORD(FileService, release, 2);
TM_PIN_WORD(FileService, interfaceVersion, 3);
TM_PIN_WORD(FileService, componentVersion, 4);
TM_PIN_WORD(FileService, open, 10);
TM_PIN_WORD(FileService, remove, 19);
TM_PIN_WORD(UtilityService, name, 1);
TM_PIN_WORD(UtilityService, release, 2);
TM_PIN_WORD(UtilityService, interfaceVersion, 3);
TM_PIN_WORD(UtilityService, componentVersion, 4);
TM_PIN_WORD(UtilityService, temporaryFileName, 16);
TM_PIN_SIZE(FileOpenSettings, 128);
TM_PIN_OFFSET(FileOpenSettings, access, 16);
TM_PIN_OFFSET(FileOpenSettings, create, 32);
TM_PIN_OFFSET(FileOpenSettings, temporary, 120);
