// The exponential smoothing family diagnosis.
#include "diagnose/family_tasks.h"

int32_t dgDiagnoseEsmFamily(DiagFamilyContext&) { return 0; }
int32_t dgEsmPreselect(DiagSessionState&, int32_t) { return 0; }
int32_t dgCleanExtremes(DiagSessionState&) { return 0; }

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

const DiagFamilyQueries kDgEsmQueries = {noModelInfo, noSpecXml, noFamilyInfo};
