// Host services of the state space procedure's stored-model, scoring, store and log paths, in
// the host vector (output_abi.h): the step's finish and module name (group 0), number printing,
// IO objects and the log flush (group 39), the default library (group 48) and the compiler's
// program holder, program saving and parameter-list collection (group 148). A procedure reaches
// each through a thunk that marks its group as used and calls the slot.
#pragma once

#include <cstdint>

#include "tidemark/host/layout_pins.h"

extern "C" {

struct ProcHost;
struct ProcDataSet;
struct HostCompiler;
struct HostSymbolList;
struct ItemStoreService;
struct ItemStoreStream;

inline constexpr int kSvcSlotNameModule = 84;    // group 0
inline constexpr int kSvcSlotStepFinish = 201;   // group 0
inline constexpr int kSvcSlotQueryAttribute = 3;  // group 39
inline constexpr int kSvcSlotPrintNumber = 109;  // group 39
inline constexpr int kSvcSlotCreateIo = 318;     // group 39
inline constexpr int kSvcSlotLogIo = 352;        // group 39
inline constexpr int kSvcGroupLibraryNames = 48;
inline constexpr int kSvcSlotDefaultLibrary = 86;
inline constexpr int kSvcGroupCompilerServices = 148;
inline constexpr int kSvcSlotCmpListCollect = 25;
inline constexpr int kSvcSlotCmpInitHolder = 182;
inline constexpr int kSvcSlotCmpSaveProgram = 234;

// Statuses of these services.
enum : uint32_t {
  kHostServiceBadArgument = 0x803fc009u,  // an argument outside what the service takes
  kHostServiceNotHandled = 0x803fc004u,   // the object has no such operation
  kHostServiceMissing = 0x803fc00fu,      // the host offers no such service (thunk side)
};

// The code the step passes when its run is over, and the format code of a whole number.
inline constexpr int32_t kHostStepRunOver = 3;
inline constexpr int32_t kHostNumberWhole = 99;

// Kinds of host IO objects: lines for the log as they are, and lines that begin with a host
// directive ("%" with an optional sign, digits and one of the letters "ahkmtwz").
inline constexpr int32_t kHostIoPlainLines = 18;
inline constexpr int32_t kHostIoDirectiveLines = 17;

// A host object as the procedure sees it: a table of operations at its start, each called with
// the object first. The query at slot 12 (byte 96) answers a question by number: argument 0 asks
// for the object's kind.
struct HostIoObject {
  int32_t (*release)(HostIoObject* io);
  // Writes one line of `length` UTF-16 characters in message class `lineClass` (0 note, 1
  // warning, 2 error): 0, or kHostServiceBadArgument.
  int32_t (*writeLine)(HostIoObject* io, const char16_t* text, int32_t length, int32_t lineClass);
  void* reserved[10];
  int64_t (*query)(HostIoObject* io, int64_t argument);
  int32_t kind;
  int32_t reserved2;
  void* impl;  // the host's
};
TM_PIN_WORD(HostIoObject, writeLine, 1);
TM_PIN_OFFSET(HostIoObject, query, 96);

// The holder of a compiled program that the stored-model run keeps: ready once initialised.
struct HostProgramHolder {
  uint32_t tag;  // kHostProgramHolderTag when ready
  int32_t state;
  void* program;
  int64_t size;
};
TM_PIN_SIZE(HostProgramHolder, 24);
inline constexpr uint32_t kHostProgramHolderTag = 0x444c4850u;  // "PHLD"

// (module number, 8-character blank-padded name, flag) -> 0 or kHostServiceBadArgument.
using HostNameModuleFn = int32_t (*)(int32_t number, const char* name, int32_t flag);
// (the step's host, kHostStepRunOver) -> 0; kHostServiceBadArgument for another code, an
// unknown host or a second call.
using HostStepFinishFn = int32_t (*)(ProcHost* host, int32_t code);
// Attributes of a data set's variables that the attribute query answers.
inline constexpr int32_t kHostAttributeValueWidth = 70;  // the width of the formatted values

// (data set, attribute, `count` variable numbers counted from 1, `count` values out) -> 0, or
// kHostServiceBadArgument for an attribute the host does not know or a number outside the data
// set (the values before it are written). kHostAttributeValueWidth: the width the variable's
// values print in: its format's width, else a character variable's length, else 12 (a number
// without a format prints in BEST12.).
using HostQueryAttributeFn = int32_t (*)(ProcDataSet* data, int32_t attribute,
                                         const int32_t* variables, int32_t* values, int32_t count);
// (no object, value, width 1 to 32, kHostNumberWhole, 0) -> 0: the number, right-aligned in its
// width, is added to the log's current line.
using HostPrintNumberFn = int32_t (*)(void* object, int64_t value, int32_t width, int32_t code,
                                      int32_t flags);
// (kind) -> a new IO object (the caller releases it), or null for another kind.
using HostCreateIoFn = HostIoObject* (*)(int32_t kind);
// () -> 0: the log's current line, if any, is ended.
using HostLogIoFn = int32_t (*)();
// (host handle, 8-byte buffer, two defaults of the store-name check) -> 0 with the default
// library blank-padded in the buffer (not terminated), or kHostServiceBadArgument.
using HostDefaultLibraryFn = int32_t (*)(void* handle, char* library, int32_t first,
                                         int32_t second);
// (holder) -> 0 with the holder ready and empty, or kHostServiceBadArgument.
using HostCmpInitHolderFn = int32_t (*)(HostProgramHolder* holder);
// (compiler, 0, item store, an entry stream open for writing, 1) -> 0 when the compiled program
// was written into the stream.
using HostCmpSaveProgramFn = int32_t (*)(HostCompiler* compiler, int32_t zero,
                                         ItemStoreService* store, ItemStoreStream* entry,
                                         int32_t flag);
// (list, count, compiler): the first *count symbols of `list` become the compiler's collected
// parameter list (symbols that are not the compiler's are left out; *count receives the number
// kept). 0, or kHostServiceBadArgument.
using HostCmpListCollectFn = int32_t (*)(HostSymbolList* list, int32_t* count,
                                         HostCompiler* compiler);

}  // extern "C"
