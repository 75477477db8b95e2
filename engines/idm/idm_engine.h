// The intermittent demand engine as an extension: the entry that builds its header with the
// three factories of every forecasting engine (a model object from IDMSpec text, from a parsed
// IDMSpec document or from the built-in IDMBEST specification, and parsing IDMSpec text), and
// the intermittency test that the model manager asks before it prepares a series.
#pragma once

#include <cstdint>

#include "framework/engine_extension.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/intermittency_abi.h"

inline constexpr int32_t kIdmComponentVersion[3] = {1, 0, 0};

// The built-in specification IDMBEST: the better of Croston's method and ADEM by RMSE, the
// automatic base, and for each component the best non-seasonal model on an AUTO transform.
extern const char kIdmDefaultSpecText[];

// The test: 0 with the answer in the query, or -4 for a count beyond 32 bits. A series is
// intermittent when its median inter-demand interval of the last 100 periods is at least the
// threshold and it has at least two demands.
extern "C" int32_t idmTestIntermittency(ExtensionHeader* header, IntermittencyQuery* query);

// The test record of an extension built by idmCreateExtension, or null.
const IntermittencyTest* idmIntermittencyTest(ExtensionHeader* header);

ExtensionHeader* idmCreateExtension(HostServices* host, HostMessageSink* sink);
