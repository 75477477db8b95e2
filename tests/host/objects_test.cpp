// The host objects behind the HostServices table: pools, locks, events, journals, trackers.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "host_fixture.h"

namespace {

using ObjectsTest = HostTest;

TEST_F(ObjectsTest, PoolAllocatesZeroFillsReallocatesAndEmpties) {
  HostPool* pool = services_->createPool(services_, nullptr, nullptr, "TestPool");
  ASSERT_NE(pool, nullptr);
  // Dirty a small block, free it, and take the same size class back zero-filled.
  auto* dirty = static_cast<unsigned char*>(pool->allocate(pool, 40, 0));
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 0xAB, 40);
  pool->free(pool, dirty);
  auto* clean = static_cast<unsigned char*>(pool->allocate(pool, 40, kPoolZeroFill));
  ASSERT_NE(clean, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(clean[i], 0) << i;

  // Growing keeps the contents and zero-fills the new tail when asked.
  for (int i = 0; i < 40; ++i) clean[i] = static_cast<unsigned char>(i);
  auto* grown = static_cast<unsigned char*>(pool->reallocate(pool, clean, 5000, kPoolZeroFill));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(grown[i], i);
  for (int i = 40; i < 5000; ++i) ASSERT_EQ(grown[i], 0) << i;

  // Blocks are 16-byte aligned, large and small alike.
  for (int64_t size : {1, 16, 17, 300, 2048, 2049, 100000}) {
    void* block = pool->allocate(pool, size, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
  }
  EXPECT_EQ(pool->allocate(pool, -1, 0), nullptr);  // a nonsense size is refused, not a crash
  pool->empty(pool);
  EXPECT_NE(pool->allocate(pool, 8, 0), nullptr);  // an emptied pool is still usable
  pool->release(pool);
}

// A block that grows within its own capacity stays where it is; the grown part must still be
// zero when zero-filling is asked, whatever the block's room held before: bytes of an earlier,
// longer use of the same block (a shrink, then a grow) or of a freed block handed out again.
TEST_F(ObjectsTest, PoolZeroFillsWhatABlockGrowsInPlace) {
  HostPool* pool = services_->createPool(services_, nullptr, nullptr, "GrowInPlace");
  ASSERT_NE(pool, nullptr);
  // Shrink then grow: 60 bytes dirty, kept 20, grown back to 60.
  auto* block = static_cast<unsigned char*>(pool->allocate(pool, 60, 0));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xCD, 60);
  auto* shrunk = static_cast<unsigned char*>(pool->reallocate(pool, block, 20, 0));
  ASSERT_NE(shrunk, nullptr);
  auto* grown = static_cast<unsigned char*>(pool->reallocate(pool, shrunk, 60, kPoolZeroFill));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(grown[i], 0xCD) << i;
  for (int i = 20; i < 60; ++i) ASSERT_EQ(grown[i], 0) << i;
  // A freed dirty block taken back small and grown within its size class.
  std::memset(grown, 0xEF, 60);
  pool->free(pool, grown);
  auto* reused = static_cast<unsigned char*>(pool->allocate(pool, 36, 0));
  ASSERT_NE(reused, nullptr);
  for (int i = 0; i < 36; ++i) reused[i] = static_cast<unsigned char>(i);
  auto* again = static_cast<unsigned char*>(pool->reallocate(pool, reused, 64, kPoolZeroFill));
  ASSERT_NE(again, nullptr);
  for (int i = 0; i < 36; ++i) ASSERT_EQ(again[i], i) << i;
  for (int i = 36; i < 64; ++i) ASSERT_EQ(again[i], 0) << i;
  // Without the flag the kept part is still kept.
  auto* plain = static_cast<unsigned char*>(pool->reallocate(pool, again, 50, 0));
  ASSERT_NE(plain, nullptr);
  for (int i = 0; i < 36; ++i) ASSERT_EQ(plain[i], i) << i;
  pool->release(pool);
}

TEST_F(ObjectsTest, LockTryModeRefusesWhileAWriterHoldsIt) {
  HostLock* lock = services_->createLock(services_, nullptr, nullptr, nullptr);
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(lock->acquire(lock, 1, 1), 0);
  std::atomic<int> tryShared{-1}, tryExclusive{-1};
  std::thread other([&] {
    tryShared = lock->acquire(lock, 0, 0);
    tryExclusive = lock->acquire(lock, 1, 0);
  });
  other.join();
  EXPECT_NE(tryShared, 0);
  EXPECT_NE(tryExclusive, 0);
  lock->unlock(lock);

  // Readers share; a writer waits until the last reader leaves.
  ASSERT_EQ(lock->acquire(lock, 0, 1), 0);
  ASSERT_EQ(lock->acquire(lock, 0, 0), 0);
  EXPECT_NE(lock->acquire(lock, 1, 0), 0);
  lock->unlock(lock);
  lock->unlock(lock);
  EXPECT_EQ(lock->acquire(lock, 1, 0), 0);
  lock->unlock(lock);
  lock->release(lock);
}

TEST_F(ObjectsTest, LockKeepsCountersConsistentUnderContention) {
  HostLock* lock = services_->createLock(services_, nullptr, nullptr, nullptr);
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        lock->acquire(lock, 1, 1);
        ++counter;
        lock->unlock(lock);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
  lock->release(lock);
}

TEST_F(ObjectsTest, EventsWaitForAnyOrAllAndTimeOut) {
  HostEvent* a = services_->createEvent(services_, nullptr, nullptr, nullptr);
  HostEvent* b = services_->createEvent(services_, nullptr, nullptr, nullptr);
  HostContext* context = services_->currentContext(services_);
  HostEvent* both[] = {a, b};
  EXPECT_EQ(context->wait(context, 2, both, nullptr, 0, 10), 1);  // nothing signalled yet

  std::thread signaller([&] { a->signal(a, 0); });
  EXPECT_EQ(context->wait(context, 2, both, nullptr, 0, -1), 0);  // any: a is enough
  signaller.join();
  EXPECT_EQ(context->wait(context, 2, both, nullptr, 1, 10), 1);  // all: b is missing

  // An event armed for three signals is signalled by the third.
  b->rearm(b, 3);
  std::thread workers([&] {
    for (int i = 0; i < 3; ++i) b->signal(b, 0);
  });
  EXPECT_EQ(context->wait(context, 1, &b, nullptr, 1, -1), 0);
  workers.join();
  a->release(a);
  b->release(b);
}

struct TrackedThing {
  void* reserved0 = nullptr;
  void* reserved1 = nullptr;
  int* destroyed = nullptr;
};

int64_t destroyTracked(HostTrackerEntry* entry, int64_t, int64_t, int64_t) {
  ++*static_cast<TrackedThing*>(entry->object)->destroyed;
  return 0;
}

TEST_F(ObjectsTest, TrackerCleansUpWhatIsStillRegistered) {
  HostTracker* tracker = services_->createTracker(services_, nullptr, nullptr, "QMOTracker");
  ASSERT_NE(tracker, nullptr);
  ASSERT_EQ(tracker->installCleanup(tracker, 1, destroyTracked), 0);
  int destroyed = 0;
  TrackedThing first{nullptr, nullptr, &destroyed}, second{nullptr, nullptr, &destroyed};
  int32_t status = -1;
  const int64_t h1 = tracker->registerObject(tracker, 0, 1, &first, nullptr, 0, 0, &status);
  const int64_t h2 = tracker->registerObject(tracker, 0, 1, &second, nullptr, 0, 0, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(h1, h2);
  EXPECT_EQ(tracker->unregisterObject(tracker, 0x8000000, h1, nullptr), 0);
  EXPECT_NE(tracker->unregisterObject(tracker, 0x8000000, h1, nullptr), 0);  // not twice
  tracker->release(tracker);
  EXPECT_EQ(destroyed, 1);  // only the object that was still registered
}

TEST_F(ObjectsTest, JournalKeepsPrintedAndReportedMessages) {
  HostMessageSink* journal = services_->createJournal(services_, nullptr, nullptr, "TestJnl");
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(journal->hasMessages(journal), 0);
  auto print = [&](int64_t level, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t status = journal->print(journal, level, format, 0, args);
    va_end(args);
    return status;
  };
  EXPECT_EQ(print(4, u"series %.*S has %d values", 3, u"AIRxx", 144), 0);
  const auto* messages = host::journalMessages(journal);
  ASSERT_NE(messages, nullptr);
  ASSERT_EQ(messages->size(), 1u);
  EXPECT_EQ((*messages)[0].text, u"series AIR has 144 values");
  EXPECT_EQ((*messages)[0].level, 4);
  EXPECT_EQ(journal->hasMessages(journal), 1);
  journal->clear(journal);
  EXPECT_EQ(journal->hasMessages(journal), 0);
  journal->release(journal);
}

}  // namespace
