// The score evaluator's extension: its header (whose interface block offers the factory of
// score objects, score_object_abi.h) and the texts of the score statuses.
#pragma once

#include <cstdint>

#include "score/score_object_abi.h"

// The extension header, or null (reported through the sink) when the XML support cannot be set
// up. The header's destroy word releases every score object still alive, then the module.
ExtensionHeader* scCreateExtension(HostServices* host, HostMessageSink* sink);

// A sentence for a score status (no final period).
const char16_t* scStatusText(int32_t status);
