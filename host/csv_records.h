// Splitting CSV text into records of fields: fields separated by commas, records by line
// feeds (a carriage return before one is dropped), double-quoted fields that may hold commas,
// line breaks and doubled quotes. Blanks around an unquoted field are not part of it. This is
// the one CSV splitter of the host: the data sets and the custom interval tables read with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct CsvField {
  std::string text;     // without its quotes; a doubled quote inside quotes is one quote
  bool quoted = false;  // written in quotes
};

class CsvRecordReader {
 public:
  // A UTF-8 byte-order mark at the start of the text is skipped.
  explicit CsvRecordReader(std::string_view text);

  // The next record into `fields`; false at the end of the text or on a malformed record
  // (then error() says what is wrong). Lines holding only blanks are skipped.
  bool next(std::vector<CsvField>& fields);
  // The line the last record returned (or the malformed one) started on, from 1.
  int64_t line() const { return recordLine_; }
  const std::string& error() const { return error_; }

 private:
  std::string_view text_;
  size_t position_ = 0;
  int64_t currentLine_ = 1;
  int64_t recordLine_ = 0;
  std::string error_;
};

}  // namespace host
