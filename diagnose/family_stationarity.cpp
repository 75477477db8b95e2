// The stationarity tests family: the unit-root tests of the session's series.
#include "diagnose/family_tasks.h"

int32_t dgDiagnoseStationarity(DiagFamilyContext&) { return 0; }
