// The marks of OUTSTATSELECT, the intermittent-demand selection rows and the SNAPSHOT rows.
#include "manager/selection_rows.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>

#include "engines/idm/idm_state.h"
#include "manager/manager_messages.h"
#include "runtime/messages.h"

namespace {

// ---- OUTSTATSELECT marks ----

bool nameIs(const MgrNameField& field, std::u16string_view text) {
  // The text is cut to 32 units before comparing, so a longer node name can still match a name
  // field.
  return mgrNameText(field) == text.substr(0, 32);
}

// Whether a model of that name is used inside a list (through its chosen children) or a
// combination (through the sources it combined: a source it left out is not used).
bool usedInside(const ModelNode& node, std::u16string_view model) {
  // A nested list or combination is searched, not compared: its own name never counts as the used
  // model, only the names of the models reached through it.
  if (node.type == kMgrNodeList) {
    const ModelNode* chosen = node.chosen;
    if (chosen == nullptr) return false;
    if (chosen->type == kMgrNodeList || chosen->type == kMgrNodeCombination)
      return usedInside(*chosen, model);
    return chosen->name == model;
  }
  if (node.type == kMgrNodeCombination) {
    // Flags and children run in parallel; a child with no flag counts as left out.
    for (size_t i = 0; i < node.children.size() && i < node.combination.used.size(); ++i) {
      if (!node.combination.used[i]) continue;
      const auto& child = node.children[i];
      if (child->type == kMgrNodeList || child->type == kMgrNodeCombination) {
        if (usedInside(*child, model)) return true;
      } else if (child->name == model) {
        return true;
      }
    }
  }
  return false;
}

// Carries the session, the deciding node and the pass through the untyped argument of
// rtTableForEach.
struct MarkVisit {
  const MgrSessionState* session;
  const ModelNode* node;
  int32_t pass;
};

int32_t markRow(NamedRecordTable*, void* argument, void* record) {
  const auto& visit = *static_cast<const MarkVisit*>(argument);
  auto& row = *static_cast<OutstatSelectRow*>(record);
  if (mgrNameText(row.series) != std::u16string_view(visit.session->series.name).substr(0, 32))
    return kRtVisitUnchanged;
  const ModelNode& node = *visit.node;
  const std::u16string_view model = mgrNameText(row.model);
  const bool inList = nameIs(row.selection, node.name);
  std::u16string_view mark;
  // YES is tested first and needs both the list's and the model's name, so a model of the same
  // name listed under another selection does not get it.
  if (node.chosen != nullptr && inList && nameIs(row.model, node.chosen->name)) {
    mark = u"YES";
  } else if (node.type == kMgrNodeList && node.chosen != nullptr &&
             usedInside(*node.chosen, model)) {
    mark = u"USED";
  } else if (node.type == kMgrNodeCombination && usedInside(node, model)) {
    mark = u"USED";
  } else if (visit.pass == 1) {
    // Reads the mark an earlier pass left. A source marked USED that the combination no longer
    // uses becomes USED_SELECT, while one still in use has already matched above and stays USED. A
    // YES row whose model is no longer the chosen one becomes NO.
    mark = mgrNameText(row.selected) == u"USED" ? u"USED_SELECT" : u"NO";
  } else {
    return kRtVisitUnchanged;
  }
  mgrSetName(row.selected, mark);
  return kRtVisitUnchanged;
}

// ---- Intermittent-demand selection rows ----

uint32_t modelTextId(int32_t code) {
  switch (code) {
    case 1:
      return 0x857FFBE9u;
    case 2:
      return 0x857FFBEAu;
    case 3:
      return 0x857FFBEBu;
    case 4:
      return 0x857FFBECu;
    case 9:
      return 0x857FFBFDu;
    default:
      return 0x857FFC4Bu;
  }
}

uint32_t transformTextId(int32_t code) {
  switch (code) {
    // Codes 1 and 10 share one text; they differ in componentRows, where 10 also admits the plain
    // candidates.
    case 1:
    case 10:
      return 0x857FFDDDu;
    case 2:
      return 0x857FFDDEu;
    case 3:
      return 0x857FFDDFu;
    case 4:
      return 0x857FFDE0u;
    default:
      return 0x857FFE3Fu;
  }
}

struct Candidate {
  std::u16string label;
  double value;
  int32_t mark;
};

int32_t appendLocked(MgrSessionState& s, NamedRecordTable& table, const void* row) {
  // Takes the lock for one row at a time, so a run of calls is not atomic as a whole.
  std::lock_guard guard(s.tableMutex);
  return rtTableAddRow(&table, row, 0) < 0 ? kMgrRowRefused : 0;
}

// The rows of one demand component's candidate smoothing models (none with fewer than two).
int32_t componentRows(MgrSessionState& s, IdmSelectRow& row, const MgrIdmComponentChoice& c,
                      std::u16string_view component) {
  std::vector<Candidate> candidates;
  const int32_t t = c.transformCode;
  for (const bool transformed : {false, true}) {
    // Code 0 lists the plain candidates alone, 10 both sides, and any other code the transformed
    // side alone. With code 2, for instance, the first round is skipped and the second labels its
    // models with the text of transform 2.
    if (!transformed && t != 0 && t != 10) continue;
    if (transformed && t == 0) continue;
    const auto& codes = transformed ? c.transformed : c.plain;
    const auto& values = transformed ? c.transformedValues : c.plainValues;
    for (size_t slot = 0; slot < 4; ++slot) {
      // A code below 1 marks an empty slot.
      if (codes[slot] < 1) continue;
      std::u16string name;
      if (transformed) {
        name = mgrCatalogText(transformTextId(t));
        if (!name.empty()) name += u' ';
      }
      name += mgrCatalogText(modelTextId(codes[slot]));
      // The side must match as well as the code: with transform code 10 the same model can stand
      // on both sides, and just one of them was chosen.
      const int32_t mark =
          codes[slot] == c.chosenModel && c.chosenTransformed == transformed ? 1 : 0;
      candidates.push_back({name.substr(0, 256), values[slot], mark});
    }
  }
  // The caller has already taken a model number by now, so a component skipped here leaves a gap
  // in the numbering.
  if (candidates.size() < 2) return 0;
  mgrSetName(row.component, component);
  row.criterionCode = c.criterion;
  for (const Candidate& candidate : candidates) {
    mgrSetLabel(row.label, candidate.label);
    row.value = candidate.value;
    row.mark = candidate.mark;
    if (int32_t status = appendLocked(s, s.tables.idmSelect, &row); status != 0) return status;
  }
  return 0;
}

// ---- SNAPSHOT ----

void copyItem(MgrNameField& field, std::u16string_view text) {
  if (text.empty()) {
    // An empty text clears the whole field, unlike the copy below.
    field.length = 0;
    std::fill(std::begin(field.units), std::end(field.units), u'\0');
    return;
  }
  // Without blank padding: units beyond the text keep what the previous item left there.
  const size_t n = std::min<size_t>(text.size(), 32);
  // Readers must go by the length: "ARIMA1" followed by "ESM" leaves the units "ESMMA1" with
  // length 3.
  std::copy_n(text.data(), n, field.units);
  field.length = static_cast<int16_t>(n);
}

// The items of a combination: one per source it combined, "WEIGHT", the source's name and its
// weight.
int32_t combinationRows(MgrSessionState& s, const ModelNode& node, NamedRecordTable& table) {
  SnapshotRow row{};
  mgrSetName(row.series, s.series.name);
  mgrSetName(row.model, node.name);
  // Each entry is an index into both the children and the weights.
  for (const size_t i : node.combination.sources) {
    const std::u16string_view texts[4] = {u"WEIGHT", node.children[i]->name, {}, {}};
    for (size_t k = 0; k < 4; ++k) copyItem(row.items[k], texts[k]);
    row.value = node.combination.weights[i];
    if (int32_t refused = appendLocked(s, table, &row); refused != 0) return refused;
  }
  return 0;
}

int32_t snapshotNode(MgrSessionState& s, ModelNode& node, NamedRecordTable& table) {
  ModelNode* at = &node;
  while (at != nullptr && at->type == kMgrNodeList) at = at->chosen;
  // The visited flag keeps a combination from being written twice in one walk.
  if (at == nullptr || at->type != kMgrNodeCombination || at->snapshotVisited) return 0;
  for (auto& child : at->children) {
    if (snapshotNode(s, *child, table) != 0) break;  // a source that fails stops the sources only
  }
  // Set before the rows are written, so a refused row is not tried again within the same walk.
  at->snapshotVisited = true;
  return combinationRows(s, *at, table);
}

// Covers the children that were not chosen too, so that the next walk starts with no flag set.
void clearVisited(ModelNode& node) {
  node.snapshotVisited = false;
  for (auto& child : node.children) clearVisited(*child);
}

}  // namespace

void mgrMarkSelectRows(MgrSessionState& s, const ModelNode& root, int32_t pass) {
  if (s.options.wantOutstatSelect == 0) return;
  // Stops at the innermost list, whose name the rows carry as their selection. If list A chose
  // list B and B chose model M, the YES goes to the row with selection B and model M.
  const ModelNode* node = &root;
  while (node->chosen != nullptr && node->chosen->type == kMgrNodeList) node = node->chosen;
  MarkVisit visit{&s, node, pass};
  std::lock_guard guard(s.tableMutex);
  rtTableForEach(&s.tables.outstatSelect, markRow, &visit);
}

void mgrKeepIdmChoice(ModelNode& node, ModelObject* object) {
  // Reset first, so that when the state cannot be read `kept` stays false and no rows of an
  // earlier fit are written.
  node.idm.choice = MgrIdmChoice{};
  IdmState* state = nullptr;
  if (object->operations->getOption(object, kIdmOptionState, &state) != 0 || state == nullptr)
    return;
  MgrIdmChoice& choice = node.idm.choice;
  choice.kept = true;
  choice.method = state->spec.modelCode;
  choice.selected = state->method;
  choice.criterion = state->spec.selectionCode;
  choice.croston = state->crostonStatistic;
  choice.average = state->ademStatistic;
  // This order is a contract with mgrWriteIdmSelectRows, which picks components by index: 0
  // interval, 1 size, 2 rate (labelled "Average").
  const IdmComponent* components[3] = {&state->interval, &state->size, &state->rate};
  for (size_t k = 0; k < 3; ++k) {
    const IdmComponent& from = *components[k];
    MgrIdmComponentChoice& to = choice.components[k];
    if (from.spec == nullptr) continue;
    to.present = true;
    to.transformCode = from.spec->transformCode;
    to.criterion = from.spec->selectionCode;
    // The candidates are copied by value because the engine state goes away with the object.
    std::copy_n(from.plainCandidates, 4, to.plain.begin());
    std::copy_n(from.transformedCandidates, 4, to.transformed.begin());
    std::copy_n(from.plainStatistics, 4, to.plainValues.begin());
    std::copy_n(from.transformedStatistics, 4, to.transformedValues.begin());
    to.chosenModel = from.chosenModel;
    to.chosenTransformed = from.chosenTransform > 0;
  }
}

int32_t mgrWriteIdmSelectRows(MgrSessionState& s, const ModelNode& node) {
  const MgrIdmChoice& choice = node.idm.choice;
  if (s.options.wantModelSelect == 0 || !choice.kept) return 0;
  IdmSelectRow row{};
  mgrSetName(row.series, s.series.name);
  mgrSetName(row.model, node.name);
  static constexpr std::u16string_view kComponents[3] = {u"Interval", u"Size", u"Average"};
  std::vector<size_t> order;
  // Croston gives components 0 and 1, ADEM gives 2, and the best-of method gives 0, 1, 2 in that
  // order.
  if (choice.method == kIdmCroston || choice.method == kIdmBest) order = {0, 1};
  if (choice.method == kIdmAdem || choice.method == kIdmBest) order.push_back(2);
  for (size_t k : order) {
    if (!choice.components[k].present) continue;
    row.modelNumber = ++s.rowNumbers.idmComponent;
    if (int32_t status = componentRows(s, row, choice.components[k], kComponents[k]); status != 0)
      return status;
  }

  IdmSelectRow method{};
  mgrSetName(method.series, s.series.name);
  mgrSetName(method.model, node.name);
  // Both method rows share this one number.
  method.modelNumber = ++s.rowNumbers.idmMethod;
  method.criterionCode = choice.criterion;
  const bool compared = choice.method == kIdmBest;
  for (const int32_t m : {kIdmCroston, kIdmAdem}) {
    if (choice.method != m && !compared) continue;
    mgrSetLabel(method.label,
                mgrCatalogText(m == kIdmCroston ? 0x857FFC07u : 0x857FFC08u).substr(0, 32));
    // Without a comparison there is one row, with a missing value and always marked. With kIdmBest
    // and ADEM selected, the Croston row holds its statistic with mark 0 and the ADEM row its own
    // with mark 1.
    method.value = !compared ? kRtMissing : m == kIdmCroston ? choice.croston : choice.average;
    method.mark = choice.selected == m || (!compared && choice.method == m) ? 1 : 0;
    if (int32_t status = appendLocked(s, s.tables.idmModelSelect, &method); status != 0)
      return status;
  }
  return 0;
}

int32_t mgrWriteSnapshotRows(MgrSessionState& s, ModelNode& root, NamedRecordTable& table) {
  if (s.options.wantSnapshot == 0 || table.pool == nullptr) return 0;
  const int32_t status = snapshotNode(s, root, table);
  // Runs after a refused row too; a flag left set would silence that combination in the next call.
  clearVisited(root);
  return status;
}
