// The intermittent-demand family: the demand analysis decides whether the series is
// intermittent (median interval between demands at or above the threshold, more than one
// demand); an intermittent series gets Croston's method and the average-demand method fitted
// by the intermittent-demand engine, and the chosen method becomes the family's IDMSpec.
#include <algorithm>
#include <cstddef>
#include <new>

#include "diagnose/family_labels.h"
#include "diagnose/family_tasks.h"
#include "diagnose/model_codes.h"
#include "diagnose/result_rows.h"
#include "diagnose/spec_writer_esm.h"
#include "engines/idm/demand_series.h"
#include "engines/idm/idm_options.h"
#include "engines/idm/idm_spec_rules.h"
#include "engines/idm/idm_state.h"
#include "runtime/missing.h"

namespace {

struct IdmSpecRow {
  DiagCountedName series;
  uint8_t pad66[2];
  DiagTextField<16> status;
  DiagTextField<8> transform;
  DiagTextField<8> component;
  DiagTextField<8> parameter;
  DiagTextField<12> model;
  DiagTextField<10> statistic;
  double value;
};
static_assert(sizeof(IdmSpecRow) == 224);

constexpr RtRecordField kIdmSpecFields[] = {
    {"SERIES", kRtFieldName, dgFieldOffset(offsetof(IdmSpecRow, series)), 0},
    {"STATUS", kRtFieldText, dgFieldOffset(offsetof(IdmSpecRow, status)), 16},
    {"TRANSFORM", kRtFieldText, dgFieldOffset(offsetof(IdmSpecRow, transform)), 8},
    {"COMPONENT", kRtFieldText, dgFieldOffset(offsetof(IdmSpecRow, component)), 8},
    {"PARAMETER", kRtFieldText, dgFieldOffset(offsetof(IdmSpecRow, parameter)), 8},
    {"MODEL", kRtFieldText, dgFieldOffset(offsetof(IdmSpecRow, model)), 12},
    {"STATISTIC", kRtFieldText, dgFieldOffset(offsetof(IdmSpecRow, statistic)), 10},
    {"VALUE", kRtFieldDouble, dgFieldOffset(offsetof(IdmSpecRow, value)), 0},
};
const RtRecordLayout kIdmSpecLayout = dgLayoutOf(kIdmSpecFields);

struct IdmDiagResult : DiagFamilyOutcome {
  IdmModel spec{};
  double base = kRtMissing;
  double statistic = kRtMissing;
  double croston = kRtMissing;
  double average = kRtMissing;
  int32_t analysisStatus = 0;
  int32_t fitStatus = 0;
  std::u16string label;
  bool intermittent = false;
  DiagResultTable table;
};

std::u16string_view idmStatusText(int32_t status) {
  switch (status) {
    case 0:
      return u"OK";
    case -1:
      return u"Lack of Memory";
    case -21:
      return u"Extreme Value";
    case -22:
      return u"No Demand";
    case -24:
      return u"Negative Demand";
    case -30:
      return u"Error Transform";
    case -99:
      return u"Bad Arguments";
    default:
      return u"Model Not Fit";
  }
}

std::u16string_view methodLabel(int32_t method) {
  if (method == kIdmCroston) return u"Croston's Method";
  if (method == kIdmAdem) return u"Average Demand Method";
  return u"Intermittent Demand Model";
}

std::u16string_view statisticName(int32_t code) {
  const char16_t* name = nullptr;
  const int32_t length = dgStatisticName(code, &name);
  return length > 0 ? std::u16string_view(name, static_cast<size_t>(length)) : u"UNKNOWN";
}

// Owns what one run of the engine pieces makes.
struct IdmRun {
  DemandSeries* demand = nullptr;
  IdmState* state = nullptr;
  ~IdmRun() {
    idmStateFree(&state);
    idmDemandFree(&demand);
  }
};

void addRows(DiagSessionState& s, IdmDiagResult& r) {
  const int32_t method = s.idmOptions.method;
  const int32_t infoStatus = r.analysisStatus < 0 ? r.analysisStatus : r.fitStatus;
  struct Info {
    int32_t status;
    int32_t length;
    char16_t text[20];
  } info{};
  info.status = infoStatus;
  const std::u16string_view text = idmStatusText(infoStatus);
  info.length = static_cast<int32_t>(std::min<size_t>(text.size(), 20));
  std::copy_n(text.begin(), info.length, info.text);
  if (dgTableCreate(s, &r.table.rows, u"IDMSpec", sizeof(IdmSpecRow), &kIdmSpecLayout) != 0 ||
      dgTableAddNamed(&r.table, u"IDMINFO", -1, &info, sizeof info) != 0) {
    dgTableNote(s, u"IDM");
    return;
  }
  if (infoStatus < 0) return;
  struct Component {
    const EsmModel* model;
    std::u16string_view name;
    double value;
    bool wanted;
  };
  const Component components[] = {
      {&r.spec.interval, u"INTERVAL", r.croston, method != kIdmAdem},
      {&r.spec.size, u"SIZE", kRtMissing, method != kIdmAdem},
      {&r.spec.adem, u"AVERAGE", r.average, method != kIdmCroston},
  };
  for (const Component& c : components) {
    if (!c.wanted || c.model->modelCode < 0) continue;
    const int32_t code = c.model->modelCode;
    const int32_t parameters = code == 3 ? 3 : code == 2 ? 2 : 1;
    constexpr std::u16string_view kParameters[] = {u"LEVEL", u"TREND", u"DAMP"};
    for (int32_t k = 0; k < parameters; ++k) {
      IdmSpecRow row{};
      row.series = s.variableName;
      dgPutText(&row.status, idmStatusText(infoStatus));
      dgPutText(&row.transform, dgTransformName(c.model->transformCode));
      dgPutText(&row.component, c.name);
      dgPutText(&row.parameter, kParameters[k]);
      dgPutText(&row.model, dgEsmModelName(code));
      dgPutText(&row.statistic, statisticName(c.model->selectionCode));
      row.value = c.value;
      if (rtTableAddRow(&r.table.rows, &row, 0) != 0) {
        dgTableNote(s, u"IDM");
        return;
      }
    }
  }
}

// Fills the chosen component from the state: model, transform, criterion code.
void takeComponent(const IdmComponent& c, int32_t criterion, EsmModel* model) {
  if (c.fitCount <= 0) {
    model->modelCode = -1;
    return;
  }
  model->modelCode = c.chosenModel;
  model->transformCode = c.chosenTransform;
  model->selectionCode = criterion;
}

int32_t analyseAndFit(DiagSessionState& s, IdmDiagResult& r, DiagFamilyResult& family) {
  DiagPreparedSeries& p = s.series;
  DiagWorkObject work(s);
  if (work.get() == nullptr) return kDgsOutOfMemory;
  IdmRun run;
  const char16_t alignment =
      s.settings.demandOption != 0 ? static_cast<char16_t>(s.settings.demandOption) : u'B';
  const auto engineFailure = [&](int32_t status) {
    r.analysisStatus = status;
    return status == -1 ? kDgsOutOfMemory : -1;
  };
  int32_t status = idmDemandCreate(&s.interval, alignment,
                                   static_cast<int32_t>(s.settings.seasonality), &run.demand);
  if (status != 0) return engineFailure(status);
  int64_t h = 0;
  for (int64_t i = 0; i < p.n; ++i)
    if (!rtIsMissing(p.a[static_cast<size_t>(i)])) h = i + 1;
  if (h == 0 || h - p.holdout - s.settings.back <= 0) return 0;
  status = idmDemandAnalyse(run.demand, h, p.a.data(), p.timeIds, nullptr, s.idmOptions.baseDemand,
                            p.holdout, 0);
  // A span without a single demand (all zeros) has fewer than two demands, so it is not
  // intermittent: the other families diagnose it rather than the whole diagnosis failing.
  if (status == kIdmDemandNone) {
    r.analysisStatus = status;
    return 0;
  }
  if (status < 0) return engineFailure(status);
  r.base = run.demand->base;
  s.summary.baseDemand = r.base;
  idmDemandMeasure(run.demand, kIdmSpanFitHoldout, &r.statistic);
  s.summary.intermittency = r.statistic;
  if (rtIsMissing(r.statistic) || r.statistic < s.idmOptions.intermittencyThreshold ||
      run.demand->demands <= 1)
    return 0;
  r.intermittent = true;

  status = idmStateCreate(work.get(), &run.state);
  if (status != 0) return engineFailure(status);
  IdmModel spec{};
  idmSpecInit(&spec);
  spec.specified = 1;
  spec.modelCode = s.idmOptions.method;
  spec.selectionCode = s.settings.criterionCode;
  for (EsmModel* c : {&spec.interval, &spec.size, &spec.adem}) {
    if (c->modelCode == 0) c->modelCode = kIdmBestN;
    c->backTransform = s.transformOptions.forecastOption;
    c->selectionCode = s.settings.criterionCode;
  }
  status = idmStateSetSpec(run.state, &spec, 1);
  if (status == 0)
    status = idmDemandTransform(run.demand, spec.interval.transformCode,
                                spec.interval.transformParameter, spec.size.transformCode,
                                spec.size.transformParameter, spec.adem.transformCode,
                                spec.adem.transformParameter);
  if (status == 0) {
    idmDemandSeasonStats(run.demand, kIdmSpanFitHoldout, 1);
    status = idmStateSetDemand(run.state, run.demand);
  }
  if (status != 0) return engineFailure(status);
  r.fitStatus = idmFitSelect(run.state, s.settings.significance);
  IdmState& st = *run.state;
  const bool interval = st.interval.fitCount > 0, size = st.size.fitCount > 0,
             adem = st.rate.fitCount > 0;
  int32_t method = s.idmOptions.method;
  if (method == kIdmBest) {
    if (interval && size)
      method = adem ? kIdmBest : kIdmCroston;
    else if (interval || size || adem)
      method = kIdmAdem;
    else
      return kDgsNoUsableMethod;
    if (method == kIdmAdem && !adem) return kDgsNoUsableMethod;
  } else if ((method == kIdmCroston && !(interval && size)) || (method == kIdmAdem && !adem)) {
    return kDgsNoUsableMethod;
  }
  r.spec = st.spec;
  r.spec.modelCode = method;
  r.spec.selectionCode = s.settings.criterionCode;
  takeComponent(st.interval, s.settings.criterionCode, &r.spec.interval);
  takeComponent(st.size, s.settings.criterionCode, &r.spec.size);
  takeComponent(st.rate, s.settings.criterionCode, &r.spec.adem);
  if (method == kIdmAdem) r.spec.interval.modelCode = r.spec.size.modelCode = -1;
  if (method == kIdmCroston) r.spec.adem.modelCode = -1;
  r.croston = st.crostonStatistic;
  r.average = st.ademStatistic;
  r.label = std::u16string(methodLabel(method));
  family.hasModel = true;
  if (method == kIdmCroston)
    family.criterion = r.croston;
  else if (method == kIdmAdem)
    family.criterion = r.average;
  else if (rtIsMissing(r.croston))
    family.criterion = r.average;
  else if (rtIsMissing(r.average))
    family.criterion = r.croston;
  else
    family.criterion = std::min(r.croston, r.average);
  return 0;
}

IdmDiagResult* resultOf(DiagSessionState& s) {
  return dynamic_cast<IdmDiagResult*>(s.families[kDgSlotIdm].object.get());
}

int32_t idmModelInfo(DiagSessionState& s, DiagModelInfo* out) {
  IdmDiagResult* r = resultOf(s);
  if (r == nullptr) return kDgsNoResult;
  const DiagFamilyResult& f = s.families[kDgSlotIdm];
  out->elapsed = 0.0;
  out->criterion = f.criterion;
  out->holdout = s.series.holdout;
  out->back = s.settings.back;
  out->criterionField = r->spec.selectionCode;
  if (f.hasModel) dgIdmModelCode(1, 0, 2, out->modelCode);
  return 0;
}

int32_t idmSpecXml(DiagSessionState& s, std::u16string_view name, HostPool* pool, char16_t** text,
                   int64_t* length) {
  IdmDiagResult* r = resultOf(s);
  if (r == nullptr) return kDgsNoResult;
  SpecWriterNames names;
  names.modelType = 5;
  names.source = u"ZEBDIAGNOSE";
  names.name = name;
  names.systemLabel = r->label;
  return dgWriteIdmSpec(pool, names, r->spec, r->base, text, length) == 0 ? 0 : kDgsOutOfMemory;
}

int32_t idmFamilyInfo(DiagSessionState& s, int32_t kind, void* out) {
  IdmDiagResult* r = resultOf(s);
  if (r == nullptr) return kDgsNoResult;
  if (kind == 0 || kind == 1 || kind == 5) {
    NamedRecordTable* table = r->table.rows.pool != nullptr ? &r->table.rows : nullptr;
    *static_cast<NamedRecordTable**>(out) = table;
    return 0;
  }
  if (kind == 8) {
    const int32_t method = r->spec.modelCode;
    dgPutName(static_cast<DiagCountedName*>(out), method == kIdmCroston ? u"IDM_CROSTON"
                                                  : method == kIdmAdem  ? u"IDM_ADEM"
                                                                        : u"IDM");
    return 0;
  }
  return kDgsBadArguments;
}

}  // namespace

int32_t dgDiagnoseIdm(DiagSessionState& s) {
  DiagFamilyResult& family = s.families[kDgSlotIdm];
  family.tried = true;
  family.hasModel = false;
  auto result = std::unique_ptr<IdmDiagResult>(new (std::nothrow) IdmDiagResult);
  if (result == nullptr) return kDgsOutOfMemory;
  IdmDiagResult& r = *result;
  family.object = std::move(result);
  const int32_t status = analyseAndFit(s, r, family);
  if (status == 0 && r.intermittent && s.settings.tableLevel != 0) addRows(s, r);
  if (status < 0) family.object.reset();
  family.status = status;
  return status;
}

const DiagFamilyQueries kDgIdmQueries = {idmModelInfo, idmSpecXml, idmFamilyInfo};
