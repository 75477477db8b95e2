// The selection among candidate smoothing models: each candidate is fitted on the series (or
// its transform) less the holdout, forecast over the holdout, measured by the selection
// statistic on the series' own scale, and compared with esmBetterCandidate.
#include "engines/esm/model_selection.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engines/esm/forecast_inverse.h"
#include "engines/esm/selection_comparator.h"
#include "engines/esm/state_operations.h"
#include "framework/fit_statistics.h"
#include "runtime/missing.h"

namespace {

// A candidate that failed, and why; states are freed as soon as their candidate fails.
struct Candidate {
  int32_t code = 0;
  EsmState* state = nullptr;
  int32_t status = 0;  // 0 alive, else the failure
};

// The set owns every candidate's state, so the early returns and exceptions in select need no
// cleanup of their own. Failed candidates stay in the vector: a position here is also the position
// in the caller's candidate list and in statistics.
class CandidateSet {
 public:
  explicit CandidateSet(const EsmSelection& selection) {
    for (int32_t c = 0; c < selection.candidateCount; ++c) {
      candidates_.push_back(Candidate{selection.candidates[c]});
    }
  }
  ~CandidateSet() {
    // A failed or released candidate has a null state by now, so no state is freed twice.
    for (Candidate& candidate : candidates_) esmFreeState(candidate.state);
  }
  // A copy would hold the same state pointers and free them a second time.
  CandidateSet(const CandidateSet&) = delete;
  CandidateSet& operator=(const CandidateSet&) = delete;

  std::vector<Candidate>& all() { return candidates_; }
  // The status must not be 0, because 0 is what marks a candidate as alive.
  void fail(Candidate& candidate, int32_t status) {
    esmFreeState(candidate.state);
    candidate.state = nullptr;
    candidate.status = status;
  }
  bool anyAlive() const {
    return std::any_of(candidates_.begin(), candidates_.end(),
                       [](const Candidate& c) { return c.status == 0; });
  }
  // Hands the candidate's state to the caller.
  EsmState* release(Candidate& candidate) {
    // The candidate keeps status 0 but no longer has a state, so nothing may fit or measure it
    // afterwards.
    EsmState* state = candidate.state;
    candidate.state = nullptr;
    return state;
  }

 private:
  std::vector<Candidate> candidates_;
};

EsmInverse inverseOf(int32_t option) {
  if (option == kArmInverseInverse) return EsmInverse::kPoint;
  if (option == kArmInverseMedian) return EsmInverse::kMedian;
  return EsmInverse::kMean;
}

EsmStateSetup stateSetup(const EsmSelection& selection, const double* series, int32_t count,
                         int32_t modelCode) {
  EsmStateSetup setup;
  setup.pool = selection.pool;
  setup.series = series;
  setup.count = count;
  setup.interval = selection.interval;
  setup.startDate = selection.startDate;
  setup.seasonLength = selection.seasonLength;
  setup.seasonStart = selection.seasonStart;
  setup.modelCode = modelCode;
  setup.startCount = selection.startCount;
  return setup;
}

// The last present value before position `end`, or missing.
double lastPresentBefore(const double* series, int32_t end) {
  for (int32_t t = end - 1; t >= 0; --t) {
    if (!rtIsMissing(series[t])) return series[t];
  }
  return kRtMissing;
}

// The candidate's statistic: its predictions over the fit span (or the holdout after it) on the
// series' scale against the series. 0, or the status that fails the candidate.
int32_t measure(const EsmSelection& selection, const double* fitSeries, EsmState* state,
                double* statistic) {
  // With n = 24 and h = 4 the request covers 20 fitted values and a lead of 4, which together fill
  // the 24 predictions; start is then 20 and span 4. Without a holdout start is 0 and all 24 are
  // measured.
  const int32_t n = selection.count;
  const int32_t h = std::max(selection.holdout, 0);
  const bool transformed = selection.transform.code != kArmTransformNone;
  std::vector<double> predicted(static_cast<size_t>(n));
  // The standard errors are only an input to the inverse transform, so they are not requested for
  // an untransformed series.
  std::vector<double> stdError(transformed ? static_cast<size_t>(n) : 0);
  ForecastResult result{};
  result.predicted = predicted.data();
  if (transformed) result.stdError = stdError.data();
  EsmForecastRequest request;
  request.series = fitSeries;
  request.count = n - h;
  request.startDate = selection.startDate;
  request.seasonStart = selection.seasonStart;
  request.alpha = 0.05;
  request.lead = h;
  int32_t status = esmForecastByCode(state, request, &result);
  if (status < 0) return status;
  if (transformed) {
    status = esmInversePredictions(selection.transform, inverseOf(selection.transform.option),
                                   selection.normalWeights, predicted.data(), stdError.data(), n);
    if (status < 0) return kEsmSelectTransformFailed;
  }
  const int32_t start = h > 0 ? n - h : 0;
  const int32_t span = h > 0 ? h : n;
  // The holdout values had no part in estimating the weights, so no parameters are counted against
  // the fit there; over the fit span the state's weight count is.
  const int32_t parameters = h > 0 ? 0 : state->weightCount;
  const double reference = h > 0 ? lastPresentBefore(selection.series, start) : kRtMissing;
  std::vector<double> work(static_cast<size_t>(span));
  // The comparison uses selection.series, not fitSeries. That keeps statistics from runs with
  // different transforms comparable, which the AUTO choice between none and log depends on.
  status = moFitStatistic(reference, selection.series + start, predicted.data() + start, span,
                          parameters, static_cast<FitStatisticCode>(selection.selectionCode),
                          work.data(), statistic);
  return status < 0 ? kEsmNoData : 0;
}

// The index of the best alive candidate by its statistic, or -1.
int32_t bestAlive(const std::vector<Candidate>& candidates, const double* statistics,
                  int32_t code) {
  // The search starts from a missing best, so even the first candidate has to win through the
  // comparator. The strict test leaves the earlier candidate in place on a tie, and the index
  // stays -1 when none wins.
  double best = kRtMissing;
  int32_t index = -1;
  for (size_t c = 0; c < candidates.size(); ++c) {
    if (candidates[c].status != 0) continue;
    if (esmBetterCandidate(best, statistics[c], code) > 0) {
      best = statistics[c];
      index = static_cast<int32_t>(c);
    }
  }
  return index;
}

// The check of a candidate chosen over a holdout: it must also be fitted on the whole series
// (and, for WINTERS, forecast its lead). 0, or the failure.
int32_t checkOnWholeSeries(const EsmSelection& selection, const double* fitSeries,
                           int32_t modelCode) {
  // Starts null so that the single free at the end serves every path, including a failed creation.
  EsmState* state = nullptr;
  int32_t status =
      esmCreateState(stateSetup(selection, fitSeries, selection.count, modelCode), &state);
  if (status >= 0) status = esmFitByCode(state);
  if (status >= 0 && modelCode == kEsmWinters && selection.lead >= 1) {
    EsmForecastRequest request;
    request.series = fitSeries;
    request.count = selection.count;
    request.startDate = selection.startDate;
    request.seasonStart = selection.seasonStart;
    request.lead = selection.lead;
    // No result is passed because only the status of the forecast matters here.
    status = esmForecastByCode(state, request, nullptr);
  }
  esmFreeState(state);
  // Non-negative statuses become 0, since the caller accepts a candidate only on exactly 0.
  return status < 0 ? status : 0;
}

int32_t select(const EsmSelection& selection, double* statistics, EsmState** chosen) {
  const int32_t n = selection.count;
  const int32_t h = std::max(selection.holdout, 0);
  // Declared before the candidate set and so destroyed after it: the states are set up with a
  // pointer into this buffer.
  std::vector<double> transformed;
  const double* fitSeries = selection.series;
  if (selection.transform.code != kArmTransformNone) {
    transformed.resize(static_cast<size_t>(n));
    // A value outside the transform's domain fails the whole transform, as in the model object.
    if (armTransformSeries(selection.series, n, selection.transform.code,
                           selection.transform.parameter, transformed.data()) != 0) {
      return kEsmSelectTransformFailed;
    }
    fitSeries = transformed.data();
  }

  CandidateSet set(selection);
  std::vector<Candidate>& candidates = set.all();
  for (Candidate& candidate : candidates) {
    const int32_t status =
        esmCreateState(stateSetup(selection, fitSeries, n - h, candidate.code), &candidate.state);
    // Running out of memory says nothing about the candidate, so it ends the whole selection
    // instead of letting a different model win. The same holds in each later stage.
    if (status == kEsmNoMemory) return kEsmSelectNoMemory;
    if (status < 0) {
      set.fail(candidate, status);
    } else if ((candidate.code == kEsmLinear || candidate.code == kEsmDampTrend) &&
               candidate.state->validCount <= candidate.state->weightCount) {
      set.fail(candidate, kEsmNoData);
    }
  }
  if (!set.anyAlive()) return kEsmSelectNoneCreated;

  for (Candidate& candidate : candidates) {
    if (candidate.status != 0) continue;
    const int32_t status = esmFitByCode(candidate.state);
    if (status == kEsmNoMemory) return kEsmSelectNoMemory;
    if (status < 0) set.fail(candidate, status);
  }
  if (!set.anyAlive()) return kEsmSelectNoneFitted;

  for (size_t c = 0; c < candidates.size(); ++c) {
    if (candidates[c].status != 0) continue;
    const int32_t status = measure(selection, fitSeries, candidates[c].state, &statistics[c]);
    if (status == kEsmNoMemory) return kEsmSelectNoMemory;
    if (status < 0) {
      // Clears whatever measure may have written, so a failed candidate never shows a statistic.
      statistics[c] = kRtMissing;
      set.fail(candidates[c], status);
    }
  }
  if (!set.anyAlive()) return kEsmSelectNoneKept;

  int32_t index = bestAlive(candidates, statistics, selection.selectionCode);
  if (h > 0) {
    // Each failed check removes one candidate, so the loop needs at most as many passes as there
    // are candidates. If candidate 2 leads but fails, its statistic becomes missing and the best
    // of the others is checked next; when the last one fails, the index becomes -1.
    for (size_t attempt = 0; attempt < candidates.size() && index >= 0; ++attempt) {
      Candidate& best = candidates[static_cast<size_t>(index)];
      const int32_t status = checkOnWholeSeries(selection, fitSeries, best.code);
      if (status == kEsmNoMemory) return kEsmSelectNoMemory;
      if (status == 0) break;
      statistics[index] = kRtMissing;
      set.fail(best, status);
      index = bestAlive(candidates, statistics, selection.selectionCode);
    }
  }
  if (index < 0) return kEsmSelectNoneKept;
  if (chosen != nullptr) *chosen = set.release(candidates[static_cast<size_t>(index)]);
  return index;
}

}  // namespace

int32_t esmSelectModel(const EsmSelection& selection, double* statistics, EsmState** chosen) {
  // Cleared before the arguments are checked, so the caller sees null after any failure.
  if (chosen != nullptr) *chosen = nullptr;
  const int32_t h = std::max(selection.holdout, 0);
  // The subtraction is on the count side so that a huge holdout cannot overflow. For a count of 10
  // a holdout of 8 passes and 9 is refused; a count of 1 is refused even without a holdout.
  if (selection.count < 1 || selection.series == nullptr || selection.candidates == nullptr ||
      selection.candidateCount < 1 || statistics == nullptr || selection.count - 2 < h) {
    return kEsmInvalidArgument;
  }
  std::fill(statistics, statistics + selection.candidateCount, kRtMissing);
  // The vectors can throw; unwinding destroys the candidate set, which frees its states, and the
  // caller gets a status instead of an exception.
  try {
    return select(selection, statistics, chosen);
  } catch (const std::bad_alloc&) {
    return kEsmSelectNoMemory;
  }
}

// The order of the add calls is the order in which ties are decided. BEST can add 1 + 2 + 3 = 6
// codes, which exactly fills the array, so another candidate needs a larger array here and in
// callers that size their statistics to match.
EsmCandidates esmCandidateModels(int32_t request, int64_t nonMissing, bool few) {
  EsmCandidates list{{}, 0};
  auto add = [&list](int32_t code) { list.codes[list.count++] = code; };
  const int64_t k = nonMissing;
  switch (request) {
    case kEsmBest:
      if (k > 1) add(kEsmSimple);
      // A series with few values gets SIMPLE alone, however large k is. Otherwise k = 3 gives
      // SIMPLE, LINEAR and SEASONAL.
      if (few) break;
      if (k > 2) {
        add(kEsmLinear);
        add(kEsmSeasonal);
      }
      if (k > 3) {
        add(kEsmDampTrend);
        add(kEsmAddWinters);
        add(kEsmWinters);
      }
      break;
    case kEsmBestN:
      if (k > 1) add(kEsmSimple);
      if (k > 2 && !few) add(kEsmLinear);
      if (k > 3 && !few) add(kEsmDampTrend);
      break;
    case kEsmBestS:
      // The few flag is not consulted for BESTS. With k of 2 or less the list stays empty, which
      // esmSelectModel refuses as an invalid argument.
      if (k > 2) add(kEsmSeasonal);
      if (k > 3) {
        add(kEsmAddWinters);
        add(kEsmWinters);
      }
      break;
    default:
      // A fittable model is passed through whatever the counts; an unknown code gives an empty
      // list.
      if (esmIsModelCode(request)) add(request);
      break;
  }
  return list;
}
