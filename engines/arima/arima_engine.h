// The ARIMA engine as an extension: the entry that builds its extension header with the three
// factories of every forecasting engine (create a model object from ARIMAXSpec text, from a
// parsed ARIMAXSpec record or from the built-in airline model, and parse spec text). The vxgarnet
// module exports the entry; the model objects are arima_object.h.
#pragma once

#include <cstdint>

#include "framework/engine_extension.h"
#include "tidemark/host/abi.h"

// Component version of the engine.
inline constexpr int32_t kArmComponentVersion[3] = {1, 0, 0};

// The built-in specification: the airline model of a series Y (no intercept, differences 1 and
// the season, MA factors (1) and (1) of the season, coefficients estimated by maximum
// likelihood), as 8-bit ARIMAXSpec text.
extern const char kArmDefaultSpecText[];

// Builds the engine's extension header, or null (reported through the sink). Its interface
// block holds the shared entries of framework/engine_entries.h over the ARIMA description.
ExtensionHeader* armCreateExtension(HostServices* host, HostMessageSink* sink);
