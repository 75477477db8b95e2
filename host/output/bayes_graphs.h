// The graph templates of Bayesian analysis: trace, autocorrelation and density graphs of the
// posterior draws, one parameter a graph or several a panel, their combinations per parameter;
// the prior density beside the posterior and the likelihood's normal curve; and the prior and
// posterior predictive distributions of the observations, by observation number and against a
// regressor. The densities and autocorrelations are computed here from the draws.
#pragma once

#include <string>

#include "host/output/graph_templates.h"

namespace host {

// Whether `templateName` is one of these templates.
bool bayesTemplate(const std::string& templateName);

// The SVG of the graph; empty (and `message` set) when the data lack what the template draws.
std::string renderBayesGraph(const std::string& templateName, const GraphRequest& request,
                             std::string& message);

}  // namespace host
