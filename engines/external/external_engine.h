// The external-model engine as an extension: the entry that builds its extension header with
// the three factories of every forecasting engine (a model object from EXTSpec text, from a
// parsed EXTSpec record or from the built-in specification, and parsing EXTSpec text). The
// vxlattice module exports the entry; the model objects are external_object.h.
#pragma once

#include <cstdint>

#include "framework/engine_extension.h"
#include "tidemark/host/abi.h"

inline constexpr int32_t kExtComponentVersion[3] = {1, 0, 0};

// The built-in specification: predictions in the variable PREDICT with white-noise errors.
extern const char kExtDefaultSpecText[];

// Builds the engine's extension header, or null (reported through the sink).
ExtensionHeader* extCreateExtension(HostServices* host, HostMessageSink* sink);
