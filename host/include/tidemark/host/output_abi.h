// The procedures' side of the host output system: host output objects driven by numbered
// operations with lists of 32-byte attribute records, the class records through which an
// operation finds its handler, and the host vector of service groups that procedure code
// reaches through one-line thunks (each marks its group as used).
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

extern "C" {

// One attribute of an output operation. The value word holds an integer (types 3, 4, 13:
// 13 in the high half), a double (type 5), a handle (type 12, the host writes an out handle
// here), an address (types 17, 67) or a text object (type 66); type 20 is a counted 8-bit text
// (length in `length`, pointer in `text`), type 27 a counted list of handles (count in
// `length`, address of the first in `text`).
struct OutputAttrRecord {
  int16_t key;
  uint8_t type;
  uint8_t zero[5];
  union {
    int64_t integer;
    double number;
    void* pointer;
    uint64_t bits;
  } value;
  int64_t length;
  const void* text;
};
TM_PIN_SIZE(OutputAttrRecord, 32);
TM_PIN_OFFSET(OutputAttrRecord, value, 8);
TM_PIN_OFFSET(OutputAttrRecord, length, 16);
TM_PIN_OFFSET(OutputAttrRecord, text, 24);

enum OutputValueType : uint8_t {
  kOutInteger = 3,
  kOutDynamicInteger = 4,
  kOutDouble = 5,
  kOutHandle = 12,
  kOutAnswer = 13,
  kOutBoundAddress = 17,
  kOutCountedText = 20,
  kOutHandleList = 27,
  kOutTextObject = 66,
  kOutAddress = 67,
};

enum OutputAttrKey : int16_t {
  kKeyPublished = 0,
  kKeyStoreAnswer = 0,  // operation 2330: written by the host, 0 when the store exists
  kKeyColumnKind = 103,
  kKeyName = 138,
  kKeyFamily = 143,
  kKeyNewObject = 144,
  kKeyObjectKind = 146,
  kKeyMinusOne = 148,
  kKeyTemplateRole = 209,  // operation 164: what the bound store serves (5096, table templates)
  kKeyLabel2 = 267,
  kKeyDecimals = 270,
  kKeyWidth = 272,
  kKeyNoteStyle = 273,
  kKeyBound = 285,
  kKeyGroupSetting1 = 286,
  kKeyValue = 287,
  kKeyGroupKind = 288,
  kKeyCellWidth = 289,
  kKeyLabel = 296,
  kKeyStoreLibrary = 305,  // operations 2330 and 164: the template store's library and member
  kKeyStoreMember = 306,
  kKeyDescription = 310,
  kKeyDynamicName = 311,
  kKeyRowCount = 333,
  kKeyStyle = 337,
  kKeyTemplate = 339,
  kKeyFormat = 340,
  kKeyNoteKind = 371,
  kKeyFactoidColumns = 376,  // a factoid's lines laid out in this many columns
  kKeyMessageGroup = 383,
  kKeyMatrix = 389,         // operation 388: address of the row-major doubles
  kKeyMatrixRows = 390,     // their rows
  kKeyMatrixColumns = 391,  // their columns
  kKeyGroupSetting3 = 435,
  kKeyGroupSetting2 = 436,
  kKeyOpeningFlag = 440,
  kKeyTable = 504,
  kKeyTemplateLevel = 516,  // operation 164: the level of the bound store (1, the procedure's)
  kKeyNoteText = 577,
  kKeyGraphicsItems = 784,
  // Operation 422 of a data set (the same key): the address of the caller's data set reference,
  // which the host points at the published data object.
  kKeyDataSetReference = 784,
  kKeyManagerGraphs = 1334,  // a manager's attribute (boolean): the step's graphs are drawn
  kKeyOpeningShow = 2558,
  kKeyPlotData = 2640,
  kKeyGraphItems = 2829,
  kKeyTemplateWritable = 5095,  // operation 164: whether the step may write the store (false)
};

enum OutputOperation : int32_t {
  kOpCreate = 147,
  kOpFactoidRow = 164,
  kOpTemplateStoreBind = 164,  // on the template store: its templates serve the step's tables
  kOpEndColumns = 298,
  kOpEnd = 299,
  kOpGroup = 300,
  kOpTemplateVariable = 316,  // a value of the table's template (311 name, 287 value)
  kOpAddRow = 329,
  kOpColumn = 338,
  kOpNote = 358,
  kOpEquationTerm = 362,  // a left-hand term of an equation object (363 its text)
  kOpMatrix = 388,
  kOpPublish = 422,
  // On a manager: with the counted text "DS" under key 0, what is published next is a data set
  // (not shown in the listing); with no records, ordinary output again.
  kOpDataSetBracket = 451,
  kOpRelease = 428,
  kOpOpeningText = 439,
  kOpTemplateStoreQuery = 2330,  // on the template store: does the named store exist
  kOpGraph = 2826,
};

// Column kinds (key 103).
enum OutputColumnKind : int32_t {
  kColInteger = 3,
  kColCount = 4,
  kColDouble = 5,
  kColCharacter = 6,
  kColCountedText = 20,  // a 24-byte cell: reserved, length (bytes 8-15), text address (16-23)
  kColText = 66,
};

// Decimals codes of a numeric column (key 270) beyond 0 to 7.
inline constexpr int32_t kDecimalsBest = 84;     // as many significant digits as fit
inline constexpr int32_t kDecimalsGeneral = 99;  // general format

inline constexpr int32_t kOutputNoSuchOperation = static_cast<int32_t>(0x80008001u);
// The one negative status after which a writer goes on: bits 11 to 21 equal to 0x3f and the
// low 11 bits equal to 0x35.
inline constexpr int32_t kOutputTolerated =
    static_cast<int32_t>(0x80000000u | (0x3fu << 11) | 0x35u);

struct OutputClassRecord;

// A handler of one operation: (object, the entry's data word, the descriptor's argument, the
// record count, the records) → status.
using OutputHandler = int32_t (*)(void* object, void* data, int64_t argument, int64_t count,
                                  OutputAttrRecord* records);
struct OutputHandlerDescriptor {
  OutputHandler handler;
  int32_t argument;
};
struct OutputBucketEntry {
  const OutputBucketEntry* next;
  void* data;
  const OutputHandlerDescriptor* descriptor;
  int32_t operation;
};
// The attribute query of a class: kind kOutputQueryRead writes the value of each record's
// attribute into its value word in the record's type (an answer, type 13, as 0 or 1 in the high
// half); 0, or kOutputNoSuchOperation when the class has no such attribute (that record is left
// as it was).
using OutputAttrQuery = int32_t (*)(void* object, int32_t kind, int64_t count,
                                    OutputAttrRecord* records);
inline constexpr int32_t kOutputQueryRead = 2;

struct OutputClassRecord {
  int32_t (*release)(void* object, int32_t code);  // the fixed release entry (code 4)
  const OutputClassRecord* parent;
  const OutputBucketEntry* const* buckets;
  int32_t mask;
  OutputAttrQuery query;  // word 4; null when the class answers no attribute
};
TM_PIN_WORD(OutputClassRecord, parent, 1);
TM_PIN_WORD(OutputClassRecord, buckets, 2);
TM_PIN_WORD(OutputClassRecord, query, 4);

// Every host output object starts with its class.
struct OutputObject {
  const OutputClassRecord* cls;
};

struct OutputTextObject;  // a text made by the host's output-name services

// ---- The host vector ---------------------------------------------------------------------
// Entry g of `groups` is group g's table of service routines (null for groups a host does not
// offer); `used` has one byte per group, set by the thunks.
struct HostVector {
  void* const* const* groups;
  uint8_t* used;
  int32_t groupCount;
};

// Services of the output system and the message catalogue: (group, slot) and signature.
inline constexpr int kSvcGroupMessages = 0;
inline constexpr int kSvcSlotGetMessage = 95;  // (group, number) → the text with its "{k}", or null
inline constexpr int kSvcGroupSteps = 39;
inline constexpr int kSvcSlotIssueMessage = 70;  // (level, group, number, argument) → void
inline constexpr int kSvcSlotCopyMessage = 74;   // (buffer, width, group, number, argument)
inline constexpr int kSvcGroupOutputText = 329;
inline constexpr int kSvcSlotOutputName = 14;    // (text, length or -1) → text object
inline constexpr int kSvcSlotCatalogText = 16;   // (group, number) → text object
inline constexpr int kSvcSlotCatalogLabel = 17;  // (group, number, argument) → text object
inline constexpr int kSvcGroupOutputInit = 335;
inline constexpr int kSvcSlotOutputInit = 27;     // (root out, step output context) → status
inline constexpr int kSvcSlotTemplateStore = 28;  // (0) → the template store object, or null
inline constexpr int kSvcGroupCount = 482;  // every group a procedure calls into has a used flag

// The text stays valid for the life of the process.
using HostGetMessageFn = const char* (*)(int32_t group, int32_t number);
using HostIssueMessageFn = void (*)(int32_t level, int32_t group, int32_t number,
                                    const char* argument);
using HostCopyMessageTextFn = int32_t (*)(char* buffer, int32_t width, int32_t group,
                                          int32_t number, const char* argument);
using HostOutputNameFn = OutputTextObject* (*)(const char* text, int64_t length);
using HostOutputCatalogTextFn = OutputTextObject* (*)(int32_t group, int32_t number);
using HostOutputCatalogLabelFn = OutputTextObject* (*)(int32_t group, int32_t number,
                                                       const char* argument);
using HostOutputInitFn = int32_t (*)(void** root, void* stepContext);
// The output system's template store: an output object that answers kOpTemplateStoreQuery
// (305, 306 counted texts; 0 integer written: 0 when the host holds that store, 1 otherwise) and
// kOpTemplateStoreBind (516, 5095, 209, 305, 306: 0, or kOutputNoSuchOperation for a store the
// host does not hold). The host keeps the templates of its tables under QORHELP.TMPLNUV.
using HostTemplateStoreFn = void* (*)(int32_t zero);

}  // extern "C"
