// The exponential smoothing engine as an extension: the entry that builds its extension header
// with the three factories of every forecasting engine (create a model object from ESMSpec
// text, from a parsed ESMSpec record or from the built-in BEST specification, and parse spec
// text). The vxsorrel module exports the entry; the model objects are esm_object.h.
#pragma once

#include <cstdint>

#include "framework/engine_extension.h"
#include "tidemark/host/abi.h"

// Component version of the engine.
inline constexpr int32_t kEsmComponentVersion[3] = {1, 0, 0};

// The built-in specification: BEST chosen by RMSE, all four weights estimated within 0.001 and
// 0.999, no transform and the MEAN inverse, as 8-bit ESMSpec text.
extern const char kEsmDefaultSpecText[];

// Builds the engine's extension header, or null (reported through the sink). Its interface
// block holds the shared entries of framework/engine_entries.h over the smoothing description.
ExtensionHeader* esmCreateExtension(HostServices* host, HostMessageSink* sink);
