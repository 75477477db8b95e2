// The default forecasts of a series without a model, their rows in OUTSUM and OUTSTAT, and
// the observation count an END date gives.
#include "manager/default_forecast.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "interval/counting.h"
#include "interval/increments.h"
#include "interval/name_parser.h"
#include "interval/probability.h"
#include "manager/adjustments.h"
#include "manager/series_outputs.h"
#include "runtime/missing.h"

namespace {

double at(const std::vector<double>& series, int64_t t) {
  return t >= 0 && t < static_cast<int64_t>(series.size()) ? series[static_cast<size_t>(t)]
                                                           : kRtMissing;
}

// The value a default forecast of the kind repeats, from the usable observations w[0..u).
struct KindValue {
  double value = kRtMissing;
  int64_t averaged = 0;  // values in the mean
};
KindValue kindValue(const std::vector<double>& w, int32_t kind, int64_t u, int64_t first,
                    int64_t last) {
  KindValue out;
  double sum = 0, low = kRtMissing, high = kRtMissing;
  for (int64_t t = 0; t < u; ++t) {
    const double v = at(w, t);
    if (rtIsMissing(v)) continue;
    sum += v;
    ++out.averaged;
    low = rtIsMissing(low) ? v : std::min(low, v);
    high = rtIsMissing(high) ? v : std::max(high, v);
  }
  switch (kind) {
    case kMgrKindMean:
      if (out.averaged > 0) out.value = sum / static_cast<double>(out.averaged);
      break;
    case 3:
      out.value = at(w, first);
      break;
    case 4:
      out.value = at(w, last);
      break;
    case 5:
      out.value = low;
      break;
    case 6:
      out.value = high;
      break;
    default:
      break;
  }
  return out;
}

// A series with no value at all and no END date is output whole, with LEAD positions after it
// and nothing held back.
void spanWholeSeries(MgrSessionState& s) {
  const auto length = static_cast<int64_t>(s.series.callerValues.size());
  const int64_t lead = s.options.lead;
  s.series.observations = length;
  s.series.usable = length;
  s.fitSpans[kMgrFitBack] = 0;
  s.spans[kMgrSpanObservations] = length;
  s.spans[kMgrSpanUsable] = length;
  s.spans[kMgrSpanForecastEnd] = length + lead;
  s.spans[kMgrSpanLastOutput] = std::max(s.spans[kMgrSpanLastOutput], length + lead);
  s.spans[kMgrSpanLastForecast] = length + lead - 1;
  if (static_cast<int64_t>(s.series.working.size()) < length + lead)
    s.series.working.resize(static_cast<size_t>(length + lead), kRtMissing);
  if (static_cast<int64_t>(s.series.original.size()) < length + lead)
    s.series.original.resize(static_cast<size_t>(length + lead), kRtMissing);
}

// OUTSTAT of a default forecast: "FIT" over the positions up to the last present value of the
// fit span, and "FORECAST" over the values held back after it.
void writeStatRows(MgrSessionState& s, int32_t kind, const MgrResults& r) {
  const std::vector<double>& actual = mgrPredictedScale(s);
  const int64_t first = s.fitSpans[kMgrFitDataFirst], last = s.fitSpans[kMgrFitDataLast],
                back = s.fitSpans[kMgrFitBack];
  int64_t f = !rtIsMissing(s.settings.endDate) ? s.series.usable
              : last < first                   ? 0
                                               : last - back + 1;
  f = std::clamp<int64_t>(f, 0, r.length);
  while (f > 0 && rtIsMissing(at(actual, f - 1))) --f;
  const int64_t start = (s.settings.spanRule & 1) != 0 ? std::clamp<int64_t>(first, 0, f) : 0;
  const std::u16string_view model = mgrFallbackModelName(kind);
  std::vector<double> a, p;
  const auto stretch = [&](int64_t from, int64_t count) {
    a.assign(static_cast<size_t>(count), kRtMissing);
    p.assign(static_cast<size_t>(count), kRtMissing);
    for (int64_t i = 0; i < count; ++i) {
      a[static_cast<size_t>(i)] = at(actual, from + i);
      p[static_cast<size_t>(i)] = at(r.predicted, from + i);
    }
  };
  FitStatistics fit{};
  stretch(start, f - start);
  if (mgrFitStatistics(a.data(), p.data(), f - start, kRtMissing, 0, fit) == 0)
    mgrWriteStatRow(s, model, s.series.name, u"FIT", fit);
  if (back <= 0) return;
  double base = kRtMissing;
  for (int64_t t = f - 1; t >= 0 && rtIsMissing(base); --t) base = at(s.series.working, t);
  stretch(f, back);
  fit = FitStatistics{};
  if (mgrFitStatistics(a.data(), p.data(), back, base, 0, fit) == 0)
    mgrWriteStatRow(s, model, s.series.name, u"FORECAST", fit);
}

}  // namespace

void mgrDefaultForecast(MgrSessionState& s, int32_t kind, int32_t code) {
  if (rtIsMissing(s.settings.endDate) && s.series.nonMissing == 0 && s.settings.keepSpans == 0)
    spanWholeSeries(s);
  const std::vector<double>& w = s.series.working;
  const int64_t u = s.series.usable;
  const int64_t n = std::max<int64_t>(u + s.options.lead, 0);
  const int64_t first = s.fitSpans[kMgrFitDataFirst], last = s.fitSpans[kMgrFitDataLast];
  const int64_t c = std::min(last + 1, u);  // the end of the fit region's values

  MgrResults& r = s.fallback;
  r = MgrResults{};
  r.length = n;
  for (auto* series : {&r.actual, &r.predicted, &r.error, &r.upper, &r.lower, &r.standardError})
    series->assign(static_cast<size_t>(n), kRtMissing);
  for (int64_t t = 0; t < n; ++t) r.actual[static_cast<size_t>(t)] = at(s.series.original, t);

  // The predictions of the kind.
  const KindValue value = kindValue(w, kind, u, first, last);
  double v = value.value;
  std::vector<double>& p = r.predicted;
  switch (kind) {
    case kMgrKindRandomWalk:
      v = kRtMissing;
      for (int64_t t = c - 1; t >= 0 && rtIsMissing(v); --t) v = at(w, t);
      for (int64_t t = 1; t < c; ++t) p[static_cast<size_t>(t)] = at(w, t - 1);
      for (int64_t t = std::max<int64_t>(c, 0); t < n; ++t) p[static_cast<size_t>(t)] = v;
      break;
    case kMgrKindFailedModel:
      v = rtMissingFromChar(u'F');
      for (int64_t t = std::max<int64_t>(u, 0); t < n; ++t) p[static_cast<size_t>(t)] = v;
      break;
    case kMgrKindZeros:
      v = 0.0;
      for (int64_t t = std::max<int64_t>(c, 0); t < n; ++t) p[static_cast<size_t>(t)] = 0.0;
      break;
    default:
      for (int64_t t = std::max<int64_t>(first, 0); t < n; ++t) p[static_cast<size_t>(t)] = v;
      break;
  }

  // Zeros come without errors, standard errors or limits.
  if (kind != kMgrKindZeros) {
    // sigma: root mean square of the one-step errors from the first to the last position where
    // the series and the predictions are both present, on m - 1 degrees of freedom.
    int64_t from = -1, to = -1;
    double squares = 0;
    for (int64_t t = 0; t < n; ++t) {
      const double y = at(w, t), f = p[static_cast<size_t>(t)];
      if (rtIsMissing(y) || rtIsMissing(f)) continue;
      if (from < 0) from = t;
      to = t;
      squares += (y - f) * (y - f);
    }
    const int64_t m = from < 0 ? 0 : to - from + 1;
    const double sigma = m < 2 ? kRtMissing : std::sqrt(squares / static_cast<double>(m - 1));
    const double z = esmNormalQuantile(1.0 - 0.5 * s.tests.significance);
    bool started = false;
    for (int64_t t = 0; t < n; ++t) {
      const auto i = static_cast<size_t>(t);
      const double y = at(w, t);
      if (!rtIsMissing(y) && !rtIsMissing(p[i])) r.error[i] = y - p[i];
      started = started || !rtIsMissing(y);
      if (!started || rtIsMissing(sigma)) continue;
      // A random walk's error h steps past its last value has variance h sigma^2: a constant
      // sigma there would give a nominal 95% interval that covers 43% of the values twelve
      // steps ahead. Every other kind keeps sigma at every position.
      double scale = 1.0;
      if (kind == kMgrKindRandomWalk && t >= c) scale = std::sqrt(static_cast<double>(t - c + 1));
      r.standardError[i] = sigma * scale;
      if (rtIsMissing(p[i]) || rtIsMissing(z)) continue;
      r.lower[i] = p[i] - z * r.standardError[i];
      r.upper[i] = p[i] + z * r.standardError[i];
    }
  }
  s.hasFallback = true;
  // A failed post-adjustment leaves every forecast series missing; the rows are still written.
  mgrApplyPostAdjustments(s, r, s.series.original);

  std::vector<double> forecasts(static_cast<size_t>(std::max<int64_t>(s.options.lead, 0)));
  for (int64_t h = 0; h < s.options.lead; ++h)
    forecasts[static_cast<size_t>(h)] = at(r.predicted, u + h);
  mgrWriteSummaryRow(s, s.series.original, std::min(s.fitSpans[kMgrFitLast], u), code,
                     forecasts.data());
  if (s.options.wantOutstat != 0) writeStatRows(s, kind, r);
}

std::vector<double> mgrSeriesTimeIds(const MgrSessionState& s, int64_t count) {
  const double first = s.settings.firstDate != nullptr ? *s.settings.firstDate : 0.0;
  std::vector<double> ids(static_cast<size_t>(std::max<int64_t>(count, 0)));
  for (int64_t t = 0; t < count; ++t)
    ids[static_cast<size_t>(t)] =
        ivlIncrementAligned(&s.interval, first, static_cast<double>(t),
                            static_cast<char16_t>(s.settings.alignment), nullptr);
  return ids;
}

void mgrNoForecast(MgrSessionState& s, int32_t code) {
  const auto v = static_cast<int64_t>(s.series.callerValues.size());
  const int64_t lead = std::max<int64_t>(s.options.lead, 0);
  const int64_t back = std::max<int64_t>(s.fitSpans[kMgrFitBack], 0);
  const int64_t u = s.series.usable;
  const int64_t before = std::max<int64_t>(-u, 0);  // positions ahead of the series

  MgrResults& r = s.fallback;
  r = MgrResults{};
  r.length = v + lead + std::max(back, before);
  for (auto* series : {&r.actual, &r.predicted, &r.error, &r.upper, &r.lower, &r.standardError})
    series->assign(static_cast<size_t>(r.length), kRtMissing);
  for (int64_t t = 0; t < v; ++t)
    r.actual[static_cast<size_t>(before + t)] = at(s.series.original, t);
  s.hasFallback = true;
  s.view.statusCode = code;
  s.view.outcomeKind = kMgrKindNoModel;

  // No value is summarised and none forecast.
  mgrWriteSummaryRow(s, s.series.original, 0, code, nullptr);
  if (s.options.wantOutstat != 0) {
    const std::u16string_view model = mgrFallbackModelName(kMgrKindNoModel);
    // Without a prediction no statistic can be formed: the rows carry the counts alone.
    FitStatistics fit{};
    mgrFitStatistics(r.actual.data(), r.predicted.data(), 0, kRtMissing, 0, fit);
    mgrWriteStatRow(s, model, s.series.name, u"FIT", fit);
    if (back > 0) {
      fit = FitStatistics{};
      mgrFitStatistics(r.actual.data(), r.predicted.data(), back, kRtMissing, 0, fit);
      mgrWriteStatRow(s, model, s.series.name, u"FORECAST", fit);
    }
  }

  if (s.settings.noBackExtension != 0) return;
  // The dates ahead of the series count back from the base date: the settings', or the start of
  // the interval that holds the first date.
  double base = s.settings.baseDate;
  if (rtIsMissing(base))
    base = ivlIncrement(&s.interval, s.settings.firstDate != nullptr ? *s.settings.firstDate : 0.0,
                        0.0);
  std::vector<double> ids(static_cast<size_t>(before));
  for (int64_t i = 0; i < before; ++i)
    ids[static_cast<size_t>(i)] =
        ivlIncrementAligned(&s.interval, base, static_cast<double>(u + i),
                            static_cast<char16_t>(s.settings.alignment), nullptr);
  const std::vector<double> own = mgrSeriesTimeIds(s, v + lead);
  ids.insert(ids.end(), own.begin(), own.end());
  s.timeIds = std::move(ids);
  s.spans[kMgrSpanForecastEnd] = lead;
  s.spans[kMgrSpanLastOutput] = std::max(v, u + lead);
  s.spans[kMgrSpanShift] = -u;
  s.spans[kMgrSpanLastForecast] = s.spans[kMgrSpanLastOutput] - 1 - u;
}

int64_t mgrObservationsThrough(const MgrSessionState& s, int64_t lastPresent) {
  const double end = s.settings.endDate;
  if (rtIsMissing(end) || s.settings.firstDate == nullptr) return lastPresent;
  const std::u16string name = s.intervalName.empty() ? u"OBS1" : s.intervalName;
  TimeInterval interval{};
  if (ivlParseName(name.data(), static_cast<int64_t>(name.size()), &interval) != 0)
    return lastPresent;
  // The boundaries crossed from the first date to the END date, plus the first position.
  const double crossed = ivlCountIntervals(&interval, *s.settings.firstDate, end);
  if (rtIsMissing(crossed)) return lastPresent;
  return std::max<int64_t>(0, static_cast<int64_t>(crossed) + 1);
}

int64_t mgrAxisLength(const MgrSessionState& s) {
  return s.settings.axisLength > 0 ? s.settings.axisLength
                                   : static_cast<int64_t>(s.series.callerValues.size());
}

int64_t mgrIntermittentLength(const MgrSessionState& s) {
  if (!rtIsMissing(s.settings.endDate)) return s.series.observations;
  return std::max(mgrAxisLength(s), s.series.observations);
}

void mgrSpansForIntermittent(MgrSessionState& s) {
  auto& held = s.heldSpans;
  if (!held.held) {
    held.spans = s.spans;
    held.observations = s.series.observations;
    held.usable = s.series.usable;
    held.held = true;
  }
  const int64_t lead = s.options.lead;
  s.spans[kMgrSpanFirst] = 1;
  if (rtIsMissing(s.settings.endDate)) {
    s.series.observations = mgrIntermittentLength(s);
    s.series.usable = s.series.observations - s.fitSpans[kMgrFitBack];
    s.spans[kMgrSpanObservations] = s.series.observations;
    s.spans[kMgrSpanUsable] = s.series.usable;
    s.spans[kMgrSpanForecastEnd] = s.series.usable + lead;
    s.spans[kMgrSpanLastOutput] = static_cast<int64_t>(s.series.working.size());
    s.spans[kMgrSpanLastForecast] = s.series.usable + lead - 1;
  } else {
    s.spans[kMgrSpanLastOutput] = s.series.observations;
    s.spans[kMgrSpanLastForecast] = s.series.observations + lead - 1;
  }
}

void mgrRestoreSpans(MgrSessionState& s) {
  auto& held = s.heldSpans;
  if (!held.held) return;
  s.spans = held.spans;
  s.series.observations = held.observations;
  s.series.usable = held.usable;
  held.held = false;
}
