// Splitting CSV text into records of fields: fields separated by commas, records by line
// feeds (a carriage return before one is dropped), double-quoted fields that may hold commas,
// line breaks and doubled quotes. Blanks around an unquoted field are not part of it. This is
// the one CSV splitter of the host: the data sets and the custom interval tables read with it.
//
// The splitter hands out fields as views of the text, so that a record costs no allocation;
// the text may also come a block at a time (a large file), the reader asking for the next
// block when a record runs past the end of the one it has.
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

// A field as it stands in the text: an unquoted field without its blanks, a quoted one as the
// text between its quotes, where a doubled quote is still doubled (then `escaped` is set and
// unquotedText gives the field's text).
struct CsvFieldView {
  std::string_view text;
  bool quoted = false;
  bool escaped = false;
};

// The field's text with each doubled quote made one, into `out` (replaced).
void unquotedText(const CsvFieldView& field, std::string& out);

enum class CsvStep {
  kRecord,     // a record was read
  kEnd,        // the text has no more records
  kMalformed,  // the record is malformed: error() says how, line() where it starts
  kNeedMore,   // the record runs past the end of the block: resume with the next block
};

class CsvRecordReader {
 public:
  // A UTF-8 byte-order mark at the start of the text is skipped. `whole` says that the text
  // is all there is; otherwise it is the first block and scan() may ask for more.
  explicit CsvRecordReader(std::string_view text, bool whole = true);

  // The next record into `fields` (views of the text, valid until the block is replaced).
  // Lines holding only blanks are skipped.
  CsvStep scan(std::vector<CsvFieldView>& fields);
  // The bytes of the block that scan() has consumed: the next block starts with the rest.
  size_t consumed() const { return position_; }
  // Goes on with `text`, which starts with the unconsumed rest of the block before and
  // continues it; `whole` when it reaches the end of the text.
  void resume(std::string_view text, bool whole);

  // The next record into `fields`; false at the end of the text or on a malformed record
  // (then error() says what is wrong). For a whole text only.
  bool next(std::vector<CsvField>& fields);
  // The line the last record returned (or the malformed one) started on, from 1.
  int64_t line() const { return recordLine_; }
  const std::string& error() const { return error_; }

 private:
  CsvStep needMore();

  std::string_view text_;
  bool whole_ = true;
  size_t position_ = 0;
  int64_t currentLine_ = 1;
  int64_t recordLine_ = 0;
  std::string error_;
  std::vector<CsvFieldView> views_;
};

}  // namespace host
