// The host compiler of programming statements, as a procedure sees it: the compiler record the
// procedure allocates, the program symbols and counted symbol lists it reads, and the operation
// table it calls (ProcHost word 39). The host parses a step's statements and its programming
// statements in one pass, compiles the program once and runs it per observation.
#pragma once

#include <cstdint>

#include "tidemark/host/layout_pins.h"
#include "tidemark/host/program_item_abi.h"

extern "C" {

struct ProcHost;
struct ProcGrammar;
struct ProcStatement;
struct ProcDataSet;
struct HostProgram;  // the host's own compiled program and symbol table

// A program symbol. The host owns it for the life of the compiler; a procedure reads its fields
// and may write `value` (scalars) and the attribute bytes it is told it may set.
struct HostProgramSymbol {
  struct HostProgramSymbol* next;  // next symbol of the program, in order of first appearance
  const char* name;                // as written in the program; not zero-terminated
  uint16_t length;                 // bytes of `name`
  char kind;                       // 'a' array, 'm' matrix, 0 a plain variable
  char type;                       // 'n' numeric, 'c' character
  uint8_t attribute25;             // procedure-settable marks (0x28: varies with the observation)
  uint8_t attribute26;             // host marks (0x20: a symbol of a kind the procedures refuse)
  uint8_t attribute27;             // reserved
  uint8_t attribute28;             // procedure-settable marks (0x10: counts as observation data)
  uint32_t identifier;             // unique within the program, never 0
  int32_t dataVariable;            // above 0: 1-based variable number in the bound data set
  double* value;                   // the current value (8 bytes); for arrays see HostArrayValue
  const char* text;                // character symbols: the current value (blank-padded)
  int32_t textLength;
  int32_t reserved;
  void* expression;  // reference handed to sameExpr, hasRefs and nextRef
};

// What an array symbol's `value` points to (cast): the element count, the dimensions and the
// element symbols in row-major order.
struct HostArrayValue {
  int32_t count;
  int16_t dimensionCount;
  int16_t dimensions[3];
  struct HostProgramSymbol** elements;
};

// A counted list of symbols, held inline by the procedure and grown by the list operations.
struct HostSymbolList {
  int32_t count;
  int32_t capacity;                  // kept by the list operations
  struct HostProgramSymbol** items;  // in the order added
  void* storage;                     // kept by the list operations
};

// The compiler record: allocated (zero-filled) by the procedure, which sets `host` and
// `context` and reads `symbolTable` and `errorWord`; everything else is the host's.
struct HostCompiler {
  ProcHost* host;                   // set by the procedure before init
  void* context;                    // the procedure's context (its back pointer)
  struct HostProgram* symbolTable;  // set by init: the first argument of sameExpr/hasRefs/nextRef
  int32_t errorWord;                // nonzero: the compiler is in an error state
  int32_t reserved;
  void* impl;  // the host's
};

// The result of one run of the program.
struct HostRunResult {
  int32_t status;     // 0, or the host status of a failed run
  int32_t errorFlag;  // the program raised an error (e.g. an invalid argument)
  int32_t stopped;    // the program ran a STOP or ABORT
  int32_t reserved;
};

// Compile-time error counts.
struct HostCompileCounts {
  int32_t syntaxErrors;
  int32_t semanticErrors;
  int32_t warnings;
  int32_t reserved;
};

struct HostCompilerOps {
  // Sets up the compiler; 0 or a nonzero status (out of memory).
  int32_t (*init)(HostCompiler* compiler);
  // Parses the step's statements with the grammar: statements whose first word the grammar
  // names become statement records (*first, as ProcHost word 3 gives them); every other
  // statement is a programming statement and is compiled (so is a statement whose first word is
  // followed by '=', '[' or '{': an assignment). 0, or nonzero after logged errors in the
  // keyword statements; errors in the programming statements are logged with their places and
  // counted by errorCounts.
  int32_t (*parse)(HostCompiler* compiler, const ProcGrammar* grammar, ProcStatement** first);
  void (*endParse)(HostCompiler* compiler);
  // Nonzero when the two expression references (HostProgramSymbol::expression, or the symbols
  // themselves) denote the same symbol, or when one is computed from the other through the
  // program's assignments (directly or through assigned symbols in between).
  int32_t (*sameExpr)(struct HostProgram* table, void* a, void* b);
  int32_t (*listAddSymbol)(HostSymbolList* list, HostProgramSymbol* symbol, HostCompiler* compiler);
  // As listAddSymbol, for a variable; sets the compiler's error word on failure.
  int32_t (*listAddVar)(HostSymbolList* list, HostProgramSymbol* symbol, HostCompiler* compiler);
  int32_t (*listAddArray)(HostSymbolList* list, int32_t count, HostProgramSymbol** elements,
                          HostCompiler* compiler);
  // From now on the listed symbols' values live in `values`, in list order (one double each);
  // each symbol's current value is copied there first.
  int32_t (*listToArray)(HostSymbolList* list, double* values, HostCompiler* compiler);
  void (*freeList)(HostSymbolList* list);
  HostProgramSymbol* (*firstSymbol)(HostCompiler* compiler);
  HostProgramSymbol* (*findSymbol)(const char* name, int32_t length, HostCompiler* compiler);
  // A new numeric symbol holding `value`; null when the name is taken already.
  HostProgramSymbol* (*defineSymbol)(double value, const char* name, int32_t length,
                                     HostCompiler* compiler);
  // Nonzero when the program computes `symbol` from other symbols.
  int32_t (*hasRefs)(struct HostProgram* table, HostProgramSymbol* symbol);
  // The next symbol `symbol` uses after `previous` (null: the first); null at the end. The
  // symbols used are those its assignments read, and the conditions and loop bounds they sit
  // under, followed through assigned symbols in between (so every symbol it depends on).
  HostProgramSymbol* (*nextRef)(struct HostProgram* table, HostProgramSymbol* symbol,
                                HostProgramSymbol* previous);
  // Nonzero when the program has errors. Warnings count the symbols the program reads that
  // nothing gives a value, or reads before assigning them: call it after bindData.
  int32_t (*errorCounts)(HostCompileCounts* counts, HostCompiler* compiler);
  int32_t (*generate)(HostCompiler* compiler);
  int32_t (*finish)(HostCompiler* compiler);
  // Prepares a run for a new observation: every symbol the program assigns becomes missing,
  // except array elements given initial values (they keep their values from run to run).
  void (*newObs)(HostCompiler* compiler);
  void (*run)(HostCompiler* compiler, HostRunResult* result);
  // Logs a failed run's status in words; status 0 logs the last invalid argument or overflow
  // (what it was and where), when a run raised one.
  void (*reportRunError)(HostCompiler* compiler, int32_t status);
  void (*setError)(HostCompiler* compiler, int32_t code);
  // Binds the program's data-set variables (dataVariable > 0) to the data set's variables.
  int32_t (*bindData)(HostCompiler* compiler, ProcDataSet* data);
  // Prepares derivative program `derivNumber`: the derivatives of the symbols of `list` (after
  // its first) by its first symbol. Afterwards `identifiers` (room for *identifierCount
  // entries, or for list->count - 1 when *identifierCount is 0 or less) and *identifierCount
  // name the symbols that have a derivative (identifiers as HostProgramSymbol::identifier):
  // each listed symbol that is the first or is computed from it, once, in list order. The
  // list itself is left as it is. 0, or nonzero for an empty list or an unknown symbol.
  int32_t (*evalVector)(HostSymbolList* list, int32_t derivNumber, uint32_t* identifiers,
                        int32_t* identifierCount, HostCompiler* compiler);
  // The value of derivative program `derivNumber` for the current run: derivative i of the
  // symbols evalVector kept, in its order.
  int32_t (*derivativeValues)(HostCompiler* compiler, int32_t derivNumber, double* out,
                              int32_t count);
  void (*free)(HostCompiler* compiler);
  // Added after the fixed operations: whether runs carry the derivatives that evalVector
  // prepared (on by default once a derivative program exists). Runs whose derivatives are not
  // read (trial runs, forecasts) are cheaper with them off.
  void (*setDerivatives)(HostCompiler* compiler, int32_t on);
  // Added after setDerivatives: from now on the listed character symbols' values live in
  // `bytes`, in list order, symbol k in widths[k] bytes (blank-padded; set to blanks here).
  // The procedure copies an observation's texts there before a run: one block of bytes per
  // observation. The program compares character variables with quoted texts and nothing else.
  int32_t (*listToText)(HostSymbolList* list, char* bytes, const int32_t* widths,
                        HostCompiler* compiler);
  // Added after listToText: writes the compiled program with its symbols and their current
  // values into an open item-store entry, for the program executor to load. 0, or nonzero when
  // there is no program or the entry took fewer bytes.
  int32_t (*saveProgram)(HostCompiler* compiler, const ProgramItemAccess* store, void* item);
};

}  // extern "C"
