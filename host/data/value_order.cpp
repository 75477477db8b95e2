// The order of data values.
#include "host/data/value_order.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "runtime/missing.h"

namespace host {

int compareDataValues(double a, double b) {
  const bool ma = rtIsMissing(a) || std::isnan(a), mb = rtIsMissing(b) || std::isnan(b);
  if (ma || mb) {
    if (ma && mb) {
      // Codes grow from .Z up to ._: the larger code sorts first.
      const auto ca = static_cast<uint8_t>((std::bit_cast<uint64_t>(a) >> 40) & 0xFF);
      const auto cb = static_cast<uint8_t>((std::bit_cast<uint64_t>(b) >> 40) & 0xFF);
      return ca == cb ? 0 : ca > cb ? -1 : 1;
    }
    return ma ? -1 : 1;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace host
