// Annual-season panels: for each position within the seasonal cycle, a season component's
// value in every successive cycle, two neighbouring positions to a page, on a value axis of
// rounded ticks that includes zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/ucm/output_model.h"

namespace ucm {

inline constexpr int32_t kUcpNoValueAxis = 301;

// The ticks as the graph template reads them: each value as "%-12g", separated by a blank.
std::string ucpFormatTickList(const std::vector<double>& values);

// The panels of one season component (its series filtered or smoothed): 0, or 301 when it has
// fewer than three whole cycles after its start or no usable value axis (nothing written).
int32_t ucpPlotSeasonPanel(void* manager, const UcpOutputGroup& g, const UcpSeriesOut& season,
                           int32_t filtered);

}  // namespace ucm
