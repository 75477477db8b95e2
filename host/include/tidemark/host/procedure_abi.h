// The binary interface between the host's program runner and a procedure module: the image
// information and procedure descriptor a module hands over from mcn_main, the grammar tables a
// procedure gives the host's statement parser, the statement records the parser gives back, and
// the ProcHost table through which a step reaches data sets, its log and its output.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

extern "C" {

struct ProcHost;
struct HostVector;
struct HostUtilityFile;
struct HostSortJob;
struct ProcVariableInfo;
struct ProcNameList;
struct HostCompilerOps;

// ---- Grammar tables -------------------------------------------------------------------------
// Names are '|'-separated spellings, the first the main one ("ESTIMATE|EST"). A trailing '$'
// marks a spelling kept for compatibility; the parser accepts the spelling with or without it.

enum ProcValueKind : uint8_t {
  kProcFlag = 0,        // the keyword alone sets `flag`
  kProcNumber = 1,      // = number, checked against [low, high]
  kProcInteger = 2,     // = integer, checked against [low, high]
  kProcText = 3,        // = quoted text or a word
  kProcDataSet = 4,     // = LIBRARY.MEMBER or MEMBER (a WORK member)
  kProcNumberList = 5,  // = n n ... or (n n ...); each checked against [low, high]
  kProcGroups = 6,      // = (i i) (i ...) ...: bracketed groups of integers
  kProcChoices = 7,     // = one choice or a bracketed list of choices
  kProcSubOptions = 8,  // (OPTION= ... OPTION= ...): a bracketed list of further options
  kProcInterval = 9,    // = an interval name, kept as its text
  kProcItems = 10,      // [=] (items ...) or = item: the items as written, an item list
};

struct ProcChoice {
  const char* names;
  int16_t flag;  // flag set by the choice, -1 none
  int16_t slot;  // value slot that receives `constant`, -1 none
  double constant;
  const struct ProcChoice* subChoices;  // an optional bracketed list after the choice
  int32_t subChoiceCount;
  const struct ProcOption* subOptions;  // or an optional bracketed list of options after it
  int32_t subOptionCount;               // (METHOD=HALTON(NDRAW=50 START=3))
};

struct ProcOption {
  const char* names;
  uint8_t kind;           // ProcValueKind
  uint8_t valueOptional;  // the keyword may stand alone or take its value
  int16_t flag;      // flag set when the option is given; for choices only when it stands alone
                     // (NOEST alone fixes everything, NOEST=(AR) only what it names); -1 none
  int16_t slot;      // value slot, -1 none
  double low, high;  // bounds of numbers and integers
  const ProcChoice* choices;  // kProcChoices: the choices after '='
  int32_t choiceCount;
  const struct ProcOption* subOptions;  // kProcSubOptions
  int32_t subOptionCount;
  const ProcChoice* preChoices;  // a bracketed list allowed right after the keyword
  int32_t preChoiceCount;        // ("PLOTS(NOCLM)=..."), may be null
  int16_t altSlot;  // list kinds: a single number written without brackets goes to this value
                    // slot instead (LAGS=2 beside LAGS=(1 2)(12)); -1 none. Flags, items and
                    // data sets: a bare integer in brackets right after the keyword goes to
                    // this slot, checked against [low, high] ("A1(2)", "PS(3)", "OUT$(4)=D")
  const struct ProcOption* preOptions;  // a bracketed list of options allowed right after the
  int32_t preOptionCount;               // keyword ("STATS(ALPHA=0.1)=..."), may be null
};

enum ProcLeadKind : uint8_t {
  kProcLeadNone = 0,       // options follow the statement name directly
  kProcLeadVariables = 1,  // variable names, then options (after a '/' when `slashOptions`)
  kProcLeadVariable = 2,   // exactly one variable, then options
  kProcLeadModel = 3,      // DEPENDENT = regressors (list slots leadSlot and leadSlot2)
  kProcLeadItems = 4,      // the items as written (an item list in leadSlot) up to the end of
                           // the statement, a '/' outside brackets when `slashOptions`, or the
                           // symbol `markWord` outside brackets ("~"); options follow
  kProcLeadName = 5,       // one name (a variable list of one in leadSlot), optionally followed
                           // by a bracket: a bare integer goes to leadSlot2 ("STATE s(3)"),
                           // anything else is read as the statement's own options ("TREND
                           // t(LL)"); options follow (after a '/' when `slashOptions`)
};

struct ProcStatementGrammar {
  const char* names;
  uint8_t lead;          // ProcLeadKind
  uint8_t slashOptions;  // options of a variable statement follow a '/'
  int16_t leadSlot;      // list slot of the variables
  int16_t leadSlot2;     // kProcLeadModel: list slot of the regressors
  const ProcOption* options;
  int32_t optionCount;
  const char* markWord;  // a word that marks the variable after it (BY's DESCENDING), or null;
                         // kProcLeadItems: the symbol that ends the items, or null
};

// What a procedure hands the parser: its PROC options and its statements.
struct ProcGrammar {
  const char* procNames;  // the procedure's name after PROC
  const ProcOption* procOptions;
  int32_t procOptionCount;
  const ProcStatementGrammar* statements;
  int32_t statementCount;
};

// ---- Statement records ----------------------------------------------------------------------

// A word of the program with its place: variable names, data-set names, texts.
struct ProcWord {
  const char* text;  // NUL-terminated, as written (texts without their quotes)
  int32_t line;
  int32_t column;
  int32_t marked;    // 1 when the statement's mark word stood before it
  int32_t itemKind;  // in item lists: ProcItemKind; 0 elsewhere
};

// The items of an item list: names (a quoted name literal 'a b'n is a name), numbers (their
// text as written), quoted texts, and symbols ("<=" and ">=" written as one).
enum ProcItemKind : int32_t {
  kProcItemName = 0,
  kProcItemNumber = 1,
  kProcItemText = 2,
  kProcItemSymbol = 3
};

struct ProcGroup {
  int32_t count;
  const double* values;
};

// One option slot, 24 bytes. Numbers: `number`. Texts, data sets, intervals: `pointer` to a
// ProcWord. Lists: `count` and `pointer` to doubles (number lists), ProcWords (variable lists)
// or ProcGroups (groups). A slot written more than once in one statement (an option given
// twice) keeps the last value; `repeats` counts the earlier writings, so that a procedure for
// which a second value is an error can say so.
struct ProcValue {
  uint8_t present;
  uint8_t kind;  // ProcValueKind, or kProcVariableList
  int16_t line;  // where the value was written (lines beyond 32767 read 32767)
  int32_t count;
  union {
    double number;
    const void* pointer;
  };
  int32_t column;
  int32_t repeats;
};
inline constexpr uint8_t kProcVariableList = 100;
inline constexpr uint8_t kProcItemList = 101;
inline constexpr int kProcValueSlots = 96;
inline constexpr int kProcFlagBytes = 40;

struct ProcStatement {
  struct ProcStatement* next;
  char name[32];                  // the statement's main name, upper case, NUL-padded
  uint8_t flags[kProcFlagBytes];  // flag k is bit 7 - (k mod 8) of byte k div 8
  ProcValue* values;              // kProcValueSlots slots
  int32_t line;
  int32_t column;
  // The statement's label ("name:" written before the statement, at most
  // kProcStatementLabelLength characters as written), NUL-padded; empty when none.
  char label[16];
};
inline constexpr int kProcStatementLabelLength = 8;
TM_PIN_OFFSET(ProcStatement, name, 8);
TM_PIN_OFFSET(ProcStatement, flags, 40);
TM_PIN_OFFSET(ProcStatement, values, 80);
TM_PIN_SIZE(ProcValue, 24);

inline bool procFlag(const ProcStatement* statement, int k) {
  return (statement->flags[k / 8] >> (7 - k % 8)) & 1;
}

// ---- Data sets and output -------------------------------------------------------------------

struct ProcDataSet;
struct ProcOutputDataSet;

enum ProcVariableKind : int32_t {
  kProcVarNumeric = 0,
  kProcVarDate = 1,
  kProcVarDatetime = 2,
  kProcVarCharacter = 3
};

// BY groups of a data set: group g holds rows [starts[g], starts[g + 1]).
struct ProcByGroups {
  int64_t count;
  const int64_t* starts;
};

struct ProcColumnDef {
  const char* name;
  int32_t kind;  // ProcVariableKind
};

// A variable's label and display format ("PVALUE6.4", "MONYY7."), either null.
struct ProcVariableAttrs {
  const char* label;
  const char* format;
};

// A table for the listing and the HTML report. Cells are texts row by row; numeric columns
// are right-aligned.
struct ProcTable {
  const char* title;
  int32_t columnCount;
  const char* const* headers;
  const uint8_t* numericColumns;  // 1: right-aligned
  int64_t rowCount;
  const char* const* cells;  // rowCount * columnCount
};

enum ProcLogLevel : int32_t { kProcNote = 0, kProcWarning = 1, kProcError = 2 };

// The host as a procedure step sees it. Field for word N at byte 8N.
struct ProcHost {
  void* reserved0;
  void* reserved1;
  void* reserved2;
  // Parses the step's statements with the grammar; errors are logged with their line and
  // column. Gives 0 and the PROC statement's record (the others follow through `next`).
  int32_t (*parseStatements)(ProcHost* host, const ProcGrammar* grammar, ProcStatement** first);
  // A line of the step's log; with a place when line > 0.
  void (*log)(ProcHost* host, int32_t level, int32_t line, int32_t column, const char* text);
  // Opens an input data set by the name a statement gave ("LIB.MEMBER" or "MEMBER").
  int32_t (*openDataSet)(ProcHost* host, const ProcWord* name, ProcDataSet** out);
  int32_t (*findVariable)(ProcDataSet* data, const char* name);  // column index or -1
  int32_t (*variableCount)(ProcDataSet* data);
  const char* (*variableName)(ProcDataSet* data, int32_t variable);
  int32_t (*variableKind)(ProcDataSet* data, int32_t variable);
  int64_t (*rowCount)(ProcDataSet* data);
  // Numeric, date and datetime columns; null for a character column.
  const double* (*numericColumn)(ProcDataSet* data, int32_t variable);
  const char* (*textValue)(ProcDataSet* data, int32_t variable, int64_t row);
  // Splits the rows into BY groups, checking the sorted order (unless `notSorted`, where each
  // run of equal values is a group); an error is logged with the first row out of order.
  int32_t (*byGroups)(ProcHost* host, ProcDataSet* data, const int32_t* variables,
                      const uint8_t* descending, int32_t count, int32_t notSorted,
                      ProcByGroups* out);
  // Output data sets are written to a scratch file and take their name only when committed.
  // A temporary one is deleted when the step ends; it must not exist yet (else
  // kProcStatusMemberExists, nothing logged).
  int32_t (*createOutput)(ProcHost* host, const ProcWord* name, const ProcColumnDef* columns,
                          int32_t count, int32_t temporary, ProcOutputDataSet** out);
  int32_t (*putRow)(ProcOutputDataSet* out, const double* numbers, const char* const* texts);
  int32_t (*closeOutput)(ProcHost* host, ProcOutputDataSet* out, int32_t commit);
  void (*writeTable)(ProcHost* host, const ProcTable* table);
  // Ends the step with its status (the runner reports nonzero statuses as a failed step).
  void (*endProcedure)(ProcHost* host, int32_t status);
  // A host setting or system option as text, or null (the buffer holds it).
  const char* (*getOption)(ProcHost* host, const char* name, char* buffer, int64_t size);
  // Whether a server, host or path named by a statement is one the host configuration allows
  // for the given purpose ("GRIDHOST", "LOCALPATH", ...). Nothing else may use such a name.
  int32_t (*configuredServer)(ProcHost* host, const char* purpose, const char* value);
  int32_t (*graphicsEnabled)(ProcHost* host);
  // The host vector of service groups (output_abi.h) and the step's output context, which
  // hostOutputInit takes to give the step's output root.
  HostVector* hostVector;
  void* outputContext;
  // word 24: non-zero once the user interrupted the running program (Ctrl-C); long work polls
  // it and stops. Safe to call from any thread.
  int32_t (*attentionRequested)(ProcHost* host);
  // word 25: registers the routine the host calls with `context` when it ends the step (in
  // endProcedure, also when the step is ended early), once; 0, or nonzero when the host
  // refuses. The routine releases what the step still holds.
  int32_t (*attachStepCleanup)(ProcHost* host, void (*routine)(void* context), void* context);
  // word 26: the label of an input data set (the first line of the file MEMBER.label beside
  // its MEMBER.csv), or "" when it has none.
  const char* (*dataSetLabel)(ProcDataSet* data);
  // word 27: the label and display format of output variables: `variables` holds 1-based
  // variable numbers (a negative entry stands for its absolute value), or is null for the
  // first `count` variables; `attrs` has one entry per affected variable (a null text leaves
  // that attribute as it was). Committed with the data set, as MEMBER.attrs.csv beside it.
  // 0, or kProcStatusOutputFailed for a number outside the data set.
  int32_t (*defineVariables)(ProcOutputDataSet* out, const int32_t* variables, int32_t count,
                             const struct ProcVariableAttrs* attrs);
  // word 28: how many BY groups the step read and how many of them it analysed, told once
  // before the step ends; a step that read groups and analysed none produced nothing.
  void (*reportGroups)(ProcHost* host, int64_t groups, int64_t analysed);
  // word 29: a system option as a number (THREADS, CPUCOUNT): 0 with *value, or 1 when the
  // option is absent or not a number.
  int32_t (*systemOptionNumber)(ProcHost* host, const char* name, double* value);
  // word 30: a system option's text (VALIDVARNAME) into `buffer` (cut to size - 1 bytes and
  // zero-terminated); the text's full length, or -1 when the option is absent.
  int64_t (*systemOptionText)(ProcHost* host, const char* name, char* buffer, int64_t size);
  // word 31: a macro variable as a number: 0 with *value (an empty text or "." gives the
  // missing value), -1 when it is not set, -2 when its text is not a number.
  int32_t (*macroVariableNumber)(ProcHost* host, const char* name, double* value);
  // word 32: a macro variable's text, as word 30 gives an option's; -1 when it is not set.
  int64_t (*macroVariableText)(ProcHost* host, const char* name, char* buffer, int64_t size);
  // word 33: sets a macro variable for this step and the steps after it; 0, or
  // kProcStatusStatementError (nothing set) when the name is not a macro name.
  int32_t (*setMacroVariable)(ProcHost* host, const char* name, const char* value);
  // word 34: a new utility file of the step (deleted when released, and with the step); 0, or
  // kProcStatusUtilityFailed with the reason in the log.
  int32_t (*openUtilityFile)(ProcHost* host, HostUtilityFile** out);
  // word 35: runs a sort job over utility files of the step: 0, or a negative kSort status.
  int32_t (*runSortJob)(ProcHost* host, const HostSortJob* job);
  // word 36: what the host knows of a variable of an input data set; 0, or 1 for a number
  // outside the data set. The texts live as long as the data set.
  int32_t (*variableInfo)(ProcDataSet* data, int32_t variable, ProcVariableInfo* out);
  // word 37: expands a variable list of kind ProcVariableListKind (step_services_abi.h) over
  // the variables of `data`, or a numbered range into names alone when `data` is null. A list
  // longer than `maxCount` (0 or less: 100000) is refused before any name is made. 0 with the
  // list, or kProcStatusStatementError with the reason in out->message; nothing is logged.
  // The list lives as long as the step.
  int32_t (*expandVariableList)(ProcHost* host, ProcDataSet* data, int32_t kind, const char* first,
                                const char* second, int64_t maxCount, ProcNameList* out);
  // word 38: the value of a variable in a row, written with the variable's format (without
  // one: BEST12. for numbers, the text as it is for characters) into a field of `width` bytes
  // (0 or less: the format's width, or the variable's length); not zero-terminated. The field's
  // length, or -1 for a variable or row outside the data set or a field longer than `capacity`.
  int64_t (*formattedValue)(ProcDataSet* data, int32_t variable, int64_t row, int32_t width,
                            char* buffer, int64_t capacity);
  // word 39: the host compiler of programming statements (tidemark/host/program_compiler_abi.h).
  const struct HostCompilerOps* (*compilerOps)(ProcHost* host);
  // word 40: the BY group whose output follows, as its variables and values ("x=1 y=a"): every
  // table and graph of the step names it until the next call; null or "" for output that
  // belongs to no group.
  void (*setByGroup)(ProcHost* host, const char* text);
  // word 41: rewrites in place the first `length` bytes of `name` (a variable name, blank-padded
  // or ended by a zero byte) into a valid name of the session (VALIDVARNAME), blank-padded.
  // Nothing is logged.
  void (*normalizeName)(ProcHost* host, char* name, int64_t length);
  void* reservedWords[38];
  // word 80: loads a bridge of the host by name ("qorcedar") into *handle. A bridge is loaded
  // at most once per step: a second load logs that it is loaded already and fails. 0 or a
  // nonzero status (an unknown or invalid name: nothing is loaded).
  int32_t (*loadBridge)(ProcHost* host, const char* name, void** handle);
  // word 81: the bridge's entry routine (its type is the bridge's), or null; 0 or nonzero.
  int32_t (*findBridgeEntry)(ProcHost* host, void* handle, void** entry);
  HostServices* services;  // word 82: the HostServices table extensions receive
  void* reservedWords83[2];
  // word 85: loads the bridge `name` ("qorcedar", "qorbirch") in interface `major`.`minor`
  // (3.1: the optimizer server and its printing service, tidemark/host/qorcedar_abi.h) into
  // *handle; word 81 then gives its entry. `flags` is reserved (1). 0, or nonzero when the
  // bridge has no such interface or is loaded already in this step (nothing is loaded).
  int32_t (*loadInterfaceBridge)(ProcHost* host, const char* name, int32_t major, int32_t minor,
                                 void** handle, int32_t flags);
};
TM_PIN_WORD(ProcHost, parseStatements, 3);
TM_PIN_WORD(ProcHost, writeTable, 17);
TM_PIN_WORD(ProcHost, graphicsEnabled, 21);
TM_PIN_WORD(ProcHost, hostVector, 22);
TM_PIN_WORD(ProcHost, outputContext, 23);
TM_PIN_WORD(ProcHost, attentionRequested, 24);
TM_PIN_WORD(ProcHost, attachStepCleanup, 25);
TM_PIN_WORD(ProcHost, dataSetLabel, 26);
TM_PIN_WORD(ProcHost, defineVariables, 27);
TM_PIN_WORD(ProcHost, reportGroups, 28);
TM_PIN_WORD(ProcHost, systemOptionNumber, 29);
TM_PIN_WORD(ProcHost, systemOptionText, 30);
TM_PIN_WORD(ProcHost, macroVariableNumber, 31);
TM_PIN_WORD(ProcHost, macroVariableText, 32);
TM_PIN_WORD(ProcHost, setMacroVariable, 33);
TM_PIN_WORD(ProcHost, openUtilityFile, 34);
TM_PIN_WORD(ProcHost, runSortJob, 35);
TM_PIN_WORD(ProcHost, variableInfo, 36);
TM_PIN_WORD(ProcHost, expandVariableList, 37);
TM_PIN_WORD(ProcHost, formattedValue, 38);
TM_PIN_WORD(ProcHost, compilerOps, 39);
TM_PIN_WORD(ProcHost, setByGroup, 40);
TM_PIN_WORD(ProcHost, normalizeName, 41);
TM_PIN_WORD(ProcHost, loadBridge, 80);
TM_PIN_WORD(ProcHost, findBridgeEntry, 81);
TM_PIN_OFFSET(ProcHost, services, 656);
TM_PIN_WORD(ProcHost, loadInterfaceBridge, 85);

// ---- Image information and descriptor -------------------------------------------------------

using ProcMainRoutine = void (*)(void*, void*, void*, void*);
using ProcHookRoutine = int64_t (*)(void*, void*, void*, void*);

struct ProcedureDescriptor {
  uint16_t zero;
  uint16_t allOnes;   // 0xFFFF
  uint32_t words[2];  // 1024, 1024
  char name[8];       // lower case, blank-padded, no terminator
  uint32_t zero2;
  ProcMainRoutine main;
  uint32_t hostWord1;
  uint32_t hostWord2;
  uint32_t moduleWord;
  uint32_t hostWord3;
  ProcHookRoutine hooks[3];
  uint64_t hookCount;  // 3
};
TM_PIN_OFFSET(ProcedureDescriptor, name, 12);
TM_PIN_OFFSET(ProcedureDescriptor, main, 24);
TM_PIN_OFFSET(ProcedureDescriptor, moduleWord, 40);
TM_PIN_OFFSET(ProcedureDescriptor, hooks, 48);
TM_PIN_SIZE(ProcedureDescriptor, 80);

struct ImageInfoBlock {
  char tag[24];     // "QOR_Image_Information=" and two NULs
  uint32_t marker;  // 0xB0BDEBED
  uint32_t eight;
  char release[6];
  char build[20];
  char buildDate[30];
  const void* descriptorField;  // address of `descriptor` below
  const void* versionStamp;
  char level[8];  // "001"
  const ProcedureDescriptor* descriptor;
  uint64_t zero;
  const void* stampFields[3];
  uint64_t buildTime;
  const void* moreStampFields[13];
  uint8_t padding[32];
};
TM_PIN_OFFSET(ImageInfoBlock, marker, 24);
TM_PIN_OFFSET(ImageInfoBlock, release, 32);
TM_PIN_OFFSET(ImageInfoBlock, buildDate, 58);
TM_PIN_OFFSET(ImageInfoBlock, descriptorField, 88);
TM_PIN_OFFSET(ImageInfoBlock, descriptor, 112);
TM_PIN_OFFSET(ImageInfoBlock, buildTime, 152);
TM_PIN_OFFSET(ImageInfoBlock, moreStampFields, 160);

inline constexpr uint32_t kImageInfoMarker = 0xB0BDEBEDu;

// The procedure module's first export: keeps the host object and gives the image information.
using ProcModuleMainExport = const ImageInfoBlock* (*)(ProcHost* host, void* startData);

// Step statuses the runner knows. A step whose last BY group was skipped (its data could not
// be used) ends with kProcStatusGroupSkipped: a warning, not a failure of the step.
enum : int32_t {
  kProcStatusOk = 0,
  kProcStatusGroupSkipped = 108,
  kProcStatusOutputFailed = 120,
  kProcStatusConflict = 1008,
  kProcStatusLoadFailed = 1012,
  kProcStatusNoMemory = 1016,
  kProcStatusUtilityFailed = 1020,  // a utility file or sort job failed
  kProcStatusNoInput = 2000,
  kProcStatusStatementError = 3000,
  kProcStatusMemberExists = 3001,
};

}  // extern "C"
