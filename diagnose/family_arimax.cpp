// The ARIMA-with-regressors family diagnosis as a task of the session: a regression with ARIMA
// errors, whose events and inputs are chosen first and whose noise series then gets its
// differencing and orders; the proposal, its tables (FinalREGARSpec, the selection tables,
// REGAROrderSelect, Outliers, Timing, and the session's REGARADF tables) and the queries.
#include <new>

#include "diagnose/family_arima_result.h"
#include "diagnose/family_tasks.h"
#include "diagnose/settings_builders.h"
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
  DiagSessionState& s = context.session;
  DiagFamilyResult& family = context.family;
  const DiagClockStamp start = dgClockNow(s);
  family.tried = true;
  family.hasModel = false;
  family.criterion = kRtMissing;
  auto* r = new (std::nothrow) ArimaDiagResult(kRegArimaFamily);
  if (r == nullptr) return kDgsOutOfMemory;
  family.object.reset(r);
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
    const int32_t status = dgRegArimaFamilyRun(first.get(), second.get(), settings, data, &r->run);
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
  return dgArimaResultModelInfo(s, kDgSlotArimax, out);
}
int32_t specXml(DiagSessionState& s, std::u16string_view name, HostPool* pool, char16_t** text,
                int64_t* length) {
  return dgArimaResultSpecXml(s, kDgSlotArimax, name, pool, text, length);
}
int32_t familyInfo(DiagSessionState& s, int32_t kind, void* out) {
  // The regression family never makes an initial specification table: kind 0 stays empty.
  return dgArimaResultFamilyInfo(s, kDgSlotArimax, kind, out);
}
}  // namespace

const DiagFamilyQueries kDgArimaxQueries = {modelInfo, specXml, familyInfo};
