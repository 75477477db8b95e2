// The combination engine as an extension: the entry that builds its header, whose interface
// block word 3 creates a combination model object from a CombineCreateRecord. The engine has no
// specification documents: the text factory and the parse entry refuse.
#pragma once

#include <cstdint>

#include "framework/engine_extension.h"
#include "tidemark/host/abi.h"

inline constexpr int32_t kCombineComponentVersion[3] = {1, 0, 0};

ExtensionHeader* combineCreateExtension(HostServices* host, HostMessageSink* sink);
