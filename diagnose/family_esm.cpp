// The exponential smoothing family: whether seasonal models apply (the list option, else the
// seasonality test), a short candidate list (with log twins when the transform test left the
// choice open), each candidate fitted over the fit span and scored by the session's criterion
// (over the holdout when there is one), the best kept. The selection runs once per diagnosis,
// early in the driver (its candidates on the pool) or in the family task; the task adds the
// label, the model and the ESMSpec table. The cleaning of extreme values reads its choice.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "diagnose/diag_extension.h"
#include "diagnose/family_labels.h"
#include "diagnose/family_tasks.h"
#include "diagnose/model_codes.h"
#include "diagnose/result_rows.h"
#include "diagnose/spec_writer_esm.h"
#include "diagnose/spec_writer_text.h"
#include "engines/arima/series_transform.h"
#include "engines/esm/seasonality_test.h"
#include "engines/esm/selection_comparator.h"
#include "engines/esm/state_operations.h"
#include "framework/fit_statistics.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

constexpr int32_t kStatusUnscored = static_cast<int32_t>(0x80000001u);
constexpr double kSeasonTolerance = kRtHalfEpsilonRounded;

struct EsmSpecRow {
  DiagCountedName series;
  uint8_t pad66[2];
  DiagTextField<16> status;
  DiagTextField<8> transform;
  DiagTextField<8> parameter;
  DiagTextField<12> model;
  DiagTextField<12> statistic;
  double value;
};
static_assert(sizeof(EsmSpecRow) == 208);

constexpr RtRecordField kEsmSpecFields[] = {
    {"SERIES", kRtFieldName, dgFieldOffset(offsetof(EsmSpecRow, series)), 0},
    {"STATUS", kRtFieldText, dgFieldOffset(offsetof(EsmSpecRow, status)), 16},
    {"TRANSFORM", kRtFieldText, dgFieldOffset(offsetof(EsmSpecRow, transform)), 8},
    {"PARAMETER", kRtFieldText, dgFieldOffset(offsetof(EsmSpecRow, parameter)), 8},
    {"MODEL", kRtFieldText, dgFieldOffset(offsetof(EsmSpecRow, model)), 12},
    {"STATISTIC", kRtFieldText, dgFieldOffset(offsetof(EsmSpecRow, statistic)), 12},
    {"VALUE", kRtFieldDouble, dgFieldOffset(offsetof(EsmSpecRow, value)), 0},
};
const RtRecordLayout kEsmSpecLayout = dgLayoutOf(kEsmSpecFields);

struct EsmCandidate {
  TaskRecord task;  // run, abort, owner (the session), counter
  int32_t status = kStatusUnscored;
  int32_t modelCode = 0;
  int32_t transformCode = 0;
  double criterion = kRtMissing;
  bool ran = false;
};

struct EsmDiagResult : DiagFamilyOutcome {
  EsmModel spec{};
  int32_t status = 0;
  int32_t chosenModel = -1;
  int32_t chosenTransform = 0;
  int32_t forecastOption = 2;
  double parameter = 0.0;
  double best = kRtMissing;
  bool selected = false;
  std::u16string label;
  std::u16string modelName;
  DiagResultTable table;
  TaskCounter counter{};
  std::vector<EsmCandidate> candidates;
};

std::u16string_view esmStatusText(int32_t status) {
  switch (status) {
    case 0:
      return u"OK";
    case -100:
      return u"No Memory";
    case -10:
      return u"Transform Failed";
    case -9:
      return u"Extreme Values";
    case -7:
      return u"Negative Value";
    case -2:
      return u"Too Many Missing";
    case -92:
      return u"Missing Forecast";
    default:
      return u"Model Not Fit";
  }
}

EsmDiagResult* resultOf(DiagSessionState& s) {
  return dynamic_cast<EsmDiagResult*>(s.families[kDgSlotEsm].object.get());
}

EsmDiagResult* ensureResult(DiagSessionState& s) {
  if (EsmDiagResult* r = resultOf(s)) return r;
  auto* r = new (std::nothrow) EsmDiagResult;
  if (r == nullptr) return nullptr;
  s.families[kDgSlotEsm].object.reset(r);
  return r;
}

// The fitted predictions (and standard errors) of a model over `fit` values of y, forecast
// `lead` positions beyond; back-transformed by the forecast option when transformed.
struct Predictions {
  std::vector<double> predicted, stdError;
  int32_t parameters = 0;
};

int32_t fitAndForecast(DiagSessionState& s, HostPool* pool, const double* y, int64_t fit,
                       int64_t lead, int32_t model, int32_t transform, double parameter,
                       int32_t option, double alpha, Predictions* out) {
  std::vector<double> series(y, y + fit);
  if (transform != 0) {
    if (armTransformSeries(y, fit, transform, parameter, series.data()) < 0) return -4;
  }
  EsmStateSetup setup;
  setup.pool = pool;
  setup.series = series.data();
  setup.count = static_cast<int32_t>(fit);
  setup.interval = &s.interval;
  setup.startDate = s.series.firstTimeId;
  setup.seasonLength = static_cast<int32_t>(s.series.season);
  setup.modelCode = model;
  EsmState* state = nullptr;
  int32_t status = esmCreateState(setup, &state);
  if (status != 0) return status;
  struct Free {
    EsmState* state;
    ~Free() { esmFreeState(state); }
  } freeState{state};
  if ((model == 2 || model == 3) && state->dataSpan.count <= state->weightCount + 1) return -2;
  status = esmFitByCode(state);
  if (status < 0) return status;
  const int64_t total = fit + lead;
  out->predicted.assign(static_cast<size_t>(total), kRtMissing);
  out->stdError.assign(static_cast<size_t>(total), kRtMissing);
  ForecastResult result{};
  result.predicted = out->predicted.data();
  result.stdError = out->stdError.data();
  EsmForecastRequest request;
  request.series = series.data();
  request.count = static_cast<int32_t>(fit);
  request.startDate = s.series.firstTimeId;
  request.alpha = alpha;
  request.lead = static_cast<int32_t>(lead);
  status = esmForecastByCode(state, request, &result);
  if (status < 0) return status;
  out->parameters = state->weightCount;
  if (transform != 0) {
    std::vector<double> values(static_cast<size_t>(total)), errors(static_cast<size_t>(total));
    double* table = s.extension != nullptr ? s.extension->normalWeights : nullptr;
    int32_t r;
    if (option == 1) {
      r = armInverseTransform(out->predicted.data(), total, transform, parameter, values.data());
      errors = out->stdError;
    } else if (option == 3) {
      r = armInverseMedian(out->predicted.data(), out->stdError.data(), total, transform, parameter,
                           100, 10, table, values.data(), errors.data());
    } else {
      r = armInverseMean(out->predicted.data(), out->stdError.data(), total, transform, parameter,
                         100, 10, table, values.data(), errors.data());
    }
    if (r < 0) return -4;
    out->predicted = std::move(values);
    out->stdError = std::move(errors);
  }
  return 0;
}

// Fits and scores one candidate.
void runCandidate(void*, TaskRecord* task, int64_t, int64_t) {
  auto* c = reinterpret_cast<EsmCandidate*>(task);
  auto& s = *static_cast<DiagSessionState*>(c->task.owner);
  c->ran = true;
  EsmDiagResult* r = resultOf(s);
  DiagWorkObject work(s);
  if (work.get() == nullptr || r == nullptr) {
    c->status = -100;
    return;
  }
  const DiagPreparedSeries& p = s.series;
  const int64_t h = p.holdout, fit = p.n - h;
  Predictions predictions;
  int32_t status;
  try {
    status = fitAndForecast(s, work.get(), p.a.data(), fit, h, c->modelCode, c->transformCode,
                            r->parameter, r->forecastOption, 0.05, &predictions);
  } catch (const std::bad_alloc&) {
    status = -100;
  }
  if (status != 0) {
    c->status = status;
    return;
  }
  std::vector<double> scratch(static_cast<size_t>(p.n) + 1);
  double value = kRtMissing;
  const auto code = static_cast<FitStatisticCode>(s.settings.criterionCode);
  if (h > 0) {
    double base = kRtMissing;
    for (int64_t i = fit - 1; i >= 0; --i)
      if (!rtIsMissing(p.a[static_cast<size_t>(i)])) {
        base = p.a[static_cast<size_t>(i)];
        break;
      }
    status = moFitStatistic(base, p.a.data() + fit, predictions.predicted.data() + fit,
                            static_cast<int32_t>(h), 0, code, scratch.data(), &value);
  } else {
    status = moFitStatistic(kRtMissing, p.a.data(), predictions.predicted.data(),
                            static_cast<int32_t>(p.n), predictions.parameters, code, scratch.data(),
                            &value);
  }
  if (status != 0 || rtIsMissing(value)) {
    c->status = -2;
    return;
  }
  c->criterion = value;
  c->status = 0;
}

void candidateTrapped(void*, TaskRecord* task, int32_t) {
  auto* c = reinterpret_cast<EsmCandidate*>(task);
  c->status = kStatusUnscored;
  c->modelCode = -1;
  c->criterion = kRtMissing;
}

bool seasonal(DiagSessionState& s, HostPool* pool) {
  const int32_t list = s.esmOptions.selectionList;
  const DiagPreparedSeries& p = s.series;
  if (list == 9 || p.season <= 1) return false;
  if (list == 10) return true;
  const double level = s.esmOptions.seasonalityTestValue > 0.0 ? s.esmOptions.seasonalityTestValue
                                                               : s.settings.significance;
  EsmSeasonalityResult result{};
  const auto n = static_cast<int32_t>(p.n);
  const auto season = static_cast<int32_t>(p.season);
  int32_t test = esmSeasonalityTest(pool, p.a.data(), n, nullptr, 0, 1, season, kSeasonTolerance,
                                    level, &result);
  if (test == 0) {
    const int32_t first = 1;
    test = esmSeasonalityTest(pool, p.a.data(), n, &first, 1, 1, season, kSeasonTolerance, level,
                              &result);
  }
  return test == 1;
}

int32_t selectModel(DiagSessionState& s, EsmDiagResult& r, bool parallel) {
  if (r.selected || r.status != 0) return 0;
  DiagWorkObject work(s);
  if (work.get() == nullptr) return kDgsOutOfMemory;
  const DiagPreparedSeries& p = s.series;
  r.chosenTransform = 0;
  r.best = kRtMissing;
  r.chosenModel = -1;
  r.forecastOption = s.transform.option;
  const bool isSeasonal = seasonal(s, work.get());
  const int32_t base = s.transform.code == 10 ? 0 : s.transform.code;
  std::vector<int32_t> models;
  if (p.n > s.settings.shortSeriesLimit) {
    models = isSeasonal ? std::vector<int32_t>{5, 6, 7} : std::vector<int32_t>{1, 2, 3};
  } else {
    models = {isSeasonal ? 5 : 1};
  }
  r.candidates.clear();
  for (int32_t m : models) r.candidates.push_back(EsmCandidate{{}, kStatusUnscored, m, base});
  r.parameter = s.transform.parameter;
  if (s.transform.code == 10) {
    for (int32_t m : models) r.candidates.push_back(EsmCandidate{{}, kStatusUnscored, m, 1});
  } else if (s.transform.code == 3) {
    armLogitScale(p.a.data(), p.n, &r.parameter);
  }
  for (EsmCandidate& c : r.candidates) {
    c.task.run = runCandidate;
    c.task.abort = candidateTrapped;
    c.task.owner = &s;
    c.task.counter = nullptr;
  }
  const auto count = static_cast<int64_t>(r.candidates.size());
  if (parallel && s.poolInUse != nullptr && count > 1 && rtCounterInit(&r.counter, count) == 0) {
    int64_t submitted = 0;
    for (EsmCandidate& c : r.candidates) {
      c.task.counter = &r.counter;
      if (s.poolInUse->submit(s.poolInUse, rtTaskRun, &c.task, 0, 0, s.journal) != 0) {
        c.task.counter = nullptr;
        break;
      }
      ++submitted;
    }
    rtCounterSubtract(&r.counter, count - submitted);
    if (submitted > 0) rtCounterWait(&r.counter);
    rtCounterRelease(&r.counter);
  }
  for (EsmCandidate& c : r.candidates) {
    if (dgAbortStatus(s) != 0) break;
    if (c.ran) continue;
    c.task.counter = nullptr;
    rtTaskRun(&c.task, nullptr);
  }
  if (const int64_t abort = dgAbortStatus(s); abort != 0) return static_cast<int32_t>(abort);
  const EsmCandidate* best = nullptr;
  for (const EsmCandidate& c : r.candidates) {
    if (c.status == 0 && !rtIsMissing(c.criterion)) {
      if (best == nullptr ||
          esmBetterCandidate(best->criterion, c.criterion, s.settings.criterionCode) == 1)
        best = &c;
    } else if (c.status < 0 && c.status != kStatusUnscored && c.status < r.status) {
      r.status = c.status;
    }
  }
  if (best != nullptr) {
    r.status = 0;
    r.chosenModel = best->modelCode;
    r.chosenTransform = best->transformCode;
    r.best = best->criterion;
  } else {
    if (r.status == 0) r.status = -4;
    r.chosenModel = -1;
    r.chosenTransform = -1;
  }
  r.modelName = r.chosenModel >= 1 && r.chosenModel != 8 && r.chosenModel <= 11
                    ? std::u16string(dgEsmModelName(r.chosenModel == 11 ? 5 : r.chosenModel))
                    : std::u16string();
  if (r.chosenModel == 11) r.modelName = u"MULTSEASONAL";
  r.selected = true;
  return 0;
}

void addRows(DiagSessionState& s, EsmDiagResult& r) {
  struct Info {
    int32_t status;
    uint8_t rest[44];
  } info{};
  info.status = r.status;
  if (dgTableCreate(s, &r.table.rows, u"ESMSpec", sizeof(EsmSpecRow), &kEsmSpecLayout) != 0 ||
      dgTableAddNamed(&r.table, u"ESMINFO", -1, &info, sizeof info) != 0) {
    dgTableNote(s, u"ESM");
    return;
  }
  std::vector<std::u16string_view> parameters = {u"LEVEL"};
  switch (r.chosenModel) {
    case 2:
      parameters = {u"LEVEL", u"TREND"};
      break;
    case 3:
      parameters = {u"LEVEL", u"TREND", u"DAMP"};
      break;
    case 5:
      parameters = {u"LEVEL", u"SEASONAL"};
      break;
    case 6:
    case 7:
      parameters = {u"LEVEL", u"TREND", u"SEASONAL"};
      break;
    default:
      break;
  }
  const char16_t* statistic = nullptr;
  const int32_t length = dgStatisticName(s.settings.criterionCode, &statistic);
  for (std::u16string_view parameter : parameters) {
    EsmSpecRow row{};
    row.series = s.variableName;
    dgPutText(&row.status, esmStatusText(r.status));
    dgPutText(&row.transform, dgTransformName(std::max(0, r.chosenTransform)));
    dgPutText(&row.parameter, parameter);
    dgPutText(&row.model, dgEsmModelName(r.chosenModel));
    dgPutText(&row.statistic, length > 0
                                  ? std::u16string_view(statistic, static_cast<size_t>(length))
                                  : u"UNKNOWN");
    row.value = r.best;
    if (rtTableAddRow(&r.table.rows, &row, 0) != 0) {
      dgTableNote(s, u"ESM");
      return;
    }
  }
}

int32_t esmModelInfo(DiagSessionState& s, DiagModelInfo* out) {
  EsmDiagResult* r = resultOf(s);
  if (r == nullptr) return kDgsNoResult;
  const DiagFamilyResult& f = s.families[kDgSlotEsm];
  out->elapsed = kRtMissing;
  out->criterion = f.criterion;
  out->holdout = s.series.holdout;
  out->back = s.settings.back;
  out->criterionField = s.settings.criterionCode;
  if (f.hasModel) dgEsmModelCode(r->spec, 1, 0, 2, out->modelCode);
  return 0;
}

int32_t esmSpecXml(DiagSessionState& s, std::u16string_view name, HostPool* pool, char16_t** text,
                   int64_t* length) {
  EsmDiagResult* r = resultOf(s);
  if (r == nullptr) return kDgsNoResult;
  SpecWriterNames names;
  names.modelType = 4;
  names.source = u"ZEBDIAGNOSE";
  names.name = name;
  names.label = r->label;
  names.systemLabel = r->label;
  return dgWriteEsmSpec(pool, names, r->spec, u"NONE", text, length) == 0 ? 0 : kDgsOutOfMemory;
}

int32_t esmFamilyInfo(DiagSessionState& s, int32_t kind, void* out) {
  EsmDiagResult* r = resultOf(s);
  if (r == nullptr) return kDgsNoResult;
  if (kind == 0 || kind == 1 || kind == 5) {
    *static_cast<NamedRecordTable**>(out) =
        r->table.rows.pool != nullptr ? &r->table.rows : nullptr;
    return 0;
  }
  if (kind == 8) {
    dgPutName(static_cast<DiagCountedName*>(out), r->modelName);
    return 0;
  }
  return kDgsBadArguments;
}

}  // namespace

int32_t dgEsmPreselect(DiagSessionState& s, int32_t parallel) {
  EsmDiagResult* r = ensureResult(s);
  if (r == nullptr) return kDgsOutOfMemory;
  return selectModel(s, *r, parallel != 0);
}

int32_t dgDiagnoseEsmFamily(DiagFamilyContext& context) {
  DiagSessionState& s = context.session;
  DiagFamilyResult& family = context.family;
  family.tried = true;
  family.hasModel = false;
  EsmDiagResult* r = ensureResult(s);
  if (r == nullptr) return kDgsOutOfMemory;
  const int32_t status = selectModel(s, *r, false);
  if (status <= kDgsFatal) return status;
  EsmModel& spec = r->spec;
  spec = EsmModel{};
  spec.modelCode = r->chosenModel;
  spec.transformCode = std::max(0, r->chosenTransform);
  spec.transformParameter = spec.transformCode == 0 ? 0.0 : r->parameter;
  spec.backTransform = r->forecastOption;
  spec.stability = 1;
  for (EsmParameter& parameter : spec.parameters) {
    parameter.value = kRtMissing;
    parameter.lower = 0.001;
    parameter.upper = 0.999;
  }
  spec.variance = kRtMissing;
  spec.boundsLower = kRtMissing;
  spec.boundsUpper = kRtMissing;
  spec.selectionCode = s.settings.criterionCode;
  r->label = dgModelLabel(r->chosenModel, std::max(0, r->chosenTransform));
  if (r->status >= 0) {
    family.hasModel = true;
    family.criterion = r->best;
  }
  if (s.settings.tableLevel != 0) addRows(s, *r);
  return r->status < 0 ? r->status : 0;
}

int32_t dgCleanExtremes(DiagSessionState& s) {
  DiagPreparedSeries& p = s.series;
  EsmDiagResult* r = resultOf(s);
  const int32_t model = r != nullptr && r->chosenModel > 0 ? r->chosenModel : 3;
  const int32_t transform = r != nullptr && r->chosenModel > 0
                                ? r->chosenTransform
                                : (s.transform.code == 10 ? 0 : s.transform.code);
  double parameter = s.transform.parameter;
  const int64_t fit = p.n - p.holdout;
  if (transform == 3) armLogitScale(p.a.data(), fit, &parameter);
  std::copy(p.a.begin(), p.a.end(), p.c.begin());
  p.extremeCount = 0;
  p.extremes.clear();
  DiagWorkObject work(s);
  if (work.get() == nullptr) return kDgsOutOfMemory;
  Predictions predictions;
  if (fitAndForecast(s, work.get(), p.a.data(), fit, p.holdout, model, transform, parameter, 2,
                     s.settings.significance, &predictions) != 0)
    return 0;
  for (int64_t i = 0; i < p.n && i < static_cast<int64_t>(predictions.predicted.size()); ++i) {
    const double a = p.a[static_cast<size_t>(i)];
    const double f = predictions.predicted[static_cast<size_t>(i)];
    const double e = predictions.stdError[static_cast<size_t>(i)];
    if (rtIsMissing(a) || rtIsMissing(f) || rtIsMissing(e)) continue;
    if (std::abs(a - f) > 3.0 * e) {
      p.c[static_cast<size_t>(i)] = kRtMissing;
      ++p.extremeCount;
      if (s.settings.extremeValueOption == 3) p.extremes.push_back(i);
    }
  }
  return 0;
}

const DiagFamilyQueries kDgEsmQueries = {esmModelInfo, esmSpecXml, esmFamilyInfo};
