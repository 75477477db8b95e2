// The unobserved components engine as an extension: the entry that builds its extension header
// with the three factories of every forecasting engine (create a model object from UCMSpec
// text, from a parsed UCMSpec record or from the built-in specification, and parse spec text).
// The vxhollin module exports the entry; the model objects are ucm_object.h.
#pragma once

#include <cstdint>

#include "framework/engine_extension.h"
#include "runtime/atomics.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/optimizer_abi.h"

inline constexpr int32_t kUcmComponentVersion[3] = {1, 0, 0};

// The built-in specification: irregular, level, slope (the local linear trend), all variances
// estimated.
extern const char kUcmDefaultSpecText[];

// What the extension shares between its objects: the optimization service, loaded once by the
// first object under the extension's lock, and the count of optimizers that exist (the tag
// word names the counter).
inline constexpr int64_t kUcmOptimizerCounterTag = 3157;
struct UcmEngineState {
  OptimizerService* optimizerService;
  RtTaggedWord liveOptimizers;
};

ExtensionHeader* ucmCreateExtension(HostServices* host, HostMessageSink* sink);

// The extension's shared state, or null for a header that is not the engine's.
const UcmEngineState* ucmEngineState(ExtensionHeader* header);
