// The ARIMA family diagnosis. Until it is built the family reports no result: its task
// leaves the family untried and its queries give -994.
#include "diagnose/family_tasks.h"

int32_t dgDiagnoseArimaFamily(DiagFamilyContext&) { return 0; }

namespace {
int32_t noModelInfo(DiagSessionState&, DiagModelInfo*) { return kDgsNoResult; }
int32_t noSpecXml(DiagSessionState&, std::u16string_view, HostPool*, char16_t** text,
                  int64_t* length) {
  *text = nullptr;
  *length = 0;
  return kDgsNoResult;
}
int32_t noFamilyInfo(DiagSessionState&, int32_t, void*) { return kDgsNoResult; }
}  // namespace

const DiagFamilyQueries kDgArimaQueries = {noModelInfo, noSpecXml, noFamilyInfo};
