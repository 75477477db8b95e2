// Default formats by interval: the table by kind, domain and shift; custom intervals from
// their table's format or the size of their dates, and the fall-back to the base name.
#include "interval/default_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tidemark/host/custom_interval_abi.h"
#include "interval_test_util.h"

namespace {

struct Format {
  std::u16string name;
  int16_t width, shortWidth;
};

// The name is built from the returned length, so the buffer needs no terminator. The numbers start
// at 0, so a call that wrote nothing would show up as an empty name.
Format formatOf(const TimeInterval* d) {
  char16_t name[9];
  int16_t length = 0, width = 0, shortWidth = 0;
  ivlDefaultFormat(d, name, &length, &width, &shortWidth);
  return {std::u16string(name, static_cast<size_t>(length)), width, shortWidth};
}

TEST(IntervalDefaultFormats, ByKindDomainAndShift) {
  rtBindHost(nullptr);
  struct Case {
    std::u16string interval;
    Format expected;
  };
  // A shift can change the format, because the interval then starts inside the usual unit. QTR.2
  // starts in the middle of a quarter and is shown as a month, and DTHOUR2.2 gets the width 13 of
  // DTMINUTE.
  const Case cases[] = {
      {u"MONTH", {u"MONYY", 7, 5}},
      {u"DTMONTH", {u"DTMONYY", 7, 5}},
      {u"QTR", {u"YYQC", 6, 4}},
      {u"QTR.2", {u"MONYY", 7, 5}},
      {u"YEAR", {u"YEAR", 4, 2}},
      {u"YEAR.7", {u"MONYY", 7, 5}},
      {u"DTYEAR", {u"DTYEAR", 4, 2}},
      {u"DTHOUR", {u"DATETIME", 10, 10}},
      {u"DTHOUR2.2", {u"DATETIME", 13, 13}},
      {u"DTMINUTE", {u"DATETIME", 13, 13}},
      {u"MINUTE2.2", {u"DATETIME", 16, 16}},
      {u"SECOND", {u"DATETIME", 16, 16}},
      {u"DAY", {u"DATE", 9, 7}},
      {u"DTWEEKDAY", {u"DTDATE", 9, 7}},
      {u"WEEK", {u"WEEKDATX", 17, 15}},
      {u"DTWEEK", {u"DTWKDATX", 17, 15}},
      {u"WEEKV", {u"WEEKV", 9, 7}},
      {u"R445QTR", {u"WEEKV", 9, 7}},
      {u"DTYEARV", {u"DTWEEKV", 9, 7}},
      {u"SEMIYEAR", {u"MONYY", 7, 5}},
      {u"OBS", {u"F", 6, 4}},
      {u"NONE", {u"D", 9, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interval.begin(), c.interval.end()));
    const TimeInterval d = ivltest::parsed(c.interval);
    const Format f = formatOf(&d);
    EXPECT_EQ(f.name, c.expected.name);
    EXPECT_EQ(f.width, c.expected.width);
    EXPECT_EQ(f.shortWidth, c.expected.shortWidth);
  }
  // No descriptor at all gives the same format as NONE, so callers may pass null.
  EXPECT_EQ(formatOf(nullptr).name, u"D");
  EXPECT_EQ(formatOf(nullptr).width, 9);
}

// A one-table service for the custom formats.
struct OneTable {
  // After setUp this object holds pointers to its own members, so it must not be copied or moved
  // while a descriptor uses it.
  CustomIntervalService head{};
  CustomIntervalServiceOps ops{};
  CustomIntervalTable table{};
  std::u16string name;
  std::vector<double> begin;
  std::u16string format;
};

// The service functions are lambdas without captures, as plain function pointers require, so they
// find their table here. Only the table set up last can be found.
OneTable* current = nullptr;

void setUp(OneTable& t, std::u16string name, std::vector<double> begin, std::u16string format,
           int32_t width) {
  // The strings and the vector are moved in before their addresses are taken below, so the record
  // points at the members and not at the arguments.
  t.name = std::move(name);
  t.begin = std::move(begin);
  t.format = std::move(format);
  t.head.ops = &t.ops;
  t.table.service = &t.head;
  t.table.rowCount = static_cast<int32_t>(t.begin.size());
  t.table.begin = t.begin.data();
  // Null, not an empty text, tells the reader of the table that it has no format of its own.
  t.table.formatName = t.format.empty() ? nullptr : t.format.data();
  t.table.formatNameLength = static_cast<int32_t>(t.format.size());
  t.table.formatWidth = width;
  current = &t;
  // As in the other service functions, 0 means success, so a known name gives 0 and an unknown one
  // 1.
  t.ops.isKnown = [](CustomIntervalService*, const char16_t* n, int64_t l, void*) {
    return std::u16string(n, static_cast<size_t>(l)) == current->name ? 0 : 1;
  };
  t.ops.resolve = [](CustomIntervalService*, const char16_t* n, int64_t l, int64_t m, int64_t,
                     CustomIntervalRequest* r, int32_t*, int32_t*) {
    // Refusing multiples forces the fall-back that the last part of the CustomIntervals test
    // needs.
    if (m > 1) return 9;  // this service cannot resolve multiples
    std::copy(n, n + l, r->text);
    r->length = static_cast<int32_t>(l);
    return 0;
  };
  t.ops.load = [](CustomIntervalService*, const char16_t* n, int32_t l, CustomIntervalTable** out) {
    // The name is checked again here, so a wrongly resolved name gives an error and not the
    // current table.
    if (std::u16string(n, static_cast<size_t>(l)) != current->name) return 7;
    *out = &current->table;
    return 0;
  };
}

// Works only for the table that was set up last, because the service compares names with the
// current one.
TimeInterval customOf(OneTable& t) {
  TimeInterval d{};
  d.kind = kIvlCustom;
  d.customService = &t.head;
  EXPECT_EQ(ivlParseName(t.name.data(), static_cast<int64_t>(t.name.size()), &d), 0);
  return d;
}

TEST(IntervalDefaultFormats, CustomIntervals) {
  rtBindHost(nullptr);
  OneTable small;
  setUp(small, u"TERMS", {10, 100, 200}, u"", 0);
  TimeInterval d = customOf(small);
  EXPECT_EQ(formatOf(&d).name, u"DATE");
  EXPECT_EQ(formatOf(&d).width, 9);
  EXPECT_EQ(d.domain, u'd');

  OneTable large;
  // No format is given, so the size of the begins decides. Values around 1e9 are taken as
  // datetimes, while 10 to 200 above are taken as dates.
  setUp(large, u"SHIFTS", {1e9, 1e9 + 28800}, u"", 0);
  d = customOf(large);
  EXPECT_EQ(formatOf(&d).name, u"DATETIME");
  EXPECT_EQ(formatOf(&d).width, 16);
  EXPECT_EQ(d.domain, u's');

  OneTable own;
  setUp(own, u"OWN", {10, 20}, u"MMDDYY", 0);
  d = customOf(own);
  EXPECT_EQ(formatOf(&d).name, u"MMDDYY");
  EXPECT_EQ(formatOf(&d).width, -1);  // a table format of width 0 gives widths -1
  EXPECT_EQ(formatOf(&d).shortWidth, -1);
  EXPECT_EQ(d.domain, u'o');  // a format name that is neither DATE nor DATETIME

  // A multiple the service cannot resolve falls back to the base name.
  setUp(small, u"TERMS", {10, 100, 200}, u"", 0);
  // The small table had to be set up again first, because the service functions were still looking
  // at the table named OWN.
  TimeInterval multiple = customOf(small);
  const std::u16string name = u"TERMS3";
  std::copy(name.begin(), name.end(), multiple.name);
  multiple.nameLength = static_cast<int16_t>(name.size());
  multiple.multiplier = 3;
  // Without the cached table the format has to be fetched again. That asks the service for a
  // multiple of 3, gets the refusal 9, and then succeeds with TERMS.
  multiple.customTable = nullptr;
  multiple.customService = &small.head;
  EXPECT_EQ(formatOf(&multiple).name, u"DATE");

  char16_t text[32];
  // The outputs start at 5, so the zeros below prove that the failing call wrote them. The
  // descriptor has neither a table nor a service.
  int16_t length = 5, width = 5, shortWidth = 5;
  TimeInterval orphan{};
  orphan.kind = kIvlCustom;
  EXPECT_EQ(ivlCustomDefaultFormat(&orphan, text, &length, &width, &shortWidth), -1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(width, 0);
}

}  // namespace
