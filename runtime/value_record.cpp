// Value records taken from the owner's blocks of 100, with their data copied, referred to or
// freshly allocated from the owner's pool.
#include "runtime/value_record.h"

#include <cstring>

int32_t rtValueElementWidth(int32_t type) {
  switch (type) {
    case 4:
    case 16:
      return 2;
    case 5:
      return 4;
    case 7:
    case 12:
    case 13:
      return 8;
    case 8:
      return 66;
    case 15:
      return 1;
    case 9:
    case 11:
    case 14:
      return 16;
    default:
      return 0;
  }
}

int32_t rtValueDataWord(int32_t type) {
  if (rtValueElementWidth(type) == 0) return -1;
  if (type == 9 || type == 11) return 1;
  if (type == 14) return 3;
  return 0;
}

void* rtValueData(const ValueRecord* record) {
  if (record == nullptr) return nullptr;
  const int32_t word = rtValueDataWord(record->type);
  return word < 0 ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(record->words[word]));
}

namespace {

// The owner's next free record; a new block of 100 when the current one is used up. The
// record is counted taken only by takeRecord, so a failure after this leaves it free.
ValueRecord* peekRecord(ValueRecordOwner* owner) {
  if (owner->recordsLeft <= 0 || owner->nextRecord == nullptr) {
    void* block = owner->pool->allocate(
        owner->pool, int64_t{kRtValueRecordsPerBlock} * int64_t{sizeof(ValueRecord)}, 0);
    if (block == nullptr) return nullptr;
    owner->nextRecord = static_cast<ValueRecord*>(block);
    owner->recordsLeft = kRtValueRecordsPerBlock;
  }
  return owner->nextRecord;
}

void takeRecord(ValueRecordOwner* owner) {
  ++owner->nextRecord;
  --owner->recordsLeft;
}

void setData(ValueRecord* record, int32_t word, const void* data) {
  record->words[word] = reinterpret_cast<uintptr_t>(data);
}

}  // namespace

int32_t rtCreateVarRecord(ValueRecordOwner* owner, uint32_t mode, const ValueRecord* source,
                          ValueRecord** out) {
  const bool copy = (mode & kRtValueCopyData) != 0;
  const bool refer = (mode & kRtValueReferData) != 0;
  const bool storage = (mode & kRtValueAllocStorage) != 0;
  if (refer && storage) return kRtValueBadRequest;
  if (owner == nullptr || owner->pool == nullptr || source == nullptr || out == nullptr)
    return kRtValueBadRequest;
  if (source->count < 0 || source->capacity < 0) return kRtValueBadRequest;

  const int32_t width = rtValueElementWidth(source->type);
  const int32_t dataWord = rtValueDataWord(source->type);
  const int32_t capacity =
      storage && width > 0 && source->capacity == 0 ? source->count : source->capacity;
  const void* sourceData = rtValueData(source);
  if (storage && width > 0) {
    // The storage must hold what is counted, and copied data must exist.
    if (capacity < source->count) return kRtValueBadRequest;
    if (copy && source->count > 0 && sourceData == nullptr) return kRtValueBadRequest;
  }

  ValueRecord* record = peekRecord(owner);
  if (record == nullptr) return kRtValueNoMemory;
  std::memset(record, 0, sizeof *record);
  record->type = source->type;
  record->count = source->count;
  record->capacity = capacity;

  if ((source->type == 1 || source->type == 3) && (copy || refer))
    record->words[0] = source->words[0];  // the 32- or 64-bit value held in the record

  if (dataWord >= 0) {
    if (storage) {
      const int64_t bytes = int64_t{capacity} * width;
      void* data = nullptr;
      if (bytes > 0) {
        data = owner->pool->allocate(owner->pool, bytes, 0);
        if (data == nullptr) return kRtValueNoMemory;  // the record stays free
        if (copy && source->count > 0)
          std::memcpy(data, sourceData, static_cast<size_t>(source->count) * width);
      }
      setData(record, dataWord, data);
    } else if (refer) {
      setData(record, dataWord, sourceData);
    }
    if ((source->type == 9 || source->type == 11) && ((storage && copy) || refer))
      record->words[0] = source->words[0];
    if (source->type == 14 && (storage || refer)) {
      record->words[0] = source->words[0];
      record->words[1] = source->words[1];
      record->words[2] = source->words[2];
    }
  }
  takeRecord(owner);
  *out = record;
  return 0;
}
