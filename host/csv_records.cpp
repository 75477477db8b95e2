// The CSV record splitter: one pass over the text, one field at a time.
#include "host/csv_records.h"

namespace host {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

CsvRecordReader::CsvRecordReader(std::string_view text) : text_(text) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") position_ = 3;
}

bool CsvRecordReader::next(std::vector<CsvField>& fields) {
  fields.clear();
  error_.clear();
  // Skip lines that hold only blanks (and carriage returns).
  for (;;) {
    size_t at = position_;
    while (at < text_.size() && (isBlank(text_[at]) || text_[at] == '\r')) ++at;
    if (at >= text_.size()) {
      position_ = text_.size();
      return false;
    }
    if (text_[at] != '\n') break;
    position_ = at + 1;
    ++currentLine_;
  }
  recordLine_ = currentLine_;
  for (;;) {
    CsvField field;
    size_t at = position_;
    while (at < text_.size() && isBlank(text_[at])) ++at;
    if (at < text_.size() && text_[at] == '"') {
      field.quoted = true;
      ++at;
      for (;;) {
        if (at >= text_.size()) {
          error_ = "a quoted field is not closed";
          position_ = text_.size();
          return false;
        }
        const char c = text_[at++];
        if (c == '"') {
          if (at < text_.size() && text_[at] == '"') {
            field.text.push_back('"');
            ++at;
            continue;
          }
          break;
        }
        if (c == '\n') ++currentLine_;
        field.text.push_back(c);
      }
      while (at < text_.size() && (isBlank(text_[at]) || text_[at] == '\r')) ++at;
      if (at < text_.size() && text_[at] != ',' && text_[at] != '\n') {
        error_ = "a quoted field is followed by text before the next comma";
        // Resynchronise at the next line so that the caller may report and stop.
        while (at < text_.size() && text_[at] != '\n') ++at;
        position_ = at;
        return false;
      }
    } else {
      const size_t start = at;
      while (at < text_.size() && text_[at] != ',' && text_[at] != '\n') ++at;
      size_t end = at;
      while (end > start && (isBlank(text_[end - 1]) || text_[end - 1] == '\r')) --end;
      field.text.assign(text_.substr(start, end - start));
    }
    fields.push_back(std::move(field));
    if (at >= text_.size()) {
      position_ = text_.size();
      return true;
    }
    if (text_[at] == '\n') {
      position_ = at + 1;
      ++currentLine_;
      return true;
    }
    position_ = at + 1;  // past the comma
  }
}

}  // namespace host
