// The prediction plots of the limited dependent variable procedure: a statistic against one
// regressor at a time, the profile statistics as curves over the regressor's grid (one curve per
// category for probabilities of every category and marginal effects), the residuals and error
// scales as points, one regressor per graph or panels of up to 3 by 2.
#pragma once

#include <string>

#include "host/output/graph_templates.h"

namespace host {

// The SVG of a graph of statistic `keyword` ("Pred", "Resid", ...): the rows of the data object
// of the graph's equation `_eq` and of its regressors (`_x1` .. `_x6`, or the single graph's
// `_xlabel`), leaving out the row groups that `_exclude` lists. Empty (and `message` set) when
// the data object lacks the keyword's columns or no row is left.
std::string renderPredictionPlot(const std::string& keyword, const GraphRequest& request,
                                 std::string& message);

}  // namespace host
