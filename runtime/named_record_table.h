// NamedRecordTable: a named list of fixed-size rows allocated from a host pool, the form of the
// output tables the model manager and the diagnosis engine build (status logs, phase timings,
// result tables). Rows are appended, walked in order by a visitor that can mark or remove
// them, and freed with the pool; an add can unwind to a recovery point when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "runtime/trap.h"
#include "tidemark/host/abi.h"

// The links that start every row and the list head (first = next, last = previous of the
// head): the list is circular, the head standing for both ends.
struct RtRowLinks {
  RtRowLinks* next;
  RtRowLinks* previous;
};

// The header of one row; the record follows it in the same pool block.
struct NamedRecordRow {
  RtRowLinks links;
  void* record;
  int32_t mark;
  int32_t reserved;
};
static_assert(sizeof(NamedRecordRow) % 16 == 0, "the record after the header stays aligned");

inline constexpr int32_t kRtTableNameUnits = 32;

// How a record's fields lie, so that one generic writer can turn any table into text: each
// field has a column name, a kind and a byte offset (width: the text field's units).
enum : int32_t {
  kRtFieldName = 1,    // int16 length, then 32 UTF-16 units
  kRtFieldDouble = 2,  // the host's missing values are written as missing
  kRtFieldInt32 = 3,
  kRtFieldInt64 = 4,
  kRtFieldText = 5,       // int32 length, then `width` UTF-16 units
  kRtFieldLabel = 6,      // int16 length, then 256 UTF-16 units
  kRtFieldShortText = 7,  // int16 length, then `width` UTF-16 units
};
struct RtRecordField {
  const char* name;
  int32_t kind;
  int32_t offset;
  int32_t width;
};
struct RtRecordLayout {
  int32_t count;
  const RtRecordField* fields;
};

// A table points into itself (its list head): initialise it in place and do not copy it.
struct NamedRecordTable {
  HostPool* pool;  // null while the table is not initialised
  RtRowLinks rows;
  int32_t rowCount;
  int32_t recordSize;  // bytes
  // Frame of an rtTableRunWithRecovery to unwind to when an add that asks for it runs out of
  // memory; null: none.
  HostTrapFrame* recoveryPoint;
  char16_t name[kRtTableNameUnits];
  uint16_t nameLength;
  const RtRecordLayout* layout;  // null: the rows' fields are not described
};

// Statuses of the table routines.
enum : int32_t { kRtTableNoMemory = -1, kRtTableNoPool = -5 };

// The code a recovery point receives when an add ran out of memory.
inline constexpr uint32_t kRtTableUnwindNoMemory = 0xFFFFFFFFu;  // -1 as a trap code

// Clears the table and sets its pool and record size; keeps at most the first 32 units of the
// name (a negative length: the name is zero-terminated; null: no name). Gives 0, or -5 for a
// null table or pool and -1 for a negative record size (the table is then left cleared).
int32_t rtTableInit(NamedRecordTable* table, HostPool* pool, int32_t recordSize,
                    const char16_t* name, int64_t nameLength);

// Appends a copy of the record (recordSize bytes; a null record gives a zero-filled one) with
// mark 0. Gives 0; -5 without a pool; -1 when the pool has no memory. With `unwind` set and a
// recovery point, no memory unwinds to that point instead of returning.
int32_t rtTableAddRow(NamedRecordTable* table, const void* record, int32_t unwind);

// Empties the table when it is initialised; the rows stay in the pool until it is emptied.
void rtTableClear(NamedRecordTable* table);

// What a visitor gives for a row.
enum : int32_t {
  kRtVisitStop = -1,      // end the walk here
  kRtVisitRemove = 2,     // unlink the row and free it
  kRtVisitUnchanged = 4,  // leave the row as it is
  // any other value becomes the row's mark
};
typedef int32_t (*RtTableVisitor)(NamedRecordTable* table, void* argument, void* record);

// Visits the rows from first to last. Gives 0; -5 without a pool (or a null visitor).
int32_t rtTableForEach(NamedRecordTable* table, RtTableVisitor visitor, void* argument);

// The row header of a record handed out by the table (to read its mark).
inline NamedRecordRow* rtTableRowOf(void* record) {
  return reinterpret_cast<NamedRecordRow*>(static_cast<unsigned char*>(record) -
                                           sizeof(NamedRecordRow));
}

namespace rt_detail {
// The recovery frame takes no raised trap: those go on to the guarded operation outside.
inline int32_t declineRaisedTraps(HostContext*, HostTrapFrame*, uint32_t, int64_t) {
  return kTrapHandlerDeclined;
}
}  // namespace rt_detail

// Runs `body` with the table's recovery point set to a frame of its own (the previous point is
// restored afterwards). Gives 0 when the body ended normally and -1 when an add with the
// unwind flag ran out of memory and unwound here. Without a host context the body runs with no
// recovery point, so such an add just gives -1.
template <class Body>
int32_t rtTableRunWithRecovery(NamedRecordTable* table, Body&& body) {
  if (table == nullptr) {
    std::forward<Body>(body)();
    return 0;
  }
  HostJumpBuffer jump{};
  const bool unwound =
      rtRunGuardedAt(rt_detail::declineRaisedTraps, jump, [&](HostTrapFrame* frame) {
        struct Restore {
          NamedRecordTable* table;
          HostTrapFrame* previous;
          ~Restore() { table->recoveryPoint = previous; }
        } restore{table, table->recoveryPoint};
        table->recoveryPoint = frame;
        std::forward<Body>(body)();
      });
  return unwound ? kRtTableNoMemory : 0;
}
