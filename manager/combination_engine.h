// Driving the combination engine's model object for one combination: the object created from
// the creation record, the dependent and one variable per source (symbol, predictions, errors
// and standard errors, attributes), the spans and, for intermittent sources, the demand records
// of the reference IDM model; then prepare, fit and forecast, and the weights, kept sources
// and criterion read back (the combined series stay in the object).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engines/combine/combine_options.h"
#include "manager/session_state.h"

// The spans over the combined positions: `length` positions, the data up to dataEnd, the
// holdout before it and `back` positions between the fit end and the holdout.
struct EngineSpans {
  int64_t length = 0;
  int64_t dataEnd = 0;
  int64_t holdout = 0;
  int64_t back = 0;
};

// One source: its name among the combination's children, the model whose results it stands
// for and its given weight (user weight, or a stored weight held as given; missing: none).
struct EngineSource {
  std::u16string name;
  const ModelNode* model;
  double given;
};
using EngineSources = std::vector<EngineSource>;

// What a run gives besides the combined series, which stay in the object.
struct CombinedOutput {
  std::vector<double> weights;  // per source
  std::vector<uint8_t> kept;    // per source
  double criterion = 0;
  // After a failure: the engine status of the failing call and the engine's detail code
  // (option 21).
  int32_t engineStatus = 0;
  int32_t detail = 0;
};

// The status-log row of a failed combination (code and text) from the engine's status and
// detail code and the series' count of present values.
struct CombineFailureRow {
  int32_t code;
  std::u16string_view text;
};
CombineFailureRow mgrCombineFailureRow(int32_t engineStatus, int32_t detail, int64_t nonMissing);

// Combines: 0; -18 when the object cannot be created; -5 when the engine fails (the detail in
// the journal's trace). With `givenWeights` the sources' given weights are used as they are,
// unless the engine refuses them (warning 0x857FF942, then estimated).
// The object is the node's: made on its first run (from the creation record), reset on a later
// one, and left in the node (the caller drops it after a failure); in run mode 2 the reset object
// is told to combine the sources as given (option 102 = 0).
int32_t runEngine(MgrSessionState& session, ModelNode& node, ExtensionHeader* engine,
                  const CombineCreateRecord& record, const EngineSpans& spans,
                  const EngineSources& sources, bool givenWeights, int32_t runMode,
                  CombinedOutput& out);

// Destroys the node's combination object (if any) and clears it.
void mgrCombineDropObject(ModelNode& node);

// The statistics of fit of a combination of intermittent sources on the demand sizes of its
// reference IDM model's records: region 0 the fit region (the records after the first, through
// the holdout), 1 the forecast region (the records after the holdout), 2 the holdout records.
// The predicted sizes come from the object's combined rates; when the options ask for the
// statistics of adjusted forecasts and the combination's results were post-adjusted, the sizes
// are post-adjusted too. 0; -4 without a reference IDM model or object; -2 or -5 when the
// object fails.
int32_t mgrCombineIdmStatistics(MgrSessionState& session, const ModelNode& node, int32_t region,
                                FitStatistics* stats);
