// The PLOTS= request of the step turned into what each maximum-likelihood plot kind needs: its
// data object published, its graphs drawn, its statistic computed. The requests a model cannot
// show (probabilities of a continuous response, efficiencies without a frontier) are dropped
// here, so later stages test one flag.
#pragma once

#include <cstdint>

namespace limdep {

struct ProcedureContext;
struct ModelSetup;

// The prediction plot kinds, in the order the flag arrays index them.
enum PredictionPlotKind : int32_t {
  kPlotKindXbeta = 0,
  kPlotKindResid = 1,
  kPlotKindMargn = 2,
  kPlotKindPred = 3,
  kPlotKindProb = 4,
  kPlotKindErrStd = 5,
  kPlotKindExpct = 6,
  kPlotKindCExpct = 7,
  kPlotKindMills = 8,
  kPlotKindProbAll = 9,
  kPlotKindTe1 = 10,
  kPlotKindTe2 = 11,
  kPlotKindProfile = 12,
  kPlotKindSecond = 13,  // the second general request; set here, read nowhere yet
  kPlotKindAny = 14,
  kPlotKindCount = 18,  // 15 to 17 are the Bayesian predictive kinds
};

// dataWanted and plotWanted by kind; statisticWanted[0] the unpack request and
// statisticWanted[k + 1] whether kind k's statistic is computed.
struct PlotRequestFlags {
  int32_t dataWanted[kPlotKindCount] = {};
  int32_t plotWanted[kPlotKindCount] = {};
  int32_t statisticWanted[kPlotKindCount + 1] = {};
  bool statistic(int32_t kind) const { return statisticWanted[kind + 1] != 0; }
  bool unpack() const { return statisticWanted[0] != 0; }
};

// The PLOTS= words as the statement reader leaves them: one bit per named kind (bit k for kind
// k, 0 to 12) and the global choices.
struct PlotRequestWords {
  uint32_t named = 0;
  bool only = false, unpack = false, none = false, all = false, second = false;
  bool graphicsOn = true;  // printing and the host's graphics both on
  // A maximum-likelihood plot is asked for (ALL, a named kind, or the default predicted
  // values): a random-parameter fit refuses the request, since its plots would show the
  // fixed-coefficient predictions without the random effects (with a warning when the PLOTS
  // option was written).
  bool refusedByRandomFits = false;
  bool given = false;  // the PLOTS option was written (else the default request applies)
};

// What of the model the requests depend on.
struct PlotModelCounts {
  int32_t notDiscrete = 0, discrete = 0, censoredOrTruncated = 0, millsEligible = 0, frontier = 0;
  int32_t heteroParameters = 0;
};

PlotRequestFlags ldvSelectPlotOutputs(const PlotRequestWords& words, const PlotModelCounts& model);

// The words of the step's PROC statement and the counts of its model.
PlotRequestWords ldvReadPlotRequests(const ProcedureContext& context);
PlotModelCounts ldvPlotModelCounts(const ModelSetup& setup);

}  // namespace limdep
