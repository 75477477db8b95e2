// The ARIMA-with-regressors family diagnosis as a task of the session: a regression with ARIMA
// errors, whose events and inputs are chosen first and whose noise series then gets its
// differencing and orders; the proposal, its tables (FinalREGARSpec, the selection tables,
// REGAROrderSelect, Outliers, Timing, and the session's REGARADF tables) and the queries.

#include "diagnose/family_arima_result.h"
#include "diagnose/family_tasks.h"
#include "diagnose/unit_root_rows.h"

namespace {

void writeTables(DiagSessionState& s, ArimaDiagResult* r) {
  const ArimaFamilyOutcome& run = r->run;
  const int32_t level = s.settings.tableLevel;
  if (level == 0) return;
  UnitRootRequest& request = r->run.unitRoot;
  const bool tested = request.decisions[0] != nullptr;
  if (level == 2) {
    NamedRecordTable* dfTest = dgSessionTable(s, kDgResultRegarDfTest);
    NamedRecordTable* joint = dgSessionTable(s, kDgResultRegarJointTest);
    if (dfTest == nullptr || joint == nullptr ||
        (tested && dgUnitRootDetailRows(s, dfTest, joint, request) != 0))
      dgTableNote(s, u"REGARADFDetails");
    if (run.searched && run.selection.status == 1)
      dgArimaOrderRows(s, r, run.candidate.search.method);
  }
  NamedRecordTable* summary = dgSessionTable(s, kDgResultRegarAdfSummary);
  if (summary == nullptr || (tested && dgUnitRootSummaryRows(s, summary, request, 1) != 0))
    dgTableNote(s, u"REGARADFSummary");
  const bool regressors = !s.inputs.empty() || !s.eventEntries.empty();
  if (!run.hasModel || !regressors) return;
  dgArimaSelectionRows(s, r);
  const RegressorSelection& sel = run.regressors;
  ArimaSpecRowValues v;
  v.status = dgFailureReasonText(
      dgsFailureStatus(r->outliers > 0 ? run.regressorOutlierFlags : run.regressorFlags));
  v.transformCode = run.candidate.search.transform.code;
  v.noIntercept = sel.noIntercept;
  v.criterionCode = s.settings.criterionCode;
  v.p = sel.p;
  v.q = sel.q;
  v.seasonalP = sel.arima.seasonalP;
  v.seasonalQ = sel.arima.seasonalQ;
  v.d = run.candidate.d;
  v.seasonalD = run.candidate.seasonalD;
  v.inputs = r->inputs;
  v.events = r->events;
  v.outliers = r->outliers;
  v.criterion = run.criterion;
  dgArimaSpecRowInto(s, &r->finalRows, u"FinalREGARSpec", v);
}

}  // namespace

int32_t dgDiagnoseArimaxFamily(DiagFamilyContext& context) {
  return dgArimaFamilyTask(context, kRegArimaFamily, dgRegArimaFamilyRun, writeTables);
}

const DiagFamilyQueries kDgArimaxQueries = dgArimaQueriesOf<kDgSlotArimax>();
