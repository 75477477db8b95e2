// The CSV record splitter: one pass over the text, one field at a time.
#include "host/csv_records.h"

#include <bit>
#include <cstring>

namespace host {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The first comma or line feed in [at, end), or end. Eight bytes at a time: a byte of the word
// equals c where (w ^ c*0x01..01) has a zero byte, found by the carry-free test
// (x - 0x01..01) & ~x & 0x80..80, whose lowest set bit marks the first such byte.
const char* fieldEnd(const char* at, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  while (std::endian::native == std::endian::little && end - at >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, at, 8);
    const uint64_t comma = word ^ (kOnes * ','), feed = word ^ (kOnes * '\n');
    const uint64_t found =
        ((comma - kOnes) & ~comma & kHighs) | ((feed - kOnes) & ~feed & kHighs);
    if (found != 0) return at + (__builtin_ctzll(found) >> 3);
    at += 8;
  }
  while (at < end && *at != ',' && *at != '\n') ++at;
  return at;
}

}  // namespace

void unquotedText(const CsvFieldView& field, std::string& out) {
  out.clear();
  if (!field.escaped) {
    out.assign(field.text);
    return;
  }
  for (size_t i = 0; i < field.text.size(); ++i) {
    out.push_back(field.text[i]);
    if (field.text[i] == '"') ++i;  // the second of a doubled quote
  }
}

CsvRecordReader::CsvRecordReader(std::string_view text, bool whole) : text_(text), whole_(whole) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") position_ = 3;
}

void CsvRecordReader::resume(std::string_view text, bool whole) {
  text_ = text;
  whole_ = whole;
  position_ = 0;
}

CsvStep CsvRecordReader::needMore() {
  // position_ and currentLine_ still stand at the start of the unfinished record.
  error_.clear();
  return CsvStep::kNeedMore;
}

CsvStep CsvRecordReader::scan(std::vector<CsvFieldView>& fields) {
  fields.clear();
  error_.clear();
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
  for (;;) {
    CsvFieldView field;
    const char* at = p;
    while (at < end && isBlank(*at)) ++at;
    if (at < end && *at == '"') {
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
    } else {
      const char* const start = at;
      at = fieldEnd(at, end);
      if (at == end && !whole_) return needMore();
      const char* last = at;
      while (last > start && (isBlank(last[-1]) || last[-1] == '\r')) --last;
      field.text = std::string_view(start, static_cast<size_t>(last - start));
    }
    fields.push_back(field);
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

bool CsvRecordReader::next(std::vector<CsvField>& fields) {
  fields.clear();
  if (scan(views_) != CsvStep::kRecord) return false;
  fields.resize(views_.size());
  for (size_t i = 0; i < views_.size(); ++i) {
    unquotedText(views_[i], fields[i].text);
    fields[i].quoted = views_[i].quoted;
  }
  return true;
}

}  // namespace host
