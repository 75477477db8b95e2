// The maximum-likelihood prediction plots of a BY group: per equation and requested statistic
// one output group of graphs, each graph one regressor or a panel of up to 3 by 2 regressors,
// drawn by the statistic's template from its published data object.
#pragma once

#include <array>
#include <cstdint>

#include "procs/limdep/output/prediction_plot_data.h"

namespace limdep {

struct PredictionPanelLayout {
  int32_t columns = 1, rows = 1, graphs = 0;
};

// 1 by 1 per regressor when unpacked; else 2 by 1 for one or two regressors, 2 by 2 for three or
// four, 3 by 2 for five or more; as many graphs as the regressors fill.
PredictionPanelLayout ldvPredictionPanelLayout(int32_t plotted, bool unpack);

void ldvWritePredictionPlots(const LdvOutputSink& sink, const ModelSetup& setup,
                             const PlotRequestFlags& flags, const PredictionTables& tables,
                             const PublishedPredictionTables& published);

}  // namespace limdep
