// Binary interface of the step services a procedure reaches through its ProcHost table beyond
// data sets and output: utility files (scratch files of the step, deleted with it), sort jobs
// over utility files, the description of a data-set variable, and the value-format service
// `vxteasel` (a sibling extension of the host). Word N of a table sits at byte 8N.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// A scratch file of bytes with a position. Reads and writes start at the position and move it.
struct HostUtilityFile {
  void* reserved0;
  void* reserved1;
  void (*release)(HostUtilityFile* file);  // word 2: closes and deletes the file
  // word 3: writes `count` items of `width` bytes; 0, or kProcStatusUtilityFailed.
  int32_t (*write)(HostUtilityFile* file, const void* data, int64_t width, int64_t count);
  // word 4: reads up to `bytes` bytes; the number read (0 at the end), -1 on failure.
  int64_t (*read)(HostUtilityFile* file, void* buffer, int64_t bytes);
  int32_t (*seek)(HostUtilityFile* file, int64_t position);  // word 5: 0, or the failure status
  // word 6: seeks to `offset`, then reads as word 4 does.
  int64_t (*readAt)(HostUtilityFile* file, int64_t offset, void* buffer, int64_t bytes);
  int64_t (*size)(HostUtilityFile* file);      // word 7: bytes in the file, -1 on failure
  int64_t (*position)(HostUtilityFile* file);  // word 8
};

// Key kinds of a sort job.
enum : int32_t {
  kSortKeyDouble = 1,  // an 8-byte double: missing values first (by their code), then numbers
  kSortKeyBytes = 2,   // keyLength bytes compared as unsigned bytes
};

// A sort job: the fixed-width records of `input`, from its position to its end, sorted
// stably by the key and written at the position of `output`. At most `bufferRecords` records
// are held in memory at once (below 2: 10000); longer inputs are sorted in runs on utility
// files of the step and merged. A `compare` routine, when given, replaces the key.
struct HostSortJob {
  HostUtilityFile* input;
  HostUtilityFile* output;
  int32_t recordWidth;  // bytes of one record, 1 to 1048576
  int32_t keyKind;
  int32_t keyOffset;  // byte position of the key in a record
  int32_t keyLength;  // bytes of a kSortKeyBytes key
  int64_t bufferRecords;
  int32_t (*compare)(const void* a, const void* b, void* context);  // <0, 0, >0; may be null
  void* context;
  int32_t descending;  // 1: largest key first (ties keep their input order)
  int32_t reserved;
};

// Sort-job statuses (negative on failure, as the callers test).
enum : int32_t {
  kSortBadJob = -1,         // a null file, a width, key or buffer outside its range
  kSortPartialRecord = -2,  // the input ends inside a record
  kSortIoFailed = -3,       // a utility file could not be read or written
  kSortNoMemory = -4,
};

// What the host knows of a data-set variable.
struct ProcVariableInfo {
  const char* name;
  const char* label;    // "" when none
  const char* format;   // the variable's display format ("DATE9.", "$8.", "8.2"), "" when none
  int32_t kind;         // ProcVariableKind
  int32_t type;         // 1 numeric, 2 character
  int32_t length;       // bytes of a value: 8 for numbers, the longest text (at least 1)
  int32_t formatWidth;  // 0 when there is no format
  int32_t formatDecimals;
  int32_t reserved;
};

// Forms of a variable list (ProcHost word 37).
enum ProcVariableListKind : int32_t {
  kProcListNumberedRange = 2,    // X1-X5 (also X01-X10)
  kProcListPositionalRange = 3,  // A--B: the variables from A to B in data-set order
  kProcListNumericRange = 4,     // A-NUMERIC-B: the numeric ones among them
  kProcListCharacterRange = 5,   // A-CHARACTER-B: the character ones
  kProcListPrefix = 6,           // X: every variable whose name begins with X
  kProcListAllNumeric = 7,       // _NUMERIC_
  kProcListAllCharacter = 8,     // _CHARACTER_
};

// An expanded variable list.
struct ProcNameList {
  int32_t count;
  int32_t reserved;
  const int32_t* variables;  // column indexes; null when expanded without a data set
  const char* const* names;  // the names, as the data set spells them or as generated
  const char* message;       // why the list was refused, else null
};

// A format loaded by the format service. Fields are written in the session's text (UTF-8).
struct HostLoadedFormat {
  void* reserved0;
  void* reserved1;
  void (*release)(HostLoadedFormat* format);  // word 2
  // word 3: a number into a field of `width` bytes (0: the format's width); the produced
  // length, or -1 when the field does not fit `capacity` (nothing is written then).
  int64_t (*formatNumber)(HostLoadedFormat* format, double value, int32_t width, char* out,
                          int64_t capacity);
  // word 4: a text of `length` bytes the same way (a character format; a numeric format
  // writes the text cut or padded to the width).
  int64_t (*formatText)(HostLoadedFormat* format, const char* text, int64_t length, int32_t width,
                        char* out, int64_t capacity);
  int32_t (*width)(HostLoadedFormat* format);        // word 5: 0 for $. (the value's length)
  int32_t (*decimals)(HostLoadedFormat* format);     // word 6
  int32_t (*isCharacter)(HostLoadedFormat* format);  // word 7
};

// The format service `vxteasel` (its first words are an extension header).
struct HostFormatService {
  uint64_t magic;                               // word 0: kExtensionMagic
  const char* name;                             // word 1: "vxteasel"
  void (*release)(HostFormatService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;       // word 3
  ExtensionVersionQuery componentVersion;       // word 4
  void* reserved5[4];
  // word 9: loads the format named by `text` ("BEST12.", "8.2", "$10.", "DATE9."); null with
  // a sentence in the sink when the text names no format the service knows.
  HostLoadedFormat* (*loadFormat)(HostFormatService* service, const char* text, int64_t length,
                                  HostMessageSink* sink);
};

}  // extern "C"

TM_PIN_WORD(HostUtilityFile, release, 2);
TM_PIN_WORD(HostUtilityFile, write, 3);
TM_PIN_WORD(HostUtilityFile, read, 4);
TM_PIN_WORD(HostUtilityFile, seek, 5);
TM_PIN_WORD(HostUtilityFile, readAt, 6);
TM_PIN_WORD(HostUtilityFile, size, 7);
TM_PIN_WORD(HostUtilityFile, position, 8);
TM_PIN_OFFSET(HostSortJob, recordWidth, 16);
TM_PIN_OFFSET(HostSortJob, bufferRecords, 32);
TM_PIN_OFFSET(HostSortJob, compare, 40);
TM_PIN_SIZE(HostSortJob, 64);
TM_PIN_OFFSET(ProcVariableInfo, kind, 24);
TM_PIN_SIZE(ProcVariableInfo, 48);
TM_PIN_OFFSET(ProcNameList, variables, 8);
TM_PIN_SIZE(ProcNameList, 32);
TM_PIN_WORD(HostLoadedFormat, release, 2);
TM_PIN_WORD(HostLoadedFormat, formatNumber, 3);
TM_PIN_WORD(HostLoadedFormat, formatText, 4);
TM_PIN_WORD(HostLoadedFormat, width, 5);
TM_PIN_WORD(HostLoadedFormat, decimals, 6);
TM_PIN_WORD(HostLoadedFormat, isCharacter, 7);
TM_PIN_WORD(HostFormatService, release, 2);
TM_PIN_WORD(HostFormatService, loadFormat, 9);
