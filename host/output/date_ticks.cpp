// Round calendar ticks of the host's time axes.
#include "host/output/date_ticks.h"

#include <cmath>

#include "interval/calendar.h"
#include "interval/time_interval.h"

namespace host {
namespace {

constexpr double kSecondsPerDay = 86400;

int64_t floorMod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// Every `step` days from the first day in [lo, hi] congruent to `anchor`.
std::vector<double> dayTicks(int64_t lo, int64_t hi, int64_t step, int64_t anchor) {
  std::vector<double> ticks;
  for (int64_t d = lo + floorMod(anchor - lo, step); d <= hi; d += step)
    ticks.push_back(static_cast<double>(d));
  return ticks;
}

// The first days of the months whose count from January of year 0 is a multiple of `months`.
std::vector<double> monthTicks(int64_t lo, int64_t hi, int64_t months) {
  int32_t month = 0, day = 0, year = 0;
  if (ivlDateToMdy(&month, &day, &year, static_cast<int32_t>(lo)) != 0) return {};
  int64_t index = int64_t{year} * 12 + (month - 1) + (day != 1 ? 1 : 0);
  index += floorMod(-index, months);
  std::vector<double> ticks;
  for (;; index += months) {
    const int64_t first = ivlDayFromYmd(index / 12, static_cast<int32_t>(index % 12) + 1, 1);
    if (first > hi) break;
    ticks.push_back(static_cast<double>(first));
  }
  return ticks;
}

// The first of January of the years divisible by `years`.
std::vector<double> yearTicks(int64_t lo, int64_t hi, int64_t years) {
  int32_t month = 0, day = 0, year = 0;
  if (ivlDateToMdy(&month, &day, &year, static_cast<int32_t>(lo)) != 0) return {};
  int64_t y = year + (month != 1 || day != 1 ? 1 : 0);
  y += floorMod(-y, years);
  std::vector<double> ticks;
  for (;; y += years) {
    const int64_t first = ivlDayFromYmd(y, 1, 1);
    if (first > hi) break;
    ticks.push_back(static_cast<double>(first));
  }
  return ticks;
}

bool fits(const std::vector<double>& ticks, int32_t maxTicks) {
  return ticks.size() >= 2 && ticks.size() <= static_cast<size_t>(maxTicks);
}

// Ticks on whole days in [lo, hi]: days, weeks from Monday, months, quarters, half years, then
// years in steps of 1, 2 and 5 times a power of ten.
std::vector<double> calendarTicks(int64_t lo, int64_t hi, int32_t maxTicks) {
  if (lo > hi || !ivlIsValidDay(lo) || !ivlIsValidDay(hi)) return {};
  const double span = static_cast<double>(hi - lo);
  // Day 3, 4 January 1960, was a Monday.
  constexpr int64_t kMonday = 3;
  for (int64_t step : {1, 2, 7, 14}) {
    if (span / static_cast<double>(step) > maxTicks + 1) continue;
    if (auto t = dayTicks(lo, hi, step, step >= 7 ? kMonday : 0); fits(t, maxTicks)) return t;
  }
  for (int64_t months : {1, 3, 6}) {
    if (span / (30.4 * static_cast<double>(months)) > maxTicks + 1) continue;
    if (auto t = monthTicks(lo, hi, months); fits(t, maxTicks)) return t;
  }
  for (int64_t power = 1; power <= 10000; power *= 10)
    for (int64_t factor : {1, 2, 5}) {
      const int64_t years = factor * power;
      if (span / (365.2425 * static_cast<double>(years)) > maxTicks + 1) continue;
      if (auto t = yearTicks(lo, hi, years); fits(t, maxTicks)) return t;
    }
  return {};
}

// Round clock times within a day or two: seconds, minutes and hours in steps that divide the
// next larger unit.
std::vector<double> clockTicks(double lo, double hi, int32_t maxTicks) {
  static constexpr int64_t kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                       600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
  for (int64_t step : kSteps) {
    const double s = static_cast<double>(step);
    if ((hi - lo) / s > maxTicks + 1) continue;
    std::vector<double> ticks;
    for (double t = std::ceil(lo / s) * s; t <= hi; t += s) ticks.push_back(t);
    if (fits(ticks, maxTicks)) return ticks;
  }
  return {};
}

}  // namespace

std::vector<double> dateAxisTicks(double lo, double hi, TimeScale scale, int32_t maxTicks) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || maxTicks < 2) return {};
  if (scale == TimeScale::kDays)
    return calendarTicks(static_cast<int64_t>(std::ceil(lo)), static_cast<int64_t>(std::floor(hi)),
                         maxTicks);
  if (hi - lo < 2 * kSecondsPerDay) return clockTicks(lo, hi, maxTicks);
  std::vector<double> days =
      calendarTicks(static_cast<int64_t>(std::ceil(lo / kSecondsPerDay)),
                    static_cast<int64_t>(std::floor(hi / kSecondsPerDay)), maxTicks);
  for (double& d : days) d *= kSecondsPerDay;
  return days;
}

}  // namespace host
