// The numeric course of the ARIMA and regression-with-ARIMA-errors family diagnoses (see
// family_arima_run.h).
#include "diagnose/family_arima_run.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "diagnose/series_routines.h"
#include "runtime/missing.h"

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

// The missing marker and the largest finite double both count as no value. The two runs apply this
// to the criterion as their last step, so a caller has to test for the missing marker only.
bool present(double v) { return !rtIsMissing(v) && v != kLargest; }

// The word is read atomically because it can change while a run is under way. A null pointer means
// the run cannot be aborted and gives 0; a nonzero value becomes the run's return code.
int64_t aborted(const ArimaFamilyData& data) {
  return data.abortWord != nullptr ? std::atomic_ref<int64_t>(*data.abortWord).load() : 0;
}

// A status that ends the task: a fatal one (the session stops) or a lack of memory.
bool fatal(int32_t status) { return status <= -900; }

// The transform of the dependent as the candidate fits take it: an open choice is none.
DiagTransform usable(const DiagTransform& t) { return t.code == 10 ? DiagTransform{} : t; }

// The outlier settings of the candidate: its mode, maximum and level per observation, with the
// kinds and durations asked for.
OutlierDetectionSettings outlierSettings(const DiagCandidate& c, const ArimaFamilySettings& s) {
  const OutlierSearchOptions& k = s.outlierKinds;
  OutlierDetectionSettings o;
  o.approximation.on = s.outlierApproximation;
  o.mode = c.outlierMode;
  o.maxOutliers = c.maxOutliers;
  o.improvement = c.improvement;
  // The whole copy comes before the level: it also brings in the significance of the shared
  // options, which the next line replaces with the candidate's own.
  o.search = k;
  o.search.significance = c.outlierSignificance;
  return o;
}

// The n values of the series with missing values filled (weight 0.9).
std::vector<double> filledCopy(const double* series, int64_t n) {
  // The result starts as a plain copy, so a series without missing values comes back unchanged.
  // The filler reads the source and writes the copy; the source is left as it was. At least n
  // values must be readable.
  std::vector<double> out(series, series + n);
  if (dgsHasMissing(series, n) != 0) dgsFillMissing(series, n, 0.9, out.data());
  return out;
}

// Joins the 15 flags bit by bit. A flag already set in the target stays set, so the target must
// hold a valid state beforehand.
void mergeFlags(const DiagFailureFlags& from, DiagFailureFlags* into) {
  for (int k = 0; k < 15; ++k) into->flag[k] = static_cast<uint8_t>(into->flag[k] | from.flag[k]);
}

// Returns positions, not entries, in ascending order. buildProposal indexes the same vectors with
// them, so they must be taken again whenever a later stage may change the selection.
std::vector<int32_t> selectedOf(const std::vector<DiagRegressorEntry>& entries) {
  std::vector<int32_t> chosen;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].selected) chosen.push_back(static_cast<int32_t>(i));
  return chosen;
}

// The ARIMA part of the regressor selection's joint model.
ArimaFinalOrders ordersOfSelection(const RegressorSelection& r) {
  ArimaFinalOrders o;
  o.p = r.p;
  o.q = r.q;
  o.seasonalP = r.arima.seasonalP;
  o.seasonalQ = r.arima.seasonalQ;
  o.arLags = r.arima.arLags;
  o.maLags = r.arima.maLags;
  o.seasonalArLags = r.arima.seasonalArLags;
  o.seasonalMaLags = r.arima.seasonalMaLags;
  o.noIntercept = r.noIntercept;
  return o;
}

// The ARIMA part the order search chose: after its outlier step when it kept outliers (the
// simple orders may have been chosen again, every lag of them kept), else the chosen model.
ArimaFinalOrders ordersOfSearch(const OrderSelection& s, const OrderChoice& c) {
  ArimaFinalOrders o;
  // Example: the search chose p=2, q=1 and the outlier step kept one outlier and settled on p=1,
  // q=1. Then changed is true, the orders become 1 and 1, and the simple lag lists stay empty
  // because those of the choice belong to p=2. Without outliers finalP and finalQ are ignored.
  const bool changed = c.outliers.count() > 0 && (s.finalP != s.p || s.finalQ != s.q);
  o.p = c.outliers.count() > 0 ? s.finalP : s.p;
  o.q = c.outliers.count() > 0 ? s.finalQ : s.q;
  o.seasonalP = c.seasonalP;
  o.seasonalQ = c.seasonalQ;
  if (!changed) {
    o.arLags = c.arLags;
    o.maLags = c.maLags;
  }
  o.seasonalArLags = c.seasonalArLags;
  o.seasonalMaLags = c.seasonalMaLags;
  o.noIntercept = c.noIntercept;
  return o;
}

// Builds the proposal from the outcome's orders, differencing and selected regressors.
int32_t buildProposal(const ArimaFinalOrders& orders, const std::vector<int32_t>& differencing,
                      ArimaFamilyOutcome* out) {
  // Reads the transform, season, selected positions and outlier list from the outcome itself, so
  // all of them must be settled before the call. The regressors are passed as pointers into the
  // outcome's entries, events first, and those vectors must not grow or shrink until the model is
  // built.
  ArimaFinalModelParts parts;
  parts.transform = out->candidate.search.transform;
  parts.differencing = differencing;
  parts.season = out->candidate.fit.season;
  parts.orders = orders;
  for (int32_t i : out->selectedEvents)
    parts.regressors.push_back(&out->regressors.events[static_cast<size_t>(i)]);
  for (int32_t i : out->selectedInputs)
    parts.regressors.push_back(&out->regressors.inputs[static_cast<size_t>(i)]);
  // The outliers the criterion was measured with are part of the model.
  parts.outliers = out->outliers;
  return dgArimaBuildFinalModel(parts, &out->proposal);
}

// The regressor selection's settings on top of a base model.
RegressorSelectionSettings selectionSettings(const ArimaFamilySettings& settings,
                                             const DiagCandidate& c, int64_t n) {
  // Starts from the family's regressor settings and overwrites what the candidate decides. The
  // ARMA orders are not set here: both runs fill them in afterwards, and the ARIMA run also
  // replaces noIntercept with the order search's choice.
  RegressorSelectionSettings rs = settings.regressors;
  rs.n = n;
  rs.criterionSwitch = c.fit.criterionSwitch;
  rs.statisticCode = c.fit.statisticCode;
  rs.estimationMethod = c.fit.estimationMethod;
  rs.season = c.fit.season;
  rs.noIntercept = c.fit.noIntercept;
  rs.differencing = c.search.differencing;
  rs.transform = c.search.transform;
  rs.outliers = outlierSettings(c, settings);
  return rs;
}

}  // namespace

// Works from the differencing to the orders and then, if there are events or inputs, selects those
// on top of the chosen orders. A nonzero return means an abort or a fatal status (-900 or lower).
// A milder failure returns 0 with its status kept in the outcome and hasModel not set, so callers
// must check hasModel as well as the return code.
int32_t dgArimaFamilyRun(HostPool* scratch, HostPool* work, const ArimaFamilySettings& settings,
                         const ArimaFamilyData& data, ArimaFamilyOutcome* out) {
  // Set before the first possible return, so that a run ending early reports no criterion.
  out->criterion = kRtMissing;
  if (int64_t a = aborted(data)) return static_cast<int32_t>(a);
  try {
    // The differencing: unit-root tests on the identification series.
    UnitRootRequest& ur = out->unitRoot;
    ur.settings = settings.unitRoot;
    const DiagTransform transform = usable(settings.transform);
    dgsUpdateUnitRootSettings(&ur.settings, &ur.settings, &transform);
    int32_t status = dgsUnitRootTest(work, data.identification, data.filled, &ur);
    // Only a fatal status stops the run here; after a milder one it goes on with the decision the
    // request holds.
    if (fatal(status)) return status;
    const DifferencingDecision* decision = ur.decisions[0].get();
    // The candidate is given the transform as it was set, code 10 included, whereas the unit-root
    // settings above got the usable form.
    dgsCopyCandidate(&out->candidate, settings.candidate, decision, nullptr, settings.transform);
    DiagCandidate& c = out->candidate;
    const int32_t regressorCount = static_cast<int32_t>(data.events.size() + data.inputs.size());
    // Must be set before the order search, which is handed c.fit through the request.
    c.fit.regressorCount = regressorCount;
    if (int64_t a = aborted(data)) return static_cast<int32_t>(a);

    // The orders (and, without regressors, the outliers).
    const OutlierDetectionSettings outliers = outlierSettings(c, settings);
    // The request holds pointers to the candidate's settings and to the local outlier settings, so
    // these must stay alive and in place until dgsOrderSelect returns.
    const OrderSelectRequest request{.search = &c.search,
                                     .fit = &c.fit,
                                     .trimmed = data.trimmed,
                                     .identification = data.identification,
                                     .filled = data.filled,
                                     .extremePositions = data.extremePositions,
                                     .extremeCount = data.extremeCount,
                                     .outliers = &outliers};
    status =
        dgsOrderSelect(scratch, request, &out->model, &out->selection, &out->choice, &out->tables);
    // The status and flags are stored before the status is tested, so a failed search still leaves
    // its reasons. Only negative statuses are kept: -18 is stored as -18 and ends the run with
    // return 0, while a positive status is stored as 0 and the run goes on.
    out->searched = true;
    out->searchStatus = status < 0 ? status : 0;
    out->searchFlags = out->model.choosing;
    mergeFlags(out->model.final, &out->searchFlags);
    out->outlierFlags = out->model.final;
    if (fatal(status)) return status;
    if (status < 0) return 0;
    if (int64_t a = aborted(data)) return static_cast<int32_t>(a);

    ArimaFinalOrders orders = ordersOfSearch(out->selection, out->choice);
    // Points into the outcome itself and is valid only as long as that object stays in place. The
    // criterion below follows the same condition as ordersOfSearch, so the orders and the
    // statistic describe the same fit.
    out->outliers = &out->choice.outliers;
    out->criterion = out->choice.outliers.count() > 0 ? out->choice.finalStatisticOfFit
                                                      : out->choice.statisticOfFit;
    if (regressorCount > 0) {
      // Events and inputs on top of the chosen model.
      const int64_t m = c.search.fitLength;
      RegressorSelectionSettings rs = selectionSettings(settings, c, m);
      // The selection starts from the orders before the outlier step, not from finalP and finalQ.
      // It is given outlier settings of its own, and the outliers found by the order search are
      // not carried over.
      rs.p = out->selection.p;
      rs.q = out->selection.q;
      rs.seasonalP = out->choice.seasonalP;
      rs.seasonalQ = out->choice.seasonalQ;
      rs.noIntercept = out->choice.noIntercept;
      const std::vector<double> y = filledCopy(data.trimmed, data.n);
      out->regressorsRun = true;
      status = dgsSelectRegressors(scratch, rs, y.data(), data.trimmed, data.events, data.inputs,
                                   &out->regressors);
      out->regressorStatus = status;
      out->regressorFlags = out->regressors.model.final;
      out->regressorOutlierFlags = out->regressors.model.final;
      if (fatal(status)) return status;
      if (status < 0) {
        // The order search has already stored its criterion; it is cleared because no model is
        // proposed on this path.
        out->criterion = kRtMissing;
        return 0;
      }
      out->selectedEvents = selectedOf(out->regressors.events);
      out->selectedInputs = selectedOf(out->regressors.inputs);
      // The model the selection scored is the proposal: its ARIMA part may have been pruned.
      orders = ordersOfSelection(out->regressors);
      if (out->regressors.outliers.count() > 0) {
        out->outliers = &out->regressors.outliers;
        out->outliersFromRegressors = true;
      } else {
        // The list still points to the order search's outliers, which were not part of the model
        // scored here; leaving it would put them into the proposal.
        out->outliers = nullptr;
      }
      out->criterion = out->regressors.statistic;
    }
    // Whatever the reason the build fails, it is reported with the same code as a lack of memory.
    if (buildProposal(orders, c.search.differencing.lags, out) != 0) return -991;
    out->hasModel = true;
    if (!present(out->criterion)) out->criterion = kRtMissing;
  } catch (const std::bad_alloc&) {
    return -991;
  }
  return 0;
}

namespace {

// Gives the dependent and every regressor in use of the joint model the differencing lags
// (the regressors keep their delays).
int32_t setDifferencing(const std::vector<int32_t>& lags, OrderModel* m) {
  // The lags are stored first, the view is taken from them, and the dependent then points to that
  // view inside the model. Without lags the pointer is null. The regressors must have their lags
  // before the closing call puts them to use in the model.
  m->differencing.lags = lags;
  m->differencingView = m->differencing.view();
  m->dependent.differencing = lags.empty() ? nullptr : &m->differencingView;
  for (int32_t i = 0; i < m->regressorsInUse; ++i)
    m->regressors[static_cast<size_t>(i)]->differencing.lags = lags;
  return dgsOrderUseRegressors(m->regressorsInUse, m);
}

// The noise series of the joint regression (ARMA orders 0): the series less the regression
// part, on the transformed scale, by position; missing where the fit has no residual.
int32_t noiseSeries(HostPool* scratch, int32_t criterionSwitch, OrderModel* m,
                    std::vector<double>* noise) {
  const OrderFit fit = dgsOrderFit(scratch, criterionSwitch, kOrderFitResiduals, m);
  if (fit.code != 0) return fit.code;
  // The residual has both the constant and the regression part taken out; adding the constant back
  // leaves the series less the regression part only. With a value of 10, a constant of 4 and a
  // regression part of 5, the residual is 1 and the noise 5. The first estimate is the constant
  // when the model has one.
  const double mean =
      m->dependent.noIntercept == 0 && !fit.estimates.empty() ? fit.estimates[0] : 0.0;
  noise->assign(static_cast<size_t>(m->data.length), kRtMissing);
  const int64_t end = m->span.end;
  const int64_t count = static_cast<int64_t>(fit.residuals.size());
  for (int64_t i = 0; i < count; ++i) {
    // The residuals are aligned to the end of the span, as differencing or delays can cost values
    // at the start. With end 100 and 97 residuals, the first goes to position 3 and the last to
    // 99, and positions 0 to 2 stay missing. The span's end must not exceed the data length.
    const int64_t t = end - count + i;
    const double e = fit.residuals[static_cast<size_t>(i)];
    if (t >= 0 && !rtIsMissing(e)) (*noise)[static_cast<size_t>(t)] = e + mean;
  }
  return 0;
}

}  // namespace

// Goes the other way round from dgArimaFamilyRun: the regressors are selected first with
// white-noise errors, the differencing and orders are then found on what the regression leaves,
// and finally the joint model is fitted and searched for outliers. The return code and hasModel
// follow the same convention.
int32_t dgRegArimaFamilyRun(HostPool* scratch, HostPool* work, const ArimaFamilySettings& settings,
                            const ArimaFamilyData& data, ArimaFamilyOutcome* out) {
  out->criterion = kRtMissing;
  if (int64_t a = aborted(data)) return static_cast<int32_t>(a);
  try {
    // The regression keeps the differencing the options give (no test).
    UnitRootRequest given;
    given.settings = settings.unitRoot;
    dgsUpdateUnitRootSettings(&given.settings, &given.settings, nullptr);
    // Set after the update, so that nothing in it can change the test kind again. This request is
    // local; the outcome's own is kept for the test on the noise series.
    given.settings.testKind = 0;
    int32_t status = dgsUnitRootTest(work, data.identification, data.filled, &given);
    if (fatal(status)) return status;
    dgsCopyCandidate(&out->candidate, settings.candidate, given.decisions[0].get(), nullptr,
                     settings.transform);
    DiagCandidate& c = out->candidate;
    const int64_t m = c.search.fitLength;
    if (int64_t a = aborted(data)) return static_cast<int32_t>(a);

    // The events and inputs of a regression with white-noise errors.
    RegressorSelectionSettings rs = selectionSettings(settings, c, m);
    rs.p = rs.q = rs.seasonalP = rs.seasonalQ = 0;
    rs.outliers.mode = 0;  // the outliers come after the ARIMA part is known
    const std::vector<double> y = filledCopy(data.trimmed, data.n);
    out->regressorsRun = true;
    status = dgsSelectRegressors(scratch, rs, y.data(), data.trimmed, data.events, data.inputs,
                                 &out->regressors);
    out->regressorStatus = status;
    if (fatal(status)) return status;
    if (status < 0) return 0;
    RegressorSelection& r = out->regressors;
    out->selectedEvents = selectedOf(r.events);
    out->selectedInputs = selectedOf(r.inputs);
    const bool none = out->selectedEvents.empty() && out->selectedInputs.empty();
    // When nothing was selected, the run either ends without a model or, if regressors are not
    // required, goes on as a plain ARIMA course on the series itself.
    if (none && settings.requireRegressors != 0) {
      out->regressorStatus = kDgArimaNoRegressor;
      return 0;
    }
    if (int64_t a = aborted(data)) return static_cast<int32_t>(a);

    // The noise series: the filled series itself when nothing was selected.
    std::vector<double> noise;
    if (none) {
      noise.assign(data.filled, data.filled + data.n);
    } else {
      status = noiseSeries(scratch, rs.criterionSwitch, &r.model, &noise);
      if (status != 0) {
        out->regressorStatus = dgsArimaFailureCode(status, &out->regressorFlags);
        return fatal(out->regressorStatus) ? out->regressorStatus : 0;
      }
      // The noise has the length of the model's data, but the copy below reads data.n values.
      // Positions added here are missing and get filled there.
      noise.resize(static_cast<size_t>(data.n), kRtMissing);
    }
    const std::vector<double> noiseFilled = filledCopy(noise.data(), data.n);

    // The differencing and orders of the noise series.
    UnitRootRequest& ur = out->unitRoot;
    ur.settings = settings.unitRoot;
    dgsUpdateUnitRootSettings(&ur.settings, &ur.settings, nullptr);
    status = dgsUnitRootTest(work, noiseFilled.data(), noiseFilled.data(), &ur);
    if (fatal(status)) return status;
    const DifferencingDecision* decision = ur.decisions[0].get();
    DiagCandidate noiseCandidate;
    // Noise taken from the regression is already on the transformed scale, so the default
    // transform is passed instead of the one in the settings.
    dgsCopyCandidate(&noiseCandidate, settings.candidate, decision, nullptr, DiagTransform{});
    // All m values serve the fit, with no holdout, and no regressors are counted because their
    // part has already been removed.
    noiseCandidate.search.n = noiseCandidate.search.fitLength = m;
    noiseCandidate.fit.holdout = 0;
    noiseCandidate.fit.regressorCount = 0;
    out->searched = true;
    // The tables are set up before the search fills them, and the search settles the selection
    // before the passes refine it on the model.
    if (dgsOrderSetup(noiseCandidate.search, noiseCandidate.fit, &out->tables) != 0) return -991;
    status = dgsOrderSearch(scratch, noiseCandidate.search, noiseCandidate.fit, noiseFilled.data(),
                            &out->tables, &out->selection);
    if (fatal(status)) return status;
    if (dgsOrderModelSetup(noiseCandidate.search, noiseCandidate.fit, noiseFilled.data(),
                           &out->model) != 0)
      return -991;
    // A milder status of the order search is dropped here, and the passes work on the selection it
    // left. The seasonal pass runs only after a clean backward pass and with a season above 1: 12
    // runs it, 1 skips it.
    status = 0;
    if (status == 0)
      status = dgsOrderBackwardPass(scratch, noiseCandidate.fit, &out->model, &out->selection,
                                    &out->choice);
    if (status == 0 && noiseCandidate.fit.season > 1)
      status = dgsOrderSeasonalPass(scratch, noiseCandidate.fit, &out->model, &out->selection,
                                    &out->choice);
    out->searchFlags = out->model.choosing;
    if (status < 0) {
      out->searchStatus = status;
      return fatal(status) ? status : 0;
    }
    // The outcome's candidate takes over the differencing found on the noise, replacing what the
    // options gave. Its transform stays, and buildProposal reads it from there.
    c.d = noiseCandidate.d;
    c.seasonalD = noiseCandidate.seasonalD;
    c.search.differencing = noiseCandidate.search.differencing;
    if (int64_t a = aborted(data)) return static_cast<int32_t>(a);

    // The joint model with the noise's differencing and orders; an insignificant constant is
    // dropped; then pruning (by the pruning code), the criterion, and the outliers.
    const std::vector<int32_t>& lags = noiseCandidate.search.differencing.lags;
    // The entries keep lags of their own apart from the model's regressors, which setDifferencing
    // updates below. Both need the same lags, because the proposal is built from the entries.
    for (DiagRegressorEntry& e : r.events) e.differencing.lags = lags;
    for (DiagRegressorEntry& e : r.inputs) e.differencing.lags = lags;
    RegressorSelectionSettings joint = rs;
    joint.p = out->selection.p;
    joint.q = out->selection.q;
    joint.seasonalP = out->choice.seasonalP;
    joint.seasonalQ = out->choice.seasonalQ;
    joint.differencing = noiseCandidate.search.differencing;
    // Without regressors the model is set up anew on the filled series; otherwise the selected
    // regression is kept and differenced again. Either way this comes before the factors are set.
    if (none) {
      OrderSearchSettings base = c.search;
      base.n = base.fitLength = m;
      base.differencing = joint.differencing;
      OrderFitSettings fit = c.fit;
      fit.holdout = 0;
      if (dgsOrderModelSetup(base, fit, y.data(), &r.model) != 0) return -991;
    } else if (setDifferencing(lags, &r.model) != 0) {
      return -991;
    }
    // The arguments go p, seasonal P, q, seasonal Q, unlike the order of the settings' assignments
    // above; all four are plain integers, so a swap would compile.
    if (dgsOrderSetFactors(joint.p, joint.seasonalP, joint.q, joint.seasonalQ, joint.season,
                           &r.model) != 0)
      return -991;
    r.model.dependent.noIntercept = static_cast<uint8_t>(joint.noIntercept != 0 ? 1 : 0);
    const OrderFit first = dgsOrderFit(scratch, joint.criterionSwitch, 0, &r.model);
    dgsCopyFailureFlags(first.flags, &out->regressorFlags);
    if (first.code != 0) {
      out->regressorStatus = dgsArimaFailureCode(first.code, &out->regressorFlags);
      return fatal(out->regressorStatus) ? out->regressorStatus : 0;
    }
    // The first p-value belongs to the constant when the model has one. At a significance of 0.05,
    // a p-value of 0.31 drops the constant; one of exactly 0.05, or a missing one, keeps it. Only
    // the settings change here, and the next fit receives them.
    if (joint.noIntercept == 0 && !first.pValues.empty() && !rtIsMissing(first.pValues[0]) &&
        first.pValues[0] > c.search.significance)
      joint.noIntercept = 1;
    status = dgsFitCandidate(scratch, joint, data.trimmed, &r);
    dgsCopyFailureFlags(r.model.final, &out->regressorFlags);
    // Starts out equal to the flags of the joint fit; replaced only if the outlier step keeps
    // outliers.
    out->regressorOutlierFlags = out->regressorFlags;
    if (status != 0) {
      out->regressorStatus = status;
      return fatal(status) ? status : 0;
    }
    // The pruning stages may have dropped events or inputs.
    out->selectedEvents = selectedOf(r.events);
    out->selectedInputs = selectedOf(r.inputs);
    out->criterion = r.statistic;
    OutlierDetectionSettings o = outlierSettings(c, settings);
    if (o.mode != 0) {
      // Must be tested before the maximum is raised below. If the options allow no outliers but
      // extremes were found, the maximum becomes their count, and these two kinds are switched on
      // for the search.
      if (o.maxOutliers == 0 && data.extremeCount > 0) {
        o.search.additive = true;
        o.search.levelShift = true;
      }
      // Takes the larger of the two counts: 0 allowed and 3 extremes give 3, while 5 allowed and 3
      // extremes give 5. The comparison is made in 64 bits and capped before the cast, so a large
      // count cannot wrap. If both are 0, detection is skipped.
      o.maxOutliers = static_cast<int32_t>(
          std::min<int64_t>(std::max<int64_t>(o.maxOutliers, data.extremeCount),
                            std::numeric_limits<int32_t>::max()));
      OrderFitSettings fs = c.fit;
      fs.holdout = 0;
      // Taken from the joint settings, not the candidate, because the constant may have been
      // dropped above.
      fs.noIntercept = joint.noIntercept;
      fs.season = joint.season;
      OutlierDetectionResult result;
      if (o.maxOutliers > 0) {
        status = dgsDetectOutliers(scratch, fs, o, data.trimmed, &r.model, &r.outliers, &result);
        if (status != 0) {
          out->regressorStatus = status;
          return fatal(status) ? status : 0;
        }
        // If no outlier is kept, the criterion of the joint fit stands and the outcome's outlier
        // list stays as it was.
        if (r.outliers.count() > 0) {
          r.criterion = result.criterion;
          r.statistic = result.statistic;
          out->criterion = result.statistic;
          out->outliers = &r.outliers;
          out->outliersFromRegressors = true;
          dgsCopyFailureFlags(r.model.final, &out->regressorOutlierFlags);
        }
      }
    }
    if (buildProposal(ordersOfSelection(r), lags, out) != 0) return -991;
    out->hasModel = true;
    if (!present(out->criterion)) out->criterion = kRtMissing;
  } catch (const std::bad_alloc&) {
    return -991;
  }
  return 0;
}
