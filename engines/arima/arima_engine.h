// The ARIMA engine as an extension: the entry that builds its extension header with the three
// factories of every forecasting engine (create a model object from ARIMAXSpec text, from a
// parsed ARIMAXSpec record or from the built-in airline model, and parse spec text), and the
// module's destroy. The vxgarnet module exports the entry; the model objects are arima_object.h.
#pragma once

#include <cstdint>

#include "framework/create_settings.h"
#include "framework/engine_extension.h"
#include "tidemark/host/abi.h"

// Component version of the engine.
inline constexpr int32_t kArmComponentVersion[3] = {1, 0, 0};

// The module data (the header's engine-data word): the standard table of normal weights of the
// transforms' mean inverse, filled once.
struct ArimaModuleData {
  double* normalWeights;  // kArmStandardWeightCount + 1 doubles
};

// The built-in specification: the airline model of a series Y (no intercept, differences 1 and
// the season, MA factors (1) and (1) of the season, coefficients estimated by maximum
// likelihood), as 8-bit ARIMAXSpec text.
extern const char kArmDefaultSpecText[];

// Builds the engine's extension header, or null (reported through the sink).
ExtensionHeader* armCreateExtension(HostServices* host, HostMessageSink* sink);

extern "C" {

// Header destroy: releases the extension and every model object still alive.
int32_t armModuleDestroy(ExtensionHeader* header);

// Parses ARIMAXSpec text (`length` bytes; a negative encoding is 62) into a record from the
// extension pool, read with the season length of the settings. 0 with the record in *out; -11
// without a parser, -17 for text that does not parse, -14 for another kind of document.
int32_t armParseSpecText(ExtensionHeader* header, int32_t encoding, const void* text,
                         int64_t length, const CreateSettings* settings, void** out);

// A model object from ARIMAXSpec text of `length` characters (UTF-16 for encoding 25; a negative
// encoding is 62), or null (reported at extension level when the settings ask for reports).
ModelObject* armCreateFromText(ExtensionHeader* header, int32_t encoding, const void* text,
                               int64_t length, const CreateSettings* settings);

// A model object from a parsed ARIMAXSpec record (ArimaxSpecRecord), which is copied, or from
// the built-in airline model when `spec` is null; null on failure.
ModelObject* armCreateFromSpec(ExtensionHeader* header, const void* spec,
                               const CreateSettings* settings);

}  // extern "C"
