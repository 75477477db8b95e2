// The stepwise search of the variable-selection extension: forward selection or backward
// elimination of candidates by AIC or SBC, with candidates kept in or out by the caller, a limit
// on the steps and a least improvement a step must bring. The fits are the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace host::varsel {

struct SearchSettings {
  bool backward = false;
  int32_t criterion = 0;    // 0 AIC, 1 SBC
  double observations = 0;  // n of the SBC penalty ln(n)
  int32_t maxSteps = 100;
  double stop = 0;  // a step must lower the criterion by more than this
};

// A fitted candidate model: its log likelihood and number of estimated parameters, and (for the
// caller's stored starting values) its estimates by candidate, missing where out of the model.
struct ModelFit {
  bool ok = false;
  double logLikelihood = 0;
  int32_t parameters = 0;
  std::vector<double> estimates;
};

// AIC = -2 logL + 2k and SBC = -2 logL + k ln n.
double varselAic(const ModelFit& fit);
double varselSbc(const ModelFit& fit, double observations);

struct SearchStep {
  int32_t entered = -1;  // -100 at step 0 of a forward search without a base model
  int32_t removed = -1;
  double aic = 0, sbc = 0;  // missing when there is no base model to fit
};

struct SearchOutcome {
  bool failed = false;       // the base model could not be fitted
  std::vector<bool> chosen;  // by candidate
  std::vector<SearchStep> steps;
};

// Fits the model of the candidates marked in `inModel`; `changed` is the candidate that entered
// (forward) or left (backward) relative to the current model, -1 for the base model.
using ModelFitter = std::function<ModelFit(const std::vector<bool>& inModel, int32_t changed)>;
// Told of each model the search moves to (the base model included).
using ModelAccepted = std::function<void(const ModelFit& fit)>;

// `states` by candidate: 0 selectable, 1 kept out, 2 always in. Forward: the base model holds
// the always-in candidates; each step adds the selectable candidate whose model has the lowest
// criterion. Backward: the base model holds every selectable and always-in candidate; each step
// removes the selectable candidate whose removal gives the lowest criterion. A step is taken
// while it lowers the criterion by more than `stop` and fewer than `maxSteps` were taken; ties go
// to the first candidate. Candidates whose fit fails are passed over.
SearchOutcome varselSearch(const std::vector<int32_t>& states, const SearchSettings& settings,
                           const ModelFitter& fit, const ModelAccepted& accepted);

}  // namespace host::varsel
