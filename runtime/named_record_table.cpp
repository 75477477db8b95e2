// NamedRecordTable: rows appended from the table's host pool into a circular list, walked by a
// visitor that marks or removes them. No memory is a status, or an unwind to the table's
// recovery point when the add asks for one.
#include "runtime/named_record_table.h"

#include <cstring>

#include "runtime/wide_text.h"

namespace {

// Rows hang on a circular list whose head sits inside the table, so an empty table is a head
// linked to itself, and appending, unlinking and walking need no null tests. Init sets the pool
// only once its arguments pass, and the other routines do nothing with a table whose pool is null.
// The row count moves with the links.
void makeEmpty(NamedRecordTable* table) {
  table->rows.next = &table->rows;
  table->rows.previous = &table->rows;
  table->rowCount = 0;
}

void unlink(RtRowLinks* links) {
  links->previous->next = links->next;
  links->next->previous = links->previous;
}

}  // namespace

int32_t rtTableInit(NamedRecordTable* table, HostPool* pool, int32_t recordSize,
                    const char16_t* name, int64_t nameLength) {
  if (table == nullptr) return kRtTableNoPool;
  std::memset(table, 0, sizeof *table);
  // Done before the pool is checked, so a refused init still leaves a valid empty list.
  makeEmpty(table);
  if (pool == nullptr) return kRtTableNoPool;
  if (recordSize < 0) return kRtTableNoMemory;
  table->pool = pool;
  table->recordSize = recordSize;
  if (name != nullptr) {
    int64_t length = nameLength < 0 ? rtWideLength(name) : nameLength;
    // A name of 40 units keeps its first 32, which fill the array with no terminator: read it by
    // nameLength.
    if (length > kRtTableNameUnits) length = kRtTableNameUnits;
    std::memcpy(table->name, name, static_cast<size_t>(length) * sizeof(char16_t));
    table->nameLength = static_cast<uint16_t>(length);
  }
  return 0;
}

int32_t rtTableAddRow(NamedRecordTable* table, const void* record, int32_t unwind) {
  if (table == nullptr || table->pool == nullptr) return kRtTableNoPool;
  // Widened before adding, so a record size near the int32 limit cannot overflow the sum.
  const int64_t bytes = static_cast<int64_t>(sizeof(NamedRecordRow)) + table->recordSize;
  auto* row = static_cast<NamedRecordRow*>(table->pool->allocate(table->pool, bytes, 0));
  if (row == nullptr) {
    // Nothing is linked or counted yet, so unwinding from here leaves the table as it was.
    if (unwind != 0 && table->recoveryPoint != nullptr) {
      if (HostContext* context = rtCurrentContext())
        context->unwindToFrame(context, table->recoveryPoint, kRtTableUnwindNoMemory, -1);
    }
    return kRtTableNoMemory;
  }
  ++table->rowCount;
  row->links.next = &table->rows;
  row->links.previous = table->rows.previous;
  // The old last row is reached through the head, so link it before overwriting the head's
  // previous; in an empty table it is the head itself.
  table->rows.previous->next = &row->links;
  table->rows.previous = &row->links;
  row->mark = 0;
  row->reserved = 0;
  row->record = row + 1;
  if (record != nullptr)
    std::memcpy(row->record, record, static_cast<size_t>(table->recordSize));
  else
    std::memset(row->record, 0, static_cast<size_t>(table->recordSize));
  return 0;
}

void rtTableClear(NamedRecordTable* table) {
  if (table == nullptr || table->pool == nullptr) return;
  makeEmpty(table);
}

int32_t rtTableForEach(NamedRecordTable* table, RtTableVisitor visitor, void* argument) {
  if (table == nullptr || table->pool == nullptr || visitor == nullptr) return kRtTableNoPool;
  RtRowLinks* links = table->rows.next;
  while (links != &table->rows) {
    auto* row = reinterpret_cast<NamedRecordRow*>(links);
    RtRowLinks* following = links->next;  // taken first: the row may be freed
    const int32_t verdict = visitor(table, argument, row->record);
    if (verdict == kRtVisitStop) break;
    if (verdict == kRtVisitRemove) {
      unlink(links);
      --table->rowCount;
      table->pool->free(table->pool, row);
    } else if (verdict != kRtVisitUnchanged) {
      row->mark = verdict;
    }
    // A row appended during the visit to the last row is not visited, since following was already
    // the head.
    links = following;
  }
  return 0;
}
