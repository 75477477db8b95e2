// Tests of NamedRecordTable: names kept to 32 units, rows appended in order with copies of the
// records, the visitor's verdicts (mark, remove, leave, stop), clearing, and running out of
// memory with and without a recovery point.
#include "runtime/named_record_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "support/tracking_pool.h"

namespace {

struct Timing {
  int32_t phase;
  double seconds;
};

class NamedRecordTableTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const unsigned char record[24] = {};
    pool_ = services_->createPool(services_, record, nullptr, "tables");
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    pool_->release(pool_);
    HostTest::TearDown();
  }
  std::vector<int32_t> phases(NamedRecordTable& table) {
    std::vector<int32_t> seen;
    rtTableForEach(
        &table,
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          static_cast<std::vector<int32_t>*>(argument)->push_back(
              static_cast<Timing*>(record)->phase);
          return kRtVisitUnchanged;
        },
        &seen);
    return seen;
  }
  HostPool* pool_ = nullptr;
};

TEST_F(NamedRecordTableTest, KeepsAtMost32UnitsOfTheName) {
  NamedRecordTable table;
  const std::u16string forty(40, u'N');
  ASSERT_EQ(rtTableInit(&table, pool_, sizeof(Timing), forty.c_str(), 40), 0);
  EXPECT_EQ(table.nameLength, 32);
  EXPECT_EQ(std::u16string(table.name, 32), forty.substr(0, 32));

  ASSERT_EQ(rtTableInit(&table, pool_, sizeof(Timing), u"StatusLog", -1), 0);
  EXPECT_EQ(std::u16string(table.name, table.nameLength), u"StatusLog");
  EXPECT_EQ(table.rowCount, 0);
  EXPECT_EQ(table.recordSize, static_cast<int32_t>(sizeof(Timing)));
}

TEST_F(NamedRecordTableTest, AppendsCopiesInOrderWithMarkZero) {
  NamedRecordTable table;
  ASSERT_EQ(rtTableInit(&table, pool_, sizeof(Timing), nullptr, 0), 0);
  Timing timing{1, 0.5};
  ASSERT_EQ(rtTableAddRow(&table, &timing, 0), 0);
  timing = {2, 1.5};  // the table holds its own copy
  ASSERT_EQ(rtTableAddRow(&table, &timing, 0), 0);
  ASSERT_EQ(rtTableAddRow(&table, nullptr, 0), 0);  // a zero-filled row
  EXPECT_EQ(table.rowCount, 3);
  EXPECT_EQ(phases(table), (std::vector<int32_t>{1, 2, 0}));

  auto* first = reinterpret_cast<NamedRecordRow*>(table.rows.next);
  EXPECT_EQ(first->mark, 0);
  EXPECT_EQ(static_cast<Timing*>(first->record)->seconds, 0.5);
  EXPECT_EQ(rtTableRowOf(first->record), first);
  // Circular: the last row leads back to the head.
  EXPECT_EQ(table.rows.previous->next, &table.rows);
}

TEST_F(NamedRecordTableTest, VisitorVerdictsMarkRemoveLeaveAndStop) {
  NamedRecordTable table;
  ASSERT_EQ(rtTableInit(&table, pool_, sizeof(Timing), nullptr, 0), 0);
  for (int32_t phase = 1; phase <= 5; ++phase) {
    const Timing timing{phase, 0.0};
    ASSERT_EQ(rtTableAddRow(&table, &timing, 0), 0);
  }
  // Phase 1 marked 7, phase 2 removed, phase 3 left, phase 4 stops the walk: 5 is not seen.
  std::vector<int32_t> visited;
  ASSERT_EQ(rtTableForEach(
                &table,
                [](NamedRecordTable*, void* argument, void* record) -> int32_t {
                  const int32_t phase = static_cast<Timing*>(record)->phase;
                  static_cast<std::vector<int32_t>*>(argument)->push_back(phase);
                  switch (phase) {
                    case 1:
                      return 7;
                    case 2:
                      return kRtVisitRemove;
                    case 3:
                      return kRtVisitUnchanged;
                    default:
                      return kRtVisitStop;
                  }
                },
                &visited),
            0);
  EXPECT_EQ(visited, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(table.rowCount, 4);
  EXPECT_EQ(phases(table), (std::vector<int32_t>{1, 3, 4, 5}));
  auto* first = reinterpret_cast<NamedRecordRow*>(table.rows.next);
  auto* second = reinterpret_cast<NamedRecordRow*>(first->links.next);
  EXPECT_EQ(first->mark, 7);
  EXPECT_EQ(second->mark, 0);
}

TEST_F(NamedRecordTableTest, RemovingEveryRowEmptiesTheTable) {
  test_support::TrackingPool counting(pool_);
  NamedRecordTable table;
  ASSERT_EQ(rtTableInit(&table, counting.pool(), sizeof(Timing), nullptr, 0), 0);
  for (int32_t phase = 0; phase < 4; ++phase) ASSERT_EQ(rtTableAddRow(&table, nullptr, 0), 0);
  ASSERT_EQ(
      rtTableForEach(
          &table, [](NamedRecordTable*, void*, void*) { return int32_t{kRtVisitRemove}; }, nullptr),
      0);
  EXPECT_EQ(table.rowCount, 0);
  EXPECT_EQ(table.rows.next, &table.rows);
  EXPECT_EQ(table.rows.previous, &table.rows);
  EXPECT_EQ(counting.frees(), 4);  // every removed row went back to the pool
  // The emptied table takes rows again.
  const Timing timing{9, 0.0};
  ASSERT_EQ(rtTableAddRow(&table, &timing, 0), 0);
  EXPECT_EQ(phases(table), (std::vector<int32_t>{9}));
}

TEST_F(NamedRecordTableTest, ClearAndUninitialisedTables) {
  NamedRecordTable table;
  ASSERT_EQ(rtTableInit(&table, pool_, sizeof(Timing), nullptr, 0), 0);
  ASSERT_EQ(rtTableAddRow(&table, nullptr, 0), 0);
  rtTableClear(&table);
  EXPECT_EQ(table.rowCount, 0);
  EXPECT_TRUE(phases(table).empty());

  NamedRecordTable bare;
  EXPECT_EQ(rtTableInit(&bare, nullptr, 8, nullptr, 0), kRtTableNoPool);
  EXPECT_EQ(rtTableAddRow(&bare, nullptr, 0), kRtTableNoPool);
  EXPECT_EQ(rtTableForEach(
                &bare, [](NamedRecordTable*, void*, void*) { return int32_t{0}; }, nullptr),
            kRtTableNoPool);
  rtTableClear(&bare);  // harmless
  EXPECT_EQ(rtTableInit(&bare, pool_, -1, nullptr, 0), kRtTableNoMemory);
}

TEST_F(NamedRecordTableTest, NoMemoryGivesMinusOneOrUnwindsToTheRecoveryPoint) {
  test_support::TrackingPool budget(pool_, 1);
  NamedRecordTable table;
  ASSERT_EQ(rtTableInit(&table, budget.pool(), sizeof(Timing), nullptr, 0), 0);
  ASSERT_EQ(rtTableAddRow(&table, nullptr, 1), 0);  // spends the budget
  // Without a recovery point, or without the unwind flag, the add reports -1.
  EXPECT_EQ(rtTableAddRow(&table, nullptr, 1), kRtTableNoMemory);

  bool reachedAfterAdd = false;
  int32_t inside = 0;
  const int32_t status = rtTableRunWithRecovery(&table, [&] {
    inside = rtTableAddRow(&table, nullptr, 0);  // no unwind flag: a status
    rtTableAddRow(&table, nullptr, 1);           // unwinds
    reachedAfterAdd = true;
  });
  EXPECT_EQ(inside, kRtTableNoMemory);
  EXPECT_EQ(status, kRtTableNoMemory);
  EXPECT_FALSE(reachedAfterAdd);
  EXPECT_EQ(table.rowCount, 1);
  EXPECT_EQ(table.recoveryPoint, nullptr);  // restored on the way out

  budget.setBudget(-1);
  EXPECT_EQ(rtTableRunWithRecovery(&table, [&] { rtTableAddRow(&table, nullptr, 1); }), 0);
  EXPECT_EQ(table.rowCount, 2);
}

}  // namespace
