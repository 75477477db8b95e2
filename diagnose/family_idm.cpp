// The intermittent-demand family diagnosis.
#include "diagnose/family_tasks.h"

int32_t dgDiagnoseIdm(DiagSessionState&) { return 0; }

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

const DiagFamilyQueries kDgIdmQueries = {noModelInfo, noSpecXml, noFamilyInfo};
