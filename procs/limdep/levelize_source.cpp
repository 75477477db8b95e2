// The levelization's host data-set source and the default level formats (BEST12. for numbers,
// $w. for texts) used until the host's format service formats CLASS values.
#include "procs/limdep/levelize_source.h"
#include "procs/limdep/proc_host_thunks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace limdep {

namespace {

LevelizeHostRows* rowsOf(void* context) { return static_cast<LevelizeHostRows*>(context); }

int64_t currentRow(const LevelizeHostRows* rows) { return rows->first + rows->row; }

// Whether the data set has the variable and a current row: a number it does not know reads as
// a missing value, never outside its columns.
bool readable(const LevelizeHostRows* rows, int32_t variableNumber) {
  if (rows->row < 0 || rows->row >= rows->count || variableNumber < 1) return false;
  return rows->host->variableCount == nullptr ||
         variableNumber <= rows->host->variableCount(rows->data);
}

}  // namespace

LevelizeDataSource effHostRowsSource(LevelizeHostRows* rows) {
  LevelizeDataSource source;
  source.context = rows;
  source.rewind = [](void* context) { rowsOf(context)->row = -1; };
  source.count = [](void* context) { return rowsOf(context)->count; };
  source.next = [](void* context) -> int32_t {
    LevelizeHostRows* r = rowsOf(context);
    if (r->row + 1 >= r->count) {
      r->row = r->count;
      return 0;
    }
    ++r->row;
    return 1;
  };
  source.number = [](void* context, int32_t variableNumber) -> double {
    LevelizeHostRows* r = rowsOf(context);
    if (!readable(r, variableNumber)) return effLevelizeMissing();
    const double* column = hostGetNumericValue(r->host, r->data, variableNumber - 1);
    return column != nullptr ? column[currentRow(r)] : effLevelizeMissing();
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
