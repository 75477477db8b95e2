// A spec node: one selection list held under a name, with every list and specification it
// references, fetched through the client's loader or handed in as text. The node detects cycles
// between lists, keeps each distinct specification once (its spec manager), parses the members'
// specifications on request, adds the lists' predefined events to ARIMAX and UCM specifications
// and indexes the variables they need. Clients reach it through its operation table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "spec/model_selection.h"
#include "spec/spec_manager.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

struct SpecNode;

// ---- Callbacks ----

// Fetches a document by name. `context` is the loader context (or, for the top list, the node's
// user value when one is set); depth is 0 for the top list. A null text means not found. The
// text is UTF-16 (its length in units) unless the node has a transcoder, in which case it is in
// the transcoder's encoding with its length in bytes. The third byte of the type code gives the
// kind ("1" to "6", "C" IDM, "D" to "G" ARIMAX, "H" UCM, "I" combination). 0 on success.
using SpecLoaderRoutine = int32_t (*)(void* context, const char16_t* name, int64_t length,
                                      int32_t depth, uint64_t* typeCode, const void** text,
                                      int64_t* textLength, uint64_t* loaderValue);
struct SpecLoader {
  SpecLoaderRoutine routine;
};

// Decides on one member: leaves *keep at 1 to keep it, sets 0 to drop it; nonzero fails the
// operation with -8.
using SpecEntryFilterRoutine = int32_t (*)(void* context, ModelSelection* list, SpecEntry* member,
                                           uint8_t* keep);
struct SpecEntryFilter {
  SpecEntryFilterRoutine routine;
};

// A message filter: word 3 points to a table whose word 5 is asked (filter, 1, level, 1) before
// each message; nonzero lets it through. Level 1 for errors, 2 for warnings.
using SpecMessageGate = int32_t (*)(void* filter, int64_t one, int64_t level, int64_t one2);
struct SpecMessageFilterTable {
  void* reserved[5];
  SpecMessageGate allow;  // word 5
};
struct SpecMessageFilter {
  void* reserved[3];
  SpecMessageFilterTable* table;  // word 3
};

// ---- Settings and the view ----

enum : uint32_t {
  kSpecNodeQuiet = 0x1,            // no messages (when no message filter is set)
  kSpecNodeStrict = 0x2,           // a failed nested list or a top-level cycle fails the load
  kSpecNodeNoNestedLists = 0x4,    // list members stay unloaded
  kSpecNodeTopListOnly = 0x8,      // the top list's members are not loaded
  kSpecNodeMissingIsError = 0x20,  // a top list not found gives -11
  kSpecNodeKeepMissing = 0x40,     // members not found or of unknown kind are kept
  kSpecNodeCycleIsError = 0x80,    // a cycle always gives -7
};

struct SpecNodeSettings {
  const char16_t* name;  // 1 to 32 units
  int32_t nameLength;
  SpecLoader* loader;
  void* loaderContext;
  SpecEntryFilter* entryFilter;  // or null
  void* filterContext;
  uint32_t flags;
  int32_t seasonLength;  // for the ARIMAXSpec reader
  HostMessageSink* journal;
  HostTranscoder* transcoder;  // or null: texts are UTF-16
};

// What clients read of a node (operation-table word 4).
struct SpecNodeView {
  SpecManager* manager;
  SpecEntry* rootEntry;
  ModelSelection* rootList;
  uint64_t rootLoaderValue;
  const char16_t* rootName;
  int32_t rootNameLength;
  int32_t listKind;         // 1 or 20
  uint32_t predefinedBits;  // OR over every resolved specification
  int32_t listCount;        // registered entries by kind
  int32_t combinationCount;
  int32_t esmCount;
  int32_t idmCount;
  int32_t arimaxCount;
  int32_t ucmCount;
  int32_t extCount;
  int32_t otherCount;
  int32_t missingCount;
  int32_t entryCount;  // every registered entry
  int32_t extSignatureCount;
  uint8_t resolved;
};

// One indexed variable. The first two words are the index tree's links; the key pair sits 24
// bytes in, over the upper-cased name.
struct SpecVariableRow {
  void* treeLinks[2];
  SpecVariableRow* next;  // index list, in order of first appearance
  ContainerTextKey key;
  char16_t upperName[32];
  const char16_t* writtenName;  // the variable's name as written
  int32_t writtenLength;
  SpecSymbol* symbol;  // the symbol that first named it
};
TM_PIN_OFFSET(SpecVariableRow, key, 24);

// What the visitors receive.
struct SpecModelVisit {
  SpecEntry* entry;
};
struct SpecVariableVisit {
  const char16_t* name;  // upper-cased
  int32_t length;
  uint32_t roles;
};
using SpecModelVisitor = int32_t (*)(void* user, SpecNode* node, SpecModelVisit* visit);
using SpecVariableVisitor = int32_t (*)(void* user, SpecNode* node, SpecVariableVisit* visit,
                                        uint32_t roles);

// ---- The object ----

struct SpecNodeState;

// The node's operation table; the field for word N sits at byte 8N.
struct SpecNodeTable {
  void* reserved0;
  SpecNodeState* state;              // word 1
  void* service;                     // word 2: the owning SpecService, or null
  SpecNodeSettings* settings;        // word 3
  SpecNodeView* view;                // word 4
  int32_t (*reset)(SpecNode* node);  // word 5
  int32_t (*reportStatus)(SpecNode* node, int32_t status, HostMessageSink* sink);       // word 6
  int32_t (*setUserData)(SpecNode* node, void* value);                                  // word 7
  int32_t (*loadText)(SpecNode* node, const void* text, int64_t length);                // word 8
  int32_t (*loadByName)(SpecNode* node, const char16_t* name, int64_t length);          // word 9
  int32_t (*forEachModel)(SpecNode* node, SpecModelVisitor visitor, void* user);        // word 10
  int32_t (*forEachVariable)(SpecNode* node, SpecVariableVisitor visitor, void* user);  // 11
  int32_t (*loadNamedText)(SpecNode* node, const char16_t* name, int64_t nameLength,
                           const void* text, int64_t textLength);  // word 12
  int32_t (*resolve)(SpecNode* node);                              // word 13
  int32_t (*clone)(SpecNode* node, SpecEntryFilter* filter, void* filterContext,
                   HostMessageSink* sink, SpecNode** out);                            // word 14
  int32_t (*setOption)(SpecNode* node, int32_t id, void* value);                      // word 15
  SpecSymbol* (*nextVariable)(SpecNode* node, void** cursor, SpecCountedName* name);  // word 16
  int32_t (*setList)(SpecNode* node, ModelSelection* list, int32_t index, const char16_t* name,
                     int64_t nameLength, int32_t capacity, ModelSelection** out);  // word 17
  int32_t (*setSpecText)(SpecNode* node, ModelSelection* list, int32_t index, const char16_t* name,
                         int64_t nameLength, const char16_t* text,
                         int64_t textLength);  // word 18
  int32_t (*summary)(SpecNode* node);          // word 19
  int32_t (*importList)(SpecNode* node, ModelSelection* list, int32_t index, uint32_t flags,
                        SpecNode* other);  // word 20
  int32_t (*setCombination)(SpecNode* node, ModelSelection* list, int32_t index,
                            const char16_t* name, int64_t nameLength, int32_t capacity,
                            uint8_t copy, const CombinationSettings* settings,
                            ModelSelection** out);                           // word 21
  int32_t (*growList)(SpecNode* node, ModelSelection* list, int32_t count);  // word 22
};
TM_PIN_WORD(SpecNodeTable, view, 4);
TM_PIN_WORD(SpecNodeTable, reset, 5);
TM_PIN_WORD(SpecNodeTable, loadNamedText, 12);
TM_PIN_WORD(SpecNodeTable, setOption, 15);
TM_PIN_WORD(SpecNodeTable, clone, 14);
TM_PIN_WORD(SpecNodeTable, setList, 17);
TM_PIN_WORD(SpecNodeTable, setSpecText, 18);
TM_PIN_WORD(SpecNodeTable, summary, 19);
TM_PIN_WORD(SpecNodeTable, importList, 20);
TM_PIN_WORD(SpecNodeTable, setCombination, 21);
TM_PIN_WORD(SpecNodeTable, growList, 22);

// The node object: laid out like every tracked object of the extensions (magic, a zero word,
// destroy in word 2, then the table), so the tracker's cleanup can destroy it.
struct SpecNode {
  uint64_t magic;  // kExtensionMagic
  void* reserved1;
  int32_t (*destroy)(SpecNode* node);  // word 2
  SpecNodeTable* table;                // word 3
};
TM_PIN_WORD(SpecNode, destroy, 2);
TM_PIN_WORD(SpecNode, table, 3);

// Statuses of the spec service and its nodes (their host messages are 0x857FF000 + |status|).
enum : int32_t {
  kSpecNoMemory = -1,
  kSpecLockFailed = -2,
  kSpecBadArgument = -3,
  kSpecBadState = -4,
  kSpecListTwice = -5,
  kSpecLoaderFailed = -6,
  kSpecCycle = -7,
  kSpecFilterFailed = -8,
  kSpecUnreadable = -9,
  kSpecCopyFailed = -10,
  kSpecNotFound = -11,
  kSpecWarnNotFound = 1,
  kSpecEmptyList = 2,
  kSpecMissingSpecs = 3,
};

// Host messages of the load and resolve.
enum : uint32_t {
  kSpecMessageMemberDropped = 0x857FF00Cu,  // member, list
  kSpecMessageUnreadable = 0x857FF00Du,     // member
  kSpecMessageNotRegistered = 0x857FF00Eu,  // member, list
  kSpecMessageCycle = 0x857FF00Fu,          // member, list
  kSpecMessageEventExists = 0x857FF010u,    // member, event
};

// For a sink and a status from -1 to -11: reports its host message (severity 4) with the name's
// length and text as arguments and gives 1; otherwise 0.
int32_t specStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* name,
                            int64_t nameLength);

// Creates a node from `pool` under the name (1 to 32 units) with the extension's tree service
// and XML support. Null with *status -1 when memory, the node pool or the manager cannot be had
// (reported through the sink), -3 for a bad name or missing settings or extension.
SpecNode* specCreateNode(HostPool* pool, ExtensionHeader* extension, const char16_t* name,
                         int64_t nameLength, const SpecNodeSettings* settings,
                         HostMessageSink* sink, int32_t* status);

// A node from the extension pool under the settings' name, tracked by the extension so that it
// is destroyed with the extension at the latest.
SpecNode* specCreateStandaloneNode(ExtensionHeader* extension, const SpecNodeSettings* settings,
                                   HostMessageSink* sink);

// Destroys the node (unregistering it from the tracker first). 0.
int32_t specNodeDestroy(SpecNode* node);

// The operations of the table, callable directly as well.
int32_t specNodeReset(SpecNode* node);
int32_t specNodeReportStatus(SpecNode* node, int32_t status, HostMessageSink* sink);
int32_t specNodeSetUserData(SpecNode* node, void* value);
int32_t specNodeLoadText(SpecNode* node, const void* text, int64_t length);
int32_t specNodeLoadByName(SpecNode* node, const char16_t* name, int64_t length);
int32_t specNodeLoadNamedText(SpecNode* node, const char16_t* name, int64_t nameLength,
                              const void* text, int64_t textLength);
int32_t specNodeForEachModel(SpecNode* node, SpecModelVisitor visitor, void* user);
int32_t specNodeForEachVariable(SpecNode* node, SpecVariableVisitor visitor, void* user);
int32_t specNodeResolve(SpecNode* node);
int32_t specNodeSetOption(SpecNode* node, int32_t id, void* value);
SpecSymbol* specNodeNextVariable(SpecNode* node, void** cursor, SpecCountedName* name);
int32_t specNodeSummary(SpecNode* node);

// ---- Editing and copying ----
// A null list means the node's root list; for specNodeSetList and specNodeSetCombination it
// means the root entry itself, which then becomes the node's list (replacing what the node held).

// Places a new selection list named `name` at `index` of the list (or makes it the root) with
// `capacity` empty member slots; hands out its record (null when the name was already held).
int32_t specNodeSetList(SpecNode* node, ModelSelection* list, int32_t index, const char16_t* name,
                        int64_t nameLength, int32_t capacity, ModelSelection** out);
// The same for a combination list, with its settings linked or (copy set) copied.
int32_t specNodeSetCombination(SpecNode* node, ModelSelection* list, int32_t index,
                               const char16_t* name, int64_t nameLength, int32_t capacity,
                               uint8_t copy, const CombinationSettings* settings,
                               ModelSelection** out);
// Places a specification given as UTF-16 text at an empty slot; its kind is detected.
int32_t specNodeSetSpecText(SpecNode* node, ModelSelection* list, int32_t index,
                            const char16_t* name, int64_t nameLength, const char16_t* text,
                            int64_t textLength);
// Adds `count` empty member slots.
int32_t specNodeGrowList(SpecNode* node, ModelSelection* list, int32_t count);
// Copies the other node's root list members (flag 2: its whole root entry, as one member) into
// empty slots from `index` on; flag 1 copies bindings, texts and labels instead of sharing them.
int32_t specNodeImportList(SpecNode* node, ModelSelection* list, int32_t index, uint32_t flags,
                           SpecNode* other);
// A new node (same pool, name and settings, no service, no tracker) holding a copy of this
// node's list, with the members the filter keeps; texts and parsed records stay shared with this
// node, which must outlive the clone.
int32_t specNodeClone(SpecNode* node, SpecEntryFilter* filter, void* filterContext,
                      HostMessageSink* sink, SpecNode** out);

enum : uint32_t {
  kSpecImportCopyParts = 0x1,  // copy bindings, texts and labels into this node's pool
  kSpecImportRootEntry = 0x2,  // import the other node's root entry as one member
};

// Option ids of specNodeSetOption.
enum : int32_t {
  kSpecOptionEntryFilter = 0,
  kSpecOptionMessageFilter = 1,
  kSpecOptionSeasonLength = 2,  // the value points to an int32
  kSpecOptionLoader = 3,
  kSpecOptionLoaderContext = 4,
  kSpecOptionJournal = 5,
};
