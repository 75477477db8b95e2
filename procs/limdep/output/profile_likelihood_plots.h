// The profile log likelihood of a BY group as output: the "ProfLlike" data object (grid value,
// log likelihood and parameter name per row) and its "ProfLikPlot" graphs, one plot per
// parameter, in panels of up to 2 by 3 plots or one plot each when the panels are unpacked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/estimation/fit_handoff.h"
#include "procs/limdep/estimation/profile_likelihood.h"
#include "procs/limdep/output/printed_tables.h"

namespace limdep {

struct ProcedureContext;
struct ParameterRecord;
struct ModelSetup;
struct LdvLikelihoodContext;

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
  bool publishData = true, drawPlots = true;
};

// Collects the points in a column table ("Sub-samples": Index, Grid, Loglikelihood, Parameter),
// publishes it as the data object "ProfLlike" and draws the plots from it in the "ProfilePlot"
// group.
void ldvWriteProfileLikelihood(const LdvOutputSink& sink, const ProfileOutputInput& input);

// What the maximum-likelihood plots of a group's fit read: the fit (its values the estimates, the
// vector the likelihood reads its parameters from; `stdErrs` in the same order), the model and
// the likelihood context, which the profile likelihood evaluates and whose source walks the
// group's kept observations for the prediction plots.
struct MlePlotInput {
  const OptimizerFitSetup* fit = nullptr;
  const std::vector<ParameterRecord*>* active = nullptr;
  std::vector<double> stdErrs;
  const ModelSetup* setup = nullptr;
  LdvLikelihoodContext* likelihood = nullptr;
  // Per response, its levels' texts (null: none known).
  const std::vector<std::vector<std::string>>* levelTexts = nullptr;
};

// The plots PLOTS= asks for, in the "MlePlot" group: the profile likelihood of the fit's active
// parameters of the model kinds (regression to frontier), then the prediction plots of every
// equation. 0 done or nothing asked; 1 when the profile could not be had (no prediction plots
// are drawn then).
int32_t ldvWriteMlePlots(ProcedureContext& context, const MlePlotInput& input,
                         const LdvOutputSink& sink);

}  // namespace limdep
