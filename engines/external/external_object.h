// The external-model object: a framework model object for forecasts made outside the system.
// The caller adds the dependent (kMoRoleDependent) and the handed-in series as role-3 variables
// under the names ":PREDICT:", ":STD:", ":LOWER:", ":UPPER:" and ":ERROR:", sets the window
// options (48 to 51), prepares (12: the series copied, the spans worked out), fits (13: the
// EXTSpec's error model estimated from the errors of the fit span) and forecasts (14: the
// predictions as given with the error model's standard errors and limits); then reads result
// series (15, 16: 0 predicted, 1 errors, 2 standard errors, 3 upper, 4 lower), the parameter
// table (18), the model record (option 100) and the criteria (options 31 and 32).
#pragma once

#include <cstdint>
#include <vector>

#include "engines/external/error_models.h"
#include "engines/external/external_model_record.h"
#include "framework/model_object.h"
#include "framework/output_names.h"
#include "spec/ext_spec.h"
#include "tidemark/host/abi.h"

inline constexpr const char* kExtSourceObject = "vxlatticeobj";
inline constexpr const char* kExtSourceExtension = "vxlattice";

// Prepare's status when the holdout did not fit in the data and was dropped (option 49 then
// reads 0).
inline constexpr int32_t kExtHoldoutDropped = 3;
// The detail code (option 21) of a prepare or fit that found no usable predictions or too few
// errors for the error model.
inline constexpr int32_t kExtDetailNoPredictions = -10;

// What a prepare builds: the window's series and, after the run, the result series.
struct ExtRun {
  std::vector<double> actual, predicted, stdErrors, lower, upper, errors;  // handed in
  std::vector<double> results[kMoResultSeriesCount];  // predicted, errors, se, upper, lower
  ExtErrorFit fit;
};

// The engine data of an external-model object (zero-filled from the extension pool).
struct ExtObjectData {
  HostLock* engineLock;
  ExtSpecRecord* spec;  // the object's copy of its EXTSpec
  ExtRun* run;
  int64_t n;        // the data end: the window less the lead
  int64_t fitEnd;   // the fit span [0, fitEnd)
  int64_t spanEnd;  // the window: data and lead
  ExtModelRecord record;
  MoEstimateTable rows;
};

ExtObjectData* extObjectData(ModelObject* object);
int32_t extDeclareDependent(ModelObject* object);
void extInstallOperations(ModelOperationTable* table);

extern "C" {
int32_t extObjReset(ModelObject* object);
int32_t extObjSetOption(ModelObject* object, int32_t code, const void* value);
int32_t extObjGetOption(ModelObject* object, int32_t code, void* result);
int32_t extObjPrepare(ModelObject* object, int32_t mode);
int32_t extObjFit(ModelObject* object);
int32_t extObjForecast(ModelObject* object);
int32_t extObjGetSeries(ModelObject* object, int32_t type, MoSeriesWindow* window);
int32_t extObjEstimates(ModelObject* object, MoEstimateTable* out);
int32_t extDestroyObject(void* object, int64_t a, int64_t b, int64_t c);
}
