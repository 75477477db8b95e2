// Tests of value records: referring to and copying a source's data by mode, the value words
// each type keeps, storage sized by capacity (or count), bad modes, the blocks of 100 records
// and no memory.
#include "runtime/value_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/host_fixture.h"
#include "support/tracking_pool.h"

namespace {

class ValueRecordTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const unsigned char record[24] = {};
    pool_ = services_->createPool(services_, record, nullptr, "values");
    ASSERT_NE(pool_, nullptr);
    owner_.pool = pool_;
  }
  void TearDown() override {
    pool_->release(pool_);
    HostTest::TearDown();
  }
  HostPool* pool_ = nullptr;
  ValueRecordOwner owner_{};
};

// A type-14 source: three value words and 2 elements of 16 bytes (4 doubles).
struct MatrixSource {
  double data[4] = {1.0, 2.0, 3.0, 4.0};
  ValueRecord record{14, 2, 2, 0, {11, 22, 33, 0}};
  MatrixSource() { record.words[3] = reinterpret_cast<uintptr_t>(data); }
};

TEST_F(ValueRecordTest, ElementWidthsAndDataWords) {
  struct Case {
    int32_t type, width, dataWord;
  } cases[] = {{1, 0, -1}, {2, 0, -1},  {3, 0, -1}, {4, 2, 0},   {5, 4, 0},   {6, 0, -1},
               {7, 8, 0},  {8, 66, 0},  {9, 16, 1}, {10, 0, -1}, {11, 16, 1}, {12, 8, 0},
               {13, 8, 0}, {14, 16, 3}, {15, 1, 0}, {16, 2, 0},  {0, 0, -1},  {17, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(rtValueElementWidth(c.type), c.width) << "type " << c.type;
    EXPECT_EQ(rtValueDataWord(c.type), c.dataWord) << "type " << c.type;
  }
}

TEST_F(ValueRecordTest, ReferModeSharesTheSourceData) {
  MatrixSource source;
  ValueRecord* made = nullptr;
  ASSERT_EQ(rtCreateVarRecord(&owner_, kRtValueReferData, &source.record, &made), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->type, 14);
  EXPECT_EQ(made->count, 2);
  EXPECT_EQ(made->capacity, 2);
  EXPECT_EQ(rtValueData(made), source.data);
  EXPECT_EQ(made->words[0], 11u);
  EXPECT_EQ(made->words[1], 22u);
  EXPECT_EQ(made->words[2], 33u);
}

TEST_F(ValueRecordTest, CopyWithStorageMakesAnIndependentCopy) {
  MatrixSource source;
  ValueRecord* made = nullptr;
  ASSERT_EQ(
      rtCreateVarRecord(&owner_, kRtValueAllocStorage | kRtValueCopyData, &source.record, &made),
      0);
  auto* data = static_cast<double*>(rtValueData(made));
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data, source.data);
  EXPECT_EQ(std::memcmp(data, source.data, sizeof source.data), 0);
  EXPECT_EQ(made->words[0], 11u);
  EXPECT_EQ(made->words[2], 33u);
  source.data[0] = -1.0;
  EXPECT_EQ(data[0], 1.0);
}

TEST_F(ValueRecordTest, StorageOnlySizesByCapacityOrCount) {
  // Type 7 (8-byte elements) with capacity 0: the capacity becomes the count, 3; the storage
  // holds 3 elements and nothing is copied.
  double values[3] = {5.0, 6.0, 7.0};
  ValueRecord source{7, 3, 0, 0, {reinterpret_cast<uintptr_t>(values), 0, 0, 0}};
  ValueRecord* made = nullptr;
  ASSERT_EQ(rtCreateVarRecord(&owner_, kRtValueAllocStorage, &source, &made), 0);
  EXPECT_EQ(made->capacity, 3);
  auto* data = static_cast<double*>(rtValueData(made));
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data, values);
  data[2] = 1.0;  // the storage holds three elements

  // Type 9 (one value word, then the pointer): storage without copying leaves the word 0.
  ValueRecord pairs{9, 1, 4, 0, {99, reinterpret_cast<uintptr_t>(values), 0, 0}};
  ASSERT_EQ(rtCreateVarRecord(&owner_, kRtValueAllocStorage, &pairs, &made), 0);
  EXPECT_EQ(made->words[0], 0u);
  EXPECT_EQ(made->capacity, 4);
  ASSERT_EQ(rtCreateVarRecord(&owner_, kRtValueReferData, &pairs, &made), 0);
  EXPECT_EQ(made->words[0], 99u);
  EXPECT_EQ(rtValueData(made), values);
}

TEST_F(ValueRecordTest, InRecordValuesCopiedWithCopyOrRefer) {
  ValueRecord integer{1, 1, 0, 0, {0x12345678u, 0, 0, 0}};
  ValueRecord wide{3, 1, 0, 0, {0x1122334455667788ull, 0, 0, 0}};
  ValueRecord* made = nullptr;
  ASSERT_EQ(rtCreateVarRecord(&owner_, kRtValueCopyData, &integer, &made), 0);
  EXPECT_EQ(made->words[0], 0x12345678u);
  ASSERT_EQ(rtCreateVarRecord(&owner_, kRtValueReferData, &wide, &made), 0);
  EXPECT_EQ(made->words[0], 0x1122334455667788ull);
  ASSERT_EQ(rtCreateVarRecord(&owner_, kRtValueAllocStorage, &wide, &made), 0);
  EXPECT_EQ(made->words[0], 0u);  // storage alone copies no value
}

TEST_F(ValueRecordTest, RefusesBadRequests) {
  MatrixSource source;
  ValueRecord* made = nullptr;
  EXPECT_EQ(
      rtCreateVarRecord(&owner_, kRtValueReferData | kRtValueAllocStorage, &source.record, &made),
      kRtValueBadRequest);
  EXPECT_EQ(rtCreateVarRecord(&owner_, kRtValueReferData, nullptr, &made), kRtValueBadRequest);
  EXPECT_EQ(rtCreateVarRecord(nullptr, kRtValueReferData, &source.record, &made),
            kRtValueBadRequest);
  // Storage smaller than what is counted, and data to copy that is not there.
  ValueRecord tooSmall{7, 5, 2, 0, {0, 0, 0, 0}};
  EXPECT_EQ(rtCreateVarRecord(&owner_, kRtValueAllocStorage, &tooSmall, &made), kRtValueBadRequest);
  ValueRecord noData{7, 2, 2, 0, {0, 0, 0, 0}};
  EXPECT_EQ(rtCreateVarRecord(&owner_, kRtValueAllocStorage | kRtValueCopyData, &noData, &made),
            kRtValueBadRequest);
  EXPECT_EQ(owner_.nextRecord, nullptr);  // nothing was taken
}

TEST_F(ValueRecordTest, RecordsComeFromBlocksOf100) {
  test_support::TrackingPool budget(pool_, 1);
  ValueRecordOwner owner{budget.pool(), 0, 0, nullptr};
  ValueRecord source{2, 0, 0, 0, {0, 0, 0, 0}};
  ValueRecord* made[100] = {};
  for (ValueRecord*& record : made)
    ASSERT_EQ(rtCreateVarRecord(&owner, kRtValueCopyData, &source, &record), 0);
  for (int i = 1; i < 100; ++i) EXPECT_EQ(made[i], made[0] + i);  // one block
  EXPECT_EQ(owner.recordsLeft, 0);
  // The 101st needs a new block, which the spent pool cannot give.
  ValueRecord* extra = nullptr;
  EXPECT_EQ(rtCreateVarRecord(&owner, kRtValueCopyData, &source, &extra), kRtValueNoMemory);

  // Storage that cannot be had leaves the record free for the next request.
  budget.setBudget(1);  // the block only
  double values[2] = {1.0, 2.0};
  ValueRecord array{7, 2, 2, 0, {reinterpret_cast<uintptr_t>(values), 0, 0, 0}};
  EXPECT_EQ(rtCreateVarRecord(&owner, kRtValueAllocStorage, &array, &extra), kRtValueNoMemory);
  EXPECT_EQ(owner.recordsLeft, 100);
  ASSERT_EQ(rtCreateVarRecord(&owner, kRtValueReferData, &array, &extra), 0);
  EXPECT_EQ(owner.recordsLeft, 99);
}

}  // namespace
