// The main path's components of the Results group's component tables (series_tables.h): every
// TREND, COMP, EVAL and IRREG component with its requests and its filtered and smoothed estimates.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/series_tables.h"

namespace ssm {

// Component families in the order they are walked.
enum SspComponentFamily : int32_t {
  kSspFamilyTrend = 0,
  kSspFamilyComp = 1,
  kSspFamilyEval = 2,
  kSspFamilyIrregular = 3,
};

// The main path's TREND, COMP, EVAL and IRREG components, their first filtered row and the plots'
// request, appended to the view of the BY group's series tables.
void sspComponentSeriesOf(const SspContext& context, SspSeriesView& view);

}  // namespace ssm
