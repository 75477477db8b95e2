/*
 * Presents the model to the predictive engine by writing each draw into the live parameter records
 * and asking the likelihood code for predictions. The constructor saves the current parameter
 * values, prepares a prediction model and a list of plotted regressors per equation, and walks the
 * source once to count observations. A caller then loads a draw, calls first(), and after each
 * successful next() may use predict(), observed() and regressorValue(), which work on the current
 * observation held in the shared likelihood context. The destructor puts the saved values back.
 */
#include "procs/limdep/bayes/predictive_model.h"

#include <cmath>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/output/output_data_sets.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// A record may keep its value elsewhere, through valuePointer. Saving, loading and restoring all
// go through this reference, so they touch the same storage.
double& slotOf(ParameterRecord& p) { return p.valuePointer != nullptr ? *p.valuePointer : p.value; }

// Infinities and NaNs count as missing too, so an overflowed prediction is handled like an absent
// one.
bool missing(double v) { return rtIsMissing(v) || !std::isfinite(v); }

// Entry k counts from zero. A list that is too short, or null at k, gives missing, and
// baySimulateObservation then refuses it if the distribution needs that input.
double firstValue(const PtrVector& list, int32_t k) {
  return list.count > k && list.items[k] != nullptr ? ldvParameterValue(ldvParameterAt(list, k))
                                                    : kRtMissing;
}

}  // namespace

LdvPredictiveModel::LdvPredictiveModel(LdvLikelihoodContext& likelihood, const ModelSetup& setup,
                                       std::vector<ParameterRecord*> active)
    : likelihood_(likelihood), setup_(setup), active_(std::move(active)) {
  // The values must be saved before the first loadDraw overwrites them; saved_[k] belongs to
  // active_[k].
  for (ParameterRecord* p : active_) saved_.push_back(slotOf(*p));
  for (const EquationRecord& e : setup_.equations) {
    models_.push_back(ldvPredictionModel(setup_, e));
    std::vector<const ParameterRecord*> plotted;
    for (int32_t k = 0; k < e.regressionParameters.count; ++k) {
      const ParameterRecord* p = ldvParameterAt(e.regressionParameters, k);
      if (ldvParameterActive(p) && !p->isIntercept) plotted.push_back(p);
    }
    // One list is pushed per equation, even an empty one, so that plotted_ and models_ can both be
    // indexed by equation number.
    plotted_.push_back(std::move(plotted));
  }
  // Counting leaves the source at its end, so first() has to be called again before observations
  // are read.
  first();
  while (next()) ++observations_;
}

LdvPredictiveModel::~LdvPredictiveModel() {
  for (size_t k = 0; k < active_.size(); ++k) slotOf(*active_[k]) = saved_[k];
}

int32_t LdvPredictiveModel::equationCount() const {
  return static_cast<int32_t>(setup_.equations.size());
}

bool LdvPredictiveModel::discrete(int32_t e) const {
  const ResponseRecord* r = setup_.equations[static_cast<size_t>(e)].response;
  return r != nullptr && r->kind == kResponseDiscrete;
}

std::vector<std::string> LdvPredictiveModel::regressors(int32_t e) const {
  std::vector<std::string> out;
  for (const ParameterRecord* p : plotted_[static_cast<size_t>(e)]) out.push_back(p->name());
  return out;
}

int32_t LdvPredictiveModel::loadDraw(const double* values, int32_t count) {
  // A short draw is refused before any slot is written, so the previously loaded draw stays whole.
  // Surplus values are ignored.
  if (count < static_cast<int32_t>(active_.size())) return 1;
  for (size_t k = 0; k < active_.size(); ++k) slotOf(*active_[k]) = values[k];
  return 0;
}

void LdvPredictiveModel::first() { likelihood_.source.first(likelihood_, 0); }

bool LdvPredictiveModel::next() { return likelihood_.source.next(likelihood_) != 0; }

int32_t LdvPredictiveModel::predict(int32_t e, bool residual, bool simulate, RandomStream* random,
                                    PredictiveValues& out) {
  frontierExhausted_ = false;
  const EquationRecord& equation = setup_.equations[static_cast<size_t>(e)];
  double x = kRtMissing;
  if (ldvLinearPredictor(likelihood_, &x, equation) != 0) x = kRtMissing;
  out.xbeta = x;
  out.residual = out.simulated = kRtMissing;
  // When just the linear predictor is wanted, a missing one still counts as success and is passed
  // on as missing. The residual and the simulation cannot be formed without it, so there it is a
  // failure.
  if (!residual && !simulate) return 0;
  if (missing(x)) return 1;
  EquationPrediction p;
  ldvPredictObservation(likelihood_, equation, models_[static_cast<size_t>(e)], x, true, p);
  if (residual) {
    out.residual = p.values[kOutResidual];
    // An outcome the selection leaves unobserved has no residual: its cell stays missing, and
    // so do that observation's residual statistics. Any other missing residual is a failure.
    if (missing(out.residual) && !missing(observed(e))) return 1;
  }
  if (simulate) {
    const ResponseRecord& response = *equation.response;
    SimulationInputs in;
    in.modelType = response.kind;
    in.xbeta = x;
    in.predicted = p.values[kOutPredicted];
    in.scale = p.values[kOutErrStd];
    // The frontier's side (1 production: minus u) and its inefficiency distribution; the
    // scales come from the first equation's lists.
    in.frontierType = response.frontierSide;
    in.frontierDistribution = response.frontierType;
    const EquationRecord& first = setup_.equations.front();
    in.sigmaV = firstValue(first.scaleParameters, 0);
    in.sigmaU = firstValue(first.frontierParameters, 0);
    in.mu = firstValue(first.frontierParameters, 1);
    // The lambda holds references to the context and the response, both of which outlive the
    // simulation call below.
    in.clamp = [&](double y) { return ldvClampToBounds(likelihood_, response, y); };
    out.simulated = baySimulateObservation(in, random, &frontierExhausted_);
    if (missing(out.simulated)) return 1;
  }
  return 0;
}

double LdvPredictiveModel::observed(int32_t e) const {
  const ResponseRecord* response = setup_.equations[static_cast<size_t>(e)].response;
  if (response == nullptr || response->designPosition < 0) return kRtMissing;
  // A discrete response's level as a category index, the scale of its simulated value (the
  // predicted category), so that the two can be set side by side.
  if (response->kind == kResponseDiscrete)
    return likelihood_.responseCodes != nullptr
               ? static_cast<double>(likelihood_.responseCodes[response->designPosition])
               : kRtMissing;
  return likelihood_.responseRow != nullptr ? likelihood_.responseRow[response->designPosition]
                                            : kRtMissing;
}

double LdvPredictiveModel::regressorValue(int32_t e, int32_t k) const {
  // k indexes the same list that regressors() names, so names and values stay paired.
  const ParameterRecord* p = plotted_[static_cast<size_t>(e)][static_cast<size_t>(k)];
  return likelihood_.designRow != nullptr && p->designColumn >= 0
             ? likelihood_.designRow[p->designColumn]
             : kRtMissing;
}

}  // namespace limdep
