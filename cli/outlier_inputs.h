// The outlier inputs of a diagnosed model: the diagnosis writes each outlier it fitted as an
// input named for what its column is (AO43OBS, LS43OBS, TLS43_4OBS: runtime/outlier_event.h),
// and the commands that fit or forecast a specification make that column when the data set has
// no series of the name, so the model is fitted as the diagnosis fitted it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace cli {

// The column of the outlier input `name` over `length` rows (row r is observation r + 1); none
// when the name is no outlier's.
std::optional<std::vector<double>> outlierInputColumn(std::string_view name, int64_t length);

}  // namespace cli
