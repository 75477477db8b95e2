// Tests of TextBuffer: the growth rule (4096 or n for an empty buffer, then at least double,
// in 1024-unit steps), contents kept across growth, reserving room, bad lengths and a failed
// growth that keeps the old text.
#include "runtime/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host_fixture.h"
#include "support/tracking_pool.h"

namespace {

class TextBufferTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const unsigned char record[24] = {};
    pool_ = services_->createPool(services_, record, nullptr, "text");
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    pool_->release(pool_);
    HostTest::TearDown();
  }
  HostPool* pool_ = nullptr;
};

TEST_F(TextBufferTest, GrowthFollowsTheRule) {
  // (appended units, capacity after): 5000 on empty -> max(4096, 5000) = 5000 -> 5120;
  // +200 -> max(2*5120, 5120+1024) = 10240; +5040 fits exactly (10240); +1 -> 20480;
  // on a fresh buffer 10 units -> 4096.
  TextBuffer buffer;
  ASSERT_EQ(rtBufferInit(&buffer, pool_), 0);
  EXPECT_EQ(buffer.text, nullptr);
  const std::u16string units(5040, u'x');
  ASSERT_EQ(rtBufferAppend(&buffer, units.data(), 5000), 0);
  EXPECT_EQ(buffer.capacity, 5120);
  ASSERT_EQ(rtBufferAppend(&buffer, units.data(), 200), 0);
  EXPECT_EQ(buffer.capacity, 10240);
  ASSERT_EQ(rtBufferAppend(&buffer, units.data(), 5040), 0);
  EXPECT_EQ(buffer.capacity, 10240);
  EXPECT_EQ(buffer.length, 10240);
  ASSERT_EQ(rtBufferAppend(&buffer, u"y", 1), 0);
  EXPECT_EQ(buffer.capacity, 20480);
  rtBufferRelease(&buffer);

  ASSERT_EQ(rtBufferAppend(&buffer, u"0123456789", 10), 0);
  EXPECT_EQ(buffer.capacity, 4096);
  rtBufferRelease(&buffer);
}

TEST_F(TextBufferTest, KeepsTextAcrossGrowthAndReservesForNull) {
  TextBuffer buffer;
  ASSERT_EQ(rtBufferInit(&buffer, pool_), 0);
  std::u16string expected;
  for (int i = 0; i < 3000; ++i) {
    const char16_t piece[3] = {static_cast<char16_t>(u'a' + i % 26), u'<', u'>'};
    ASSERT_EQ(rtBufferAppend(&buffer, piece, 3), 0);
    expected.append(piece, 3);
  }
  EXPECT_EQ(std::u16string(buffer.text, buffer.length), expected);

  // A null text reserves: the length stays, the room is there.
  const int32_t length = buffer.length;
  ASSERT_EQ(rtBufferAppend(&buffer, nullptr, 50000), 0);
  EXPECT_EQ(buffer.length, length);
  EXPECT_GE(buffer.capacity, length + 50000);
  EXPECT_EQ(std::u16string(buffer.text, buffer.length), expected);

  rtBufferRelease(&buffer);
  EXPECT_EQ(buffer.text, nullptr);
  EXPECT_EQ(buffer.length, 0);
  EXPECT_EQ(buffer.capacity, 0);
}

TEST_F(TextBufferTest, BadLengthsAndFailedGrowth) {
  test_support::TrackingPool budget(pool_, 1);
  TextBuffer buffer;
  ASSERT_EQ(rtBufferInit(&buffer, budget.pool()), 0);
  EXPECT_EQ(rtBufferAppend(&buffer, u"abc", -1), kRtBufferBadArgument);
  ASSERT_EQ(rtBufferAppend(&buffer, u"abc", 3), 0);
  const char16_t* before = buffer.text;

  const std::u16string big(5000, u'z');
  EXPECT_EQ(rtBufferAppend(&buffer, big.data(), 5000), kRtBufferNoMemory);
  EXPECT_EQ(buffer.text, before);
  EXPECT_EQ(buffer.length, 3);
  EXPECT_EQ(buffer.capacity, 4096);
  EXPECT_EQ(std::u16string(buffer.text, 3), u"abc");
  // Past the 32-bit length limit nothing is asked of the pool.
  EXPECT_EQ(rtBufferAppend(&buffer, nullptr, int64_t{1} << 31), kRtBufferNoMemory);

  TextBuffer noPool;
  ASSERT_EQ(rtBufferInit(&noPool, nullptr), 0);
  EXPECT_EQ(rtBufferAppend(&noPool, u"a", 1), kRtBufferNoMemory);
  EXPECT_EQ(rtBufferAppend(nullptr, u"a", 1), kRtBufferBadArgument);
  rtBufferRelease(&buffer);
}

}  // namespace
