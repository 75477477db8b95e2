// ValueRecord: a typed value (a number, an array, a matrix, a list of names) held in a
// document's name tree. Records come from blocks of 100 that their owner allocates from its
// pool; rtCreateVarRecord makes one from a source record, copying, referring to or allocating
// its data. What each type means in a document is the document writer's and reader's business.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

// A record: type, count, capacity, then four 64-bit value words whose use depends on the
// type (see rtValueDataWord and rtValueElementWidth).
struct ValueRecord {
  int32_t type;
  int32_t count;
  int32_t capacity;
  int32_t reserved;
  uint64_t words[4];
};
TM_PIN_SIZE(ValueRecord, 48);
TM_PIN_OFFSET(ValueRecord, words, 16);

// The owner of records: its pool and the state of its current block of 100.
struct ValueRecordOwner {
  HostPool* pool;
  int32_t recordsLeft;
  int32_t reserved;
  ValueRecord* nextRecord;
};

inline constexpr int32_t kRtValueRecordsPerBlock = 100;

// Mode flags of rtCreateVarRecord.
enum : uint32_t {
  kRtValueCopyData = 2,       // copy the source's values (in-record or into new storage)
  kRtValueReferData = 4,      // point at the source's data
  kRtValueAllocStorage = 16,  // allocate storage of capacity elements
};

// Statuses of rtCreateVarRecord.
enum : int32_t { kRtValueBadRequest = -1, kRtValueNoMemory = -5 };

// Bytes per element of a type with a data pointer: 2 for types 4 and 16, 4 for 5, 8 for 7, 12
// and 13, 66 for 8 (a 16-bit length and 32 UTF-16 units), 1 for 15, 16 for 9, 11 and 14;
// 0 for the types held in the record (1 and 3) and the types without values.
int32_t rtValueElementWidth(int32_t type);

// The value word that holds the data pointer: 0 for most array types, 1 for types 9 and 11,
// 3 for type 14; -1 for a type without data.
int32_t rtValueDataWord(int32_t type);

// The data pointer of a record (null for a type without data).
void* rtValueData(const ValueRecord* record);

// Makes a record from the source: type, count and capacity are copied; with 16 storage of
// capacity elements is allocated (a capacity of 0 becomes the count) and, with 2, the source's
// count elements are copied into it; with 4 (and without 16) the record points at the source's
// data. The in-record values of types 1 and 3 are copied with 2 or 4; the value word of types
// 9 and 11 with copied or referred data; the three value words of type 14 with 16 or 4.
// Gives 0; -1 for 4 and 16 together, a null argument, a negative count or capacity, a capacity
// below the count, or data to copy from a source without data; -5 when the pool has no memory.
int32_t rtCreateVarRecord(ValueRecordOwner* owner, uint32_t mode, const ValueRecord* source,
                          ValueRecord** out);
