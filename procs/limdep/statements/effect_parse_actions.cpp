// The statement hook of the effect language: the parser's semantic actions on the current
// statement's EffectParseState (begin and end terms and items, add names and nesting
// variables, operators and the order limit), and the collection of the EFFECT names.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numeric>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/statements/effect_language.h"

namespace limdep {

namespace {

// Only the keyword is folded to upper case, so the wanted word must be given in capitals.
bool keywordIs(std::string_view keyword, std::string_view wanted) {
  if (keyword.size() != wanted.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(keyword[i])) != wanted[i]) return false;
  return true;
}

// The names of the EFFECT statements before the first MODEL statement, in order; each must
// differ from every data set variable and from the other EFFECT names.
void collectEffectNames(EffectParseState& state) {
  // Set in advance so that the collection runs once; only a name not yet read resets it below.
  state.effectNamesReady = 1;
  if (!state.host.statements) return;
  const std::vector<EffectStatementView> statements = state.host.statements();
  std::vector<const EffectStatementView*> effectStatements;
  for (const EffectStatementView& statement : statements) {
    if (keywordIs(statement.keyword, "MODEL")) break;
    if (!keywordIs(statement.keyword, "EFFECT")) continue;
    if (statement.effectName.empty()) {
      // The parser has not read this statement's name yet: collect again at the next action.
      state.effectNamesReady = 0;
      return;
    }
    // Names are gathered completely before any is stored. If they were stored at once, a repeated
    // collection would meet its own earlier names and report them as duplicates. The pointers
    // refer to the local vector, which does not change after this.
    effectStatements.push_back(&statement);
  }
  for (const EffectStatementView* statement : effectStatements) {
    const std::string& name = statement->effectName;
    const int32_t number = state.host.findVariable ? state.host.findVariable(name) : 0;
    if (number != 0) {
      effMessage(state, kEffectMsgEffectNameIsVariable, {name});
      continue;
    }
    // The size test makes this stricter than effNamesEqual alone, which also matches names that
    // differ only in trailing blanks.
    const bool repeated =
        std::any_of(state.effectNames.begin(), state.effectNames.end(), [&](const auto& earlier) {
          return earlier.size() == name.size() && effNamesEqual(state, earlier, name);
        });
    if (repeated) {
      effMessage(state, kEffectMsgEffectNamedTwice, {name});
      continue;
    }
    // The index in this list becomes part of the effect's code in effResolveName, so the order
    // must stay fixed once codes exist. Rejected names take no index.
    state.effectNames.push_back(name);
  }
}

std::string tokenText(EffectParseState& state, EffectToken token) {
  return state.host.tokenText ? state.host.tokenText(token) : std::string();
}

// The token after `token`; at ";" the parser reads ahead first.
EffectToken tokenAfter(EffectParseState& state, EffectToken token) {
  if (!state.host.nextToken) return 0;
  EffectToken next = state.host.nextToken(token);
  if (tokenText(state, next) == ";" && state.host.readAhead) {
    state.host.readAhead();
    next = state.host.nextToken(token);
  }
  return next;
}

// The operator counts and the order limit both belong to a single item and are reset together.
void clearOperators(EffectParseState& state) {
  state.operatorCounts.fill(0);
  state.maxOrder = 0;
}

void freeCurrent(EffectParseState& state) {
  effFreeEffect(state, state.current);
  state.current = nullptr;
}

// Allocates on demand, so a name, nesting or kind action also works when no begin action came
// before it.
EffectNode& currentEffect(EffectParseState& state) {
  if (state.current == nullptr) state.current = effAllocEffect(state);
  return *state.current;
}

// Action 1: the look-ahead name joins the current term.
void addName(EffectParseState& state, EffectToken token) {
  EffectNode& current = currentEffect(state);
  const NestValue blanks = effNestValue("");
  // Local names are resolved to a position and always join the crossed list (2). The prefix and
  // star handling below does not apply to them.
  if (current.kind == kEffKindStatementLocal) {
    const int32_t position = effResolveLocalName(state, token);
    if (position < 0) {
      effSetStatus(state, kEffStatementError);
      return;
    }
    effAddVariable(state, position, current, 2, blanks);
    return;
  }
  int32_t code = 0;
  int32_t isConstructed = 0;
  const EffectToken after = tokenAfter(state, token);
  if (tokenText(state, after) == ":") {
    state.prefixToken = token;
    const bool listOperator =
        std::any_of(state.operatorCounts.begin(), state.operatorCounts.begin() + 5,
                    [](int32_t count) { return count != 0; });
    // afterStarToken was stored when the previous name was followed by "*", so a prefix as the
    // second factor of a crossing is caught here. The zero test is needed because 0 also means
    // that no such token is stored.
    if (listOperator || (token != 0 && token == state.afterStarToken)) {
      effMessage(state, kEffectMsgNamePrefixAlone, {});
      freeCurrent(state);
      return;
    }
    const std::string prefix = effStripNameLiteral(tokenText(state, token));
    std::vector<int32_t> numbers;
    std::vector<std::string> names;
    if (!state.host.expandList ||
        (state.host.hasVariableContext && !state.host.hasVariableContext()))
      effMessage(state, kEffectMsgNoVariablesToExpand, {}, kEffNoVariableContext);
    else
      state.host.expandList(EffectListRequest{3, 6, prefix, ""}, &numbers, &names);
    // Covers both a failed expansion and a prefix that matches nothing; either way the term is
    // dropped.
    if (numbers.empty()) {
      effSetStatus(state, kEffStatementError);
      freeCurrent(state);
      return;
    }
    // Only the first expanded variable enters the current term.
    code = numbers.front();
  } else {
    code = effResolveToken(state, token, &isConstructed);
  }
  if (effStatus(state) != 0) {
    freeCurrent(state);
    return;
  }
  int32_t position = 0;
  // A variable found in neither list is appended to one: the classification list in add mode 2,
  // otherwise the default list. The returned kind then tells effAddVariable where the position
  // belongs.
  const int32_t listKind = effClassifyVariable(
      state, code, state.addMode == 2 ? 2 : state.defaultList, &position, isConstructed);
  if (effStatus(state) != 0) return;
  const EffectToken next = tokenAfter(state, token);
  // Looks two tokens ahead: for "A * B", handling A stores the token of B, which the prefix test
  // above compares with the next name.
  state.afterStarToken = tokenText(state, next) == "*" ? tokenAfter(state, next) : 0;
  effAddVariable(state, position, *state.current, listKind, blanks);
}

// Action 2: a nesting variable, which must be a classification variable.
void addNestingName(EffectParseState& state, EffectToken token) {
  EffectNode& current = currentEffect(state);
  int32_t position = 0;
  if (current.kind == kEffKindStatementLocal) {
    position = effResolveLocalName(state, token);
    if (position < 0) {
      effSetStatus(state, kEffStatementError);
      return;
    }
  } else {
    int32_t isConstructed = 0;
    const int32_t code = effResolveToken(state, token, &isConstructed);
    if (effStatus(state) != 0) return;
    // New names are coded from -2 downward, so this refuses them before they can reach the lists.
    if (code < -1) {
      effMessage(state, kEffectMsgNestingNameNotClass, {tokenText(state, token).substr(0, 32)});
      return;
    }
    const int32_t listKind =
        effClassifyVariable(state, code, state.defaultList, &position, isConstructed);
    if (effStatus(state) != 0) return;
    // Kind 1 means the variable is in the continuous list, either already or because the default
    // list just took it in.
    if (listKind == 1) {
      effMessage(state, kEffectMsgNestingNotClass, {});
      return;
    }
  }
  // Remembers which variable a following constant belongs to; fixNestingValue reads it back.
  current.marker = position;
  effAddVariable(state, position, current, 3, effNestValue(""));
}

std::string formatNumber(EffectParseState& state, double value) {
  if (state.host.formatConstant) return state.host.formatConstant(value);
  char buffer[40];
  // Finds the shortest text that reads back as the same number. For 0.25, one digit gives 0.2 and
  // fails, and two digits give 0.25. Seventeen digits are enough for any finite double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

// Action 3: the last nesting variable is fixed at the current constant.
void fixNestingValue(EffectParseState& state) {
  EffectNode& current = currentEffect(state);
  EffectConstant constant;
  if (state.host.currentConstant) state.host.currentConstant(&constant);
  const std::string text =
      constant.isNumeric ? formatNumber(state, constant.number) : constant.text;
  const int32_t position = current.marker;
  effAddVariable(state, position, current, 4, effNestValue(text));
  // The variable was first added as plain nesting and now moves to the fixed items. Without this,
  // A(B=1) would list B twice.
  auto nested = std::find(current.nestItems.begin(), current.nestItems.end(), position);
  if (nested != current.nestItems.end()) current.nestItems.erase(nested);
}

int32_t currentSlot(const EffectParseState& state) {
  return state.host.listSlot ? state.host.listSlot() : 0;
}

// Action 4: an effect outside bar lists goes straight into the chain.
void endEffect(EffectParseState& state) {
  // A reference to the state's pointer, so clearing it below also clears the state.
  EffectNode*& current = state.current;
  if (current == nullptr) return;
  // The slot is read before the effect is added, and the same value serves the marker test and the
  // filed row.
  const int32_t slot = currentSlot(state);
  if (state.defaultList == 2 && effStatementName(state) == "MODEL" && slot == 4)
    current->marker = kEffMarkerClassModel;
  EffectNode* found = nullptr;
  const int32_t result =
      effAddEffect(state, current, state.chainHead, state.chainTail, found, state.addMode);
  if (result < 0) {
    if (effStatus(state) == 0) effSetStatus(state, kEffStatementError);
    current = nullptr;
    return;
  }
  // On 0 the current node is not kept and is freed here; on 1 the effect in the chain gets its
  // display name. In both cases found, when set, is the node that is filed, not current.
  if (result == 0) effFreeEffect(state, current);
  if (result == 1) effBuildEffectName(state, *found);
  current = nullptr;
  if (found != nullptr) effFileStatementRow(state, slot, found);
}

// Action 5: the finished term joins the bar list of the item.
void endTerm(EffectParseState& state) {
  // An empty bar list marks the first term of an item, so counts left from earlier must not carry
  // over. For A|B, the bar is counted after A joined the list, and B then leaves the count alone.
  if (state.barHead == nullptr) clearOperators(state);
  EffectNode* term = state.current;
  if (term == nullptr) return;
  // The node passes from current to the bar list, so its link is cleared first and current is
  // emptied afterwards. Otherwise the next begin action would free a node still in the list.
  term->next = nullptr;
  *state.barTail = term;
  state.barTail = &term->next;
  state.current = nullptr;
  if (state.host.debug) effTraceEffect(state, *term);
  if (state.indexOn != 0) effRecordSingleTerm(state, *term);
}

// Variables of the item that were appended to the continuous list must be numeric.
void checkCharacterVariables(EffectParseState& state) {
  std::vector<int32_t>* continuous = effProcedureList(state, 1);
  if (continuous == nullptr) return;
  // Entries from savedListCount on were appended since action 7 stored the count. The lower bound
  // of 0 keeps a negative count from turning into a huge index.
  for (size_t i = static_cast<size_t>(std::max(state.savedListCount, 0)); i < continuous->size();
       ++i) {
    EffectVariableInfo info;
    if (effVariableInfo(state, (*continuous)[i], &info) && info.type == 2) {
      effMessage(state, kEffectMsgCharacterVariableNotClass, {info.name});
      // Removes every variable the item appended, not just the character one: with a saved count
      // of 3 and six entries, the list goes back to three.
      continuous->resize(static_cast<size_t>(std::max(state.savedListCount, 0)));
      return;
    }
  }
}

// Action 6: the item's terms become effects of the chain.
void endItem(EffectParseState& state) {
  const int32_t total =
      std::accumulate(state.operatorCounts.begin(), state.operatorCounts.end(), 0);
  // True when every operator was a bar, including an item with no operator (0 equals 0). A|B|C has
  // two bars and a total of 2; one bar with one other operator has a total of 2 but only one bar,
  // and ends in the message.
  if (state.operatorCounts[kOpBar] == total) {
    if (AddBarEffects(state) < 0 && effStatus(state) == 0) effSetStatus(state, kEffStatementError);
  } else if (total != 1) {
    effMessage(state, kEffectMsgOneListOperatorPerItem, {});
  } else {
    // The total is 1 here, so exactly one slot holds 1, and its index identifies the operator.
    const auto used = std::find(state.operatorCounts.begin(), state.operatorCounts.end(), 1);
    effExpandVariableListItem(state, static_cast<int32_t>(used - state.operatorCounts.begin()));
  }
  if (state.defaultList == 1 && effStatus(state) == 0) checkCharacterVariables(state);
  clearOperators(state);
}

// Does nothing while the chain is empty. The factor list is tested first because it decides the
// word whatever the default list is.
void classStatementAfterEffects(EffectParseState& state) {
  if (state.chainHead == nullptr) return;
  const char* word = state.factorList != 0    ? "FACTORS"
                     : state.defaultList == 1 ? "CLASS"
                                              : "DIRECT";
  effMessage(state, kEffectMsgStatementMustComeFirst, {word});
}

void orderLimit(EffectParseState& state, EffectToken token) {
  double number = 0;
  if (state.host.readNumber) state.host.readNumber(token, &number);
  // The range is checked before the cast because converting an out-of-range or NaN value to an
  // integer is undefined. Fractions are cut, so 2.9 gives 2; an unusable number gives 0.
  state.maxOrder = std::isfinite(number) && std::fabs(number) < 2147483647.0
                       ? static_cast<int32_t>(std::trunc(number))
                       : 0;
  const int32_t total =
      std::accumulate(state.operatorCounts.begin(), state.operatorCounts.end(), 0);
  // The operators must have been counted before the limit arrives. Any counted operator satisfies
  // this test.
  if (total == 0) {
    effMessage(state, kEffectMsgOrderLimitNeedsBar, {});
    state.maxOrder = 0;
  }
}

// Starts from empty indexes. Only the effect index is filled here; the two list indexes are filled
// by effClassifyVariable when it first needs them.
void indexesOn(EffectParseState& state) {
  state.indexOn = 1;
  state.filedIndex.clear();
  state.effectIndex.clear();
  state.continuousIndex.clear();
  state.classIndex.clear();
  state.singleTermIndex.clear();
  // The chain already built keeps its order in the index.
  for (EffectNode* effect = state.chainHead; effect != nullptr; effect = effect->next) {
    const bool contrastRule = effStatementName(state) == "CONTRAST";
    // The binary search requires the index to be sorted by effCompareEffects at every step, with
    // the same CONTRAST setting for all insertions.
    auto at = std::lower_bound(state.effectIndex.begin(), state.effectIndex.end(), effect,
                               [&](const EffectNode* entry, const EffectNode* key) {
                                 return effCompareEffects(*entry, *key, contrastRule) < 0;
                               });
    state.effectIndex.insert(at, effect);
  }
}

void indexesOff(EffectParseState& state) {
  state.filedIndex.clear();
  state.effectIndex.clear();
  state.continuousIndex.clear();
  state.classIndex.clear();
  state.singleTermIndex.clear();
  state.indexOn = 0;
}

}  // namespace

namespace {

void performAction(EffectParseState& state, EffectToken token, const EffectActionRecord& action) {
  // Names are collected before the action runs because resolving a name may need them. While the
  // flag stays 0, each further action tries again.
  if (state.effectNamesReady == 0) {
    collectEffectNames(state);
    if (effStatus(state) != 0) return;
  }
  state.lastAction = action.code;
  switch (action.code) {
    case 0:
      freeCurrent(state);
      state.current = effAllocEffect(state);
      // The index therefore holds only terms recorded since the latest begin action.
      if (state.indexOn != 0) state.singleTermIndex.clear();
      break;
    case 1:
      addName(state, token);
      break;
    case 2:
      addNestingName(state, token);
      break;
    case 3:
      fixNestingValue(state);
      break;
    case 4:
      endEffect(state);
      break;
    case 5:
      endTerm(state);
      break;
    case 6:
      endItem(state);
      break;
    case 7: {
      state.addMode = action.argument;
      const std::vector<int32_t>* list = effProcedureList(state, state.defaultList);
      // Must run before the item's names are added, since checkCharacterVariables treats
      // everything beyond this count as new.
      state.savedListCount = list != nullptr ? static_cast<int32_t>(list->size()) : 0;
      break;
    }
    case 8:
      state.requireEffectStatement = action.argument;
      break;
    case 9:
      // The kind has to be set before names arrive, because addName and addNestingName resolve
      // statement-local names differently.
      currentEffect(state).kind = action.argument;
      break;
    case 10:
      // As in endTerm, an empty bar list means a new item, so old counts are dropped before this
      // operator is counted.
      if (state.barHead == nullptr) clearOperators(state);
      // The range test keeps an unexpected argument from writing outside the eight slots that are
      // used.
      if (action.argument >= 0 && action.argument < 8) state.operatorCounts[action.argument] += 1;
      break;
    case 11:
      classStatementAfterEffects(state);
      break;
    case 12:
      orderLimit(state, token);
      break;
    case 13:
      state.factorList = action.argument;
      break;
    case 14:
      if (state.chainHead != nullptr)
        effMessage(state, kEffectMsgStatementMustComeFirst, {"EFFECT"});
      break;
    case 16:
      indexesOn(state);
      break;
    case 17:
      indexesOff(state);
      break;
    // Codes without a case, such as 15, change nothing except lastAction.
    default:
      break;
  }
}

}  // namespace

int32_t effParseModelStatement(EffectParseState& state, EffectToken token,
                               const EffectActionRecord& action) {
  // An earlier error blocks all later actions until the host resets its status.
  if (const int32_t status = effStatus(state); status != 0) return status;
  try {
    performAction(state, token, action);
  } catch (const std::bad_alloc&) {
    // Out of memory while lists or names grow: the step ends, nothing is left half-built in
    // the chain (a node is linked only after its lists are complete).
    effEndStep(state, kEffOutOfMemory);
  }
  return effStatus(state);
}

int32_t effInstallParseHook(EffectParseRecord* record) {
  // A hook that is already set is kept, so calling this again has no effect.
  if (record->statementHook == nullptr) record->statementHook = effParseModelStatement;
  return 0;
}

int32_t effDispatchParseAction(const EffectParseRecord& record, EffectToken token,
                               const EffectActionRecord& action) {
  // An action with another route, or a record without hook or state, returns 0, the same value as
  // success.
  if (action.route < 0 || action.route > kEffLastEffectRoute || record.statementHook == nullptr ||
      record.state == nullptr)
    return 0;
  return record.statementHook(*record.state, token, action);
}

}  // namespace limdep
