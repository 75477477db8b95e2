// The stationarity tests family: the unit-root tests of the session's series (simple and
// seasonal Dickey-Fuller tests, the double-root test) reported in ADFSummary and, at table
// level 2, in DFTest and JointTest.
#include "diagnose/family_tasks.h"
#include "diagnose/result_rows.h"
#include "diagnose/settings_builders.h"
#include "diagnose/unit_root_rows.h"

int32_t dgDiagnoseStationarity(DiagFamilyContext& context) {
  DiagSessionState& s = context.session;
  DiagWorkObject work(s);
  if (work.get() == nullptr) return kDgsOutOfMemory;
  UnitRootRequest& request = s.unitRoot;
  dgUnitRootSettings(s, &request.settings);
  dgsUpdateUnitRootSettings(&request.settings, &request.settings, &s.transform);
  const int32_t status =
      dgsUnitRootTest(work.get(), s.series.c.data(), s.series.b.data(), &request);
  if (status < -500) return status;
  if (s.settings.tableLevel == 0) return 0;
  const bool values = dgMarkEmptyTests(s, request);
  if (s.settings.tableLevel == 2 && values &&
      dgUnitRootDetailRows(s, dgSessionTable(s, kDgResultDfTest),
                           dgSessionTable(s, kDgResultJointTest), request) != 0)
    dgTableNote(s, u"ADFDetails");
  if (dgUnitRootSummaryRows(s, dgSessionTable(s, kDgResultAdfSummary), request, 0) != 0)
    dgTableNote(s, u"ADFSummary");
  return 0;
}
