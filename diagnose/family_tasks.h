// The entries of the family diagnoses: the task body each family runs on the session's thread
// pool (or inline), and the three queries the session dispatches by family bit (model
// information, the chosen model as XML text, the family's tables and names). Each family
// lives in its own file (family_idm.cpp, family_esm.cpp, family_arima.cpp, family_arimax.cpp,
// family_ucm.cpp, family_stationarity.cpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "diagnose/diag_abi.h"
#include "diagnose/session_state.h"

// A family's queries. specXml writes the chosen model's document into `pool`; familyInfo
// kinds 0, 1 and 5 give the main table (a NamedRecordTable*, null when not made) in *out,
// 8 the model's name (DiagCountedName), other kinds a further table or -992.
// All give 0, -994 without a result object, -992 for an unknown kind, -991 when the writer
// fails; a positive familyInfo result marks an entry the family does not have.
struct DiagFamilyQueries {
  int32_t (*modelInfo)(DiagSessionState& s, DiagModelInfo* out);
  int32_t (*specXml)(DiagSessionState& s, std::u16string_view name, HostPool* pool, char16_t** text,
                     int64_t* length);
  int32_t (*familyInfo)(DiagSessionState& s, int32_t kind, void* out);
};

// Intermittent demand: run by the driver itself, before every other family.
int32_t dgDiagnoseIdm(DiagSessionState& s);
extern const DiagFamilyQueries kDgIdmQueries;

// Exponential smoothing (task type 1); the pre-run selects early (parallel flag 1 lets its
// candidates run on the pool) and the cleaning of extreme values reads its choice.
int32_t dgDiagnoseEsmFamily(DiagFamilyContext& context);
int32_t dgEsmPreselect(DiagSessionState& s, int32_t parallel);
int32_t dgCleanExtremes(DiagSessionState& s);
extern const DiagFamilyQueries kDgEsmQueries;

// ARIMA (task type 2).
int32_t dgDiagnoseArimaFamily(DiagFamilyContext& context);
extern const DiagFamilyQueries kDgArimaQueries;

// ARIMA with regressors (task type 3).
int32_t dgDiagnoseArimaxFamily(DiagFamilyContext& context);
extern const DiagFamilyQueries kDgArimaxQueries;

// UCM (task type 4).
int32_t dgDiagnoseUcmFamily(DiagFamilyContext& context);
extern const DiagFamilyQueries kDgUcmQueries;
// Releases the UCM family's optimizer instance (at reset and close).
void dgUcmReleaseOptimizer(DiagSessionState& s);

// Stationarity tests (task type 5): the unit-root tables of the session.
int32_t dgDiagnoseStationarity(DiagFamilyContext& context);
