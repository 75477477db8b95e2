// Time IDs of a stored-model BY group on hand-made dated series: regular, gapped, repeated,
// aligned and irregular IDs give the layout the filter reads, and missing, unsorted and
// uncountable IDs fill the status block with their message and observations. Day numbers count
// from 1 January 1960 (Python: (date.fromisoformat(s) - date(1960, 1, 1)).days).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/common/proc_interval.h"
#include "procs/statespace/stored/run_time_ids.h"
#include "runtime/missing.h"

namespace {

// Drives ssm::sspTimeIdSetup with a small run built by hand and reads the answer back from the
// returned result and from the run's own data and idInfo fields, which have to agree. The fixture
// owns the pool and the ID storage, because the run holds plain pointers and aligned IDs are
// rewritten in place. Two tables of cases, one for layouts and one for failures, go through the
// same setUp helper. Separate tests cover rows without an ID, a pending status, an interval name
// that does not parse and a pool that returns no memory.
constexpr double kJan1 = 0, kJan5 = 4, kJan20 = 19, kJan31 = 30, kFeb1 = 31, kFeb3 = 33;
// 1960 is a leap year, so day 59 is 29 February and 1 March is 31 + 29 = 60.
constexpr double kFeb29 = 59, kMar1 = 60, kMar20 = 79, kApr1 = 91, kMay1 = 121;
const double kMissing = kRtMissing;

class RunTimeIds : public ::testing::Test {
 protected:
  void SetUp() override { run_.byPool = host::createPool("by"); }
  void TearDown() override { run_.byPool->release(run_.byPool); }

  // The group's IDs (none: no time ID) with `responses` responses and INTERVAL=name.
  int32_t setUp(std::vector<double> ids, const char* interval = nullptr, char align = ' ',
                int32_t responses = 1, int32_t rows = 0) {
    // The run keeps a raw pointer to these values, so they move into the member; the parameter
    // itself would be gone before the test reads the results.
    ids_ = std::move(ids);
    run_.model.responseCount = responses;
    run_.data.rowCount = ids_.empty() ? rows : static_cast<int32_t>(ids_.size());
    run_.data.idVariable = ids_.empty() ? 0 : 3;
    run_.data.timeValues = ids_.empty() ? nullptr : ids_.data();
    run_.data.spacings = nullptr;
    run_.idInfo.align = align;
    // Cleared on every call, since one fixture serves a whole table of cases and a case without an
    // interval must not inherit the previous one.
    run_.idInfo.intervalValid = 0;
    if (interval != nullptr) {
      EXPECT_EQ(procs::ucpParseInterval(interval, -1, &run_.idInfo.interval), 0);
      run_.idInfo.intervalValid = 1;
    }
    return ssm::sspTimeIdSetup(run_, result_);
  }
  // One spacing per observation, not per time point. The pointer is not checked, so call it only
  // after a setup with IDs has returned 0.
  std::vector<double> spacings() const {
    return std::vector<double>(run_.data.spacings, run_.data.spacings + ids_.size());
  }
  template <class T>
  static std::vector<T> list(const T* values, int32_t n) {
    // An absent array reads as an empty vector, which lets the tables write {} for "no list".
    return values == nullptr ? std::vector<T>{} : std::vector<T>(values, values + n);
  }

  ssm::SspRunModel run_{};
  ssm::SspRunTimeIds result_{};
  std::vector<double> ids_;
};

struct LayoutCase {
  const char* what;
  std::vector<double> ids;
  const char* interval;
  char align;
  int32_t responses;
  // Distance of each observation from the one before, in intervals or in ID units without one; 0
  // for the first and for a repeat.
  std::vector<double> spacing;
  int32_t timePoints;
  std::vector<int32_t> counts;  // empty: equal counts
  // Values at a time point, that is observations times responses. perPoint is 0 when the counts
  // differ: IDs 1, 2, 2, 4 with two responses give counts 2, 4, 2, so perPoint 0 and maxPerPoint
  // 4.
  int32_t perPoint, maxPerPoint;
  std::vector<double> gaps;  // empty: no spacing list
  // Taken over the steps between different time points, so the leading 0 and repeats do not count;
  // both are 0 when there is a single time point.
  double smallest, largest;
  // In these cases 0 is one observation per interval at even steps, 1 is even steps with several
  // observations in an interval, and 2 is a skipped interval or no interval at all.
  int32_t type;
  // Zero-based row where each time point starts: IDs 1, 2, 2, 3 give 0, 1, 3.
  std::vector<int32_t> firstRows;
  // Alignment moves the later IDs but leaves the first as given: with 'E', 5 January stays while
  // 20 January becomes 31 January and 3 February becomes 29 February.
  std::vector<double> idsAfter;  // empty: unchanged
};

TEST_F(RunTimeIds, LayoutOfRegularGappedRepeatedAndAlignedIds) {
  const LayoutCase cases[] = {
      {"repeated values without an interval", {1, 2, 2, 3}, nullptr, ' ', 1, {0, 1, 0, 1}, 3,
       {1, 2, 1}, 0, 2, {0, 1, 1}, 1, 1, 2, {0, 1, 3}, {}},
      {"monthly", {kJan1, kFeb1, kMar1, kApr1}, "MONTH", ' ', 1, {0, 1, 1, 1}, 4, {}, 1, 1, {},
       1, 1, 0, {0, 1, 2, 3}, {}},
      {"one month left out", {kJan1, kFeb1, kApr1}, "MONTH", ' ', 1, {0, 1, 2}, 3, {}, 1, 1,
       {0, 1, 2}, 1, 2, 2, {0, 1, 2}, {}},
      {"days within months aligned to the beginning", {kJan5, kFeb3, kMar20}, "MONTH", 'B', 1,
       {0, 1, 1}, 3, {}, 1, 1, {}, 1, 1, 0, {0, 1, 2}, {kJan5, kFeb1, kMar1}},
      {"two days of January aligned to the end", {kJan5, kJan20, kFeb3}, "MONTH", 'E', 1,
       {0, 0, 1}, 2, {2, 1}, 0, 2, {}, 1, 1, 1, {0, 2}, {kJan5, kJan31, kFeb29}},
      {"two observations a month", {kJan1, kJan1, kFeb1, kFeb1}, "MONTH", ' ', 1, {0, 0, 1, 0},
       2, {}, 2, 2, {}, 1, 1, 1, {0, 2}, {}},
      {"everything at one time point", {5, 5, 5}, nullptr, ' ', 1, {0, 0, 0}, 1, {}, 3, 3, {0},
       0, 0, 2, {0}, {}},
      {"one month, three observations", {kJan1, kJan20, kJan31}, "MONTH", ' ', 1, {0, 0, 0}, 1,
       {}, 3, 3, {}, 0, 0, 1, {0}, {}},
      {"one observation", {kMay1}, "MONTH", ' ', 1, {0}, 1, {}, 1, 1, {}, 0, 0, 0, {0}, {}},
      {"two responses with uneven counts", {1, 2, 2, 4}, nullptr, ' ', 2, {0, 1, 0, 2}, 3,
       {2, 4, 2}, 0, 4, {0, 1, 2}, 1, 2, 2, {0, 1, 3}, {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The IDs are passed by value, so c.ids still holds the originals when the rewritten ids_ is
    // compared below.
    ASSERT_EQ(setUp(c.ids, c.interval, c.align, c.responses), 0);
    const ssm::SspTimePattern& layout = result_.layout;
    EXPECT_EQ(spacings(), c.spacing);
    EXPECT_EQ(layout.timePoints, c.timePoints);
    EXPECT_EQ(run_.data.timeCount, c.timePoints);
    EXPECT_EQ(layout.varyingCounts, c.counts.empty() ? 0 : 1);
    EXPECT_EQ(list(layout.pointCounts, layout.timePoints), c.counts);
    EXPECT_EQ(list(run_.data.blockWidths, layout.timePoints), c.counts);
    EXPECT_EQ(layout.perPoint, c.perPoint);
    EXPECT_EQ(run_.data.commonBlockWidth, c.perPoint);
    EXPECT_EQ(layout.maxPerPoint, c.maxPerPoint);
    EXPECT_EQ(layout.totalValues, static_cast<int32_t>(c.ids.size()) * c.responses);
    EXPECT_EQ(list(layout.spacings, layout.timePoints), c.gaps);
    // Compares addresses: the run and the layout must share one array, or both have none.
    EXPECT_EQ(run_.data.gaps, layout.spacings);
    EXPECT_EQ(layout.minSpacing, c.smallest);
    EXPECT_EQ(layout.maxSpacing, c.largest);
    EXPECT_EQ(run_.idInfo.minSpacing, c.smallest);
    EXPECT_EQ(run_.idInfo.maxSpacing, c.largest);
    EXPECT_EQ(run_.idInfo.continuous, c.type);
    EXPECT_EQ(layout.irregular, c.type == 2 ? 1 : 0);
    EXPECT_EQ(list(result_.firstObservation, layout.timePoints), c.firstRows);
    EXPECT_EQ(ids_, c.idsAfter.empty() ? c.ids : c.idsAfter);
    EXPECT_EQ(result_.status.status, 0);
  }
}

TEST_F(RunTimeIds, WithoutTimeIdEveryRowIsATimePointOneUnitApart) {
  // A mark that setUp does not touch, so finding it at the end shows that the call left the field
  // alone.
  run_.idInfo.continuous = 7;
  ASSERT_EQ(setUp({}, nullptr, ' ', 2, 5), 0);
  const ssm::SspTimePattern& layout = result_.layout;
  EXPECT_EQ(layout.timePoints, 5);
  EXPECT_EQ(layout.spacings, nullptr);
  EXPECT_EQ(layout.pointCounts, nullptr);
  EXPECT_EQ(layout.minSpacing, 1.0);
  EXPECT_EQ(layout.maxSpacing, 1.0);
  EXPECT_EQ(layout.perPoint, 2);
  EXPECT_EQ(layout.maxPerPoint, 2);
  EXPECT_EQ(layout.totalValues, 10);
  EXPECT_EQ(run_.data.commonGap, 1.0);
  EXPECT_EQ(run_.data.commonBlockWidth, 2);
  EXPECT_EQ(result_.firstObservation, nullptr);
  EXPECT_EQ(run_.idInfo.continuous, 7);  // the ID information is not written
}

struct FailureCase {
  const char* what;
  std::vector<double> ids;
  const char* interval;
  int32_t status, message;
  // Observation numbers count from 1, unlike firstRows. An ordering failure names both rows of the
  // offending pair: 1 January, 1 March, 1 February gives 2 and 3.
  std::vector<int32_t> observations;
};

TEST_F(RunTimeIds, MissingUnsortedAndUncountableIdsFillTheStatusBlock) {
  const FailureCase cases[] = {
      {"first missing", {kMissing, kFeb1, kMar1}, "MONTH", -102, 101, {1}},
      {"third missing", {kJan1, kFeb1, kMissing}, "MONTH", -102, 101, {3}},
      {"unsorted", {kJan1, kMar1, kFeb1}, "MONTH", -103, 102, {2, 3}},
      {"unsorted without an interval", {3, 2}, nullptr, -103, 102, {1, 2}},
      {"no interval count", {kJan1, 1e300}, "MONTH", -103, 104, {2}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(setUp(c.ids, c.interval), -1);
    EXPECT_EQ(result_.status.status, c.status);
    // The message is needed besides the status, as -103 covers both unsorted IDs (102) and an ID
    // with no interval count (104).
    EXPECT_EQ(result_.status.message, c.message);
    EXPECT_EQ(std::vector<int32_t>(result_.status.observations,
                                   result_.status.observations + result_.status.observationCount),
              c.observations);
    EXPECT_EQ(result_.firstObservation, nullptr);
  }
}

TEST_F(RunTimeIds, PendingStatusAndAStoredIntervalThatDoesNotParse) {
  result_.pendingStatus = 7;
  EXPECT_EQ(setUp({kJan1, kFeb1}, "MONTH"), 7);
  // Left at 7, it would make the nonzero checks below pass without the interval name being looked
  // at.
  result_.pendingStatus = 0;
  // A descriptor whose name is not an interval (as a damaged store could hand over) gives the
  // parser's status, and nothing is checked with it.
  std::vector<double> ids = {kJan1, kFeb1};
  // Filled in by hand because setUp expects its interval name to parse.
  run_.data.rowCount = 2;
  run_.data.idVariable = 1;
  run_.data.timeValues = ids.data();
  run_.idInfo.intervalValid = 1;
  std::memcpy(run_.idInfo.interval.name, "NOSUCHTHING", 11);
  run_.idInfo.interval.nameLength = 11;
  EXPECT_NE(ssm::sspTimeIdSetup(run_, result_), 0);
  // A length far beyond the 11 characters written must be refused as well.
  run_.idInfo.interval.nameLength = 400;
  EXPECT_NE(ssm::sspTimeIdSetup(run_, result_), 0);
}

TEST_F(RunTimeIds, APoolThatRefusesGivesTheMemoryStatus) {
  HostPool refusing{};
  refusing.allocate = [](HostPool*, int64_t, uint32_t) -> void* { return nullptr; };
  HostPool* pool = run_.byPool;
  run_.byPool = &refusing;
  EXPECT_EQ(setUp({1, 2, 2, 3}), -1);
  EXPECT_EQ(result_.status.status, -201);
  EXPECT_EQ(result_.status.message, 81);
  run_.byPool = pool;
}

}  // namespace
