// Variable-list items of an effect list: ranges (x1-x5, a--d, the numeric and character forms),
// name prefixes (x:), and all numeric or all character variables. Each listed variable becomes
// a one-variable effect of the chain; range endpoints used nowhere else leave the lists again.
#include <algorithm>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/statements/effect_language.h"

namespace limdep {

namespace {

// Yields an empty string when the host has no procedureNames callback, returns no list, or the
// index is outside it, so callers need no check of their own.
std::string listName(EffectParseState& state, int32_t listNumber, int32_t index) {
  const std::vector<std::string>* names =
      state.host.procedureNames ? state.host.procedureNames(listNumber) : nullptr;
  if (names == nullptr || index < 0 || static_cast<size_t>(index) >= names->size()) return {};
  return (*names)[static_cast<size_t>(index)];
}

std::string variableName(EffectParseState& state, int32_t number) {
  EffectVariableInfo info;
  return effVariableInfo(state, number, &info) ? info.name : std::string();
}

std::string newName(const EffectParseState& state, int32_t code) {
  // Codes of generated names count down from -2: -2 is entry 0 and -4 is entry 2. A code of -1 or
  // above gives a negative result that wraps to a huge size_t, so the bounds test below turns it
  // into an empty name.
  const size_t index = static_cast<size_t>(-2 - code);
  return index < state.newNames.size() ? state.newNames[index] : std::string();
}

// The expandList callback is required, but a host that supplies no hasVariableContext callback
// counts as having a context.
bool hasVariableContext(const EffectParseState& state) {
  return state.host.expandList &&
         (!state.host.hasVariableContext || state.host.hasVariableContext());
}

void emptyBarList(EffectParseState& state) {
  for (EffectNode* term = state.barHead; term != nullptr;) {
    // The successor is read before the node is freed. Afterwards the tail must point back at
    // barHead, or the next append would write into freed memory.
    EffectNode* next = term->next;
    effFreeEffect(state, term);
    term = next;
  }
  state.barHead = nullptr;
  state.barTail = &state.barHead;
}

// listClass holds the result of effRangeEndpoint: 1 for the continuous list, 2 for the class list
// or a factor list, 5 for a generated name, 0 for failure.
struct Endpoint {
  std::string name;
  int32_t number = 0;
  int32_t position = 0;
  int32_t listClass = 0;
};

// The two endpoint terms of a range, read before either is dropped from the lists (dropping
// the first may cut the second's position off the list).
bool rangeEndpoints(EffectParseState& state, Endpoint* first, Endpoint* second) {
  const EffectNode* a = state.barHead;
  const EffectNode* b = a != nullptr ? a->next : nullptr;
  // Exactly two terms must be waiting; one term, or three, is reported as an invalid pair of range
  // ends.
  if (a == nullptr || b == nullptr || b->next != nullptr) {
    effMessage(state, kEffectMsgRangeEndsNotSingle, {});
    return false;
  }
  for (auto [term, endpoint] : {std::pair{a, first}, std::pair{b, second}}) {
    endpoint->listClass =
        effRangeEndpoint(state, *term, &endpoint->name, &endpoint->number, &endpoint->position);
    if (endpoint->listClass == 0) return false;
  }
  // An endpoint found in another list than the default one stays where it is: with defaultList 1,
  // a class variable (listClass 2) is not dropped.
  for (const Endpoint* endpoint : {first, second})
    if (endpoint->listClass == state.defaultList)
      effDropRangeEndpoint(state, endpoint->position, endpoint->number);
  return true;
}

}  // namespace

// Resolves one endpoint term to its name, number and position. A return of 0 means the message has
// already been issued, and the outputs may be only partly set.
int32_t effRangeEndpoint(EffectParseState& state, const EffectNode& term, std::string* name,
                         int32_t* number, int32_t* position) {
  const size_t entries =
      term.continuousItems.size() + term.crossItems.size() + term.nestItems.size();
  if (entries != 1 || term.nestItems.size() == 1) {
    effMessage(state, kEffectMsgRangeEndsNotSingle, {});
    return 0;
  }
  // With a factor list, an endpoint must be a cross item, and its index serves as both position
  // and number.
  if (state.factorList != 0) {
    if (term.crossItems.empty()) {
      effMessage(state, kEffectMsgRangeEndsNotSingle, {});
      return 0;
    }
    *position = *number = term.crossItems.front();
    *name = listName(state, state.factorList, *position);
    return 2;
  }
  const bool continuous = !term.continuousItems.empty();
  const int32_t code = continuous ? term.continuousItems.front() : term.crossItems.front();
  *position = code;
  // This test comes before the one for negative codes, so that a constructed item is not looked up
  // as a generated name.
  if (effIsConstructedCode(code)) {
    effMessage(state, kEffectMsgOneListOperatorPerItem, {});
    effEndStep(state, kEffStatementError);
    return 0;
  }
  if (code < 0) {
    *number = code;
    *name = newName(state, code);
    return 5;
  }
  // From here the code is a position in the continuous (1) or class (2) list, and the entry there
  // is the variable number.
  const std::vector<int32_t>* list = effProcedureList(state, continuous ? 1 : 2);
  if (list == nullptr || static_cast<size_t>(code) >= list->size()) {
    effMessage(state, kEffectMsgRangeEndsNotSingle, {});
    return 0;
  }
  *number = (*list)[static_cast<size_t>(code)];
  *name = variableName(state, *number);
  return continuous ? 1 : 2;
}

void effDropRangeEndpoint(EffectParseState& state, int32_t position, int32_t number) {
  if (state.keepRangeEndpoints != 0) return;
  // The chain refers to variables by position, so one effect that uses this position is enough to
  // keep the endpoint.
  for (const EffectNode* effect = state.chainHead; effect != nullptr; effect = effect->next) {
    const std::vector<int32_t>& items =
        state.defaultList == 1 ? effect->continuousItems : effect->crossItems;
    if (std::find(items.begin(), items.end(), position) != items.end()) return;
  }
  std::vector<int32_t>* list = effProcedureList(state, state.defaultList);
  if (list == nullptr) return;
  // The search goes by number because an earlier drop may already have shortened the list; a
  // number that is gone ends the call quietly.
  const auto at = std::find(list->begin(), list->end(), number);
  if (at == list->end()) return;
  // The cut runs to the end of the list: dropping 9 from {4, 9, 7} leaves {4}. The index entries
  // from this position onward must therefore go as well.
  list->erase(at, list->end());
  if (state.indexOn == 0) return;
  auto& variables = state.defaultList == 1 ? state.continuousIndex : state.classIndex;
  for (auto entry = state.singleTermIndex.lower_bound(position);
       entry != state.singleTermIndex.end(); ++entry)
    variables.erase(entry->second);
  // Terms of earlier items are no longer in the term index; a number whose position was cut
  // off must not find a position that a later variable takes.
  const int32_t kept = static_cast<int32_t>(list->size());
  std::erase_if(variables, [&](const auto& entry) { return entry.second >= kept; });
}

// Returns 1 when the effect was added and named, 0 when the chain did not take the node and the
// caller still has to free it, and -1 on failure. A listedValue of -1 asks for a name built from
// the effect's items.
int32_t effAddListedEffect(EffectParseState& state, EffectNode* effect, int32_t listedValue) {
  EffectNode* found = nullptr;
  const int32_t result =
      effAddEffect(state, effect, state.chainHead, state.chainTail, found, state.addMode);
  if (result < 0) return -1;
  if (result == 1) {
    if (listedValue == -1)
      effBuildEffectName(state, *found);
    else if (effIsNewNameCode(listedValue))
      found->name = newName(state, listedValue);
    else if (state.factorList != 0)
      found->name = listName(state, state.factorList, listedValue);
    else
      found->name = variableName(state, listedValue);
  } else if (found != nullptr && found->kind == kEffKindStatementLocal) {
    effBuildEffectName(state, *found);
  }
  if (found != nullptr) {
    effFileStatementRow(state, state.host.listSlot ? state.host.listSlot() : 0, found);
    if (effStatus(state) != 0) return -1;
    if (state.host.debug && state.host.printLine) {
      std::string line = found->name;
      // Pads the debug line to 50 characters; taking the larger size keeps longer names from being
      // truncated.
      line.resize(std::max<size_t>(line.size(), 50), ' ');
      state.host.printLine(line);
    }
  }
  return result;
}

void effExpandVariableListItem(EffectParseState& state, int32_t operatorKind) {
  const int32_t k = operatorKind;
  Endpoint first, second;
  // The comparison relies on the range operators having consecutive values from kOpNumberedRange
  // to kOpCharacterRange.
  if (k >= kOpNumberedRange && k <= kOpCharacterRange) {
    const bool read = rangeEndpoints(state, &first, &second);
    // The endpoint terms are freed even when reading failed. This is possible because names and
    // numbers were already copied into first and second.
    emptyBarList(state);
    if (!read) return;
  } else if (k == kOpPrefix) {
    if (state.prefixToken == 0) {
      effMessage(state, kEffectMsgNamePrefixAlone, {});
      return;
    }
    first.name = effStripNameLiteral(state.host.tokenText ? state.host.tokenText(state.prefixToken)
                                                          : std::string());
    // The token is cleared once used, so a later prefix item without its own token gets the
    // message above.
    state.prefixToken = 0;
  }

  // The listed values: variable numbers, or codes of generated names, or factor indexes.
  std::vector<int32_t> listed;
  std::vector<std::string> names;
  if (state.factorList != 0) {
    if (k == kOpNumberedRange && state.host.expandList) {
      state.host.expandList(EffectListRequest{7, 2, first.name, second.name}, &listed, &names);
      // Only the expanded names are kept here; the list is refilled with the indexes that
      // effResolveName gives for them.
      listed.clear();
      for (const std::string& name : names) {
        int32_t isConstructed = 0;
        const int32_t index = effResolveName(state, name, &isConstructed);
        if (effStatus(state) != 0) return;
        listed.push_back(index);
      }
    } else if (k == kOpPositionalRange) {
      // Equal ends are accepted and list one factor; ends 2 and 4 list 2, 3 and 4.
      if (second.position < first.position) {
        effMessage(state, kEffectMsgFactorRangeReversed, {});
        return;
      }
      for (int32_t index = first.position; index <= second.position; ++index)
        listed.push_back(index);
    }
  } else if (state.acceptNewNames != 0 && k == kOpNumberedRange) {
    if (state.host.expandList)
      state.host.expandList(EffectListRequest{7, 2, first.name, second.name}, &listed, &names);
    listed.clear();
    for (const std::string& name : names) {
      int32_t isConstructed = 0;
      const int32_t code = effResolveName(state, name, &isConstructed);
      if (effStatus(state) != 0) return;
      listed.push_back(code);
    }
  } else {
    if (!hasVariableContext(state)) {
      effMessage(state, kEffectMsgNoVariablesToExpand, {}, kEffNoVariableContext);
      return;
    }
    const int32_t status = state.host.expandList(
        EffectListRequest{3, k + 1, first.name, second.name}, &listed, &names);
    if (status != 0 || effStatus(state) != 0) {
      // A failed expansion that left the status clean is turned into a statement error, so that
      // the caller can see it.
      if (effStatus(state) == 0) effSetStatus(state, kEffStatementError);
      return;
    }
  }

  const NestValue blanks = effNestValue("");
  for (const int32_t value : listed) {
    EffectNode* effect = effAllocEffect(state);
    int32_t position = 0;
    const int32_t isConstructed = effIsConstructedCode(value) ? 1 : 0;
    const int32_t listKind =
        effClassifyVariable(state, value, state.defaultList, &position, isConstructed);
    if (effStatus(state) != 0) {
      // The node is not linked anywhere yet, so it has to be freed here.
      effFreeEffect(state, effect);
      return;
    }
    effAddVariable(state, position, *effect, listKind, blanks);
    if (k == kOpPrefix) {
      // Each variable of a prefix list is an item of its own.
      emptyBarList(state);
      state.operatorCounts.fill(0);
      state.maxOrder = 0;
      // The bar list takes over the node, and the tail moves to its next field so that appending
      // stays valid. Counts and order were reset first, so nothing from the preceding variable
      // carries over.
      state.barHead = effect;
      state.barTail = &effect->next;
      if (AddBarEffects(state) < 0) return;
      continue;
    }
    const int32_t result = effAddListedEffect(state, effect, value);
    if (result < 0) return;
    if (result == 0) effFreeEffect(state, effect);
  }
  // For the all-numeric and all-character forms this is the first clearing of the bar list; after
  // a range it finds the list already empty.
  emptyBarList(state);
}

}  // namespace limdep
