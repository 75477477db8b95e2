// The CSV record splitter: one pass over the text, one field at a time.
#include "host/data/csv_records.h"

namespace host {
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
  struct Collect {
    std::vector<CsvFieldView>& fields;
    void begin() { fields.clear(); }
    const char* plain(const char*, const char*) { return nullptr; }
    void field(const CsvFieldView& view) { fields.push_back(view); }
  } collect{fields};
  fields.clear();
  return scanWith(collect);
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
