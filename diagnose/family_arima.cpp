// The ARIMA family diagnosis as a task of the session: the differencing from unit-root tests,
// the orders and outliers from the order selection, then the events and inputs selected on
// that model; the proposal, its tables (ARIMASpec, FinalARIMASpec, the selection tables,
// OrderSelect, Outliers, Timing) and the session's queries.

#include "diagnose/family_arima_result.h"
#include "diagnose/family_tasks.h"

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
  return dgArimaFamilyTask(context, kArimaFamily, dgArimaFamilyRun, writeTables);
}

const DiagFamilyQueries kDgArimaQueries = dgArimaQueriesOf<kDgSlotArima>();
