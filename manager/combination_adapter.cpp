// The combination adapter: the fit span and the sources' series handed to the combination
// engine, the combined series read back into the node.
#include "manager/combination_adapter.h"

#include <algorithm>

#include "framework/span_statistics.h"
#include "framework/variable_store.h"
#include "manager/candidate_fit.h"
#include "manager/manager_extension.h"
#include "manager/model_tree.h"
#include "manager/score_document.h"
#include "manager/score_items.h"
#include "manager/score_texts.h"
#include "manager/session_internal.h"
#include "runtime/missing.h"
#include "tidemark/host/combination_abi.h"

namespace {

struct ServiceHolder {
  CombinationService* service = nullptr;
  ~ServiceHolder() {
    if (service != nullptr) service->release(service);
  }
};

int32_t noUsableSource(MgrSessionState& s, ModelNode& node, std::u16string_view why) {
  node.fitOutcome = 2;
  node.fitStatus = kMgrNoModel;
  mgrAppendOutlog(s, node.name, kMgrLogFitFailed, why);
  return 0;
}

}  // namespace

const ModelNode* mgrCombineSourceModel(const ModelNode& source) {
  if (source.type == kMgrNodeList) return mgrChosenLeaf(const_cast<ModelNode&>(source));
  return &source;
}

int32_t mgrCombine(MgrSessionState& s, ModelNode& node, int32_t mode) {
  node.criterion = kRtMissing;
  node.fitOutcome = 0;
  node.fitStatus = 0;
  node.results = MgrResults{};
  node.estimates.clear();
  node.combineWeights.clear();
  node.combineSources.clear();
  const CombinationSettings* settings = node.list != nullptr ? node.list->combination : nullptr;
  if (settings == nullptr) {
    node.fitOutcome = 2;
    node.fitStatus = kMgrBusy;
    return kMgrBusy;
  }
  // The usable sources: fitted, with results over the window.
  std::vector<const ModelNode*> models;
  std::vector<size_t> positions;
  int64_t length = INT64_MAX;
  const bool selecting = mode == kMgrModeSelect || mode == kMgrModeSelectOnly;
  // The forecast pass combines the sources the selection pass combined (only they were fitted
  // again).
  const bool fixed = !selecting && node.combineUsed.size() == node.children.size();
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (fixed && !node.combineUsed[i]) continue;
    const ModelNode* m = mgrCombineSourceModel(*node.children[i]);
    if (m == nullptr || m->fitOutcome != 1 || m->fitStatus < 0 || m->results.length <= 0 ||
        m->type == kMgrNodeInactive)
      continue;
    models.push_back(m);
    positions.push_back(i);
    length = std::min(length, m->results.length);
  }
  if (models.empty()) return noUsableSource(s, node, u"No usable source");

  const int64_t dataEnd = selecting ? std::min(s.fitSpans[6], s.usable) : s.observations;
  const int64_t holdout = selecting ? std::min<int64_t>(s.holdoutUsed, dataEnd) : 0;
  const int64_t fitEnd = selecting ? dataEnd - holdout : s.usable;
  std::vector<double> actual(static_cast<size_t>(length), kRtMissing);
  std::copy_n(s.working.begin(), std::min<int64_t>(dataEnd, length), actual.begin());

  std::vector<const double*> predicted, errors;
  std::vector<double> given;
  for (size_t k = 0; k < models.size(); ++k) {
    predicted.push_back(models[k]->results.predicted.data());
    errors.push_back(models[k]->results.standardError.data());
    if (settings->weightMethod == kCombineUserDefined) {
      const size_t i = positions[k];
      const double w =
          settings->userWeights != nullptr && static_cast<int32_t>(i) < settings->userWeightCount
              ? settings->userWeights[i]
              : kRtMissing;
      given.push_back(rtIsMissing(w) ? 0.0 : w);
    } else if (settings->weightMethod == kCombineAicc) {
      // Each source's AICC over its own fit, from its statistics of fit.
      const double aicc = models[k]->fitStatistics.AICC;
      given.push_back(rtIsMissing(aicc) ? 1e300 : aicc);
    }
  }
  CombineRequest request{};
  request.method = settings->weightMethod;
  request.encompassTest = selecting ? settings->encompassTest : kEncompassNone;
  request.stderrMode = settings->stderrMode;
  request.sourceCount = static_cast<int32_t>(models.size());
  request.length = length;
  request.fitStart = 0;
  request.fitEnd = fitEnd;
  request.actual = actual.data();
  request.predicted = predicted.data();
  request.standardErrors = errors.data();
  request.userWeights = given.empty() ? nullptr : given.data();
  request.aicc = given.empty() ? nullptr : given.data();
  request.encompassSignificance = settings->encompassAlpha;
  request.alpha = s.significance;

  ServiceHolder holder;
  holder.service =
      static_cast<CombinationService*>(s.host->loadExtension(s.host, u"vxkestrel", 9, nullptr));
  if (holder.service == nullptr) {
    node.fitOutcome = 2;
    node.fitStatus = kMgrEngineMissing;
    mgrAppendOutlog(s, node.name, kMgrLogResources, u"Engine not loaded");
    return kMgrEngineMissing;
  }
  MgrResults& r = node.results;
  r.length = length;
  r.actual = actual;
  for (auto* v : {&r.predicted, &r.error, &r.upper, &r.lower, &r.standardError})
    v->assign(static_cast<size_t>(length), kRtMissing);
  std::vector<double> weights(models.size());
  std::vector<uint8_t> kept(models.size());
  node.combineCorrelation.assign(models.size() * models.size(), 0.0);
  CombineResult result{weights.data(),
                       kept.data(),
                       r.predicted.data(),
                       r.standardError.data(),
                       r.lower.data(),
                       r.upper.data(),
                       node.combineCorrelation.data()};
  if (holder.service->combine(holder.service, &request, &result) != 0) {
    node.results = MgrResults{};
    return noUsableSource(s, node, u"No combination weights");
  }
  for (int64_t t = 0; t < length; ++t) {
    const auto i = static_cast<size_t>(t);
    if (!rtIsMissing(actual[i]) && !rtIsMissing(r.predicted[i]))
      r.error[i] = actual[i] - r.predicted[i];
  }
  // The weights, one per child (0 for a source left out), and their estimate rows.
  node.combineWeights.assign(node.children.size(), 0.0);
  if (selecting) node.combineUsed.assign(node.children.size(), false);
  for (size_t k = 0; k < models.size(); ++k) {
    node.combineWeights[positions[k]] = weights[k];
    if (selecting) node.combineUsed[positions[k]] = kept[k] != 0;
    if (kept[k] != 0) node.combineSources.push_back(positions[k]);
    EstimatesRow row{};
    mgrSetName(row.series, s.seriesName);
    mgrSetName(row.model, node.name);
    mgrSetName(row.component, node.children[positions[k]]->name);
    mgrSetName(row.parameter, u"WEIGHT");
    row.estimate = weights[k];
    row.standardError = row.tValue = row.pValue = kRtMissing;
    node.estimates.push_back(row);
  }
  // The correlations of the sources that took part only, in child order (as the score lists
  // them).
  {
    const size_t k = models.size();
    std::vector<double> kept_correlation;
    for (size_t a = 0; a < k; ++a)
      for (size_t b = 0; b < k && kept[a] != 0; ++b)
        if (kept[b] != 0) kept_correlation.push_back(node.combineCorrelation[a * k + b]);
    node.combineCorrelation = std::move(kept_correlation);
  }
  node.combineStderrMode = settings->stderrMode;
  const bool estimated = settings->weightMethod != kCombineAverage &&
                         settings->weightMethod != kCombineUserDefined &&
                         settings->weightMethod != kCombineAicc;
  node.parameterCount =
      estimated ? static_cast<int32_t>(std::count(kept.begin(), kept.end(), uint8_t{1})) : 0;
  node.description[0] = 20;
  node.holdout = holdout;
  const int64_t start = holdout > 0 ? dataEnd - holdout : 0;
  node.criterion =
      mgrStatistic(actual.data(), r.predicted.data(), start, holdout > 0 ? holdout : fitEnd,
                   node.parameterCount, node.criterionCode);
  // Statistics of fit over the fit span, and over the holdout in the selection pass.
  MoDataSlot actualSlot{};
  actualSlot.length = length;
  actualSlot.data = r.actual.data();
  MoStatisticSpan fitSpan;
  fitSpan.count = fitEnd;
  fitSpan.parameters = node.parameterCount;
  moSpanStatistics(actualSlot, r.predicted.data(), length, fitSpan, &node.fitStatistics);
  node.hasHoldoutStatistics = holdout > 0;
  if (holdout > 0) {
    MoStatisticSpan holdoutSpan;
    holdoutSpan.start = start;
    holdoutSpan.count = holdout;
    moSpanStatistics(actualSlot, r.predicted.data(), length, holdoutSpan, &node.holdoutStatistics);
  }
  if (node.label.empty() && node.list->label != nullptr && node.list->label->count > 0)
    node.label.assign(node.list->label->units, static_cast<size_t>(node.list->label->count));
  node.fitOutcome = 1;
  node.fitStatus = 0;
  return 0;
}

void mgrCombineAll(MgrSessionState& s, ModelNode& node, int32_t mode) {
  for (auto& child : node.children) {
    if (child->type != kMgrNodeList && child->type != kMgrNodeCombination) continue;
    mgrCombineAll(s, *child, mode);
    // A list among a combination's sources stands for its chosen model.
    if (child->type == kMgrNodeList && node.type == kMgrNodeCombination)
      mgrChooseModel(s, *child, mode);
  }
  if (node.type == kMgrNodeCombination) mgrCombine(s, node, mode);
}

int32_t mgrGatherCombinationScore(MgrSessionState& s, ModelNode& node) {
  std::vector<std::u16string> names;
  std::vector<double> weights;
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (i >= node.combineUsed.size() || !node.combineUsed[i]) continue;
    const ModelNode* m = mgrCombineSourceModel(*node.children[i]);
    if (m == nullptr || m->scoreName.empty()) return kScoreNotWritten;
    names.push_back(m->scoreName);
    weights.push_back(i < node.combineWeights.size() ? node.combineWeights[i] : 0.0);
  }
  XmlisSettings settings{};
  settings.containerService = static_cast<ContainerService*>(s.extension->containers);
  settings.memoryService = s.pool;
  settings.content = mgrCountedName(u"CSLScore");
  settings.source = mgrCountedName(u"ZEBENGINE");
  XmlisStore* store = nullptr;
  if (mgrCreateScoreItemStore(&settings, &store) != 0) return kScoreNotWritten;
  const int64_t first = std::min(s.usable, s.observations);
  ScoreItems items(store);
  items.root()
      .enter(u"modelInfo")
      .text(u"depVar", s.seriesName)
      .text(u"modelName", node.name)
      .text(u"modelLabel", node.label)
      .integer(u"lead", static_cast<int32_t>(std::max<int64_t>(node.results.length - first, 0)))
      .integer(u"seMode", node.combineStderrMode)
      .leave()
      .enter(u"combineInfo")
      .integer(u"nSources", static_cast<int32_t>(names.size()))
      .texts(u"sourceScores", names)
      .reals(u"sourceWeights", weights)
      .leave();
  if (node.combineStderrMode == kCombineStderrEstimatedCorrelation) {
    // The correlations of the combined sources, in the order of sourceScores.
    items.root().reals(u"estcorrMatrix", node.combineCorrelation);
  }
  char16_t* text = nullptr;
  int64_t length = 0;
  int32_t status = items.status();
  if (status == 0) status = xisSerialize(store, &text, &length);
  store->close(store);
  if (status != 0) return kScoreNotWritten;
  node.scoreText.assign(text, static_cast<size_t>(length));
  s.pool->free(s.pool, text);
  mgrFamilyModelCode(kScoreCodeCombination, node.modelCode.data());
  return 0;
}
