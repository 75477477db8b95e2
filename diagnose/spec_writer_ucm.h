// Writer of an unobserved components model as a UCMSpec document, from the record the UCMSpec
// reader produces: the dependent with its transform, the trend, irregular, autoregression,
// dependent-lag, season, block-season and cycle components, and one Input per regressor.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "diagnose/spec_writer_esm.h"
#include "spec/ucm_spec.h"

struct UcmWriterInput {
  const UcmModel* model = nullptr;               // null, or no components: nothing is written
  std::span<const std::u16string_view> symbols;  // [0] the dependent, [j + 1] regressor j
  std::span<const int32_t> kinds;                // [j + 1] == 1: regressor j is an event
  uint32_t curveMask = 0;
};

// The UCMSpec document: on success *text (from `pool`, the caller frees it) and *length, or a
// null text when the model has no components (status 0); on failure a writer status.
int32_t dgWriteUcmSpec(HostPool* pool, const SpecWriterNames& names, const UcmWriterInput& input,
                       char16_t** text, int64_t* length);
