// Series preparation: adjustments, trimming and BACK, the holdout, the span checks, the inputs
// and events, which families and tasks run, the thread pool and the effective seasonality.
#include <algorithm>
#include <cmath>

#include "diagnose/diag_extension.h"
#include "diagnose/result_rows.h"
#include "diagnose/session_internal.h"
#include "diagnose/unit_root_rows.h"
#include "runtime/guarded_ratio.h"
#include "runtime/messages.h"
#include "runtime/missing.h"

namespace {

// Division that never overflows: missing for a missing side, the plain quotient for a divisor
// of magnitude 1 or more, otherwise missing when the quotient would pass the overflow guard.
double safeDivide(double a, double b) {
  if (rtIsMissing(a) || rtIsMissing(b)) return kRtMissing;
  return rtRatioOverflows(a, b) ? kRtMissing : a / b;
}

// Entries are applied in list order, each to the result of the one before. An operation of 0 is
// passed over and does not mark the series as adjusted.
int32_t applyAdjustments(DiagSessionState& s, std::vector<double>& c, int64_t length) {
  for (const DiagAdjustment* entry = s.adjustments; entry != nullptr; entry = entry->next) {
    if (entry->operation == 0) continue;
    s.summary.adjusted = 1;
    const DiagVariableRecord* adjust = s.variables->variable(s.variables, entry->variableIndex);
    if (adjust == nullptr) return kDgsBadArguments;
    for (int64_t i = 0; i < length; ++i) {
      // Values beyond the end of the adjusting variable stay as they are.
      if (i >= adjust->count || adjust->values == nullptr) break;
      const double x = c[static_cast<size_t>(i)];
      const double y = adjust->values[i];
      // A missing operand leaves the series value unchanged instead of making it missing. A
      // division whose quotient would overflow does make it missing, and later entries then skip
      // that position.
      if (rtIsMissing(x) || rtIsMissing(y)) continue;
      double r = x;
      switch (entry->operation) {
        case 1:
          r = x + y;
          break;
        case 2:
          r = x - y;
          break;
        case 3:
          r = x * y;
          break;
        case 4:
          r = safeDivide(x, y);
          break;
        case 5:
          r = std::min(x, y);
          break;
        case 6:
          r = std::max(x, y);
          break;
        default:
          break;
      }
      c[static_cast<size_t>(i)] = r;
    }
  }
  return 0;
}

void collectEntries(DiagSessionState& s) {
  s.inputs.clear();
  s.eventEntries.clear();
  s.dependentCount = 0;
  const DiagVariableProvider* p = s.variables;
  const int32_t count = p->count != nullptr ? p->count(p) : 0;
  for (int32_t i = 0; i < count; ++i) {
    const DiagVariableRecord* v = p->variable(p, i);
    if (v == nullptr) continue;
    if (v->kind == 1) ++s.dependentCount;
    if (v->kind != 2) continue;
    DiagVariableEntry e;
    // The attributes pack the selection mode in bits 8 to 15 and the sign in the low byte, where
    // 255 stands for -1. 0x02FF therefore reads as mode 2 and sign -1.
    e.selectionMode = (v->attributes >> 8) & 0xFF;
    const int32_t low = v->attributes & 0xFF;
    e.sign = low == 255 ? -1 : low;
    e.kind = 1;
    e.variable = v;
    s.inputs.push_back(e);
  }
  if (const DiagEventProvider* ev = s.events) {
    const int32_t events = ev->count != nullptr ? ev->count(ev) : 0;
    for (int32_t i = 0; i < events; ++i) {
      const DiagVariableRecord* v = ev->event(ev, i);
      if (v == nullptr) continue;
      DiagVariableEntry e;
      e.selectionMode = (v->attributes >> 8) & 0xFF;
      const int32_t low = v->attributes & 0xFF;
      e.sign = low == 255 ? -1 : low;
      e.kind = 2;
      e.variable = v;
      s.eventEntries.push_back(e);
    }
  }
  s.summary.inputs = static_cast<int32_t>(s.inputs.size());
  s.summary.events = static_cast<int32_t>(s.eventEntries.size());
}

// A usable fraction decides first, with a nonnegative count as its cap: n = 50, fraction 0.1 and
// count 3 give min(3, 5) = 3. Without such a fraction the count is taken as it is. When the
// fraction is missing and the count negative, the holdout already held by the series stays.
int64_t holdoutLength(const DiagSessionState& s, int64_t n) {
  const double f = s.settings.holdoutFraction;
  const int64_t c = s.settings.holdoutCount;
  int64_t h = s.series.holdout;
  if (!rtIsMissing(f) && f >= 0.0) {
    h = static_cast<int64_t>(std::trunc(static_cast<double>(n) * f));
    if (c >= 0) h = std::min(c, h);
  } else if (c >= 0) {
    h = c;
  } else if (!rtIsMissing(f) && f < 0.0) {
    h = 0;
  }
  return h;
}

void decideFamilies(DiagSessionState& s) {
  DiagSessionSettings& st = s.settings;
  int32_t mask = 0, bits = 0, families = 0;
  if (st.diagnoseIdm != 0) mask |= kDgTaskIdm, bits |= kDgFamilyIdm, ++families;
  if (st.diagnoseEsm != 0) mask |= kDgTaskEsm, bits |= kDgFamilyEsm, ++families;
  if (st.diagnoseArima != 0) {
    int32_t mode = s.arimaOptions.arimaMode;
    // Without inputs or events there is nothing for an ARIMAX model to use, so plain ARIMA runs
    // whatever mode was set. The entries must have been collected before this point.
    if (s.inputs.empty() && s.eventEntries.empty()) mode = 0;
    if (mode == 1) {
      mask |= kDgTaskArimax, bits |= kDgFamilyArimax, ++families;
    } else if (mode == 0) {
      mask |= kDgTaskArima, bits |= kDgFamilyArima, ++families;
    } else {
      mask |= kDgTaskArima | kDgTaskArimax, bits |= kDgFamilyArima | kDgFamilyArimax;
      families += 2;
    }
  }
  if (st.diagnoseUcm != 0) mask |= kDgTaskUcm, bits |= kDgFamilyUcm, ++families;
  if (families == 0) {
    // With no family requested, ESM is switched on in the session's settings themselves, not just
    // in the mask.
    st.diagnoseEsm = 1;
    mask |= kDgTaskEsm, bits |= kDgFamilyEsm, families = 1;
  }
  int32_t tasks = families;
  // The stationarity task runs when tables are wanted, unless ARIMAX was chosen without plain
  // ARIMA. It counts as a task but not as a family: ESM and plain ARIMA with tables make 2
  // families and 3 tasks.
  if (st.tableLevel != 0 && !((bits & kDgFamilyArimax) != 0 && (bits & kDgFamilyArima) == 0)) {
    mask |= kDgTaskStationarity;
    ++tasks;
  }
  s.taskMask = mask;
  s.taskCount = tasks;
  s.summary.familyBitsRequested = bits;
  s.summary.familiesRequested = families;
}

int64_t processorCount(const DiagSessionState& s) {
  int64_t value = 0, size = sizeof value;
  // Without a lookup, or when it fails, one processor is reported, and sizeThreadPool then creates
  // no pool.
  if (s.host->namedValue == nullptr) return 1;
  const std::u16string_view name = u"host.cpucount";
  if (s.host->namedValue(s.host, name.data(), static_cast<int64_t>(name.size()), kNamedValueInteger,
                         &value, &size) != 0)
    return 1;
  return value;
}

// A null poolInUse with status 0 means no pool is used. The caller's pool takes precedence over
// the session's own, regardless of the thread limit and the processor count.
int32_t sizeThreadPool(DiagSessionState& s) {
  s.poolInUse = nullptr;
  const int32_t families = s.summary.familiesRequested;
  if (families <= 1) return 0;
  if (s.callerPool != nullptr) {
    s.poolInUse = s.callerPool;
    return 0;
  }
  if (s.settings.threadLimit <= 0) return 0;
  const int64_t processors = processorCount(s);
  if (processors <= 1) return 0;
  // An own pool with enough workers for the families is kept across prepares; a smaller one is
  // replaced.
  if (s.ownPool != nullptr && families <= s.ownPool->maxWorkers) {
    s.poolInUse = s.ownPool->instance;
    return 0;
  }
  dgThreadPoolDestroy(s.ownPool);
  const int32_t minimum = std::min(families, 2);
  // The smallest of families, processors and thread limit applies, but not less than the minimum.
  // With 4 families and 8 processors, a limit of 3 gives 3 workers and a limit of 1 gives 2.
  const int32_t maximum = std::max(
      static_cast<int32_t>(std::min<int64_t>({families, processors, s.settings.threadLimit})),
      minimum);
  ThreadPoolService* service = s.extension->threads;
  HostThreadPool* instance =
      service != nullptr ? service->createPool(service, maximum, s.journal) : nullptr;
  if (instance == nullptr) {
    rtPrintMessage(s.journal, 4, u"Unable to create thread pool", 0);
    return kDgsNoThreadPool;
  }
  s.ownPool = std::make_unique<DiagThreadPool>();
  s.ownPool->instance = instance;
  s.ownPool->minWorkers = minimum;
  s.ownPool->maxWorkers = maximum;
  s.poolInUse = instance;
  return 0;
}

}  // namespace

// Span flags over A[0, n - h): all missing, all zero, constant.
void dgSpanChecks(DiagSessionState& s) {
  DiagPreparedSeries& p = s.series;
  // The holdout is left out, so a series that varies only within its holdout still counts as
  // constant. n and the holdout must be final before this runs.
  const int64_t m = p.n - p.holdout;
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (int64_t i = 0; i < m; ++i) {
    const double v = p.a[static_cast<size_t>(i)];
    if (rtIsMissing(v)) continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  p.allMissing = !any;
  // An all-zero span is flagged constant as well, and so is a span with a single value present.
  p.allZero = any && lo == 0.0 && hi == 0.0;
  p.constant = any && lo == hi;
  s.summary.allMissing = p.allMissing;
  s.summary.allZero = p.allZero;
  s.summary.constant = p.constant;
}

void dgOutlierLimit(DiagSessionState& s) {
  const DiagArimaOptions& o = s.arimaOptions;
  int64_t limit = 0;
  if (o.outlierMode != 0) {
    limit = o.maxOutliers;
    // The fraction applies to the full length, holdout included, and can only lower the limit. For
    // n = 120, a maximum of 10 and a fraction of 0.02, trunc(2.4) gives 2.
    if (!rtIsMissing(o.maxOutlierFraction))
      limit = std::min<int64_t>(
          limit,
          static_cast<int64_t>(std::trunc(static_cast<double>(s.series.n) * o.maxOutlierFraction)));
  }
  s.series.maxOutliers = std::max<int64_t>(0, limit);
}

int32_t dgPrepareBody(DiagSessionState& s) {
  // Earlier family results are cleared before any check can fail, so a failed prepare does not
  // leave old ones behind.
  for (DiagFamilyResult& f : s.families) f = DiagFamilyResult{};
  const DiagSessionSettings& st = s.settings;
  if (st.observationCount > 0 && st.observationCount <= st.back) return kDgsTooFewForBack;
  if (s.variables == nullptr) return kDgRefused;
  collectEntries(s);
  const DiagVariableRecord* v = s.variable;
  if (v == nullptr || v->hasData == 0 || v->values == nullptr || v->count <= 0)
    return kDgsNotEnoughData;
  if (st.observationCount <= 0 && v->count <= st.back) return kDgsTooFewForBack;

  DiagPreparedSeries& p = s.series;
  // With time IDs the arrays reach at least the observation count, and positions past the
  // variable's own values stay missing.
  const int64_t length =
      std::max<int64_t>(v->count, st.timeIds != nullptr ? st.observationCount : 0);
  // The previous holdout survives the reset because holdoutLength may fall back on it.
  const int64_t holdoutBefore = p.holdout;
  p = DiagPreparedSeries{};
  p.holdout = holdoutBefore;
  try {
    p.c.assign(static_cast<size_t>(length), kRtMissing);
    p.a.assign(static_cast<size_t>(length), kRtMissing);
    p.b.assign(static_cast<size_t>(length), kRtMissing);
  } catch (...) {
    return kDgsOutOfMemory;
  }
  std::copy(v->values, v->values + v->count, p.c.begin());
  s.summary.adjusted = 0;
  if (const int32_t status = applyAdjustments(s, p.c, v->count); status != 0) return status;

  int64_t first = v->first, last = v->last;
  if (s.summary.adjusted != 0) {
    const int64_t limit = st.observationCount > 0 ? std::min(st.observationCount, length) : length;
    // Adjustments can turn values missing, so the bounds are searched again. If nothing is left,
    // -1 and -2 give a length of 0 or less, which the check below turns into an error.
    first = -1;
    last = -2;
    for (int64_t i = 0; i < limit; ++i)
      if (!rtIsMissing(p.c[static_cast<size_t>(i)])) {
        if (first < 0) first = i;
        last = i;
      }
  }
  // BACK cuts observations from the end before the length is taken: first 2, last 49 and back 6
  // leave last 43 and n = 42.
  last -= st.back;
  const int64_t n = last - first + 1;
  s.summary.first = first;
  s.summary.last = last;
  p.first = first;
  p.last = last;
  if (first < 0 || n <= 0) return st.back > 0 ? kDgsTooFewForBack : kDgsNotEnoughData;
  p.n = n;
  // a is indexed from the first usable observation, so a[i] corresponds to c[first + i].
  std::copy(p.c.begin() + first, p.c.begin() + last + 1, p.a.begin());
  if (st.timeIds != nullptr && first < st.observationCount) {
    p.timeIds = st.timeIds + first;
    p.firstTimeId = st.timeIds[first];
  } else {
    p.firstTimeId = static_cast<double>(first + 1);
  }

  p.holdout = holdoutLength(s, n);
  // A holdout covering the whole span is reported and dropped, and preparation goes on without
  // one.
  if (p.holdout >= n) {
    dgSeriesMessage(s, kDgMsgHoldoutTooLong, 2, kDgClassSpan);
    p.holdout = 0;
  }
  dgSpanChecks(s);
  dgOutlierLimit(s);
  s.summary.holdout = p.holdout;
  s.summary.back = st.back;

  // The family count set here decides whether sizeThreadPool needs a pool, so the order matters.
  decideFamilies(s);
  if (const int32_t status = sizeThreadPool(s); status != 0) return status;
  if (st.tableLevel != 0 && dgSessionTable(s, kDgResultTransform) == nullptr)
    return kDgsOutOfMemory;

  int64_t season = st.seasonality;
  // A seasonality needs enough full cycles in the span: a season of 12 with 3 cycles requires 36
  // observations, so n = 30 falls back to 1.
  if (season > 1 && season * st.minimumCycles > n) season = 1;
  p.season = std::max<int64_t>(1, season);
  s.summary.seasonality = p.season;
  return 0;
}

int32_t dgPrepare(DiagSession* session) {
  DiagSessionState* s = dgStateOf(session);
  if (s == nullptr) return kDgBadArgument;
  // A busy session is refused before the lock is requested.
  if (dgWordValue(s->busy) != 0) return kDgRefused;
  DiagLockGuard lock(*s, true);
  if (!lock.ok()) return kDgLockFailed;
  int32_t body = 0;
  const int32_t result = dgRunBody(*s, dgPrepareBody, &body);
  // A warning (an all-zero or constant span) still lets the series be diagnosed; a body that
  // failed (or trapped) leaves nothing prepared, so diagnose refuses to run on it.
  s->prepared = result >= 0 && body >= 0;
  return result;
}
