// Writers of the smoothing and intermittent-demand models as ESMSpec and IDMSpec documents,
// the text that the spec service's readers and the engines read back. The models are the
// records of those readers; labels, system labels and names are escaped where written.
#pragma once

#include <cstdint>
#include <string_view>

#include "diagnose/spec_writer_text.h"
#include "spec/esm_spec.h"
#include "spec/idm_spec.h"

// What a document says about where it comes from, besides the model.
struct SpecWriterNames {
  int32_t modelType = 0;            // dgModelTypeName code of the ExtendedDescription
  std::u16string_view source;       // its source ("ZEBDIAGNOSE")
  std::u16string_view name;         // empty: no name attribute
  std::u16string_view label;        // empty: no label attribute
  std::u16string_view systemLabel;  // always written (empty value when empty)
};

// Appends one ESMSpec document for `model`, its ESMSpecTable naming `component` ("NONE",
// "INTERVAL", "SIZE", "ADEM"). Gives 0 or a writer status; never releases the buffer.
int32_t dgAppendEsmSpec(SpecText& out, const SpecWriterNames& names, const EsmModel& model,
                        std::u16string_view component);

// The standalone ESMSpec document: on success *text (from `pool`, the caller frees it) and
// *length; on failure a null text, length 0 and the status.
int32_t dgWriteEsmSpec(HostPool* pool, const SpecWriterNames& names, const EsmModel& model,
                       std::u16string_view component, char16_t** text, int64_t* length);

// The IDMSpec document of `model` with its nested components (a component whose model code is
// negative is left out; INTERVAL and SIZE only as a pair). -999 when no component is written.
int32_t dgWriteIdmSpec(HostPool* pool, const SpecWriterNames& names, const IdmModel& model,
                       double base, char16_t** text, int64_t* length);
