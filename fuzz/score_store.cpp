// The scoring store's readers. With bit 2 of the first byte clear, the reader of a BY group: the
// input is the stream "ByScoreInfo_S" of an item (first byte even), or a whole item image (first
// byte odd), read with and without the model's dimensions. With bit 2 set, the reader of the
// model record "ModelInfo_S" over a program of fixed symbols. Whatever they declare, the readers
// must allocate no more than the bytes present allow; a record they accept must write back to
// exactly the bytes it was read from, and an accepted group's data window must go in front of
// new data, or be refused, without reading outside what was read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/data/item_image.h"
#include "procs/statespace/stored/by_score_info.h"
#include "procs/statespace/stored/model_info.h"
#include "procs/statespace/stored/stored_window.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace {

ItemStoreService* itemStore() {
  static ItemStoreService* store =
      hostLoadService<ItemStoreService>(fuzz::theHost().services(), kHostItemStoreService, nullptr);
  return store;
}

std::vector<uint8_t> streamBytes(ItemStoreService* store, const ssm::SspByScoreHeader& header) {
  int32_t status = 0;
  ItemStoreItem* item =
      store->createItem(store, nullptr, u"SSMScByInfo", 11, kItemCreateMode, &status);
  if (item == nullptr) std::abort();
  if (ssm::sspWriteByScoreInfo(store, item, header) != 0) {
    std::fprintf(stderr, "a group that was read could not be written\n");
    std::abort();
  }
  fuzz::CountingPool pool;
  int64_t length = 0;
  auto* image = static_cast<uint8_t*>(item->memoryImage(item, &length, pool.pool()));
  item->close(item);
  std::vector<host::ItemStream> streams;
  if (image == nullptr || !host::decodeItemImage(image, length, streams) || streams.size() != 1)
    std::abort();
  pool.pool()->free(pool.pool(), image);
  pool.finish("image");
  return streams[0].bytes;
}

// A program of fixed symbols for the model record: found by exact name, lists grown in
// storage of the program's own.
class FixedProgram {
 public:
  FixedProgram() {
    for (const char* n : {"a", "lv", "lw", "rho", "v", "w", "cyc", "cc", "lvl", "ir", "dl", "e",
                          "y", "x", "t", "dt"}) {
      KinbexSymbol s{};
      s.name = n;
      s.length = static_cast<uint16_t>(std::strlen(n));
      symbols_.push_back(s);
    }
    ops_.findSymbol = [](KinbexProgram* p, const char* name, uint16_t length,
                         int32_t) -> KinbexSymbol* {
      for (KinbexSymbol& s : of(p)->symbols_)
        if (std::string_view(s.name, s.length) == std::string_view(name, length)) return &s;
      return nullptr;
    };
    ops_.listAppend = [](KinbexProgram* p, KinbexSymbolList* list, KinbexSymbol* symbol) {
      auto*& entries = reinterpret_cast<std::vector<KinbexSymbol*>*&>(list->storage);
      if (entries == nullptr) entries = &of(p)->lists_.emplace_back();
      entries->push_back(symbol);
      list->entries = entries->data();
      list->count = static_cast<int32_t>(entries->size());
    };
    program_.ops = &ops_;
  }
  KinbexProgram* program() { return &program_; }
  void clearLists() { lists_.clear(); }

 private:
  static FixedProgram* of(KinbexProgram* p) {
    return reinterpret_cast<FixedProgram*>(reinterpret_cast<char*>(p) -
                                           offsetof(FixedProgram, program_));
  }
  KinbexProgram program_{};
  KinbexProgramOps ops_{};
  std::deque<KinbexSymbol> symbols_;
  std::deque<std::vector<KinbexSymbol*>> lists_;
};

std::vector<uint8_t> modelStreamBytes(ItemStoreService* store, ssm::SspRunModel& run) {
  int32_t status = 0;
  ItemStoreItem* item =
      store->createItem(store, nullptr, u"SSMScModInfo", 12, kItemCreateMode, &status);
  if (item == nullptr) std::abort();
  if (ssm::sspWriteModelInfo(&run, store, item) != 0) {
    std::fprintf(stderr, "a model record that was read could not be written\n");
    std::abort();
  }
  ItemStoreStream* s =
      store->openStream(store, item, ssm::kSspModelInfoStream, 11, kStreamRead, &status);
  if (s == nullptr) std::abort();
  std::vector<uint8_t> out(static_cast<size_t>(s->remaining(s)));
  if (!out.empty() && s->read(s, out.data(), static_cast<int64_t>(out.size()), nullptr, nullptr))
    std::abort();
  s->close(s);
  item->close(item);
  return out;
}

int modelRecord(ItemStoreService* store, const std::vector<uint8_t>& stream) {
  static FixedProgram program;
  const std::vector<uint8_t> image = host::encodeItemImage({{u"ModelInfo_S", stream}});
  int32_t status = 0;
  ItemStoreItem* item = store->openMemory(store, image.data(), static_cast<int64_t>(image.size()),
                                          u"MemStore", 8, 1, &status);
  if (item == nullptr) return 0;
  {
    fuzz::CountingPool pool;
    ssm::SspRunModel run{};
    run.parsePool = pool.pool();
    run.program = program.program();
    const int32_t result = ssm::sspReadModelInfo(&run, store, item);
    // Each family may size its records by the bytes left, and links take a few pointers per
    // stored word: a bounded multiple of the input.
    if (pool.requested() > 64 * static_cast<int64_t>(image.size()) + (1 << 16)) {
      std::fprintf(stderr, "the model reader asked for more than the input holds\n");
      std::abort();
    }
    if (result == 0 && modelStreamBytes(store, run) != stream) {
      std::fprintf(stderr, "a model record read back did not write the bytes it was read from\n");
      std::abort();
    }
    pool.pool()->empty(pool.pool());
    pool.finish("model");
  }
  program.clearLists();
  item->close(item);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ItemStoreService* store = itemStore();
  if (store == nullptr) std::abort();
  if ((data[0] & 2) != 0) return modelRecord(store, std::vector<uint8_t>(data + 1, data + size));
  const bool wholeImage = (data[0] & 1) != 0;
  std::vector<uint8_t> stream(data + 1, data + size);
  const std::vector<uint8_t> image =
      wholeImage ? stream : host::encodeItemImage({{u"ByScoreInfo_S", stream}});
  int32_t status = 0;
  ItemStoreItem* item = store->openMemory(store, image.data(), static_cast<int64_t>(image.size()),
                                          u"MemStore", 8, 1, &status);
  if (item == nullptr) return 0;

  // The dimensions of a small model, and none at all.
  ssm::SspByScoreLimits model;
  model.responseCount = 1;
  model.rowWidth = 2;
  model.parmCount = 2;
  model.stateCount = 2;
  for (const ssm::SspByScoreLimits& limits : {model, ssm::SspByScoreLimits{}}) {
    fuzz::CountingPool pool;
    ssm::SspByScoreHeader header{};
    const int32_t result = ssm::sspReadByScoreInfo(store, item, pool.pool(), limits, header);
    // Per BY value at most its record and two 8-byte minimum blocks beyond its bytes.
    if (pool.requested() > 2 * static_cast<int64_t>(image.size()) + 64) {
      std::fprintf(stderr, "the reader asked for more than the input holds\n");
      std::abort();
    }
    if (result == 0 && !wholeImage && streamBytes(store, header) != stream) {
      std::fprintf(stderr, "a group read back did not write the bytes it was read from\n");
      std::abort();
    }
    if (result == 0) {
      // Two new rows two doubles wide, with and without time values.
      double rows[4] = {1, 2, 3, 4}, times[2] = {0, 1};
      for (int32_t withTimes : {0, 1}) {
        ssm::SspRunData data{};
        data.rowWidth = 2;
        data.rowCount = 2;
        data.rows = rows;
        data.idVariable = withTimes;
        data.timeValues = withTimes != 0 ? times : nullptr;
        int32_t continuation = 0;
        if (ssm::sspPrependStoredWindow(header, data, pool.pool(), &continuation) == 0 &&
            data.rowCount != header.rowCount * (header.timePointCount > 0) + 2) {
          std::fprintf(stderr, "a prepended window lost or gained rows\n");
          std::abort();
        }
      }
    }
    pool.pool()->empty(pool.pool());
    pool.finish("group");
  }
  item->close(item);
  return 0;
}
