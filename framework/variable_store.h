// The variable store of a model object: a name record per distinct name (found through the
// name index), a variable record per variable (found through the number index by its sequence
// number) and the data each variable owns or refers to; with the operation words that add
// variables, attach and read their data and answer questions about them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fit_statistics.h"
#include "framework/model_object.h"
#include "framework/object_text.h"
#include "framework/operation_records_abi.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/layout_pins.h"

// Flags of moResetVariableStore.
enum : int32_t {
  kMoResetForget = 1,     // forget every name and variable
  kMoResetClearData = 2,  // clear every variable's data slots
};

extern "C" {

// The data of a variable: its window, where the values are and what they hold.
struct MoDataSlot {
  int64_t length;  // the window length
  int64_t start;   // always 0
  double* data;
  SeriesSummary summary;
  int64_t capacity;    // values of owned storage
  int64_t firstIndex;  // first non-missing value, -1 when none
  int64_t lastIndex;   // last non-missing value, -1 when none
  uint8_t owned;       // the storage is the store's (else the caller's)
  uint8_t set;         // data has been attached
};

// One distinct name. The first two words belong to the name index.
struct MoNameRecord {
  void* indexWords[2];
  MoNameRecord* next;       // the name list
  ContainerTextKey key;     // byte 24: the upper-cased name
  char16_t upper[32];       // the key's units
  MoCountedName asWritten;  // 16-bit length, then the units
  int32_t roleFlags;
  int64_t sequence;  // the order in which names were added, from 0
};

// One variable; the engine's extra area and extra data slots follow it in its block. The first
// two words belong to the number index.
struct MoVariable {
  void* indexWords[2];
  int64_t sequence;  // byte 16: key of the number index
  MoVariable* next;  // the variable list
  MoNameRecord* name;
  MoDataSlot main;
  MoDataSlot* extraSlots;
  int32_t extraSlotCount;
  int32_t roleFlags;
  int64_t callerValue;
};

// What a store is made over.
struct MoVariableStoreSetup {
  HostPool* storePool;  // the store, its names and its variables
  HostPool* dataPool;   // owned data
  HostPool* secondDataPool;
  ContainerService* containers;
  HostContainer* numberIndex;  // borrowed when given, else made by the store
  HostContainer* nameIndex;
  MoVariableStore* parent;  // a store whose names this one borrows (may be null)
  int64_t extraBytes;       // the engine's area after each variable record
  int32_t extraSlots;       // the engine's data slots after it
  HostMessageSink* sink;    // for the container service's messages
};

// A block of records; records follow the header.
struct MoRecordBlock {
  MoRecordBlock* next;
  int64_t count;
};

struct MoVariableStore {
  HostPool* pool;
  HostPool* dataPool;
  HostPool* secondDataPool;
  ContainerService* containers;
  HostContainer* numberIndex;
  HostContainer* nameIndex;
  uint8_t ownsNumberIndex;
  uint8_t ownsNameIndex;
  MoVariableStore* parent;
  void* numberRoot;
  void* nameRoot;
  int64_t recordSize;  // variable record, extra area and extra slots
  int64_t extraBytes;
  int32_t extraSlots;
  MoNameRecord* names;  // in the order added
  MoNameRecord* lastName;
  int64_t nameCount;
  MoVariable* variables;  // in the order added
  MoVariable* lastVariable;
  int64_t variableCount;
  MoRecordBlock* blocks;  // every block the names and variables came from
  uint8_t* nameFree;      // unused records of the newest name block
  int64_t nameFreeCount;
  uint8_t* variableFree;
  int64_t variableFreeCount;
  const int64_t* dependentEnd;  // kMoOptionDependentEnd (null: no limit)
  const int64_t* inputEnd;      // kMoOptionInputEnd (null: no limit)
  uint8_t limitDependent;       // the dependent's windows end at the dependent end
  uint8_t closed;
  int64_t roleCounts[3];  // variables of roles 1, 2 and 3
};

}  // extern "C"

TM_PIN_OFFSET(MoNameRecord, key, 24);
TM_PIN_OFFSET(MoVariable, sequence, 16);
TM_PIN_OFFSET(MoDataSlot, summary, 24);

// ---- Store routines (statuses only; nothing is reported) ----

// Makes a store from the setup into *out: -3 without the pools or the container service, -1
// without memory or when an index cannot be made.
int32_t moCreateVariableStore(const MoVariableStoreSetup* setup, MoVariableStore** out);
// Releases the indexes the store made and every name and variable block; with `freeStore` also
// the store's own block. Owned data stays in the data pool (the caller empties or releases it).
void moReleaseVariableStore(MoVariableStore* store, bool freeStore);
// kMoResetForget: forget every name and variable; kMoResetClearData: clear every variable's
// data slots, giving owned storage back; 0: both, the complete reset.
void moResetVariableStore(MoVariableStore* store, int32_t flags);
// Adds a variable under the UTF-16 name (1 to 32 units): 0 added, 5 present already (*out is
// the existing one), -4 closed store or a name the parent store lacks with that role, -6 the
// name or the variable is the dependent's, -1 no memory, -3 bad arguments.
int32_t moStoreAddVariable(MoVariableStore* store, int32_t roleFlags, const char16_t* name,
                           int32_t length, MoVariable** out);
// Attaches a window of data to a slot of the variable: 0, -1 no memory, -3 bad arguments.
int32_t moStoreSetData(MoVariableStore* store, MoVariable* variable, MoDataSlot* slot,
                       const MoDataWindow* window);
// Hands out a window of the slot's data, making storage for it when needed: 0, -1, -3.
int32_t moStoreGetWindow(MoVariableStore* store, MoVariable* variable, MoDataSlot* slot,
                         MoVariableWindow* window);
// Makes sure the slot owns storage for `length` values; values already there are kept and the
// rest is the ordinary missing value. False without memory.
bool moStoreReserve(MoVariableStore* store, MoDataSlot* slot, int64_t length);
// The first `count` values of the variable's data in a new array of `length` positions from the
// pool, padded with missing values; null without memory. Engines keep such copies from prepare
// on: the caller may give a variable new data afterwards, which may move or free what the store
// held.
double* moCopyVariableValues(HostPool* pool, const MoVariable& variable, int64_t count,
                             int64_t length);
// The variable with the sequence number, or null.
MoVariable* moStoreGetAt(MoVariableStore* store, int64_t sequence);
// The variable whose name equals the UTF-16 name without regard to case, or null.
MoVariable* moStoreFind(MoVariableStore* store, const char16_t* name, int32_t length);
// The end of a window from `start` with `count` values after the store's limits.
int64_t moStoreWindowEnd(const MoVariableStore* store, const MoVariable* variable, int64_t start,
                         int64_t count);

// ---- Operation words (model object) ----

extern "C" {

// Word 5: adds a variable by name (UTF-16 for UTF-16 objects, else 8-bit text).
int32_t moAddVariable(ModelObject* object, int32_t roleFlags, const void* name, int32_t length,
                      MoVariable** out);
// Word 6: attaches data to the variable. The lock argument is not used: the object's lock is
// always taken.
int32_t moSetVariableData(ModelObject* object, MoVariable* variable, MoDataWindow* window,
                          int32_t lockArgument);
// Word 8: a window of the variable's data.
int32_t moGetVariableData(ModelObject* object, MoVariable* variable, MoVariableWindow* window);
// Word 9 (no lock): sets the variable's window length.
int32_t moSetVariableLength(ModelObject* object, MoVariable* variable, const int64_t* length);
// Word 11: kind 1 the window length (32-bit), 2 the role flags (32-bit), 3 the address of the
// name (a MoCountedName).
int32_t moGetVariableInfo(ModelObject* object, MoVariable* variable, int32_t kind, void* out);
// Word 23: the variable with the sequence number (the lock argument is not used).
int32_t moGetVariableAt(ModelObject* object, int64_t sequence, MoVariable** out,
                        int32_t lockArgument);

}  // extern "C"

// Counts an input variable in the object's four input counters: all, those with the flag 0x40,
// those with the flag 0x10 (and not 0x40), the others.
void moCountInput(ModelPrivateState* state, int32_t roleFlags);

// Makes the object's store (moCreate): over the extension pool, the object's data pool twice,
// the container service and the extension's indexes, limited by the object's option values.
int32_t moCreateObjectVariableStore(ModelPrivateState* state);
