// The stored data window of a BY group: sized after trailing missing responses, per group
// against the requested length, over time points of several rows, and put in front of a
// scoring group's new data, with the bad windows a damaged store can hand over refused.
#include <gtest/gtest.h>

#include <vector>

#include "host/platform/host_impl.h"
#include "procs/statespace/stored/stored_window.h"
#include "runtime/missing.h"

namespace {

using ssm::SspByScoreHeader;
using ssm::SspWindowSize;

const double kMissing = kRtMissing;

// A group of rows two doubles wide (row k holds 10k and 10k + 1) at times 1950 + k, with one
// response value per row unless the case says otherwise.
struct Group {
  // The run model below keeps raw pointers into these vectors, so they must not grow once the
  // constructor is done. A copied Group would still point at the source's buffers.
  std::vector<double> rows, times, responses;
  std::vector<int32_t> widths;
  ssm::SspRunModel run{};

  // `common` and `perTime` count response values at a time point, not rows: with q responses a row
  // takes q of them. Six values with common 2 and q 2 give three time points of one row each.
  Group(std::vector<double> response, std::vector<int32_t> perTime = {}, int32_t common = 1,
        int32_t q = 1, bool withTimes = true) {
    responses = std::move(response);
    widths = std::move(perTime);
    const int32_t timePoints =
        widths.empty() ? static_cast<int32_t>(responses.size()) / common
                       : static_cast<int32_t>(widths.size());
    int32_t n = 0;
    // Widths {1, 2, 2} with q 1 add up to five rows over three time points; the times then advance
    // per row, not per time point.
    for (int32_t t = 0; t < timePoints; ++t) n += (widths.empty() ? common : widths[t]) / q;
    for (int32_t k = 0; k < n; ++k) {
      rows.push_back(10.0 * k);
      rows.push_back(10.0 * k + 1);
      times.push_back(1950.0 + k);
    }
    run.model.responseCount = q;
    run.data.responseCount = q;
    run.data.rowWidth = 2;
    run.data.rowCount = n;
    // The pointers are taken only after the loop has pushed every row, since a reallocation during
    // the loop would leave them dangling.
    run.data.rows = rows.data();
    run.data.idVariable = withTimes ? 1 : 0;
    run.data.timeValues = withTimes ? times.data() : nullptr;
    run.data.timeCount = timePoints;
    // The layout is given in one of two ways: a common width with a null width array, or a common
    // width of 0 with one width per time point.
    run.data.commonBlockWidth = widths.empty() ? common : 0;
    run.data.blockWidths = widths.empty() ? nullptr : widths.data();
  }
  // The request comes in by value, so a lowering done by sspSizeByGroup ends with this call. A
  // test that follows the request from group to group has to call that function itself.
  int32_t size(int32_t requested, SspByScoreHeader& header, SspWindowSize& out) const {
    const ssm::SspGroupResponses values{responses.data(),
                                        static_cast<int64_t>(responses.size())};
    return ssm::sspSizeByGroup(run, values, requested, header, out);
  }
  // Turns the window's row pointer back into a row index by dividing by the two doubles of a row:
  // an offset of 4 doubles is row 2. A window without rows gives -1.
  int32_t firstRow(const SspByScoreHeader& header) const {
    return header.rows == nullptr ? -1 : static_cast<int32_t>((header.rows - rows.data()) / 2);
  }
};

struct SizeCase {
  const char* what;
  std::vector<double> responses;
  std::vector<int32_t> perTime;
  int32_t common, q, requested;
  // Rows and time points are counted apart: two rows at each time point and a request of 1 give
  // length 1, rowCount 2 and firstRow 4. The first row is 0-based, with -1 for a null row pointer.
  int32_t lastDataTime, length, rowCount, firstRow;
  double baseTime;  // 0: missing
};

// In the first case the last time point with data is 3, so a request of 2 keeps rows 1 and 2, and
// the base time is that of row 0, just before the window. A window that starts at row 0 has no
// earlier row and takes that row's own time, 1950.
TEST(SspStoredWindow, SizedAfterTheLastTimePointWithData) {
  const SizeCase cases[] = {
      {"trailing missing responses", {1, 2, 3, kMissing, kMissing}, {}, 1, 1, 2, 3, 2, 2, 1,
       1950},
      {"no response at all", {kMissing, kMissing}, {}, 1, 1, 2, 0, 0, 0, -1, 0},
      {"more time points than the group has", {1, 2, 3}, {}, 1, 1, 10, 3, 3, 3, 0, 1950},
      {"no window: the base time is the last row with data", {1, 2, 3, kMissing}, {}, 1, 1, 0,
       3, 0, 0, -1, 1952},
      {"two rows at every time point", {1, 2, 3, 4, 5, 6}, {}, 2, 1, 1, 3, 1, 2, 4, 1953},
      {"uneven rows per time point", {1, 2, 3, 4, 5}, {1, 2, 2}, 0, 1, 2, 3, 2, 4, 1, 1950},
      {"two responses: one present keeps the time point", {1, 2, 3, kMissing, kMissing, 6}, {},
       2, 2, 1, 3, 1, 1, 2, 1951},
      {"two responses: both missing drop it", {1, 2, 3, 4, kMissing, kMissing}, {}, 2, 2, 5, 2,
       2, 2, 0, 1950},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The group has to outlive the header, whose row and time pointers lead into the group's
    // vectors.
    const Group g(c.responses, c.perTime, c.common, c.q);
    SspByScoreHeader header{};
    SspWindowSize size{};
    ASSERT_EQ(g.size(c.requested, header, size), 0);
    EXPECT_EQ(size.lastDataTime, c.lastDataTime);
    EXPECT_EQ(size.length, c.length);
    EXPECT_EQ(header.timePointCount, c.length);
    EXPECT_EQ(header.rowCount, c.rowCount);
    EXPECT_EQ(g.firstRow(header), c.firstRow);
    // Rows and times must start at the same row, otherwise the stored rows would be paired with
    // the wrong times.
    EXPECT_EQ(header.timeValues, c.firstRow < 0 ? nullptr : g.times.data() + c.firstRow);
    if (c.baseTime == 0)
      EXPECT_TRUE(rtIsMissing(header.baseTime));
    else
      EXPECT_EQ(header.baseTime, c.baseTime);
    EXPECT_EQ(header.responseCount, c.q);
    EXPECT_EQ(header.rowWidth, 2);
    EXPECT_EQ(header.hasTimeValues, 1);
  }
}

// The request is the procedure's option for the whole run: a group with fewer time points
// lowers it in place to its own count, and the groups after it are sized by the lowered value;
// a group at least as long leaves it.
TEST(SspStoredWindow, AShortGroupLowersTheRequestForTheGroupsAfterIt) {
  const Group longGroup(std::vector<double>{1, 2, 3, 4, 5, 6});
  const Group shortGroup(std::vector<double>{1, 2});
  // Passes the caller's request on by reference, so that a lowered value is still there for the
  // next group.
  const auto size = [](const Group& g, int32_t& requested, SspByScoreHeader& header,
                       SspWindowSize& out) {
    const ssm::SspGroupResponses values{g.responses.data(),
                                        static_cast<int64_t>(g.responses.size())};
    return ssm::sspSizeByGroup(g.run, values, requested, header, out);
  };
  int32_t requested = 4;
  SspByScoreHeader header{};
  SspWindowSize window{};
  ASSERT_EQ(size(longGroup, requested, header, window), 0);
  EXPECT_EQ(requested, 4);
  EXPECT_EQ(window.length, 4);
  EXPECT_EQ(longGroup.firstRow(header), 2);
  // The short group has two time points against a request of 4, so the variable itself drops to 2.
  ASSERT_EQ(size(shortGroup, requested, header, window), 0);
  EXPECT_EQ(requested, 2);
  EXPECT_EQ(window.length, 2);
  // The six time points would allow four again, but the lowered request keeps only rows 4 and 5,
  // with the base time from row 3.
  ASSERT_EQ(size(longGroup, requested, header, window), 0);
  EXPECT_EQ(window.length, 2);
  EXPECT_EQ(header.rowCount, 2);
  EXPECT_EQ(longGroup.firstRow(header), 4);
  EXPECT_EQ(header.baseTime, 1953.0);
}

TEST(SspStoredWindow, ALayoutThatDoesNotDescribeTheRowsIsRefused) {
  Group g(std::vector<double>{1, 2, 3});
  SspByScoreHeader header{};
  // A marker value: finding 99 again after the refusal shows that the header was not written.
  header.rowCount = 99;
  SspWindowSize size{};
  g.run.data.rowCount = 4;  // three time points of one row
  EXPECT_EQ(g.size(2, header, size), -1);
  EXPECT_EQ(header.rowCount, 99);
  g.run.data.rowCount = 3;
  // The layout is valid again here, and only the response count is wrong: two values for three
  // time points of one response.
  const ssm::SspGroupResponses tooFew{g.responses.data(), 2};
  int32_t requested = 2;
  EXPECT_EQ(ssm::sspSizeByGroup(g.run, tooFew, requested, header, size), -1);
  g.run.data.commonBlockWidth = 0;  // no rows at a time point
  EXPECT_EQ(g.size(2, header, size), -1);
}

class PrependWindow : public ::testing::Test {
 protected:
  // Each test gets its own pool. Joined rows and times live in it, so data_ must not be read after
  // the release in TearDown.
  void SetUp() override { pool_ = host::createPool("run"); }
  void TearDown() override { pool_->release(pool_); }

  // A window of the stored group's last two rows and new data of three rows from 1960.
  void makeWindow(int32_t requested) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(stored_.size(requested, header_, size_), 0);
    for (int32_t k = 0; k < 3; ++k) {
      newRows_.push_back(100.0 + k);
      newRows_.push_back(200.0 + k);
      newTimes_.push_back(1960.0 + k);
    }
    data_.responseCount = 1;
    data_.rowWidth = 2;
    data_.rowCount = 3;
    // data_ refers to the vectors directly, so a test that changes newTimes_[0] changes what the
    // next prepend sees, until a successful join points data_ at the joined block. The helper
    // appends to the vectors and is meant for one call per test.
    data_.rows = newRows_.data();
    data_.idVariable = 1;
    data_.timeValues = newTimes_.data();
  }
  // A successful join rewrites data_ in place, and a second one would put the window in front of
  // the joined rows again. Tests that call this repeatedly therefore use refused or empty windows
  // before any join.
  int32_t prepend(int32_t* flag) {
    return ssm::sspPrependStoredWindow(header_, data_, pool_, flag);
  }

  HostPool* pool_ = nullptr;
  // Four time points have data and the fifth is missing, so a request of 2 takes rows 2 and 3 with
  // base time 1951.
  Group stored_{std::vector<double>{1, 2, 3, 4, kMissing}};
  SspByScoreHeader header_{};
  SspWindowSize size_{};
  std::vector<double> newRows_, newTimes_;
  ssm::SspRunData data_{};
};

TEST_F(PrependWindow, StoredRowsGoInFrontOfTheNewOnes) {
  makeWindow(2);
  // 9 is neither of the flag's two results, so reading 0 afterwards proves that the call stored
  // it.
  int32_t flag = 9;
  ASSERT_EQ(prepend(&flag), 0);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(data_.rowCount, 5);
  const std::vector<double> rows(data_.rows, data_.rows + 10);
  EXPECT_EQ(rows, (std::vector<double>{20, 21, 30, 31, 100, 200, 101, 201, 102, 202}));
  const std::vector<double> times(data_.timeValues, data_.timeValues + 5);
  EXPECT_EQ(times, (std::vector<double>{1952, 1953, 1960, 1961, 1962}));
  // Times and spacings share one block: five times, then five spacings that start out as zeros.
  EXPECT_EQ(data_.spacings, data_.timeValues + 5);
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(data_.spacings[k], 0.0);
}

TEST_F(PrependWindow, WithoutTimeValuesOnlyTheRowsAreJoined) {
  // Without times, both the ID variable and the time pointer are unset, and the header sized from
  // this group must match the new data in that.
  Group plain({1, 2, 3}, {}, 1, 1, false);
  ASSERT_EQ(plain.size(1, header_, size_), 0);
  std::vector<double> rows = {7, 8};
  data_ = ssm::SspRunData{};
  data_.rowWidth = 2;
  data_.rowCount = 1;
  data_.rows = rows.data();
  int32_t flag = 9;
  ASSERT_EQ(prepend(&flag), 0);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(data_.rowCount, 2);
  EXPECT_EQ(std::vector<double>(data_.rows, data_.rows + 4), (std::vector<double>{20, 21, 7, 8}));
  EXPECT_EQ(data_.timeValues, nullptr);
  EXPECT_EQ(data_.spacings, nullptr);
}

TEST_F(PrependWindow, AnEmptyWindowSetsTheContinuationFlagFromItsBaseTime) {
  makeWindow(0);  // base time 1953, the last row with data
  int32_t flag = 9;
  newTimes_[0] = 1953;
  ASSERT_EQ(prepend(&flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(data_.rowCount, 3);
  // With nothing to put in front, the data keep their own row pointer instead of moving to a
  // joined copy.
  EXPECT_EQ(data_.rows, newRows_.data());
  newTimes_[0] = 1954;
  ASSERT_EQ(prepend(&flag), 0);
  EXPECT_EQ(flag, 1);
  header_.baseTime = kMissing;  // an unordered comparison counts as different
  ASSERT_EQ(prepend(&flag), 0);
  EXPECT_EQ(flag, 1);
  // Both sides drop their times together, because a header and data that disagree on this are
  // refused. The base time is still missing, yet the flag is 0: without times it is not compared.
  header_.hasTimeValues = 0;
  data_.idVariable = 0;
  ASSERT_EQ(prepend(&flag), 0);
  EXPECT_EQ(flag, 0);
}

TEST_F(PrependWindow, ABaseTimeEqualToTheFirstNewTimeIsAcceptedALaterOneNot) {
  makeWindow(2);  // base time 1951
  int32_t flag = 0;
  // 1950.5 lies before the base time 1951. The refusal leaves data_ as it was, which lets the next
  // call reuse it.
  newTimes_[0] = 1950.5;
  EXPECT_EQ(prepend(&flag), -1);
  EXPECT_EQ(data_.rows, newRows_.data());
  newTimes_[0] = 1951;
  EXPECT_EQ(prepend(&flag), 0);
}

TEST_F(PrependWindow, WindowsThatDoNotFitTheDataAreRefused) {
  makeWindow(2);
  const SspByScoreHeader good = header_;
  // Only a non-null address for the oversized windows: they claim millions of rows over these
  // eight doubles, so the call must fail before it copies anything.
  std::vector<double> spare(8, 0.0);
  struct Damage {
    const char* what;
    void (*apply)(SspByScoreHeader&, double*);
  };
  const Damage damages[] = {
      {"wider rows", [](SspByScoreHeader& h, double*) { h.rowWidth = 3; }},
      {"narrower rows", [](SspByScoreHeader& h, double*) { h.rowWidth = 1; }},
      {"no time values", [](SspByScoreHeader& h, double*) { h.hasTimeValues = 0; }},
      {"another response count", [](SspByScoreHeader& h, double*) { h.responseCount = 2; }},
      {"negative rows", [](SspByScoreHeader& h, double*) { h.rowCount = -1; }},
      {"more time points than rows", [](SspByScoreHeader& h, double*) { h.timePointCount = 3; }},
      {"rows without time points", [](SspByScoreHeader& h, double*) { h.timePointCount = 0; }},
      {"rows without data", [](SspByScoreHeader& h, double*) { h.rows = nullptr; }},
      {"rows without times", [](SspByScoreHeader& h, double*) { h.timeValues = nullptr; }},
      {"a block of 2^31 bytes: (2^26 - 3 + 3) rows of 2 + 2 doubles",
       [](SspByScoreHeader& h, double* p) {
         // Both pointers are set and both counts agree, which leaves the size as the only reason
         // to refuse: 2^26 rows times 4 doubles times 8 bytes is 2^31, one more than a signed
         // 32-bit integer holds.
         h.rows = h.timeValues = p;
         h.rowCount = h.timePointCount = (1 << 26) - 3;
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Every case starts from the valid header, so each refusal comes from a single kind of damage.
    header_ = good;
    d.apply(header_, spare.data());
    int32_t flag = 9;
    EXPECT_EQ(prepend(&flag), -1);
    EXPECT_EQ(data_.rowCount, 3);
    EXPECT_EQ(data_.rows, newRows_.data());
    EXPECT_EQ(data_.timeValues, newTimes_.data());
  }
  // One row less stays below the limit; the refusing pool then gives -1 too.
  header_ = good;
  header_.rows = header_.timeValues = spare.data();
  // With the three new rows this makes 2^26 - 1 rows, or 2^31 - 32 bytes. The size check passes
  // and the allocation is reached.
  header_.rowCount = header_.timePointCount = (1 << 26) - 4;
  HostPool refusing{};
  // The allocation has to fail here: if it succeeded, the copy would read far past the eight spare
  // doubles.
  refusing.allocate = [](HostPool*, int64_t, uint32_t) -> void* { return nullptr; };
  int32_t flag = 0;
  EXPECT_EQ(ssm::sspPrependStoredWindow(header_, data_, &refusing, &flag), -1);
  EXPECT_EQ(data_.rows, newRows_.data());
}

}  // namespace
