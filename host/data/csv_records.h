// Splitting CSV text into records of fields: fields separated by commas, records by line
// feeds (a carriage return before one is dropped), double-quoted fields that may hold commas,
// line breaks and doubled quotes. Blanks around an unquoted field are not part of it. This is
// the one CSV splitter of the host: the data sets and the custom interval tables read with it.
//
// The splitter hands out fields as views of the text, so that a record costs no allocation;
// the text may also come a block at a time (a large file), the reader asking for the next
// block when a record runs past the end of the one it has.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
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

// The first comma or line feed in [at, end), or end. Eight bytes at a time: a byte of the word
// equals c where (w ^ c*0x01..01) has a zero byte, found by the carry-free test
// (x - 0x01..01) & ~x & 0x80..80, whose lowest set bit marks the first such byte.
inline const char* csvFieldEnd(const char* at, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  while (std::endian::native == std::endian::little && end - at >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, at, 8);
    const uint64_t comma = word ^ (kOnes * ','), feed = word ^ (kOnes * '\n');
    const uint64_t found = ((comma - kOnes) & ~comma & kHighs) | ((feed - kOnes) & ~feed & kHighs);
    if (found != 0) return at + (std::countr_zero(found) >> 3);
    at += 8;
  }
  while (at < end && *at != ',' && *at != '\n') ++at;
  return at;
}

class CsvRecordReader {
 public:
  // A UTF-8 byte-order mark at the start of the text is skipped. `whole` says that the text
  // is all there is; otherwise it is the first block and scan() may ask for more.
  explicit CsvRecordReader(std::string_view text, bool whole = true);

  // The next record into `fields` (views of the text, valid until the block is replaced).
  // Lines holding only blanks are skipped.
  CsvStep scan(std::vector<CsvFieldView>& fields);
  // The same, handing the fields to `sink` as they are split, for a caller that converts them
  // at once: sink.begin() as a record starts (again when it is resumed in the next block),
  // then for each field either sink.field(view) or, for an unquoted field, first
  // sink.plain(at, limit): the end of a field the sink has read from `at` on its own (text up
  // to `limit` may be looked at), which counts when a comma or line feed stands there.
  template <class Sink>
  CsvStep scanWith(Sink& sink);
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

template <class Sink>
CsvStep CsvRecordReader::scanWith(Sink& sink) {
  error_.clear();
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  const char* p = begin + position_;
  // Skip lines that hold only blanks (and carriage returns).
  for (;;) {
    const char* at = p;
    while (at < end && (isBlank(*at) || *at == '\r')) ++at;
    if (at == end) {
      position_ = static_cast<size_t>((whole_ ? end : p) - begin);
      return whole_ ? CsvStep::kEnd : needMore();
    }
    if (*at != '\n') break;
    p = at + 1;
    ++currentLine_;
  }
  position_ = static_cast<size_t>(p - begin);
  recordLine_ = currentLine_;
  int64_t line = currentLine_;
  sink.begin();
  for (;;) {
    const char* at = p;
    while (at < end && isBlank(*at)) ++at;
    if (at < end && *at == '"') {
      CsvFieldView field;
      field.quoted = true;
      const char* const start = ++at;
      for (;;) {
        while (at < end && *at != '"') {
          if (*at == '\n') ++line;
          ++at;
        }
        if (at == end) {
          if (!whole_) return needMore();
          error_ = "a quoted field is not closed";
          currentLine_ = line;
          position_ = text_.size();
          return CsvStep::kMalformed;
        }
        // A quote as the block's last byte may be the first of a doubled one.
        if (at + 1 == end && !whole_) return needMore();
        if (at + 1 < end && at[1] == '"') {
          field.escaped = true;
          at += 2;
          continue;
        }
        field.text = std::string_view(start, static_cast<size_t>(at - start));
        ++at;
        break;
      }
      while (at < end && (isBlank(*at) || *at == '\r')) ++at;
      if (at == end && !whole_) return needMore();
      if (at < end && *at != ',' && *at != '\n') {
        error_ = "a quoted field is followed by text before the next comma";
        // Resynchronise at the next line so that the caller may report and stop.
        while (at < end && *at != '\n') ++at;
        currentLine_ = line;
        position_ = static_cast<size_t>(at - begin);
        return CsvStep::kMalformed;
      }
      sink.field(field);
    } else {
      const char* const start = at;
      const char* read = sink.plain(start, end);
      if (read != nullptr && read < end && (*read == ',' || *read == '\n')) {
        at = read;
      } else {
        at = csvFieldEnd(at, end);
        if (at == end && !whole_) return needMore();
        const char* last = at;
        while (last > start && (isBlank(last[-1]) || last[-1] == '\r')) --last;
        CsvFieldView field;
        field.text = std::string_view(start, static_cast<size_t>(last - start));
        sink.field(field);
      }
    }
    if (at == end) {
      currentLine_ = line;
      position_ = text_.size();
      return CsvStep::kRecord;
    }
    if (*at == '\n') {
      currentLine_ = line + 1;
      position_ = static_cast<size_t>(at + 1 - begin);
      return CsvStep::kRecord;
    }
    p = at + 1;  // past the comma
  }
}

}  // namespace host
