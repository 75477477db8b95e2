// Forward selection and backward elimination by an information criterion.
#include "host/optimizer/stepwise_search.h"

#include <cmath>
#include <limits>

#include "runtime/missing.h"

namespace host::varsel {
namespace {

// Greedy search over subsets of candidates, with the fitting left to a callback. A base model is
// built from the candidate states and fitted if it holds anything; each round then tries every
// single allowed change to the current model and keeps the best one if it improves enough. The
// model flags, the current criterion and the step list advance together, and the acceptance
// callback runs before the next round's fits, so it can supply their starting values.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

double criterionOf(const ModelFit& fit, const SearchSettings& s) {
  return s.criterion == 1 ? varselSbc(fit, s.observations) : varselAic(fit);
}

SearchStep stepOf(const ModelFit& fit, const SearchSettings& s, int32_t entered, int32_t removed) {
  SearchStep step;
  step.entered = entered;
  step.removed = removed;
  step.aic = varselAic(fit);
  step.sbc = varselSbc(fit, s.observations);
  return step;
}

}  // namespace

double varselAic(const ModelFit& fit) { return -2.0 * fit.logLikelihood + 2.0 * fit.parameters; }

double varselSbc(const ModelFit& fit, double observations) {
  // With logL -100, 3 parameters and n = 100 this is 200 + 3 * 4.605 = 213.8, against an AIC of
  // 206.
  return observations > 0 ? -2.0 * fit.logLikelihood + fit.parameters * std::log(observations)
                          : kRtMissing;
}

SearchOutcome varselSearch(const std::vector<int32_t>& states, const SearchSettings& settings,
                           const ModelFitter& fit, const ModelAccepted& accepted) {
  SearchOutcome out;
  const size_t count = states.size();
  std::vector<bool> model(count, false);
  bool base = false;
  for (size_t i = 0; i < count; ++i) {
    model[i] = states[i] == 2 || (settings.backward && states[i] == 0);
    base = base || model[i];
  }
  // The base model: step 0. A forward search without one starts from nothing to fit.
  double current = kInfinity;
  if (base) {
    const ModelFit first = fit(model, -1);
    if (!first.ok) {
      out.failed = true;
      return out;
    }
    current = criterionOf(first, settings);
    out.steps.push_back(stepOf(first, settings, -1, -1));
    if (accepted) accepted(first);
  } else {
    // The criterion stays infinite here, so with a finite stop the first finite candidate passes
    // the improvement test.
    out.steps.push_back({settings.backward ? -1 : -100, -1, kRtMissing, kRtMissing});
  }

  for (int32_t taken = 0; taken < settings.maxSteps; ++taken) {
    int32_t best = -1;
    double bestValue = kInfinity;
    ModelFit bestFit;
    for (size_t j = 0; j < count; ++j) {
      // Forward skips candidates already in the model, backward those already out.
      if (states[j] != 0 || model[j] == !settings.backward) continue;
      std::vector<bool> trial = model;
      trial[j] = !settings.backward;
      ModelFit candidate = fit(trial, static_cast<int32_t>(j));
      if (!candidate.ok) continue;
      const double value = criterionOf(candidate, settings);
      if (std::isfinite(value) && value < bestValue) {
        best = static_cast<int32_t>(j);
        bestValue = value;
        // Kept so that the winner need not be fitted again; the round's last fit may belong to
        // another candidate.
        bestFit = std::move(candidate);
      }
    }
    // The comparison is strict: going from 210 to 206 with a stop of 4 ends the search.
    if (best < 0 || !(current - bestValue > settings.stop)) break;
    model[static_cast<size_t>(best)] = !settings.backward;
    current = bestValue;
    out.steps.push_back(settings.backward ? stepOf(bestFit, settings, -1, best)
                                          : stepOf(bestFit, settings, best, -1));
    if (accepted) accepted(bestFit);
  }
  out.chosen = model;
  return out;
}

}  // namespace host::varsel
