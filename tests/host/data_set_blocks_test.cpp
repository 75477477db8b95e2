// Data set files are read a block at a time: a file read that way gives exactly the data set of
// its text read whole, wherever the blocks cut it (inside a doubled quote, between a carriage
// return and its line feed, inside a number or a quoted line break), and its messages name the
// same lines. Each file is set beside the reading of its text, which the other data set tests
// check cell by cell; small blocks put many cuts in one file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/data/data_set.h"

namespace {

namespace fs = std::filesystem;
using host::ColumnKind;
using host::DataSet;

constexpr size_t kBlock = 64;  // blocks for the cuts; the reader's own are far longer

class DataSetBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tidemark-blocks-test-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path write(const std::string& text) {
    const fs::path file = folder_ / "data.csv";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  // The file and the text read the same, value for value and bit for bit.
  void expectSameAsWhole(const std::string& text, size_t block = kBlock) {
    DataSet whole, blocks;
    const host::DataSetResult wholeRead = host::readDataSet(text, whole);
    const host::DataSetResult blockRead = host::readDataSetFile(write(text), blocks, block);
    ASSERT_EQ(wholeRead.ok, blockRead.ok) << blockRead.message;
    if (!wholeRead.ok) {
      EXPECT_EQ((folder_ / "data.csv").string() + ": " + wholeRead.message, blockRead.message);
      return;
    }
    ASSERT_EQ(whole.rowCount, blocks.rowCount);
    ASSERT_EQ(whole.columns.size(), blocks.columns.size());
    for (size_t c = 0; c < whole.columns.size(); ++c) {
      const host::DataColumn& a = whole.columns[c];
      const host::DataColumn& b = blocks.columns[c];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.kind, b.kind) << a.name;
      EXPECT_EQ(a.texts, b.texts) << a.name;
      ASSERT_EQ(a.values.size(), b.values.size()) << a.name;
      // Bit for bit: missing values with their codes, and signed zeros.
      // (A character column has no values: memcmp takes no null pointers.)
      if (!a.values.empty()) {
        EXPECT_EQ(
            std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)), 0)
            << a.name;
      }
    }
  }

  fs::path folder_;
};

// Filler records to `size` bytes in all, and blank lines (which the reader skips, counting them).
std::string filledTo(std::string text, size_t size) {
  while (text.size() + 19 <= size) text += "1,2.5,2020-01-01,a\n";
  while (text.size() + 11 <= size) text += "1,,,\n \r\n\t\n";
  text.append(size - text.size(), '\n');
  return text;
}

TEST_F(DataSetBlocks, RecordsCutByTheBlocksReadAsTheWholeText) {
  // Each piece is placed to start a few bytes before the first block ends.
  const std::string_view pieces[] = {
      "3,\"say \"\"hi\"\"\",2021-05-06,\"two\nlines\"\r\n",
      "-1.5e-3  ,  4.25 ,2021-05-06T10:11:12, \"quoted, with a comma\" \r\n",
      "12345678901234567890,0.019210868063995294,.A,\"\"\"\"\n",
      "\"7\",\"8\",\"2021-05-07\",\"\"\r\n",
  };
  const std::string header = "\xEF\xBB\xBFn,x,when,note\r\n";
  for (const std::string_view piece : pieces) {
    for (size_t before = 0; before <= piece.size() + 1; ++before) {
      std::string text = filledTo(header, 5 * kBlock - before);
      text += piece;
      text += "9,10,2022-02-02,end\n";
      SCOPED_TRACE(::testing::Message() << "cut " << before << " bytes into " << piece);
      expectSameAsWhole(text);
      expectSameAsWhole(text, 1);  // a byte at a time
      if (HasFailure()) return;
    }
  }
}

TEST_F(DataSetBlocks, ColumnsOfEveryKindReadAcrossManyBlocks) {
  std::string text = "id,value,day,stamp,label\n";
  for (int r = 0; text.size() < 3 * host::kDataSetBlockBytes + 12345; ++r) {
    text +=
        std::to_string(r) + "," + (r % 17 == 0 ? "." : std::to_string(r * 0.37 - 1e3)) + "," +
        (r % 13 == 0 ? "" : "2020-0" + std::to_string(1 + r % 9) + "-1" + std::to_string(r % 10)) +
        "," + "2021-03-04T0" + std::to_string(r % 10) + ":00:00," +
        (r % 5 == 0 ? "\"group \"\"" + std::to_string(r % 3) + "\"\"\""
                    : "g" + std::to_string(r % 7)) +
        (r % 11 == 0 ? "\r\n" : "\n");
  }
  expectSameAsWhole(text, host::kDataSetBlockBytes);
  DataSet data;
  ASSERT_TRUE(host::readDataSetFile(folder_ / "data.csv", data).ok);
  EXPECT_EQ(data.columns[0].kind, ColumnKind::kNumeric);
  EXPECT_EQ(data.columns[1].kind, ColumnKind::kNumeric);
  EXPECT_EQ(data.columns[2].kind, ColumnKind::kDate);
  EXPECT_EQ(data.columns[3].kind, ColumnKind::kDatetime);
  EXPECT_EQ(data.columns[4].kind, ColumnKind::kCharacter);
  EXPECT_EQ(data.columns[4].texts[5], "group \"2\"");
}

TEST_F(DataSetBlocks, AFieldLongerThanABlockIsReadWhole) {
  const std::string longText(2 * host::kDataSetBlockBytes + 77, 'z');
  const std::string text = "a,b\n1,\"" + longText + "\"\n2,\"x\"\n";
  expectSameAsWhole(text, host::kDataSetBlockBytes);
  DataSet data;
  ASSERT_TRUE(host::readDataSetFile(folder_ / "data.csv", data).ok);
  ASSERT_EQ(data.rowCount, 2);
  EXPECT_EQ(data.columns[1].texts[0], longText);
}

TEST_F(DataSetBlocks, MalformedRecordsBeyondTheFirstBlockAreNamedByTheirLine) {
  const std::string start = filledTo("a,b,c,d\n", 3 * kBlock - 3);
  const std::string tails[] = {
      "1,\"2\n3,4\n",        // a quoted field not closed
      "1,\"2\"x,3,4\n",      // text after a closing quote
      "1,2,3\n",             // a field short
      "1,2,2021-02-30,4\n",  // a bad date in a date column
      "1,2,n/a,4\n",         // text in a date column
  };
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    expectSameAsWhole(start + tail);
    expectSameAsWhole(start + tail, 7);
  }
  DataSet data;
  const host::DataSetResult result = host::readDataSetFile(write(start + "1,2,3\n"), data, kBlock);
  ASSERT_FALSE(result.ok);
  // Count the lines independently of the reader: the line of the short record.
  const std::string text = start + "1,2,3\n";
  const auto lines = std::count(text.begin(), text.end(), '\n');
  EXPECT_NE(result.message.find("line " + std::to_string(lines) + " has 3 fields"),
            std::string::npos)
      << result.message;
  EXPECT_TRUE(data.columns.empty());
}

}  // namespace
