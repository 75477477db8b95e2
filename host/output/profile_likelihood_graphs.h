// The profile likelihood graphs of the limited dependent variable procedure: one panel per
// parameter, each the log likelihood over the parameter's grid (the other parameters at their
// estimates).
#pragma once

#include <string>

#include "host/output/graph_templates.h"

namespace host {

// The SVG of a "ProfLikPlot" graph: the rows of the data object whose "Index" is the graph's
// "_first" and the next "_nplots" - 1 values, drawn in "_nrows" by "_ncols" panels titled by
// "_x1" .. "_x6". Empty (and `message` set) when the data object lacks a column it needs.
std::string renderProfileLikelihood(const GraphRequest& request, std::string& message);

}  // namespace host
