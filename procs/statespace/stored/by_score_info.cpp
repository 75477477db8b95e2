// Writing and checked reading of "ByScoreInfo_S" (layout in scoring_records.h).
#include "procs/statespace/stored/by_score_info.h"

#include <cstring>
#include <string_view>

#include "procs/statespace/stored/scoring_stream.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// Stores one BY group as a flat byte stream and rebuilds it with arrays from a pool. Writer and
// reader follow one order: the fixed header image, then for each BY value its record, text and
// formatted text, then the rows, optional time values, parameter values and filter block. No
// lengths are stored between the parts, so the counts in the header and records alone tell the
// reader where each part ends. Both directions therefore run the same consistency test on the
// header, and the encoders, decoders, descriptors and blank ranges must change together.
constexpr int32_t kHeaderBytes = 168;
// Size of one BY value's fixed record; its two texts follow it in the stream and are not counted
// here.
constexpr int32_t kByValueBytes = 40;

// Record descriptors passed with the images, mirroring their layouts.
constexpr uint32_t kHeaderDescriptor[] = {itemTypeWord(kItemTypeBegin, 0),
                                          itemTypeWord(kItemTypeInt32, 4),
                                          itemTypeWord(kItemTypePointer, 1),
                                          itemTypeWord(kItemTypeByte, 8),
                                          itemTypeWord(kItemTypeDouble, 1),
                                          itemTypeWord(kItemTypeInt32, 1),
                                          itemTypeWord(kItemTypePointer, 1),
                                          itemTypeWord(kItemTypeInt32, 1),
                                          itemTypeWord(kItemTypePointer, 1),
                                          itemTypeWord(kItemTypeInt32, 1),
                                          itemTypeWord(kItemTypePointer, 1),
                                          itemTypeWord(kItemTypeInt32, 5),
                                          itemTypeWord(kItemTypePointer, 7),
                                          itemTypeWord(kItemTypeEnd, 0),
                                          0};
constexpr uint32_t kByValueDescriptor[] = {
    itemTypeWord(kItemTypeBegin, 0),   itemTypeWord(kItemTypePointer, 1),
    itemTypeWord(kItemTypeInt32, 1),   itemTypeWord(kItemTypeDouble, 1),
    itemTypeWord(kItemTypePointer, 1), itemTypeWord(kItemTypeInt32, 1),
    itemTypeWord(kItemTypeEnd, 0),     0};
// One-word descriptors for plain runs of doubles or bytes; the length of the run goes to the read
// call in bytes.
constexpr uint32_t kDoubles = itemTypeWord(kItemTypeDouble, 0);
constexpr uint32_t kBytes = itemTypeWord(kItemTypeByte, 0, kItemTypeFlagUnsigned);

// Pointer fields and padding of the images: written as zeros, and an image whose bytes there
// are not zero is not one this store wrote.
struct ByteRange {
  // Half-open: `from` is included, `to` is not.
  int32_t from, to;
};
// These are the bytes that encodeHeader leaves untouched. For example, {44, 56} is the 4 padding
// bytes after the row count at 40 plus the 8-byte pointer at 48. A new field placed in one of
// these ranges must be taken out of it, or the reader will refuse every image where that field is
// not zero.
constexpr ByteRange kHeaderBlanks[] = {{16, 24}, {44, 56}, {60, 72}, {76, 88}, {108, 168}};
constexpr ByteRange kByValueBlanks[] = {{0, 8}, {12, 16}, {24, 32}, {36, 40}};

template <size_t N>
bool blank(const uint8_t* image, const ByteRange (&ranges)[N]) {
  for (const ByteRange& r : ranges)
    for (int32_t i = r.from; i < r.to; ++i)
      if (image[i] != 0) return false;
  return true;
}

// The image is cleared first because only the real fields are set below; the pointer and padding
// bytes must reach the stream as zeros to pass blank() on reading.
void encodeHeader(const SspByScoreHeader& h, uint8_t* image) {
  std::memset(image, 0, kHeaderBytes);
  sspPutI32(image, 0, h.responseCount);
  sspPutI32(image, 4, h.rowWidth);
  sspPutI32(image, 8, h.timePointCount);
  sspPutI32(image, 12, h.byValueCount);
  // These eight bytes are carried through as they are, without being interpreted.
  std::memcpy(image + 24, h.carried24, 8);
  sspPutF64(image, 32, h.baseTime);
  sspPutI32(image, 40, h.rowCount);
  sspPutI32(image, 56, h.hasTimeValues);
  sspPutI32(image, 72, h.parmCount);
  sspPutI32(image, 88, h.filter.stateCount);
  sspPutI32(image, 92, h.filter.augmentedCount);
  sspPutI32(image, 96, h.filter.blockSize);
  sspPutI32(image, 100, h.filter.diffuseCount);
  sspPutI32(image, 104, h.filter.extraWord);
}

void decodeHeader(const uint8_t* image, SspByScoreHeader& h) {
  // Starting from a fresh header drops any old array pointers, since the image supplies counts but
  // no addresses.
  h = SspByScoreHeader{};
  h.responseCount = sspGetI32(image, 0);
  h.rowWidth = sspGetI32(image, 4);
  h.timePointCount = sspGetI32(image, 8);
  h.byValueCount = sspGetI32(image, 12);
  std::memcpy(h.carried24, image + 24, 8);
  h.baseTime = sspGetF64(image, 32);
  h.rowCount = sspGetI32(image, 40);
  h.hasTimeValues = sspGetI32(image, 56);
  h.parmCount = sspGetI32(image, 72);
  h.filter.stateCount = sspGetI32(image, 88);
  h.filter.augmentedCount = sspGetI32(image, 92);
  h.filter.blockSize = sspGetI32(image, 96);
  h.filter.diffuseCount = sspGetI32(image, 100);
  h.filter.extraWord = sspGetI32(image, 104);
}

// Number of doubles in the data window, or -1 when there are rows but no positive width. With no
// rows the width is not looked at, so 0 rows of width 0 is valid; 12 rows of width 5 give 60.
int64_t rowDoubles(const SspByScoreHeader& h) {
  int64_t n = 0;
  if (h.rowCount <= 0) return 0;
  if (h.rowWidth <= 0 || __builtin_mul_overflow(int64_t{h.rowCount}, int64_t{h.rowWidth}, &n))
    return -1;
  return n;
}

// A negative limit means that any value is accepted; otherwise the value must be equal to it, not
// merely below it.
bool matches(int32_t limit, int32_t value) { return limit < 0 || limit == value; }

// The counts of a header agree with each other and with the model's dimensions.
bool consistent(const SspByScoreHeader& h, const SspByScoreLimits& limits) {
  if (h.byValueCount < 0 || h.rowCount < 0 || h.parmCount < 0 || h.timePointCount < 0 ||
      h.filter.stateCount < 0 || h.filter.augmentedCount < 0 || rowDoubles(h) < 0)
    return false;
  // The block size is redundant with the two state counts, so it is recomputed and compared. The
  // pointers later set into the block depend on this agreement.
  if (sspFilterBlockSize(h.filter.stateCount, h.filter.augmentedCount) != h.filter.blockSize)
    return false;
  return matches(limits.responseCount, h.responseCount) && matches(limits.rowWidth, h.rowWidth) &&
         matches(limits.parmCount, h.parmCount) &&
         matches(limits.stateCount, h.filter.stateCount) &&
         matches(limits.augmentedCount, h.filter.augmentedCount) &&
         matches(limits.byValueCount, h.byValueCount);
}

int32_t writeGroup(ItemStoreStream* s, const SspByScoreHeader& h) {
  // The writer has no model dimensions to compare with, so it passes default limits.
  const SspByScoreLimits none{};
  if (!consistent(h, none)) return kSspStoreMalformed;
  // A positive count needs its array. Time values are required only when they are flagged and
  // there are rows, the same condition under which they are written below.
  if ((h.byValueCount > 0 && h.byValues == nullptr) || (h.rowCount > 0 && h.rows == nullptr) ||
      (h.rowCount > 0 && h.hasTimeValues != 0 && h.timeValues == nullptr) ||
      (h.parmCount > 0 && h.parmValues == nullptr) ||
      (h.filter.blockSize > 0 && h.filter.block == nullptr))
    return kSspStoreMalformed;
  uint8_t image[kHeaderBytes];
  encodeHeader(h, image);
  if (const int32_t st = sspStreamWrite(s, image, kHeaderBytes)) return st;
  for (int32_t i = 0; i < h.byValueCount; ++i) {
    const SspByValue& v = h.byValues[i];
    if (v.textLength < 0 || v.formattedLength < 0 || (v.textLength > 0 && v.text == nullptr) ||
        (v.formattedLength > 0 && v.formatted == nullptr))
      return kSspStoreMalformed;
    // Only the two lengths and the number are filled in; the places of the text pointers stay
    // zero, as the reader demands.
    uint8_t record[kByValueBytes] = {};
    sspPutI32(record, 8, v.textLength);
    sspPutF64(record, 16, v.number);
    sspPutI32(record, 32, v.formattedLength);
    if (const int32_t st = sspStreamWrite(s, record, kByValueBytes)) return st;
    if (const int32_t st = sspStreamWrite(s, v.text, v.textLength)) return st;
    if (const int32_t st = sspStreamWrite(s, v.formatted, v.formattedLength)) return st;
  }
  const int64_t rows = rowDoubles(h);
  if (const int32_t st = sspStreamWrite(s, h.rows, rows * 8)) return st;
  if (h.hasTimeValues != 0 && h.rowCount > 0)
    if (const int32_t st = sspStreamWrite(s, h.timeValues, int64_t{h.rowCount} * 8)) return st;
  if (const int32_t st = sspStreamWrite(s, h.parmValues, int64_t{h.parmCount} * 8)) return st;
  return sspStreamWrite(s, h.filter.block, int64_t{h.filter.blockSize} * 8);
}

// `count` doubles from the pool, read from the stream; the bytes were checked to be there.
int32_t readDoubles(ItemStoreStream* s, HostPool* pool, int64_t count, double** out) {
  *out = nullptr;
  // An empty array takes no pool memory and no stream bytes, and leaves a null pointer.
  if (count <= 0) return 0;
  // Checked before the allocation, so a damaged count cannot ask the pool for more than the stream
  // could fill.
  if (!sspStreamHolds(s, count, 8)) return kSspStoreMalformed;
  *out = rtPoolArray<double>(pool, count);
  if (*out == nullptr) return kSspStoreMalformed;
  return sspStreamReadWord(s, *out, count * 8, kDoubles);
}

int32_t readText(ItemStoreStream* s, HostPool* pool, int32_t length, const char** out) {
  *out = nullptr;
  // An empty text comes back as null, not as an empty string. The bytes are read without adding a
  // terminator, so the stored length must be kept with the text.
  if (length <= 0) return 0;
  if (!sspStreamHolds(s, length, 1)) return kSspStoreMalformed;
  char* text = rtPoolArray<char>(pool, length);
  if (text == nullptr) return kSspStoreMalformed;
  *out = text;
  return sspStreamReadWord(s, text, length, kBytes);
}

int32_t readGroup(ItemStoreStream* s, HostPool* pool, const SspByScoreLimits& limits,
                  SspByScoreHeader& h) {
  if (!sspStreamHolds(s, kHeaderBytes, 1)) return kSspStoreMalformed;
  uint8_t image[kHeaderBytes];
  if (const int32_t st = sspStreamRead(s, image, kHeaderBytes, kHeaderDescriptor)) return st;
  if (!blank(image, kHeaderBlanks)) return kSspStoreMalformed;
  decodeHeader(image, h);
  // Counts are tested before any of them sizes an allocation or a loop.
  if (!consistent(h, limits)) return kSspStoreMalformed;
  // Every BY value takes at least its record: a count the bytes cannot hold is refused here.
  if (!sspStreamHolds(s, h.byValueCount, kByValueBytes)) return kSspStoreMalformed;
  if (h.byValueCount > 0) {
    h.byValues = rtPoolArray<SspByValue>(pool, h.byValueCount);
    if (h.byValues == nullptr) return kSspStoreMalformed;
  }
  for (int32_t i = 0; i < h.byValueCount; ++i) {
    uint8_t record[kByValueBytes];
    if (const int32_t st = sspStreamRead(s, record, kByValueBytes, kByValueDescriptor)) return st;
    if (!blank(record, kByValueBlanks)) return kSspStoreMalformed;
    SspByValue& v = h.byValues[i];
    v.textLength = sspGetI32(record, 8);
    v.number = sspGetF64(record, 16);
    v.formattedLength = sspGetI32(record, 32);
    // Negative lengths must be refused here, because readText would take them for an empty text.
    if (v.textLength < 0 || v.formattedLength < 0) return kSspStoreMalformed;
    if (const int32_t st = readText(s, pool, v.textLength, &v.text)) return st;
    if (const int32_t st = readText(s, pool, v.formattedLength, &v.formatted)) return st;
  }
  if (const int32_t st = readDoubles(s, pool, rowDoubles(h), &h.rows)) return st;
  // With the flag set but no rows nothing is read, which matches the writer.
  if (h.hasTimeValues != 0)
    if (const int32_t st = readDoubles(s, pool, h.rowCount, &h.timeValues)) return st;
  if (const int32_t st = readDoubles(s, pool, h.parmCount, &h.parmValues)) return st;
  if (const int32_t st = readDoubles(s, pool, h.filter.blockSize, &h.filter.block)) return st;
  // Must follow the read of the block, since the part pointers are computed from its address.
  sspPointFilterState(h.filter);
  // Leftover bytes mean that the counts and the contents disagree, so the group is refused even
  // though every part was read.
  return s->remaining(s) == 0 ? 0 : kSspStoreMalformed;
}

}  // namespace

// Doubles in a filter block for a states and c augmented columns: a vector and a packed triangle
// for the states, then, when c > 0, an a x c block, two vectors of c and two packed triangles of
// order c. With a = 3 and c = 2 this is 3 + 6 + 6 + 4 + 6 = 25.
int64_t sspFilterBlockSize(int64_t a, int64_t c) {
  // The bound of 1048576 on each count keeps the products below well inside 64 bits.
  if (a < 0 || c < 0 || a > (1 << 20) || c > (1 << 20)) return -1;
  int64_t n = a + a * (a + 1) / 2;
  if (c > 0) n += a * c + 2 * c + c * (c + 1);
  return n;
}

void sspPointFilterState(SspFilterState& f) {
  const int64_t a = f.stateCount, c = f.augmentedCount;
  if (f.block == nullptr) return;
  // Lays the parts end to end in the order that sspFilterBlockSize counts them. With a = 3 and c =
  // 2 they start at 3, 9, 15, 17, 20 and 22, and the last, 3 doubles long, ends at 25. The state
  // vector itself is at the start of the block.
  f.stateCovariance = f.block + a;
  if (c <= 0) {
    f.crossBlock = f.augmentedVector = f.augmentedCovariance = nullptr;
    f.secondAugVector = f.secondAugCovariance = nullptr;
    return;
  }
  f.crossBlock = f.stateCovariance + a * (a + 1) / 2;
  f.augmentedVector = f.crossBlock + a * c;
  f.augmentedCovariance = f.augmentedVector + c;
  f.secondAugVector = f.augmentedCovariance + c * (c + 1) / 2;
  f.secondAugCovariance = f.secondAugVector + c;
}

int32_t sspWriteByScoreInfo(ItemStoreService* store, ItemStoreItem* item,
                            const SspByScoreHeader& header) {
  ItemStoreStream* s = nullptr;
  if (const int32_t st = sspOpenStream(store, item, kSspByScoreStream, kStreamWrite, &s)) return st;
  const int32_t status = writeGroup(s, header);
  // The status is kept first so that the stream is closed on failure as well as on success.
  s->close(s);
  return status;
}

int32_t sspReadByScoreInfo(ItemStoreService* store, ItemStoreItem* item, HostPool* pool,
                           const SspByScoreLimits& limits, SspByScoreHeader& header) {
  // Cleared before the stream is opened, so a failed open also leaves an empty header.
  header = SspByScoreHeader{};
  ItemStoreStream* s = nullptr;
  if (const int32_t st = sspOpenStream(store, item, kSspByScoreStream, kStreamRead, &s)) return st;
  const int32_t status = readGroup(s, pool, limits, header);
  s->close(s);
  // A failed read may have filled some counts and pointers; clearing them keeps callers from using
  // half a group. Arrays already taken are not given back here and stay with the pool.
  if (status != 0) header = SspByScoreHeader{};
  return status;
}

}  // namespace ssm
