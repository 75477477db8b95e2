// Framing pieces of the stored model record (see model_info_framing.h).
#include "procs/statespace/stored/model_info_framing.h"

#include <cstring>
#include <vector>

#include "procs/statespace/stored/scoring_stream.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// Turns the pieces of a record into stream bytes and back, with a writer and a reader that mirror
// each other. A record travels as an image of its full size in which only value fields are filled;
// both sides test the field map first, and the reader also proves that the remaining bytes are
// zero before it touches the record. Names carry a 2-byte length, and arrays carry no count, so
// the caller must know it. The reader compares sizes with the bytes left before it takes pool
// memory.
constexpr int32_t kListBytes = 24;

// The copy and clear routines below do no bounds checks, so a map must pass here first. For a
// record of 40 bytes, one F64 at offset 32 ends at 40 and fits, while two would end at 48 and are
// refused. The sum is 64 bits wide and cannot wrap.
bool mapFits(std::span<const SspFieldRun> map, int32_t size) {
  for (const SspFieldRun& run : map) {
    const int64_t bytes = sspFieldRunBytes(run);
    if (run.offset < 0 || bytes < 0 || run.offset + bytes > size) return false;
  }
  return true;
}

// Copies the non-pointer fields of the map from `from` to `to`; list fields keep their two
// words and lose their pointers.
void copyFields(const uint8_t* from, uint8_t* to, std::span<const SspFieldRun> map) {
  // Bytes that no entry covers are left alone in `to`: they stay zero in the writer's fresh image
  // and keep their old content in the reader's record.
  for (const SspFieldRun& run : map) {
    const int64_t bytes = sspFieldRunBytes(run);
    switch (run.kind) {
      case SspField::Pointer:
        break;
      case SspField::List:
        for (int32_t i = 0; i < run.count; ++i)
          std::memcpy(to + run.offset + i * kListBytes, from + run.offset + i * kListBytes, 8);
        break;
      default:
        std::memcpy(to + run.offset, from + run.offset, static_cast<size_t>(bytes));
    }
  }
}

// copyFields skips pointers, so whatever the record held there before would remain without this
// step. In a list the first 8 bytes are its two words and the other 16 are cleared: two lists at
// offset 48 lose bytes 56 to 71 and 80 to 95.
void clearPointers(uint8_t* record, std::span<const SspFieldRun> map) {
  for (const SspFieldRun& run : map) {
    if (run.kind == SspField::Pointer)
      std::memset(record + run.offset, 0, static_cast<size_t>(run.count) * 8);
    if (run.kind == SspField::List)
      for (int32_t i = 0; i < run.count; ++i)
        std::memset(record + run.offset + i * kListBytes + 8, 0, 16);
  }
}

// Whether every byte of the image outside its value fields (pointer fields, the pointers of
// lists, padding) is zero, as the writer stores them.
bool onlyValues(const uint8_t* image, int32_t size, std::span<const SspFieldRun> map) {
  // One marker byte per image byte, set to 1 where a value field lies. In a 16-byte record with an
  // I32 at 0 and an F64 at 8, bytes 4 to 7 stay unmarked and must be zero.
  std::vector<uint8_t> value(static_cast<size_t>(size), 0);
  for (const SspFieldRun& run : map) {
    if (run.kind == SspField::Pointer) continue;
    if (run.kind == SspField::List) {
      for (int32_t i = 0; i < run.count; ++i)
        std::memset(value.data() + run.offset + i * kListBytes, 1, 8);
      continue;
    }
    std::memset(value.data() + run.offset, 1, static_cast<size_t>(sspFieldRunBytes(run)));
  }
  for (int32_t i = 0; i < size; ++i)
    if (value[static_cast<size_t>(i)] == 0 && image[i] != 0) return false;
  return true;
}

constexpr uint32_t kInt32Word = itemTypeWord(kItemTypeInt32, 0);
constexpr uint32_t kDoubleWord = itemTypeWord(kItemTypeDouble, 0);

}  // namespace

// The size is computed in 64 bits, and -1 stands for a negative count or an unknown kind, which
// mapFits refuses. Text takes 2 bytes more than its count, so a count of 32 gives 34.
int64_t sspFieldRunBytes(const SspFieldRun& run) {
  if (run.count < 0) return -1;
  const int64_t n = run.count;
  switch (run.kind) {
    case SspField::I32:
      return 4 * n;
    case SspField::I16:
    case SspField::WideText:
      return 2 * n;
    case SspField::F64:
    case SspField::Pointer:
      return 8 * n;
    case SspField::Byte:
      return n;
    case SspField::List:
      return kListBytes * n;
    case SspField::Text:
      return 2 + n;
  }
  return -1;
}

int32_t SspInfoWriter::image(const void* record, int32_t size, std::span<const SspFieldRun> map) {
  if (record == nullptr || size <= 0 || !mapFits(map, size)) return kSspStoreMalformed;
  // Starting from zeros matters: padding and pointer fields go out as zeros, which is what
  // onlyValues demands on reading, and no memory address reaches the stream.
  std::vector<uint8_t> image(static_cast<size_t>(size), 0);
  copyFields(static_cast<const uint8_t*>(record), image.data(), map);
  return sspStreamWrite(stream_, image.data(), size);
}

int32_t SspInfoWriter::name(const void* symbol) {
  const char* text = nullptr;
  int32_t length = 0;
  // The length limit is the size of the reader's text buffer, so a longer name is refused now and
  // not when the store is read.
  if (symbol == nullptr || names_.nameOf == nullptr ||
      names_.nameOf(names_.program, symbol, &text, &length) != 0 || length < 0 ||
      length > kSspNameLimit)
    return kSspStoreMalformed;
  const uint16_t stored = static_cast<uint16_t>(length);
  if (const int32_t st = sspStreamWrite(stream_, &stored, 2)) return st;
  return sspStreamWrite(stream_, text, length);
}

int32_t SspInfoWriter::list(const SspNameList& list) {
  const int32_t count = list.count > 0 ? list.count : 0;
  if (count > 0 && list.entries == nullptr) return kSspStoreMalformed;
  if (const int32_t st = sspStreamWrite(stream_, &count, 4)) return st;
  for (int32_t i = 0; i < count; ++i)
    if (const int32_t st = name(list.entries[i])) return st;
  return 0;
}

// A filled list has its count stored twice, an empty one only once: three names give 3, 3 and the
// names, no names give a single 0.
int32_t SspInfoWriter::guardedList(const SspNameList& list) {
  const int32_t guard = list.count > 0 ? list.count : 0;
  if (const int32_t st = sspStreamWrite(stream_, &guard, 4)) return st;
  return guard > 0 ? this->list(list) : 0;
}

int32_t SspInfoWriter::presence(std::span<const int32_t> words) {
  for (int32_t word : words) {
    // Any nonzero word is stored as 1, since the reader accepts nothing but 0 and 1.
    const int32_t stored = word != 0 ? 1 : 0;
    if (const int32_t st = sspStreamWrite(stream_, &stored, 4)) return st;
  }
  return 0;
}

// A count of 0 writes nothing at all, and the reader likewise consumes nothing for it; both sides
// must hold the same count or the rest of the stream shifts.
int32_t SspInfoWriter::i32s(const int32_t* values, int64_t count) {
  if (count <= 0) return 0;
  if (values == nullptr) return kSspStoreMalformed;
  return sspStreamWrite(stream_, values, count * 4);
}

int32_t SspInfoWriter::f64s(const double* values, int64_t count) {
  if (count <= 0) return 0;
  if (values == nullptr) return kSspStoreMalformed;
  return sspStreamWrite(stream_, values, count * 8);
}

// The bytes are read and checked in a separate buffer, so a refused image leaves the record
// unchanged. Members outside the map are not reset here, so a caller who needs defaults must set
// them first.
int32_t SspInfoReader::image(void* record, int32_t size, std::span<const SspFieldRun> map) {
  if (record == nullptr || size <= 0 || !mapFits(map, size)) return kSspStoreMalformed;
  if (!sspStreamHolds(stream_, size, 1)) return kSspStoreMalformed;
  std::vector<uint8_t> image(static_cast<size_t>(size));
  const uint32_t descriptor[] = {itemTypeWord(kItemTypeBegin, 0), itemTypeWord(kItemTypeEnd, 0), 0};
  if (const int32_t st = sspStreamRead(stream_, image.data(), size, descriptor)) return st;
  if (!onlyValues(image.data(), size, map)) return kSspStoreMalformed;
  auto* out = static_cast<uint8_t*>(record);
  copyFields(image.data(), out, map);
  clearPointers(out, map);
  return 0;
}

int32_t SspInfoReader::name(void** symbol) {
  *symbol = nullptr;
  uint16_t length = 0;
  if (const int32_t st = sspStreamReadWord(stream_, &length, 2,
                                           itemTypeWord(kItemTypeInt16, 1, kItemTypeFlagUnsigned)))
    return st;
  // This test must come before the read below, which puts `length` bytes into a buffer of
  // kSspNameLimit. A name of full length leaves no terminator, so the lookup gets the length as
  // well.
  if (length > kSspNameLimit) return kSspStoreMalformed;
  char text[kSspNameLimit] = {};
  if (const int32_t st = sspStreamReadWord(stream_, text, length, itemTypeWord(kItemTypeByte, 0)))
    return st;
  if (names_.find == nullptr) return kSspStoreMalformed;
  *symbol = names_.find(names_.program, text, length);
  return *symbol != nullptr ? 0 : kSspStoreMalformed;
}

int32_t SspInfoReader::list(SspNameList& list) {
  int32_t count = 0;
  if (const int32_t st = i32(count)) return st;
  // A count of 0 returns before the list is reset, so the caller has to pass in an empty list.
  if (count <= 0) return 0;
  // Every stored name takes at least its length word.
  if (!sspStreamHolds(stream_, count, 2) || names_.append == nullptr) return kSspStoreMalformed;
  list.count = 0;
  list.second = 0;
  list.entries = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    void* symbol = nullptr;
    if (const int32_t st = name(&symbol)) return st;
    if (names_.append(names_.program, &list, symbol) != 0) return kSspStoreMalformed;
  }
  return 0;
}

int32_t SspInfoReader::guardedList(SspNameList& list) {
  int32_t guard = 0;
  if (const int32_t st = i32(guard)) return st;
  if (guard <= 0) return 0;
  const int32_t st = this->list(list);
  if (st != 0) return st;
  // The guard is compared with the names really appended: a guard of 3 before a list of 2 is
  // refused.
  return list.count == guard ? 0 : kSspStoreMalformed;
}

// Room for all the words is checked before the first is read, and any value other than 0 or 1
// marks the stream as malformed.
int32_t SspInfoReader::presence(std::span<int32_t> words) {
  if (!sspStreamHolds(stream_, static_cast<int64_t>(words.size()), 4)) return kSspStoreMalformed;
  for (int32_t& word : words) {
    if (const int32_t st = i32(word)) return st;
    if (word != 0 && word != 1) return kSspStoreMalformed;
  }
  return 0;
}

// The pointer is null for a count of 0 and when the bytes or the memory are lacking. If the read
// itself fails it already points to the new array, so callers must go by the status.
int32_t SspInfoReader::i32s(int32_t** values, int64_t count) {
  *values = nullptr;
  if (count <= 0) return 0;
  if (!sspStreamHolds(stream_, count, 4)) return kSspStoreMalformed;
  *values = rtPoolArray<int32_t>(pool_, count);
  if (*values == nullptr) return kSspStoreMalformed;
  return sspStreamReadWord(stream_, *values, count * 4, kInt32Word);
}

// Follows i32s with 8 bytes per value: a count of 5 needs 40 bytes left in the stream.
int32_t SspInfoReader::f64s(double** values, int64_t count) {
  *values = nullptr;
  if (count <= 0) return 0;
  if (!sspStreamHolds(stream_, count, 8)) return kSspStoreMalformed;
  *values = rtPoolArray<double>(pool_, count);
  if (*values == nullptr) return kSspStoreMalformed;
  return sspStreamReadWord(stream_, *values, count * 8, kDoubleWord);
}

int32_t SspInfoReader::i32(int32_t& value) {
  return sspStreamReadWord(stream_, &value, 4, itemTypeWord(kItemTypeInt32, 1));
}

}  // namespace ssm
