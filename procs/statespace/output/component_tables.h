// The component tables of the Results group: for every TREND, COMP and IRREG component whose
// statement asks for them, its filtered and smoothed estimates over the rows of the BY group
// with standard errors and confidence limits, each component in a subgroup of its name.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/response_tables.h"

namespace ssm {

// Component families in the order they are walked.
enum SspComponentFamily : int32_t {
  kSspFamilyTrend = 0,
  kSspFamilyComp = 1,
  kSspFamilyState = 2,
  kSspFamilyIrregular = 3,
};

// Writes the component tables of the BY group; 0. Nothing with the no-print option.
int32_t sspTabComponents(SspContext& context);
// One table: family and 0-based index of the component, filtered 1 or smoothed 0; 0.
int32_t sspTabComponentSeries(SspContext& context, int32_t family, int32_t index, int32_t filtered);

}  // namespace ssm
