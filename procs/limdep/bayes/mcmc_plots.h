// The MCMC diagnostic plots of the posterior draws: trace, autocorrelation and density of every
// requested parameter, one graph per parameter and kind, a combined graph per parameter, or
// panels of several parameters, drawn by the host's templates from the MCMCPlotSample plot data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

struct McmcPlotVariable {
  std::string name;
  std::string label;  // empty: the name
};

struct McmcPlotRequest {
  void* outputParent = nullptr;  // the output manager
  // The draws: the sampler's sample table (read like a view of the posterior sample), or a
  // published plot data object of the draws that holds an "Iteration" column.
  const BayesSampleTable* sample = nullptr;
  void* posteriorPlotData = nullptr;
  std::vector<McmcPlotVariable> variables;  // unknown names are dropped here
  bool trace = false, density = false, autocorrelation = false;
  bool unpack = false, separate = false, smooth = false, fringe = false;
  int32_t lags = 0;
  std::string iterationVariable;  // empty: the draws are numbered 1, 2, ...
  // Set here: the plot data object every graph reads and the number of draws. A plot data object
  // written here stays open in `plotWriter` (the host drops released plot data when the next
  // table is made, and later graphs read it too); its owner finishes it.
  void* plotData = nullptr;
  std::shared_ptr<procs::OutputTableWriter> plotWriter;
  int64_t observationCount = 0;
};

enum McmcPlotStatus : int32_t {
  kMcmcPlotDone = 0,
  kMcmcPlotNoParent = 2,
  kMcmcPlotNoData = 3,
  kMcmcPlotNoVariables = 4,
  kMcmcPlotNoKind = 5,
  kMcmcPlotNoIteration = 6,
};

// The plots of the request; a status of McmcPlotStatus.
int32_t bayPlotMcmcDiagnostics(McmcPlotRequest& request);

// Publishes the MCMCPlotSample plot data of the request's sample: "Iteration" and one column per
// variable found in the sample (the others are dropped from the request). 0, or 6 when the named
// iteration variable is not in the sample. Fixes the request's lags to [1, N - 1].
int32_t bayWriteMcmcPlotSample(McmcPlotRequest& request);

// The flag word of the request's switches: 4 trace, 8 autocorrelation, 0x10 density, 1 unpack,
// 2 separate, 0x20 smooth, 0x40 fringe.
int32_t bayMcmcPlotFlags(const McmcPlotRequest& request);

// The graph families drawn, in order ("TracePlot", "TADPanel", ...), for the switches.
std::vector<std::string> bayMcmcPlotFamilies(const McmcPlotRequest& request);

// Rows and columns of a panel of `variables` parameters of a panel family, and the number of
// parameters a panel holds.
struct McmcPanelLayout {
  int32_t rows = 1, columns = 1, perPanel = 1;
  bool heightShrunk = false;  // "HeightVal" = 360
};
McmcPanelLayout bayMcmcPanelLayout(const std::string& family, int32_t variables);

// The lags to plot: 50 when `lags` is below 1 or not below N, then at most N - 1.
int32_t bayMcmcLags(int32_t lags, int64_t observations);

}  // namespace limdep
