// The UCM family diagnosis: the task that chooses an unobserved components model for the
// prepared series (template from the options, the season decided by test, the events and
// inputs judged alone by the regressor selection, then the component choice and regressor
// passes of ucm_component_selection.h), keeps the chosen model with its label and names, and
// answers the session's queries (model information, the UCMSpec text, the tables).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "diagnose/diag_extension.h"
#include "diagnose/family_tasks.h"
#include "diagnose/family_ucm_result.h"
#include "diagnose/model_codes.h"
#include "diagnose/regressor_selection.h"
#include "diagnose/series_routines.h"
#include "diagnose/settings_builders.h"
#include "diagnose/spec_writer_ucm.h"
#include "engines/esm/seasonality_test.h"
#include "engines/ucm/model_label.h"
#include "engines/ucm/spec_description.h"
#include "runtime/numeric_limits.h"
#include "tidemark/host/service_loading.h"

namespace {

constexpr double kFillWeight = 0.9;
constexpr double kSeasonalityTolerance = kRtHalfEpsilonRounded;

bool inUnitInterval(double v) { return !rtIsMissing(v) && v > 0.0 && v < 1.0; }

UcmDiagResult* resultOf(DiagSessionState& s) {
  return dynamic_cast<UcmDiagResult*>(s.families[kDgSlotUcm].object.get());
}

OptimizerObject* acquireOptimizer(DiagSessionState& s, UcmDiagResult& r) {
  if (r.optimizer != nullptr) return r.optimizer;
  if (s.extension != nullptr) {
    r.optimizer = dgLoadOptimizer(s);
    if (r.optimizer != nullptr) return r.optimizer;
  }
  if (s.host == nullptr || s.host->loadExtension == nullptr) return nullptr;
  r.service = hostLoadService<OptimizerService>(s.host, kHostOptimizerService, s.journal);
  if (r.service == nullptr) return nullptr;
  r.optimizer = r.service->createOptimizer(r.service, s.journal);
  return r.optimizer;
}

// The seasonality test on the trimmed series, without and then with first differences.
bool seasonalByTest(DiagSessionState& s, HostPool* pool, int32_t seasonLength) {
  const auto n = static_cast<int32_t>(s.series.n);
  const double level = inUnitInterval(s.settings.significance) ? s.settings.significance : 0.05;
  EsmSeasonalityResult result{};
  int32_t verdict = esmSeasonalityTest(pool, s.series.a.data(), n, nullptr, 0, 1, seasonLength,
                                       kSeasonalityTolerance, level, &result);
  if (verdict == 0) {
    const int32_t lags[] = {1};
    verdict = esmSeasonalityTest(pool, s.series.a.data(), n, lags, 1, 1, seasonLength,
                                 kSeasonalityTolerance, level, &result);
  }
  return verdict > 0;
}

// The differencing orders of a lag list: lags of 1 count as simple, lags of the season as
// seasonal.
void ordersOf(const DiagLagList& list, int32_t season, UcmRegressorChoice* c) {
  c->simpleOrder = static_cast<int32_t>(std::count(list.lags.begin(), list.lags.end(), 1));
  c->seasonalOrder =
      season > 1 ? static_cast<int32_t>(std::count(list.lags.begin(), list.lags.end(), season)) : 0;
}

// The events (first) and inputs of the session with their columns over the span, judged alone
// by the regressor selection. Returns 0, -991 or a fatal status.
int32_t judgeRegressors(DiagSessionState& s, HostPool* scratch, const UcmFamilySettings& f,
                        std::vector<std::vector<double>>* columns,
                        std::vector<UcmRegressorChoice>* candidates,
                        std::vector<const DiagVariableEntry*>* entries) {
  for (const DiagVariableEntry& e : s.eventEntries) entries->push_back(&e);
  for (const DiagVariableEntry& e : s.inputs) entries->push_back(&e);
  if (entries->empty()) return 0;
  const int64_t n = s.series.n;
  std::vector<RegressorCandidate> events;
  std::vector<RegressorCandidate> inputs;
  for (size_t i = 0; i < entries->size(); ++i) {
    const DiagVariableEntry& e = *(*entries)[i];
    const bool event = i < s.eventEntries.size();
    std::vector<double> raw(n, kRtMissing);
    bool any = false;
    if (e.variable != nullptr && e.variable->values != nullptr) {
      for (int64_t t = 0; t < n; ++t) {
        const int64_t at = s.series.first + t;
        if (at >= 0 && at < e.variable->count) raw[t] = e.variable->values[at];
        any = any || !rtIsMissing(raw[t]);
      }
    }
    std::vector<double> column = raw;
    dgsFillMissing(raw.data(), n, kFillWeight, column.data());
    columns->push_back(std::move(column));
    UcmRegressorChoice c;
    c.event = event;
    c.column = static_cast<int32_t>(i);
    c.mode = e.selectionMode;
    c.sign = e.sign;
    if (!any) {
      c.selected = false;
      c.code = kDgsReasonAllMissing;
      c.delay = -1;
    }
    candidates->push_back(c);
    (event ? events : inputs).push_back({any ? columns->back().data() : nullptr, c.mode, c.sign});
  }
  RegressorSelectionSettings rs;
  dgRegressorSettings(s, &rs);
  rs.judgeAloneOnly = true;
  RegressorSelection selection;
  const int32_t status = dgsSelectRegressors(scratch, rs, s.series.b.data(), s.series.a.data(),
                                             events, inputs, &selection);
  if (status <= kDgsFatal || status == kDgsOutOfMemory) return status;
  for (size_t i = 0; i < candidates->size(); ++i) {
    UcmRegressorChoice& c = (*candidates)[i];
    const bool event = c.event;
    const size_t k = event ? i : i - s.eventEntries.size();
    const std::vector<DiagRegressorEntry>& list = event ? selection.events : selection.inputs;
    if (status != 0 || k >= list.size()) {
      // Without the judging (too few observations for its fits) the candidates go to the
      // family's own screen as they are.
      continue;
    }
    const DiagRegressorEntry& e = list[k];
    c.selected = c.selected && e.selected;
    if (e.reason != 0) c.code = e.reason;
    c.delay = e.delay;
    c.transform = SpecTransform{e.transform.code, e.transform.parameter, e.transform.option};
    ordersOf(e.differencing, f.seasonLength, &c);
  }
  return 0;
}

// The label of the chosen model: the engine's, with the series and regressor names.
void buildLabel(DiagSessionState& s, HostPool* pool, UcmDiagResult& r) {
  UcmDescription* d = nullptr;
  if (ucmDescriptionFromSpec(pool, &r.chosen->record(), &d) != 0) return;
  auto label = std::make_unique<UcmModelLabel>();
  ucmBuildModelLabel(*d, label.get());
  std::vector<std::u16string> names = {s.seriesName};
  const size_t k = r.names.size() - 1;
  if (k >= 1) names.push_back(r.names[1]);
  if (k >= 2) names.push_back(r.names[k]);
  const std::u16string text =
      ucmExpandModelLabel(*label, names.data(), static_cast<int32_t>(names.size()));
  const size_t length = std::min<size_t>(text.size(), 256);
  r.label.length = static_cast<int16_t>(length);
  std::copy_n(text.data(), length, r.label.text);
}

int32_t modelInfo(DiagSessionState& s, DiagModelInfo* out) {
  UcmDiagResult* r = resultOf(s);
  if (r == nullptr) return kDgsNoResult;
  *out = DiagModelInfo{};
  out->elapsed = r->elapsed;
  out->criterion = r->criterion;
  out->holdout = s.series.holdout;
  out->back = s.settings.back;
  out->label = &r->label;
  out->criterionField = r->criterionCode;
  out->inputs = r->inputsSelected;
  out->events = r->eventsSelected;
  if (r->chosen != nullptr) dgUcmModelCode(r->chosen->model(), 1, 0, 2, out->modelCode);
  return 0;
}

int32_t specXml(DiagSessionState& s, std::u16string_view name, HostPool* pool, char16_t** text,
                int64_t* length) {
  *text = nullptr;
  *length = 0;
  UcmDiagResult* r = resultOf(s);
  if (r == nullptr) return kDgsNoResult;
  const std::u16string_view label(r->label.text, static_cast<size_t>(r->label.length));
  std::vector<std::u16string_view> symbols(r->names.begin(), r->names.end());
  UcmWriterInput input;
  input.model = r->chosen != nullptr ? &r->chosen->model() : nullptr;
  input.symbols = symbols;
  input.kinds = r->kinds;
  const SpecWriterNames names{3, u"ZEBDIAGNOSE", name, label, label};
  const int32_t status =
      dgWriteUcmSpec(pool != nullptr ? pool : s.pool, names, input, text, length);
  return status < 0 ? kDgsOutOfMemory : 0;
}

int32_t familyInfo(DiagSessionState& s, int32_t kind, void* out) {
  UcmDiagResult* r = resultOf(s);
  if (r == nullptr) return kDgsNoResult;
  switch (kind) {
    case 0:
    case 1:
    case 5:
      *static_cast<NamedRecordTable**>(out) =
          r->specTable.rows.pool != nullptr ? &r->specTable.rows : nullptr;
      return 0;
    case 2:
      *static_cast<NamedRecordTable**>(out) = r->eventTable.get();
      return 0;
    case 3:
      *static_cast<NamedRecordTable**>(out) = r->inputTable.get();
      return 0;
    case 8:
      dgPutName(static_cast<DiagCountedName*>(out), u"UCM");
      return 0;
    default:
      return kDgsBadArguments;
  }
}

// The scale the component choice works on. The engine's estimation has absolute limits (the
// smallest profiled scale, the step and convergence tolerances, the variances it counts as
// zero), and on a short series a template with many parameters drives variances down to those
// limits: then the same data in other units keep other components. Dividing the series by a
// measure of its own size makes every decision free of the data's units: the mean absolute
// difference of successive values over the fit span (what a level or slope variance is
// measured against), or without any change the mean absolute value, or 1. The transforms
// except the logit are homogeneous up to a shift the diffuse level absorbs (log(y / c),
// sqrt(y / c), (y / c)^lambda); the logit needs its values in (0, 1) as they are.
double choiceScale(const std::vector<double>& y, int32_t fitLength, int32_t transform) {
  if (transform == kSpecTransformLogit) return 1.0;
  double differences = 0.0;
  double values = 0.0;
  int32_t differenceCount = 0;
  int32_t valueCount = 0;
  double previous = kRtMissing;
  for (int32_t t = 0; t < fitLength; ++t) {
    const double v = y[t];
    if (rtIsMissing(v) || !std::isfinite(v)) continue;
    if (!rtIsMissing(previous)) {
      differences += std::fabs(v - previous);
      ++differenceCount;
    }
    values += std::fabs(v);
    ++valueCount;
    previous = v;
  }
  const double scale = differenceCount > 0 && differences > 0.0 ? differences / differenceCount
                       : valueCount > 0 && values > 0.0          ? values / valueCount
                                                                 : 1.0;
  return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

// The series divided by the scale, each value kept to 40 significant bits. The same data in
// other units differ after the division by a rounding unit or two (c * y is rounded, and so is
// its scale), and on a dozen values the template's likelihood is flat enough that its search
// ends elsewhere for such a difference; 40 bits (a relative 1e-12, far below any data's
// precision) make the divided series the same number for number, except for a value within a
// rounding unit of a 40-bit boundary.
constexpr int kKeptBits = 40;

std::vector<double> divided(const double* values, int32_t n, double scale) {
  std::vector<double> out(values, values + n);
  for (double& v : out) {
    if (rtIsMissing(v) || !std::isfinite(v)) continue;
    int exponent = 0;
    const double fraction = std::frexp(v / scale, &exponent);
    v = std::ldexp(std::nearbyint(std::ldexp(fraction, kKeptBits)), exponent - kKeptBits);
  }
  return out;
}

// The chosen model fitted and scored on the series as it is (the clean series when the final
// fit uses it), so that its estimates and statistic of fit are in the data's units: 0, -1 when
// that fit fails (then the family keeps no model, as when the choice's own final fit fails), or
// -991.
int32_t fitInOwnUnits(HostPool* pool, OptimizerObject* optimizer, UcmTrialData data,
                      const UcmSelectionSettings& settings,
                      const std::vector<UcmRegressorChoice>& candidates,
                      UcmSelectionResult* selection) {
  if (settings.cleanSeries != nullptr) data.y = settings.cleanSeries;
  std::vector<bool> use(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) use[i] = candidates[i].selected;
  UcmCandidateModel model;
  std::vector<int32_t> columns;
  dgUcmBuildModel(settings, selection->decision, candidates, use, &model, &columns);
  UcmTrialFitter fitter(pool, optimizer, data);
  // Of this fit the statistic of fit, its estimates and its success are read, not its standard
  // errors (those of a model with regressors are read by the tables).
  if (candidates.empty()) fitter.setScoring(UcmScoring::kNoEvaluation);
  UcmTrialFit fit;
  if (fitter.fitAndScore(model, columns, settings.statisticCode, settings.alpha, &fit) != 0)
    return kDgsOutOfMemory;
  if (!fit.succeeded()) {
    selection->status = fit.code != 0 ? fit.code : 1;
    return -1;
  }
  selection->status = fit.forecastCode;
  selection->criterion = fit.statistic;
  selection->finalFit = fit;
  return 0;
}

int32_t diagnose(DiagFamilyContext& context, UcmDiagResult& r, const DiagClockStamp& start) {
  DiagSessionState& s = context.session;
  DiagWorkObject scratch(s);
  DiagWorkObject models(s);
  if (scratch.get() == nullptr || models.get() == nullptr) return kDgsOutOfMemory;
  UcmFamilySettings f = dgUcmSettings(s);
  r.criterionCode = f.criterionCode;
  const auto n = static_cast<int32_t>(s.series.n);
  const auto h = static_cast<int32_t>(std::clamp<int64_t>(s.series.holdout, 0, n));
  if (f.templateSeason == 2) {
    f.templateSeason = seasonalByTest(s, scratch.get(), f.seasonLength) ? 1 : 0;
    scratch.get()->empty(scratch.get());
  }
  f.componentTemplate.season.present = f.templateSeason == 1;
  if (context.aborted()) return static_cast<int32_t>(dgAbortStatus(s));

  std::vector<std::vector<double>> columns;
  std::vector<UcmRegressorChoice> candidates;
  std::vector<const DiagVariableEntry*> entries;
  const int32_t judged = judgeRegressors(s, scratch.get(), f, &columns, &candidates, &entries);
  if (judged != 0) return judged;
  scratch.get()->empty(scratch.get());
  if (context.aborted()) return static_cast<int32_t>(dgAbortStatus(s));

  std::vector<double> y(s.series.b.begin(), s.series.b.begin() + n);
  std::fill(y.end() - h, y.end(), kRtMissing);
  UcmTrialData data;
  data.y = y.data();
  data.actual = s.series.a.data();
  data.n = n;
  data.holdout = h;
  for (const std::vector<double>& c : columns) data.columns.push_back(c.data());

  RegressorSelectionSettings rs;
  dgRegressorSettings(s, &rs);
  UcmSelectionSettings settings;
  settings.componentTemplate = f.componentTemplate;
  settings.seasonLength = f.seasonLength;
  settings.slopeAllowed = f.slopeAllowed;
  settings.alpha = f.alpha;
  settings.statisticCode = f.criterionCode;
  settings.transform =
      SpecTransform{rs.transform.code, rs.transform.parameter, rs.transform.option};
  if (s.settings.extremeValueOption == 1) settings.cleanSeries = s.series.a.data();
  // The choice is made on the series in units of its own size (choiceScale); the chosen
  // model's final fit and statistic of fit are those of the series as it is.
  const double scale = choiceScale(y, n - h, settings.transform.code);
  const std::vector<double> scaledY = divided(y.data(), n, scale);
  const std::vector<double> scaledActual = divided(s.series.a.data(), n, scale);
  UcmTrialData scaledData = data;
  scaledData.y = scaledY.data();
  scaledData.actual = scaledActual.data();
  UcmSelectionSettings scaledSettings = settings;
  scaledSettings.finalFitRefitted = scale != 1.0;
  if (settings.cleanSeries != nullptr) scaledSettings.cleanSeries = scaledActual.data();
  settings.minImprovement = rs.improvement;
  settings.eventLimitMode = rs.maxEvents >= 0 ? 2 : 0;
  settings.maxEvents = rs.maxEvents;
  settings.inputLimitMode = rs.maxInputs >= 0 ? 2 : 0;
  settings.maxInputs = rs.maxInputs;
  settings.testMethod = rs.pruningCode;
  settings.regressorAlpha = rs.pruningLevel;
  // Events before inputs unless the stage order puts inputs first (2 A I E, 5 I A E, 6 I E A).
  settings.passOrder = rs.stageOrder == 2 || rs.stageOrder == 5 || rs.stageOrder == 6 ? 2 : 1;

  OptimizerObject* optimizer = acquireOptimizer(s, r);
  if (optimizer == nullptr) return kDgsOutOfMemory;
  UcmSelectionResult selection;
  int32_t chosen = 0;
  {
    // The pools of the fit the selection keeps while it makes others, and of the fits whose
    // evaluation waits until one of them is chosen.
    DiagWorkObject kept(s);
    DiagWorkObject pending(s);
    chosen = dgUcmSelectComponents(models.get(), optimizer, scaledData, scaledSettings, candidates,
                                   &selection, kept.get(), pending.get());
  }
  models.get()->empty(models.get());
  if (chosen == kDgsOutOfMemory) return kDgsOutOfMemory;
  if (chosen == 0 && scale != 1.0) {
    chosen = fitInOwnUnits(models.get(), optimizer, data, settings, candidates, &selection);
    models.get()->empty(models.get());
    if (chosen == kDgsOutOfMemory) return kDgsOutOfMemory;
  }
  r.status = selection.status;
  r.inputsSelected = selection.selectedInputs;
  r.eventsSelected = selection.selectedEvents;
  r.names = {s.seriesName};
  r.kinds = {0};
  if (chosen == 0) {
    r.chosen = std::make_unique<UcmCandidateModel>();
    std::vector<int32_t> used;
    std::vector<bool> use(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
      use[i] = candidates[i].selected;
      if (!use[i]) continue;
      const DiagVariableRecord* v = entries[i]->variable;
      r.names.emplace_back(v != nullptr && v->name != nullptr ? v->name : u"",
                           v != nullptr ? static_cast<size_t>(std::max(v->nameLength, 0)) : 0);
      r.kinds.push_back(candidates[i].event ? 1 : 0);
    }
    dgUcmBuildModel(settings, selection.decision, candidates, use, r.chosen.get(), &used);
    r.criterion = selection.criterion;
    r.finalFit = selection.finalFit;
    buildLabel(s, models.get(), r);
    models.get()->empty(models.get());
    context.family.hasModel = true;
    context.family.criterion = r.criterion;
  }
  if (s.settings.tableLevel != 0) {
    const UcmTableInput in{f, selection, candidates, entries, r.status};
    const bool hasEvents = !s.eventEntries.empty();
    const bool hasInputs = !s.inputs.empty();
    // In order; a table that cannot be written ends the writing with its note.
    if (hasEvents && dgUcmEventSelectRows(s, r, in) != 0) {
      dgTableNote(s, u"UCMEventSelect");
      dgTableNote(s, u"UCM");
    } else if (hasInputs && dgUcmInputSelectRows(s, r, in) != 0) {
      dgTableNote(s, u"UCMInputSelect");
      dgTableNote(s, u"UCM");
    } else if (dgUcmSpecRows(s, r, in) != 0) {
      dgTableNote(s, u"UCMSpec");
      dgTableNote(s, u"UCM");
    }
  }
  r.elapsed = dgElapsed(s, start);
  return 0;
}

}  // namespace

UcmFamilySettings dgUcmSettings(const DiagSessionState& s) {
  const DiagUcmOptions& o = s.ucmOptions;
  UcmFamilySettings f;
  f.seasonLength = static_cast<int32_t>(std::max<int64_t>(1, s.series.season));
  int32_t season = 0;
  if (!(f.seasonLength == 1 && s.settings.seasonality > 1))
    season = o.automaticSeason != 0 ? 2 : o.season != 0 ? 1 : 0;
  if (f.seasonLength < 2) season = 0;
  int32_t cycles = season == 0 && o.cycles != 0 ? 2 : 0;
  bool irregular = o.irregular != 0;
  bool level = o.level != 0;
  bool slope = o.slope != 0;
  bool autoreg = o.autoregression != 0;
  bool depLag = o.dependentLag != 0;
  if (slope || cycles > 0) level = true;
  if (!irregular && !level && !slope && season == 0 && cycles == 0 && !autoreg) {
    irregular = level = slope = true;
    season = f.seasonLength > 1 ? 2 : 0;
    cycles = season == 0 ? 2 : 0;
    autoreg = depLag = false;
  }
  UcmComponentSet& t = f.componentTemplate;
  t.seasonLength = f.seasonLength;
  t.irregular.present = irregular;
  t.level.present = level;
  t.slope.present = slope;
  t.season.present = season == 1;
  t.cycles[0].present = t.cycles[1].present = cycles == 2;
  t.autoreg.present = autoreg;
  t.depLag = depLag;
  f.templateSeason = season;
  f.templateCycles = cycles;
  f.slopeAllowed = s.series.n > s.settings.shortSeriesLimit;
  // The level of the component tests is the block's first value, 0 unless the caller sets it:
  // at 0 only a p-value of exactly 0 is significant, so every variance is fixed at zero or
  // dropped. A value that is not a level (missing, negative, above 1) counts as unset.
  double alpha = 0.0;
  std::memcpy(&alpha, &o.value0, sizeof(alpha));
  f.alpha = !rtIsMissing(alpha) && alpha >= 0.0 && alpha <= 1.0 ? alpha : 0.0;
  f.criterionCode = s.settings.criterionCode > 0 ? s.settings.criterionCode : 3;
  return f;
}

UcmDiagResult::~UcmDiagResult() { releaseOptimizer(); }

void UcmDiagResult::releaseOptimizer() {
  if (optimizer == nullptr) return;
  if (service != nullptr) {
    service->destroyOptimizer(service, optimizer);
    service->release(service);
    service = nullptr;
  } else if (session != nullptr) {
    dgReleaseOptimizer(*session, optimizer);
  }
  optimizer = nullptr;
}

int32_t dgDiagnoseUcmFamily(DiagFamilyContext& context) {
  DiagSessionState& s = context.session;
  const DiagClockStamp start = dgClockNow(s);
  DiagFamilyResult& family = context.family;
  family.tried = true;
  family.hasModel = false;
  family.criterion = kRtMissing;
  try {
    family.object.reset();
    auto result = std::make_unique<UcmDiagResult>();
    result->session = &s;
    UcmDiagResult& r = *result;
    family.object = std::move(result);
    const int32_t status = diagnose(context, r, start);
    if (status != 0) {
      r.status = status;
      family.hasModel = false;
      r.chosen.reset();
    }
    return status;
  } catch (const std::bad_alloc&) {
    family.hasModel = false;
    return kDgsOutOfMemory;
  }
}

const DiagFamilyQueries kDgUcmQueries = {modelInfo, specXml, familyInfo};

void dgUcmReleaseOptimizer(DiagSessionState& s) {
  if (UcmDiagResult* r = resultOf(s); r != nullptr) r->releaseOptimizer();
}
