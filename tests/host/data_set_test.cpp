// The CSV data sets: cells read into typed columns, the refusals of malformed files, and the
// writer reading back what it wrote. Day numbers were computed independently with Python's
// datetime: (date(y, m, d) - date(1960, 1, 1)).days, and seconds with total_seconds().
#include "host/data/data_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "host/data/cell_value.h"
#include "host/data/cell_date_forms.h"
#include "runtime/missing.h"

namespace {

using host::CellKind;
using host::ColumnKind;
using host::DataSet;

uint64_t bits(double value) { return std::bit_cast<uint64_t>(value); }

TEST(DataSet, ColumnsTakeTheirKindFromEveryCell) {
  const std::string_view text =
      "\xEF\xBB\xBF"  // a byte-order mark before the header
      "Date,Month,Stamp,Sales,Region,Note\r\n"
      "1949-01-01,1949-01,2024-02-29T13:05:09,112,north,\"a, b\"\r\n"
      "\r\n"  // a blank line is skipped
      "2024-02-29,2024-02,2024-02-29,.A,south,\"say \"\"hi\"\"\"\n"
      "1960-03-01 , 1960-03 , , ._ ,  ,\"two\nlines\"\n"
      "2000-12-31,2000-12,1959-12-31T23:59:59,  -1.5e2 ,east,\n";
  DataSet data;
  const host::DataSetResult result = host::readDataSet(text, data);
  ASSERT_TRUE(result.ok) << result.message;
  ASSERT_EQ(data.rowCount, 4);
  ASSERT_EQ(data.columns.size(), 6u);

  const host::DataColumn& date = *data.find("DATE");  // names match without regard to case
  EXPECT_EQ(date.kind, ColumnKind::kDate);
  EXPECT_EQ(date.values, (std::vector<double>{-4017, 23435, 60, 14975}));

  const host::DataColumn& month = *data.find("month");
  EXPECT_EQ(month.kind, ColumnKind::kDate);  // YYYY-MM is the first day of the month
  EXPECT_EQ(month.values, (std::vector<double>{-4017, 23407, 60, 14945}));

  // A column with times of day is a datetime column; its plain dates are midnights.
  const host::DataColumn& stamp = *data.find("Stamp");
  EXPECT_EQ(stamp.kind, ColumnKind::kDatetime);
  EXPECT_EQ(stamp.values[0], 2024831109.0);
  EXPECT_EQ(stamp.values[1], 23435.0 * 86400.0);
  EXPECT_EQ(bits(stamp.values[2]), bits(kRtMissing));
  EXPECT_EQ(stamp.values[3], -1.0);

  // Special missing values keep their codes.
  const host::DataColumn& sales = *data.find("Sales");
  EXPECT_EQ(sales.kind, ColumnKind::kNumeric);
  EXPECT_EQ(sales.values[0], 112.0);
  EXPECT_EQ(bits(sales.values[1]), bits(rtMissingFromChar(u'A')));
  EXPECT_EQ(bits(sales.values[2]), bits(rtMissingFromChar(u'_')));
  EXPECT_EQ(sales.values[3], -150.0);

  const host::DataColumn& region = *data.find("Region");
  EXPECT_EQ(region.kind, ColumnKind::kCharacter);
  EXPECT_EQ(region.texts, (std::vector<std::string>{"north", "south", "", "east"}));
  const host::DataColumn& note = *data.find("Note");
  EXPECT_EQ(note.texts, (std::vector<std::string>{"a, b", "say \"hi\"", "two\nlines", ""}));
  EXPECT_EQ(data.find("Missing"), nullptr);
}

TEST(DataSet, NumbersAreReadInTheCFormOnly) {
  struct Case {
    std::string_view text;
    CellKind kind;
    double value = 0.0;
  };
  const Case cases[] = {
      {"1e3", CellKind::kNumber, 1000.0},
      {"+2", CellKind::kNumber, 2.0},
      {"-.5", CellKind::kNumber, -0.5},
      {"7.", CellKind::kNumber, 7.0},
      {"+-1", CellKind::kText},
      {"--1", CellKind::kText},
      {"0x10", CellKind::kText},
      {"inf", CellKind::kText},
      {"nan", CellKind::kText},
      {"1,5", CellKind::kText},
      {"1e999", CellKind::kText},
      {"2021-02-30", CellKind::kBadDate},
      {"2021-13", CellKind::kBadDate},
      {"2021-01-01T24:00", CellKind::kBadDate},
      {"1581-12-31", CellKind::kBadDate},
      {".a", CellKind::kMissing},
      {"..", CellKind::kText},
      {"", CellKind::kMissing},
  };
  for (const Case& c : cases) {
    const host::CellValue cell = host::readCell(c.text, true);
    EXPECT_EQ(cell.kind, c.kind) << c.text;
    if (c.kind == CellKind::kNumber) {
      EXPECT_EQ(cell.value, c.value) << c.text;
    }
  }
  // A column with one cell that is not a number is a character column.
  DataSet data;
  ASSERT_TRUE(host::readDataSet("id\n12\n+-1\n", data).ok);
  EXPECT_EQ(data.columns[0].kind, ColumnKind::kCharacter);
}

TEST(DataSet, MalformedFilesAreRefusedSayingWhere) {
  struct Case {
    std::string_view text;
    std::string_view says;
  };
  const Case cases[] = {
      {"", "empty"},
      {"  \n \r\n", "empty"},
      {"a,,c\n1,2,3\n", "names no column 2"},
      {"Sales,sales\n1,2\n", "twice"},
      {"a,b\n1,2\n3\n", "line 3 has 1 fields where the header row has 2"},
      {"a,b\n1,2,3\n", "line 2 has 3 fields"},
      {"a,b\n1,\"2\n3,4\n", "line 2: a quoted field is not closed"},
      {"a,b\n\"1\"x,2\n", "line 2: a quoted field is followed by text"},
      {"date,y\n2021-01-01,1\n2021-02-30,2\n", "line 3, column date: \"2021-02-30\" is not a date"},
      {"date,y\n2021-01-01,1\nn/a,2\n", "\"n/a\" is not a date"},
  };
  for (const Case& c : cases) {
    DataSet data;
    const host::DataSetResult result = host::readDataSet(c.text, data);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
    EXPECT_TRUE(data.columns.empty()) << c.text;
  }
  DataSet data;
  const host::DataSetResult missing = host::readDataSetFile("/nonexistent/sales.csv", data);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("/nonexistent/sales.csv"), std::string::npos);
}

// A header of 300,000 names (one line of about 2.3 MB): read as that many columns, and refused
// when its last name repeats the first in other capitals. Comparing each name with every
// earlier one takes 4.5e10 comparisons here, minutes instead of the moment a read takes.
TEST(DataSet, AVeryWideHeaderIsCheckedForRepeatedNames) {
  constexpr int kColumns = 300000;
  std::string header = "Date";
  std::string row = "2020-01-01";
  for (int c = 1; c < kColumns; ++c) {
    header += ",c" + std::to_string(c);
    row += ",1";
  }
  DataSet wide;
  const host::DataSetResult read = host::readDataSet(header + "\n" + row + "\n", wide);
  ASSERT_TRUE(read.ok) << read.message;
  ASSERT_EQ(wide.columns.size(), static_cast<size_t>(kColumns));
  EXPECT_EQ(wide.columns.back().name, "c" + std::to_string(kColumns - 1));

  DataSet repeated;
  const host::DataSetResult twice =
      host::readDataSet(header + ",DATE\n" + row + ",2\n", repeated);
  EXPECT_FALSE(twice.ok);
  EXPECT_NE(twice.message.find("names column \"DATE\" twice"), std::string::npos) << twice.message;
  EXPECT_TRUE(repeated.columns.empty());
}

// A lookup by name gives what a walk over the columns gives: the first column of that name,
// in any case of its letters, also after columns were added, taken away or renamed (the index
// of the names read must not outlive the columns it was made of).
TEST(DataSet, ALookupByNameIsTheFirstColumnOfThatNameAfterAnyChange) {
  DataSet data;
  ASSERT_TRUE(host::readDataSet("Date,Sales,units\n2020-01-01,1,2\n", data).ok);
  const auto walk = [&](std::string_view name) -> const host::DataColumn* {
    for (const host::DataColumn& column : data.columns)
      if (host::sameColumnName(column.name, name)) return &column;
    return nullptr;
  };
  const auto expectWalk = [&](const char* when) {
    for (const char* name : {"date", "SALES", "Units", "added", "renamed", "none", ""})
      EXPECT_EQ(data.find(name), walk(name)) << when << ": " << name;
  };
  expectWalk("as read");
  EXPECT_EQ(data.find("sales"), &data.columns[1]);
  data.columns.push_back(host::DataColumn{"Added", ColumnKind::kNumeric, {3}, {}});
  expectWalk("a column added");
  data.columns.erase(data.columns.begin());
  expectWalk("the first column taken away");
  data.columns[0].name = "Renamed";
  expectWalk("a column renamed");
  data.columns.insert(data.columns.begin(), host::DataColumn{"units", ColumnKind::kNumeric, {}, {}});
  expectWalk("a column of a name already there put first");
  data.columns.clear();
  expectWalk("no columns");
}

TEST(DataSet, WrittenDataReadsBackTheSame) {
  DataSet data;
  data.rowCount = 3;
  data.columns = {
      {"DATE", ColumnKind::kDate, {-4017, 23435, kRtMissing}, {}},
      {"Stamp", ColumnKind::kDatetime, {2024831109.0, -1.0, 0.0}, {}},
      {"y", ColumnKind::kNumeric, {0.1 + 0.2, rtMissingFromChar(u'Z'), -1e-300}, {}},
      {"label, quoted", ColumnKind::kCharacter, {}, {"a,b", " padded ", "say \"x\"\nnext"}},
  };
  std::ostringstream written;
  host::writeDataSet(data, written);
  EXPECT_EQ(written.str().substr(0, written.str().find('\n', written.str().find('\n') + 1)),
            "DATE,Stamp,y,\"label, quoted\"\n"
            "1949-01-01,2024-02-29T13:05:09,0.30000000000000004,\"a,b\"");

  DataSet back;
  const host::DataSetResult result = host::readDataSet(written.str(), back);
  ASSERT_TRUE(result.ok) << result.message;
  ASSERT_EQ(back.rowCount, 3);
  for (size_t c = 0; c < data.columns.size(); ++c) {
    EXPECT_EQ(back.columns[c].name, data.columns[c].name);
    EXPECT_EQ(back.columns[c].kind, data.columns[c].kind);
    EXPECT_EQ(back.columns[c].texts, data.columns[c].texts);
    ASSERT_EQ(back.columns[c].values.size(), data.columns[c].values.size());
    for (size_t r = 0; r < data.columns[c].values.size(); ++r)
      EXPECT_EQ(bits(back.columns[c].values[r]), bits(data.columns[c].values[r])) << c << r;
  }
  EXPECT_EQ(host::formatValue(rtMissingFromChar(u'_'), ColumnKind::kNumeric), "._");
  EXPECT_EQ(host::formatValue(-86400.5, ColumnKind::kDatetime), "1959-12-30T23:59:59");
}

TEST(DataSet, ReadWriteReadGivesTheSameDataSet) {
  // Each text is read, written and read again; the two readings must be equal.
  struct Case {
    const char* what;
    std::string text;
    int64_t rows;
  };
  const Case cases[] = {
      // A name that starts with a byte-order mark, kept by its quotes behind the text's own mark:
      // written bare at the start of the text, the reader would take it for the text's mark.
      {"name after a mark", "\xEF\xBB\xBF\"\xEF\xBB\xBFname\"\nx\n", 1},
      // An empty text alone on its line would be written as a blank line, which is skipped.
      {"one column of texts", "T\n\"\"\nabc\n\"\"\n", 3},
      {"one empty name", "\" \"\n\"\"\n", 1},
      {"texts and numbers", "a,b\n\"\",1\nx,.\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataSet first;
    const host::DataSetResult read = host::readDataSet(c.text, first);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(first.rowCount, c.rows);
    std::ostringstream written;
    host::writeDataSet(first, written);
    DataSet second;
    const host::DataSetResult reread = host::readDataSet(written.str(), second);
    ASSERT_TRUE(reread.ok) << reread.message << "\n" << written.str();
    ASSERT_EQ(second.rowCount, first.rowCount) << written.str();
    ASSERT_EQ(second.columns.size(), first.columns.size());
    for (size_t k = 0; k < first.columns.size(); ++k) {
      EXPECT_EQ(second.columns[k].name, first.columns[k].name);
      EXPECT_EQ(second.columns[k].kind, first.columns[k].kind);
      EXPECT_EQ(second.columns[k].texts, first.columns[k].texts);
      ASSERT_EQ(second.columns[k].values.size(), first.columns[k].values.size());
      for (size_t r = 0; r < first.columns[k].values.size(); ++r)
        EXPECT_EQ(bits(second.columns[k].values[r]), bits(first.columns[k].values[r]));
    }
  }
}

}  // namespace

// The date forms a data set reads beside YYYY-MM-DD. Expected values from Python's datetime:
// (date(y, m, d) - date(1960, 1, 1)).days and, for datetimes,
// (datetime.fromisoformat(s) - datetime(1960, 1, 1, tzinfo=timezone.utc)).total_seconds().
TEST(DataSet, OtherDateFormsReadAsDayNumbersAndAmbiguousOnesAreBad) {
  struct Case {
    std::string_view text;
    CellKind kind;
    double value = 0.0;
  };
  const Case cases[] = {
      {"1990-01-01", CellKind::kDate, 10958},
      {"1990-01", CellKind::kDate, 10958},
      {"1990M01", CellKind::kDate, 10958},
      {"1990m1", CellKind::kDate, 10958},
      {"1990M10", CellKind::kDate, 11231},
      {"1990Q1", CellKind::kDate, 10958},
      {"1990q2", CellKind::kDate, 11048},
      {"1990Q4", CellKind::kDate, 11231},
      {"JAN1990", CellKind::kDate, 10958},
      {"Oct1990", CellKind::kDate, 11231},
      {"dec1949", CellKind::kDate, -3683},
      {"1990-01-01T00:00:00Z", CellKind::kDatetime, 946771200},
      {"1990-01-01T06:15Z", CellKind::kDatetime, 946793700},
      {"1990-01-01 12:30:00+05:30", CellKind::kDatetime, 946796400},
      {"1990-01-01T00:00:00-01:00", CellKind::kDatetime, 946774800},
      {"1990-01-01T00:00:00+00:00", CellKind::kDatetime, 946771200},
      // Shaped like dates but naming no one day for sure, or off the calendar.
      {"01/02/1990", CellKind::kBadDate},
      {"1/2/90", CellKind::kBadDate},
      {"90-01-02", CellKind::kBadDate},
      {"1990M13", CellKind::kBadDate},
      {"1990M00", CellKind::kBadDate},
      {"1990Q5", CellKind::kBadDate},
      {"1500Q1", CellKind::kBadDate},
      {"1990-02-30T00:00Z", CellKind::kBadDate},
      {"1990-01-01T00:00:00+24:00", CellKind::kBadDate},
      {"1990-01-01Z", CellKind::kBadDate},
      {"1582-01-01T00:00+01:00", CellKind::kBadDate},  // 1581 in UTC: before the calendar
      {"20000-12-31T23:00-05:00", CellKind::kBadDate},
      // Neither dates nor numbers.
      {"JANUARY1990", CellKind::kText},
      {"ABC1990", CellKind::kText},
      {"1990Q", CellKind::kText},
      {"Z", CellKind::kText},
      {"1.2.1990", CellKind::kText},
      {"a/b/c", CellKind::kText},
      // Plain numbers stay numbers (a year alone is a number, not a date).
      {"1990", CellKind::kNumber, 1990},
      {"1e-5", CellKind::kNumber, 1e-5},
      {"-3", CellKind::kNumber, -3},
  };
  for (const Case& c : cases) {
    const host::CellValue cell = host::readDataCell(c.text);
    EXPECT_EQ(cell.kind, c.kind) << c.text;
    if (c.kind == CellKind::kDate || c.kind == CellKind::kDatetime || c.kind == CellKind::kNumber) {
      EXPECT_EQ(cell.value, c.value) << c.text;
    }
  }
  // A column of these forms is a date column; one of ambiguous dates stays a character column
  // (the command refuses it as dates); a number column stays numeric.
  DataSet data;
  ASSERT_TRUE(host::readDataSet("q,m,us,year\n1990Q1,JAN1990,01/02/1990,1990\n1990Q2,FEB1990,"
                                "01/03/1990,1991\n",
                                data)
                  .ok);
  EXPECT_EQ(data.columns[0].kind, ColumnKind::kDate);
  EXPECT_EQ(data.columns[0].values[1], 11048);
  EXPECT_EQ(data.columns[1].kind, ColumnKind::kDate);
  EXPECT_EQ(data.columns[1].values[1], 10989);  // date(1990, 2, 1) - date(1960, 1, 1)
  EXPECT_EQ(data.columns[2].kind, ColumnKind::kCharacter);
  EXPECT_EQ(data.columns[3].kind, ColumnKind::kNumeric);
  // A date column with an ambiguous date among readable ones is refused where it stands.
  const host::DataSetResult mixed = host::readDataSet("d,y\n1990M01,1\n01/02/1990,2\n", data);
  EXPECT_FALSE(mixed.ok);
  EXPECT_NE(mixed.message.find("line 3, column d: \"01/02/1990\" is not a date"), std::string::npos)
      << mixed.message;
}
