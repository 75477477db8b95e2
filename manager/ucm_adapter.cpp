// UCM candidates: the second prepare after -15 and the gathering of the UCMScore document.
#include "manager/ucm_adapter.h"

#include <algorithm>
#include <vector>

#include "engines/ucm/ucm_options.h"
#include "manager/candidate_fit.h"
#include "manager/manager_extension.h"
#include "manager/manager_messages.h"
#include "manager/score_document.h"
#include "manager/session_internal.h"
#include "manager/ucm_score.h"

int32_t mgrUcmPrepareAgain(MgrSessionState& s, ModelNode& node, ModelObject* object) {
  // The model could not use its given values: it is fitted without them.
  mgrReportModel(s, kMgrClassWarning, kMgrMsgParametersNotUsed, node.name);
  return object->operations->prepare(object, 0);
}

double mgrUcmCriterion(const MgrSessionState& s, const ModelNode& node, int64_t dataEnd) {
  const MgrResults& r = node.results;
  const int64_t end = std::min<int64_t>(dataEnd, r.length);
  if (end <= 0 || static_cast<int64_t>(r.predicted.size()) < end) return kRtMissing;
  const int64_t h = std::min<int64_t>(node.holdout, end);
  const int64_t start = h > 0 ? end - h : 0;
  return mgrStatistic(s.working.data(), r.predicted.data(), start, h > 0 ? h : end,
                      h > 0 ? 0 : node.parameterCount, node.criterionCode);
}

int32_t mgrGatherUcmScore(MgrSessionState& s, ModelNode& node, ModelObject* object) {
  const UcmScoreSnapshot* snapshot = nullptr;
  if (object == nullptr ||
      object->operations->getOption(object, kUcmOptionScoreSnapshot, &snapshot) < 0 ||
      snapshot == nullptr)
    return kScoreNotWritten;
  const int32_t inputs = std::max(snapshot->inputCount, 0);
  const int64_t first = std::min(s.usable, s.observations);
  const int64_t lead = std::max<int64_t>(node.results.length - first, 0);
  MgrScoreInputs gathered;
  if (mgrGatherScoreInputs(s, node, object, inputs, first + lead, gathered) != 0)
    return kScoreNotWritten;
  std::vector<std::u16string_view> symbols{s.seriesName};
  symbols.insert(symbols.end(), gathered.names.begin(), gathered.names.end());
  MgrUcmScoreInput in;
  in.containerService = s.extension->containers;
  in.pool = s.pool;
  in.dependentName = s.seriesName;
  in.modelName = node.name;
  in.modelLabel = node.label;
  in.symbols = symbols.data();
  in.inputCount = inputs;
  in.inputFlags = inputs > 0 ? gathered.flags.data() : nullptr;
  in.inputSeries = inputs > 0 ? gathered.series.data() : nullptr;
  in.first = first;
  in.lead = static_cast<int32_t>(lead);
  in.snapshot = snapshot;
  // The stored state is the filter's after the last data point, also when the score positions
  // start BACK periods earlier: the forecast continues from the end of the data.
  in.lastTimeIndex = snapshot->state.timePoints;
  char16_t* text = nullptr;
  int64_t length = 0;
  if (mgrWriteUcmScore(in, &text, &length) != 0) return kScoreNotWritten;
  node.scoreText.assign(text, static_cast<size_t>(length));
  s.pool->free(s.pool, text);
  mgrFamilyModelCode(kScoreCodeUcm, node.modelCode.data());
  return 0;
}
