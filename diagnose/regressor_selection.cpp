/*
 * Chooses which event and input series enter an ARIMA model of y as regressors.
 * dgsSelectRegressors fits the model without regressors for a reference criterion, screens the
 * candidates, has the survivors judged one by one through judgeAll, adds them to out->model by
 * forward selection and hands over to dgsFitCandidate for pruning and the joint fit. The
 * DiagRegressorEntry of a candidate carries its state between these steps: whether it is still
 * selected, its delay, orders, criterion and reason. out->slots and the model's regressors run in
 * parallel, so a position means the same regressor in both, and dgsFitCandidate needs both in
 * place before it is called. A smaller criterion is better, and running out of memory is reported
 * as -991.
 */
#include "diagnose/regressor_selection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <numeric>

#include "diagnose/selection_tasks.h"
#include "diagnose/series_routines.h"
#include "engines/arima/arima_status.h"
#include "engines/idm/demand_series.h"
#include "runtime/missing.h"

namespace {

// Stands for a criterion that could not be obtained. It is finite, so it passes present() and
// sorts behind any ordinary criterion; code that must tell it apart compares with it explicitly.
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kExtreme = 3.4028234663852886e38;

// Infinities count as absent as well as NaN and the runtime's missing marker, so values that pass
// can be compared and divided normally.
bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

// The criterion c fails to improve on h by the share r: c > h or r > (h - c) / |h| (a quotient
// 0/0 is not a number and does not fail).
bool notImproved(double c, double h, double r) { return c > h || r > (h - c) / std::fabs(h); }

// Used both when a model is set up and when the final fit is scored, so both work under the same
// criterion, season and intercept settings.
OrderFitSettings fitSettings(const RegressorSelectionSettings& s) {
  OrderFitSettings f;
  f.criterionSwitch = s.criterionSwitch;
  f.statisticCode = s.statisticCode;
  f.estimationMethod = s.estimationMethod;
  f.season = s.season;
  f.noIntercept = s.noIntercept;
  return f;
}

// Builds the model with no regressors: general setup first, then the ARMA factors and the
// intercept flag on top of it. A failure of either step is reported as -991, which callers treat
// as fatal.
int32_t baseModel(const RegressorSelectionSettings& s, const double* y, OrderModel* m) {
  OrderSearchSettings search;
  search.n = search.fitLength = s.n;
  search.transform = s.transform;
  search.differencing = s.differencing;
  if (dgsOrderModelSetup(search, fitSettings(s), y, m) != 0) return -991;
  if (dgsOrderSetFactors(s.p, s.seasonalP, s.q, s.seasonalQ, s.season, m) != 0) return -991;
  m->dependent.noIntercept = static_cast<uint8_t>(s.noIntercept != 0 ? 1 : 0);
  return 0;
}

// Present count, smallest and largest value of a candidate's series.
struct Summary {
  // With no present value, smallest and largest stay at 0, so callers have to look at this count
  // before using them.
  int64_t present = 0;
  double smallest = 0.0;
  double largest = 0.0;
};

Summary summarize(const double* x, int64_t n) {
  Summary s;
  for (int64_t t = 0; t < n; ++t) {
    if (!present(x[t])) continue;
    // The first present value seeds both bounds, since the initial 0 would otherwise become the
    // minimum of a positive series. For 5, missing, 3 the bounds go from 5 and 5 to 3 and 5, with
    // a count of 2. The count is raised last because it serves as the test for the first value.
    s.smallest = s.present == 0 ? x[t] : std::min(s.smallest, x[t]);
    s.largest = s.present == 0 ? x[t] : std::max(s.largest, x[t]);
    ++s.present;
  }
  return s;
}

// Sweeps the columns (n values each) for collinearity: flags[k] false for a column that is a
// linear combination of the constant and the columns before it.
std::vector<bool> collinearityScreen(const std::vector<const double*>& columns, int64_t n) {
  // The order of the columns matters: of two identical columns the later one is flagged, so
  // callers put the series they prefer to keep first.
  const int32_t k = static_cast<int32_t>(columns.size());
  std::vector<bool> kept(static_cast<size_t>(k), true);
  if (k == 0) return kept;
  // One column after another: value t of column j sits at j * n + t.
  std::vector<double> matrix(static_cast<size_t>(k) * static_cast<size_t>(n));
  for (int32_t j = 0; j < k; ++j)
    std::copy(columns[j], columns[j] + n, matrix.begin() + static_cast<int64_t>(j) * n);
  // One more than the columns, because the constant takes part in the sweep.
  const size_t order = static_cast<size_t>(k) + 1;
  // Room for two vectors of length order and a packed triangle. With 2 columns order is 3, giving
  // 6 + 6 = 12 values.
  std::vector<double> work(2 * order + order * (order + 1) / 2);
  std::vector<char> flags(order, '0');
  dgsCrossProductSweep(matrix.data(), n, k, work.data(), flags.data());
  // Flag 0 belongs to the constant, so column j is found at j + 1.
  for (int32_t j = 0; j < k; ++j) kept[j] = flags[static_cast<size_t>(j) + 1] != '0';
  return kept;
}

// Puts a regressor column on the model: the values with missing ones filled, differenced like
// the dependent at the delay, with the given transfer-function orders.
int32_t setRegressor(OrderModel* m, OrderRegressor* r, const double* values, int64_t n,
                     const DiagLagList& differencing, const DiagTransform& transform, int32_t delay,
                     int32_t denominator, int32_t numerator, int32_t season) {
  // The copy writes n values into existing elements, so the column must already have that length.
  // Filling then replaces the copy when values are missing, and the caller's series stays
  // unchanged.
  std::copy(values, values + n, r->column.begin());
  if (dgsHasMissing(values, n) != 0) dgsFillMissing(values, n, 0.9, r->column.data());
  r->differencing = differencing;
  // A delay of -1 marks a candidate without a delay; it is taken as 0 here.
  r->differencing.delay = std::max(delay, 0);
  if (dgsCreateFactorList(denominator, denominator, nullptr, 0, 0, nullptr, season,
                          &r->denominator) != 0 ||
      dgsCreateFactorList(numerator, numerator, nullptr, 0, 0, nullptr, season, &r->numerator) != 0)
    return -991;
  r->part.scale = kRtMissing;
  r->part.transform = {transform.code, transform.parameter, transform.option};
  (void)m;
  return 0;
}

// Parameters of each regressor in use: its scale and its numerator and denominator terms.
int32_t regressorParameters(const OrderRegressor& r) {
  // Starts at 1 for the scale, which a regressor has even without lags. Numerator lags {1, 2} and
  // denominator lag {1} give 4 parameters.
  int32_t count = 1;
  for (const auto& lags : r.numerator.lags) count += static_cast<int32_t>(lags.size());
  for (const auto& lags : r.denominator.lags) count += static_cast<int32_t>(lags.size());
  return count;
}

// Index of the first parameter of regressor i in a fit of the model.
int32_t regressorPosition(const OrderModel& m, const OrderFit& fit, int32_t i) {
  // Regressor parameters occupy the end of the parameter vector, so the start is found by counting
  // back from parameterCount. With 6 parameters and two regressors of 1 and 3, the total is 4,
  // regressor 0 starts at 2 and regressor 1 at 3. Only regressors in use count, so the fit must
  // come from the model in its current state.
  int32_t total = 0;
  for (int32_t j = 0; j < m.regressorsInUse; ++j) total += regressorParameters(*m.regressors[j]);
  int32_t position = fit.parameterCount - total;
  for (int32_t j = 0; j < i; ++j) position += regressorParameters(*m.regressors[j]);
  return position;
}

// An index outside the vector gives a missing value, which the significance tests in the pruning
// steps treat as insignificant.
double valueAt(const std::vector<double>& v, int32_t i) {
  return i >= 0 && i < static_cast<int32_t>(v.size()) ? v[static_cast<size_t>(i)] : kRtMissing;
}

// Order of the candidates in play by their single-fit criterion (stable; missing ones last).
std::vector<int32_t> byCriterion(const std::vector<DiagRegressorEntry>& entries) {
  // Holds the index of every entry, including deselected ones, which forward selection skips as it
  // walks the list. Criteria 210, 195, 210 give the order 1, 0, 2: equal ones keep their original
  // sequence.
  std::vector<int32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return entries[a].criterion < entries[b].criterion;
  });
  return order;
}

using Slot = RegressorSlot;

// Pruning stages as bits, the stages of each pruning code and the order of each stage order code.
enum : uint8_t { kStageEvents = 1, kStageArima = 2, kStageInputs = 4 };
// Indexed directly by the pruning code; code 0 means no pruning at all.
constexpr uint8_t kStagesOfCode[8] = {0,
                                      kStageEvents | kStageArima | kStageInputs,
                                      kStageArima,
                                      kStageEvents,
                                      kStageInputs,
                                      kStageEvents | kStageArima,
                                      kStageArima | kStageInputs,
                                      kStageEvents | kStageInputs};
// Indexed by stageOrder - 1. The order lists all three stages and the mask from kStagesOfCode
// takes some out: code 5 with stage order 3 runs events, then ARIMA terms, and skips inputs.
constexpr uint8_t kStageOrders[6][3] = {
    {kStageArima, kStageEvents, kStageInputs}, {kStageArima, kStageInputs, kStageEvents},
    {kStageEvents, kStageArima, kStageInputs}, {kStageEvents, kStageInputs, kStageArima},
    {kStageInputs, kStageArima, kStageEvents}, {kStageInputs, kStageEvents, kStageArima}};

// Keeps both table lookups in dgsFitCandidate within bounds. The stage order is not checked for
// code 0 because kStageOrders is not read then.
bool validPruning(const RegressorSelectionSettings& s) {
  return s.pruningCode >= 0 && s.pruningCode <= 7 &&
         (s.pruningCode == 0 || (s.stageOrder >= 1 && s.stageOrder <= 6));
}

// The events' screening: no series, no variation, extreme values, collinearity.
void screenEvents(const RegressorSelectionSettings& s,
                  const std::vector<RegressorCandidate>& events,
                  std::vector<DiagRegressorEntry>* entries) {
  // columns and rows run in parallel, because rejected events leave gaps. If event 1 of three has
  // no series, rows is {0, 2} and a collinear second column marks event 2.
  std::vector<const double*> columns;
  std::vector<int32_t> rows;
  for (size_t i = 0; i < events.size(); ++i) {
    DiagRegressorEntry& e = (*entries)[i];
    e.differencing = s.differencing;
    e.delay = std::max(s.eventDelay, 0);
    const RegressorCandidate& c = events[i];
    if (c.values == nullptr) {
      e.selected = false;
      e.reason = kDgsReasonNotFound;
      continue;
    }
    const Summary summary = summarize(c.values, s.n);
    // A series with a single distinct value cannot be told apart from the constant, so it is
    // rejected before the sweep.
    if (summary.present == 0 || summary.smallest == summary.largest) {
      e.selected = false;
      e.reason = kDgsReasonAllSame;
      continue;
    }
    if (summary.largest >= kExtreme) {
      e.selected = false;
      e.reason = kDgsReasonExtreme;
      continue;
    }
    columns.push_back(c.values);
    rows.push_back(static_cast<int32_t>(i));
  }
  const std::vector<bool> kept = collinearityScreen(columns, s.n);
  for (size_t j = 0; j < rows.size(); ++j) {
    if (kept[j]) continue;
    (*entries)[rows[j]].selected = false;
    (*entries)[rows[j]].reason = kDgsReasonCollinearity;
  }
  // Done last so that events rejected by the early checks and those rejected by the sweep both end
  // with delay -1.
  for (DiagRegressorEntry& e : *entries)
    if (!e.selected) e.delay = -1;
}

// One event, judged by the fit of the base model plus the event.
int32_t judgeEvent(HostPool* scratch, const RegressorSelectionSettings& s, OrderModel* single,
                   const RegressorCandidate& event, double c0, DiagRegressorEntry* entry) {
  // Returns nonzero only when the whole selection has to stop. A rejected event returns 0 with its
  // reason in the entry.
  DiagRegressorEntry& e = *entry;
  if (!e.selected) return 0;
  int32_t verdict = 0;
  double c = kLargest;
  const int32_t status =
      dgsFitSingleRegressor(scratch, s, single, event.values, e.delay, &verdict, &c);
  // Milder failures go on: dgsFitSingleRegressor leaves its verdict at no fit for them, so they
  // cost this event its place but not the run.
  if (status <= -500) return status;
  const int32_t mode = event.mode;
  if (verdict == kDgsVerdictNoFit || verdict == kDgsVerdictNoVariation) {
    e.reason = verdict == kDgsVerdictNoFit ? kDgsReasonModelingError : kDgsReasonSmallVariance;
    e.selected = false;
    return 0;
  }
  // Mode 1 survives insignificance with the reason noted, so an entry can be selected and still
  // carry a reason.
  if (verdict == kDgsVerdictInsignificant) {
    e.reason = kDgsReasonInsignificant;
    if (mode != 1) {
      e.selected = false;
      return 0;
    }
  }
  e.criterion = c;
  // Improvement is relative to the model without regressors. With c0 = 200, c = 199 and a required
  // share of 0.01, the gain is 1 / 200 = 0.005 and the event fails. Only mode 0 is dropped for
  // this; other modes keep their place and the reason.
  if (notImproved(c, c0, s.improvement)) {
    e.reason = kDgsReasonNotImproved;
    if (mode == 0) e.selected = false;
  }
  return 0;
}

// The median interval between the demands of the series reaches the threshold.
bool intermittent(const double* values, int64_t n, int32_t season, double threshold) {
  // A missing threshold turns the check off, and no demand analysis is run.
  if (!present(threshold)) return false;
  DemandSeries* demand = nullptr;
  // A series whose demand object cannot be created counts as not intermittent, so the input takes
  // the identification route.
  if (idmDemandCreate(nullptr, u'B', std::max(season, 1), &demand) != 0) return false;
  // Stays missing when the analysis fails, which makes the final test false.
  double measure = kRtMissing;
  if (idmDemandAnalyse(demand, n, values, nullptr, nullptr, kRtMissing, 0, 0) >= 0)
    idmDemandMeasure(demand, 0, &measure);
  idmDemandFree(&demand);
  return present(measure) && measure >= threshold;
}

// The transform and differencing of an input that is identified: NONE and the base
// differencing unless the settings ask for the transform test and the unit-root tests. Only a
// status of -500 or below from the transform test and -991 from the tests end the selection;
// other failures go on with what was decided (NONE, the decision's orders so far).
int32_t chooseInputTransformAndDifferencing(HostPool* scratch, const RegressorSelectionSettings& s,
                                            const double* values, const std::vector<double>& filled,
                                            InputEntry* input) {
  // Defaults are written first, so a later failure that does not end the selection leaves a usable
  // transform and differencing.
  input->transform = DiagTransform{};
  input->differencing = s.differencing;
  if (s.inputTransformTest) {
    TransformTestSettings test = s.transformTest;
    // The test window is fitted to this series: the end is its length and the start is clamped
    // into it.
    test.end = s.n;
    test.start = std::clamp<int64_t>(test.start, 0, s.n);
    test.season = std::max(s.season, 1);
    const int32_t status = dgsTransformTest(scratch, &test, values, &input->transform);
    if (status <= -500) return status;
    if (input->transform.code == 10) input->transform = DiagTransform{};  // left unresolved
  }
  if (!s.inputDifferencingTest) return 0;
  // Sequence matters here: the series end and season go into the source, the test settings are
  // derived from it together with the transform just chosen, and the overrides come afterwards so
  // that the derivation cannot replace them.
  UnitRootSettings source = s.unitRoot;
  source.end = s.n;
  source.season = std::max(s.season, 1);
  UnitRootSettings tests;
  dgsUpdateUnitRootSettings(&tests, &source, &input->transform);
  // The kind depends on the derived season: a season of 12 gives kind 1, a season of 1 gives kind
  // 2.
  tests.testKind = tests.season > 1 ? 1 : 2;
  tests.givenD = 0;
  tests.givenSeasonalD = 0;
  DecisionSlots decisions;
  const int32_t status =
      dgsDecideDifferencing(scratch, &tests, filled.data(), filled.data(), decisions);
  if (status == -991) return status;
  // Without a successful decision in the first slot, the base differencing set above stays.
  if (status == 0 && decisions[0] != nullptr) input->differencing = decisions[0]->differencing;
  return 0;
}

// Takes one of two routes: a direct fit at the preset delay, or identification of transform,
// differencing, delay and orders. Both end in the same improvement test against c0. A rejected
// input returns 0 with its reason in the entry; nonzero stops the selection.
int32_t judgeInput(HostPool* scratch, const RegressorSelectionSettings& s, OrderModel* single,
                   const double* y, const RegressorCandidate& c, double c0,
                   CrossCorrelationWorkspace* workspace, DiagRegressorEntry* e) {
  e->differencing = s.differencing;
  // A null series gets an empty summary, so it ends in the same branch as a series with all values
  // missing.
  const Summary summary = c.values != nullptr ? summarize(c.values, s.n) : Summary{};
  if (summary.present == 0) {
    e->selected = false;
    e->delay = -1;
    e->reason = kDgsReasonAllMissing;
    return 0;
  }
  // The comparison is strict. With n = 100 and a limit of 0.25, 25 missing values pass and 26
  // reject the input. The division relies on n being at least 1, which dgsSelectRegressors checks.
  if (static_cast<double>(s.n - summary.present) / static_cast<double>(s.n) > s.missingShareLimit) {
    e->selected = false;
    e->delay = -1;
    e->reason = kDgsReasonManyMissing;
    return 0;
  }
  double criterion = kLargest;
  if (c.mode == 1 || intermittent(c.values, s.n, s.season, s.intermittencyThreshold)) {
    // A REQUIRED or intermittent input enters directly, like an event.
    e->delay = std::max(s.inputDelay, 0);
    int32_t verdict = 0;
    const int32_t status =
        dgsFitSingleRegressor(scratch, s, single, c.values, e->delay, &verdict, &criterion);
    if (status <= -500) return status;
    if (verdict == kDgsVerdictNoFit || verdict == kDgsVerdictNoVariation) {
      e->reason = verdict == kDgsVerdictNoFit ? kDgsReasonYModelFailed : kDgsReasonSmallVariance;
      e->selected = false;
      return 0;
    }
    // Unlike an event, an input on this route is not dropped for insignificance; the reason is
    // noted and the improvement test below decides.
    if (verdict == kDgsVerdictInsignificant) e->reason = kDgsReasonInsignificant;
  } else {
    // The identification settings are a copy, overwritten with the run's orders, transform and
    // differencing so that inputs are identified against the same model of y as c0.
    InputIdentificationSettings id = s.identification;
    id.n = s.n;
    id.transform = s.transform;
    id.differencing = s.differencing;
    id.criterionSwitch = s.criterionSwitch;
    id.p = s.p;
    id.q = s.q;
    id.seasonalP = s.seasonalP;
    id.seasonalQ = s.seasonalQ;
    id.season = s.season;
    id.noIntercept = s.noIntercept;
    id.delaySignificance = s.significance;
    id.presetDelay = s.inputDelay;
    id.inputFit.season = s.season;
    InputEntry input;
    input.differencing = s.differencing;
    // The transform test sees the raw values, while the unit-root tests and the identification
    // steps work on this filled copy.
    std::vector<double> filled(c.values, c.values + s.n);
    if (dgsHasMissing(c.values, s.n) != 0) dgsFillMissing(c.values, s.n, 0.9, filled.data());
    const int32_t chosen =
        chooseInputTransformAndDifferencing(scratch, s, c.values, filled, &input);
    if (chosen != 0) return chosen;
    // Stored in the entry because forward selection rebuilds the regressor from the entry alone,
    // after this InputEntry is gone.
    e->differencing = input.differencing;
    e->transform = input.transform;
    int32_t status =
        dgsIdentifyInputDelay(scratch, id, y, filled.data(), &input, workspace, nullptr);
    if (status == -991) return status;
    // Failures other than -991 and a negative delay both mean that no usable delay was found,
    // which rejects only this input.
    if (status != 0 || input.delay < 0) {
      e->selected = false;
      e->delay = -1;
      e->reason = kDgsReasonNotCausal;
      return 0;
    }
    e->delay = input.delay;
    // Runs on the same InputEntry after the delay step, so the delay found there is available to
    // the search for orders.
    status = dgsIdentifyTransferOrders(scratch, id, y, filled.data(), &input);
    if (status == -991) return status;
    // kLargest is a finite number and would pass present(), hence the separate comparison.
    if (status != 0 || !present(input.criterion) || input.criterion == kLargest) {
      e->selected = false;
      e->reason = kDgsReasonUnstable;
      return 0;
    }
    e->denominator = input.denominator;
    e->numerator = input.numerator;
    criterion = input.criterion;
  }
  e->criterion = criterion;
  // The same test as for events, but with the criterion of whichever route was taken; mode 0 alone
  // loses its place.
  if (notImproved(criterion, c0, s.improvement)) {
    e->reason = kDgsReasonNotImproved;
    if (c.mode == 0) e->selected = false;
  }
  return 0;
}

// The judging of the events or of the inputs, one candidate at a time by each task's worker
// (its own base model and cross-correlation workspace over its own scratch pool).
class RegressorJudge final : public CandidateJudge {
 public:
  RegressorJudge(const RegressorSelectionSettings& s, const double* y, double c0, bool events,
                 const std::vector<RegressorCandidate>& candidates,
                 std::vector<DiagRegressorEntry>* entries)
      : s_(s), y_(y), c0_(c0), events_(events), candidates_(candidates), entries_(entries) {}

  // Each worker gets its own model because judging alters its regressor and its fit state. The
  // cross-correlation workspace is created just for inputs, since judgeEvent does not use one. A
  // null result reports that the setup failed.
  std::unique_ptr<CandidateWorker> worker(HostPool* scratch) override {
    auto w = std::make_unique<Worker>(*this, scratch);
    if (baseModel(s_, y_, &w->single) != 0) return nullptr;
    if (!events_ && dgsCcfCreate(s_.n, s_.identification.delayMaxLag, nullptr, &w->workspace) != 0)
      return nullptr;
    return w;
  }

  // Turns the candidate into an ordinary rejection, so forward selection passes over it and the
  // other candidates are unaffected.
  void trapped(int32_t index, int32_t) override {
    DiagRegressorEntry& e = (*entries_)[static_cast<size_t>(index)];
    e.selected = false;
    e.criterion = kLargest;
    e.reason = events_ ? kDgsReasonModelingError : kDgsReasonYModelFailed;
  }

 private:
  struct Worker final : CandidateWorker {
    Worker(const RegressorJudge& owner, HostPool* scratch) : owner(owner), scratch(scratch) {}
    int32_t judge(int32_t index) override {
      const RegressorJudge& j = owner;
      // Workers share the entries vector, but a call writes only to the entry of its own index.
      DiagRegressorEntry* e = &(*j.entries_)[static_cast<size_t>(index)];
      const RegressorCandidate& c = j.candidates_[static_cast<size_t>(index)];
      if (j.events_) return judgeEvent(scratch, j.s_, &single, c, j.c0_, e);
      // judgeEvent makes this check itself; judgeInput does not, so it has to happen here.
      if (!e->selected) return 0;
      return judgeInput(scratch, j.s_, &single, j.y_, c, j.c0_, &workspace, e);
    }
    const RegressorJudge& owner;
    HostPool* scratch;
    OrderModel single;
    CrossCorrelationWorkspace workspace;
  };

  // The settings, candidates and entries are held by reference or pointer, so they must outlive
  // the judge. judgeAll keeps it on its stack for a single dgsJudgeCandidates call.
  const RegressorSelectionSettings& s_;
  const double* y_;
  double c0_;
  bool events_;
  const std::vector<RegressorCandidate>& candidates_;
  std::vector<DiagRegressorEntry>* entries_;
};

// Judges the candidates in play (from the first to the last selected entry) on the settings'
// threads: one task per perTask candidates.
int32_t judgeAll(HostPool* scratch, const RegressorSelectionSettings& s, const double* y, double c0,
                 bool events, const std::vector<RegressorCandidate>& candidates,
                 std::vector<DiagRegressorEntry>* entries) {
  // The range may contain deselected entries. With entries 1, 2 and 4 selected out of six, it runs
  // from 1 to 4 and the worker skips entry 3.
  int32_t first = -1;
  int32_t last = -1;
  for (size_t i = 0; i < entries->size(); ++i) {
    if (!(*entries)[i].selected) continue;
    if (first < 0) first = static_cast<int32_t>(i);
    last = static_cast<int32_t>(i);
  }
  if (first < 0) return 0;
  RegressorJudge judge(s, y, c0, events, candidates, entries);
  // Events go 8 to a task and inputs 4.
  return dgsJudgeCandidates(scratch, s.threads, first, last, events ? 8 : 4, &judge);
}

// The steady clock does not jump when the system time is set, so differences stay meaningful.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A transfer-function lag list: the lags 1..order, or the kept lags when given.
int32_t lagFactor(const std::vector<int32_t>& lags, DiagFactorList* out) {
  // The last lag serves as the order, so the lags must be ascending: {1, 3} gives order 3 with a
  // count of 2. An empty list gives order 0 and count 0.
  const int32_t count = static_cast<int32_t>(lags.size());
  const int32_t order = lags.empty() ? 0 : lags.back();
  return dgsCreateFactorList(order, count, lags.data(), 0, 0, nullptr, 1, out);
}

// Reads the first lag list only, whereas regressorParameters counts the lags of every list; the
// positions used in pruning match as long as a factor holds one list.
std::vector<int32_t> lagsOf(const DiagFactorList& list) {
  return list.count() > 0 ? list.lags[0] : std::vector<int32_t>{};
}

// The pruning of the events or of the inputs: each input keeps the numerator and denominator
// lags whose p-values are at most the pruning level; a regressor left with no lag (or that had
// none, as every event) is dropped when its scale is insignificant, whatever its mode. The
// result is kept only when the refit is clean; otherwise the model is put back as it was.
int32_t prune(HostPool* scratch, const RegressorSelectionSettings& s, bool events, OrderModel* m,
              std::vector<Slot>* slots, RegressorSelection* out) {
  if (slots->empty()) return 0;
  const OrderFit fit = dgsOrderFit(scratch, s.criterionSwitch, 0, m);
  if (fit.code != 0) return dgsArimaFailureCode(fit.code, &m->final);
  // A missing p-value counts as insignificant, and with flag 13 set every p-value is taken as
  // missing.
  auto significant = [&](int32_t position) {
    const double p = fit.flags.flag[13] != 0 ? kRtMissing : valueAt(fit.pValues, position);
    return present(p) && p <= s.pruningLevel;
  };
  const size_t count = slots->size();
  std::vector<bool> keep(count, true);
  // These vectors and keep are indexed by the position before any reordering, also after the
  // regressors have been moved.
  std::vector<std::vector<int32_t>> oldNum(count), oldDen(count), newNum(count), newDen(count);
  bool changed = false;
  for (size_t i = 0; i < count; ++i) {
    const OrderRegressor& r = *m->regressors[i];
    oldNum[i] = lagsOf(r.numerator);
    oldDen[i] = lagsOf(r.denominator);
    // Regressors of the other kind keep their lags and their place, but they still belong to the
    // model that is refitted.
    if ((*slots)[i].event != events) {
      newNum[i] = oldNum[i];
      newDen[i] = oldDen[i];
      continue;
    }
    // A regressor's parameters are its scale, then its numerator lags, then its denominator lags.
    // With first = 5, numerator {1, 2} and denominator {1}, the scale is at 5, the numerator at 6
    // and 7 and the denominator at 8. An insignificant parameter 7 shortens the numerator to {1}.
    const int32_t first = regressorPosition(*m, fit, static_cast<int32_t>(i));
    const int32_t h = static_cast<int32_t>(oldNum[i].size());
    for (int32_t k = 0; k < h; ++k)
      if (significant(first + 1 + k)) newNum[i].push_back(oldNum[i][k]);
    for (size_t k = 0; k < oldDen[i].size(); ++k)
      if (significant(first + 1 + h + static_cast<int32_t>(k))) newDen[i].push_back(oldDen[i][k]);
    // The scale is tested only when no lag is left; one surviving lag is enough to keep the
    // regressor.
    if (newNum[i].empty() && newDen[i].empty()) keep[i] = significant(first);
    changed = changed || !keep[i] || newNum[i] != oldNum[i] || newDen[i] != oldDen[i];
  }
  if (!changed) return 0;
  // Matches lag lists to regressors by position, so it may run only while the model is in its
  // original order: before the first permute and after the one that reverses it.
  auto install = [&](const std::vector<std::vector<int32_t>>& num,
                     const std::vector<std::vector<int32_t>>& den) {
    for (size_t i = 0; i < count; ++i) {
      OrderRegressor& r = *m->regressors[i];
      if (lagFactor(num[i], &r.numerator) != 0 || lagFactor(den[i], &r.denominator) != 0)
        return false;
    }
    return true;
  };
  // Dropped regressors move behind those in use.
  std::vector<size_t> order;
  // With the first of three regressors dropped, order becomes {1, 2, 0} and inUse is 2.
  for (size_t i = 0; i < count; ++i)
    if (keep[i]) order.push_back(i);
  const size_t inUse = order.size();
  for (size_t i = 0; i < count; ++i)
    if (!keep[i]) order.push_back(i);
  // to[j] is the position from which new position j is taken. Moving through temporaries keeps a
  // regressor from being overwritten before it has been moved, and the slots follow so that both
  // lists stay in step.
  auto permute = [&](const std::vector<size_t>& to) {
    std::vector<std::unique_ptr<OrderRegressor>> moved(count);
    std::vector<Slot> movedSlots(count);
    for (size_t j = 0; j < count; ++j) {
      moved[j] = std::move(m->regressors[to[j]]);
      movedSlots[j] = (*slots)[to[j]];
    }
    for (size_t j = 0; j < count; ++j) m->regressors[j] = std::move(moved[j]);
    *slots = movedSlots;
  };
  if (!install(newNum, newDen)) return -991;
  permute(order);
  // Dropped regressors stay in the vector, merely out of use, so that they can be put back if the
  // refit is not accepted.
  if (dgsOrderUseRegressors(static_cast<int32_t>(inUse), m) != 0) return -991;
  const OrderFit refit = dgsOrderFit(scratch, s.criterionSwitch, 0, m);
  // The inverse of order: {1, 2, 0} gives {2, 0, 1}. It tells where an original position now sits,
  // and permuting by it restores the first arrangement.
  std::vector<size_t> back(count);
  for (size_t j = 0; j < count; ++j) back[order[j]] = j;
  if (refit.code == 0 && refit.clean) {
    for (size_t i = 0; i < count; ++i) {
      // i is an original position while the slots are already reordered, hence the detour through
      // back.
      const Slot& slot = (*slots)[back[i]];
      DiagRegressorEntry& e = slot.event ? out->events[slot.index] : out->inputs[slot.index];
      if (!keep[i]) {
        e.selected = false;
        e.reason = kDgsReasonInsignificant;
        continue;
      }
      e.numeratorLags = newNum[i];
      e.denominatorLags = newDen[i];
      // The order is the largest kept lag, not the number of lags: {1, 3} gives 3.
      e.numerator = newNum[i].empty() ? 0 : newNum[i].back();
      e.denominator = newDen[i].empty() ? 0 : newDen[i].back();
    }
    // The dropped regressors are destroyed only now, when no undo can follow.
    slots->resize(inUse);
    m->regressors.resize(inUse);
    return 0;
  }
  // Undo.
  permute(back);
  // The old lags go in after the original order is back. A refit that failed or was not clean is
  // no error here: the pruning is simply given up and 0 is returned.
  if (!install(oldNum, oldDen)) return -991;
  return dgsOrderUseRegressors(static_cast<int32_t>(count), m) != 0 ? -991 : 0;
}

// An order of 3 gives {1, 2, 3}; zero or a negative order gives an empty list.
std::vector<int32_t> everyLag(int32_t order) {
  std::vector<int32_t> lags(static_cast<size_t>(std::max(order, 0)));
  std::iota(lags.begin(), lags.end(), 1);
  return lags;
}

// Drops the intercept and the ARMA lags whose p-values are missing or above the pruning level;
// the orders become the largest kept lags. Kept only when the refit is clean.
int32_t pruneArimaTerms(HostPool* scratch, const RegressorSelectionSettings& s, OrderModel* m,
                        RegressorSelection* out) {
  // The positions below are computed from the full orders in the settings, so the model must still
  // carry every lag when this runs. dgsFitCandidate installs the full factors first and reaches
  // this stage at most once.
  const OrderFit fit = dgsOrderFit(scratch, s.criterionSwitch, 0, m);
  if (fit.code != 0) return dgsArimaFailureCode(fit.code, &m->final);
  // The intercept takes position 0 when there is one, which shifts the ARMA terms by one.
  const int32_t c = m->dependent.noIntercept != 0 ? 0 : 1;
  auto significant = [&](int32_t position) {
    const double p = valueAt(fit.pValues, position);
    return present(p) && p <= s.pruningLevel;
  };
  auto kept = [&](int32_t first, int32_t count) {
    std::vector<int32_t> lags;
    // Lags count from 1 and parameters from 0, so lag i is found at first + i - 1.
    for (int32_t i = 1; i <= count; ++i)
      if (significant(first + i - 1)) lags.push_back(i);
    return lags;
  };
  const int32_t p = s.p;
  const int32_t q = s.q;
  const int32_t P = s.seasonalP;
  const int32_t Q = s.seasonalQ;
  OrderChoice choice;
  // The terms are read in the order MA, seasonal MA, AR, seasonal AR. With an intercept, q = 1, Q
  // = 1 and p = 2, MA is at 1, seasonal MA at 2 and AR at 3 and 4.
  choice.maLags = kept(c, q);
  choice.seasonalMaLags = kept(c + q, Q);
  choice.arLags = kept(c + q + Q, p);
  choice.seasonalArLags = kept(c + q + Q + p, P);
  const double interceptP = c == 1 ? valueAt(fit.pValues, 0) : kRtMissing;
  // A missing p-value keeps the intercept; it goes only for a present p-value above the level. For
  // the lags, a missing value is enough to drop them.
  const bool dropIntercept = c == 1 && present(interceptP) && interceptP > s.pruningLevel;
  auto order = [](const std::vector<int32_t>& lags) { return lags.empty() ? 0 : lags.back(); };
  const int32_t np = order(choice.arLags);
  const int32_t nq = order(choice.maLags);
  const int32_t nP = order(choice.seasonalArLags);
  const int32_t nQ = order(choice.seasonalMaLags);
  if (dgsOrderSetSubsetFactors(np, nP, nq, nQ, s.season, choice, m) != 0) return -991;
  // Remembered before the change so that the undo below can restore it.
  const uint8_t intercept = m->dependent.noIntercept;
  if (dropIntercept) m->dependent.noIntercept = 1;
  const OrderFit refit = dgsOrderFit(scratch, s.criterionSwitch, 0, m);
  // The results are written to out only once the refit is accepted; until then out still describes
  // the full lags.
  if (refit.code == 0 && refit.clean) {
    out->arima = choice;
    out->arima.seasonalP = nP;
    out->arima.seasonalQ = nQ;
    out->p = np;
    out->q = nq;
    out->noIntercept = m->dependent.noIntercept;
    return 0;
  }
  // Puts back the intercept flag and the full factors. A refit that ran but was not clean then
  // counts as success without pruning, while one that failed returns its failure code.
  m->dependent.noIntercept = intercept;
  if (dgsOrderSetFactors(p, P, q, Q, s.season, m) != 0) return -991;
  return refit.code == 0 ? 0 : dgsArimaFailureCode(refit.code, &m->final);
}

}  // namespace

// The texts are string literals, so the caller must not free them. An unlisted code gets the
// default text and not a null pointer.
const char* dgsRegressorReasonText(int32_t reason) {
  switch (reason) {
    case kDgsReasonAllMissing:
      return "All Missing Obs";
    case kDgsReasonSingularity:
      return "Singularity";
    case kDgsReasonModelingError:
      return "Modeling Error";
    case kDgsReasonSmallVariance:
      return "Small Variance";
    case kDgsReasonNotCausal:
      return "Not Causal";
    case kDgsReasonCollinearity:
      return "Collinearity";
    case kDgsReasonNotImproved:
      return "Not Improved";
    case kDgsReasonFitFailed:
      return "Fit Failed";
    case kDgsReasonNotOneOfBest:
      return "Not One of Best";
    case kDgsReasonUnstable:
      return "Unstable Model";
    case kDgsReasonMayNotConverge:
      return "May Not Converge";
    case kDgsReasonNotFound:
      return "Not Found";
    case kDgsReasonAllSame:
      return "All Same Values";
    case kDgsReasonExtreme:
      return "Extreme Value";
    case kDgsReasonInsignificant:
      return "Insignificant";
    case kDgsReasonWrongSign:
      return "Wrong Sign";
    case kDgsReasonYModelFailed:
      return "Y Model Failed";
    case kDgsReasonManyMissing:
      return "Many Missing Obs";
    default:
      return "";
  }
}

// Fits the given model plus one column without lags. The verdict and criterion start at no fit and
// kLargest, so they are defined on every early return. The model can be passed in again for the
// next candidate.
int32_t dgsFitSingleRegressor(HostPool* scratch, const RegressorSelectionSettings& s, OrderModel* m,
                              const double* values, int32_t delay, int32_t* verdict,
                              double* criterion) {
  *verdict = kDgsVerdictNoFit;
  *criterion = kLargest;
  try {
    std::vector<double> work(static_cast<size_t>(s.n));
    std::vector<uint8_t> mask(static_cast<size_t>(s.n));
    const SeriesTransform none{0, 0.0, 2};
    DiagLagList differencing = s.differencing;
    DifferenceList view = differencing.view();
    // Checks the series under the model's differencing before paying for a fit, with null passed
    // when there are no differencing lags. Result 1 is reported as no variation; results other
    // than 0, 1 and 3 leave the verdict at no fit with status 0.
    const int32_t kind = armCheckSeries(&none, differencing.lags.empty() ? nullptr : &view, values,
                                        static_cast<int32_t>(s.n), work.data(), mask.data());
    if (kind == 1) {
      *verdict = kDgsVerdictNoVariation;
      return 0;
    }
    if (kind != 0 && kind != 3) return 0;
    // The regressor is added on the first call and overwritten on later ones, so a worker's model
    // holds a single one however many candidates it judges.
    if (m->regressors.empty() && dgsOrderAddRegressor(m) == nullptr) return -991;
    OrderRegressor* r = m->regressors.front().get();
    if (setRegressor(m, r, values, s.n, s.differencing, DiagTransform{}, delay, 0, 0, s.season) !=
        0)
      return -991;
    if (dgsOrderUseRegressors(1, m) != 0) return -991;
    const OrderFit fit = dgsOrderFit(scratch, s.criterionSwitch, 0, m);
    // Taken out of use again before any return that follows the fit, so the model goes back to its
    // base form for the next call.
    dgsOrderUseRegressors(0, m);
    dgsCopyFailureFlags(fit.flags, &m->choosing);
    if (fit.code != 0) return dgsArimaFailureCode(fit.code, &m->choosing);
    *criterion = present(fit.criterion) ? fit.criterion : kLargest;
    // A regressor without lags has its scale as sole parameter, and regressor parameters come
    // last, so the final p-value is the one for this column.
    const double p =
        fit.flags.flag[13] != 0 || fit.pValues.empty() ? kRtMissing : fit.pValues.back();
    *verdict = !present(p)           ? kDgsVerdictNoFit
               : p <= s.significance ? kDgsVerdictSignificant
                                     : kDgsVerdictInsignificant;
  } catch (const std::bad_alloc&) {
    return -991;
  }
  return 0;
}

// Works on the model and slots already in out: the regressors stay, the ARMA factors and intercept
// are set anew from the settings, then pruning and the joint fit follow. The caller must have
// filled both in step.
int32_t dgsFitCandidate(HostPool* scratch, const RegressorSelectionSettings& s,
                        const double* trimmed, RegressorSelection* out) {
  if (trimmed == nullptr || !validPruning(s)) return -992;
  try {
    OrderModel& m = out->model;
    if (dgsOrderSetFactors(s.p, s.seasonalP, s.q, s.seasonalQ, s.season, &m) != 0) return -991;
    m.dependent.noIntercept = static_cast<uint8_t>(s.noIntercept != 0 ? 1 : 0);
    out->p = s.p;
    out->q = s.q;
    out->noIntercept = s.noIntercept;
    // Starts with every lag up to each order; pruneArimaTerms replaces the lists if its refit is
    // accepted.
    out->arima = OrderChoice{};
    out->arima.arLags = everyLag(s.p);
    out->arima.maLags = everyLag(s.q);
    out->arima.seasonalArLags = everyLag(s.seasonalP);
    out->arima.seasonalMaLags = everyLag(s.seasonalQ);
    out->arima.seasonalP = s.seasonalP;
    out->arima.seasonalQ = s.seasonalQ;
    const uint8_t stages = kStagesOfCode[s.pruningCode];
    // Stages run one after another on the same model, so a later stage tests p-values of what the
    // earlier ones left.
    for (int32_t k = 0; stages != 0 && k < 3; ++k) {
      const uint8_t stage = kStageOrders[s.stageOrder - 1][k];
      if ((stages & stage) == 0) continue;
      const int32_t status = stage == kStageArima
                                 ? pruneArimaTerms(scratch, s, &m, out)
                                 : prune(scratch, s, stage == kStageEvents, &m, &out->slots, out);
      if (status != 0) return status;
    }
    // Counted after the stages because pruning can shorten the slots.
    out->selectedEvents = out->selectedInputs = 0;
    for (const Slot& slot : out->slots)
      (slot.event ? out->selectedEvents : out->selectedInputs) += 1;
    const OrderFitSettings fs = fitSettings(s);
    // The forecast is requested for this fit alone, since the statistic is computed from it. If
    // the forecast fails, the statistic is missing but the call still succeeds.
    const OrderFit joint = dgsOrderFit(scratch, s.criterionSwitch, kOrderFitForecast, &m);
    if (joint.code != 0) return dgsArimaFailureCode(joint.code, &m.final);
    dgsCopyFailureFlags(joint.flags, &m.final);
    out->criterion = present(joint.criterion) ? joint.criterion : kLargest;
    out->statistic =
        joint.forecastCode == 0 ? dgsOrderStatisticOfFit(fs, trimmed, s.n, joint) : kRtMissing;
  } catch (const std::bad_alloc&) {
    return -991;
  }
  return 0;
}

// Bad arguments return -992 before anything in out is touched. Later failures can leave out partly
// filled.
int32_t dgsSelectRegressors(HostPool* scratch, const RegressorSelectionSettings& s, const double* y,
                            const double* trimmed, const std::vector<RegressorCandidate>& events,
                            const std::vector<RegressorCandidate>& inputs,
                            RegressorSelection* out) {
  if (y == nullptr || trimmed == nullptr || s.n < 1 || !validPruning(s)) return -992;
  const auto start = std::chrono::steady_clock::now();
  out->timing = RegressorSelectionTiming{};
  // Every way out of the call records the total time.
  struct TotalTime {
    // Declared outside the try block, so the total is also recorded when memory runs out.
    std::chrono::steady_clock::time_point start;
    double* total;
    ~TotalTime() { *total = secondsSince(start); }
  } totalTime{start, &out->timing.total};
  try {
    // Nothing in the code sets selected to true, so a default entry has to start out as selected.
    out->events.assign(events.size(), DiagRegressorEntry{});
    out->inputs.assign(inputs.size(), DiagRegressorEntry{});
    out->outliers.clear();
    out->selectedEvents = out->selectedInputs = 0;
    // The base model's criterion.
    OrderModel single;
    if (baseModel(s, y, &single) != 0) return -991;
    const OrderFit base = dgsOrderFit(scratch, s.criterionSwitch, 0, &single);
    if (base.code != 0) return dgsArimaFailureCode(base.code, &single.final);
    // If the base criterion is missing, kLargest makes nearly any candidate count as an
    // improvement: the gain (h - c) / h is then close to 1.
    const double c0 = present(base.criterion) ? base.criterion : kLargest;
    out->baseCriterion = out->criterion = c0;
    RegressorSelectionTiming& timing = out->timing;
    int32_t status = 0;
    if (!events.empty()) {
      const auto stepStart = std::chrono::steady_clock::now();
      screenEvents(s, events, &out->events);
      timing.eventSweep = secondsSince(stepStart);
      const auto loopStart = std::chrono::steady_clock::now();
      status = judgeAll(scratch, s, y, c0, true, events, &out->events);
      if (status <= -500) return status;
      timing.eventLoop = secondsSince(loopStart);
      timing.eventStep = secondsSince(stepStart);
    }
    // Inputs: screened with the events kept so far, unless some input has no values at all.
    const auto inputStart = std::chrono::steady_clock::now();
    // One input without present values switches the sweep off for all inputs; judgeInput then
    // rejects that input by itself.
    bool screen = true;
    for (const RegressorCandidate& c : inputs)
      screen = screen && c.values != nullptr && summarize(c.values, s.n).present > 0;
    // Kept events come before the inputs, so an input that repeats an event is the one flagged.
    if (screen && !inputs.empty()) {
      std::vector<const double*> columns;
      std::vector<int32_t> keptEvents;
      for (size_t i = 0; i < events.size(); ++i)
        if (out->events[i].selected) {
          columns.push_back(events[i].values);
          keptEvents.push_back(static_cast<int32_t>(i));
        }
      for (const RegressorCandidate& c : inputs) columns.push_back(c.values);
      const std::vector<bool> kept = collinearityScreen(columns, s.n);
      for (size_t j = 0; j < kept.size(); ++j) {
        if (kept[j]) continue;
        // Sweep columns map back to entries by position. With kept events {0, 3}, column 1 is
        // event 3 and column 2 is input 0.
        DiagRegressorEntry& e =
            j < keptEvents.size() ? out->events[keptEvents[j]] : out->inputs[j - keptEvents.size()];
        e.selected = false;
        e.delay = -1;
        e.reason = kDgsReasonCollinearity;
      }
    }
    for (DiagRegressorEntry& e : out->inputs)
      if (!e.selected) e.delay = -1;
    if (!inputs.empty()) {
      timing.inputSweep = secondsSince(inputStart);
      const auto loopStart = std::chrono::steady_clock::now();
      // Inputs are judged against the same c0 as the events, without the kept events in the model;
      // how they work together shows only in forward selection.
      status = judgeAll(scratch, s, y, c0, false, inputs, &out->inputs);
      if (status <= -500) return status;
      timing.inputLoop = secondsSince(loopStart);
      timing.inputStep = secondsSince(inputStart);
    }
    // Stops with the entries judged; out->model is not built and no joint fit is made.
    if (s.judgeAloneOnly) return 0;
    const auto finalStart = std::chrono::steady_clock::now();

    // Forward selection: events, then inputs, each in the order of its single-fit criterion.
    OrderModel& m = out->model;
    if (baseModel(s, y, &m) != 0) return -991;
    std::vector<Slot> slots;
    // The criterion to beat, which moves with each regressor that is kept.
    double h = c0;
    int32_t eventsTaken = 0;
    int32_t inputsTaken = 0;
    // Adds one candidate to the model, fits, and either keeps it or takes it off again. On entry
    // and after each successful return, the model has as many regressors in use as there are
    // slots. Returns nonzero only for failures that end the selection.
    auto consider = [&](bool isEvent, int32_t index) -> int32_t {
      DiagRegressorEntry& e = isEvent ? out->events[index] : out->inputs[index];
      const RegressorCandidate& c = isEvent ? events[index] : inputs[index];
      if (!e.selected) return 0;
      const int32_t limit = isEvent ? s.maxEvents : s.maxInputs;
      // A negative limit means no limit and 0 admits none. The mode is not looked at, so mode 1
      // candidates use up places and can be turned away too. With a limit of 2, the third event
      // that gets here after two were kept is refused.
      if (limit >= 0 && (isEvent ? eventsTaken : inputsTaken) >= limit) {
        e.selected = false;
        e.reason = kDgsReasonNotOneOfBest;
        return 0;
      }
      OrderRegressor* r = dgsOrderAddRegressor(&m);
      if (r == nullptr) return -991;
      if (setRegressor(&m, r, c.values, s.n, e.differencing, e.transform, e.delay, e.denominator,
                       e.numerator, s.season) != 0)
        return -991;
      const int32_t count = static_cast<int32_t>(slots.size()) + 1;
      if (dgsOrderUseRegressors(count, &m) != 0) return -991;
      const OrderFit fit = dgsOrderFit(scratch, s.criterionSwitch, 0, &m);
      bool keep = true;
      if (fit.code != 0) {
        // Lack of memory ends the selection, whereas any other fit failure costs only this
        // candidate its place, even in mode 1.
        if (fit.code == kArmStatusNoMemory) return -991;
        e.reason = isEvent ? kDgsReasonFitFailed : kDgsReasonSingularity;
        keep = false;
      } else {
        const DiagFailureFlags& f = fit.flags;
        const bool required = c.mode == 1;
        // Later checks overwrite earlier reasons, so flag 11 wins over 5 and 14, and those win
        // over 13. The reason stays on a mode 1 regressor that is kept despite a fit that is not
        // clean.
        if (f.flag[13] != 0) e.reason = kDgsReasonSingularity;
        if (f.flag[5] != 0 || f.flag[14] != 0) e.reason = kDgsReasonUnstable;
        if (f.flag[11] != 0) e.reason = kDgsReasonMayNotConverge;
        if (!fit.clean && !required) keep = false;
        const double P = fit.criterion;
        // Without a criterion there is nothing for the next candidate to be compared with, so even
        // a mode 1 regressor is dropped.
        if (keep && !present(P)) {
          e.reason = kDgsReasonUnstable;
          keep = false;
        } else if (keep && notImproved(P, h, s.improvement)) {
          e.reason = kDgsReasonNotImproved;
          if (c.mode == 0) keep = false;
        }
        if (keep && c.sign != 0) {
          // The candidate is the last regressor, at index count - 1, and its first parameter is
          // the scale. A missing coefficient fails the sign test, while exactly 0 passes for
          // either sign.
          const double coefficient = valueAt(fit.estimates, regressorPosition(m, fit, count - 1));
          if (!present(coefficient) || (c.sign > 0 && coefficient < 0.0) ||
              (c.sign < 0 && coefficient > 0.0)) {
            e.reason = kDgsReasonWrongSign;
            keep = false;
          }
        }
        // h follows the current model even when it got worse. If h = 200 and a mode 1 regressor
        // gives 203, the next candidate at 201 is measured against 203 and counts as a gain.
        if (keep) h = P;
      }
      if (!keep) {
        e.selected = false;
        // The rejected regressor is the last one added, so removing the tail brings back the
        // previous model.
        m.regressors.pop_back();
        return dgsOrderUseRegressors(static_cast<int32_t>(slots.size()), &m);
      }
      slots.push_back({isEvent, index});
      (isEvent ? eventsTaken : inputsTaken) += 1;
      // Records the full lag lists; prune replaces them when it accepts shorter ones.
      e.numeratorLags = everyLag(e.numerator);
      e.denominatorLags = everyLag(e.denominator);
      return 0;
    };
    for (int32_t i : byCriterion(out->events))
      if ((status = consider(true, i)) != 0) return status;
    // The inputs start from the h left by the events, so an input has to improve on a model that
    // already contains the kept events.
    for (int32_t i : byCriterion(out->inputs))
      if ((status = consider(false, i)) != 0) return status;
    // The pruning stages and the joint model, scored; then its outliers.
    out->slots = slots;
    // Needs out->slots from the step before, since pruning reorders and shortens slots and
    // regressors together.
    if ((status = dgsFitCandidate(scratch, s, trimmed, out)) != 0) return status;
    const OrderFitSettings fs = fitSettings(s);
    if (s.outliers.mode != 0 && s.outliers.maxOutliers > 0) {
      OutlierDetectionResult result;
      // The search starts from the pruned joint model, and its criterion and statistic replace
      // those of the fit without outliers.
      status = dgsDetectOutliers(scratch, fs, s.outliers, trimmed, &m, &out->outliers, &result);
      if (status != 0) return status;
      out->criterion = result.criterion;
      out->statistic = result.statistic;
    }
    // Set only when the selection runs to its end; an early return leaves it as reset at the
    // start.
    timing.finalSelection = secondsSince(finalStart);
  } catch (const std::bad_alloc&) {
    return -991;
  }
  return 0;
}
