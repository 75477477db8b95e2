// The levelization's host data-set source, its BY-group and whole-data-set readers, and the
// default level formats (BEST12. for numbers, $w. for texts) used until the host's format service
// formats CLASS values.
#include "procs/limdep/levelization/data_set_source.h"
#include "procs/limdep/frame/host_thunks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace limdep {

namespace {

LevelizeHostRows* rowsOf(void* context) { return static_cast<LevelizeHostRows*>(context); }

int64_t currentRow(const LevelizeHostRows* rows) { return rows->first + rows->row; }

// Forgets what the host said of the columns (a rewind, or another data set).
void forgetColumns(LevelizeHostRows* rows) {
  rows->columnsOf = rows->data;
  rows->variables = -1;
  rows->columns.clear();
  rows->columnAsked.clear();
}

// Whether the data set has the variable and a current row: a number it does not know reads as
// a missing value, never outside its columns.
bool readable(LevelizeHostRows* rows, int32_t variableNumber) {
  if (rows->row < 0 || rows->row >= rows->count || variableNumber < 1) return false;
  if (rows->host->variableCount == nullptr) return true;
  if (rows->columnsOf != rows->data) forgetColumns(rows);
  if (rows->variables < 0) rows->variables = rows->host->variableCount(rows->data);
  return variableNumber <= rows->variables;
}

// Asks the host for the numeric column of a readable variable and remembers it.
const double* askColumn(LevelizeHostRows* rows, int32_t variableNumber) {
  if (rows->columnsOf != rows->data) forgetColumns(rows);
  const auto at = static_cast<size_t>(variableNumber);
  if (at >= rows->columns.size()) {
    rows->columns.resize(at + 1, nullptr);
    rows->columnAsked.resize(at + 1, 0);
  }
  if (rows->columnAsked[at] == 0) {
    rows->columns[at] = hostGetNumericValue(rows->host, rows->data, variableNumber - 1);
    rows->columnAsked[at] = 1;
  }
  return rows->columns[at];
}

// The numeric column of a readable variable (null: the host has none), asked of the host once
// between rewinds.
inline const double* numericColumn(LevelizeHostRows* rows, int32_t variableNumber) {
  const auto at = static_cast<size_t>(variableNumber);
  if (rows->columnsOf == rows->data && at < rows->columnAsked.size() &&
      rows->columnAsked[at] != 0)
    return rows->columns[at];
  return askColumn(rows, variableNumber);
}

// The current row's value of a numeric variable; a missing value when there is none.
double currentNumber(LevelizeHostRows* rows, int32_t variableNumber) {
  if (!readable(rows, variableNumber)) return effLevelizeMissing();
  const double* column = numericColumn(rows, variableNumber);
  return column != nullptr ? column[currentRow(rows)] : effLevelizeMissing();
}

// The data-set status message of a read that the BY-group reader passes on (level 1). The host's
// log has words for a failed read only: a current record and the end of the group say nothing.
void reportStatus(LevelizeHostRows* reader) {
  constexpr int32_t kLevel = 1;
  const int32_t status = reader->readStatus;
  if (reader->statusReport.report != nullptr) {
    reader->statusReport.report(reader->statusReport.context, status, kLevel);
    return;
  }
  if (status == kLevelizeReadOk || status == kLevelizeReadEnd) return;
  if (reader->host == nullptr || reader->host->log == nullptr) return;
  const std::string text = "Reading observation " + std::to_string(reader->recordCount + 1) +
                           " of the BY group failed with status " + std::to_string(status) +
                           "; the observations after it are not read.";
  reader->host->log(reader->host, kProcError, 0, 0, text.c_str());
}

}  // namespace

LevelizeDataSource effHostRowsSource(LevelizeHostRows* rows) {
  LevelizeDataSource source;
  source.context = rows;
  source.reader = rows;
  source.count = [](void* context) { return rowsOf(context)->count; };
  source.number = [](void* context, int32_t variableNumber) {
    return currentNumber(rowsOf(context), variableNumber);
  };
  // The same values as `number` one at a time, with what every value shares asked once: the
  // current row, the data set's variable count and its column of each variable.
  source.numbers = [](void* context, const int32_t* variableNumbers, int32_t count,
                      double* values) {
    LevelizeHostRows* r = rowsOf(context);
    if (r->row < 0 || r->row >= r->count) {
      std::fill(values, values + std::max(count, 0), effLevelizeMissing());
      return;
    }
    int32_t last = std::numeric_limits<int32_t>::max();
    if (r->host->variableCount != nullptr) {
      if (r->columnsOf != r->data) forgetColumns(r);
      if (r->variables < 0) r->variables = r->host->variableCount(r->data);
      last = r->variables;
    }
    const int64_t at = currentRow(r);
    for (int32_t k = 0; k < count; ++k) {
      const int32_t variable = variableNumbers[k];
      const double* column =
          variable >= 1 && variable <= last ? numericColumn(r, variable) : nullptr;
      values[k] = column != nullptr ? column[at] : effLevelizeMissing();
    }
  };
  source.text = [](void* context, int32_t variableNumber, const char** text) -> int32_t {
    LevelizeHostRows* r = rowsOf(context);
    *text = "";
    if (!readable(r, variableNumber)) return 0;
    const char* value = hostGetCharacterValue(r->host, r->data, variableNumber - 1, currentRow(r));
    *text = value != nullptr ? value : "";
    return static_cast<int32_t>(std::strlen(*text));
  };
  return source;
}

void effInstallObservationReader(LevelizeDataSource* source, bool wholeDataSet) {
  if (source->reader == nullptr || source->context != source->reader) return;
  if (source->rewind == nullptr)
    source->rewind = wholeDataSet ? [](void* c) { effRewindDataSet(rowsOf(c)); }
                                  : [](void* c) { effRewindByGroup(rowsOf(c)); };
  if (source->next == nullptr)
    source->next = wholeDataSet ? [](void* c) { return effNextDataSetObservation(rowsOf(c)); }
                                : [](void* c) { return effNextByGroupObservation(rowsOf(c)); };
}

void effRewindByGroup(LevelizeHostRows* reader) {
  forgetColumns(reader);
  reader->row = -1;
  reader->recordCount = 0;
  reader->readStatus = kLevelizeReadOk;
}

int32_t effNextByGroupObservation(LevelizeHostRows* reader) {
  // After the end of the group, or a failed read, nothing more is read until the rewind.
  if (reader->readStatus != kLevelizeReadOk) return 0;
  if (reader->callerRead.read != nullptr) {
    int64_t row = -1;
    const int32_t status = reader->callerRead.read(reader->callerRead.context, &row);
    reader->readStatus = status;
    if (status != kLevelizeReadOk || reader->reportEveryStatus) reportStatus(reader);
    if (status != kLevelizeReadOk) {
      reader->row = reader->count;
      return 0;
    }
    // A row outside the group is no record of it: the read has failed.
    if (row < reader->first || row >= reader->first + reader->count) {
      reader->readStatus = kLevelizeReadOutsideGroup;
      reportStatus(reader);
      reader->row = reader->count;
      return 0;
    }
    reader->row = row - reader->first;
  } else {
    if (reader->row + 1 >= reader->count) {
      reader->row = reader->count;
      reader->readStatus = kLevelizeReadEnd;
      return 0;
    }
    ++reader->row;
  }
  ++reader->recordCount;
  return 1;
}

void effRewindDataSet(LevelizeHostRows* reader) {
  forgetColumns(reader);
  reader->first = 0;
  reader->count = reader->host != nullptr && reader->host->rowCount != nullptr
                      ? std::max<int64_t>(reader->host->rowCount(reader->data), 0)
                      : reader->count;
  reader->row = -1;
  reader->recordCount = 0;
  reader->readStatus = kLevelizeReadOk;
}

int32_t effNextDataSetObservation(LevelizeHostRows* reader) {
  if (reader->readStatus == kLevelizeReadOk && reader->row + 1 < reader->count) {
    ++reader->row;
    ++reader->recordCount;
    return 1;
  }
  reader->row = reader->count;
  reader->readStatus = kLevelizeReadEnd;
  return 0;
}

int32_t effDefaultLevelFormat(void*, const DesignVariable& variable, double number,
                              const char* text, int32_t textLength, char* out, int32_t capacity) {
  if (capacity <= 0) return -1;
  if (variable.type != 1) {
    // $w.: the text as it stands, cut to the variable's length.
    const int32_t width = std::min(variable.length > 0 ? variable.length : textLength, capacity);
    std::memset(out, ' ', static_cast<size_t>(width));
    std::memcpy(out, text, static_cast<size_t>(std::clamp(textLength, 0, width)));
    return width;
  }
  // BEST12.: the most significant digits that fit in 12 columns, right-aligned.
  constexpr int32_t kWidth = 12;
  char buffer[64];
  if (effLevelizeIsMissing(number)) {
    std::snprintf(buffer, sizeof buffer, ".");
  } else {
    for (int digits = kWidth; digits >= 1; --digits) {
      std::snprintf(buffer, sizeof buffer, "%.*g", digits, number);
      if (std::strlen(buffer) <= static_cast<size_t>(kWidth)) break;
    }
  }
  const auto length = static_cast<int32_t>(std::strlen(buffer));
  const int32_t width = std::min(std::max(kWidth, length), capacity);
  std::memset(out, ' ', static_cast<size_t>(width));
  const int32_t shown = std::min(length, width);
  std::memcpy(out + (width - shown), buffer, static_cast<size_t>(shown));
  return width;
}

}  // namespace limdep
