// Assembly of the score document: the span, the selected model tree scored in post-order (the
// sources of a combination before the combination), the serialised store handed to the sink.
// The layout is described in score_document.h.
#include "manager/score_document.h"

#include <vector>

#include "interval/increments.h"
#include "interval/name_parser.h"
#include "manager/adjustments.h"
#include "manager/combination_adapter.h"
#include "manager/manager_extension.h"
#include "manager/node_results.h"
#include "manager/score_items.h"
#include "manager/score_texts.h"
#include "manager/writer_operations.h"
#include "spec/item_kinds.h"

namespace {

std::u16string_view semanticOf(int32_t type) {
  switch (type) {
    case kMgrNodeArima:
      return u"ARIMAXScore";
    case kMgrNodeUcm:
      return u"UCMScore";
    case kMgrNodeEsm:
      return u"ESMScore";
    case kMgrNodeIdm:
      return u"IDMScore";
    case kMgrNodeExternal:
      return u"EXTScore";
    case kMgrNodeCombination:
      return u"CSLScore";
    default:
      return u"";
  }
}

struct Assembly {
  MgrSessionState& session;
  ScoreItems items;
  int32_t counter = 0;
  std::vector<ModelNode*> named;  // nodes given a score name by this attempt
  int32_t controls = 0;           // items of the group controlVars
  int64_t actLead = 0;
};

// The future values of a model's control variables, in the group controlVars (made on first
// use, so it lies before the group of the first model that has any): at most actLead values
// each; a variable already there (another model's input) is kept and counted once.
int32_t writeControls(Assembly& a, const ModelNode& node, int64_t actLead) {
  for (const auto& [name, values] : node.score.controls) {
    const size_t n = std::min(values.size(), static_cast<size_t>(std::max<int64_t>(actLead, 0)));
    a.items.root().enter(u"controlVars").reals(name, std::span<const double>(values.data(), n));
    if (a.items.status() == kWriterNameTaken) {
      a.items.clear();
      continue;
    }
    if (a.items.status() != 0) return a.items.status();
    ++a.controls;
  }
  return 0;
}

int32_t scoreTree(Assembly& a, ModelNode& node);

// One model: its gathered element as the XML item of the next SCORE_n group.
int32_t scoreSingle(Assembly& a, ModelNode& node) {
  if (!node.score.name.empty()) return 0;  // met before (a model shared by two combinations)
  if (node.score.text.empty()) return kScoreNotWritten;
  if (const int32_t status = writeControls(a, node, a.actLead); status != 0) return status;
  const std::u16string name = u"SCORE_" + [&] {
    const std::string digits = std::to_string(a.counter + 1);
    return std::u16string(digits.begin(), digits.end());
  }();
  a.items.root().enter(name).xml(u"XML", node.score.text).chars(u"XDESCR", node.score.modelCode);
  if (const MgrResults& b = node.score.beforeOrigin; b.length > 0)
    a.items.enter(u"beforeOrigin")
        .integer(u"count", static_cast<int32_t>(b.length))
        .real(u"alpha", a.session.tests.significance)
        .reals(u"predicted", b.predicted)
        .reals(u"std", b.standardError)
        .reals(u"lower", b.lower)
        .reals(u"upper", b.upper);
  if (a.items.status() != 0) return a.items.status();
  node.score.name = name;
  a.named.push_back(&node);
  ++a.counter;
  return 0;
}

// A combination: its used sources first, then itself (its element names their groups, so it
// is written once they have names).
int32_t scoreCombination(Assembly& a, ModelNode& node) {
  if (!node.score.name.empty()) return 0;
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (i >= node.combination.used.size() || !node.combination.used[i]) continue;  // not combined
    if (const int32_t status = scoreTree(a, *node.children[i]); status != 0) return status;
  }
  if (mgrGatherCombinationScore(a.session, node) != 0) return kScoreNotWritten;
  return scoreSingle(a, node);
}

int32_t scoreTree(Assembly& a, ModelNode& node) {
  switch (node.type) {
    case kMgrNodeList:
      if (node.chosen == nullptr) return kScoreNotWritten;
      return scoreTree(a, *node.chosen);
    case kMgrNodeCombination:
      return scoreCombination(a, node);
    default:
      return scoreSingle(a, node);
  }
}

int32_t buildItems(Assembly& a, ModelNode& root, ModelNode& scored) {
  MgrSessionState& s = a.session;
  const int64_t first = std::min(s.series.usable, s.series.observations);
  const int64_t end = std::max<int64_t>(mgrNodeLength(scored), first);
  const int64_t actLead = end - first;
  a.actLead = actLead;
  // Time values of the score positions from the first date and the interval.
  TimeInterval interval{};
  const std::u16string name = s.intervalName.empty() ? u"OBS1" : s.intervalName;
  const bool dated = ivlParseName(name.data(), static_cast<int64_t>(name.size()), &interval) == 0 &&
                     s.settings.firstDate != nullptr;
  std::vector<double> times(static_cast<size_t>(actLead));
  for (int64_t i = 0; i < actLead; ++i)
    times[static_cast<size_t>(i)] =
        dated ? ivlIncrement(&interval, *s.settings.firstDate, static_cast<double>(first + i))
              : static_cast<double>(first + i);
  a.items.root()
      .enter(kScoreModelInfoGroup)
      .integer(u"actLead", static_cast<int32_t>(actLead))
      .integer(u"LEAD=", static_cast<int32_t>(s.options.lead))
      .reals(u"timeValues", times)
      .text(u"INTERVAL=", s.intervalName);
  if (a.items.status() != 0) return a.items.status();
  // The post adjustments of the forecasts over the score positions, which the evaluator applies
  // as the manager does.
  if (const MgrAdjustments* d = s.settings.adjustments; d != nullptr && d->postCount > 0) {
    std::vector<double> values;
    std::vector<int32_t> operations;
    if (const int32_t status = mgrAdjustmentArrays(s, first, actLead, values, operations);
        status != 0)
      return status;
    a.items.root().enter(u"postAdjust").integers(u"postOp", operations).reals(u"post", values);
    if (a.items.status() != 0) return a.items.status();
  }
  if (const int32_t status = scoreTree(a, root); status != 0) return status;
  a.items.root().integer(u"ncontrol", a.controls);
  // The group the evaluator starts from: the chosen model of a list, or a combination that is
  // the list itself (whose sources' groups come first in the document).
  if (root.type == kMgrNodeList && root.chosen != nullptr)
    a.items.root().text(u"rootScore", root.chosen->score.name.empty() ? scored.score.name
                                                                      : root.chosen->score.name);
  else if (root.type == kMgrNodeCombination && !root.score.name.empty())
    a.items.root().text(u"rootScore", root.score.name);
  return a.items.status();
}

// The store of one attempt, closed and cleared whatever happens.
struct StoreHolder {
  XmlisStore* store = nullptr;
  ~StoreHolder() {
    if (store != nullptr) store->close(store);
  }
};

}  // namespace

int32_t mgrWriteScoreDocument(MgrSessionState& s, const MgrScoreSink& sink, void* user) {
  if (s.root == nullptr || !s.root->score.name.empty()) return 0;
  ModelNode* scored = s.root.get();
  while (scored != nullptr && scored->type == kMgrNodeList) scored = scored->chosen;
  if (scored == nullptr || scored->fitOutcome != 1) return 0;

  XmlisSettings settings{};
  settings.containerService = static_cast<ContainerService*>(s.extension->containers);
  settings.memoryService = s.pool;
  settings.content = mgrCountedName(u"ZOLMScore");
  settings.source = mgrCountedName(u"ZEBENGINE");
  settings.semantic = mgrCountedName(semanticOf(scored->type));
  StoreHolder holder;
  if (mgrCreateScoreItemStore(&settings, &holder.store) != 0) return kScoreStoreFailed;

  Assembly a{s, ScoreItems(holder.store), 0, {}};
  // A failed attempt takes back the names it gave, so that the next one writes every model.
  auto fail = [&](int32_t status) {
    for (ModelNode* node : a.named) node->score.name.clear();
    return status;
  };
  if (const int32_t status = buildItems(a, *s.root, *scored); status != 0)
    return fail(status == kWriterNoMemory ? kScoreStoreFailed : kScoreWriteFailed);

  char16_t name[kRtNameUnits + 1] = {};
  int32_t nameLength = 0;
  if (sink.nameScore == nullptr || sink.nameScore(user, &s.object, name, &nameLength) != 0 ||
      nameLength < 1 || nameLength > kRtNameUnits)
    return fail(kScoreWriteFailed);
  char16_t* text = nullptr;
  int64_t length = 0;
  if (xisSerialize(holder.store, &text, &length) != 0) return fail(kScoreWriteFailed);
  char code[18];
  mgrFamilyModelCode(kScoreCodeDocument, code);
  const int32_t stored =
      sink.storeScore == nullptr
          ? -1
          : sink.storeScore(user, &s.object, name, nameLength, code, text, length);
  s.pool->free(s.pool, text);
  if (stored != 0) return fail(kScoreWriteFailed);
  s.root->score.name.assign(name, static_cast<size_t>(nameLength));
  return 0;
}
