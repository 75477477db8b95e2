// The program executor extension `kinbex`: it loads a compiled program from an item-store entry,
// compiles further statements onto it, runs it per data row on the caller's buffers, reads and
// writes symbol values, and gives exact derivatives of listed symbols by a parameter. Records at
// pinned offsets; the executor owns every symbol, list storage and derivative object.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"
#include "tidemark/host/program_item_abi.h"

extern "C" {

// Statuses of the program operations besides 0.
enum : int32_t {
  kKinbexBadArgument = 1,    // a null or foreign object, a count out of range
  kKinbexBadProgram = 2,     // the entry holds no program this executor can run
  kKinbexNoProgram = 3,      // an operation that needs a loaded program came first
  kKinbexBadStatement = 5,   // compileText: the text is not programming statements that compile
  kKinbexRunSubscript = 11,  // a run stopped on an array subscript out of range
  kKinbexRunEndless = 12,    // a run stopped in a loop without end
};

// Symbol marks the procedures set (byte 25 and byte 29 of the symbol record).
enum : uint8_t {
  kKinbexMarkBound = 0x20,    // byte 25: input variables and named parameters
  kKinbexMarkInternal = 0x02  // byte 29: a symbol of the procedure's own making
};

// A program symbol (40 bytes). The executor fills it; callers read the name and type and may
// set the two mark bytes.
struct KinbexSymbol {
  const char* name;        // 0: as first written; not zero-terminated
  uint16_t length;         // 8
  uint8_t reserved10[11];  // 10
  char type;               // 21: 'n' numeric, 'c' character
  char kind;               // 22: 'a' array, 0 a plain variable
  uint8_t reserved23[2];   // 23
  uint8_t marks25;         // 25
  uint8_t reserved26[3];   // 26
  uint8_t marks29;         // 29
  uint8_t reserved30[2];   // 30
  int32_t slot;            // 32: the executor's number of the symbol
  int32_t reserved36;      // 36
};
TM_PIN_OFFSET(KinbexSymbol, length, 8);
TM_PIN_OFFSET(KinbexSymbol, type, 21);
TM_PIN_OFFSET(KinbexSymbol, marks25, 25);
TM_PIN_OFFSET(KinbexSymbol, marks29, 29);
TM_PIN_SIZE(KinbexSymbol, 40);

// A counted list of symbols (24 bytes): zero-filled by its owner, grown only by listAppend;
// `storage` is the executor's and goes with the program object.
struct KinbexSymbolList {
  int32_t count;           // 0
  int32_t capacity;        // 4
  KinbexSymbol** entries;  // 8
  void* storage;           // 16
};
TM_PIN_OFFSET(KinbexSymbolList, entries, 8);
TM_PIN_SIZE(KinbexSymbolList, 24);

// The creation record of a program object (120 bytes, zero but the fields named).
struct KinbexCreation {
  void* reserved0[2];      // 0
  void* journal;           // 16: where the executor may write notes (may be null)
  uint32_t version;        // 24: 1
  uint32_t reserved28[5];  // 28
  void* holder[3];         // 48: the compiler's holder of the saved program (not read)
  void* reserved72[6];     // 72
};
TM_PIN_OFFSET(KinbexCreation, journal, 16);
TM_PIN_OFFSET(KinbexCreation, version, 24);
TM_PIN_OFFSET(KinbexCreation, holder, 48);
TM_PIN_SIZE(KinbexCreation, 120);

// A derivative object (112 bytes), written by deriveProgram into its request: which entries of
// the request's symbol list have a derivative by the parameter, and their values after each run.
struct KinbexDerivative {
  int32_t id;                       // 0: the request's id
  int32_t kind;                     // 4: the request's kind
  const KinbexSymbolList* symbols;  // 8: the list differentiated (the caller's)
  const KinbexSymbol* parameter;    // 16
  const double* values;             // 24: outputCount derivatives, refreshed by every run
  void* reserved32[2];              // 32
  int32_t outputCount;              // 48
  int32_t reserved52;               // 52
  void* reserved56[2];              // 56
  const int32_t* outputIndex;       // 72: 0-based positions in `symbols`, ascending
  void* reserved80[4];              // 80
};
TM_PIN_OFFSET(KinbexDerivative, values, 24);
TM_PIN_OFFSET(KinbexDerivative, outputCount, 48);
TM_PIN_OFFSET(KinbexDerivative, outputIndex, 72);
TM_PIN_SIZE(KinbexDerivative, 112);

// A derivative request (160 bytes): the symbols to differentiate and the one parameter.
struct KinbexDerivativeRequest {
  KinbexSymbolList* symbols;     // 0: list A
  KinbexSymbolList* parameters;  // 8: list B, its first entry the parameter
  int32_t reserved16;            // 16
  int32_t kind;                  // 20: 101 (first derivatives)
  int32_t reserved24[4];         // 24
  int32_t parameterCount;        // 40: 1
  int32_t id;                    // 44: the caller's number of the request
  KinbexDerivative result;       // 48
};
TM_PIN_OFFSET(KinbexDerivativeRequest, kind, 20);
TM_PIN_OFFSET(KinbexDerivativeRequest, parameterCount, 40);
TM_PIN_OFFSET(KinbexDerivativeRequest, id, 44);
TM_PIN_OFFSET(KinbexDerivativeRequest, result, 48);
TM_PIN_SIZE(KinbexDerivativeRequest, 160);

inline constexpr int32_t kKinbexFirstDerivatives = 101;

// A layout request: the k-th layout made places its symbols in the k-th buffer of a run.
struct KinbexLayoutRequest {
  uint32_t byteSize;  // 0: 8 times the count
  uint32_t count;     // 4
  const char* name;   // 8: zero-terminated
};
TM_PIN_SIZE(KinbexLayoutRequest, 16);

struct KinbexLayout;  // the executor's

// The buffers of a run, in layout order; runOnce also reads the first-row flag.
struct KinbexBufferBlock {
  double* input;       // 0: layout 0
  double* parameters;  // 8: layout 1 (null when there is none)
  int32_t firstRow;    // 16: 1 for the first row of a pass
  int32_t reserved20[2];
};
TM_PIN_OFFSET(KinbexBufferBlock, firstRow, 16);

// A run request (56 bytes), handed to attachBuffers and runOnce.
struct KinbexRunRequest {
  int32_t reserved0;           // 0
  int32_t mode;                // 4: the caller's mode word
  int32_t reserved8;           // 8
  int32_t version;             // 12: 1
  KinbexBufferBlock* buffers;  // 16
  void* reserved24;            // 24
  int32_t stopped;             // 32: runOnce: the program ran STOP or ABORT
  int32_t lookAgain;           // 36: runOnce: the run met missing or invalid values
  void* reserved40[2];         // 40
};
TM_PIN_OFFSET(KinbexRunRequest, mode, 4);
TM_PIN_OFFSET(KinbexRunRequest, buffers, 16);
TM_PIN_OFFSET(KinbexRunRequest, stopped, 32);
TM_PIN_OFFSET(KinbexRunRequest, lookAgain, 36);
TM_PIN_SIZE(KinbexRunRequest, 56);

// The reset record of resetRun: `full` 1 sets every value back to what the program loaded with.
struct KinbexResetRecord {
  int32_t full;  // 0
  int32_t reserved4;
  void* reserved8[2];
};
TM_PIN_SIZE(KinbexResetRecord, 24);

struct KinbexProgram;
struct KinbexProgramOps {
  // 0 when the entry held a program; replaces whatever the object held.
  int32_t (*loadProgram)(KinbexProgram* program, int32_t reserved1, int32_t reserved2,
                         const ProgramItemAccess* store, void* item);  // word 0
  KinbexSymbol* (*findSymbol)(KinbexProgram* program, const char* name, uint16_t length,
                              int32_t reserved);  // word 1: by name without regard to case
  // A new numeric symbol holding `value`; null when the name is taken.
  KinbexSymbol* (*newNumericSymbol)(KinbexProgram* program, const char* name, uint16_t length,
                                    double value);  // word 2
  // Compiles programming statements (each with its ';') onto the end of the loaded program; 0,
  // or kKinbexBadStatement with the program unchanged when any of them does not compile.
  int32_t (*compileText)(KinbexProgram* program, const char* text, int64_t length);  // word 3
  int32_t (*generate)(KinbexProgram* program);                                       // word 4
  void (*finish)(KinbexProgram* program);                                            // word 5
  int32_t (*analyse)(KinbexProgram* program, int32_t reserved);                      // word 6
  void (*listAppend)(KinbexProgram* program, KinbexSymbolList* list,
                     KinbexSymbol* symbol);  // word 7
  // Nonzero when `symbol` is `other` or is computed from it through the program's assignments.
  int32_t (*symbolRefers)(KinbexProgram* program, const KinbexSymbol* symbol,
                          const KinbexSymbol* other, int32_t reserved, int32_t follow);  // word 8
  int32_t (*deriveProgram)(KinbexProgram* program, KinbexDerivativeRequest* request,
                           int32_t reserved);                                              // word 9
  KinbexLayout* (*newLayout)(KinbexProgram* program, const KinbexLayoutRequest* request);  // 10
  int32_t (*layoutAddSymbol)(KinbexProgram* program, KinbexLayout* layout, KinbexSymbol* symbol,
                             int32_t byteOffset);                        // word 11
  int32_t (*prepareRun)(KinbexProgram* program);                         // word 12
  int32_t (*startRun)(KinbexProgram* program, int32_t reserved);         // word 13
  void (*attachBuffers)(KinbexProgram* program, KinbexRunRequest* run);  // word 14
  void (*resetRun)(KinbexProgram* program, int32_t reserved,
                   const KinbexResetRecord* reset);                   // word 15
  int32_t (*runOnce)(KinbexProgram* program, KinbexRunRequest* run);  // word 16
  void* (*currentFrame)(KinbexProgram* program, int32_t reserved);    // word 17
  double* (*valueAddress)(KinbexProgram* program, const KinbexSymbol* symbol, void* frame,
                          int32_t reserved);  // word 18
};
TM_PIN_WORD(KinbexProgramOps, listAppend, 7);
TM_PIN_WORD(KinbexProgramOps, deriveProgram, 9);
TM_PIN_WORD(KinbexProgramOps, runOnce, 16);
TM_PIN_WORD(KinbexProgramOps, valueAddress, 18);

struct KinbexProgram {
  const KinbexProgramOps* ops;  // word 0
  void* reserved1[3];           // the executor's
};

// The extension (loaded by the name "kinbex").
struct KinbexExtension {
  uint64_t magic;                             // word 0: kExtensionMagic
  const char* name;                           // word 1: "kinbex"
  void (*release)(KinbexExtension* service);  // word 2
  ExtensionVersionQuery interfaceVersion;     // word 3
  ExtensionVersionQuery componentVersion;     // word 4
  void* reserved5[4];
  // Null when the record is malformed or memory is short.
  KinbexProgram* (*createProgram)(KinbexExtension* service,
                                  const KinbexCreation* creation);           // word 9
  void (*destroyProgram)(KinbexExtension* service, KinbexProgram* program);  // word 10
};
TM_PIN_WORD(KinbexExtension, createProgram, 9);
TM_PIN_WORD(KinbexExtension, destroyProgram, 10);

}  // extern "C"
