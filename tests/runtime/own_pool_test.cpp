// An extension's object in a pool of its own: made zero-filled in a live pool, and on either
// failure (no pool, no block) nothing left behind and the no-memory status reported.
#include "runtime/own_pool.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "tidemark/host/creation_records.h"

namespace {

struct Record {
  int64_t words[6];
  double value;
};

// A pool that can be told to refuse every block, and counts its releases.
struct RefusingPool {
  HostPool table{};
  int releases = 0;
};

RefusingPool* theRefusingPool = nullptr;

HostPool* createRefusingPool(HostServices*, const void*, void*, const char*) {
  theRefusingPool->table.allocate = [](HostPool*, int64_t, uint32_t) -> void* { return nullptr; };
  theRefusingPool->table.release = [](HostPool*) { ++theRefusingPool->releases; };
  return &theRefusingPool->table;
}

class OwnPoolTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const HostJournalAttributes record = hostJournalAttributes();
    journal_ = services_->createJournal(services_, &record, nullptr, "own pool test");
    ASSERT_NE(journal_, nullptr);
  }
  void TearDown() override {
    journal_->release(journal_);
    HostTest::TearDown();
  }
  HostMessageSink* journal_ = nullptr;
};

TEST_F(OwnPoolTest, MakesAZeroFilledObjectThatThePoolFrees) {
  HostPool* pool = nullptr;
  auto* record = rtCreateInOwnPool<Record>(services_, "own pool", journal_, &pool);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(pool, nullptr);
  for (int64_t word : record->words) EXPECT_EQ(word, 0);
  EXPECT_EQ(record->value, 0.0);
  pool->release(pool);  // frees the record with it (the sanitizer build checks for a leak)
  EXPECT_EQ(journal_->hasMessages(journal_), 0);
}

TEST_F(OwnPoolTest, FailuresLeaveNothingBehindAndReportNoMemory) {
  // No pool at all.
  HostServices noPools = *services_;
  noPools.createPool = [](HostServices*, const void*, void*, const char*) -> HostPool* {
    return nullptr;
  };
  HostPool* pool = reinterpret_cast<HostPool*>(this);
  EXPECT_EQ(rtCreateInOwnPool<Record>(&noPools, "own pool", journal_, &pool), nullptr);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(journal_->hasMessages(journal_), 1);

  // A pool that gives no block: released again, the caller sees no pool.
  RefusingPool refusing;
  theRefusingPool = &refusing;
  HostServices refusingPools = *services_;
  refusingPools.createPool = createRefusingPool;
  EXPECT_EQ(rtCreateInOwnPool<Record>(&refusingPools, "own pool", nullptr, &pool), nullptr);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(refusing.releases, 1);
  theRefusingPool = nullptr;

  EXPECT_EQ(rtCreateInOwnPool<Record>(nullptr, "own pool", nullptr, &pool), nullptr);
}

}  // namespace
