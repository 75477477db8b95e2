// The scoring store's reader of a BY group: the input is the stream "ByScoreInfo_S" of an item
// (first byte even), or a whole item image (first byte odd), read with and without the model's
// dimensions. Whatever it declares, the reader must allocate no more than the bytes present
// allow; a group it accepts must write back to exactly the bytes it was read from, and its data
// window must go in front of new data, or be refused, without reading outside what was read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "host/item_image.h"
#include "procs/statespace/ssm_by_score_info.h"
#include "procs/statespace/ssm_stored_window.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ItemStoreService* store = itemStore();
  if (store == nullptr) std::abort();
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
