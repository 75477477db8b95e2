// The UCM family's choice of components and regressors: the template fitted (shrunk until the
// engine can fit it), two passes of component tests, the final fit with its statistic of fit,
// then the regressors' sign check and their test in the final model.
#include "diagnose/ucm_component_selection.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "diagnose/regressor_selection.h"
#include "diagnose/ucm_regressor_passes.h"

namespace {

bool present(double v) { return !rtIsMissing(v) && !std::isnan(v); }

UcmVarianceTerm freeTerm() { return UcmVarianceTerm{true, false, kRtMissing}; }
UcmVarianceTerm zeroTerm() { return UcmVarianceTerm{true, true, 0.0}; }

// A cycle's test on its variance scaled to the variance of the cycle itself (times 1 - rho^2).
int32_t cycleTest(const UcmCycleEstimate& c, double alpha) {
  if (!present(c.damping)) return 0;
  if (c.variance.onBound) return 2;
  const double scale = 1.0 - c.damping * c.damping;
  const double v = c.variance.variance;
  const double se = c.variance.standardError;
  return dgUcmComponentTest(present(v) ? v * scale : v, present(se) ? se * scale : se, alpha);
}

// A scored fit kept for a model that a later step may fit again: the components and the
// regressors it used, with the fit and its statistic.
struct ScoredFit {
  bool held = false;
  UcmComponentSet set;
  std::vector<bool> use;
  UcmTrialFit fit;
};

struct Selection {
  UcmTrialFitter& fitter;
  const UcmSelectionSettings& settings;
  std::vector<UcmRegressorChoice>& candidates;
  UcmCandidateModel model;
  std::vector<int32_t> columns;
  ScoredFit reduced{};  // the reduced model's fit from the engine's start, scored
  // The template's fit from the engine's start, kept by the fitter and scored when asked for.
  ScoredFit templateFit{};
  bool templateKept = false;

  std::vector<bool> selected() const {
    std::vector<bool> use(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) use[i] = candidates[i].selected;
    return use;
  }
  bool holds(const ScoredFit& f, const UcmComponentSet& set) const {
    return f.held && dgUcmSameComponents(set, f.set) && selected() == f.use;
  }
  // The scored fit from the engine's start of `set` with the current regressors when one is
  // kept (*scored null when none is): 0 or -991.
  int32_t scoredFitOf(const UcmComponentSet& set, const UcmTrialFit** scored) {
    *scored = nullptr;
    if (holds(reduced, set)) {
      *scored = &reduced.fit;
      return 0;
    }
    if (!holds(templateFit, set)) return 0;
    if (templateKept) {
      templateKept = false;
      if (fitter.scoreKeptFit(settings.statisticCode, settings.alpha, &templateFit.fit) != 0)
        return -991;
    }
    *scored = &templateFit.fit;
    return 0;
  }

  // The fit of `set` with the current regressors from the engine's start when one is kept and
  // not yet scored (null otherwise): the template's, compared by its Schwarz criterion before
  // scoredFitOf scores it.
  const UcmTrialFit* unscoredFitOf(const UcmComponentSet& set) const {
    if (holds(reduced, set) || !holds(templateFit, set) || !templateKept) return nullptr;
    return fitter.keptFit();
  }

  // The scored fit of `set` with the current regressors from `start`: from the engine's start
  // (start null) the one kept for the same model when there is one, as a new search from it
  // would give that fit again; otherwise a new scored fit. 0 or -991.
  int32_t scoredFitFrom(const UcmComponentSet& set, const UcmStartValues* start, UcmTrialFit* out) {
    if (start == nullptr) {
      const UcmTrialFit* kept = nullptr;
      if (scoredFitOf(set, &kept) != 0) return -991;
      if (kept != nullptr) {
        *out = *kept;
        return 0;
      }
    }
    return fit(set, out, true, start) != 0 ? -991 : 0;
  }

  int32_t fit(const UcmComponentSet& set, UcmTrialFit* out, bool score = false,
              const UcmStartValues* start = nullptr, bool rough = false) {
    const std::vector<bool> use = selected();
    dgUcmBuildModel(settings, set, candidates, use, &model, &columns);
    auto run = [&](const UcmStartValues* from) {
      return score ? fitter.fitAndScore(model, columns, settings.statisticCode, settings.alpha, out,
                                        from)
                   : fitter.fit(model, columns, out, from, rough);
    };
    // A search that fails from the given start is made again from the engine's own.
    const int32_t status = run(start);
    if (status != 0 || start == nullptr || out->succeeded()) return status;
    return run(nullptr);
  }
};

// The template fitted, shrunk until a fit succeeds: without season and cycles; without
// autoregression and dependent lag; without slope; without level and slope. The first fit
// starts from `start` (may be null). Returns the set that fitted (fit in *fit), or false with
// the last fit's code in *fit. The template carries the most parameters of the family's
// models, and its tests only decide which components go on to the next fit: its standard
// errors come from forward second derivatives where they are clearly definite.
int32_t fitShrinking(Selection& s, const UcmComponentSet& full, const UcmStartValues* start,
                     UcmComponentSet* fitted, UcmTrialFit* fit, bool* found) {
  *found = false;
  UcmComponentSet trial = full;
  if (s.fit(trial, fit, false, start, true) != 0) return -991;
  if (fit->succeeded()) {
    *fitted = trial;
    *found = true;
    return 0;
  }
  std::vector<UcmComponentSet> retries;
  if (full.season.present || full.cycleCount() > 0) {
    UcmComponentSet r = full;
    r.season = {};
    r.cycles = {};
    retries.push_back(r);
  }
  if (full.autoreg.present || full.depLag) {
    UcmComponentSet r = full;
    r.autoreg = {};
    r.depLag = false;
    retries.push_back(r);
  }
  if (full.slope.present) {
    UcmComponentSet r = full;
    r.slope = {};
    retries.push_back(r);
  }
  if (full.level.present) {
    UcmComponentSet r = full;
    r.level = {};
    r.slope = {};
    retries.push_back(r);
  }
  for (const UcmComponentSet& r : retries) {
    if (s.fit(r, fit, false, nullptr, true) != 0) return -991;
    if (fit->succeeded()) {
      *fitted = r;
      *found = true;
      return 0;
    }
  }
  return 0;
}

// The largest variance estimate of a fit: what a variance on its zero bound is negligible
// against.
double largestVariance(const UcmTrialFit& fit) {
  double largest = 0.0;
  for (const UcmTermEstimate* e :
       {&fit.irregular, &fit.level, &fit.slope, &fit.season, &fit.autoreg})
    if (present(e->variance)) largest = std::max(largest, std::fabs(e->variance));
  for (const UcmCycleEstimate& c : fit.cycles)
    if (present(c.variance.variance)) largest = std::max(largest, std::fabs(c.variance.variance));
  return largest;
}

// A variance below this share of the fit's largest one lies on its zero bound.
constexpr double kNegligibleShare = 1e-6;

// The test of a component's variance. A variance on its zero bound is not significant whether
// or not its standard error could be had: there the likelihood's curvature is that of a
// boundary point, and whether its (forward) second differences make a definite matrix depends
// on the data's last digits (the front seats' series of the seat-belt data lost its season, a
// variance of 1e-30 of the largest, when its values were rounded to 40 bits). Its final state's
// test then decides.
int32_t varianceTest(const UcmTermEstimate& e, double alpha, double largest) {
  const int32_t verdict = dgUcmVarianceTest(e, alpha);
  if (verdict == 0 && present(e.variance) && largest > 0.0 &&
      std::fabs(e.variance) <= kNegligibleShare * largest)
    return 2;
  return verdict;
}

// A component is dropped in the first pass when its variance cannot be tested, the test of
// its final state gave no p-value, or neither test finds it significant.
bool keepFirstPass(const UcmTermEstimate& e, double alpha, double largest) {
  const int32_t verdict = varianceTest(e, alpha, largest);
  if (verdict == 0 || !present(e.pValue)) return false;
  return verdict == 1 || e.pValue <= alpha;
}

UcmComponentSet firstPass(const UcmComponentSet& fitted, const UcmTrialFit& fit, double alpha,
                          int32_t fitLength) {
  UcmComponentSet m = fitted;
  const double largest = largestVariance(fit);
  int32_t counted = 0;
  if (m.irregular.present) {
    if (dgUcmVarianceTest(fit.irregular, alpha) == 0)
      m.irregular = {};
    else
      counted = 1;
  }
  if (m.level.present) {
    if (!present(fit.level.pValue)) {
      m.level = {};
      m.slope = {};
      m.cycles = {};
    } else {
      ++counted;
    }
  }
  if (m.slope.present && m.level.present) {
    if (keepFirstPass(fit.slope, alpha, largest))
      ++counted;
    else
      m.slope = {};
  }
  if (m.season.present) {
    if (keepFirstPass(fit.season, alpha, largest))
      ++counted;
    else
      m.season = {};
  }
  if (m.level.present && m.cycleCount() > 0) {
    int32_t left = 0;
    for (int32_t c = 0; c < kUcmDiagCycles; ++c) {
      if (!m.cycles[c].present) continue;
      const UcmCycleEstimate& e = fit.cycles[c];
      const int32_t verdict = cycleTest(e, alpha);
      const bool tooLong = !present(e.period) || e.period > fitLength / 2;
      const bool drop = verdict == 0 || !present(e.variance.pValue) ||
                        (verdict == 2 && (e.variance.pValue > alpha || tooLong));
      if (drop)
        m.cycles[c] = {};
      else
        ++left;
    }
    if (left > 0) ++counted;
  }
  if (m.autoreg.present) {
    if (keepFirstPass(fit.autoreg, alpha, largest))
      ++counted;
    else
      m.autoreg = {};
  }
  if (m.depLag && dgUcmComponentTest(fit.depLag, fit.depLagStandardError, alpha) != 1)
    m.depLag = false;
  if (counted == 0) {
    m.irregular = freeTerm();
    m.level = freeTerm();
  }
  return m;
}

// A component whose variance is not significant stays with its variance fixed at zero when
// the test of its final state finds it significant.
UcmVarianceTerm secondPassTerm(const UcmTermEstimate& e, double alpha, double largest,
                               int32_t* counted) {
  const int32_t verdict = varianceTest(e, alpha, largest);
  if (verdict == 0) return {};
  if (verdict == 1) {
    ++*counted;
    return freeTerm();
  }
  if (present(e.pValue) && e.pValue <= alpha) return zeroTerm();
  return {};
}

UcmComponentSet secondPass(const UcmComponentSet& m, const UcmTrialFit& fit, double alpha,
                           int32_t fitLength) {
  UcmComponentSet d;
  d.seasonLength = m.seasonLength;
  const double largest = largestVariance(fit);
  int32_t counted = 0;
  if (m.irregular.present && dgUcmVarianceTest(fit.irregular, alpha) != 0) {
    d.irregular = freeTerm();
    counted = 1;
  }
  if (m.level.present) {
    const int32_t verdict = dgUcmVarianceTest(fit.level, alpha);
    if (verdict == 1) {
      d.level = freeTerm();
      ++counted;
    } else if (present(fit.level.pValue)) {
      d.level = zeroTerm();
    }
  }
  if (d.level.present && m.slope.present)
    d.slope = secondPassTerm(fit.slope, alpha, largest, &counted);
  if (m.season.present) d.season = secondPassTerm(fit.season, alpha, largest, &counted);
  if (m.cycleCount() > 0 && d.slope.present) {
    for (int32_t c = 0; c < kUcmDiagCycles; ++c) {
      if (!m.cycles[c].present) continue;
      const UcmCycleEstimate& e = fit.cycles[c];
      const int32_t verdict = cycleTest(e, alpha);
      const bool shortEnough = present(e.period) && e.period < fitLength / 2;
      if (verdict == 0) continue;
      if (verdict == 1 && shortEnough) {
        d.cycles[c] = UcmCycleChoice{true, e.period, true, false, kRtMissing};
        ++counted;
      } else if (present(e.variance.pValue) && e.variance.pValue < alpha && shortEnough) {
        d.cycles[c] = UcmCycleChoice{true, e.period, true, true, 0.0};
      }
    }
  }
  if (m.autoreg.present) d.autoreg = secondPassTerm(fit.autoreg, alpha, largest, &counted);
  if (m.depLag) d.depLag = dgUcmComponentTest(fit.depLag, fit.depLagStandardError, alpha) == 1;
  if (counted == 0) d.irregular = freeTerm();
  // The kept cycles move to the front.
  std::stable_partition(d.cycles.begin(), d.cycles.end(),
                        [](const UcmCycleChoice& c) { return c.present; });
  return d;
}

// On a long series each step of a search is a filter pass over the whole series, and the
// searches start near their maxima instead of at the moment rule's values (every variance a
// large share of the series' variance, from which a search takes tens of steps and may first
// settle where a variance it needs has gone to zero): the template from its estimates on the
// last values of the fit span (a hundredth of it, at least 2,000 values but at most a tenth),
// each later candidate from the estimates of the one before. The sample is long enough for every
// component to be estimated (many seasons and cycles) and short enough to cost a small share of a
// search over the whole series; the estimates that come out are still those of the whole series. A
// shorter series keeps the moment rule's start for every candidate: its searches are cheap, and
// near a zero variance its likelihood is flat enough that another start may end at another of its
// maxima (the tree-ring series of 7,980 years, warm-started, ended its second search at a
// likelihood 0.16 lower and kept another model).
constexpr int32_t kLongSeries = 10000;
constexpr int32_t kLongestShare = 10;
constexpr int32_t kSampleShare = 100;
constexpr int32_t kShortestSample = 2000;

// The start values from the template fitted on the sample; 0 or -991 (memory). Without a usable
// sample fit *start stays empty.
int32_t sampleStart(HostPool* pool, OptimizerObject* optimizer, const UcmTrialData& data,
                    const UcmSelectionSettings& settings,
                    std::vector<UcmRegressorChoice>& candidates, const UcmComponentSet& full,
                    std::optional<UcmStartValues>* start) {
  const int32_t length = std::min(data.fitLength() / kLongestShare,
                                  std::max(data.fitLength() / kSampleShare, kShortestSample));
  const int32_t offset = data.fitLength() - length;
  UcmTrialData sample;
  sample.y = data.y + offset;
  sample.actual = data.actual + offset;
  sample.n = length;
  for (const double* column : data.columns) sample.columns.push_back(column + offset);
  UcmTrialFitter fitter(pool, optimizer, sample);
  Selection s{fitter, settings, candidates, {}, {}};
  UcmTrialFit fit;
  if (s.fit(full, &fit) != 0) return -991;
  if (fit.succeeded()) *start = dgUcmStartValuesFrom(fit, full, full);
  return 0;
}

// The second pass fixes a variance at zero when its estimate is not significant by its
// standard error. Near the zero boundary that test is unreliable: the estimate's distribution
// is far from normal there, and a standard error from the curvature of the likelihood says
// little about the likelihood lost by moving the variance to zero. The Nile's level variance
// (1469 with a standard error of 1280: p = 0.25) is such a case; fixing it at zero turns the
// local level into a constant mean and costs 18.2 in log likelihood (the likelihood ratio test
// of the zero variance rejects it at p = 2e-9), and the family's own criterion rates the
// constant mean far worse (Schwarz 1306.1 against 1274.3). So the variances fixed at zero are
// tried free again, by the measure the family compares its fits by: each one freed alone, the
// one whose model has the smallest Schwarz criterion is freed when that beats the current
// model's, and the others are tried again on top of it, until none improves. (Freeing them one
// by one in a fixed order would keep a variance free that a later one makes needless: log UK
// gas frees its slope, and then its level variance goes to zero.)
bool freeFixedVariance(UcmComponentSet* set, int32_t k) {
  UcmVarianceTerm* terms[] = {&set->level, &set->slope, &set->season, &set->autoreg};
  if (k < 4) {
    if (!terms[k]->present || !terms[k]->fixed) return false;
    *terms[k] = freeTerm();
    return true;
  }
  UcmCycleChoice& c = set->cycles[k - 4];
  if (!c.present || !c.fixedVariance) return false;
  c.fixedVariance = false;
  c.variance = kRtMissing;
  return true;
}

// One round of confirmZeroVariances from the engine's start with pending fits: the trials are
// estimated without their evaluation at the estimates (the second derivatives and standard
// errors, 2k + 1 gradient passes, and the forecast), and only the one that is freed is
// evaluated. The choice is the round's: of the trials that succeed (their evaluation too), the
// first of those with the smallest criterion below the current one. So the trials below the
// current criterion are completed in the order of their criteria (in their own order where
// they tie) until one succeeds. *found tells whether one did (its set and fit in *best and
// *bestFit). A trial that comes back to the kept template, whose fit is not yet scored, waits
// likewise: its criterion is known, its evaluation with central second derivatives and its
// forecast are made only when its turn comes. 0 or -991.
int32_t pendingRound(Selection& s, const UcmComponentSet& decision, const UcmTrialFit& fit,
                     UcmComponentSet* best, UcmTrialFit* bestFit, bool* found) {
  constexpr int32_t kTerms = 4 + kUcmDiagCycles;
  constexpr int32_t kKeptTemplate = -2;
  struct Trial {
    UcmComponentSet set;
    UcmTrialFit fit;
    // The pending fit to complete, kKeptTemplate for the kept template's (-1: the fit is
    // complete).
    int32_t pending = -1;
  };
  std::vector<Trial> better;
  *found = false;
  for (int32_t k = 0; k < kTerms; ++k) {
    Trial trial;
    trial.set = decision;
    if (!freeFixedVariance(&trial.set, k)) continue;
    const UcmTrialFit* kept = nullptr;
    if (const UcmTrialFit* unscored = s.unscoredFitOf(trial.set); unscored != nullptr) {
      trial.fit = *unscored;
      trial.pending = kKeptTemplate;
    } else if (s.scoredFitOf(trial.set, &kept) != 0) {
      return -991;
    } else if (kept != nullptr) {
      trial.fit = *kept;
    } else {
      dgUcmBuildModel(s.settings, trial.set, s.candidates, s.selected(), &s.model, &s.columns);
      if (s.fitter.fitPending(s.model, s.columns, &trial.fit, &trial.pending) != 0) return -991;
    }
    if (!trial.fit.succeeded() || !present(trial.fit.schwarz)) continue;
    if (trial.fit.schwarz < fit.schwarz) better.push_back(std::move(trial));
  }
  std::stable_sort(better.begin(), better.end(),
                   [](const Trial& a, const Trial& b) { return a.fit.schwarz < b.fit.schwarz; });
  for (Trial& trial : better) {
    if (trial.pending == kKeptTemplate) {
      const UcmTrialFit* scored = nullptr;
      if (s.scoredFitOf(trial.set, &scored) != 0) return -991;
      trial.fit = scored != nullptr ? *scored : UcmTrialFit{};
    }
    if (trial.pending >= 0 && s.fitter.completePending(trial.pending, s.settings.statisticCode,
                                                       s.settings.alpha, &trial.fit) != 0)
      return -991;
    if (!trial.fit.succeeded() || !present(trial.fit.schwarz)) continue;
    *best = trial.set;
    *bestFit = trial.fit;
    *found = true;
    break;
  }
  s.fitter.dropPendingFits();
  return 0;
}

// `fit` is the scored fit of `decision` and follows it. 0 or -991.
int32_t confirmZeroVariances(Selection& s, bool warmStarts, UcmComponentSet* decision,
                             UcmTrialFit* fit) {
  constexpr int32_t kTerms = 4 + kUcmDiagCycles;  // level, slope, season, autoreg, cycles
  const bool pending = !warmStarts && s.fitter.makesPendingFits();
  while (present(fit->schwarz)) {
    UcmComponentSet best;
    UcmTrialFit bestFit;
    bool found = false;
    if (pending) {
      if (pendingRound(s, *decision, *fit, &best, &bestFit, &found) != 0) return -991;
      if (!found) return 0;
      *decision = best;
      *fit = bestFit;
      continue;
    }
    for (int32_t k = 0; k < kTerms; ++k) {
      UcmComponentSet trial = *decision;
      if (!freeFixedVariance(&trial, k)) continue;
      const UcmStartValues start = dgUcmStartValuesFrom(*fit, *decision, trial);
      UcmTrialFit candidate;
      // Freeing the one variance that the second pass fixed often gives the reduced model
      // back: from the engine's start its kept scored fit is taken, not estimated again.
      if (s.scoredFitFrom(trial, warmStarts ? &start : nullptr, &candidate) != 0) return -991;
      if (!candidate.succeeded() || !present(candidate.schwarz)) continue;
      if (candidate.schwarz < (found ? bestFit.schwarz : fit->schwarz)) {
        best = trial;
        bestFit = candidate;
        found = true;
      }
    }
    if (!found) return 0;
    *decision = best;
    *fit = bestFit;
  }
  return 0;
}

int32_t countSelected(const std::vector<UcmRegressorChoice>& candidates, bool events) {
  int32_t count = 0;
  for (const UcmRegressorChoice& c : candidates) count += c.event == events && c.selected;
  return count;
}

}  // namespace

UcmComponentSet dgUcmApplyTemplate(const UcmComponentSet& t, int32_t seasonLength,
                                   bool slopeAllowed) {
  UcmComponentSet d;
  d.seasonLength = seasonLength;
  if (t.irregular.present) d.irregular = freeTerm();
  if (t.level.present) d.level = freeTerm();
  if (t.slope.present && slopeAllowed) d.slope = freeTerm();
  if (t.season.present && seasonLength >= 2) d.season = freeTerm();
  for (int32_t c = 0; c < kUcmDiagCycles; ++c)
    if (t.cycles[c].present) d.cycles[c] = UcmCycleChoice{true};
  if (t.autoreg.present) d.autoreg = freeTerm();
  d.depLag = t.depLag;
  return d;
}

void dgUcmBuildModel(const UcmSelectionSettings& settings, const UcmComponentSet& set,
                     const std::vector<UcmRegressorChoice>& candidates,
                     const std::vector<bool>& use, UcmCandidateModel* model,
                     std::vector<int32_t>* columns) {
  std::vector<UcmRegressorTerm> terms;
  columns->clear();
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!use[i]) continue;
    const UcmRegressorChoice& c = candidates[i];
    UcmRegressorTerm term;
    term.transform = c.transform;
    term.delay = std::max(c.delay, 0);
    term.lags =
        dgUcmDifferenceLags(c.simpleOrder, c.seasonalOrder > 0, std::max(settings.seasonLength, 1));
    terms.push_back(std::move(term));
    columns->push_back(c.column);
  }
  model->assign(settings.transform, set, terms);
}

int32_t dgUcmSelectComponents(HostPool* pool, OptimizerObject* optimizer, UcmTrialData& data,
                              const UcmSelectionSettings& settings,
                              std::vector<UcmRegressorChoice>& candidates, UcmSelectionResult* out,
                              HostPool* keepPool, HostPool* pendingPool) {
  *out = UcmSelectionResult{};
  UcmTrialFitter fitter(pool, optimizer, data, keepPool, pendingPool);
  // The count of estimations goes into the result on every way out.
  struct FitCount {
    const UcmTrialFitter& fitter;
    UcmSelectionResult* out;
    ~FitCount() { out->fits = fitter.fitCount(); }
  } fitCount{fitter, out};
  Selection s{fitter, settings, candidates, {}, {}};
  const int32_t fitLength = data.fitLength();
  const double alpha = settings.alpha;

  if (!candidates.empty()) {
    const int32_t screened = dgUcmScreenRegressors(fitter, settings, candidates, out);
    if (screened == -991) return -991;
  }

  const UcmComponentSet full =
      dgUcmApplyTemplate(settings.componentTemplate, settings.seasonLength, settings.slopeAllowed);
  std::optional<UcmStartValues> start;
  if (fitLength > kLongSeries &&
      sampleStart(pool, optimizer, data, settings, candidates, full, &start) != 0)
    return -991;
  UcmComponentSet fitted;
  UcmTrialFit fit;
  bool found = false;
  // The template's fit from the engine's start, on the series the final fits use, is kept:
  // the trials that free the variances the second pass fixed at zero often come back to it.
  const bool longSeries = fitLength > kLongSeries;
  // Without regressors, on a short series whose final fit is made again, the scored fits are
  // compared by their criteria alone: their standard errors, tests and statistics of fit are
  // read by nothing (a long series starts its searches from the estimates before).
  if (settings.finalFitRefitted && candidates.empty() && !longSeries)
    fitter.setScoring(UcmScoring::kCriterionOnly);
  const bool keepTemplate = !longSeries && settings.cleanSeries == nullptr;
  if (keepTemplate) fitter.keepNextFit();
  if (fitShrinking(s, full, start ? &*start : nullptr, &fitted, &fit, &found) != 0) return -991;
  if (keepTemplate && found && fitter.holdsKeptFit() && dgUcmSameComponents(fitted, full)) {
    s.templateFit.held = true;
    s.templateFit.set = full;
    s.templateFit.use = s.selected();
    s.templateKept = true;
  }
  if (!found) {
    out->status = fit.code != 0 ? fit.code : 1;
    return -1;
  }
  const UcmComponentSet reduced = firstPass(fitted, fit, alpha, fitLength);
  // When the first pass keeps every component, the template's fit is already the fit of that
  // model on the same data: it is not made again. Otherwise, on a long series, the components
  // kept start from the template's estimates.
  const bool reducedRefitted = !dgUcmSameComponents(reduced, fitted);
  if (reducedRefitted) {
    const UcmStartValues kept = dgUcmStartValuesFrom(fit, fitted, reduced);
    if (s.fit(reduced, &fit, false, longSeries ? &kept : nullptr) != 0) return -991;
  }
  // The reduced fit, made from the engine's start on the series the final fits use, is scored
  // at once and kept: the final fit is that fit again when the second pass keeps the model as
  // it is, and so is the trial that frees the one variance the second pass fixed at zero. The
  // template's fit has forward second derivatives, and a long series starts its later searches
  // from the estimates before: those are fitted again.
  if (reducedRefitted && !longSeries && settings.cleanSeries == nullptr && fit.succeeded() &&
      fitter.holdsLastFit()) {
    if (fitter.scoreLastFit(settings.statisticCode, alpha, &s.reduced.fit) != 0) return -991;
    s.reduced.held = true;
    s.reduced.set = reduced;
    s.reduced.use = s.selected();
  }
  if (!fit.succeeded()) {
    out->status = fit.code != 0 ? fit.code : 1;
    return -1;
  }
  UcmComponentSet decision = secondPass(reduced, fit, alpha, fitLength);

  if (settings.cleanSeries != nullptr) data.y = settings.cleanSeries;
  const UcmStartValues kept = dgUcmStartValuesFrom(fit, reduced, decision);
  if (s.scoredFitFrom(decision, longSeries ? &kept : nullptr, &fit) != 0) return -991;
  if (!fit.succeeded()) {
    if (settings.seasonLength < 2)
      decision.cycles = {};
    else
      decision.season = {};
    if (s.fit(decision, &fit, true) != 0) return -991;
  }
  if (fit.succeeded() && confirmZeroVariances(s, longSeries, &decision, &fit) != 0) return -991;
  out->decision = decision;
  out->status = fit.code != 0 ? fit.code : (fit.converged ? fit.forecastCode : 1);
  out->criterion = fit.statistic;
  out->finalFit = fit;
  if (!fit.succeeded()) return -1;

  // The final model again after its regressors changed, with its statistic of fit.
  auto refitFinal = [&]() -> int32_t {
    if (s.fit(decision, &fit, true) != 0) return -991;
    if (!fit.succeeded()) {
      out->status = fit.code != 0 ? fit.code : 1;
      return -1;
    }
    out->status = fit.forecastCode;
    out->criterion = fit.statistic;
    out->finalFit = fit;
    return 0;
  };

  // The sign check of the regressors in the final model.
  if (out->signConstraints) {
    std::vector<UcmRegressorChoice> trial = candidates;
    int32_t position = 0;
    bool dropped = false;
    for (UcmRegressorChoice& c : trial) {
      if (!c.selected) continue;
      const double b = position < static_cast<int32_t>(fit.coefficients.size())
                           ? fit.coefficients[position]
                           : kRtMissing;
      ++position;
      if (c.sign != 0 && present(b) && ((c.sign > 0 && b < 0.0) || (c.sign < 0 && b > 0.0))) {
        c.selected = false;
        c.code = kDgsReasonWrongSign;
        dropped = true;
      }
    }
    if (dropped) {
      Selection check{fitter, settings, trial, {}, {}};
      UcmTrialFit refit;
      if (check.fit(decision, &refit) != 0) return -991;
      if (refit.succeeded()) {
        candidates = trial;
        if (const int32_t status = refitFinal(); status != 0) return status;
      }
    }
  }
  out->selectedEvents = countSelected(candidates, true);
  out->selectedInputs = countSelected(candidates, false);

  // The test of the regressors in the final model (the fit of the current selection).
  const bool anySelected = out->selectedEvents + out->selectedInputs > 0;
  if (settings.testMethod != 0 && anySelected) {
    const std::vector<UcmRegressorChoice> before = candidates;
    if (dgUcmTestRegressors(fitter, settings, decision, fit, candidates, out) != 0) return -991;
    bool changed = false;
    for (size_t i = 0; i < candidates.size(); ++i)
      changed = changed || candidates[i].selected != before[i].selected;
    if (changed) return refitFinal();
  }
  return 0;
}
