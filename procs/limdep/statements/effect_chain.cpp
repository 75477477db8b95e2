// The effect chain: sorted variable lists of an effect, the order of effects, adding an effect
// to the chain (with the duplicate search and the order limit), the expansion of bar
// expressions, and filing effects in the statement's effect list.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/statements/effect_language.h"

namespace limdep {

namespace {

// Negative codes first in descending order, then non-negative codes ascending.
bool codeBefore(int32_t a, int32_t b) {
  // Among negatives the larger comes first, so -2 sorts ahead of -3, and any negative sorts ahead
  // of 0. The sorted insertion in effAddVariable and the merge in nestAlsoCrossed both depend on
  // this one order, so it must change for both or for neither.
  if (a < 0 && b < 0) return a > b;
  if (a < 0) return true;
  if (b < 0) return false;
  return a < b;
}

// Length decides before content: {7} comes before {2, 3} although 7 is larger. Codes of
// equal-length lists compare as plain integers, not by codeBefore; this serves for equality and a
// fixed order between effects, not for sorting a list.
int32_t compareCodes(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Fixed variables are left out of the count, so they neither use up the order limit nor make an
// effect fail the mode 1 test. A repeated continuous variable counts each time.
size_t variableEntryCount(const EffectNode& effect) {
  return effect.continuousItems.size() + effect.crossItems.size() + effect.nestItems.size();
}

bool isStatement(const std::string& name, const char* keyword) { return name == keyword; }

// For these keywords effFileStatementRow skips its linear search for a present entry, so one
// effect can stand several times in the statement's list.
bool statementFilesEveryOccurrence(const std::string& name) {
  for (const char* keyword : {"CONTRAST", "ESTIMATE", "SLICE", "RESTRICT", "TEST"})
    if (name == keyword) return true;
  return false;
}

// Without the statements callback the answer is false, which makes addToList reject an ordinary
// effect with continuous variables when requireEffectStatement is set.
bool stepHasEffectStatement(const EffectParseState& state) {
  if (!state.host.statements) return false;
  for (const EffectStatementView& statement : state.host.statements())
    if (statement.keyword == "EFFECT") return true;
  return false;
}

void traceText(EffectParseState& state, const std::string& text) {
  if (state.host.debug && state.host.printLine) state.host.printLine(text);
}

std::string pointerText(const void* pointer) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%12p", pointer);
  return buffer;
}

// A nesting variable that is also crossed makes a crossing meaningless; both lists are sorted,
// so one merge pass finds a common entry.
bool nestAlsoCrossed(const EffectNode& effect) {
  size_t i = 0, j = 0;
  const auto& cross = effect.crossItems;
  const auto& nest = effect.nestItems;
  while (i < cross.size() && j < nest.size()) {
    // The entry that sorts earlier cannot occur further on in the other list, so its side
    // advances. With cross {1, 4} and nest {2, 4}, 1 is passed, then 2, and the two 4s meet.
    if (cross[i] == nest[j]) return true;
    if (codeBefore(cross[i], nest[j]))
      ++i;
    else
      ++j;
  }
  return false;
}

// The search, checks and append shared by the chain and the expansion list. `index` is the
// ordered index of the chain when the indexes are on, else null; `count` the search counter.
int32_t addToList(EffectParseState& state, EffectNode*& current, EffectNode*& head,
                  EffectNode**& tail, EffectNode*& found, int32_t mode,
                  std::vector<EffectNode*>* index, double& count) {
  // Cleared first because a result of 0 has two meanings: with found set the effect is a
  // duplicate, with found null the order limit dropped it.
  found = nullptr;
  const bool contrastRule = effStatementName(state) == "CONTRAST";
  if (state.host.debug) {
    traceText(state, "");
    traceText(state, "ADDEFF: Current effect ptr = *efa    = " + pointerText(current));
    traceText(state, "ADDEFF: Head ptr           = *efhead = " + pointerText(head));
    traceText(state, "ADDEFF: Tail ptr           = *eftail = " + pointerText(tail));
    traceText(state, "ADDEFF: Search the effect chain:");
  }
  EffectNode* duplicate = nullptr;
  std::vector<EffectNode*>::iterator insertAt;
  if (index != nullptr) {
    // lower_bound gives the first entry not ordered before the new effect. That entry is a
    // duplicate only if it also compares equal; otherwise the position is where the effect is
    // inserted later, so the index must not change in between.
    insertAt = std::lower_bound(index->begin(), index->end(), current,
                                [&](const EffectNode* entry, const EffectNode* key) {
                                  return effCompareEffects(*entry, *key, contrastRule) < 0;
                                });
    if (insertAt != index->end() && effCompareEffects(**insertAt, *current, contrastRule) == 0)
      duplicate = *insertAt;
  } else {
    // Without an index the counter is rebuilt by walking the list: it ends as the 1-based position
    // of the duplicate, or, after three entries without a match, as 4, the place the new effect
    // would take.
    count = 1;
    for (EffectNode* effect = head; effect != nullptr; effect = effect->next) {
      if (state.host.debug) effTraceEffect(state, *effect);
      if (effCompareEffects(*current, *effect, contrastRule) == 0) {
        duplicate = effect;
        break;
      }
      count += 1;
    }
  }
  if (count >= INT32_MAX) {
    effMessage(state, kEffectMsgTooManyEffects, {std::to_string(INT32_MAX)}, kEffNoVariableContext);
    effEndStep(state, kEffNoVariableContext);
    return -1;
  }
  if (duplicate == nullptr && state.host.debug) {
    traceText(state, "    New effect -- add it to the effect chain");
    effTraceEffect(state, *current);
  }
  // Mode 1 accepts only effects without variables. On failure the procedure list is cut back to
  // savedListCount, so with 5 entries and a saved count of 3 the last two go; a shorter list is
  // left alone. The caller's pointer is nulled through the reference because the node is freed.
  if (mode == 1 && variableEntryCount(*current) > 0) {
    effMessage(state,
               state.defaultList == 2 ? kEffectMsgOnlyEmptyEffectHere
                                      : kEffectMsgOnlyEmptyEffectInStatement,
               {effStatementName(state)});
    if (std::vector<int32_t>* list = effProcedureList(state, state.defaultList))
      if (static_cast<int32_t>(list->size()) > state.savedListCount)
        list->resize(static_cast<size_t>(std::max(state.savedListCount, 0)));
    effFreeEffect(state, current);
    current = nullptr;
    return -1;
  }
  // The pending bar terms are unlinked here without being freed; they remain in the pool, and the
  // state's destructor deletes them.
  if (state.requireEffectStatement != 0 && current->kind == kEffKindOrdinary &&
      !current->continuousItems.empty() && !stepHasEffectStatement(state)) {
    effMessage(state, kEffectMsgContinuousNeedsEffectStatement, {});
    effFreeEffect(state, current);
    current = nullptr;
    state.barHead = nullptr;
    state.barTail = &state.barHead;
    return -1;
  }
  // The new node is not freed here. The caller still holds it and must release it after a 0
  // result, as AddBarEffects does.
  if (duplicate != nullptr) {
    if (state.host.debug) {
      traceText(state, "Duplicate");
      effTraceEffect(state, *duplicate);
    }
    found = duplicate;
    return 0;
  }
  // A maxOrder of 0 means no limit. With a limit of 2, A*B*C has three entries and is dropped
  // without a message, leaving found null.
  if (state.maxOrder != 0 && variableEntryCount(*current) > static_cast<size_t>(state.maxOrder))
    return 0;
  // Search only: the effect is reported as new but is not linked into the list or entered in the
  // index.
  if (mode == 2) {
    found = current;
    return 1;
  }
  if (index != nullptr) {
    index->insert(insertAt, current);
    count += 1;
  }
  *tail = current;
  // The tail is the address of the last next pointer, or of the head when the list is empty, so
  // appending needs no special case. Clearing next cuts the node off from any list it came from,
  // so a caller walking that list must have read next beforehand.
  tail = &current->next;
  current->next = nullptr;
  count += 1;
  found = current;
  return 1;
}

}  // namespace

EffectParseState::EffectParseState(EffectHost hostCallbacks, int32_t maxNameLengthValue)
    : host(std::move(hostCallbacks)), maxNameLength(maxNameLengthValue) {}

// Chain, bar list and expansion list hold plain pointers; the pool alone owns the nodes. Pointers
// kept in a statement's effect list are therefore valid only while this state lives.
EffectParseState::~EffectParseState() {
  for (EffectNode* node : pool) delete node;
}

// Text beyond 16 characters is cut and shorter text is padded: "AB" becomes AB and 14 blanks.
// There is no terminating zero, so readers must use the fixed length.
NestValue effNestValue(std::string_view text) {
  NestValue value;
  value.text.fill(' ');
  std::memcpy(value.text.data(), text.data(), std::min(text.size(), value.text.size()));
  return value;
}

EffectNode* effAllocEffect(EffectParseState& state) {
  auto* node = new EffectNode();
  state.pool.insert(node);
  return node;
}

// The pool is asked first, so null, a node already released or a node of another state is ignored
// rather than deleted.
void effFreeEffect(EffectParseState& state, EffectNode* effect) {
  if (effect != nullptr && state.pool.erase(effect) > 0) delete effect;
}

void effAddVariable(EffectParseState& state, int32_t code, EffectNode& effect, int32_t listKind,
                    const NestValue& valueText) {
  std::vector<int32_t>* list = nullptr;
  switch (listKind) {
    case 1:
    case 5:
      list = &effect.continuousItems;
      break;
    case 2:
    case 6:
      list = &effect.crossItems;
      break;
    case 3:
      list = &effect.nestItems;
      break;
    case 4:
      list = &effect.fixedItems;
      break;
    default:
      return;
  }
  // upper_bound places an equal code after those present, so looking one position back is enough
  // to detect a repeat. Adding -3 to {-2, 0, 4} gives position 1 and the list {-2, -3, 0, 4}.
  const auto at = std::upper_bound(list->begin(), list->end(), code, codeBefore);
  const size_t position = static_cast<size_t>(at - list->begin());
  const bool equalPresent = position > 0 && (*list)[position - 1] == code;
  // Continuous variables may repeat, so x*x keeps two entries, while A*A collapses to A. Kinds 5
  // and 6 fill the same lists as 1 and 2 but keep repeats, and constructed effects may repeat
  // under any kind.
  const bool keepsOne = listKind == 2 || listKind == 3 || listKind == 4;
  if (equalPresent && keepsOne && !effIsConstructedCode(code)) {
    // A variable fixed again at the same value is simply ignored. At a different value it is an
    // error when lastAction is 3; otherwise the effect is only marked, and AddBarEffects discards
    // the marked crossing.
    if (listKind == 4 && position - 1 < effect.values.size() &&
        effect.values[position - 1].text != valueText.text) {
      if (state.lastAction == 3)
        effMessage(state, kEffectMsgVariableFixedTwice, {});
      else
        effect.marker = kEffMarkerConflict;
    }
    return;
  }
  list->insert(at, code);
  // The value goes to the same position as its code, so values[i] belongs to fixedItems[i]. The
  // numeric position is used because inserting the code may have invalidated the iterator.
  if (listKind == 4)
    effect.values.insert(effect.values.begin() +
                             static_cast<std::ptrdiff_t>(std::min(position, effect.values.size())),
                         valueText);
}

// Compares the four lists, then the fixed values, then the kind. Names take no part, and the
// marker counts only under the contrast rule.
int32_t effCompareEffects(const EffectNode& a, const EffectNode& b, bool contrastRule) {
  for (auto list : {&EffectNode::continuousItems, &EffectNode::crossItems, &EffectNode::nestItems,
                    &EffectNode::fixedItems})
    if (int32_t order = compareCodes(a.*list, b.*list); order != 0) return order;
  if (a.values.size() != b.values.size()) return a.values.size() < b.values.size() ? -1 : 1;
  for (size_t i = 0; i < a.values.size(); ++i) {
    const int order = std::memcmp(a.values[i].text.data(), b.values[i].text.data(), 16);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  // Under the contrast rule a statement-local b matches whatever the kind of a. If b carries the
  // class-model marker the result is never 0, so such a pair is not taken for duplicates even when
  // lists and values agree.
  const bool excepted = contrastRule && (a.kind == b.kind || b.kind == kEffKindStatementLocal);
  if (!excepted) {
    if (a.kind == b.kind) return 0;
    return a.kind < b.kind ? -1 : 1;
  }
  if (b.marker == kEffMarkerClassModel) return a.marker < kEffMarkerClassModel ? -1 : 1;
  return 0;
}

int32_t effAddEffect(EffectParseState& state, EffectNode*& current, EffectNode*& head,
                     EffectNode**& tail, EffectNode*& found, int32_t mode) {
  // The test is on the address of the head, so the index is used only when the caller passes the
  // state's own chainHead, not a copy of it.
  std::vector<EffectNode*>* index =
      (state.indexOn != 0 && &head == &state.chainHead) ? &state.effectIndex : nullptr;
  return addToList(state, current, head, tail, found, mode, index, state.effectCount);
}

int32_t effAddExpansionTerm(EffectParseState& state, EffectNode*& current, EffectNode*& head,
                            EffectNode**& tail, EffectNode*& found) {
  // A local counter keeps the temporary expansion list from disturbing effectCount. The order
  // limit and the EFFECT statement check still apply to each term.
  double count = 0;
  return addToList(state, current, head, tail, found, 0, nullptr, count);
}

namespace {

// The bar list must not be empty. When its last term leaves, barTail has to return to the head, or
// the next append would write into the removed node.
EffectNode* takeBarHead(EffectParseState& state) {
  EffectNode* term = state.barHead;
  state.barHead = term->next;
  if (state.barHead == nullptr) state.barTail = &state.barHead;
  term->next = nullptr;
  return term;
}

// The crossing of an expansion effect with a new term.
EffectNode* crossEffects(EffectParseState& state, const EffectNode& effect,
                         const EffectNode& term) {
  EffectNode* crossing = effAllocEffect(state);
  crossing->continuousItems = effect.continuousItems;
  crossing->crossItems = effect.crossItems;
  crossing->nestItems = effect.nestItems;
  crossing->fixedItems = effect.fixedItems;
  crossing->values = effect.values;
  crossing->kind = effect.kind;
  const NestValue blanks = effNestValue("");
  // Adding through effAddVariable keeps the lists sorted and merges repeated classification
  // variables: A crossed with A*B gives A*B. Two different values for one fixed variable can leave
  // the conflict marker on the crossing.
  for (int32_t code : term.continuousItems) effAddVariable(state, code, *crossing, 1, blanks);
  for (int32_t code : term.crossItems) effAddVariable(state, code, *crossing, 2, blanks);
  for (int32_t code : term.nestItems) effAddVariable(state, code, *crossing, 3, blanks);
  for (size_t i = 0; i < term.fixedItems.size(); ++i)
    effAddVariable(state, term.fixedItems[i], *crossing, 4,
                   i < term.values.size() ? term.values[i] : blanks);
  // Only these two kinds of the term override the kind copied from the left effect.
  if (term.kind == kEffKindResponse || term.kind == kEffKindStatementLocal)
    crossing->kind = term.kind;
  return crossing;
}

}  // namespace

// Expands the terms from left to right in a separate list, then moves the result into the chain.
// A|B|C gives A, then B and A*B, then C, A*C, B*C and A*B*C. Returns 0 on success and -1 on
// failure.
int32_t AddBarEffects(EffectParseState& state) {
  if (state.barHead == nullptr) {
    // Nothing to expand: the item reached its end without a term. Report it and fail the
    // statement instead of expanding an empty list.
    if (state.host.internalError) state.host.internalError("AddBarEffects: barhead is null");
    effSetStatus(state, kEffStatementError);
    return -1;
  }
  EffectNode* expansionHead = nullptr;
  EffectNode** expansionTail = &expansionHead;
  EffectNode* found = nullptr;
  EffectNode* first = takeBarHead(state);
  int32_t result = effAddExpansionTerm(state, first, expansionHead, expansionTail, found);
  if (result < 0) return -1;
  // The expansion list is still empty, so 0 can only mean that the order limit dropped the first
  // term.
  if (result == 0) effFreeEffect(state, first);
  while (state.barHead != nullptr) {
    EffectNode* term = takeBarHead(state);
    // The effects are noted before the term is appended, because new ones go to the end of the
    // same list; walking the live list would cross the term with itself and with its own
    // crossings.
    std::vector<EffectNode*> before;
    for (EffectNode* effect = expansionHead; effect != nullptr; effect = effect->next)
      before.push_back(effect);
    const int32_t termResult =
        effAddExpansionTerm(state, term, expansionHead, expansionTail, found);
    if (termResult < 0) return -1;
    for (EffectNode* effect : before) {
      EffectNode* crossing = crossEffects(state, *effect, *term);
      // Crossing A(B) with B would put B in both the crossed and the nesting list, so that product
      // is dropped and the expansion goes on.
      if (crossing->marker == kEffMarkerConflict || nestAlsoCrossed(*crossing)) {
        if (state.host.debug) {
          traceText(state, "CrossEffects: discarded effect");
          effTraceEffect(state, *crossing);
        }
        effFreeEffect(state, crossing);
        continue;
      }
      const int32_t crossResult =
          effAddExpansionTerm(state, crossing, expansionHead, expansionTail, found);
      if (crossResult < 0) return -1;
      if (crossResult == 0) effFreeEffect(state, crossing);
    }
    // A duplicate or dropped term is still crossed with the earlier effects, so it may be freed
    // only after the loop has finished reading it.
    if (termResult == 0) effFreeEffect(state, term);
  }
  state.barHead = nullptr;
  state.barTail = &state.barHead;

  const int32_t slot = state.host.listSlot ? state.host.listSlot() : 0;
  EffectNode* effect = expansionHead;
  while (effect != nullptr) {
    // Read before effAddEffect, which clears next when it links the node into the chain.
    EffectNode* next = effect->next;
    EffectNode* moving = effect;
    result = effAddEffect(state, moving, state.chainHead, state.chainTail, found, state.addMode);
    if (result < 0) return -1;
    // A new effect gets its name once it is accepted. For a duplicate only a statement-local
    // effect is named again; others keep the name they have.
    if (result == 1) effBuildEffectName(state, *found);
    if (result == 0 && found != nullptr && found->kind == kEffKindStatementLocal)
      effBuildEffectName(state, *found);
    // The chain's node is filed, not the duplicate just built, so the statement's list never
    // points at the node freed below. Nothing is filed when the order limit dropped the effect.
    if (found != nullptr) {
      effFileStatementRow(state, slot, found);
      // Filing returns nothing, so a failure such as a full list shows only in the status word.
      if (effStatus(state) != 0) return -1;
      if (state.host.debug) {
        std::string line = found->name;
        line.resize(std::max<size_t>(line.size(), 50), ' ');
        traceText(state, line);
      }
    }
    if (result == 0) effFreeEffect(state, effect);
    effect = next;
  }
  return 0;
}

void effFileStatementRow(EffectParseState& state, int32_t slot, EffectNode* effect) {
  const std::string statement = effStatementName(state);
  if (state.defaultList == 2 && isStatement(statement, "MODEL") && slot == 4) {
    const std::vector<int32_t>* classes = effProcedureList(state, 2);
    const size_t classCount = classes != nullptr ? classes->size() : 0;
    // In this MODEL slot an effect is marked unless it crosses as many variables as the
    // classification list holds: with three there, A*B is marked and A*B*C is not. The marker is
    // set before the test for an effect already filed, so a repeated effect is marked too.
    if (effect->crossItems.size() != classCount) effect->marker = kEffMarkerPartialClass;
  }
  std::vector<EffectNode*>* list =
      state.host.statementList ? state.host.statementList(slot) : nullptr;
  if (list == nullptr) return;
  // With indexes on, a hash set replaces the linear search of the list. It is filled below, after
  // the append, so it holds only effects that were really filed.
  if (state.indexOn != 0) {
    if (state.filedIndex.count(effect) > 0) return;
  } else if (!statementFilesEveryOccurrence(statement) &&
             std::find(list->begin(), list->end(), effect) != list->end()) {
    return;
  }
  if (list->size() >= static_cast<size_t>(INT32_MAX)) {
    effMessage(state, kEffectMsgTooManyEffects, {std::to_string(INT32_MAX)}, kEffNoVariableContext);
    effEndStep(state, kEffNoVariableContext);
    return;
  }
  list->push_back(effect);
  if (state.indexOn != 0) state.filedIndex.insert(effect);
}

void effTraceEffect(EffectParseState& state, const EffectNode& effect) {
  if (!state.host.printLine) return;
  std::string head = "Effect " + effect.name + ": ";
  if (effect.kind == kEffKindAllParameters)
    head += "ALL_PARMS";
  else if (effect.kind > kEffKindAllParameters)
    head += "_RESPONSE_";
  state.host.printLine(head);
  auto codes = [&](const char* label, const std::vector<int32_t>& items) {
    // Empty lists print no line at all.
    if (items.empty()) return;
    std::string line = label;
    char field[16];
    for (int32_t code : items) {
      std::snprintf(field, sizeof field, "%5d", code);
      line += field;
    }
    state.host.printLine(line);
  };
  codes(" Cont  vars:", effect.continuousItems);
  codes(" Cross vars:", effect.crossItems);
  codes(" Nest  vars:", effect.nestItems);
  codes(" Nestv vars:", effect.fixedItems);
  if (!effect.values.empty()) {
    std::string line = " Nestv values:";
    // The 16 characters have no terminator, so the length must be given.
    for (const NestValue& value : effect.values) line.append(value.text.data(), 16);
    state.host.printLine(line);
  }
}

// Gives the effects in the order they were appended. The pointers still belong to the state, and
// the vector does not follow later additions.
std::vector<const EffectNode*> effChain(const EffectParseState& state) {
  std::vector<const EffectNode*> chain;
  for (const EffectNode* effect = state.chainHead; effect != nullptr; effect = effect->next)
    chain.push_back(effect);
  return chain;
}

}  // namespace limdep
