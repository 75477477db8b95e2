// The engine model wrapper and the family adapters: one candidate of the model tree fitted
// through its engine's model object (ESM, ARIMA and IDM through the same operation table, each
// with its own rules for skipping a model the series tests rule out), the inactive model that
// leaves the series unmodelled, and the status-log rows of candidates that fail.
#pragma once

#include <cstdint>

#include "framework/create_settings.h"
#include "manager/session_state.h"

// The run mode word a candidate's prepare takes: estimate, keep the caller's parameters fixed
// (no estimate), or start the estimate from them.
enum : int32_t {
  kMgrEngineEstimate = 0,
  kMgrEngineFixedParameters = 1,
  kMgrEngineStartParameters = 2,
};

// The word a candidate's prepare is given for the run mode: the mode itself, and for a UCM the
// bit that spares its forecasts the smoother (the manager reads a forecast's predictions, errors,
// standard errors and limits, never the smoothed components).
int32_t mgrPrepareMode(const ModelNode& node, int32_t engineMode);

// Fits the candidate in the mode: 0 with its criterion, results and estimates kept in the node
// (fit outcome 1), 0 with fit outcome 2 when the series tests rule the model out, or a negative
// status (-18 engine missing, -5 engine failure, -10 model refused or not forecast, -22 a
// seasonal model without a seasonal cycle, -2 memory). The model object is released before it
// returns; the node keeps copies of what the tables need.
int32_t mgrFitCandidate(MgrSessionState& session, ModelNode& node, int32_t mode);

// Appends a status-log row under the table lock (rows come from several tasks at once).
void mgrAppendOutlog(MgrSessionState& session, std::u16string_view variable, int32_t code,
                     std::u16string_view text);

// The statistic of fit with the code over the positions [start, start + count) of actual and
// predicted (missing when it cannot be computed).
double mgrStatistic(const double* actual, const double* predicted, int64_t start, int64_t count,
                    int32_t parameters, int32_t code);

// The rows of the object's parameter table (slot 18) as estimate rows of the node: 0, or the
// object's negative status (no rows then).
int32_t mgrEngineEstimateRows(const MgrSessionState& session, const ModelNode& node,
                              ModelObject* object, std::vector<EstimatesRow>& out);

// Holds a model object for the length of one fit and destroys it.
struct MgrObjectHolder {
  ModelObject* object = nullptr;
  MgrObjectHolder() = default;
  MgrObjectHolder(const MgrObjectHolder&) = delete;
  MgrObjectHolder& operator=(const MgrObjectHolder&) = delete;
  ~MgrObjectHolder() {
    if (object != nullptr && object->destroy != nullptr) object->destroy(object, 0, 0, 0);
  }
};

// The creation settings of a model object of the session's series: its season length, UTF-16
// names and statuses reported to the session's journal.
CreateSettings mgrObjectSettings(const MgrSessionState& session);

// The object's window of one fit: its length (data and lead), the lead, the holdout and BACK.
struct MgrFitWindow {
  int64_t length = 0;
  int64_t lead = 0;
  int64_t holdout = 0;
  int64_t back = 0;
};

// The session's settings as the object's options: the session in the object's own table (for
// the message gate), the model's name, the significance, the node's criterion, the interval
// (field by field and by name), the caller's alignment and which of the engine's own messages
// go out. 0, or nonzero when the object refuses one.
int32_t mgrSetEngineOptions(MgrSessionState& session, const ModelNode& node, ModelObject* object);

// The manager's source module of a family's failures ("vxcalderesm", "vxcalderarima", ...).
const char* mgrSourceModule(int32_t nodeType);

// Reports a failed engine call (a negative status; nothing otherwise) when the options ask for
// a trace: "TRACE: File=<module> Line=<line>" to the session's journal (the engine reports the
// failure itself).
void mgrTrace(MgrSessionState& session, ModelObject* object, const char* module, int32_t line,
              int32_t status);

// Sets the window and then the session's settings (mgrSetEngineOptions) as the object's
// options: 0, or nonzero when the object refuses one.
int32_t mgrSetWindowOptions(MgrSessionState& session, const ModelNode& node, ModelObject* object,
                            const MgrFitWindow& window);

// The engine mode of prepare in the forecast pass of run modes 3 and 4: the caller's parameter
// values handed to the object, then 1 (mode 4: kept as given) or 2 (mode 3: start values); 0 in
// the other modes, or with a warning when none can be handed over.
int32_t mgrParameterEngineMode(MgrSessionState& session, const ModelNode& node, ModelObject* object,
                               bool selecting);
