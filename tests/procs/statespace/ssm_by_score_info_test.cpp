// The stream of a BY group in the scoring store: written, read and written again byte for byte,
// images without pointer values or padding, the edge cases of empty parts, and stored counts
// refused against the model's dimensions and the bytes present before anything is allocated.
#include <algorithm>

#include "host/data/item_image.h"
#include "ssm_score_store_fixture.h"

namespace {

using ssm::SspByScoreHeader;

// A pool that remembers the largest block asked of it.
struct WatchedPool {
  // Must stay the first member: the pool functions receive a pointer to table and cast it back to
  // the WatchedPool around it, which holds only while both share one address.
  HostPool table{};
  HostPool* real = nullptr;
  int64_t largest = 0;
  static void* allocate(HostPool* pool, int64_t size, uint32_t flags) {
    auto* self = reinterpret_cast<WatchedPool*>(pool);
    // Recorded before the real pool is asked, so a request that it refuses still counts.
    self->largest = std::max(self->largest, size);
    return self->real->allocate(self->real, size, flags);
  }
  static void free(HostPool* pool, void* block) {
    auto* self = reinterpret_cast<WatchedPool*>(pool);
    self->real->free(self->real, block);
  }
  explicit WatchedPool(HostPool* pool) : real(pool) {
    table.allocate = allocate;
    table.free = free;
  }
};

// The helpers take an image apart, let a test change raw stream bytes, and wrap them up again, so
// the reader meets damage that the writer would not produce.
class ByScoreInfoTest : public ScoreStoreTest {
 protected:
  // The stream's bytes inside an item image, and an image made from changed stream bytes.
  static std::vector<uint8_t> streamOf(const std::vector<uint8_t>& image) {
    std::vector<host::ItemStream> streams;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. If decoding
    // yields no stream, at(0) throws and the test fails there.
    EXPECT_TRUE(host::decodeItemImage(image.data(), static_cast<int64_t>(image.size()), streams));
    return streams.at(0).bytes;
  }
  static std::vector<uint8_t> imageWith(std::vector<uint8_t> bytes) {
    return host::encodeItemImage({{u"ByScoreInfo_S", std::move(bytes)}});
  }
  int32_t readBack(const std::vector<uint8_t>& image, const ssm::SspByScoreLimits& limits,
                   SspByScoreHeader& out, HostPool* pool = nullptr) {
    ItemStoreItem* item = itemOver(image);
    // -99 differs from both 0 and the reader's -1, so an item that did not open cannot pass as a
    // refused stream.
    if (item == nullptr) return -99;
    const int32_t status =
        ssm::sspReadByScoreInfo(items_, item, pool != nullptr ? pool : pool_, limits, out);
    // The item is closed before the caller looks at out, so whatever the header points to has to
    // outlive the item.
    item->close(item);
    return status;
  }
};

TEST_F(ByScoreInfoTest, AGroupWrittenReadAndWrittenAgainGivesTheSameBytes) {
  // 0 leaves the augmented parts out altogether; 1 and 3 give packed triangles of 1 and 6 doubles,
  // so a wrong triangle size shows up with 3.
  for (int32_t augmented : {0, 1, 3}) {
    Group g;
    fill(g, "North", 1951.0, augmented);
    const std::vector<uint8_t> first = imageOf(g.header);
    SspByScoreHeader back{};
    ASSERT_EQ(readBack(first, limitsOf(g.header), back), 0) << augmented;
    EXPECT_EQ(imageOf(back), first) << augmented;

    ASSERT_EQ(back.byValueCount, 2);
    // The lengths are given explicitly, so these comparisons do not depend on a terminating zero
    // after the text.
    EXPECT_EQ(std::string(back.byValues[0].text, 5), "North");
    EXPECT_EQ(std::string(back.byValues[0].formatted, 10), "North/1951");
    EXPECT_EQ(back.byValues[1].text, nullptr);
    EXPECT_EQ(back.byValues[1].number, 1951.0);
    EXPECT_EQ(std::vector<double>(back.rows, back.rows + 12), g.rows);
    EXPECT_EQ(std::vector<double>(back.timeValues, back.timeValues + 4), g.times);
    EXPECT_EQ(back.baseTime, 1870.0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.carried24), 8), "carried!");
    EXPECT_EQ(back.filter.extraWord, 7);
    // The filter state's parts point into its block in their order.
    const ssm::SspFilterState& f = back.filter;
    // With a = 2 and c = 3 the parts start at doubles 2, 5, 11, 14, 20 and 23, symmetric matrices
    // taking n(n + 1) / 2 each. With c = 0 the block ends after 2 + 3 = 5.
    const int64_t a = 2, c = augmented;
    EXPECT_EQ(f.stateCovariance, f.block + a);
    if (c == 0) {
      EXPECT_EQ(f.crossBlock, nullptr);
      EXPECT_EQ(f.augmentedVector, nullptr);
      EXPECT_EQ(f.secondAugCovariance, nullptr);
    } else {
      EXPECT_EQ(f.crossBlock, f.stateCovariance + a * (a + 1) / 2);
      EXPECT_EQ(f.augmentedVector, f.crossBlock + a * c);
      EXPECT_EQ(f.augmentedCovariance, f.augmentedVector + c);
      EXPECT_EQ(f.secondAugVector, f.augmentedCovariance + c * (c + 1) / 2);
      EXPECT_EQ(f.secondAugCovariance, f.secondAugVector + c);
      // Ties the end of the last part to blockSize: for c = 3, 23 + 6 = 29 doubles, with no gap
      // and nothing left over.
      EXPECT_EQ(f.secondAugCovariance + c * (c + 1) / 2, f.block + f.blockSize);
    }
  }
}

TEST_F(ByScoreInfoTest, ImagesCarryNoPointerValuesAndNoPaddingBytes) {
  Group g;
  fill(g, "North", 1951.0);
  const std::vector<uint8_t> bytes = streamOf(imageOf(g.header));
  // Pointer fields and padding of the header image, then of the first BY value's image.
  const std::pair<int, int> header[] = {{16, 24}, {44, 56}, {60, 72}, {76, 88}, {108, 168}};
  // The ranges are half open: 44 to 56 is four bytes of padding and then the pointer at 48. A
  // nonzero byte here would make equal groups give different images.
  for (auto [from, to] : header)
    for (int i = from; i < to; ++i) EXPECT_EQ(bytes[i], 0) << "header byte " << i;
  const std::pair<int, int> value[] = {{0, 8}, {12, 16}, {24, 32}, {36, 40}};
  // 168 is the header's size, so the first BY value starts there. The ranges skip its two stored
  // lengths, at 8 and 32, and the eight bytes from 16 to 24.
  for (auto [from, to] : value)
    for (int i = from; i < to; ++i) EXPECT_EQ(bytes[168 + i], 0) << "value byte " << i;
}

TEST_F(ByScoreInfoTest, EmptyPartsStoreNothingAndReadBackEmpty) {
  struct Case {
    const char* what;
    void (*change)(Group&);
    // The unchanged group takes 168 + 40 + 5 + 10 + 40 + 96 + 32 + 16 + 40 = 447 bytes; each case
    // drops the terms of its empty part. The second BY value adds 40 bytes and no text.
    int64_t streamBytes;
  };
  // Bytes: header 168; per BY value 40 and its texts; rows 96, times 32, parameters 16; the
  // block of two states without augmented columns 5 doubles.
  const Case cases[] = {
      {"no BY variables",
       [](Group& g) {
         g.header.byValueCount = 0;
         g.header.byValues = nullptr;
       },
       168 + 96 + 32 + 16 + 40},
      {"a character value of blanks only",
       [](Group& g) {
         g.values[0].text = nullptr;
         g.values[0].textLength = 0;
       },
       168 + 40 + 10 + 40 + 96 + 32 + 16 + 40},
      {"a window of no rows, time values flagged",
       [](Group& g) {
         // Only the counts become zero; the row and time pointers stay as filled. The counts alone
         // must therefore decide what is stored, and reading must turn both pointers into null.
         g.header.rowCount = 0;
         g.header.timePointCount = 0;
       },
       168 + 40 + 5 + 10 + 40 + 16 + 40},
      {"no parameters",
       [](Group& g) {
         g.header.parmCount = 0;
         g.header.parmValues = nullptr;
       },
       168 + 40 + 5 + 10 + 40 + 96 + 32 + 40},
  };
  for (const Case& c : cases) {
    Group g;
    fill(g, "North", 1951.0, 0);
    // Applied before both the image and the limits are made, so the limits agree with the changed
    // counts and the read is not refused for a mismatch.
    c.change(g);
    const std::vector<uint8_t> image = imageOf(g.header);
    EXPECT_EQ(static_cast<int64_t>(streamOf(image).size()), c.streamBytes) << c.what;
    SspByScoreHeader back{};
    ASSERT_EQ(readBack(image, limitsOf(g.header), back), 0) << c.what;
    if (back.byValueCount == 0) {
      EXPECT_EQ(back.byValues, nullptr) << c.what;
    }
    if (back.rowCount == 0) {
      EXPECT_EQ(back.rows, nullptr) << c.what;
      EXPECT_EQ(back.timeValues, nullptr) << c.what;
    }
    if (back.parmCount == 0) {
      EXPECT_EQ(back.parmValues, nullptr) << c.what;
    }
    if (back.byValueCount > 0 && back.byValues[0].textLength == 0) {
      EXPECT_EQ(back.byValues[0].text, nullptr) << c.what;
    }
    // Writing the result again shows that the writer also accepts the null pointers which the
    // reader leaves for empty parts.
    EXPECT_EQ(imageOf(back), image) << c.what;
  }
}

TEST_F(ByScoreInfoTest, StoredCountsAreCheckedBeforeAnythingIsAllocated) {
  Group g;
  fill(g, "North", 1951.0);
  const std::vector<uint8_t> good = streamOf(imageOf(g.header));
  const ssm::SspByScoreLimits limits = limitsOf(g.header);
  struct Case {
    const char* what;
    // Counted from the start of the stream: below 168 it lies in the header, and 168 + n is byte n
    // of the first BY value.
    int offset;
    int32_t value;
  };
  const Case cases[] = {
      {"BY values beyond the bytes", 12, 0x7fffffff},
      {"BY values other than the BY variables", 12, 3},
      {"negative BY value count", 12, -1},
      {"text length beyond the bytes", 168 + 8, 0x7ffffff0},
      {"negative text length", 168 + 8, -5},
      {"formatted length beyond the bytes", 168 + 32, 1 << 30},
      {"rows beyond the bytes", 40, 1 << 30},
      {"negative row count", 40, -2},
      {"a window of another width", 4, 4},
      {"a window of no width", 4, 0},
      {"responses other than the model's", 0, 1},
      {"parameters beyond the bytes", 72, 1 << 30},
      {"parameters other than the model's", 72, 3},
      {"states other than the model's", 88, 3},
      {"augmented columns other than the model's", 92, 2},
      {"a block of another size", 96, 9},
      {"a block beyond the bytes", 96, 1 << 30},
      {"a pointer value in the header", 48, 0x1000},
      {"padding of the header", 44, 1},
      {"a pointer value in a BY value", 168 + 0, 0x1000},
      {"padding of a BY value", 168 + 36, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // Replaces exactly four bytes and keeps the stream's length, so the refusal comes from the
    // value alone. In an eight-byte pointer field this sets one half, which is enough to make it
    // nonzero.
    std::memcpy(bad.data() + c.offset, &c.value, 4);
    WatchedPool watched(pool_);
    SspByScoreHeader back{};
    back.rowCount = 99;  // a failed read leaves nothing of an earlier group
    EXPECT_EQ(readBack(imageWith(bad), limits, back, &watched.table), -1) << c.what;
    // Allows a buffer as large as the whole stream but nothing sized by a bad count: 1 << 30
    // parameters would ask for 8 GiB.
    EXPECT_LE(watched.largest, static_cast<int64_t>(good.size())) << c.what;
    EXPECT_EQ(back.rowCount, 0) << c.what;
    EXPECT_EQ(back.byValues, nullptr) << c.what;
  }
  // Without the model's dimensions the width is still checked against the bytes.
  std::vector<uint8_t> wide = good;
  // One row of this width would already need 8 MiB, far more than the stream holds, so the default
  // limits need not supply a width to compare with.
  const int32_t width = 1 << 20;
  std::memcpy(wide.data() + 4, &width, 4);
  SspByScoreHeader back{};
  EXPECT_EQ(readBack(imageWith(wide), ssm::SspByScoreLimits{}, back), -1);
  // Short by one byte, or one byte longer: refused.
  std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  EXPECT_EQ(readBack(imageWith(shorter), limits, back), -1);
  std::vector<uint8_t> longer = good;
  // The reader has to use up the stream exactly; even a zero byte left at the end is an error.
  longer.push_back(0);
  EXPECT_EQ(readBack(imageWith(longer), limits, back), -1);
  // No stream of that name in the item.
  EXPECT_EQ(readBack(host::encodeItemImage({{u"Other", good}}), limits, back), -1);
}

TEST_F(ByScoreInfoTest, AHeaderWhoseCountsDisagreeIsNotWritten) {
  Group g;
  fill(g, "North", 1951.0);
  // One double fewer than the state and augmented counts require, while the block itself stays as
  // it was.
  g.header.filter.blockSize -= 1;
  int32_t status = 0;
  // 11 is the length of the item name in characters and has to change with it.
  ItemStoreItem* item =
      items_->createItem(items_, nullptr, u"SSMScByInfo", 11, kItemCreateMode, &status);
  EXPECT_EQ(ssm::sspWriteByScoreInfo(items_, item, g.header), -1);
  // Fills the header afresh to undo the block size change, so the null rows below are the only
  // disagreement in the second attempt.
  fill(g, "North", 1951.0);
  // The row count stays nonzero, unlike the empty window above, where a zero count makes the
  // pointer irrelevant.
  g.header.rows = nullptr;
  EXPECT_EQ(ssm::sspWriteByScoreInfo(items_, item, g.header), -1);
  item->close(item);
}

}  // namespace
