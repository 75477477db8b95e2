// How a smoothing model object turns the engine codes of the smoothing library into host
// messages reported under the dependent series' name, and the transform names that parameter
// specifications give.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Engine codes the object reports besides those of the library routines.
enum : int32_t {
  kEsmCodeNotAllowed = -4,        // no dependent data, or the set-up does not allow the request
  kEsmCodeTransformFailed = -10,  // the series transform failed
  kEsmCodeDerivativeFailed = -92,
  kEsmCodeNoMemoryOther = -101,
};

// Host message identifiers of the engine codes (catalogue entries 0x833FE801 to 0x833FE80B).
// The general one takes (code, name length, name); every other (name length, name).
inline constexpr uint32_t kEsmMessageGeneral = 0x833FE801u;

// The host message of an engine code; 0 for the codes never reported (0 and the warning 90).
uint32_t esmCodeMessage(int32_t code);

// Reports an engine code with severity 4 through the sink under the name (UTF-16, `length`
// units): nothing for 0 and 90. Gives the number of messages issued (0 or 1).
int32_t esmReportStatus(HostMessageSink* sink, int32_t code, const char16_t* name, int32_t length);

// The transform code of a transform name, compared exactly: "LOG" 1, "SQRT" 2, "LOGIT" 3,
// "BOXCOX" 4; anything else (lower case, "NONE" and "AUTO" among it) 0.
int32_t esmTransformCode(const char16_t* name, int32_t length);
