// The profile log likelihood of a BY group as output: the "ProfLlike" data object (grid value,
// log likelihood and parameter name per row) and its "ProfLikPlot" graphs, one plot per
// parameter, in panels of up to 2 by 3 plots or one plot each when the panels are unpacked.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/opt_profile.h"
#include "procs/limdep/out_tables.h"

namespace limdep {

struct ProcedureContext;
struct ParameterRecord;

struct ProfilePanelLayout {
  int32_t rows = 1, columns = 1, panels = 0;
};

// The panel layout of `plots` profile plots: 1 by 1 when unpacked; else 1 by 2 for one or two
// plots, 2 by 2 for three or four, 2 by 3 for five or more; as many panels as the plots fill.
ProfilePanelLayout ldvProfilePanelLayout(int32_t plots, bool unpack);

struct ProfileOutputInput {
  const std::vector<ProfileParameter>* parameters = nullptr;
  const std::vector<ProfilePoint>* points = nullptr;
  bool unpack = false;  // PLOTS(UNPACK)
};

// Publishes the data object and draws the plots in the "ProfilePlot" group.
void ldvWriteProfileLikelihood(const LdvOutputSink& sink, const ProfileOutputInput& input);

// The maximum-likelihood plots of a group's fit when PLOTS asks for the profile likelihood: the
// fit's active parameters of the model kinds (regression to frontier) profiled by refitting
// `fit` (its values the estimates, `stdErrs` in the same order), then the output above in the
// "MlePlot" group. 0 done or nothing asked; 1 when the profile could not be had.
int32_t ldvWriteMlePlots(ProcedureContext& context, OptimizerSession& session,
                         const OptimizerFitSetup& fit, const std::vector<ParameterRecord*>& active,
                         const std::vector<double>& stdErrs, const LdvOutputSink& sink);

}  // namespace limdep
