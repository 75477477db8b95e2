// The manager's side of ARIMA candidates beside the common fit: the ARIMA library's codes as
// the run's outcome (a warning, a failure of the model, a status-log row with the code's text),
// the warnings of an estimation that ended with its singular, ridge or not-converged mark, and
// the labels that ARIMA and UCM models compose for themselves.
#pragma once

#include <cstdint>
#include <string_view>

#include "manager/session_state.h"

// Library codes of the ARIMA engine that the manager treats by name.
enum : int32_t {
  kArimaCodeSingular = 102,
  kArimaCodeRidge = 104,
  kArimaCodeNotConverged = 105,
  kArimaCodeTransformFailed = 2106,
};

// The outcome of a library code after an estimation or a forecast: 0 to go on (101, and the
// estimation warnings 102, 104 and 105 with their warning and status-log row), -2 for a lack of
// memory (1101), else -10 after the code's warning when it has one.
int32_t mgrArimaLibraryStatus(MgrSessionState& session, ModelNode& node, int32_t code);

// After an estimation that ended with a warning (status 4): a warning and a status-log row for
// each mark of the fit result: singular (unless the parameters are held), ridge, not converged.
void mgrArimaFitWarnings(MgrSessionState& session, ModelNode& node, ModelObject* object);

// The ARIMA rules for a model the series cannot carry, in every run mode: lags the model cannot
// use, or differencing on fewer values than the trend minimum. True skips, with the reason in
// the node's note.
bool mgrArimaUnusable(const MgrSessionState& session, ModelNode& node, ModelObject* object);

// Whether the model is differenced at lag 1 or 2 (a trend of its own, for the description).
bool mgrArimaDifferencedForTrend(ModelObject* object);

// The status-log row of a failed ARIMA model: the text and code of the last engine call's status
// or of the library code (0: the engine's own last status). Gives the text.
std::u16string_view mgrArimaLogFailure(MgrSessionState& session, const ModelNode& node,
                                       ModelObject* object, int32_t callStatus, int32_t code);

// The label an ARIMA or UCM model composes (its placeholder filled with the series name), or the
// family's name before the series name ("ARIMA: sales") when the model composes none.
std::u16string mgrComposedLabel(const MgrSessionState& session, const ModelNode& node,
                                ModelObject* object);
