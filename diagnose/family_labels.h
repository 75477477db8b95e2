// The labels of the smoothing and intermittent-demand proposals: model and transform texts
// (catalogue texts keyed by model and transform code), joined as "transform model".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "Simple Exponential Smoothing", ... by smoothing model code; empty for other codes.
std::u16string_view dgModelText(int32_t modelCode);
// "Log", "Square Root", "Logistic", "Box-Cox" by transform code 1-4; empty for other codes.
std::u16string_view dgTransformText(int32_t transformCode);
// The transform text, a blank when there is one, and the model text; at most 256 units.
std::u16string dgModelLabel(int32_t modelCode, int32_t transformCode);
