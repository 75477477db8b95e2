// Helpers of the interval tests: descriptors from names, day numbers from an independent
// calendar (std::chrono's proleptic Gregorian one, which agrees with the library's up to the
// year 3999), and missing-value codes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "interval/interval_math.h"
#include "interval/name_parser.h"
#include "interval/time_interval.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"

namespace ivltest {

// The descriptor of a name that must parse.
inline TimeInterval parsed(std::u16string_view name) {
  TimeInterval d{};
  const int32_t status = ivlParseName(name.data(), static_cast<int64_t>(name.size()), &d);
  EXPECT_EQ(status, 0) << "name of " << name.size() << " units did not parse";
  return d;
}

// Days since 1 January 1960 of a Gregorian date, from std::chrono.
inline double day(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  const sys_days date{year{y} / month{m} / d};
  const sys_days epoch{year{1960} / January / 1};
  return static_cast<double>((date - epoch).count());
}

// Seconds since 1960 of a Gregorian date and time of day.
inline double datetime(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return day(y, m, d) * 86400.0 + hh * 3600 + mm * 60 + ss;
}

// The code of a value: "." etc. for missing values, "value" for a number.
inline std::string code(double v) {
  if (!rtIsMissing(v)) return "value";
  const char16_t c = ivlMissingCode(v);
  return std::string(".") + (c == u'.' ? std::string() : std::string(1, static_cast<char>(c)));
}

inline double missingCode(char letter) { return rtMissingFromChar(static_cast<char16_t>(letter)); }

}  // namespace ivltest
