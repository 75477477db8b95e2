// UCM candidates: the rules that rule a model out, the second prepare after -15, the model
// description and the gathering of the UCMScore document.
#include "manager/ucm_adapter.h"

#include <algorithm>
#include <vector>

#include "engines/ucm/ucm_options.h"
#include "framework/model_option_codes.h"
#include "framework/status_trace.h"
#include "manager/candidate_fit.h"
#include "manager/manager_extension.h"
#include "manager/manager_messages.h"
#include "manager/manager_utilities.h"
#include "manager/score_document.h"
#include "manager/session_internal.h"
#include "manager/ucm_score.h"

// Turns what the UCM engine's model object reports into the manager's results, notes, log rows and
// node fields. The rules run first and leave the engine's flag word in the node, from which the
// description is later derived, so that order must hold. The fit outcome, forecast outcome and log
// row each ask the engine for its detail code, but judge it differently: collinearity lets a fit
// go on, yet is a failure in the log. The score comes after a fit, because its horizon is taken
// from the length of the node's results.
int32_t mgrUcmPrepareAgain(MgrSessionState& s, ModelNode& node, ModelObject* object) {
  // The model could not use its given values: it is fitted without them.
  mgrReportModel(s, kMgrClassWarning, kMgrMsgPlainFitAsked, node.name);
  return object->operations->prepare(object, mgrPrepareMode(node, kMgrEngineEstimate));
}

namespace {

// Bits of the engine's flag word, tested one by one: 0x26 is a seasonal model in logs with a
// trend.
constexpr int32_t kUcmSeasonal = 2, kUcmLog = 4, kUcmTrend = 0x20;

}  // namespace

// The rules run in order and the first that applies sets the note. The notes are string literals,
// so the view kept in the node stays valid.
bool mgrUcmRuledOut(const MgrSessionState& s, ModelNode& node, ModelObject* object,
                    bool selecting) {
  ModelOperationTable& op = *object->operations;
  int32_t determined = 1;
  // Starts at 1 and counts only when the call gives 0, so an engine that cannot answer rules
  // nothing out.
  if (op.getOption(object, kUcmOptionSeasonsDetermined, &determined) == 0 && determined == 0) {
    node.note = u"season length unknown";
    return true;
  }
  UcmModelSummary summary{};
  summary.size = sizeof summary;
  // Missing values don't count towards the minimum: with a minimum of 5, a slope is refused at 4
  // present values and accepted at 5.
  if (op.getOption(object, kUcmOptionModelSummary, &summary) == 0 && summary.slopePresent != 0 &&
      s.series.nonMissing < s.options.trendMinimum) {
    node.note = u"too few values for a trend";
    return true;
  }
  int32_t flags = 0;
  op.getOption(object, kUcmOptionModelKind, &flags);
  // Stored before the return for the forecast modes, since mgrDescribeUcm needs the flags in every
  // mode.
  node.modelFlags = flags;
  if (!selecting) return false;
  const bool seasonalModel = (flags & kUcmSeasonal) != 0;
  // The comparison works both ways: a seasonal model fails on a nonseasonal series and the
  // reverse. A switch of -1 or a cycle length of 1 turns the rule off.
  if (s.cycleLength > 1 && s.tests.switchSeason == 1 && seasonalModel != (s.tests.seasonal == 1)) {
    node.note = seasonalModel ? u"series not seasonal" : u"series seasonal";
    return true;
  }
  // With logBetter 0 a log model is ruled out (true against false); with logBetter 1 a model in
  // levels is.
  if (s.tests.switchLog != 0 && ((flags & kUcmLog) != 0) != (s.tests.logBetter == 1)) {
    node.note = (flags & kUcmLog) != 0 ? u"levels fit better" : u"logs fit better";
    return true;
  }
  return false;
}

namespace {

// Detail codes of the UCM engine that the manager treats by name.
constexpr int32_t kDetailNoMemory = kUcmDetailNoMemory, kDetailTooFew = 201, kDetailCollinear = 304,
                  kDetailInputMissing = 2105, kDetailTransform = 2106, kDetailEstimation = 2600;

// Gives 0, meaning no detail, for a null object; callers send that to their default or zero case.
int32_t detailOf(ModelObject* object) {
  int32_t detail = 0;
  if (object != nullptr) object->operations->getOption(object, kMoOptionRunStatus, &detail);
  return detail;
}

}  // namespace

int32_t mgrUcmFitOutcome(MgrSessionState& s, const ModelNode& node, ModelObject* object,
                         int32_t status) {
  if (status == kMoNoMemory) return kMgrLockFailed;
  // Other statuses are settled without the detail: negative ones end the model with no warning
  // from here, 0 and other positive ones go on.
  if (status != 2 && status != kMoNumericalFailure) return status < 0 ? kMgrNoModel : 0;
  switch (detailOf(object)) {
    case kDetailNoMemory:
      return kMgrLockFailed;
    // Accepted even when the status is the numerical failure: the detail outweighs the status
    // here.
    case kDetailCollinear:
      mgrReportModel(s, kMgrClassWarning, 0x857FFAC2u, node.name);
      return 0;
    case kDetailTooFew:
      mgrReportModel(s, kMgrClassWarning, 0x857FFAC3u, node.name);
      return kMgrNoModel;
    case kDetailEstimation:
      mgrReportModel(s, kMgrClassWarning, 0x857FFABDu, node.name);
      return kMgrNoModel;
    default:
      // A warning status with an unlisted detail passes silently; only the numerical failure
      // reaches the general warning.
      if (status == 2) return 0;
      mgrReportModel(s, kMgrClassWarning, 0x857FFABCu, node.name);
      return kMgrNoModel;
  }
}

int32_t mgrUcmForecastOutcome(MgrSessionState& s, const ModelNode& node, ModelObject* object,
                              int32_t status) {
  if (status == kMoNoMemory) return kMgrLockFailed;
  // Settled before the detail is read, so a detail code cannot turn a trap into a mere missing
  // model.
  if (status == kMoTrapped) return kMgrEngineFailed;
  uint32_t note = 0;
  switch (detailOf(object)) {
    case kDetailNoMemory:
      return kMgrLockFailed;
    case kDetailTransform:
    case kUcmDetailTransformFailed:
      note = 0x857FFABEu;
      break;
    case kDetailInputMissing:
      note = 0x857FFABFu;
      break;
    case kDetailTooFew:
      note = 0x857FFAC0u;
      break;
    default:
      return kMgrEngineFailed;
  }
  mgrReportModel(s, kMgrClassNote, note, node.name);
  return kMgrNoModel;
}

std::u16string_view mgrUcmLogFailure(MgrSessionState& s, const ModelNode& node, ModelObject* object,
                                     int32_t callStatus, int32_t detail) {
  // These defaults are the out-of-memory row; the empty branch below and the engine's own memory
  // detail both rely on them.
  int32_t code = kMgrLogResources;
  std::u16string_view text = u"No memory";
  if (callStatus == kMoNoMemory) {
    // no memory
  } else if (callStatus == kMoTrapped) {
    text = u"Computational fault";
  } else if (callStatus == kMoDataUnusable && s.series.nonMissing <= 1) {
    // With two or more present values the same status goes on to the detail code instead.
    code = kMgrLogInsufficientData;
    text = u"Insufficient observations";
  } else if (object == nullptr) {
    text = u"No model created";
  } else {
    // A detail passed by the caller wins; the engine is asked only for 0.
    if (detail == 0) detail = detailOf(object);
    switch (detail) {
      case 0:
        code = kMgrLogFitFailed;
        text = u"Unexpected error";
        break;
      case kDetailNoMemory:
        break;
      case kDetailCollinear:
        code = kMgrLogFitFailed;
        text = u"Collinearity";
        break;
      case kDetailTooFew:
        code = kMgrLogInsufficientData;
        text = u"Insufficient data";
        break;
      default:
        code = kMgrLogFitFailed;
        text = u"Model fit failed";
        break;
    }
  }
  mgrAppendOutlog(s, node.name, code, text);
  return text;
}

void mgrDescribeUcm(ModelNode& node, const MgrInputUse& inputs, ModelObject* object) {
  node.description[kMgrDescFamily] = kMgrFamilyUcm;
  // The transform of the dependent series as the engine's model description holds it.
  UcmModelSummary summary{};
  summary.size = sizeof summary;
  // If the summary cannot be had or lists no series, the transform slot keeps its earlier value.
  if (object != nullptr &&
      object->operations->getOption(object, kUcmOptionModelSummary, &summary) == 0 &&
      summary.seriesCount > 0)
    node.description[kMgrDescTransform] = mgrTransformCode(summary.dependentTransform);
  node.description[kMgrDescSeasonal] = (node.modelFlags & kUcmSeasonal) != 0 ? 1 : 0;
  node.description[kMgrDescTrend] = (node.modelFlags & kUcmTrend) != 0 ? 1 : 0;
  node.description[kMgrDescInputs] = inputs.plain > 0 ? 1 : 0;
  // Whether the list entry mapped a symbol to an event, and to an outlier event.
  node.description[kMgrDescEvents] = inputs.events > 0 ? 1 : 0;
  node.description[kMgrDescOutliers] = inputs.outliers > 0 ? 1 : 0;
}

int32_t mgrGatherUcmScore(MgrSessionState& s, ModelNode& node, ModelObject* object) {
  UcmScoreRecord snapshot{};
  snapshot.size = sizeof snapshot;
  // Only negative statuses fail here, unlike the other option reads, which want exactly 0.
  if (object == nullptr ||
      object->operations->getOption(object, kUcmOptionScoreRecord, &snapshot) < 0)
    return kScoreNotWritten;
  const int32_t inputs = std::max(snapshot.inputCount, 0);
  // With 100 observations, 94 of them usable and results of length 112, scoring starts at 94 and
  // lead is 18, so it covers the 6 held-back positions too.
  const int64_t first = std::min(s.series.usable, s.series.observations);
  const int64_t lead = std::max<int64_t>(node.results.length - first, 0);
  MgrScoreInputs gathered;
  if (mgrGatherScoreInputs(s, node, object, inputs, first + lead, gathered) != 0)
    return kScoreNotWritten;
  // The dependent series comes first and the inputs follow in gathered order. The record below
  // points into this vector and into gathered, so both must outlive the write.
  std::vector<std::u16string_view> symbols{s.series.name};
  symbols.insert(symbols.end(), gathered.names.begin(), gathered.names.end());
  MgrUcmScoreInput in;
  in.containerService = s.extension->containers;
  in.pool = s.pool;
  in.dependentName = s.series.name;
  in.modelName = node.name;
  in.modelLabel = node.label;
  in.symbols = symbols.data();
  in.inputCount = inputs;
  in.inputFlags = inputs > 0 ? gathered.flags.data() : nullptr;
  in.inputSeries = inputs > 0 ? gathered.series.data() : nullptr;
  in.first = first;
  in.lead = static_cast<int32_t>(lead);
  in.score = &snapshot;
  // The stored state is the filter's after the last data point, also when the score positions
  // start BACK periods earlier: the forecast continues from the end of the data.
  in.lastTimeIndex = snapshot.timePoints;
  char16_t* text = nullptr;
  int64_t length = 0;
  if (mgrWriteUcmScore(in, &text, &length) != 0) return kScoreNotWritten;
  // Copied before the buffer goes back to the pool that was handed to the writer. Text and model
  // code are set only once the document is written.
  node.score.text.assign(text, static_cast<size_t>(length));
  s.pool->free(s.pool, text);
  mgrFamilyModelCode(kScoreCodeUcm, node.score.modelCode.data());
  return 0;
}
