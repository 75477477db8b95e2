// A host with the item store, a WORK library whose stores the host's store service resolves,
// pools, and a BY-group header to store: what the scoring-store tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "host/platform/host_impl.h"
#include "host/data/item_store_folders.h"
#include "procs/statespace/stored/by_score_info.h"
#include "procs/statespace/stored/scoring_store.h"
#include "runtime/host_binding.h"

// Sets up a fresh host for each test and supplies the pieces a store test combines: open stores,
// filled BY groups, read limits and item images. SetUp creates the host, binds it, loads the item
// store and copies the store entry points into storeHost_, which openStore then hands to each
// store along with pool_. A test usually fills a Group, derives limits from its header, and writes
// or reads it through a store. The header only borrows the group's memory, so the Group has to
// outlive each use of its header.
class ScoreStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    services_ = host_->services();
    rtBindHost(services_);
    items_ = static_cast<ItemStoreService*>(
        services_->loadExtension(services_, u"vxmarrow", 8, host_->consoleSink()));
    // A fatal assertion here leaves SetUp early with pool_ still null, and TearDown runs all the
    // same, hence its null checks.
    ASSERT_NE(items_, nullptr);
    pool_ = host::createPool("score");
    void* const* table = host::hostStoreGroupTable();
    // The table holds untyped pointers, so the compiler cannot catch a slot cast to the wrong
    // function type; slot and type must be paired by hand.
    storeHost_.open = reinterpret_cast<HostStoreOpenFn>(table[kSvcSlotStoreOpen]);
    storeHost_.close = reinterpret_cast<HostStoreCloseFn>(table[kSvcSlotStoreClose]);
    storeHost_.writeEntry = reinterpret_cast<HostStoreWriteEntryFn>(table[kSvcSlotStoreWriteEntry]);
    storeHost_.readEntry = reinterpret_cast<HostStoreReadEntryFn>(table[kSvcSlotStoreReadEntry]);
    storeHost_.services = services_;
  }
  void TearDown() override {
    // The item store and the pool go back while the host is still bound and alive; host_ itself is
    // destroyed only after TearDown.
    if (items_ != nullptr) items_->release(items_);
    if (pool_ != nullptr) pool_->release(pool_);
    rtBindHost(nullptr);
  }

  ssm::SspScoreStore openStore(const std::string& name, int32_t mode) {
    ssm::SspScoreStore store;
    store.pool = pool_;
    store.host = storeHost_;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed open is
    // recorded and the store is still returned.
    EXPECT_EQ(storeHost_.open(nullptr, &store.handle, name.data(),
                              static_cast<int32_t>(name.size()), 0, kHostStoreKindStore, mode, 0),
              0);
    return store;
  }

  // A group of two responses, three columns per row, four rows with time values, two
  // parameters and a filter state of two states and one augmented column.
  struct Group {
    // The header points into these vectors and strings, so a copied Group would still refer to the
    // original's memory.
    std::vector<ssm::SspByValue> values;
    std::vector<double> rows, times, parms, block;
    std::string text, formatted;
    ssm::SspByScoreHeader header{};
  };
  static void fill(Group& g, const std::string& region, double year, int32_t augmented = 1) {
    g.text = region;
    g.formatted = region + "/" + std::to_string(static_cast<int>(year));
    g.values.assign(2, ssm::SspByValue{});
    // An empty region becomes a null text of length 0, not a pointer to an empty string.
    g.values[0].text = g.text.empty() ? nullptr : g.text.data();
    g.values[0].textLength = static_cast<int32_t>(g.text.size());
    g.values[0].formatted = g.formatted.data();
    g.values[0].formattedLength = static_cast<int32_t>(g.formatted.size());
    g.values[1].number = year;
    g.rows.resize(12);
    // Twelve values make four rows of three; for year 1951 they run from 1951.0 to 1953.75 in
    // exact quarters, so equality checks hold.
    for (size_t i = 0; i < g.rows.size(); ++i) g.rows[i] = year + 0.25 * static_cast<double>(i);
    g.times = {1.0, 2.0, 3.0, 4.0};
    g.parms = {0.5, -1.25};
    g.block.resize(static_cast<size_t>(ssm::sspFilterBlockSize(2, augmented)));
    for (size_t i = 0; i < g.block.size(); ++i) g.block[i] = 1.0 / static_cast<double>(i + 1);
    ssm::SspByScoreHeader& h = g.header;
    h = ssm::SspByScoreHeader{};
    h.responseCount = 2;
    h.rowWidth = 3;
    h.timePointCount = 4;
    h.byValueCount = 2;
    h.byValues = g.values.data();
    std::memcpy(h.carried24, "carried!", 8);
    h.baseTime = 1870.0;
    h.rowCount = 4;
    h.rows = g.rows.data();
    h.hasTimeValues = 1;
    h.timeValues = g.times.data();
    h.parmCount = 2;
    h.parmValues = g.parms.data();
    h.filter.stateCount = 2;
    h.filter.augmentedCount = augmented;
    h.filter.blockSize = static_cast<int32_t>(g.block.size());
    h.filter.diffuseCount = 1;
    h.filter.extraWord = 7;
    h.filter.block = g.block.data();
  }
  static ssm::SspByScoreLimits limitsOf(const ssm::SspByScoreHeader& h) {
    ssm::SspByScoreLimits l;
    l.responseCount = h.responseCount;
    l.rowWidth = h.rowWidth;
    l.parmCount = h.parmCount;
    l.stateCount = h.filter.stateCount;
    l.augmentedCount = h.filter.augmentedCount;
    l.byValueCount = h.byValueCount;
    return l;
  }

  // The image of an item holding the header's stream.
  std::vector<uint8_t> imageOf(const ssm::SspByScoreHeader& h) {
    int32_t status = 0;
    // The item is not closed here, since sspItemBytes closes the item it is given; the bytes it
    // returns belong to the pool and are freed after copying.
    ItemStoreItem* item =
        items_->createItem(items_, nullptr, u"SSMScByInfo", 11, kItemCreateMode, &status);
    EXPECT_EQ(ssm::sspWriteByScoreInfo(items_, item, h), 0);
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    EXPECT_EQ(ssm::sspItemBytes(storeHost_, pool_, item, &bytes, &length), 0);
    std::vector<uint8_t> out(bytes, bytes + length);
    pool_->free(pool_, bytes);
    return out;
  }
  ItemStoreItem* itemOver(const std::vector<uint8_t>& image) {
    ItemStoreItem* item = nullptr;
    EXPECT_EQ(ssm::sspOpenMemStore(storeHost_, items_, image.data(),
                                   static_cast<int64_t>(image.size()), &item),
              0);
    return item;
  }

  std::unique_ptr<host::Host> host_;
  HostServices* services_ = nullptr;
  ItemStoreService* items_ = nullptr;
  HostPool* pool_ = nullptr;
  // Declared before scope_, which keeps its address, so the libraries are built first and
  // destroyed after it.
  host::Libraries libraries_;
  host::HostStoreScope scope_{&libraries_};
  ssm::SspStoreHost storeHost_;
};
