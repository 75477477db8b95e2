// Byte streams of the scoring store's items (the item store `vxmarrow`): opening by name,
// writing and reading with the item store's statuses, and the check a reader makes before it
// allocates anything for a stored count: that the bytes the count needs are still there.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "tidemark/host/vxmarrow_abi.h"

namespace ssm {

static_assert(std::endian::native == std::endian::little,
              "stored records are little-endian and arrays are copied as they are in memory");

// Status of a malformed stored stream or a failed allocation.
inline constexpr int32_t kSspStoreMalformed = -1;

// Opens stream `name` of `item` for writing (kStreamWrite) or reading (kStreamRead): 0 with the
// stream, or -1 when the item store gives none.
int32_t sspOpenStream(ItemStoreService* store, ItemStoreItem* item, std::u16string_view name,
                      int32_t mode, ItemStoreStream** stream);

int32_t sspStreamWrite(ItemStoreStream* stream, const void* bytes, int64_t length);
// Reads exactly `length` bytes described by one type word (or a record descriptor).
int32_t sspStreamRead(ItemStoreStream* stream, void* bytes, int64_t length,
                      const uint32_t* descriptor);
int32_t sspStreamReadWord(ItemStoreStream* stream, void* bytes, int64_t length, uint32_t typeWord);

// Whether `count` values of `size` bytes remain to be read (false for a negative count or a
// byte count that overflows).
bool sspStreamHolds(ItemStoreStream* stream, int64_t count, int64_t size);

// Little-endian fields of a fixed-size record image, written field by field into a zeroed
// buffer so that an image carries neither pointer values nor padding bytes.
void sspPutI32(uint8_t* image, int32_t offset, int32_t value);
void sspPutF64(uint8_t* image, int32_t offset, double value);
int32_t sspGetI32(const uint8_t* image, int32_t offset);
double sspGetF64(const uint8_t* image, int32_t offset);

}  // namespace ssm
