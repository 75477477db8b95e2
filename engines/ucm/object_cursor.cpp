// The component cursor of a UCM model object (word 19): one row per fetch, each a component of
// the latest forecast over the model span (irregular, level, slope, autoregression, each season,
// block season and cycle, smoothed and filtered as the selection asks, then each input's
// effect), with standard errors and confidence limits. Several cursors may be read at once;
// while any is open the object is busy: prepare, fit, forecast and reset wait for its release.
#include <algorithm>
#include <cmath>

#include "engines/ucm/forecast_driver.h"
#include "engines/ucm/input_series.h"
#include "engines/ucm/ucm_object.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "interval/probability.h"
#include "runtime/missing.h"

namespace {

// A row of the cursor: the component entry of the forecast (or the input for kind 8).
struct CursorRow {
  int32_t code;  // kind with its variant bits
  int32_t member;
  int32_t entry;  // index into the forecast's components; the input's position for kind 8
};

struct ComponentCursor {
  MoResultCursor base;
  UcmCursorRow current;
  int64_t bufferLength;
  CursorRow* rows;
  int32_t rowCount;
  double z;
  double* values;
  double* errors;
  double* lower;
  double* upper;
};

// The cursor's kind of a forecast component (0 for one it does not hand out).
int32_t cursorKind(int32_t seriesKind) {
  switch (seriesKind) {
    case kUcmSeriesIrregular:
      return kUcmRowIrregular;
    case kUcmSeriesLevel:
      return kUcmRowLevel;
    case kUcmSeriesSlope:
      return kUcmRowSlope;
    case kUcmSeriesAutoreg:
      return kUcmRowAutoreg;
    case kUcmSeriesSeason:
    case kUcmSeriesHarmonicSeason:
      return kUcmRowSeason;
    case kUcmSeriesBlockSeason:
      return kUcmRowBlockSeason;
    case kUcmSeriesCycle:
      return kUcmRowCycle;
    default:
      return 0;
  }
}

// Limits from the values and standard errors of a row (missing where either is).
void fillLimits(ComponentCursor& c, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    const bool known = !rtIsMissing(c.values[i]) && !rtIsMissing(c.errors[i]);
    c.lower[i] = known ? c.values[i] - c.z * c.errors[i] : kRtMissing;
    c.upper[i] = known ? c.values[i] + c.z * c.errors[i] : kRtMissing;
  }
}

// The effect of input `input` of the fit at every position of the forecast: its value as the
// model sees it times the coefficient, with the coefficient's standard error.
void inputEffect(const UcmObjectData& data, int32_t input, int64_t count, ComponentCursor& c) {
  double estimate = kRtMissing, se = kRtMissing;
  for (int32_t k = 0; k < data.inputCoefficientCount; ++k) {
    if (data.inputCoefficients[k].input != input) continue;
    ucmInputEstimate(data.estimates, data.inputCoefficients[k], &estimate, &se);
    break;
  }
  const int32_t inputs = std::max(data.inputCount, 1);
  for (int64_t i = 0; i < count; ++i) {
    const double x = data.designRows != nullptr ? data.designRows[i * inputs + input] : kRtMissing;
    const bool known = !rtIsMissing(x) && !rtIsMissing(estimate);
    c.values[i] = known ? x * estimate + 0.0 : kRtMissing;  // + 0: no negative zero
    c.errors[i] = known ? se : kRtMissing;
  }
}

int32_t fetchRow(MoResultCursor* base, const MoVariableTableRow** row, void* out) {
  ModelObject* object = base->object;
  return moEngineWord(ucmObjectData(object), MoLockMode::kShared, [&](UcmObjectData& data) {
    auto* cursor = reinterpret_cast<ComponentCursor*>(base);
    ModelPrivateState* state = moState(object);
    MoObjectLock lock(state, MoLockMode::kShared);
    if (lock.refused()) return static_cast<int32_t>(kMoLockRefused);
    if (state->resultsAvailable == 0 || data.forecast.predicted == nullptr)
      return static_cast<int32_t>(kMoNotAllowed);
    if (base->position >= cursor->rowCount) return static_cast<int32_t>(kHostStatusStopParse);
    const CursorRow& r = cursor->rows[base->position];
    const UcmForecast& f = data.forecast;
    const int64_t total = int64_t{f.n} + f.lead;
    const int64_t skip = std::clamp<int64_t>(f.diffuseEnd + 1, 0, total);
    UcmCursorRow& d = cursor->current;
    d = UcmCursorRow{};
    d.kind = r.code;
    d.member = r.member;
    d.values = cursor->values;
    d.standardErrors = cursor->errors;
    d.lower = cursor->lower;
    d.upper = cursor->upper;
    const int32_t kind = r.code & kUcmRowKindMask;
    int32_t variable = 0;
    if (kind == kUcmRowInput) {
      d.first = data.first;
      d.count = std::min(total, cursor->bufferLength);
      inputEffect(data, r.entry, d.count, *cursor);
      variable = r.entry + 1;
    } else {
      const UcmComponentSeriesOut& s = f.components[r.entry];
      const bool filtered = (r.code & kUcmRowFiltered) != 0;
      const int64_t from = filtered ? skip : 0;
      d.first = data.first + from;
      d.count = std::min(total - from, cursor->bufferLength);
      const double* values = filtered ? s.originalFiltered : s.original;
      const double* errors = filtered ? s.originalFilteredStandardError : s.originalStandardError;
      if (d.count > 0) {
        std::copy_n(values + from, d.count, cursor->values);
        std::copy_n(errors + from, d.count, cursor->errors);
      }
    }
    d.count = std::max<int64_t>(d.count, 0);
    fillLimits(*cursor, d.count);
    if (row != nullptr)
      *row = variable < state->variableTableRows ? &state->variableTable[variable] : nullptr;
    if (out != nullptr) *static_cast<UcmCursorRow*>(out) = d;
    ++base->position;
    return 0;
  });
}

// The rows a selection asks for, in the cursor's order; with rows null only counts them.
int32_t listRows(const UcmObjectData& data, int32_t selection, CursorRow* rows) {
  const int32_t wanted = selection & kUcmRowKindMask;
  const int32_t variants = selection & (kUcmRowSmoothed | kUcmRowFiltered);
  const bool smoothed = variants == 0 || (variants & kUcmRowSmoothed) != 0;
  const bool filtered = variants == 0 || (variants & kUcmRowFiltered) != 0;
  const UcmForecast& f = data.forecast;
  int32_t count = 0;
  auto add = [&](int32_t code, int32_t member, int32_t entry) {
    if (rows != nullptr) rows[count] = {code, member, entry};
    ++count;
  };
  for (int32_t kind = kUcmRowIrregular; kind <= kUcmRowCycle; ++kind) {
    if (wanted != 0 && wanted != kind) continue;
    int32_t members = 0;
    for (int32_t k = 0; k < f.componentCount; ++k)
      if (cursorKind(f.components[k].kind) == kind) ++members;
    const bool family = kind >= kUcmRowSeason;
    int32_t member = 0;
    for (int32_t k = 0; k < f.componentCount; ++k) {
      if (cursorKind(f.components[k].kind) != kind) continue;
      const int32_t single = family && members == 1 ? kUcmRowSingleMember : 0;
      if (smoothed) add(kind | kUcmRowSmoothed | single, member, k);
      if (filtered) add(kind | kUcmRowFiltered | single, member, k);
      ++member;
    }
  }
  if (wanted == 0 || wanted == kUcmRowCycle) {
    for (int32_t k = 0; k < data.inputCoefficientCount; ++k)
      add(kUcmRowInput, data.inputCoefficients[k].input, data.inputCoefficients[k].input);
  }
  return count;
}

}  // namespace

extern "C" int32_t ucmOpenComponentCursor(ModelObject* object, int32_t selection,
                                          MoResultCursor** out) {
  return moEngineWord(ucmObjectData(object), MoLockMode::kShared, [&](UcmObjectData& data) {
    if (out == nullptr) return moTraceStatus(object, kMoBadArgument, kUcmSourceObject, __LINE__);
    *out = nullptr;
    ModelPrivateState* state = moState(object);
    MoObjectLock lock(state, MoLockMode::kShared);
    if (lock.refused()) return static_cast<int32_t>(kMoLockRefused);
    if (state->resultsAvailable == 0 || data.forecast.predicted == nullptr)
      return moTraceStatus(object, kMoNotAllowed, kUcmSourceObject, __LINE__);
    const int32_t rows = listRows(data, selection, nullptr);
    const int64_t buffer = std::max<int64_t>(data.windowEnd, 1);
    const int64_t size = static_cast<int64_t>(sizeof(ComponentCursor)) +
                         int64_t{std::max(rows, 1)} * static_cast<int64_t>(sizeof(CursorRow)) + 8 +
                         4 * buffer * static_cast<int64_t>(sizeof(double));
    MoResultCursor* base = nullptr;
    if (const int32_t opened = moOpenResultCursor(object, size, &base); opened != 0)
      return moTraceStatus(object, opened, kUcmSourceObject, __LINE__);
    auto* cursor = reinterpret_cast<ComponentCursor*>(base);
    base->next = fetchRow;
    auto* bytes = reinterpret_cast<unsigned char*>(cursor + 1);
    cursor->rows = reinterpret_cast<CursorRow*>(bytes);
    // The buffers start on a double's boundary after the rows.
    const size_t rowBytes = (std::max(rows, 1) * sizeof(CursorRow) + 7) / 8 * 8;
    auto* doubles = reinterpret_cast<double*>(bytes + rowBytes);
    cursor->values = doubles;
    cursor->errors = doubles + buffer;
    cursor->lower = doubles + 2 * buffer;
    cursor->upper = doubles + 3 * buffer;
    cursor->bufferLength = buffer;
    cursor->rowCount = listRows(data, selection, cursor->rows);
    const double alpha = std::clamp(state->options.significance, 1e-6, 0.999999);
    cursor->z = esmNormalQuantile(1.0 - alpha / 2.0);
    *out = base;
    return 0;
  });
}
