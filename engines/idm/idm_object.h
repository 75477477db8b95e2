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
#include "engines/idm/idm_state.h"
#include "framework/model_object.h"
#include "framework/output_names.h"
#include "interval/time_interval.h"
#include "spec/idm_spec.h"
#include "tidemark/host/abi.h"

inline constexpr const char* kIdmSourceObject = "vxtamberobj";
inline constexpr const char* kIdmSourceExtension = "vxtamber";

// The engine's option codes (words 3 and 4) besides the framework's.
enum IdmOption : int32_t {
  kIdmOptionFitStatistic = 31,      // get: double, the selection statistic over the fit
  kIdmOptionHoldoutStatistic = 32,  // over the holdout (the fit without one)
  kIdmOptionBackStatistic = 33,     // over the back span
  kIdmOptionState = 100,            // get: the IdmState (null before prepare)
  kIdmOptionSelection = 102,        // int32: the spec's selection statistic
  kIdmOptionResults = 103,          // get: the IdmObjectResults
  kIdmOptionHasSpec = 104,          // get: int32 0 with a specification
  kIdmOptionBase = 105,             // double: the base; missing asks for the automatic one
  kIdmOptionThreshold = 106,        // double: the median interval an intermittent series needs
  kIdmOptionDemand = 107,           // get: the DemandSeries (null before prepare)
  kIdmOptionMethodChoice = 108,     // IdmMethodChoice
  kIdmOptionRateSteps = 109,        // IdmRateSteps
};

// Option 108: the method (0 no override, 1 Croston, 2 ADEM), a reserved word, then for the
// interval, size and average components an override flag, a model code and a transform code.
struct IdmMethodChoice {
  int32_t method;
  int32_t reserved;
  int32_t components[3][3];
};

// Option 109: the demand rate (plus the base) at each period, as a step function of the time
// values: count in (wanted) and out (written), a double set to 0, the output.
struct IdmRateSteps {
  int64_t count;
  double zero;
  double* values;
};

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
