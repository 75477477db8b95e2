// The intermittent demand model object: a framework model object whose engine data is an
// IdmObjectData record, with the engine's operations in its table. A caller adds and fills the
// dependent, sets options (the engine's: 105 base, 106 intermittency threshold, 108 method
// choice), prepares (12: demand analysis, fitting state, method choice and fit), fits (13),
// forecasts (14), then reads result series (16), the weight rows (18), the result cursor (19)
// and the statistics of fit (25).
#pragma once

#include <cstdint>
#include <vector>

#include "engines/idm/demand_series.h"
#include "engines/idm/idm_options.h"
#include "engines/idm/idm_state.h"
#include "framework/model_object.h"
#include "framework/output_names.h"
#include "interval/time_interval.h"
#include "spec/idm_spec.h"
#include "tidemark/host/abi.h"

inline constexpr const char* kIdmSourceObject = "vxtamberobj";
inline constexpr const char* kIdmSourceExtension = "vxtamber";

// Run mode bits of prepare.
enum : int32_t {
  kIdmRunFixedWeights = 1,     // the weights are given: no fit, forecast evaluates them
  kIdmRunParameterModels = 2,  // models and start weights from the parameter specifications
};

// The per-period results of a forecast (span end values each).
struct IdmObjectResults {
  int32_t count;
  double* times;  // never set
  double* actual;
  double* predicted;
  double* balanceToDataEnd;
  double* upper;
  double* lower;
  double* stdError;
  double* balance;
};

// What a prepare builds and the later steps use (owned by the engine data, rebuilt by prepare,
// freed by reset and destroy).
struct IdmRun {
  DemandSeries* demand = nullptr;
  IdmState* state = nullptr;
  std::vector<double> dependent;  // the window's values
  std::vector<double> arrays[7];  // the result arrays
  IdmModel specInUse{};           // a private copy in the parameter modes
  ~IdmRun();
};

// The engine data of an IDM object (zero-filled from the extension pool).
struct IdmObjectData {
  HostLock* engineLock;
  IdmSpecRecord* spec;  // the object's document
  double baseOption;
  double threshold;
  IdmMethodChoice choice;
  IdmRun* run;
  int64_t n;
  int64_t fitLength;
  int64_t beyond;   // steps beyond the data
  int64_t spanEnd;  // the window end
  int32_t seasonLength;
  int32_t methodUsed;
  double baseUsed;
  TimeInterval cycle;
  IdmObjectResults results;
  MoEstimateTable rows;
};

IdmObjectData* idmObjectData(ModelObject* object);

// Frees what the last prepare built and clears the results and the fit.
void idmDropRun(ModelObject* object);

// Reports a failing engine status under the dependent's name through the message family of its
// routine (0 fit and forecast, 1 demand analysis, 2 specification) and counts the messages.
enum class IdmStatusFamily { kFit, kDemand, kSpec };
void idmNoteStatus(ModelObject* object, int32_t status, IdmStatusFamily family);

int32_t idmDeclareDependent(ModelObject* object);
void idmInstallOperations(ModelOperationTable* table);

// The selection statistic by option code (31 to 33) into *out: 0, -3 or -4.
int32_t idmSelectionStatistic(IdmObjectData& data, int32_t code, double* out);

// The number of weights of the chosen method's component models.
int32_t idmParameterCount(const IdmState& state);

extern "C" {
int32_t idmObjReset(ModelObject* object);
int32_t idmObjSetOption(ModelObject* object, int32_t code, const void* value);
int32_t idmObjGetOption(ModelObject* object, int32_t code, void* result);
int32_t idmObjPrepare(ModelObject* object, int32_t mode);
int32_t idmObjFit(ModelObject* object);
int32_t idmObjFitForecast(ModelObject* object);
int32_t idmObjGetSeries(ModelObject* object, int32_t type, MoSeriesWindow* window);
int32_t idmObjEstimates(ModelObject* object, MoEstimateTable* out);
int32_t idmObjResultCursor(ModelObject* object, int32_t kind, MoResultCursor** out);
int32_t idmObjFitStatistics(ModelObject* object, int32_t spanType, int32_t flags,
                            FitStatistics* out);
int32_t idmDestroyObject(void* object, int64_t a, int64_t b, int64_t c);
}
