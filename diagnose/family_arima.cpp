// The ARIMA family diagnosis as a task of the session: the differencing from unit-root tests,
// the orders and outliers from the order selection, then the events and inputs selected on
// that model; the proposal, its tables (ARIMASpec, FinalARIMASpec, the selection tables,
// OrderSelect, Outliers, Timing) and the session's queries.
#include <new>

#include "diagnose/family_arima_result.h"
#include "diagnose/family_tasks.h"
#include "diagnose/settings_builders.h"

namespace {

// The specification row of the model the order search chose, before its outlier step.
ArimaSpecRowValues searchRow(const DiagSessionState& s, const ArimaFamilyOutcome& run) {
  ArimaSpecRowValues v;
  v.status = dgFailureReasonText(dgsFailureStatus(run.searchFlags));
  v.transformCode = run.candidate.search.transform.code;
  v.noIntercept = run.choice.noIntercept;
  v.criterionCode = s.settings.criterionCode;
  v.p = run.selection.p;
  v.q = run.selection.q;
  v.seasonalP = run.choice.seasonalP;
  v.seasonalQ = run.choice.seasonalQ;
  v.d = run.candidate.d;
  v.seasonalD = run.candidate.seasonalD;
  v.criterion = run.choice.statisticOfFit;
  return v;
}

void writeTables(DiagSessionState& s, ArimaDiagResult* r) {
  const ArimaFamilyOutcome& run = r->run;
  const int32_t level = s.settings.tableLevel;
  if (level == 0 || !run.searched) return;
  if (level == 2 && run.selection.status == 1) dgArimaOrderRows(s, r, run.candidate.search.method);
  dgArimaSpecRowInto(s, &r->specRows, r->kind.specTable, searchRow(s, run));
  if (run.searchStatus != 0) return;
  const bool regressors = !s.inputs.empty() || !s.eventEntries.empty();
  if (!regressors && run.choice.outliers.count() > 0) {
    ArimaSpecRowValues v = searchRow(s, run);
    v.status = dgFailureReasonText(dgsFailureStatus(run.outlierFlags));
    v.p = run.selection.finalP;
    v.q = run.selection.finalQ;
    v.outliers = run.choice.outliers.count();
    v.criterion = run.choice.finalStatisticOfFit;
    dgArimaSpecRowInto(s, &r->finalRows, r->kind.finalTable, v);
  }
  if (regressors && run.regressorsRun && run.regressorStatus == 0) {
    dgArimaSelectionRows(s, r);
    const RegressorSelection& sel = run.regressors;
    ArimaSpecRowValues v = searchRow(s, run);
    v.status = dgFailureReasonText(dgsFailureStatus(run.regressorOutlierFlags));
    v.noIntercept = sel.noIntercept;
    v.p = sel.p;
    v.q = sel.q;
    v.seasonalP = sel.arima.seasonalP;
    v.seasonalQ = sel.arima.seasonalQ;
    v.inputs = r->inputs;
    v.events = r->events;
    v.outliers = r->outliers;
    v.criterion = run.criterion;
    dgArimaSpecRowInto(s, &r->finalRows, r->kind.finalTable, v);
  }
}

}  // namespace

int32_t dgDiagnoseArimaFamily(DiagFamilyContext& context) {
  DiagSessionState& s = context.session;
  DiagFamilyResult& family = context.family;
  const DiagClockStamp start = dgClockNow(s);
  family.tried = true;
  family.hasModel = false;
  family.criterion = kRtMissing;
  auto* r = new (std::nothrow) ArimaDiagResult(kArimaFamily);
  if (r == nullptr) return kDgsOutOfMemory;
  family.object.reset(r);
  // Every way out returns the work objects and records the task's time.
  struct Elapsed {
    DiagSessionState& s;
    DiagClockStamp start;
    ArimaDiagResult* r;
    ~Elapsed() { r->elapsed = dgElapsed(s, start); }
  } elapsed{s, start, r};
  DiagWorkObject first(s), second(s);
  if (first.get() == nullptr || second.get() == nullptr) return kDgsOutOfMemory;
  try {
    const ArimaFamilySettings settings = dgArimaFamilySettings(s);
    FitSpan span{};
    dgOptimizerDefaults(s, &r->estimation, &span);
    const ArimaFamilyData data = dgArimaFamilyData(s);
    const int32_t status = dgArimaFamilyRun(first.get(), second.get(), settings, data, &r->run);
    if (status <= kDgsFatal) return status;
    if (r->run.hasModel) {
      const int32_t kept = dgArimaKeepProposal(s, family, r);
      if (kept != 0) return kept;
    }
    writeTables(s, r);
  } catch (const std::bad_alloc&) {
    return kDgsOutOfMemory;
  }
  return 0;
}

namespace {
int32_t modelInfo(DiagSessionState& s, DiagModelInfo* out) {
  return dgArimaResultModelInfo(s, kDgSlotArima, out);
}
int32_t specXml(DiagSessionState& s, std::u16string_view name, HostPool* pool, char16_t** text,
                int64_t* length) {
  return dgArimaResultSpecXml(s, kDgSlotArima, name, pool, text, length);
}
int32_t familyInfo(DiagSessionState& s, int32_t kind, void* out) {
  return dgArimaResultFamilyInfo(s, kDgSlotArima, kind, out);
}
}  // namespace

const DiagFamilyQueries kDgArimaQueries = {modelInfo, specXml, familyInfo};
