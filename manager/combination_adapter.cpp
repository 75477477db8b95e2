// The combination adapter: the fit span and the sources' series handed to the combination
// engine, the combined series read back into the node.
#include "manager/combination_adapter.h"

#include <algorithm>
#include <cmath>

#include "engines/combine/combine_options.h"
#include "framework/span_statistics.h"
#include "framework/variable_store.h"
#include "manager/candidate_fit.h"
#include "manager/combination_engine.h"
#include "manager/combination_results.h"
#include "manager/default_forecast.h"
#include "manager/external_adapter.h"
#include "manager/manager_extension.h"
#include "manager/manager_messages.h"
#include "manager/model_tree.h"
#include "manager/node_results.h"
#include "manager/score_document.h"
#include "manager/score_items.h"
#include "manager/score_texts.h"
#include "manager/session_internal.h"
#include "runtime/missing.h"
#include "runtime/wide_text.h"
#include "spec/item_kinds.h"

namespace {

// A failed run: the object and the held result record go.
int32_t noUsableSource(MgrSessionState& s, ModelNode& node, int32_t code, std::u16string_view why) {
  mgrCombineDropObject(node);
  node.held.reset();
  node.combination.resultsSet = false;
  node.fitOutcome = 2;
  node.fitStatus = kMgrNoModel;
  mgrAppendOutlog(s, node.name, code, why);
  return 0;
}

bool intermittentSource(const ModelNode& n) {
  return n.type == kMgrNodeIdm ||
         ((n.type == kMgrNodeList || n.type == kMgrNodeCombination) && n.intermittent);
}

bool sameName(std::u16string_view a, const char16_t* b, int64_t length) {
  return rtWideEqualNoCase(a.data(), static_cast<int64_t>(a.size()), b, length) == 1;
}

// A name field of the caller's entry (32 units): a length outside 0..32 reads no further.
bool sameField(std::u16string_view a, const char16_t (&field)[32], int16_t length) {
  return sameName(a, field, std::clamp<int64_t>(length, 0, 32));
}

// Issues a message of the combination and the series (combination name, series name) when the
// quota grants its class.
void reportCombination(MgrSessionState& s, int32_t messageClass, uint32_t id,
                       const ModelNode& node) {
  const std::u16string_view series = mgrMessageSeries(s);
  mgrReport(s, messageClass, id, mgrArgLength(node.name), node.name.data(), mgrArgLength(series),
            series.data());
}

// The caller's stored weights of the combination (parameter values found under the series,
// "*" and the combination's name): per child, the estimate of the "WEIGHT" entry whose
// component names it, 0 for a child no entry names. 0 with the weights; 1 when none are
// given; -5 when an entry names no child or another parameter, or holds no usable value.
int32_t storedWeights(const MgrSessionState& s, const ModelNode& node, std::vector<double>& out) {
  const MgrParameterStore* store = s.stores.parameters;
  if (store == nullptr || store->find == nullptr) return 1;
  const MgrParameterEntry* entries = nullptr;
  int32_t count = 0;
  const int32_t found = store->find(
      store->context, s.series.name.data(), static_cast<int32_t>(s.series.name.size()), u"*", 1,
      node.name.data(), static_cast<int32_t>(node.name.size()), &entries, &count);
  if (found != 0) return found;
  if (count <= 0) return 1;
  if (entries == nullptr) return kMgrEngineFailed;
  out.assign(node.children.size(), 0.0);
  for (int32_t e = 0; e < count; ++e) {
    const MgrParameterEntry& entry = entries[e];
    if (!sameField(u"WEIGHT", entry.parameter, entry.parameterLength) ||
        rtIsMissing(entry.values[0]) || !std::isfinite(entry.values[0]))
      return kMgrEngineFailed;
    size_t i = 0;
    while (i < node.children.size() &&
           !sameField(node.children[i]->name, entry.component, entry.componentLength))
      ++i;
    if (i == node.children.size()) return kMgrEngineFailed;
    out[i] = entry.values[0];
  }
  return 0;
}

}  // namespace

const ModelNode* mgrCombineFindIdmSource(const ModelNode& source) {
  const ModelNode* at = &source;
  while (at != nullptr) {
    if (at->type == kMgrNodeIdm) return at;
    if (!at->intermittent) return nullptr;
    if (at->type == kMgrNodeCombination) return at->combination.idmReference;
    if (at->type != kMgrNodeList) return nullptr;
    at = at->chosen;
  }
  return nullptr;
}

const ModelNode* mgrCombineSourceModel(const ModelNode& source) {
  if (source.type == kMgrNodeList) return mgrChosenLeaf(const_cast<ModelNode&>(source));
  return &source;
}

namespace {

// A combination's model description from its sources': family 20; the transform of the first
// source, or 0 when another one's differs; each of the other codes 1 when a source's is 1.
void describeFromSources(ModelNode& node, const std::vector<const ModelNode*>& sources) {
  node.description = {kMgrFamilyCombination, 0, 0, 0, 0, 0, 0};
  int32_t& transform = node.description[kMgrDescTransform];
  for (size_t k = 0; k < sources.size(); ++k) {
    const auto& d = sources[k]->description;
    if (k == 0)
      transform = d[kMgrDescTransform];
    else if (d[kMgrDescTransform] != transform)
      transform = 0;
    for (size_t w = kMgrDescSeasonal; w < d.size(); ++w)
      if (d[w] == 1) node.description[w] = 1;
  }
}

}  // namespace

namespace {

// One run of a combination: the pass, the sources taken with their child positions, the
// methods as the series' kind leaves them, the caller's weights and the spans.
struct CombineRun {
  const CombinationSettings* settings = nullptr;
  bool selecting = false;
  int32_t runMode = 0;
  std::vector<const ModelNode*> models;
  std::vector<size_t> positions;
  int64_t length = INT64_MAX;  // the shortest source's
  int32_t method = 0, encompassTest = 0, stderrMode = 0;
  std::vector<double> fixedWeights;  // run mode 4: the caller's stored weights, per source
  int64_t dataEnd = 0, holdout = 0, fitEnd = 0;
};

// Clears what an earlier run left in the node.
void resetRun(ModelNode& node) {
  node.combination.resultsSet = false;
  node.criterion = kRtMissing;
  node.fitOutcome = 0;
  node.fitStatus = 0;
  node.results = MgrResults{};
  node.held.reset();  // a post-adjustment of an earlier run
  node.estimates.clear();
  node.combination.weights.clear();
  node.combination.sources.clear();
}

// The usable sources: fitted, with results over the window. Sources of the series' kind only:
// intermittent-demand sources (IDM models, and lists and combinations that stand for one) for
// an intermittent series, the others for any other. Intermittent sources must share one demand
// base: the first one's. After a successful run the sources are the ones the engine kept: the
// forecast pass combines those (only they were fitted again).
void gatherSources(MgrSessionState& s, ModelNode& node, CombineRun& run) {
  const bool fixed = !run.selecting && node.combination.sourcesFixed &&
                     node.combination.used.size() == node.children.size();
  const bool intermittentSeries = s.intermittent.load() != 0;
  node.combination.idmReference = nullptr;
  int32_t intermittentCount = 0;
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (fixed && !node.combination.used[i]) continue;
    const ModelNode& child = *node.children[i];
    const bool intermittentChild = intermittentSource(child);
    if (intermittentChild != intermittentSeries) continue;
    const ModelNode* m = mgrCombineSourceModel(child);
    if (m == nullptr || m->fitOutcome != 1 || m->fitStatus < 0 || mgrNodeLength(*m) <= 0 ||
        rtIsMissing(m->criterion) ||
        (m->type == kMgrNodeInactive && sameName(m->name, u"_INACTIVE_", 10)))
      continue;
    if (intermittentChild) {
      const ModelNode* idm = mgrCombineFindIdmSource(child);
      const bool first = node.combination.idmReference == nullptr;
      if (idm == nullptr || rtIsMissing(idm->idm.base) ||
          (!first && idm->idm.base != node.combination.idmReference->idm.base)) {
        const std::u16string_view series = mgrMessageSeries(s);
        mgrReport(s, kMgrClassWarning, kMgrMsgIdmBaseDiffers, mgrArgLength(series), series.data(),
                  mgrArgLength(child.name), child.name.data(), mgrArgLength(node.name),
                  node.name.data());
        continue;
      }
      if (first) node.combination.idmReference = idm;
      ++intermittentCount;
    }
    run.models.push_back(m);
    run.positions.push_back(i);
    run.length = std::min(run.length, mgrNodeLength(*m));
  }
  node.intermittent = intermittentCount > 0;
}

// The weight method, the encompassing test and the standard errors. Intermittent sources
// forecast demand rates: their weights are averaged or given, never estimated or tested, and
// their errors taken as uncorrelated.
void settleMethods(MgrSessionState& s, const ModelNode& node, CombineRun& run) {
  const CombinationSettings& settings = *run.settings;
  run.method = settings.weightMethod;
  run.encompassTest = run.selecting ? settings.encompassTest : kEncompassNone;
  run.stderrMode = settings.stderrMode;
  if (!node.intermittent) return;
  if (run.method != kCombineAverage && run.method != kCombineUserDefined) {
    run.method = kCombineAverage;
    reportCombination(s, kMgrClassNote, kMgrMsgIdmAverageForced, node);
  }
  if (settings.encompassTest != kEncompassNone) {
    run.encompassTest = kEncompassNone;
    if (run.selecting) reportCombination(s, kMgrClassNote, kMgrMsgIdmTestDropped, node);
  }
  if (run.stderrMode != kCombineStderrDiagonal) {
    run.stderrMode = kCombineStderrDiagonal;
    reportCombination(s, kMgrClassNote, kMgrMsgIdmDiagonalForced, node);
  }
}

// Run modes 3 and 4: the caller's stored weights. Mode 4 forecasts with them as they are;
// mode 3 estimates again (the weights of every method are solved exactly, so a start does not
// change them) once they proved usable. Unusable ones leave the weights to be estimated.
void takeCallerWeights(MgrSessionState& s, const ModelNode& node, CombineRun& run) {
  if (run.selecting || !mgrModeGivenParameters(run.runMode)) return;
  std::vector<double> stored;
  if (storedWeights(s, node, stored) != 0) {
    // Always told: the caller asked for these values.
    if (s.journal != nullptr) {
      const std::u16string_view series = mgrMessageSeries(s);
      rtReportStatus(s.journal, 3, static_cast<int32_t>(kMgrMsgCombineParamsUnused),
                     mgrArgLength(node.name), node.name.data(), mgrArgLength(series),
                     series.data());
    }
  } else if (run.runMode == kMgrModeFixedGiven) {
    for (size_t k = 0; k < run.positions.size(); ++k)
      run.fixedWeights.push_back(stored[run.positions[k]]);
  }
}

// The data end, holdout and fit end of the run. Intermittent sources read the series to the
// end of its time axis (less BACK when selecting; the forecast pass of an intermittent series
// runs on the whole axis): so does their combination.
void settleSpans(const MgrSessionState& s, const ModelNode& node, CombineRun& run) {
  run.dataEnd =
      run.selecting ? std::min(s.fitSpans[kMgrFitDataEnd], s.series.usable) : s.series.observations;
  if (node.intermittent && run.selecting)
    run.dataEnd = mgrIntermittentLength(s) - s.fitSpans[kMgrFitBack];
  run.holdout = run.selecting ? std::min<int64_t>(s.tests.holdoutUsed, run.dataEnd) : 0;
  run.fitEnd = run.selecting ? run.dataEnd - run.holdout : s.series.usable;
}

CombineCreateRecord createRecord(const CombineRun& run) {
  const CombinationSettings& settings = *run.settings;
  CombineCreateRecord record{};
  record.weightMethod = run.method;
  record.encompassTest = run.encompassTest;
  record.missingMode = settings.missingMode;
  record.stderrMode = run.stderrMode;
  record.horizonMissPct = run.selecting ? settings.horizonMissPct : kRtMissing;
  record.missPct = run.selecting ? settings.missPct : kRtMissing;
  record.encompassSignificance = run.selecting ? settings.encompassAlpha : kRtMissing;
  record.sourceCount = static_cast<int32_t>(run.models.size());
  record.tau = settings.tau;
  record.criterion = settings.criterion;
  return record;
}

EngineSpans engineSpans(const CombineRun& run) {
  EngineSpans spans;
  spans.length = run.length;
  spans.dataEnd = std::min(run.dataEnd, run.length);
  spans.holdout = run.holdout;
  spans.back = std::max<int64_t>(spans.dataEnd - run.holdout - run.fitEnd, 0);
  return spans;
}

// The sources with the weights they are given: the caller's stored ones, the list's own for
// user-defined weights (0 for a source without one), missing otherwise.
EngineSources engineSources(const ModelNode& node, const CombineRun& run) {
  const CombinationSettings& settings = *run.settings;
  EngineSources sources;
  for (size_t k = 0; k < run.models.size(); ++k) {
    const size_t i = run.positions[k];
    double given = kRtMissing;
    if (!run.fixedWeights.empty()) {
      given = run.fixedWeights[k];
    } else if (run.method == kCombineUserDefined) {
      const double w =
          settings.userWeights != nullptr && static_cast<int32_t>(i) < settings.userWeightCount
              ? settings.userWeights[i]
              : kRtMissing;
      given = rtIsMissing(w) ? 0.0 : w;
    }
    sources.push_back({node.children[i]->name, run.models[k], given});
  }
  return sources;
}

// The weights, one per child (0 for a source left out), and one estimate row per source the
// engine kept. From now on the kept sources are the combination's. The description: of the
// sources accepted when selecting, of those the engine kept after.
void keepWeights(const MgrSessionState& s, ModelNode& node, const CombineRun& run,
                 const CombinedOutput& output) {
  const std::vector<double>& weights = output.weights;
  const std::vector<uint8_t>& kept = output.kept;
  node.combination.weights.assign(node.children.size(), 0.0);
  node.combination.used.assign(node.children.size(), false);
  node.combination.sourcesFixed = true;
  std::vector<const ModelNode*> keptModels;
  for (size_t k = 0; k < run.models.size(); ++k) {
    const size_t i = run.positions[k];
    node.combination.weights[i] = weights[k];
    node.combination.used[i] = kept[k] != 0;
    if (kept[k] == 0) continue;
    keptModels.push_back(run.models[k]);
    node.combination.sources.push_back(i);
    EstimatesRow row{};
    mgrSetName(row.series, s.series.name);
    mgrSetName(row.model, node.name);
    mgrSetName(row.component, node.children[i]->name);
    mgrSetName(row.parameter, u"WEIGHT");
    row.estimate = weights[k];
    row.standardError = row.tValue = row.pValue = kRtMissing;
    node.estimates.push_back(row);
  }
  describeFromSources(node, run.selecting ? run.models : keptModels);
}

// Statistics of fit over the fit span, and over the holdout in the selection pass; of the
// demand sizes for intermittent sources. 0, or the status of reading the combined series.
int32_t fitStatistics(MgrSessionState& s, ModelNode& node, const CombineRun& run,
                      const EngineSpans& spans) {
  const int64_t length = run.length;
  node.hasHoldoutStatistics = run.holdout > 0;
  if (node.intermittent) {
    mgrCombineIdmStatistics(s, node, 0, &node.fitStatistics);
    if (run.holdout > 0) mgrCombineIdmStatistics(s, node, 2, &node.holdoutStatistics);
    return 0;
  }
  std::vector<double> actual(static_cast<size_t>(length), kRtMissing), predicted;
  std::copy_n(s.series.working.begin(),
              std::min({spans.dataEnd, length, static_cast<int64_t>(s.series.working.size())}),
              actual.begin());
  if (const int32_t status = mgrCombineReadSeries(node, 0, predicted); status != 0) return status;
  MoDataSlot actualSlot{};
  actualSlot.length = length;
  actualSlot.data = actual.data();
  MoStatisticSpan fitSpan;
  fitSpan.count = run.fitEnd;
  fitSpan.parameters = mgrCombineParameterCount(node);
  moSpanStatistics(actualSlot, predicted.data(), length, fitSpan, &node.fitStatistics);
  if (run.holdout > 0) {
    MoStatisticSpan holdoutSpan;
    holdoutSpan.start = run.dataEnd - run.holdout;
    holdoutSpan.count = run.holdout;
    moSpanStatistics(actualSlot, predicted.data(), length, holdoutSpan, &node.holdoutStatistics);
  }
  return 0;
}

}  // namespace

int32_t mgrCombine(MgrSessionState& s, ModelNode& node, int32_t mode) {
  // Combined already in this pass: the stored criterion and results stand.
  if (node.combination.resultsSet && node.fitOutcome == 1) return 0;
  resetRun(node);
  CombineRun run;
  run.settings = node.list != nullptr ? node.list->combination : nullptr;
  if (run.settings == nullptr) {
    node.fitOutcome = 2;
    node.fitStatus = kMgrBusy;
    return kMgrBusy;
  }
  run.selecting = mode == kMgrModeSelect || mode == kMgrModeSelectOnly;
  run.runMode = s.options.runMode;
  gatherSources(s, node, run);
  if (run.models.empty())
    return noUsableSource(s, node, kMgrLogResources, u"No combination created");
  settleMethods(s, node, run);
  takeCallerWeights(s, node, run);
  settleSpans(s, node, run);

  ExtensionHeader* engine = mgrLoadEngine(s.extension, kMgrNodeCombination);
  if (engine == nullptr) {
    mgrCombineDropObject(node);
    node.held.reset();
    node.fitOutcome = 2;
    node.fitStatus = kMgrEngineMissing;
    mgrAppendOutlog(s, node.name, kMgrLogResources, u"Engine not loaded");
    return kMgrEngineMissing;
  }
  const EngineSpans spans = engineSpans(run);
  CombinedOutput output;
  const int32_t engineMode =
      run.selecting ? mode : (mgrModeGivenParameters(run.runMode) ? run.runMode : kMgrModeForecast);
  const int32_t combined =
      runEngine(s, node, engine, createRecord(run), spans, engineSources(node, run),
                !run.fixedWeights.empty(), engineMode, output);
  if (combined == kMgrEngineMissing)
    return noUsableSource(s, node, kMgrLogResources, u"No combination created");
  if (combined != 0) {
    const CombineFailureRow row =
        mgrCombineFailureRow(output.engineStatus, output.detail, s.series.nonMissing);
    return noUsableSource(s, node, row.code, row.text);
  }
  // The combined series stay in the object; the node keeps the spans they cover.
  node.dataLength = spans.dataEnd;
  node.coveredLength = spans.length;
  node.fitEnd = run.fitEnd;
  keepWeights(s, node, run, output);
  node.holdout = run.holdout;
  node.criterion = output.criterion;
  if (const int32_t status = fitStatistics(s, node, run, spans); status != 0)
    return noUsableSource(s, node, kMgrLogResources,
                          status == kMgrLockFailed ? u"No memory" : u"Combination failed");
  if (node.label.empty() && node.list->label != nullptr && node.list->label->count > 0)
    node.label.assign(node.list->label->units, static_cast<size_t>(node.list->label->count));
  node.fitOutcome = 1;
  node.fitStatus = 0;
  node.combination.resultsSet = true;
  return 0;
}

int32_t mgrCombineRelease(MgrSessionState&, ModelNode& node, int32_t full) {
  if (full == 0 && node.combination.onSelectedPath) return 0;
  node.held.reset();
  mgrCombineDropObject(node);
  return 0;
}

namespace {

void clearPath(ModelNode& node) {
  node.combination.onSelectedPath = false;
  for (auto& child : node.children) clearPath(*child);
}

// Marks the nodes the chosen model stands on: the lists down to it and, for a combination, the
// sources it combined (through their chosen models and nested combinations).
void markPath(ModelNode& node) {
  for (ModelNode* at = &node; at != nullptr; at = at->type == kMgrNodeList ? at->chosen : nullptr) {
    at->combination.onSelectedPath = true;
    if (at->type != kMgrNodeCombination) continue;
    for (size_t i = 0; i < at->children.size(); ++i)
      if (i < at->combination.used.size() && at->combination.used[i]) markPath(*at->children[i]);
  }
}

void prepareNodes(MgrSessionState& s, ModelNode& node, bool selecting) {
  for (auto& child : node.children) prepareNodes(s, *child, selecting);
  // Every external model gives its held results back (those on the path are fitted again);
  // one the forecast does not use gives its object back too.
  if (node.type == kMgrNodeExternal && !selecting) mgrExternalRelease(s, node, 0);
  if (node.type != kMgrNodeCombination) return;
  if (selecting || node.combination.onSelectedPath)
    node.combination.resultsSet = false;  // its sources are fitted again: so is it
  else
    mgrCombineRelease(s, node, 0);  // its object and series go; its selection values stand
}

}  // namespace

void mgrCombineStartPass(MgrSessionState& s, ModelNode& root, int32_t mode) {
  const bool selecting = mode == kMgrModeSelect || mode == kMgrModeSelectOnly;
  clearPath(root);
  if (!selecting) markPath(root);
  prepareNodes(s, root, selecting);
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
  // The kept sources, their weights and the standard-error mode as the live object holds them.
  CombineScoreValues values;
  if (mgrCombineScoreValues(node, values) != 0) return kScoreNotWritten;
  std::vector<std::u16string> names;
  for (const size_t i : values.sources) {
    const ModelNode* m = mgrCombineSourceModel(*node.children[i]);
    if (m == nullptr || m->score.name.empty()) return kScoreNotWritten;
    names.push_back(m->score.name);
  }
  XmlisSettings settings{};
  settings.containerService = static_cast<ContainerService*>(s.extension->containers);
  settings.memoryService = s.pool;
  settings.content = mgrCountedName(u"CSLScore");
  settings.source = mgrCountedName(u"ZEBENGINE");
  XmlisStore* store = nullptr;
  if (mgrCreateScoreItemStore(&settings, &store) != 0) return kScoreNotWritten;
  const int64_t first = std::min(s.series.usable, s.series.observations);
  ScoreItems items(store);
  items.root()
      .enter(kScoreModelInfoGroup)
      .text(kScoreDependentItem, s.series.name)
      .text(kScoreModelNameItem, node.name)
      .text(kScoreModelLabelItem, node.label)
      .integer(u"lead", static_cast<int32_t>(std::max<int64_t>(node.coveredLength - first, 0)))
      .integer(u"seMode", values.stderrMode)
      .leave()
      .enter(u"combineInfo")
      .integer(u"nSources", static_cast<int32_t>(names.size()))
      .texts(u"sourceScores", names)
      .reals(u"sourceWeights", values.weights)
      .leave();
  if (values.stderrMode == kCombineStderrEstimatedCorrelation) {
    // The correlations of the combined sources, in the order of sourceScores.
    items.root().reals(u"estcorrMatrix", values.correlation);
  }
  char16_t* text = nullptr;
  int64_t length = 0;
  int32_t status = items.status();
  if (status == 0) status = xisSerialize(store, &text, &length);
  store->close(store);
  if (status != 0) return kScoreNotWritten;
  node.score.text.assign(text, static_cast<size_t>(length));
  s.pool->free(s.pool, text);
  mgrFamilyModelCode(kScoreCodeCombination, node.score.modelCode.data());
  return 0;
}
