// Binary interface of the score evaluator `vxbrindle`: the extension's interface block with its
// factory, the ScoreSettings creation record, and the ScoreObject with its operation table.
// Word N of a table sits at byte offset 8N; the pins below hold the layout callers rely on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/name_tree.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

struct ScoreObject;

// The source resolver: the text of a score that a document names but does not hold (the
// sources of a combination score loaded on its own, without its item store). It gets the user
// data, the name as the document spells it and its length, and the depth of the source below
// the root, and gives an 18-byte model code (its third character names the kind; a character
// that names none, such as the zeros it starts as: the kind is read from the text), the text
// (UTF-16, valid until the call returns to the score object; null when there is none) and its
// length in characters. 0 for success.
typedef int32_t (*ScoreSourceResolver)(void* data, const char16_t* name, int32_t length,
                                       int32_t depth, char* code, const char16_t** text,
                                       int64_t* textLength);

// The creation record (80 bytes).
struct ScoreSettings {
  const char16_t* name;  // the object's name (the first 32 characters are kept)
  int32_t nameLength;
  int32_t reserved12;
  HostMessageSink* sink;  // status reports and trace lines (may be null)
  double firstTime;       // kept; the time of the first output is set by option 3
  double alpha;           // used when 0 < alpha < 1, else 0.05
  int64_t lead;           // values in each output
  int32_t encoding;       // of the score text: 25 UTF-16, any other code is transcoded
  int32_t reserved52;
  ScoreSourceResolver sourceResolver;  // may be null: sources come from the item store only
  void* resolverData;                  // handed to the resolver
  uint32_t flags;                      // bit 0 no lock, bit 1 trace, bit 2 quiet
  uint32_t reserved76;
};

// An output exchanged with the caller: count (capacity in, values out), values.
struct ScoreOutputArray {
  int64_t count;
  int64_t reserved;
  double* values;
};

// What a load tells about the document.
struct ScoreDocInfo {
  const char16_t* intervalName;  // zero-terminated
  double firstTime;              // of the first output; missing when nothing is loaded
  int64_t startIndex;
  int64_t timeCount;
  const double* times;
  int64_t leadOption;     // the document's LEAD= value
  int64_t storedHorizon;  // the number of stored periods
};

struct ScoreOperations {
  void* zero;                                                                           // word 0
  void* privateState;                                                                   // word 1
  ExtensionHeader* header;                                                              // word 2
  ScoreSettings* settings;                                                              // word 3
  ScoreDocInfo* info;                                                                   // word 4
  int32_t (*reset)(ScoreObject* object);                                                // word 5
  int32_t (*setOption)(ScoreObject* object, int32_t code, const void* value);           // word 6
  int32_t (*getOption)(ScoreObject* object, int32_t code, void* value, int64_t* size);  // 7
  int32_t (*loadDocument)(ScoreObject* object, const void* text, int64_t bytes);        // word 8
  int32_t (*bindInput)(ScoreObject* object, const char16_t* name, int64_t length, int64_t count,
                       const double* values);                                          // word 9
  int32_t (*compute)(ScoreObject* object, uint32_t flags);                             // word 10
  int32_t (*getOutput)(ScoreObject* object, uint32_t type, ScoreOutputArray* output);  // 11
  int32_t (*getInputBinding)(ScoreObject* object, const char16_t* name, int64_t length,
                             ScoreOutputArray* output);                           // word 12
  int32_t (*nextSymbol)(ScoreObject* object, void** cursor, NamePathItem* name);  // word 13
  int32_t (*hasSymbol)(ScoreObject* object, const char16_t* name, int64_t length,
                       int32_t* found);  // word 14
  int32_t (*setInputBuffers)(ScoreObject* object, double* base, int64_t stride,
                             int64_t count);  // word 15
};

struct ScoreObject {
  uint32_t magic;  // 0x6F76656E
  uint32_t reserved4;
  void* reserved8;
  int32_t (*destroy)(ScoreObject* object);  // offset 16
  ScoreOperations* operations;              // offset 24: the table below
  ScoreOperations table;                    // offset 32
};

// The extension's interface block: the module state, then the factory.
struct ScoreInterfaceBlock {
  void* moduleState;
  ScoreObject* (*create)(ExtensionHeader* header, const ScoreSettings* settings,
                         HostMessageSink* creationSink);
};

}  // extern "C"

inline constexpr uint32_t kScoreObjectMagic = 0x6F76656E;

// Options of setOption / getOption.
enum : int32_t {
  kScoreOptionTranscoder = 0,
  kScoreOptionLead = 1,
  kScoreOptionAlpha = 2,
  kScoreOptionFirstTime = 3,
};

TM_PIN_SIZE(ScoreSettings, 80);
TM_PIN_OFFSET(ScoreSettings, sink, 16);
TM_PIN_OFFSET(ScoreSettings, alpha, 32);
TM_PIN_OFFSET(ScoreSettings, lead, 40);
TM_PIN_OFFSET(ScoreSettings, encoding, 48);
TM_PIN_OFFSET(ScoreSettings, flags, 72);
TM_PIN_SIZE(ScoreOutputArray, 24);
TM_PIN_SIZE(ScoreDocInfo, 56);
TM_PIN_WORD(ScoreOperations, reset, 5);
TM_PIN_WORD(ScoreOperations, loadDocument, 8);
TM_PIN_WORD(ScoreOperations, compute, 10);
TM_PIN_WORD(ScoreOperations, setInputBuffers, 15);
TM_PIN_OFFSET(ScoreObject, destroy, 16);
TM_PIN_OFFSET(ScoreObject, operations, 24);
TM_PIN_OFFSET(ScoreObject, table, 32);
TM_PIN_WORD(ScoreInterfaceBlock, create, 1);
