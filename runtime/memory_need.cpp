// Array sizes counted without overflow, and checked against the process's memory headroom.
#include "runtime/memory_need.h"

#include <cstdio>

#include "runtime/memory_headroom.h"

// The product starts at 1, so an empty list gives 1; {1000, 1000, 8} gives 8000000. The overflow
// test runs at each step, before a wrapped value could be used.
int64_t rtProductBytes(std::initializer_list<int64_t> factors) {
  int64_t bytes = 1;
  for (int64_t factor : factors)
    if (factor < 0 || __builtin_mul_overflow(bytes, factor, &bytes)) return INT64_MAX;
  return bytes;
}

int64_t rtSumBytes(int64_t a, int64_t b) {
  int64_t sum = 0;
  // INT64_MAX marks an overflowed size and must survive further sums; adding a negative number to
  // it would otherwise make it look like an ordinary size.
  if (a == INT64_MAX || b == INT64_MAX || __builtin_add_overflow(a, b, &sum)) return INT64_MAX;
  return sum;
}

RtMemoryNeed rtMemoryNeedAgainst(int64_t needed, int64_t available) {
  return {needed, available, needed >= 0 && needed <= available};
}

RtMemoryNeed rtMemoryNeed(int64_t needed) {
  return rtMemoryNeedAgainst(needed, rtMemoryHeadroomBytes());
}

std::string rtMemoryText(int64_t bytes) {
  if (bytes == INT64_MAX) return "more than 9e18 bytes";
  const double b = static_cast<double>(bytes);
  char text[32];
  // The units are decimal: 24000000000 reads "24.0 GB" and 35000000 reads "35 MB".
  if (b >= 1e9)
    std::snprintf(text, sizeof text, "%.1f GB", b / 1e9);
  else if (b >= 1e6)
    std::snprintf(text, sizeof text, "%.0f MB", b / 1e6);
  else
    std::snprintf(text, sizeof text, "%.0f KB", b / 1e3);
  return text;
}
