// Screening of the UCM family's regressors on a local-level model, and their test in the
// final model.
#include "diagnose/ucm_regressor_passes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "diagnose/regressor_selection.h"
#include "runtime/numeric_limits.h"

namespace {

// Decides which event and input regressors stay in the model, in two separate stages that share
// the candidate list. Screening fits a bare level-plus-irregular model, tries each selected
// candidate alone on it, then adds the survivors one at a time while the Schwarz criterion
// improves. Testing starts from a finished model instead, drops regressors by significance and
// sign, and refits. Both stages record their verdicts in the candidates' selected flags and reason
// codes and the counts in the result. A nonzero code from the fitter ends either stage with -991,
// while a fit that merely does not succeed is handled as a verdict.
constexpr double kLargest = kRtLargestDouble;

bool present(double v) { return !rtIsMissing(v) && !std::isnan(v); }

// A criterion c that does not beat the reference r: larger, or better by less than the
// minimum relative improvement.
bool notImproved(double c, double r, double minimum) {
  // A missing criterion on either side counts as no improvement.
  if (!present(c) || !present(r)) return true;
  if (c > r) return true;
  // With r = 200 and a minimum of 0.01, c = 199 gains 0.005 and fails, while c = 197 gains 0.015
  // and passes. Dividing by the absolute value keeps the gain positive when r is negative. An
  // equal c passes when the minimum is 0.
  return r != 0.0 && (r - c) / std::fabs(r) < minimum;
}

bool wrongSign(int32_t sign, double coefficient) {
  return (sign > 0 && coefficient < 0.0) || (sign < 0 && coefficient > 0.0);
}

// The coefficient and standard error of candidate i in a fit of the regressors `use`.
void coefficientOf(const UcmTrialFit& fit, const std::vector<bool>& use, size_t i, double* b,
                   double* se) {
  // Coefficients are stored only for the regressors in use, so the index is the number of used
  // candidates before i: with use = {1, 0, 1}, candidate 2 reads coefficient 1. The mask must be
  // the one the fit was made with.
  const auto position = std::count(use.begin(), use.begin() + static_cast<long>(i), true);
  const auto p = static_cast<size_t>(position);
  *b = p < fit.coefficients.size() ? fit.coefficients[p] : kRtMissing;
  *se = p < fit.standardErrors.size() ? fit.standardErrors[p] : kRtMissing;
}

std::vector<bool> selectedMask(const std::vector<UcmRegressorChoice>& candidates) {
  std::vector<bool> use(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) use[i] = candidates[i].selected;
  return use;
}

// Holds the caller's candidates by reference, so every verdict is visible to the next step and to
// the caller. The model and column list are scratch space rebuilt by each fit.
struct Screen {
  UcmTrialFitter& fitter;
  const UcmSelectionSettings& settings;
  std::vector<UcmRegressorChoice>& candidates;
  UcmComponentSet base;
  UcmCandidateModel model;
  std::vector<int32_t> columns;

  int32_t fit(const std::vector<bool>& use, UcmTrialFit* out) {
    dgUcmBuildModel(settings, base, candidates, use, &model, &columns);
    return fitter.fit(model, columns, out);
  }

  // Each candidate of the kind alone on the base model.
  int32_t judgeAlone(bool events, double b, UcmSelectionResult* result) {
    for (size_t i = 0; i < candidates.size(); ++i) {
      UcmRegressorChoice& c = candidates[i];
      if (c.event != events || !c.selected) continue;
      std::vector<bool> use(candidates.size(), false);
      use[i] = true;
      UcmTrialFit fitted;
      if (fit(use, &fitted) != 0) return -991;
      double coefficient = kRtMissing;
      double se = kRtMissing;
      coefficientOf(fitted, use, i, &coefficient, &se);
      // A component test result of 0 is treated like a failed fit, and drops even a required
      // candidate.
      if (!fitted.succeeded() || dgUcmComponentTest(coefficient, se, settings.alpha) == 0) {
        c.selected = false;
        c.code = kDgsReasonMayNotConverge;
        continue;
      }
      if (dgUcmComponentTest(coefficient, se, settings.alpha) == 2) {
        c.code = kDgsReasonInsignificant;
        // A required candidate survives insignificance with the code as a remark, which a later
        // check may overwrite.
        if (c.mode != 1) c.selected = false;
      }
      if (c.selected && notImproved(fitted.schwarz, b, settings.minImprovement)) {
        c.code = kDgsReasonNotImproved;
        if (c.mode == 0) c.selected = false;
      }
      if (c.selected && c.sign != 0) {
        result->signConstraints = true;
        // The sign rule has no exception for required candidates.
        if (wrongSign(c.sign, coefficient)) {
          c.selected = false;
          c.code = kDgsReasonWrongSign;
        }
      }
      // The largest double sorts a candidate without a usable criterion behind the others.
      c.criterion = c.selected && present(fitted.schwarz) ? fitted.schwarz : kLargest;
    }
    return 0;
  }

  // Adds the kind's survivors in the order of their criteria while they improve the model;
  // *reference is the criterion of the model so far. Gives the number accepted.
  int32_t addForward(bool events, double* reference, int32_t* accepted) {
    std::vector<size_t> order;
    for (size_t i = 0; i < candidates.size(); ++i)
      if (candidates[i].event == events && candidates[i].selected) order.push_back(i);
    // Stable, so candidates with equal criteria keep their candidate order and the result is
    // repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return candidates[a].criterion < candidates[b].criterion;
    });
    // The other kind's selected candidates are in every fit of this pass and are not judged here.
    std::vector<bool> use(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i)
      use[i] = candidates[i].event != events && candidates[i].selected;
    *accepted = 0;
    std::vector<size_t> taken;
    for (size_t i : order) {
      UcmRegressorChoice& c = candidates[i];
      use[i] = true;
      UcmTrialFit fitted;
      if (fit(use, &fitted) != 0) return -991;
      if (!fitted.succeeded()) {
        c.selected = false;
        c.code = kDgsReasonMayNotConverge;
      } else if (notImproved(fitted.schwarz, *reference, settings.minImprovement)) {
        c.code = kDgsReasonNotImproved;
        if (c.mode == 0) c.selected = false;
      }
      if (!c.selected) {
        use[i] = false;
        continue;
      }
      // A candidate kept in spite of no improvement also moves the reference, so the criterion to
      // beat can get worse here.
      if (present(fitted.schwarz)) *reference = fitted.schwarz;
      taken.push_back(i);
    }
    const int32_t mode = events ? settings.eventLimitMode : settings.inputLimitMode;
    const int32_t limit = events ? settings.maxEvents : settings.maxInputs;
    // Acceptance order decides who stays: with a limit of 2 and taken = {4, 1, 3}, candidate 3
    // goes, required or not. A negative limit is ignored.
    if (mode == 2 && limit >= 0 && static_cast<int32_t>(taken.size()) > limit) {
      for (size_t j = static_cast<size_t>(limit); j < taken.size(); ++j) {
        candidates[taken[j]].selected = false;
        candidates[taken[j]].code = kDgsReasonNotOneOfBest;
        use[taken[j]] = false;
      }
      taken.resize(static_cast<size_t>(limit));
      // The shortened model needs its own fit, because the reference still belongs to the larger
      // one. If that fit fails, the old reference stands.
      UcmTrialFit fitted;
      if (fit(use, &fitted) != 0) return -991;
      if (fitted.succeeded() && present(fitted.schwarz)) *reference = fitted.schwarz;
    }
    *accepted = static_cast<int32_t>(taken.size());
    return 0;
  }
};

}  // namespace

int32_t dgUcmScreenRegressors(UcmTrialFitter& fitter, const UcmSelectionSettings& settings,
                              std::vector<UcmRegressorChoice>& candidates,
                              UcmSelectionResult* out) {
  Screen screen{fitter, settings, candidates, {}, {}, {}};
  screen.base.irregular.present = true;
  screen.base.level.present = true;
  out->selectedEvents = out->selectedInputs = 0;
  UcmTrialFit base;
  if (screen.fit(std::vector<bool>(candidates.size(), false), &base) != 0) return -991;
  if (!base.succeeded() || !present(base.schwarz)) {
    for (UcmRegressorChoice& c : candidates) {
      // Candidates already out keep their earlier reason.
      if (c.selected) c.code = kDgsReasonYModelFailed;
      c.selected = false;
    }
    return -1;
  }
  for (bool events : {true, false})
    if (screen.judgeAlone(events, base.schwarz, out) != 0) return -991;
  // The reference runs through both passes, so inputs must improve on the model the events pass
  // ended with.
  double reference = base.schwarz;
  if (screen.addForward(true, &reference, &out->selectedEvents) != 0) return -991;
  if (screen.addForward(false, &reference, &out->selectedInputs) != 0) return -991;
  return 0;
}

// The final fit must have been made with exactly the currently selected candidates, since
// coefficients are found by position. The refits stay local; the caller receives only the updated
// candidates and counts.
int32_t dgUcmTestRegressors(UcmTrialFitter& fitter, const UcmSelectionSettings& settings,
                            const UcmComponentSet& components, const UcmTrialFit& finalFit,
                            std::vector<UcmRegressorChoice>& candidates, UcmSelectionResult* out) {
  const int32_t method = settings.testMethod;
  const bool testEvents = method == 1 || method == 3 || method == 7;
  const bool testInputs = method == 1 || method == 4 || method == 7;
  const bool eventsFirst = settings.passOrder == 1;
  UcmTrialFit phaseFit;
  bool phaseFitted = false;
  UcmCandidateModel model;
  std::vector<int32_t> columns;
  for (int32_t phase = 0; phase < 2; ++phase) {
    // With passOrder 1, phase 0 gives true and handles events; with any other value, phase 0 gives
    // false and handles inputs.
    const bool events = (phase == 0) == eventsFirst;
    if (!(events ? testEvents : testInputs)) continue;
    const int32_t selected = events ? out->selectedEvents : out->selectedInputs;
    if (selected == 0) continue;
    // Tested on the previous phase's refit when there is one, else on the final fit.
    const UcmTrialFit& tested = phaseFitted ? phaseFit : finalFit;
    const std::vector<bool> before = selectedMask(candidates);
    // Verdicts go to a copy, so that a failed refit can discard them.
    std::vector<UcmRegressorChoice> trial = candidates;
    int32_t kept = 0;
    for (size_t i = 0; i < trial.size(); ++i) {
      UcmRegressorChoice& c = trial[i];
      if (c.event != events || !c.selected) continue;
      double coefficient = kRtMissing;
      double se = kRtMissing;
      coefficientOf(tested, before, i, &coefficient, &se);
      double p = kRtMissing;
      dgUcmComponentTest(coefficient, se, settings.regressorAlpha, &p);
      // A missing p-value counts as insignificant.
      if (!present(p) || p > settings.regressorAlpha) {
        c.code = kDgsReasonInsignificant;
        // A required regressor stays, with the remark.
        if (c.mode != 1) c.selected = false;
      }
      if (c.selected && c.sign != 0 && present(coefficient) && wrongSign(c.sign, coefficient)) {
        c.selected = false;
        c.code = kDgsReasonWrongSign;
      }
      if (c.selected) ++kept;
    }
    dgUcmBuildModel(settings, components, trial, selectedMask(trial), &model, &columns);
    // Kept apart from phaseFit, which must survive if this refit fails.
    UcmTrialFit refit;
    if (fitter.fit(model, columns, &refit) != 0) return -991;
    // The phase is dropped whole, remarks included, and the next one tests the last good fit.
    if (!refit.succeeded()) continue;
    for (size_t i = 0; i < trial.size(); ++i)
      if (trial[i].event == events) candidates[i] = trial[i];
    (events ? out->selectedEvents : out->selectedInputs) = kept;
    phaseFit = refit;
    phaseFitted = true;
  }
  return 0;
}
