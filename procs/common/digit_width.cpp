// The display width of an integer count.
#include "procs/common/digit_width.h"

#include <cmath>

namespace procs {

// Compares the count's natural logarithm with ascending thresholds, widening from 4 at each one
// passed: 12345 (about 9.42) passes only the first and returns 5, while zero and negatives return
// 4 before any logarithm.
int32_t ucpDigitWidth(int32_t count) {
  if (count <= 0) return 4;
  static const double thresholds[] = {9.21024036697585,   11.512915464920228, 13.815509557963773,
                                      16.118095550958316, 18.420680733952366, 20.72326583594641,
                                      23.025850929840455};
  const double logCount = std::log(static_cast<double>(count));
  int32_t width = 4;
  for (double t : thresholds) {
    if (logCount <= t) return width;
    ++width;
  }
  return 10;
}

}  // namespace procs
