// The unobserved components engine as an extension: the entry that builds its extension header
// with the three factories of every forecasting engine (create a model object from UCMSpec
// text, from a parsed UCMSpec record or from the built-in specification, and parse spec text).
// The vxhollin module exports the entry; the model objects are ucm_object.h.
#pragma once

#include <cstdint>

#include "framework/engine_extension.h"
#include "tidemark/host/abi.h"

inline constexpr int32_t kUcmComponentVersion[3] = {1, 0, 0};

// The built-in specification: irregular, level, slope (the local linear trend), all variances
// estimated.
extern const char kUcmDefaultSpecText[];

ExtensionHeader* ucmCreateExtension(HostServices* host, HostMessageSink* sink);
