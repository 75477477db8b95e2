// The display width of an integer count, shared by the procedures' tables: the number of
// digits of the largest count a column shows, at least 4.
#pragma once

#include <cstdint>

namespace procs {

// Digits of `count` (by its natural logarithm against the logarithms of the largest numbers of
// 4 to 10 digits), at least 4.
int32_t ucpDigitWidth(int32_t count);

}  // namespace procs
