// The stored data window of a BY group.
#include "procs/statespace/stored/stored_window.h"

#include <algorithm>
#include <cstring>

#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

constexpr int64_t kLargestBlock = 2147483647;

int64_t valuesAt(const SspRunData& data, int32_t t) {
  return data.blockWidths != nullptr ? data.blockWidths[t] : data.commonBlockWidth;
}

bool allMissing(const double* values, int64_t count) {
  for (int64_t k = 0; k < count; ++k)
    if (!rtIsMissing(values[k])) return false;
  return true;
}

// The group's layout describes its rows: every time point has a whole, positive number of
// rows of q values, they add up to the row count, and the responses cover them all.
bool layoutFits(const SspRunData& data, int32_t q, const SspGroupResponses& responses,
                int64_t* totalValues) {
  if (data.timeCount < 0 || data.rowCount < 0 || data.rowWidth < 0) return false;
  if (data.rowCount > 0 && data.rows == nullptr) return false;
  int64_t values = 0, rows = 0;
  for (int32_t t = 0; t < data.timeCount; ++t) {
    const int64_t g = valuesAt(data, t);
    if (g < q || g % q != 0) return false;
    values += g;
    rows += g / q;
  }
  if (rows != data.rowCount) return false;
  if (values > 0 && (responses.values == nullptr || responses.count < values)) return false;
  *totalValues = values;
  return true;
}

}  // namespace

int32_t sspSizeByGroup(const SspRunModel& run, const SspGroupResponses& responses,
                       int32_t& requested, SspByScoreHeader& header, SspWindowSize& size) {
  const SspRunData& data = run.data;
  const int32_t q = std::max(run.model.responseCount, 1);
  int64_t values = 0;
  if (!layoutFits(data, q, responses, &values)) return -1;
  const bool times = data.idVariable != 0 && data.timeValues != nullptr;

  // Trailing time points whose response values are all missing do not belong to the window.
  int32_t i = data.timeCount;
  int64_t e = data.rowCount;
  for (int64_t end = values; i > 0; --i) {
    const int64_t g = valuesAt(data, i - 1);
    if (!allMissing(responses.values + end - g, g)) break;
    end -= g;
    e -= g / q;
  }
  size.lastDataTime = i;

  int32_t length = std::max(requested, 0);
  int64_t h = 0, first = 0;
  if (length >= i) {
    // The request itself comes down to this group's count: the groups after it keep no more.
    length = i;
    requested = length;
    h = e;
  } else if (length > 0) {
    for (int32_t t = i - length; t < i; ++t) h += valuesAt(data, t) / q;
    first = e - h;
  }
  size.length = length;

  header.responseCount = q;
  header.rowWidth = data.rowWidth;
  header.hasTimeValues = times ? 1 : 0;
  header.timePointCount = length;
  header.rowCount = static_cast<int32_t>(h);
  header.rows = h > 0 ? data.rows + first * data.rowWidth : nullptr;
  header.timeValues = h > 0 && times ? data.timeValues + first : nullptr;
  header.baseTime = kRtMissing;
  if (times && h > 0)
    header.baseTime = data.timeValues[first > 0 ? first - 1 : 0];
  else if (times && i > 0)
    header.baseTime = data.timeValues[e >= 1 ? e - 1 : 0];
  return 0;
}

int32_t sspPrependStoredWindow(const SspByScoreHeader& stored, SspRunData& data, HostPool* pool,
                               int32_t* continuation) {
  *continuation = 0;
  const bool times = data.idVariable != 0;
  const int32_t w = data.rowWidth;
  // The new data and the stored window must describe rows of the same kind.
  if (w < 1 || data.rowCount < 0 || (data.rowCount > 0 && data.rows == nullptr) ||
      (times && data.rowCount > 0 && data.timeValues == nullptr))
    return -1;
  if (stored.rowWidth != w || (stored.hasTimeValues != 0) != times) return -1;
  if (stored.responseCount > 0 && data.responseCount > 0 &&
      stored.responseCount != data.responseCount)
    return -1;
  const int32_t r = stored.rowCount, points = stored.timePointCount;
  if (r < 0 || points < 0 || points > r || (points == 0) != (r == 0)) return -1;
  if (r > 0 && (stored.rows == nullptr || (times && stored.timeValues == nullptr))) return -1;

  const bool newTimes = times && data.rowCount > 0;
  if (newTimes && stored.baseTime > data.timeValues[0]) return -1;
  if (points == 0) {
    // The saved state is one step before the new data unless they start at its base time.
    if (newTimes) *continuation = stored.baseTime == data.timeValues[0] ? 0 : 1;
    return 0;
  }

  const int64_t rows = int64_t{r} + data.rowCount;
  const int64_t perRow = times ? int64_t{w} + 2 : w;
  int64_t count = 0;
  if (__builtin_mul_overflow(rows, perRow, &count) || count > kLargestBlock / 8) return -1;
  double* block = rtPoolArray<double>(pool, count);
  if (block == nullptr) return -1;
  std::memcpy(block, stored.rows, sizeof(double) * static_cast<size_t>(int64_t{r} * w));
  if (data.rowCount > 0)
    std::memcpy(block + int64_t{r} * w, data.rows,
                sizeof(double) * static_cast<size_t>(int64_t{data.rowCount} * w));
  data.rows = block;
  data.spacings = nullptr;
  if (times) {
    double* timeValues = block + rows * w;
    std::memcpy(timeValues, stored.timeValues, sizeof(double) * static_cast<size_t>(r));
    if (data.rowCount > 0)
      std::memcpy(timeValues + r, data.timeValues,
                  sizeof(double) * static_cast<size_t>(data.rowCount));
    data.timeValues = timeValues;
    data.spacings = timeValues + rows;
  }
  data.rowCount = static_cast<int32_t>(rows);
  return 0;
}

}  // namespace ssm
