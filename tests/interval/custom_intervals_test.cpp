// Custom intervals: the table semantics (locating values, groups by index, stepping, seasons)
// against an in-memory service; the binary search against a literal scan over random tables;
// custom names in the parser; and the host's CSV-backed service with its statuses.
#include "interval/custom_intervals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fake_custom_service.h"
#include "host/host_fixture.h"
#include "interval/counting.h"
#include "interval/increments.h"
#include "interval_test_util.h"

namespace {

using ivltest::code;
using ivltest::FakeService;
using ivltest::FakeTable;

// Codes of missing values matter here: "." is the plain one, while .M and .I mark the open ends of
// a table, so a test that expects M does not accept .M or .I.
constexpr double M = kRtMissing;

// The four numbers mean something only when status is "ok", so expectGroup checks status before it
// reads them.
struct Located {
  std::string status;  // "ok" or "fail"
  double index, begin, end, season;
};

// Every non-zero status of ivlCustomLocate becomes "fail", so these tests tell located from not
// located but not one failure from another.
Located locate(TimeInterval& d, double value) {
  Located r{};
  r.status = ivlCustomLocate(&d, value, &r.index, &r.begin, &r.end, &r.season) == 0 ? "ok" : "fail";
  return r;
}

// Compares a located group with expected values; missing expectations compare by code.
void expectGroup(const Located& got, double index, double begin, double end, double season) {
  // An ASSERT in a void helper leaves only the helper. The calling test goes on with its next case
  // after a failure here.
  ASSERT_EQ(got.status, "ok");
  // The expected value picks the comparison. With end .I expected, as for value 35 in OPEN, the
  // codes must match, so a plain "." or a number in that place fails.
  for (auto [g, e] : {std::pair{got.index, index}, std::pair{got.begin, begin},
                      std::pair{got.end, end}, std::pair{got.season, season}}) {
    if (rtIsMissing(e))
      EXPECT_EQ(code(g), code(e));
    else
      EXPECT_EQ(g, e);
  }
}

// GoogleTest builds a new fixture object for each test, so a table that one test adds, such as
// LONG, is not seen by the others.
class CustomIntervalTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no host bound, the descriptors depend on the service that fake_.parse puts into them.
    rtBindHost(nullptr);
    // Without ends, a row runs to the day before the next begin: 10..19, then 20..29. The last row
    // has no next begin and runs from 30 to .I.
    fake_.add(u"OPEN", {10, 20, 30}, {}, {1, 2, 3});              // no end array
    fake_.add(u"CLOSED", {10, 20, 30}, {15, 25, 35}, {1, 2, 1});  // ends, a gap 16..19
    fake_.add(u"FOUR", {10, 20, 30, 40}, {}, {1, 2, 3, 4});
  }
  // Parsed descriptors hold pointers to this service and its table records, so it has to live as
  // long as they are used.
  FakeService fake_;
};

TEST_F(CustomIntervalTables, LocatingValuesAndSpecialDates) {
  TimeInterval open{}, closed{};
  ASSERT_EQ(fake_.parse(u"OPEN", open), 0);
  ASSERT_EQ(fake_.parse(u"CLOSED", closed), 0);
  const double I = kIvlPlusInfinity, Mi = kIvlMinusInfinity;
  struct Case {
    TimeInterval* d;
    double value;
    double index, begin, end, season;
  };
  // Index 0 is the stretch before the first row, from .M to 9. CLOSED ends at 35, so 40 falls in
  // one more stretch with index 4, from 36 to .I. OPEN has no such index, because its last row
  // already runs to .I. Neither stretch has a season.
  const Case cases[] = {
      {&open, 10, 1, 10, 19, 1},
      {&open, 29, 2, 20, 29, 2},
      {&open, 35, 3, 30, I, 3},
      {&open, 5, 0, Mi, 9, M},
      {&open, Mi, 0, Mi, 9, M},
      {&open, kIvlFirstRow, 1, 10, 19, 1},
      {&open, kIvlLastRow, 3, 30, I, 3},
      {&closed, 15, 1, 10, 15, 1},
      {&closed, 40, 4, 36, I, M},
      {&closed, 9, 0, Mi, 9, M},
      {&closed, kIvlLastRow, 3, 30, 35, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    expectGroup(locate(*c.d, c.value), c.index, c.begin, c.end, c.season);
  }
  // A value in the gap between rows, and a plain missing value, cannot be located.
  EXPECT_EQ(locate(closed, 17).status, "fail");
  EXPECT_EQ(locate(closed, M).status, "fail");
  // One end in the gap is enough to make the difference missing: 12 is in row 1, but 17 lies
  // between 15 and 20.
  EXPECT_EQ(code(ivlIndexDifference(&closed, 12, 17)), ".");
  // Value 12 has index 1 and 40 has index 4, the stretch after the last row, which gives 3.
  EXPECT_EQ(ivlIndexDifference(&closed, 12, 40), 3);
  EXPECT_EQ(ivlCountIntervals(&closed, 12, 31), 2);
}

TEST_F(CustomIntervalTables, GroupsOfRowsWithMultiplierAndShift) {
  TimeInterval grouped{};
  // The number after the dot counts from one, so ".2" is stored as shift 1, which leaves one row
  // in front of the first full group.
  ASSERT_EQ(fake_.parse(u"FOUR2.2", grouped), 0);  // multiplier 2, shift 1
  EXPECT_EQ(grouped.multiplier, 2);
  EXPECT_EQ(grouped.shift, 1);
  const double Mi = kIvlMinusInfinity, I = kIvlPlusInfinity;
  // Row 1 with period 0 is group 0; rows 2-3 are group 1; row 4 opens the final group.
  expectGroup(locate(grouped, 5), 0, Mi, 19, M);
  // Row 1 covers 12, but the shift leaves it outside group 1. Its group therefore begins at .M and
  // not at the row's own begin, 10.
  expectGroup(locate(grouped, 12), 0, Mi, 19, M);
  expectGroup(locate(grouped, 25), 1, 20, 39, M);
  expectGroup(locate(grouped, 35), 1, 20, 39, M);
  expectGroup(locate(grouped, 45), 2, 40, I, M);
  double b = 0, e = 0, s = 0;
  // The special value kIvlLastRow also works as an index and picks the last group, here group 2
  // from row 4.
  ASSERT_EQ(ivlCustomByIndex(&grouped, kIvlLastRow, &b, &e, &s), 0);
  EXPECT_EQ(b, 40);
  // Group 3 would start at row 6 of a four-row table. The failed call must also overwrite b, which
  // still holds 40 from the call before.
  EXPECT_EQ(ivlCustomByIndex(&grouped, 3, &b, &e, &s), -1);
  EXPECT_EQ(code(b), ".");
  // A group of several rows has no season, so there is no highest season to report either.
  EXPECT_EQ(code(ivlCustomMaxSeason(&grouped)), ".");

  TimeInterval pairs{};
  // Without a shift the pairs are rows 1-2, from 10 to 29, and rows 3-4, from 30 on.
  ASSERT_EQ(fake_.parse(u"FOUR2", pairs), 0);
  expectGroup(locate(pairs, 25), 1, 10, 29, M);
  expectGroup(locate(pairs, 41), 2, 30, I, M);
}

TEST_F(CustomIntervalTables, SteppingBySeveralPeriods) {
  TimeInterval open{}, closed{};
  ASSERT_EQ(fake_.parse(u"OPEN", open), 0);
  ASSERT_EQ(fake_.parse(u"CLOSED", closed), 0);
  EXPECT_EQ(ivlCustomIncrementBegin(&open, 25, 0), 20);
  EXPECT_EQ(ivlCustomIncrementBegin(&open, 25, 1), 30);
  EXPECT_EQ(ivlCustomIncrementBegin(&open, 25, -1), 10);
  // Value 25 is in row 2, so two steps back reach index 0. That index exists but begins at .M,
  // while its end is an ordinary value, 9. One more step back leaves the table and gives ".".
  EXPECT_EQ(code(ivlCustomIncrementBegin(&open, 25, -2)), ".M");
  EXPECT_EQ(ivlCustomIncrementEnd(&open, 25, -2), 9);
  EXPECT_EQ(code(ivlCustomIncrementBegin(&open, 25, -3)), ".");
  EXPECT_EQ(ivlCustomIncrementSeason(&open, 25, 1), 3);
  EXPECT_EQ(ivlCustomIncrementBegin(&open, kIvlFirstRow, 1), 20);
  // The value .M stands for index 0, so one step leads to row 1. The first-row value stands for
  // index 1, so the same step from there leads to row 2.
  EXPECT_EQ(ivlCustomIncrementBegin(&open, kIvlMinusInfinity, 1), 10);
  EXPECT_EQ(code(ivlCustomIncrementBegin(&open, kIvlFirstRow, M)), ".");
  // In a table with ends, .I stands for the stretch after the last row, index 4, which begins at
  // 36. One step back from it is row 3, and one step on is refused.
  EXPECT_EQ(ivlCustomIncrementBegin(&closed, kIvlPlusInfinity, 0), 36);
  EXPECT_EQ(code(ivlCustomIncrementBegin(&closed, kIvlPlusInfinity, 1)), ".");
  EXPECT_EQ(ivlCustomIncrementBegin(&closed, kIvlPlusInfinity, -1), 30);
  EXPECT_EQ(ivlCustomIncrementBegin(&closed, kIvlLastRow, -2), 10);
  // Missing codes other than the special positions, such as .A, name no place in the table, even
  // for a step of 0.
  EXPECT_EQ(code(ivlCustomIncrementBegin(&closed, rtMissingFromChar(u'A'), 0)), ".");
  EXPECT_EQ(ivlCustomMaxSeason(&open), 3);
  // The seasons of CLOSED are 1, 2, 1, so the result must be the highest one and not the last.
  EXPECT_EQ(ivlCustomMaxSeason(&closed), 2);

  // ivlIncrement passes .M and .I to the custom steps, and aligns to period ends.
  EXPECT_EQ(ivlIncrement(&open, kIvlMinusInfinity, 2), 20);
  EXPECT_EQ(code(ivlIncrement(&open, rtMissingFromChar(u'-'), 1)), ".");
  EXPECT_EQ(ivlIncrementAligned(&closed, 12, 1, u'E', nullptr), 25);
  // The step leads to row 2, from 20 to 25. Its middle is 22.5, which is rounded down.
  EXPECT_EQ(ivlIncrementAligned(&closed, 12, 1, u'M', nullptr), 22);
  // Index 0 has no finite begin, so it has no middle. The last row of OPEN has a finite begin and
  // an end of .I, and there the middle is .I.
  EXPECT_EQ(code(ivlIncrementAligned(&open, 25, -2, u'M', nullptr)), ".");
  EXPECT_EQ(code(ivlIncrementAligned(&open, 25, 1, u'M', nullptr)), ".I");
}

// A group index far past the table is refused, and is not wrapped by the 64-bit product of
// the multiplier and the index into a group that exists: with m = 2048 and k = 2^53 + 2,
// m (k - 1) is 2^64 + 2048, which would wrap to rows 2049..4096 of an 8192-row table.
TEST_F(CustomIntervalTables, FarGroupIndexesFail) {
  std::vector<double> begin(8192);
  // Row r, counted from one, begins at 10 (r - 1), which makes the expected begins easy to check.
  for (size_t i = 0; i < begin.size(); ++i) begin[i] = 10.0 * static_cast<double>(i);
  fake_.add(u"LONG", begin);
  TimeInterval groups{};
  ASSERT_EQ(fake_.parse(u"LONG2048", groups), 0);
  ASSERT_EQ(groups.multiplier, 2048);
  const double far = 9007199254740994.0;  // 2^53 + 2, exact as a double
  double b = 0, e = 0, s = 0;
  EXPECT_EQ(ivlCustomByIndex(&groups, far, &b, &e, &s), -1);
  EXPECT_EQ(code(b), ".");
  // Value -5 lies before the first begin, 0, so the walk starts at index 0 and the target index is
  // exactly far. This takes the same large index through the stepping path.
  EXPECT_EQ(code(ivlCustomIncrementBegin(&groups, -5, far)), ".");  // from group 0
  // The last groups are still there: group 4 holds rows 6145..8192 and opens the final group.
  ASSERT_EQ(ivlCustomByIndex(&groups, 4, &b, &e, &s), 0);
  // Three groups of 2048 rows come first, so group 4 starts at row 6145, which begins at 10 x
  // 6144.
  EXPECT_EQ(b, 61440);
  EXPECT_EQ(code(e), ".I");
  EXPECT_EQ(ivlCustomByIndex(&groups, 5, &b, &e, &s), -1);
}

// A literal scan over the rows (the order in which the periods are defined), for m = 1.
double scanIndex(const FakeTable& t, double v) {
  const int64_t n = static_cast<int64_t>(t.begin.size());
  const bool hasEnd = !t.end.empty();
  const auto missing = [](double x) { return rtIsMissing(x); };
  // This keeps its value between rows. When the next begin is missing, it still holds nothing or
  // an earlier row's end, which lies below b, so the row matches no value.
  double end = M;
  // The last row of a table without ends has no next begin to end it, so this loop leaves it out.
  // The next loop finds it instead.
  for (int64_t i = 1; i <= (hasEnd ? n : n - 1); ++i) {
    const double b = t.begin[i - 1];
    if (hasEnd) {
      end = t.end[i - 1];
    } else if (!missing(t.begin[i])) {
      end = t.begin[i] - 1;
    }
    if (!missing(b) && !missing(end) && b <= v && v <= end) return static_cast<double>(i);
  }
  const auto rowEnd = [&](int64_t i) {
    if (hasEnd) return t.end[i - 1];
    return (i < n && !missing(t.begin[i])) ? t.begin[i] - 1 : M;
  };
  // Only the last known end counts. For begins 10, 20, 30 without ends, row 3 has no end and row 2
  // ends at 29, so 35 gives index 3. With ends 15, 25, 35, a value of 40 gives index 4.
  for (int64_t j = n; j >= 1; --j)
    if (!missing(rowEnd(j))) {
      if (v > rowEnd(j)) return static_cast<double>(j + 1);
      break;
    }
  // Only the first known begin counts. If row 1 has no begin and row 2 begins at 20, a value of 5
  // gives index 1, not 0.
  for (int64_t j = 1; j <= n; ++j)
    if (!missing(t.begin[j - 1])) {
      if (v < t.begin[j - 1]) return static_cast<double>(j - 1);
      break;
    }
  return -1;  // not located
}

TEST(CustomIntervalSearch, BinarySearchFindsTheRowAScanFinds) {
  rtBindHost(nullptr);
  // A fixed seed with plain remainders, and no library distribution, gives the same tables on
  // every run and platform.
  std::mt19937 random(20240611);
  FakeService fake;
  for (int trial = 0; trial < 200; ++trial) {
    // Even trials pass the ends and may have gaps. Odd trials leave the ends to be worked out from
    // the next begin.
    const bool withEnd = trial % 2 == 0;
    const int n = 1 + static_cast<int>(random() % 40);
    std::vector<double> begin, end;
    double at = -50.0 + random() % 20;
    for (int i = 0; i < n; ++i) {
      // Ends are inclusive. From -50 with length 3 and gap 1, the row is -50..-48 and the next one
      // begins at -46.
      const double length = 1 + random() % 9;
      const double gap = withEnd ? random() % 3 : 0;
      begin.push_back(at);
      end.push_back(at + length - 1);
      at += length + gap;
    }
    // Sprinkle missing values: rows that a scan can never match.
    for (int i = 0; i < n; ++i) {
      if (random() % 8 == 0) begin[static_cast<size_t>(i)] = M;
      if (withEnd && random() % 8 == 0) end[static_cast<size_t>(i)] = M;
    }
    // The name is used again, so each trial replaces the table of the one before and frees it.
    // That is why the descriptor below is parsed anew in every trial.
    fake.add(u"RANDOM", begin, withEnd ? end : std::vector<double>{});
    TimeInterval d{};
    ASSERT_EQ(fake.parse(u"RANDOM", d), 0) << "trial " << trial;
    const FakeTable& table = *fake.tables[u"RANDOM"];
    // The first begin is never below -50, so the values start well before the table. They run on
    // past its last row and also cross each gap.
    for (double v = -70; v < at + 20; v += 1) {
      double index = 0;
      // Null is passed for the begin, end and season, which the search does not need to report
      // here.
      const int32_t status = ivlCustomLocate(&d, v, &index, nullptr, nullptr, nullptr);
      const double expected = scanIndex(table, v);
      if (expected < 0) {
        EXPECT_EQ(status, -1) << "trial " << trial << " value " << v;
      } else {
        ASSERT_EQ(status, 0) << "trial " << trial << " value " << v;
        EXPECT_EQ(index, expected) << "trial " << trial << " value " << v;
      }
    }
  }
}

TEST(CustomIntervalSearch, TablesOutOfOrderAreRefused) {
  rtBindHost(nullptr);
  FakeService fake;
  // The tables break one rule each: 20 after 30 is out of order, and two equal begins count as an
  // overlap. Row 2 ending at 32 runs into the begin at 30, and a row from 20 to 18 ends before it
  // begins.
  fake.add(u"UNSORTED", {10, 30, 20});
  fake.add(u"DUPLICATE", {10, 20, 20});
  fake.add(u"OVERLAP", {10, 20, 30}, {15, 32, 35});
  fake.add(u"BACKWARDS", {10, 20}, {15, 18});
  TimeInterval d{};
  // The service is set by hand, without the parser, so that ivlCustomTable shows its own status.
  d.customService = fake.service();
  struct Case {
    std::u16string name;
    int32_t status;
  };
  const Case cases[] = {{u"UNSORTED", kIvlTableUnsorted},
                        {u"DUPLICATE", kIvlTableOverlapping},
                        {u"OVERLAP", kIvlTableOverlapping},
                        {u"BACKWARDS", static_cast<int32_t>(kCustomIntervalBadTable)}};
  for (const Case& c : cases) {
    // The array keeps the tail of a longer earlier name: after DUPLICATE, copying OVERLAP leaves
    // "TE" behind it. The length set next is what marks the end of the name.
    std::copy(c.name.begin(), c.name.end(), d.name);
    d.nameLength = static_cast<int16_t>(c.name.size());
    CustomIntervalTable* table = nullptr;
    EXPECT_EQ(ivlCustomTable(&d, &table), c.status);
    EXPECT_EQ(table, nullptr);
    TimeInterval parsed{};
    EXPECT_EQ(fake.parse(c.name, parsed), 103);  // the parser reports a failed fetch as 103
  }
}

TEST(CustomIntervalNames, CustomNamesInTheParser) {
  rtBindHost(nullptr);
  FakeService fake;
  fake.add(u"MY_CAL", {0, 31, 60}, {}, {}, u"DATE", 9);
  fake.add(u"MYCAL", {0, 31, 60});
  fake.add(u"WEEKDAYW", {0, 7});
  fake.add(u"R445", {0, 28});
  fake.add(u"FY2020", {0, 366});
  fake.add(u"CLOCK", {1e9, 1e9 + 3600, 1e9 + 7200});  // datetimes: beyond one day
  TimeInterval d{};
  struct Case {
    std::u16string name;
    int32_t status;
    int32_t multiplier, shift;
    char16_t domain;
  };
  // A whole name that the service knows wins over its digits and over built-in spellings, so
  // FY2020 keeps multiplier 1. The fake compares names exactly, so "mycal" is unknown. In MYCAL2.3
  // the shift is larger than the multiplier, which gives status 2.
  const Case cases[] = {
      {u"MY_CAL2.1", 0, 2, 0, u'd'}, {u"MYCAL2.1", 0, 2, 0, u'd'}, {u"mycal", 103, 1, 0, 0},
      {u"WEEKDAYW", 0, 1, 0, u'd'},  {u"R445", 0, 1, 0, u'd'},     {u"FY2020", 0, 1, 0, u'd'},
      {u"CLOCK", 0, 1, 0, u's'},     {u"MYCAL1W", 102, 1, 0, 0},   {u"MYCAL2.3", 2, 1, 0, 0},
      {u"MY_CAL2.x", 102, 1, 0, 0},  {u"UNKNOWN", 103, 1, 0, 0},   {u"MONTH", 0, 1, 0, u'd'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    ASSERT_EQ(fake.parse(c.name, d), c.status);
    // For names that fail, the remaining columns are fillers and are not compared.
    if (c.status != 0) continue;
    EXPECT_EQ(d.multiplier, c.multiplier);
    EXPECT_EQ(d.shift, c.shift);
    EXPECT_EQ(d.domain, c.domain);
  }
  // The table's own format is copied, blank-padded.
  ASSERT_EQ(fake.parse(u"MY_CAL", d), 0);
  EXPECT_EQ(d.kind, kIvlCustom);
  EXPECT_EQ(std::u16string(d.formatName, 9), u"DATE     ");
  EXPECT_EQ(d.formatNameLength, 4);
  EXPECT_EQ(d.formatWidth, 9);
  // A parsed custom interval lends its table's service to the next parse.
  TimeInterval next = d;
  // With the service pointer cleared, the parser can reach the service only through the table that
  // was copied with the descriptor.
  next.customService = nullptr;
  EXPECT_EQ(ivlParseName(u"MYCAL", -1, &next), 0);
  EXPECT_EQ(next.kind, kIvlCustom);
  // Without any remembered service a custom name is unknown.
  TimeInterval plain{};
  EXPECT_EQ(ivlParseName(u"MYCAL", -1, &plain), 103);
}

// The host's service: tables from CSV files in the INTERVALS folder.
class HostCustomIntervals : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The process number and the test name keep tests that run at the same time out of each
    // other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("tm_intervals_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    HostTest::TearDown();
  }
  void write(const std::string& file, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next fetch. Writing to an existing name replaces its contents.
    std::ofstream(folder_ / file) << text;
  }
  // Tests call this themselves, because one of them first checks the status while no folder is
  // set.
  void useFolder() { host_->setText(u"INTERVALS", host::toUtf16(folder_.string())); }
  int32_t parse(std::u16string_view name, TimeInterval& d) {
    d = TimeInterval{};
    d.kind = kIvlCustom;
    // This is an EXPECT because the function returns a value, and an ASSERT can be used only in
    // functions that return nothing.
    EXPECT_EQ(ivlCustomServiceOfHost(&d.customService), 0);
    return ivlParseName(name.data(), static_cast<int64_t>(name.size()), &d);
  }
  // Returns the raw status of the table look-up, which the parser would hide behind 103. The
  // descriptor has no service set, so ivlCustomTable has to find the host's service itself.
  int32_t fetch(std::u16string_view name) {
    TimeInterval d{};
    std::copy(name.begin(), name.end(), d.name);
    d.nameLength = static_cast<int16_t>(name.size());
    d.multiplier = 1;
    CustomIntervalTable* table = nullptr;
    return ivlCustomTable(&d, &table);
  }
  std::filesystem::path folder_;
};

TEST_F(HostCustomIntervals, TablesFromCsvFiles) {
  useFolder();
  write("Fiscal.csv",
        "begin,end,season\n"
        "2024-01-01,2024-01-28,1\n"
        "2024-01-29,2024-02-25,2\n"
        "2024-02-26,2024-03-31,3\n");
  // The three rows show the accepted spellings of a datetime: with seconds, without them, and with
  // a space in place of the T. The header is enough with BEGIN alone.
  write("Shifts.csv", "BEGIN\n2024-01-01T06:00:00\n2024-01-01T14:00\n2024-01-01 22:00:00\n");
  TimeInterval fiscal{};
  ASSERT_EQ(parse(u"FISCAL", fiscal), 0);  // the file name matches without regard to case
  EXPECT_EQ(fiscal.domain, u'd');
  const double jan1 = ivltest::day(2024, 1, 1);
  // Day 40 after 1 January is 10 February, which is in row 2, and that row begins 28 days after 1
  // January.
  EXPECT_EQ(ivlIncrement(&fiscal, jan1 + 40, 0), jan1 + 28);
  EXPECT_EQ(ivlIncrementAligned(&fiscal, jan1, 2, u'E', nullptr), ivltest::day(2024, 3, 31));
  // Day 60 is 1 March, because 2024 is a leap year. It is in row 3, two rows after the first.
  EXPECT_EQ(ivlCountIntervals(&fiscal, jan1, jan1 + 60), 2);
  EXPECT_EQ(ivlCustomMaxSeason(&fiscal), 3);

  TimeInterval pairs{};
  ASSERT_EQ(parse(u"Fiscal2", pairs), 0);  // the base table, grouped by two
  EXPECT_EQ(pairs.multiplier, 2);
  // Rows 1 and 2 form one group up to 25 February, so 10 February now goes back to 1 January.
  EXPECT_EQ(ivlIncrement(&pairs, jan1 + 40, 0), jan1);

  TimeInterval shifts{};
  ASSERT_EQ(parse(u"shifts", shifts), 0);
  EXPECT_EQ(shifts.domain, u's');
  EXPECT_EQ(ivlIncrement(&shifts, ivltest::datetime(2024, 1, 1, 15), 1),
            ivltest::datetime(2024, 1, 1, 22));

  // A changed file is read again; the earlier table stays valid for descriptors holding it.
  const CustomIntervalTable* before = fiscal.customTable;
  // The new text has four rows where the old one had three, so the row counts below show which
  // version a descriptor holds.
  write("Fiscal.csv", "BEGIN\n2024-01-01\n2024-02-01\n2024-03-01\n2024-04-01\n");
  TimeInterval changed{};
  ASSERT_EQ(parse(u"FISCAL", changed), 0);
  EXPECT_NE(changed.customTable, before);
  EXPECT_EQ(changed.customTable->rowCount, 4);
  EXPECT_EQ(before->rowCount, 3);
}

TEST_F(HostCustomIntervals, EveryFaultHasItsStatus) {
  // No folder set.
  EXPECT_EQ(fetch(u"FISCAL"), static_cast<int32_t>(kCustomIntervalNoFolder));
  useFolder();
  write("unsorted.csv", "BEGIN\n2024-02-01\n2024-01-01\n");
  // Each file breaks a single rule, so its status can come from that rule alone. For example,
  // noend.csv has an END column with an empty cell, and mixed.csv puts a date and a datetime in
  // one column.
  write("overlap.csv", "BEGIN,END\n2024-01-01,2024-01-31\n2024-01-15,2024-02-15\n");
  write("twice.csv", "BEGIN\n2024-01-01\n2024-01-01\n");
  write("backwards.csv", "BEGIN,END\n2024-01-31,2024-01-01\n");
  write("noheader.csv", "2024-01-01\n2024-02-01\n");
  write("baddate.csv", "BEGIN\n2024-02-30\n");
  write("mixed.csv", "BEGIN\n2024-01-01\n2024-01-02T10:00:00\n");
  write("empty.csv", "BEGIN\n");
  write("noend.csv", "BEGIN,END\n2024-01-01,\n");
  struct Case {
    std::u16string name;
    uint32_t status;
    int32_t parseStatus = 103;  // the parser reports every failed look-up or fetch as 103
  };
  // The names ".." and "a/b" are refused as names and are not looked up as paths. The parser
  // already stops at ".." with 102, while "a/b" gets as far as a failed look-up.
  const Case cases[] = {
      {u"MISSING", kCustomIntervalNoTable},
      {u"unsorted", kCustomIntervalUnsorted},
      {u"overlap", kCustomIntervalOverlapping},
      {u"twice", kCustomIntervalOverlapping},
      {u"backwards", kCustomIntervalBadTable},
      {u"noheader", kCustomIntervalBadTable},
      {u"baddate", kCustomIntervalBadTable},
      {u"mixed", kCustomIntervalBadTable},
      {u"empty", kCustomIntervalBadTable},
      {u"noend", kCustomIntervalBadTable},
      {u"..", kCustomIntervalBadName, 102},
      {u"a/b", kCustomIntervalBadName},
      {u"ABCDEFGHIJKLMNOPQRSTU", kCustomIntervalNoTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    // The raw status comes first, then the parser's view of the same name, so both layers are
    // checked for each fault.
    EXPECT_EQ(fetch(c.name), static_cast<int32_t>(c.status));
    TimeInterval d{};
    EXPECT_EQ(parse(c.name, d), c.parseStatus);
  }
  // Without a bound host there is no service at all.
  rtBindHost(nullptr);
  CustomIntervalService* service = nullptr;
  EXPECT_EQ(ivlCustomServiceOfHost(&service), static_cast<int32_t>(kHostStatusInvalid));
  EXPECT_EQ(fetch(u"FISCAL"), static_cast<int32_t>(kHostStatusInvalid));
}

}  // namespace
