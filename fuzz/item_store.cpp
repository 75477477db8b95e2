// The item store `vxmarrow` through its whole table, against a model of what it must hold: an
// item is a list of named byte streams in the order they were first written. With bit 0 of the
// first byte set, the rest of the input is an item image opened over memory: an image the store
// accepts must give back exactly its own bytes and every stream must read back whole. Otherwise
// the input is a little program on a new item (its name from the input): each step's first byte
// picks an operation (open a stream to write or to read, write, read with a type descriptor,
// ask what remains, close a stream, take the image and open it again, close the item while its
// streams stay open, ask for the backing file). Every answer is checked against the model: names
// of 1 to 64 units are taken and no others, a read gives exactly the bytes asked or nothing, a
// stream written again under the same name starts empty, and an image round trip changes nothing.
// With bit 2 set instead, the program drives the host's store service of group 383 (stores as
// folders of a library, directories and entries in them) against a model of the same kind: a
// name outside the rules never becomes a path, an entry takes its bytes only when committed, and
// a store opened to write starts empty.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "host/data/item_store_folders.h"
#include "host/data/item_image.h"
#include "host/data/library_folders.h"
#include "tidemark/host/host_store_abi.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "item store: %s\n", what);
  std::abort();
}

struct Reader {
  const uint8_t* data;
  size_t size;
  bool more() const { return size > 0; }
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // A name of 0 to 71 units: a length byte, then units taken from a small alphabet (so that
  // names meet again) or, with the length byte's top bit, raw units.
  std::u16string name() {
    const uint8_t head = byte();
    const size_t n = head % 72;
    std::u16string out;
    for (size_t i = 0; i < n; ++i) out.push_back((head & 0x80) != 0 ? raw() : u"ab_Z"[byte() % 4]);
    return out;
  }
  char16_t raw() {
    const uint16_t low = byte();
    return static_cast<char16_t>(low | (byte() << 8));
  }
  std::vector<uint8_t> bytes(size_t n) {
    n = std::min(n, size);
    std::vector<uint8_t> out(data, data + n);
    data += n;
    size -= n;
    return out;
  }
};

int32_t status(uint32_t code) { return static_cast<int32_t>(code); }

// A name the store must take: 1 to 64 units.
bool nameTaken(const std::u16string& name) {
  return !name.empty() && name.size() <= static_cast<size_t>(kItemNameLimit);
}

// The descriptors a read may pass, and whether a length fits each: a single value or array of a
// type with a settled size must be a whole number of values (and exactly `count` of them when it
// gives a count); records and other codes are taken as they come.
struct Descriptor {
  std::array<uint32_t, 3> words;
  int64_t valueSize;  // 0: no settled size
};
const Descriptor kDescriptors[] = {
    {{itemTypeWord(kItemTypeByte, 0), 0, 0}, 1},
    {{itemTypeWord(kItemTypeInt32, 0), 0, 0}, 4},
    {{itemTypeWord(kItemTypeInt32, 1), 0, 0}, 4},
    {{itemTypeWord(kItemTypeInt16, 3, kItemTypeFlagUnsigned), 0, 0}, 2},
    {{itemTypeWord(kItemTypeUInt32, 2), 0, 0}, 4},
    {{itemTypeWord(kItemTypeDouble, 0), 0, 0}, 8},
    {{itemTypeWord(kItemTypeDouble, 2), 0, 0}, 8},
    {{itemTypeWord(kItemTypePointer, 1), 0, 0}, 8},
    {{itemTypeWord(kItemTypeWideText, 0), 0, 0}, 2},
    {{itemTypeWord(kItemTypeCountedText, 4), 0, 0}, 0},
    {{itemTypeWord(kItemTypeBegin, 0), itemTypeWord(kItemTypeInt32, 1), 0}, 0},
};
bool fits(const Descriptor& d, int64_t length, const std::array<uint32_t, 3>& words) {
  if (d.valueSize == 0) return true;
  const int64_t count = words[0] & 0xffffu;
  return length % d.valueSize == 0 && (count == 0 || length == count * d.valueSize);
}

// The model: the streams of the item in order.
using Streams = std::vector<host::ItemStream>;

host::ItemStream* find(Streams& streams, const std::u16string& name) {
  for (host::ItemStream& s : streams)
    if (s.name == name) return &s;
  return nullptr;
}

struct OpenStream {
  ItemStoreStream* stream = nullptr;
  std::u16string name;
  bool writing = false;
  uint64_t position = 0;
};

ItemStoreService* service() {
  static ItemStoreService* store =
      hostLoadService<ItemStoreService>(fuzz::theHost().services(), kHostItemStoreService, nullptr);
  if (store == nullptr) fail("the service could not be loaded");
  return store;
}

// The item's image, through a counting pool; the image of the model must be the same bytes.
std::vector<uint8_t> imageOf(ItemStoreItem* item) {
  fuzz::CountingPool pool;
  int64_t length = -1;
  auto* bytes = static_cast<uint8_t*>(item->memoryImage(item, &length, pool.pool()));
  if (bytes == nullptr || length < 12) fail("an item gave no image");
  std::vector<uint8_t> image(bytes, bytes + length);
  pool.pool()->free(pool.pool(), bytes);
  pool.finish("item image");
  return image;
}

// Every stream of the model reads back whole from the item, and a byte more is refused.
void readAll(ItemStoreService* store, ItemStoreItem* item, const Streams& model) {
  for (const host::ItemStream& s : model) {
    int32_t st = -1;
    ItemStoreStream* in = store->openStream(store, item, s.name.data(),
                                            static_cast<int64_t>(s.name.size()), kStreamRead, &st);
    if (in == nullptr || st != 0) fail("a stream of the model could not be opened");
    if (in->remaining(in) != static_cast<int64_t>(s.bytes.size()))
      fail("remaining is not the size");
    std::vector<uint8_t> back(s.bytes.size());
    if (in->read(in, back.data(), static_cast<int64_t>(back.size()), nullptr, &st) != 0 || st != 0)
      fail("a whole stream could not be read");
    if (back != s.bytes) fail("a stream read back other bytes");
    uint8_t one = 0;
    if (in->read(in, &one, 1, nullptr, nullptr) != status(kItemStatusEndOfStream))
      fail("a read past the end was not refused");
    in->close(in);
  }
}

int rawImage(ItemStoreService* store, const uint8_t* data, size_t size) {
  int32_t st = 0;
  ItemStoreItem* item =
      store->openMemory(store, data, static_cast<int64_t>(size), u"MemStore", 8, 1, &st);
  Streams decoded;
  const bool valid = host::decodeItemImage(data, static_cast<int64_t>(size), decoded);
  if ((item != nullptr) != valid) fail("openMemory and the image reader disagree");
  if (item == nullptr) {
    if (st != status(kItemStatusBadImage)) fail("a refused image gave another status");
    return 0;
  }
  if (imageOf(item) != std::vector<uint8_t>(data, data + size))
    fail("an accepted image did not give back its own bytes");
  readAll(store, item, decoded);
  item->close(item);
  return 0;
}

// The host's store service against a model: stores by the folder their name resolves to, each
// a map of directories, each a map of entries to their committed bytes.
struct StoreName {
  const char* text;
  const char* folder;  // what it resolves to; null: refused
};
const StoreName kStoreNames[] = {{"S", "S"},           {"T", "T"},      {"WORK.S", "S"},
                                 {"work.T", "T"},      {"1x", nullptr}, {"a.b.c", nullptr},
                                 {"NOLIB.S", nullptr}, {"S-1", nullptr}};
const std::string kItemNames[] = {"D",
                                  "E",
                                  "SSMBySc-42",
                                  "ByVXEIS",
                                  "-x",
                                  "a.b",
                                  "..",
                                  "x/y",
                                  "",
                                  std::string(32, 'a'),
                                  std::string(33, 'a'),
                                  "Z_9"};

// Letters, digits, '_' and '-', 1 to 32 characters, not starting with '-'.
bool storeNameTaken(const std::string& name) {
  if (name.empty() || name.size() > 32 || name[0] == '-') return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

using Directory = std::map<std::string, std::vector<uint8_t>>;
using StoreModel = std::map<std::string, std::map<std::string, Directory>>;

struct Handle {
  void* handle = nullptr;
  int32_t kind = 0, mode = 0;
  std::string store, directory, entry;
  std::vector<uint8_t> bytes;  // an entry: what was read, or what is being written
};

int hostStores(Reader& in) {
  static void* const* table = [] {
    // Store folders and their files live in memory.
    if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    return host::hostStoreGroupTable();
  }();
  const auto open = reinterpret_cast<HostStoreOpenFn>(table[kSvcSlotStoreOpen]);
  const auto close = reinterpret_cast<HostStoreCloseFn>(table[kSvcSlotStoreClose]);
  const auto write = reinterpret_cast<HostStoreWriteEntryFn>(table[kSvcSlotStoreWriteEntry]);
  const auto read = reinterpret_cast<HostStoreReadEntryFn>(table[kSvcSlotStoreReadEntry]);
  host::Libraries libraries;
  host::HostStoreScope scope(&libraries);
  StoreModel model;
  std::array<Handle, 4> handles{};
  const int32_t kModes[] = {kHostStoreModeRead, kHostStoreModeUpdate, kHostStoreModeWrite, 3};
  for (int steps = 0; in.more() && steps < 64; ++steps) {
    const uint8_t op = in.byte();
    Handle& slot = handles[(op >> 3) % handles.size()];
    const Handle& parent = handles[(op >> 5) % handles.size()];
    switch (op % 6) {
      case 0:
      case 1:
      case 2: {  // open a store, a directory under a store, an entry under a directory
        const int32_t kind = op % 6 == 0   ? kHostStoreKindStore
                             : op % 6 == 1 ? kHostStoreKindDirectory
                                           : kHostStoreKindEntry;
        const int32_t mode = kModes[in.byte() % 4];
        const uint8_t which = in.byte();
        std::string name;
        const char* folder = nullptr;
        if (kind == kHostStoreKindStore) {
          const StoreName& n = kStoreNames[which % std::size(kStoreNames)];
          name = n.text;
          folder = n.folder;
        } else {
          name = kItemNames[which % std::size(kItemNames)];
        }
        Handle made;
        made.kind = kind;
        made.mode = mode;
        uint32_t expected = 0;
        const bool modeTaken = mode == kHostStoreModeRead || mode == kHostStoreModeWrite ||
                               (mode == kHostStoreModeUpdate && kind == kHostStoreKindStore);
        const int32_t parentKind =
            kind == kHostStoreKindDirectory ? kHostStoreKindStore : kHostStoreKindDirectory;
        if (name.empty() || !modeTaken) {
          expected = kHostStoreBadName;
        } else if (kind == kHostStoreKindStore) {
          if (folder == nullptr) {
            expected = kHostStoreBadName;
          } else {
            made.store = folder;
            const bool exists = model.count(folder) != 0;
            if (mode == kHostStoreModeWrite) {
              model[folder].clear();
            } else if (!exists) {
              expected = kHostStoreNotFound;
            }
          }
        } else if (parent.handle == nullptr || parent.kind != parentKind || !storeNameTaken(name) ||
                   (mode == kHostStoreModeWrite && parent.mode != kHostStoreModeWrite &&
                    parent.mode != kHostStoreModeUpdate)) {
          expected = kHostStoreBadName;
        } else {
          made.store = parent.store;
          const auto store = model.find(parent.store);
          if (kind == kHostStoreKindDirectory) {
            made.directory = name;
            const bool exists = store != model.end() && store->second.count(name) != 0;
            if (mode == kHostStoreModeRead && !exists) expected = kHostStoreNotFound;
            if (mode == kHostStoreModeWrite && store == model.end()) expected = kHostStoreFailed;
            if (mode == kHostStoreModeWrite && store != model.end()) store->second[name];
          } else {
            made.directory = parent.directory;
            made.entry = name;
            const Directory* directory = nullptr;
            if (store != model.end() && store->second.count(parent.directory) != 0)
              directory = &store->second.at(parent.directory);
            if (mode == kHostStoreModeRead) {
              if (directory == nullptr || directory->count(name) == 0)
                expected = kHostStoreNotFound;
              else
                made.bytes = directory->at(name);
            } else if (directory == nullptr) {
              expected = kHostStoreFailed;
            }
          }
        }
        void* handle = reinterpret_cast<void*>(1);
        const int32_t result =
            open(kind == kHostStoreKindStore ? nullptr : parent.handle, &handle, name.data(),
                 static_cast<int32_t>(name.size()), 0, kind, mode, 0);
        if (result != status(expected)) fail("the store service opened or refused the wrong name");
        if ((result == 0) != (handle != nullptr)) fail("an open gave a status and a handle");
        if (result != 0) break;
        if (slot.handle != nullptr) close(slot.handle, 1);
        made.handle = handle;
        slot = std::move(made);
        break;
      }
      case 3: {  // write to an entry
        const std::vector<uint8_t> bytes = in.bytes(in.byte() % 32);
        if (slot.handle == nullptr) break;
        const int32_t result =
            write(slot.handle, "*b", static_cast<int64_t>(bytes.size()), bytes.data());
        const bool taken = slot.kind == kHostStoreKindEntry && slot.mode == kHostStoreModeWrite;
        if (result != (taken ? 0 : status(kHostStoreBadName))) fail("a write went wrong");
        if (taken) slot.bytes.insert(slot.bytes.end(), bytes.begin(), bytes.end());
        break;
      }
      case 4: {  // read an entry's size, then some of its bytes
        const int64_t asked = in.byte() % 40;
        if (slot.handle == nullptr) break;
        const bool taken = slot.kind == kHostStoreKindEntry && slot.mode == kHostStoreModeRead;
        int64_t size = -1;
        if (read(slot.handle, "i", &size, nullptr) != (taken ? 0 : status(kHostStoreBadName)))
          fail("a size read went wrong");
        if (!taken) break;
        if (size != static_cast<int64_t>(slot.bytes.size())) fail("an entry has another size");
        std::vector<uint8_t> buffer(static_cast<size_t>(asked) + 1, 0xA5);
        int64_t length = asked;
        const int32_t result = read(slot.handle, "*b", &length, buffer.data());
        if (asked > size) {
          if (result != status(kHostStoreFailed)) fail("a read past an entry's end was taken");
          break;
        }
        if (result != 0 ||
            !std::equal(slot.bytes.begin(), slot.bytes.begin() + asked, buffer.begin()) ||
            buffer[static_cast<size_t>(asked)] != 0xA5)
          fail("an entry read back other bytes");
        break;
      }
      case 5: {  // close: an entry written takes its bytes with flag 0
        const int32_t flag = (op & 0x80) != 0 ? 1 : 0;
        if (slot.handle == nullptr) break;
        uint32_t expected = 0;
        if (slot.kind == kHostStoreKindEntry && slot.mode == kHostStoreModeWrite && flag == 0) {
          const auto store = model.find(slot.store);
          if (store == model.end() || store->second.count(slot.directory) == 0)
            expected = kHostStoreFailed;  // the directory went with a store written again
          else
            store->second[slot.directory][slot.entry] = slot.bytes;
        }
        if (close(slot.handle, flag) != status(expected)) fail("a close went wrong");
        slot = Handle{};
        break;
      }
    }
  }
  for (Handle& h : handles)
    if (h.handle != nullptr) close(h.handle, 1);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ItemStoreService* store = service();
  uint8_t selector = 0;
  if (!fuzz::takeSelector(data, size, selector)) return 0;
  if ((selector & 1) != 0) return rawImage(store, data, size);
  Reader in{data, size};
  if ((selector & 4) != 0) return hostStores(in);

  int32_t st = 0;
  const std::u16string itemName = in.name();
  const int32_t mode = (selector & 2) != 0 ? kItemCreateMode + 1 : kItemCreateMode;
  ItemStoreItem* item = store->createItem(store, nullptr, itemName.data(),
                                          static_cast<int64_t>(itemName.size()), mode, &st);
  const bool made = nameTaken(itemName) && mode == kItemCreateMode;
  if ((item != nullptr) != made)
    fail("createItem took a name or mode it must refuse, or refused one");
  if (item == nullptr) {
    if (st != status(kHostStatusInvalid)) fail("a refused item gave another status");
    return 0;
  }
  Streams model;
  std::array<OpenStream, 4> open{};
  bool itemOpen = true;
  for (int steps = 0; in.more() && steps < 200; ++steps) {
    const uint8_t op = in.byte();
    OpenStream& slot = open[(op >> 4) % open.size()];
    switch (op % 9) {
      case 0:    // open a stream to write
      case 1: {  // or to read
        if (!itemOpen) break;
        const bool writing = op % 9 == 0;
        const std::u16string name = in.name();
        const int32_t streamMode = (op & 0x40) != 0 ? kStreamWrite + kStreamRead
                                   : writing        ? kStreamWrite
                                                    : kStreamRead;
        ItemStoreStream* s = store->openStream(store, item, name.data(),
                                               static_cast<int64_t>(name.size()), streamMode, &st);
        host::ItemStream* known = find(model, name);
        bool expected =
            nameTaken(name) && (streamMode == kStreamWrite || streamMode == kStreamRead);
        uint32_t why = kHostStatusInvalid;
        if (expected && streamMode == kStreamRead && known == nullptr) {
          expected = false;
          why = kItemStatusNoStream;
        }
        if ((s != nullptr) != expected) fail("openStream opened or refused the wrong stream");
        if (s == nullptr) {
          if (st != status(why)) fail("a refused stream gave another status");
          break;
        }
        if (writing) {
          if (known == nullptr) known = &model.emplace_back(host::ItemStream{name, {}});
          known->bytes.clear();
        }
        if (slot.stream != nullptr) slot.stream->close(slot.stream);
        slot = OpenStream{s, name, writing, 0};
        break;
      }
      case 2: {  // write
        const std::vector<uint8_t> bytes = in.bytes(in.byte() % 48);
        if (slot.stream == nullptr) break;
        const int32_t result =
            slot.stream->write(slot.stream, bytes.data(), static_cast<int64_t>(bytes.size()), &st);
        if (!slot.writing) {
          if (result != status(kHostStatusInvalid)) fail("a write on a read stream was taken");
          break;
        }
        if (result != 0 || st != 0) fail("a write failed");
        host::ItemStream* s = find(model, slot.name);
        s->bytes.insert(s->bytes.end(), bytes.begin(), bytes.end());
        break;
      }
      case 3: {  // read
        const Descriptor& d = kDescriptors[in.byte() % std::size(kDescriptors)];
        const bool withDescriptor = (op & 0x40) == 0;
        const int64_t length = in.byte() % 40;
        if (slot.stream == nullptr) break;
        std::vector<uint8_t> buffer(static_cast<size_t>(length) + 1, 0xA5);
        const int32_t result = slot.stream->read(slot.stream, buffer.data(), length,
                                                 withDescriptor ? d.words.data() : nullptr, &st);
        if (result != st) fail("a read gave two statuses");
        if (slot.writing || (withDescriptor && !fits(d, length, d.words))) {
          if (result != status(kHostStatusInvalid)) fail("a read the store must refuse was taken");
          break;
        }
        const std::vector<uint8_t>& bytes = find(model, slot.name)->bytes;
        if (slot.position + static_cast<uint64_t>(length) > bytes.size()) {
          if (result != status(kItemStatusEndOfStream)) fail("a read past the end was taken");
          break;
        }
        if (result != 0) fail("a read that the bytes allow failed");
        if (!std::equal(buffer.begin(), buffer.begin() + length,
                        bytes.begin() + static_cast<ptrdiff_t>(slot.position)) ||
            buffer[static_cast<size_t>(length)] != 0xA5)
          fail("a read gave other bytes, or more than asked");
        slot.position += static_cast<uint64_t>(length);
        break;
      }
      case 4: {  // what remains
        if (slot.stream == nullptr) break;
        const std::vector<uint8_t>& bytes = find(model, slot.name)->bytes;
        const int64_t expected =
            slot.writing ? static_cast<int64_t>(bytes.size())
                         : static_cast<int64_t>(bytes.size() -
                                                std::min<uint64_t>(slot.position, bytes.size()));
        if (slot.stream->remaining(slot.stream) != expected) fail("remaining is wrong");
        break;
      }
      case 5:  // close a stream
        if (slot.stream == nullptr) break;
        if (slot.stream->close(slot.stream) != 0) fail("a stream did not close");
        slot = OpenStream{};
        break;
      case 6: {  // the image, opened again: the same streams, the same bytes
        if (!itemOpen) break;
        const std::vector<uint8_t> image = imageOf(item);
        if (image != host::encodeItemImage(model)) fail("the image is not the model's");
        ItemStoreItem* again = store->openMemory(
            store, image.data(), static_cast<int64_t>(image.size()), u"MemStore", 8, 1, &st);
        if (again == nullptr) fail("an item's own image was refused");
        readAll(store, again, model);
        if ((op & 0x40) != 0) {  // carry on with the copy
          for (OpenStream& o : open)
            if (o.stream != nullptr) o.stream->close(o.stream), o = OpenStream{};
          item->close(item);
          item = again;
        } else {
          again->close(again);
        }
        break;
      }
      case 7:  // close the item; its open streams keep what they read and write
        if (!itemOpen) break;
        item->close(item);
        itemOpen = false;
        break;
      case 8: {  // an item in memory has no backing file
        if (!itemOpen) break;
        char16_t path[8] = {};
        int64_t length = 8;
        if (item->backingFile(item, path, &length) != 0 || length != 0)
          fail("an item in memory named a backing file");
        break;
      }
    }
  }
  for (OpenStream& o : open)
    if (o.stream != nullptr) o.stream->close(o.stream);
  if (itemOpen) item->close(item);
  // Kinds other than "MemStore" are refused.
  if (store->openMemory(store, data, static_cast<int64_t>(size), u"FileStore", 9, 1, &st) !=
          nullptr ||
      st != status(kHostStatusInvalid))
    fail("an image of another kind was opened");
  return 0;
}
