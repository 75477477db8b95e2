// Variable references of effects: a name resolved to a data set variable, an EFFECT statement's
// constructed effect or a new name; a variable classified as continuous or classification (the
// procedure's lists grow as variables appear); the shared helpers of the effect language.
#include <algorithm>
#include <climits>
#include <string>

#include "procs/common/text_helpers.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/statements/effect_language.h"

namespace limdep {

// Reports 0, meaning no error, when the host supplies no status callback.
int32_t effStatus(const EffectParseState& state) {
  return state.host.status ? state.host.status() : 0;
}

void effSetStatus(EffectParseState& state, int32_t status) {
  if (state.host.setStatus) state.host.setStatus(status);
}

// Passes on the status even without a message callback. That is why callers check effStatus after
// a helper that may have reported something.
void effMessage(EffectParseState& state, int32_t number, const std::vector<std::string>& args,
                int32_t status) {
  if (state.host.message) state.host.message(kEffMessageSet, number, args);
  effSetStatus(state, status);
}

// Unlike effMessage, this reports no text but tells the host to end the step, after the status is
// in place.
void effEndStep(EffectParseState& state, int32_t status) {
  effSetStatus(state, status);
  if (state.host.endStep) state.host.endStep(status);
}

// The result may be null, and callers must check it. The pointer gives direct access to the list,
// so appending through it changes the list itself.
std::vector<int32_t>* effProcedureList(EffectParseState& state, int32_t listNumber) {
  return state.host.procedureList ? state.host.procedureList(listNumber) : nullptr;
}

bool effVariableInfo(EffectParseState& state, int32_t number, EffectVariableInfo* info) {
  // A lookup set in the state takes precedence over the host's.
  if (state.variableInfo) return state.variableInfo(number, info);
  return state.host.variableInfo ? state.host.variableInfo(number, info) : false;
}

std::string effStatementName(const EffectParseState& state) {
  return state.host.statementName ? state.host.statementName() : std::string();
}

// Names match when equal at the same length, or when equal without their trailing blanks.
bool effNamesEqual(const EffectParseState& state, std::string_view a, std::string_view b) {
  auto compare = [&](std::string_view x, std::string_view y) {
    if (state.host.compareNames) return state.host.compareNames(x, y);
    return ucpCompareText(x.data(), static_cast<int64_t>(x.size()), y.data(),
                          static_cast<int64_t>(y.size()));
  };
  // Equal sizes are compared as they are. Otherwise "A" and "A  " both trim to length 1 and match,
  // while different trimmed lengths end the test without a comparison.
  if (a.size() == b.size()) return compare(a, b) == 0;
  const int64_t trimmedA = ucpTrimmedLength(a.data(), static_cast<int64_t>(a.size()));
  const int64_t trimmedB = ucpTrimmedLength(b.data(), static_cast<int64_t>(b.size()));
  return trimmedA == trimmedB && compare(a.substr(0, static_cast<size_t>(trimmedA)),
                                         b.substr(0, static_cast<size_t>(trimmedB))) == 0;
}

// A name literal ('...'n or "..."n) loses its quotes and the n.
std::string effStripNameLiteral(std::string_view text) {
  // The size test guarantees that an opening quote, a closing quote and the n can all be present.
  // 'a b'n has 6 characters, and the middle 6 - 3 = 3 are returned.
  if (text.size() > 2 && (text.front() == '"' || text.front() == '\'') &&
      text[text.size() - 2] == text.front() && (text.back() == 'n' || text.back() == 'N'))
    return std::string(text.substr(1, text.size() - 3));
  return std::string(text);
}

int32_t effResolveToken(EffectParseState& state, EffectToken token, int32_t* isConstructed) {
  std::string text =
      effStripNameLiteral(state.host.tokenText ? state.host.tokenText(token) : std::string());
  // Cut after the quotes are gone, so they do not use up any of the 32 bytes.
  if (text.size() > 32) text.resize(32);
  return effResolveName(state, text, isConstructed);
}

// The result encodes where the name was found: a factor position, a nonzero variable number, a
// code counting down from kEffConstructedBase, or a new name from -2 downward. Data set variables
// win over EFFECT names, and those over new names. Failure gives 0, or -1 among factors, together
// with a message.
int32_t effResolveName(EffectParseState& state, std::string_view name, int32_t* isConstructed) {
  *isConstructed = 0;
  const std::string nameText(name);
  // With a factor list active, nothing but the factor names is searched.
  if (state.factorList != 0) {
    const std::vector<std::string>* factors =
        state.host.procedureNames ? state.host.procedureNames(state.factorList) : nullptr;
    if (factors != nullptr)
      for (size_t i = 0; i < factors->size(); ++i)
        if (effNamesEqual(state, (*factors)[i], name)) return static_cast<int32_t>(i);
    effMessage(state, kEffectMsgNameNotFactor, {nameText});
    return -1;
  }
  int32_t number = 0;
  if (state.lookupName)
    number = state.lookupName(name);
  else if (state.host.findVariable)
    number = state.host.findVariable(name);
  if (number != 0) return number;
  for (size_t i = 0; i < state.effectNames.size(); ++i) {
    if (!effNamesEqual(state, state.effectNames[i], name)) continue;
    // Bounds the index so that the subtraction below stays at or above -INT32_MAX and cannot
    // overflow.
    if (i > static_cast<size_t>(INT32_MAX + static_cast<int64_t>(kEffConstructedBase))) {
      effMessage(state, kEffectMsgTooManyConstructedEffects, {std::to_string(kEffNewNameLimit)});
      return 0;
    }
    *isConstructed = 1;
    return kEffConstructedBase - static_cast<int32_t>(i);
  }
  if (state.acceptNewNames != 0) {
    // A new name used again gets its earlier code, so each one is stored once. Names of different
    // size are kept apart even if only trailing blanks differ.
    for (size_t i = 0; i < state.newNames.size(); ++i)
      if (state.newNames[i].size() == name.size() && effNamesEqual(state, state.newNames[i], name))
        return -2 - static_cast<int32_t>(i);
    // Refuses to grow beyond kEffNewNameLimit - 1 names, the number given in the message.
    if (state.newNames.size() + 1 >= static_cast<size_t>(kEffNewNameLimit)) {
      effMessage(state, kEffectMsgTooManyNewNames, {std::to_string(kEffNewNameLimit - 1)});
      return 0;
    }
    state.newNames.push_back(nameText);
    // The size already includes the new name: the first gives -1 - 1 = -2, matching the -2 - i
    // used for names found again.
    return -1 - static_cast<int32_t>(state.newNames.size());
  }
  if (state.current != nullptr && state.current->kind == kEffKindStatementLocal)
    effMessage(state, kEffectMsgStatementVariableNotFound, {nameText, effStatementName(state)});
  else
    effMessage(state, kEffectMsgVariableNotOnDataSet, {nameText});
  return 0;
}

// Returns a position among the statement's own names or, when it has none, in the classification
// list or factor names. It returns -1 on failure.
int32_t effResolveLocalName(EffectParseState& state, EffectToken token) {
  const std::string text =
      effStripNameLiteral(state.host.tokenText ? state.host.tokenText(token) : std::string());
  const std::vector<std::string>* own =
      state.host.statementNames ? state.host.statementNames() : nullptr;
  if (own != nullptr && !own->empty()) {
    for (size_t i = 0; i < own->size(); ++i)
      if (effNamesEqual(state, (*own)[i], text)) return static_cast<int32_t>(i);
    effMessage(state, kEffectMsgNameNotInStatement, {text, effStatementName(state)});
    return -1;
  }
  int32_t isConstructed = 0;
  const int32_t code = effResolveToken(state, token, &isConstructed);
  if (effStatus(state) != 0) return -1;
  int32_t position = 0;
  // May append the variable to the default list as a side effect, even when the kind is then
  // refused below.
  const int32_t kind =
      effClassifyVariable(state, code, state.defaultList, &position, isConstructed);
  if (effStatus(state) != 0) return -1;
  if (kind == 2) return position;
  effMessage(state, kEffectMsgVariableNotClass, {text});
  return -1;
}

namespace {

// Appends a number to a list of the procedure statement; -1 when the list is missing (the host
// could not append).
int32_t appendToList(EffectParseState& state, std::vector<int32_t>* list, int32_t value) {
  if (list == nullptr) {
    effEndStep(state, kEffStatementError);
    return -1;
  }
  // Positions are returned as int32_t, so the list must not outgrow that type.
  if (list->size() >= static_cast<size_t>(INT32_MAX)) {
    effEndStep(state, kEffOutOfMemory);
    return -1;
  }
  list->push_back(value);
  return static_cast<int32_t>(list->size()) - 1;
}

void buildIndex(std::map<int32_t, int32_t>& index, const std::vector<int32_t>* list) {
  // Fills the index only while it is empty; later additions are made by effClassifyVariable. For a
  // repeated number, emplace keeps the first position, the same one linearPosition finds.
  if (!index.empty() || list == nullptr) return;
  for (size_t i = 0; i < list->size(); ++i) index.emplace((*list)[i], static_cast<int32_t>(i));
}

// The position of a number in a list through its index, or -1.
int32_t indexedPosition(const std::map<int32_t, int32_t>& index, const std::vector<int32_t>* list,
                        int32_t number) {
  const auto entry = index.find(number);
  if (entry == index.end() || list == nullptr) return -1;
  // The list can shrink after the index was built, as when checkCharacterVariables cuts it back,
  // so a position past the end counts as absent.
  return entry->second < static_cast<int32_t>(list->size()) ? entry->second : -1;
}

int32_t linearPosition(const std::vector<int32_t>* list, int32_t number) {
  if (list == nullptr) return -1;
  const auto at = std::find(list->begin(), list->end(), number);
  return at == list->end() ? -1 : static_cast<int32_t>(at - list->begin());
}

}  // namespace

// Returns 1 for continuous, 2 for classification or factor, 5 for a new name, 6 for a constructed
// effect, and 0 on failure. For factors, 5 and 6 the position is the code itself; for listed
// variables it is the index in the list.
int32_t effClassifyVariable(EffectParseState& state, int32_t code, int32_t defaultList,
                            int32_t* position, int32_t isConstructed) {
  *position = code;
  if (state.factorList != 0) return 2;
  // Constructed codes must be recognised by the flag before the sign test, which takes every
  // remaining negative code for a new name.
  if (isConstructed != 0) return 6;
  if (code < 0) return 5;
  std::vector<int32_t>* continuous = effProcedureList(state, 1);
  std::vector<int32_t>* classes = effProcedureList(state, 2);
  int32_t kind = 0;
  int32_t at = -1;
  // Both ways search the continuous list first, so a variable present in both lists counts as
  // continuous.
  if (state.indexOn != 0) {
    buildIndex(state.continuousIndex, continuous);
    buildIndex(state.classIndex, classes);
    if ((at = indexedPosition(state.continuousIndex, continuous, code)) >= 0)
      kind = 1;
    else if ((at = indexedPosition(state.classIndex, classes, code)) >= 0)
      kind = 2;
  } else if ((at = linearPosition(continuous, code)) >= 0) {
    kind = 1;
  } else if ((at = linearPosition(classes, code)) >= 0) {
    kind = 2;
  }
  if (kind == 0) {
    at = appendToList(state, defaultList == 2 ? classes : continuous, code);
    if (at < 0) return 0;
    // Keeps the active index in step with the append, or the next lookup would miss the variable
    // and append it again.
    if (state.indexOn != 0)
      (defaultList == 2 ? state.classIndex : state.continuousIndex).emplace(code, at);
    kind = defaultList;
  }
  *position = at;
  // A statement-local effect also notes the position in the statement's own list, once per
  // position.
  if (state.current != nullptr && state.current->kind == kEffKindStatementLocal) {
    std::vector<int32_t>* used =
        state.host.statementPositions ? state.host.statementPositions() : nullptr;
    if (linearPosition(used, at) < 0 && appendToList(state, used, at) < 0) return 0;
  }
  return kind;
}

void effRecordSingleTerm(EffectParseState& state, const EffectNode& term) {
  // Fixed items are not counted, and a term whose only item is a nesting one passes here but
  // leaves at the empty test below.
  if (term.continuousItems.size() + term.crossItems.size() + term.nestItems.size() != 1) return;
  const bool crossed = state.factorList != 0 || term.continuousItems.empty();
  const std::vector<int32_t>& items = crossed ? term.crossItems : term.continuousItems;
  if (items.empty()) return;
  const int32_t entry = items.front();
  int32_t number = entry;
  if (state.factorList == 0) {
    if (effIsConstructedCode(entry)) return;
    // List positions are translated to variable numbers: entry 2 with list {5, 9, 7} records 7. A
    // negative entry, a new name, is recorded under its own code.
    if (entry >= 0) {
      const std::vector<int32_t>* list = effProcedureList(state, crossed ? 2 : 1);
      if (list == nullptr || static_cast<size_t>(entry) >= list->size()) return;
      number = (*list)[static_cast<size_t>(entry)];
    }
  }
  // If the entry is already recorded, emplace leaves the first record in place.
  state.singleTermIndex.emplace(entry, number);
}

}  // namespace limdep
