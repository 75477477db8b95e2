// The item store extension `vxmarrow`: items held in memory, each a list of named byte
// streams, turned into one image (item_image) and opened again over one. Streams keep their
// item's content alive, so closing an item before its streams loses nothing.
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "host/platform/host_impl.h"
#include "host/data/item_image.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace host {
namespace {

using Content = std::vector<ItemStream>;

// What callers hold as an ItemStoreItem pointer is the address of `table`; the functions below
// cast it back to ItemObject, so `table` must stay at offset zero. The content is shared with each
// stream opened on the item.
struct ItemObject {
  ItemStoreItem table;  // first: the table pointer is the item
  std::shared_ptr<Content> content;
};

struct StreamObject {
  ItemStoreStream table;  // first: the table pointer is the stream
  std::shared_ptr<Content> content;
  // A position in the content, not a pointer: opening a new stream may grow the vector and move
  // its elements, while an index stays valid because streams are never removed or reordered.
  size_t index = 0;
  bool writing = false;
  uint64_t position = 0;  // next byte to read
};

// The status pointer is optional throughout; a null one is skipped.
void setStatus(int32_t* status, uint32_t value) {
  if (status != nullptr) *status = asStatus(value);
}

bool validName(const char16_t* name, int64_t length) {
  // The same bounds as decodeItemImage applies, 1 to kItemNameLimit units, so a stream name
  // accepted here is not refused for its length when the image is opened again.
  return name != nullptr && length > 0 && length <= kItemNameLimit;
}

// Bytes of one value of a settled type code, 0 for codes without a settled size.
int64_t typeSize(uint32_t code) {
  switch (code) {
    case kItemTypeInt32:
    case kItemTypeUInt32:
      return 4;
    case kItemTypeInt16:
    case kItemTypeWideText:
      return 2;
    case kItemTypeDouble:
    case kItemTypePointer:
      return 8;
    case kItemTypeByte:
      return 1;
    default:
      return 0;
  }
}

// A single-word descriptor of a settled type must match the length asked: a multiple of the
// value size, and exactly count values when it gives a count. Records are taken as they come.
bool lengthFitsType(const uint32_t* descriptor, int64_t length) {
  if (descriptor == nullptr) return true;
  // The top byte of the word is the type code and the low 16 bits are the count.
  const uint32_t code = descriptor[0] >> 24;
  const int64_t size = typeSize(code);
  // Returning here also keeps the remainder below from dividing by zero.
  if (size == 0) return true;
  const int64_t count = descriptor[0] & 0xffffu;
  if (length % size != 0) return false;
  // For a four-byte type with count 3 only length 12 passes; with count 0 any multiple of 4 does,
  // zero included.
  return count == 0 || length == count * size;
}

int32_t streamClose(ItemStoreStream* stream) {
  // Frees the stream and drops its share of the content, which goes away with the last item or
  // stream that holds it.
  delete reinterpret_cast<StreamObject*>(stream);
  return 0;
}

int32_t streamWrite(ItemStoreStream* stream, const void* bytes, int64_t length, int32_t* status) {
  setStatus(status, 0);
  auto* s = reinterpret_cast<StreamObject*>(stream);
  // Writing needs a stream opened for writing; a null source is accepted only with length 0.
  if (s == nullptr || !s->writing || length < 0 || (bytes == nullptr && length > 0)) {
    setStatus(status, kHostStatusInvalid);
    return asStatus(kHostStatusInvalid);
  }
  return guardedWord(asStatus(kHostStatusNoMemory), [&] {
    // Looked up afresh on every call, since the vector of streams may have been reallocated since
    // the last one.
    auto& out = (*s->content)[s->index].bytes;
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + length);
    return 0;
  });
}

int32_t streamRead(ItemStoreStream* stream, void* buffer, int64_t length,
                   const uint32_t* descriptor, int32_t* status) {
  setStatus(status, 0);
  auto* s = reinterpret_cast<StreamObject*>(stream);
  uint32_t failure = 0;
  if (s == nullptr || s->writing || length < 0 || (buffer == nullptr && length > 0) ||
      !lengthFitsType(descriptor, length)) {
    failure = kHostStatusInvalid;
  } else {
    // The position is compared with the size before the subtraction because both are unsigned:
    // with position 8 and only 5 bytes left after a rewrite, 5 - 8 would wrap to a huge number and
    // let the read through.
    const auto& in = (*s->content)[s->index].bytes;
    // The stream may have been written again (shorter) under the reader since it last read:
    // what lies beyond its new end is gone, not still there to be read.
    if (s->position > in.size() || static_cast<uint64_t>(length) > in.size() - s->position) {
      // A read is all or nothing: asking for 8 bytes when 5 remain copies none and leaves the
      // position where it was.
      failure = kItemStatusEndOfStream;
    } else {
      if (length > 0) std::memcpy(buffer, in.data() + s->position, static_cast<size_t>(length));
      s->position += static_cast<uint64_t>(length);
    }
  }
  setStatus(status, failure);
  return asStatus(failure);
}

int64_t streamRemaining(ItemStoreStream* stream) {
  auto* s = reinterpret_cast<StreamObject*>(stream);
  if (s == nullptr) return 0;
  const auto& bytes = (*s->content)[s->index].bytes;
  // A writer has no read position, so it reports all the bytes the stream now holds; a reader gets
  // what lies after its position, or 0 if the stream has shrunk below it.
  if (s->writing) return static_cast<int64_t>(bytes.size());
  return s->position < bytes.size() ? static_cast<int64_t>(bytes.size() - s->position) : 0;
}

int32_t itemClose(ItemStoreItem* item) {
  delete reinterpret_cast<ItemObject*>(item);
  return 0;
}

// Encodes the item into a temporary vector and copies that into memory from the caller's pool.
// Streams still open for writing are included with the bytes written so far, and `length` is set
// only on success.
void* itemMemoryImage(ItemStoreItem* item, int64_t* length, HostPool* pool) {
  if (item == nullptr || length == nullptr || pool == nullptr) return nullptr;
  return guardedWord<void*>(nullptr, [&]() -> void* {
    const std::vector<uint8_t> image =
        encodeItemImage(*reinterpret_cast<ItemObject*>(item)->content);
    // The size is at least 12 even for an item without streams, because the image starts with
    // three four-byte words.
    void* out = pool->allocate(pool, static_cast<int64_t>(image.size()), 0);
    if (out == nullptr) return nullptr;
    std::memcpy(out, image.data(), image.size());
    *length = static_cast<int64_t>(image.size());
    return out;
  });
}

// Items live in memory: there is never a backing file.
int32_t itemBackingFile(ItemStoreItem*, char16_t*, int64_t* length) {
  if (length != nullptr) *length = 0;
  return 0;
}

ItemStoreItem* makeItem(std::shared_ptr<Content> content, int32_t* status) {
  // The non-throwing form lets a failed allocation be reported through `status`; the content
  // passed in is then released with the parameter.
  auto* item = new (std::nothrow) ItemObject{};
  if (item == nullptr) {
    setStatus(status, kHostStatusNoMemory);
    return nullptr;
  }
  item->content = std::move(content);
  item->table.close = itemClose;
  item->table.memoryImage = itemMemoryImage;
  item->table.backingFile = itemBackingFile;
  return &item->table;
}

ItemStoreItem* serviceCreateItem(ItemStoreService*, void*, const char16_t* name, int64_t length,
                                 int32_t mode, int32_t* status) {
  setStatus(status, 0);
  // The name is only checked: the new item does not keep it.
  if (!validName(name, length) || mode != kItemCreateMode) {
    setStatus(status, kHostStatusInvalid);
    return nullptr;
  }
  return guardedWord<ItemStoreItem*>(nullptr,
                                     [&] { return makeItem(std::make_shared<Content>(), status); });
}

ItemStoreItem* serviceOpenMemory(ItemStoreService*, const void* bytes, int64_t length,
                                 const char16_t* kind, int64_t kindLength, int32_t,
                                 int32_t* status) {
  setStatus(status, 0);
  // A negative length is clamped to 0 before the view is built; the empty view then differs from
  // the expected kind and is refused.
  if (kind == nullptr || std::u16string_view(kind, static_cast<size_t>(std::max<int64_t>(
                                                       kindLength, 0))) != u"MemStore") {
    setStatus(status, kHostStatusInvalid);
    return nullptr;
  }
  return guardedWord<ItemStoreItem*>(nullptr, [&]() -> ItemStoreItem* {
    auto content = std::make_shared<Content>();
    // Decoding copies the names and bytes into the new content, so the item does not depend on the
    // caller's buffer afterwards. A null buffer or one under 12 bytes ends here as a bad image
    // too.
    if (!decodeItemImage(static_cast<const uint8_t*>(bytes), length, *content)) {
      setStatus(status, kItemStatusBadImage);
      return nullptr;
    }
    return makeItem(std::move(content), status);
  });
}

// Finds the stream by exact name, then lets the mode decide: reading needs an existing stream,
// writing creates a missing one or empties an existing one. Several streams may be open on the
// same bytes at once.
ItemStoreStream* serviceOpenStream(ItemStoreService*, ItemStoreItem* item, const char16_t* name,
                                   int64_t length, int32_t mode, int32_t* status) {
  setStatus(status, 0);
  if (item == nullptr || !validName(name, length) ||
      (mode != kStreamWrite && mode != kStreamRead)) {
    setStatus(status, kHostStatusInvalid);
    return nullptr;
  }
  return guardedWord<ItemStoreStream*>(nullptr, [&]() -> ItemStoreStream* {
    const std::u16string wanted(name, static_cast<size_t>(length));
    Content& content = *reinterpret_cast<ItemObject*>(item)->content;
    size_t index = 0;
    while (index < content.size() && content[index].name != wanted) ++index;
    if (index == content.size()) {
      if (mode == kStreamRead) {
        setStatus(status, kItemStatusNoStream);
        return nullptr;
      }
      // The new element lands at the old size, which is the value `index` already has.
      content.push_back(ItemStream{wanted, {}});
    } else if (mode == kStreamWrite) {
      // Emptied on opening, not at the first write, so readers already open on this stream see it
      // shrink at once; streamRead and streamRemaining allow for that.
      content[index].bytes.clear();
    }
    auto* s = new (std::nothrow) StreamObject{};
    if (s == nullptr) {
      setStatus(status, kHostStatusNoMemory);
      return nullptr;
    }
    // This share is what lets the stream go on working after itemClose has deleted the item.
    s->content = reinterpret_cast<ItemObject*>(item)->content;
    s->index = index;
    s->writing = mode == kStreamWrite;
    s->table.close = streamClose;
    s->table.write = streamWrite;
    s->table.read = streamRead;
    s->table.remaining = streamRemaining;
    return &s->table;
  });
}

// Items and streams made by the service keep no pointer to it, so releasing it leaves them usable.
void serviceRelease(ItemStoreService* service) { delete service; }

void* createItemStoreService(HostServices*, HostMessageSink* sink) {
  auto* table = new (std::nothrow) ItemStoreService{};
  if (table == nullptr) {
    // A factory call has no status argument, so running out of memory is reported to the sink.
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(*table, "vxmarrow", serviceRelease);
  table->createItem = serviceCreateItem;
  table->openMemory = serviceOpenMemory;
  table->openStream = serviceOpenStream;
  return table;
}

}  // namespace

void registerItemStoreService(HostImpl& host) {
  // Only hands over the factory; each call of it allocates a separate table, which serviceRelease
  // deletes.
  host.registerSibling("vxmarrow", createItemStoreService);
}

}  // namespace host
