// The score document of a run: one XMLIS item store (content "ZOLMScore", source "ZEBENGINE")
// holding the span of the forecasts, the future values of control variables and one score group
// per model of the selected model tree, from which the score evaluator continues the chosen
// model's forecasts without refitting. The family adapters gather each model's score element
// during the forecast pass (when the options ask for a score); the assembly here places them
// and hands the text to the caller's score sink.
//
// Layout of the document (items in this order; kinds as written by the XMLIS text: INT is
// <INT-NUMBER>, REAL <REAL-NUMBER>, String <String>, arrays <Array type="...">, XML a CDATA
// section):
//   <XMLIS content="ZOLMScore" source="ZEBENGINE" semantic=S>, S by the scored model's family:
//       "ESMScore" (smoothing), "IDMScore" (intermittent demand), "ARIMAXScore", "UCMScore",
//       "EXTScore" (external model), "CSLScore" (combination).
//   modelInfo (group)
//     actLead    INT     number of score positions: from the forecast origin (the first
//                        position after the observations the model was fitted to) to the end
//                        of the forecast horizon
//     LEAD=      INT     the LEAD option
//     timeValues real[]  actLead time values (dates as days since 1960-01-01, datetimes as
//                        seconds; index values for OBS intervals) of those positions
//     INTERVAL=  String  the interval name (empty when the session was given none)
//   postAdjust (group, only when the forecasts are post-adjusted)
//     postOp     int[]   per adjustment (pre-adjustments included), actLead operation codes:
//                        1 add, 2 subtract, 3 multiply, 4 divide, 5 min, 6 max, 0 none
//     post       real[]  the adjusting series' values at the score positions, in the same order;
//                        the evaluator applies the blocks one after another
//   controlVars (group, only when a model has inputs whose future values are supplied here)
//     <input name> real[]  min(actLead, given) future values of that input
//   SCORE_1, SCORE_2, ... (groups, one per scored model; sources before the combination that
//       uses them; a model met twice is written once)
//     XML     XML      the model's score element (below)
//     XDESCR  char[18] the model code: ASCII codes of "10", the type character, "0111" and
//                      eleven "0"; the type character is position 2: "7" ARIMA, "9" ESM and
//                      external, "A" IDM, "K" UCM, "O" combination
//     beforeOrigin (group, only for an ARIMA or UCM model whose score state lies after the
//         first score position: its forecasts continue from there, count positions later; a
//         model fitted to the data less BACK forecasts from the first score position and has
//         none)
//       count      INT     the positions before the model's forecast origin
//       alpha      REAL    the alpha of the limits below
//       predicted, std, lower, upper  real[count]  the model's one-step predictions there,
//                          their standard errors and limits (before any post adjustment)
//   ncontrol   INT     number of items in controlVars
//   rootScore  String  the name of the group of the selected model (e.g. "SCORE_1")
//
// Score elements inside XML (every double has 17 significant digits, so it reads back to the
// same bits; a missing value is written as "."):
//   ESM, IDM and external models: <ESMScore lead="n" version="1.0"> with the stored forecasts
//       of the actLead score positions, index 0 the forecast origin: <Predicted index= value=/>,
//       then <Std .../>, <LowerCL .../>, <UpperCL .../> lines (each kind only when present),
//       </ESMScore>.
//   ARIMA(X): <ARIMAXScore Method="CLS|ML|ULS" NumInputs= lead= version="1.0"> with
//       <ResponseState Center= ErrorVariance= Mu= Steady= Kalman=> holding <Transformation
//       transform= parameter= option=/>, <DifferenceList Number=> of <Difference Index= Value=/>,
//       <ARPolynomial MaxDegree=> and <MAPolynomial MaxDegree=> of <Coefficient Index= Value=/>
//       (entry 0 first), <Response NumResponse=>, <Noise NumNoise=>, <Predict NumPredict=> of
//       <Coefficient .../>, <State Order=r> with r <LastState Index= Value=/> lines, r
//       <LastStateV Index= Value=/> lines (the first r entries of the state covariance packed as
//       its lower triangle row by row) and the whole packed covariance in r (r + 1) / 2
//       <LastStateCov Index= Value=/> lines (readers that know only LastStateV ignore them);
//       then per input <InputState Index= Center= Backshift=> (transformation,
//       differences, <NumPolynomial>, <DenPolynomial>, <PastTF NumTF=> of <TFValue/>,
//       <OrigInput NumInputs=> of <InputValue/>), and <FutureInput numInputs= lead=> with
//       <InputSymbol TF= symbol=/> and <FutureValue TF= index= value=/>. The meaning of each
//       array is that of the ARIMA engine's score state (engines/arima/score_state.h).
//   UCM models and combinations: a complete nested XMLIS document (content "UCMScore" or
//       "CSLScore"), described in ucm_score.h and combination_score.h.
// Names, labels and texts are escaped (&, <, >, "); a "]]>" inside XML text is split across
// two CDATA sections, which an XML reader joins back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manager/score_sink.h"
#include "manager/session_state.h"

// Statuses of mgrWriteScoreDocument beside 0 and those of the session.
enum : int32_t { kScoreStoreFailed = -1, kScoreWriteFailed = -9, kScoreNotWritten = -24 };

// Writes the score document of the selected model tree through the sink, at most once per run:
// 0 (also when it was written already or no model was selected: nothing is handed to the
// sink); -1 when the store cannot be made or memory runs out; -9 when a model's score is
// missing, the sink refuses or names the document with more than 32 units, or the text cannot
// be written. A failed attempt leaves no score names on the nodes, so a later one writes every
// model again.
int32_t mgrWriteScoreDocument(MgrSessionState& session, const MgrScoreSink& sink, void* user);

// Gathers the score element of a model just forecast (the forecast pass, model object still
// alive; null for families that need none) into the node. 0, or -24 when it cannot be written
// (the node then has no score, and a document that needs it fails).
int32_t mgrGatherScore(MgrSessionState& session, ModelNode& node, ModelObject* object);

// The inputs of a model with regressors (ARIMAX, UCM): their names from the engine's variable
// table (row 0 the dependent, row i the i-th input, in model order) and their future values from
// the caller's series, missing where a series ends before the forecasts do. An input whose series
// has the control-variable role gets flag 0 (its values stay out of the model's element) and its
// values at the score positions go to the node's control variables, which the document stores
// in its group controlVars; every other input has flag 1.
struct MgrScoreInputs {
  std::vector<std::u16string> names;
  std::vector<std::vector<double>> future;  // indexed by time up to the end
  std::vector<const double*> series;
  std::vector<int32_t> flags;
};

// Fills `out` for `count` inputs up to the time index `end`: 0, or -24 when a name cannot be read.
int32_t mgrGatherScoreInputs(const MgrSessionState& session, ModelNode& node, ModelObject* object,
                             int32_t count, int64_t end, MgrScoreInputs& out);
