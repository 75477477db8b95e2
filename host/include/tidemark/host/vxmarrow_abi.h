// The item store extension `vxmarrow`: named items, each holding named byte streams. An item
// lives in memory; its content can be taken as one byte image and opened again over such an
// image, with its streams unchanged. Streams are written in one go and read back in order;
// a read fills exactly what it asks or fails. Word N of a table sits at byte offset 8N.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

struct ItemStoreItem;
struct ItemStoreStream;

// Modes of createItem and openStream.
enum : int32_t {
  kItemCreateMode = 14,  // a new, empty item
  kStreamWrite = 6,      // a new stream (replacing one of the same name)
  kStreamRead = 1,       // an existing stream, read from its start
};

// Statuses of the item store beside the host statuses of abi.h.
enum : uint32_t {
  kItemStatusEndOfStream = 0x80bfe80au,  // a read asked for more bytes than remain
  kItemStatusBadImage = 0x80bfe808u,     // an item image that is short or inconsistent
  kItemStatusNoStream = 0x80bfe80cu,     // no stream of that name in the item
};

// Type descriptor words: high byte a type code, next byte flags, low 16 bits a count (0: as
// many as the length asks). A single value or array passes one word; a record passes a list
// begun by kItemTypeBegin and ended by a zero word.
enum : uint32_t {
  kItemTypeInt32 = 1,
  kItemTypeInt16 = 2,
  kItemTypeUInt32 = 3,
  kItemTypeDouble = 5,
  kItemTypeByte = 6,
  kItemTypePointer = 8,
  kItemTypeBegin = 9,
  kItemTypeEnd = 10,
  kItemTypeCountedText = 0x1a,
  kItemTypeWideText = 0x1f,
  kItemTypeFlagUnsigned = 0x40,
};
constexpr uint32_t itemTypeWord(uint32_t code, uint32_t count, uint32_t flags = 0) {
  return (code << 24) | (flags << 16) | (count & 0xffffu);
}

// The bytes of an image: the item's own magic, a version and the stream count, then for each
// stream its name (u16 length in UTF-16 units, the units), its byte length (u64) and its bytes,
// all little-endian. A reader checks every length against the bytes that remain.
inline constexpr uint32_t kItemImageMagic = 0x53494d54u;  // "TMIS"
inline constexpr uint32_t kItemImageVersion = 1;
inline constexpr int32_t kItemNameLimit = 64;  // longest item or stream name, in units

struct ItemStoreStream {
  void* reserved0;
  void* reserved1;
  int32_t (*close)(ItemStoreStream* stream);  // word 2
  // word 3: appends `length` bytes; 0 or a status (also in *status when given).
  int32_t (*write)(ItemStoreStream* stream, const void* bytes, int64_t length, int32_t* status);
  // word 4: reads exactly `length` bytes; kItemStatusEndOfStream (nothing read) when fewer
  // remain, kHostStatusInvalid when the length does not fit the type descriptor.
  int32_t (*read)(ItemStoreStream* stream, void* buffer, int64_t length,
                  const uint32_t* typeDescriptor, int32_t* status);
  // word 5: the bytes not yet read (a reader checks stored counts against it before it
  // allocates); the bytes written so far for a stream being written.
  int64_t (*remaining)(ItemStoreStream* stream);
};

struct ItemStoreItem {
  void* reserved0;
  void* reserved1;
  int32_t (*close)(ItemStoreItem* item);  // word 2: closes the item and its streams' storage
  // word 3: the item's content as one image, allocated from `pool` (the caller frees it
  // there) with its length in *length; null when the pool refuses.
  void* (*memoryImage)(ItemStoreItem* item, int64_t* length, HostPool* pool);
  // word 4: the path of a backing file into `buffer` (capacity *length units on entry, the
  // path's length on return): 0 with *length 0 for an item held in memory.
  int32_t (*backingFile)(ItemStoreItem* item, char16_t* buffer, int64_t* length);
};

// `vxmarrow`, loaded by that name.
struct ItemStoreService {
  uint64_t magic;                              // word 0: kExtensionMagic
  const char* name;                            // word 1: "vxmarrow"
  void (*release)(ItemStoreService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;      // word 3
  ExtensionVersionQuery componentVersion;      // word 4
  void* reserved5[4];
  // word 9: a new empty item (parent null, mode kItemCreateMode); null with *status.
  ItemStoreItem* (*createItem)(ItemStoreService* service, void* parent, const char16_t* name,
                               int64_t length, int32_t mode, int32_t* status);
  // word 10: an item over an image in memory (kind "MemStore", flag 1); the bytes are copied.
  // Null with kItemStatusBadImage for an image that is short or inconsistent.
  ItemStoreItem* (*openMemory)(ItemStoreService* service, const void* bytes, int64_t length,
                               const char16_t* kind, int64_t kindLength, int32_t flag,
                               int32_t* status);
  // word 11: a stream of the item, kStreamWrite or kStreamRead; null with *status.
  ItemStoreStream* (*openStream)(ItemStoreService* service, ItemStoreItem* item,
                                 const char16_t* name, int64_t length, int32_t mode,
                                 int32_t* status);
};

}  // extern "C"

TM_PIN_WORD(ItemStoreStream, close, 2);
TM_PIN_WORD(ItemStoreStream, write, 3);
TM_PIN_WORD(ItemStoreStream, read, 4);
TM_PIN_WORD(ItemStoreStream, remaining, 5);
TM_PIN_WORD(ItemStoreItem, close, 2);
TM_PIN_WORD(ItemStoreItem, memoryImage, 3);
TM_PIN_WORD(ItemStoreItem, backingFile, 4);
TM_PIN_WORD(ItemStoreService, createItem, 9);
TM_PIN_WORD(ItemStoreService, openMemory, 10);
TM_PIN_WORD(ItemStoreService, openStream, 11);
