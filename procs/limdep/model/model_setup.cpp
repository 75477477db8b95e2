// The model set-up: responses with their kinds and options, selection conditions, MODEL and
// HETERO records, CLASS, FREQ and WEIGHT variables, and the checks of combinations that the
// estimators cannot handle.
#include "procs/limdep/model/model_setup.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "procs/limdep/frame/host_thunks.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "tidemark/host/step_services_abi.h"

namespace limdep {
namespace {

// Messages of the model's own option items.

void report(ProcedureContext& context, int32_t level, int32_t number,
            const std::vector<std::string>& arguments = {}) {
  ldvMessage(context, level, kLdvMessageSet, number, arguments);
}
// Reports at error level and returns 1, the failure code of the functions here, so that a check
// can report and leave in a single return statement.
int32_t fail(ProcedureContext& context, int32_t number,
             const std::vector<std::string>& arguments = {}) {
  report(context, kProcError, number, arguments);
  return 1;
}

// Compares without regard to case, byte by byte. The casts to unsigned char are needed because
// std::toupper is undefined for the negative values a plain char can hold.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Builds the text from the stored length instead of looking for a terminator. A null entry gives
// an empty string, so the result can go straight into a message.
std::string nameOf(const NameEntry* entry) {
  return entry != nullptr ? std::string(entry->name, static_cast<size_t>(entry->nameLength)) : "";
}

// Finds or adds the name under the role given by flags. The set-up relies on getting the same
// entry back for the same name: duplicates are found by comparing entry pointers, and a CLASS
// variable is recognised as a response through its shared entry.
NameEntry* enter(ProcedureContext& context, const char* name, uint32_t flags) {
  const auto length = static_cast<int64_t>(std::strlen(name));
  return ldvFindOrAddName(context, name, length, name, length, flags, nullptr);
}

bool isNumberWord(const ProcWord& word) { return word.itemKind == kProcItemNumber; }

// A relation written as a symbol or a mnemonic; 0 when the word is none.
int32_t relationCode(const char* text) {
  static constexpr struct {
    const char* symbol;
    const char* mnemonic;
    int32_t code;
  } kRelations[] = {{"=", "EQ", kSelectEq},
                    {">", "GT", kSelectGt},
                    {">=", "GE", kSelectGe},
                    {"<", "LT", kSelectLt},
                    {"<=", "LE", kSelectLe}};
  // Symbols must match exactly, mnemonics in any case, so "ge" and "GE" both give kSelectGe. The
  // relation codes start at 1, which leaves 0 free to mean no relation.
  for (const auto& r : kRelations)
    if (std::strcmp(text, r.symbol) == 0 || sameText(text, r.mnemonic)) return r.code;
  return 0;
}

// Reads "variable relation value [AND|OR ...]" of a SELECT option. 1 after a message.
int32_t readSelection(ProcedureContext& context, const ResponseRecord& response,
                      const LdvItemList& items, SelectionRecord& record) {
  // Each round of the loop reads one condition and the joiner after it. Anything unexpected leaves
  // the loop early, and the test behind the loop turns that into the error, so the breaks need no
  // message of their own.
  int32_t at = 0;
  while (at < items.count) {
    SelectionCondition condition;
    const ProcWord& name = items.items[at];
    if (name.itemKind != kProcItemName) break;
    condition.variableName = name.text;
    // A name without a relation stands for "name = 1", so "z AND w > 2" reads as z = 1 AND w > 2.
    condition.relation = kSelectEq;
    condition.value = 1;
    ++at;
    if (at < items.count && relationCode(items.items[at].text) != 0) {
      condition.relation = relationCode(items.items[at].text);
      ++at;
      if (at >= items.count) break;
      const ProcWord& value = items.items[at];
      if (isNumberWord(value)) {
        condition.value = std::strtod(value.text, nullptr);
      } else if (value.itemKind == kProcItemText) {
        condition.valueText = value.text;
        condition.textValue = true;
      } else {
        break;
      }
      ++at;
    }
    // The condition is stored before its joiner is read, because the joiner belongs to the
    // condition on its left and is written into the last element.
    record.conditions.push_back(condition);
    if (at < items.count) {
      const char* joiner = items.items[at].text;
      if (sameText(joiner, "AND") || std::strcmp(joiner, "&") == 0)
        record.conditions.back().joiner = kSelectAnd;
      else if (sameText(joiner, "OR") || std::strcmp(joiner, "|") == 0)
        record.conditions.back().joiner = kSelectOr;
      else
        break;
      ++at;
      if (at >= items.count) break;
    }
  }
  // Three signs of a bad list: words left over, no condition at all, or a last condition that
  // still waits for a successor. In "a = 1 AND b =" the words run out before b is stored, so a is
  // still last and its AND joiner reveals the error.
  if (at < items.count || record.conditions.empty() || record.conditions.back().joiner != 0)
    return fail(context, kMsgSelectOptionUnreadable, {nameOf(response.variable)});
  record.conditionCount = static_cast<int32_t>(record.conditions.size());
  return 0;
}

// Gives the word array of a statement's variable list and its length. An absent statement or list
// gives null with a count of 0; the array stays owned by the statement.
const ProcWord* statementVariables(const ProcStatement* statement, int32_t* count) {
  *count = 0;
  if (statement == nullptr || statement->values == nullptr) return nullptr;
  const ProcValue& value = statement->values[pos::varslot::kVariables];
  if (value.present == 0 || value.pointer == nullptr) return nullptr;
  *count = value.count;
  return static_cast<const ProcWord*>(value.pointer);
}

// The SELECTVAR options of one MODEL statement; a value differing from an earlier statement's
// warns once per step.
void readSelectionOptions(ProcedureContext& context, const ModelStatementRecord& m,
                          ModelSetup& setup, bool warned[4]) {
  // Stores one setting. The warning compares with the value held so far, so it has to come before
  // the assignment; the assignment happens in either case, which makes the later statement win.
  // The warned slots belong to the caller and last over the statements of the step, so a third
  // differing value stays silent.
  const auto take = [&](auto value, auto& field, bool& given, int32_t slot, int32_t message) {
    if (given && field != value && !warned[slot]) {
      report(context, kProcWarning, message);
      warned[slot] = true;
    }
    field = value;
    given = true;
  };
  // The statement's code is 0 when the option is absent and otherwise one above the stored value:
  // 1 becomes 0 (forward) and 2 becomes 1 (backward). The criterion below is shifted the same way.
  if (m.selectDirection > 0)
    take(m.selectDirection - 1, setup.selectDirection, setup.directionGiven, 0,
         kMsgDirectionDiffers);
  if (m.selectCriterion > 0)
    take(m.selectCriterion - 1, setup.selectCriterion, setup.criterionGiven, 1,
         kMsgCriterionDiffers);
  if (m.selectMaxStepsGiven)
    take(m.selectMaxSteps, setup.selectMaxSteps, setup.maxStepsGiven, 2, kMsgMaxStepsDiffers);
  if (m.selectStopGiven) take(m.selectStop, setup.selectStop, setup.stopGiven, 3, kMsgStopDiffers);
  // Assigned without the comparison above, so the last statement read here decides and a
  // difference gives no warning.
  setup.keepCandidateStarts = m.mleInit;
}

}  // namespace

// Adds to the names kept during variable selection. With a list, its names are taken as written;
// with a null list, the regressors of the model are kept. The result is 1 only for a list that
// holds no name, and ldvSetUpModel then stops.
int32_t ldvBuildRetainList(ProcedureContext& context, const ModelVariableSource& variables,
                           ModelSetup& setup, const ModelRecord& model, const LdvItemList* retain) {
  if (retain != nullptr) {
    int32_t names = 0;
    for (int32_t i = 0; i < retain->count; ++i) {
      if (retain->items[i].itemKind != kProcItemName) continue;
      ++names;
      const std::string name = retain->items[i].text;
      // Compared with the names of earlier statements too, in any case. The first spelling stays
      // and the repetition only warns, though it still counts as a name for the return value.
      const bool repeated =
          std::any_of(setup.retain.begin(), setup.retain.end(),
                      [&](const std::string& held) { return sameText(held, name); });
      if (repeated)
        report(context, kProcWarning, kMsgRetainNamedTwice, {name});
      else
        setup.retain.push_back(name);
    }
    return names == 0 ? 1 : 0;
  }
  // With several MODEL statements or several responses a bare regressor name would be ambiguous.
  // For responses y1 and y2 the regressor x is therefore entered twice, as "y1.x" and "y2.x". This
  // needs setup.models to be complete before the call.
  const bool qualified = setup.models.size() > 1 || model.responses.size() > 1;
  for (const NameEntry* regressor : model.regressors) {
    const std::string name = nameOf(regressor);
    // Names that are no variable of the data set are passed over silently.
    if (variables.find(variables.context, name.c_str()) < 0) continue;
    if (!qualified) {
      setup.retain.push_back(name);
      continue;
    }
    for (const ResponseRecord* response : model.responses)
      setup.retain.push_back(nameOf(response->variable) + "." + name);
  }
  return 0;
}

// Fills the design's variable table and records the positions in the responses. The order of the
// passes is the layout: for y1 continuous, y2 truncated, y3 discrete and a WEIGHT variable w, the
// table is y2, y1, y3, w at positions 0 to 3.
void ldvLayOutDesignVariables(ModelSetup& setup) {
  setup.designVariables.clear();
  // Gives the position of an entry, appending it only when it is new. A variable with two roles,
  // such as a limit that is also a response, therefore takes one place and both roles share its
  // index.
  const auto position = [&](NameEntry* entry) {
    for (size_t k = 0; k < setup.designVariables.size(); ++k)
      if (setup.designVariables[k] == entry) return static_cast<int32_t>(k);
    setup.designVariables.push_back(entry);
    return static_cast<int32_t>(setup.designVariables.size() - 1);
  };
  // Places the responses that satisfy the predicate, in statement order within the pass.
  const auto pass = [&](auto takes) {
    for (ResponseRecord* response : setup.responses)
      if (takes(*response)) response->designPosition = position(response->variable);
  };
  pass([](const ResponseRecord& r) { return r.kind == kResponseTruncated; });
  pass([](const ResponseRecord& r) {
    return r.kind == kResponseContinuous || r.kind == kResponseFrontier;
  });
  pass([](const ResponseRecord& r) { return r.kind == kResponseCensored; });
  for (NameEntry* limit : setup.limitVariables) position(limit);
  // The limit variables were placed just above when limitVariables is filled as in ldvSetUpModel,
  // so these calls only look up positions and do not lengthen the table.
  for (ResponseRecord* response : setup.responses) {
    if (response->limits.lowerVariable != nullptr)
      response->lowerLimitPosition = position(response->limits.lowerVariable);
    if (response->limits.upperVariable != nullptr)
      response->upperLimitPosition = position(response->limits.upperVariable);
  }
  pass([](const ResponseRecord& r) { return r.kind == kResponseDiscrete; });
  if (setup.freqVariable != nullptr) setup.freqPosition = position(setup.freqVariable);
  if (setup.weightVariable != nullptr) setup.weightPosition = position(setup.weightVariable);
}

// Wraps the step's data set as a variable source. The callbacks capture nothing and get the
// context back through source.context, so the context must outlive the returned source.
ModelVariableSource ldvDataSetVariables(ProcedureContext& context) {
  ModelVariableSource source;
  source.context = &context;
  // A negative index means not found. With no data set or no host lookup every name counts as not
  // found, which callers report as a missing variable.
  source.find = [](void* c, const char* name) -> int32_t {
    auto& ctx = *static_cast<ProcedureContext*>(c);
    if (ctx.dataSet == nullptr || ctx.host == nullptr || ctx.host->findVariable == nullptr)
      return -1;
    return ctx.host->findVariable(ctx.dataSet, name);
  };
  // A column counts as character when the host delivers no numeric values for it. If the host
  // offers no numeric access at all, the answer is false.
  source.isCharacter = [](void* c, int32_t column) {
    auto& ctx = *static_cast<ProcedureContext*>(c);
    return ctx.host->numericColumn != nullptr &&
           hostGetNumericValue(ctx.host, ctx.dataSet, column) == nullptr;
  };
  // Returns false before anything is written to out when the column cannot be described. On
  // success type is reduced to 1 or 2, length is at least 1, and null format or label pointers
  // become empty strings.
  source.describe = [](void* c, int32_t column, ModelVariableAttributes* out) {
    auto& ctx = *static_cast<ProcedureContext*>(c);
    ProcVariableInfo info{};
    if (ctx.dataSet == nullptr || ctx.host == nullptr || ctx.host->variableInfo == nullptr ||
        column < 0 || ctx.host->variableInfo(ctx.dataSet, column, &info) != 0)
      return false;
    out->type = info.type == 2 ? 2 : 1;
    out->length = std::max(info.length, 1);
    out->format = info.format != nullptr ? info.format : "";
    out->label = info.label != nullptr ? info.label : "";
    return true;
  };
  return source;
}

// Reads a list of LB and UB items, each with an optional "= value", where the value is a number or
// a variable of the data set. Earlier contents of limits are discarded first. Returns 1 after a
// message.
int32_t ldvReadLimits(ProcedureContext& context, const ModelVariableSource& variables,
                      NameEntry* variable, ResponseLimits& limits, const LdvItemList& items) {
  limits = ResponseLimits{};
  for (int32_t at = 0; at < items.count; ++at) {
    const ProcWord& key = items.items[at];
    const bool lower = sameText(key.text, "LB");
    if (!lower && !sameText(key.text, "UB"))
      return fail(context, kMsgLimitItemUnexpected, {key.text});
    // Both "=" and a word after it must be present. If the list ends at "LB =", LB is taken as
    // given without a value and the next round rejects the "=" as an unexpected item.
    if (at + 2 < items.count && std::strcmp(items.items[at + 1].text, "=") == 0) {
      const ProcWord& value = items.items[at + 2];
      // Moves to the value word; the loop's own increment then steps past it. A signed number
      // takes one more step: for "LB = - 1" the index goes from 0 to 2, then to 3 for the number,
      // and the limit becomes -1.
      at += 2;
      // The statement scanner reads a sign as a word of its own, so "LB = -1" arrives as
      // "-" followed by the number.
      const bool signWord = sameText(value.text, "-") || sameText(value.text, "+");
      if (signWord && at + 1 < items.count && isNumberWord(items.items[at + 1])) {
        const double magnitude = std::strtod(items.items[++at].text, nullptr);
        (lower ? limits.lower : limits.upper) = value.text[0] == '-' ? -magnitude : magnitude;
      } else if (isNumberWord(value)) {
        (lower ? limits.lower : limits.upper) = std::strtod(value.text, nullptr);
      } else if (value.itemKind == kProcItemName) {
        // Checked before the name is entered, so a limit that is no data set variable leaves no
        // entry in the name table.
        if (variables.find(variables.context, value.text) < 0)
          return fail(context, kMsgVariableNotOnDataSet, {value.text});
        NameEntry* entry = enter(context, value.text, kNameLimitVariable);
        (lower ? limits.lowerVariable : limits.upperVariable) = entry;
      } else {
        return fail(context, kMsgLimitItemUnexpected, {value.text});
      }
    } else {
      (lower ? limits.lowerWithoutValue : limits.upperWithoutValue) = true;
    }
  }
  // NaN marks a limit that was not given as a number, so the order is checked only when both are
  // numbers. LB = 5 with UB = 2 becomes 2 and 5 after a warning, while equal limits are an error.
  if (!std::isnan(limits.lower) && !std::isnan(limits.upper)) {
    if (limits.upper < limits.lower) {
      // Reported before the exchange so that the message shows the limits as the user wrote them.
      report(context, kProcWarning, kMsgLimitsExchanged,
             {nameOf(variable), ldvNumberText(limits.lower), ldvNumberText(limits.upper)});
      std::swap(limits.lower, limits.upper);
    } else if (limits.upper == limits.lower) {
      return fail(context, kMsgEqualLimits, {nameOf(variable)});
    }
  }
  return 0;
}

// Applies one set of response options to a response. It can run twice for the same response, first
// for an ENDOGENOUS statement and then for the MODEL statement, so what an earlier call settled
// has to be respected: a second response type warns and is ignored, while a second SELECT or test
// request is an error.
int32_t getEndoVarOption(ProcedureContext& context, const ModelVariableSource& variables,
                         ModelSetup& setup, const ResponseOptionsRecord& options,
                         ResponseRecord& response) {
  const std::string name = nameOf(response.variable);
  // Stands to the right of && in the tests below, so it runs, and warns, only when a type option
  // is present. The first type found wins, in the order discrete, censored, truncated, frontier.
  const auto kindTaken = [&] {
    if (response.kind == kResponseUnset) return false;
    report(context, kProcWarning, kMsgDependentTypeGivenTwice, {name});
    return true;
  };
  if (options.discrete && !kindTaken()) {
    response.kind = kResponseDiscrete;
    response.order = options.order;
    response.distribution = options.distribution;
  }
  if (options.censored && !kindTaken()) {
    response.kind = kResponseCensored;
    if (ldvReadLimits(context, variables, response.variable, response.limits,
                      options.censoredItems) != 0)
      return 1;
  }
  if (options.truncated && !kindTaken()) {
    response.kind = kResponseTruncated;
    ResponseLimits& l = response.limits;
    if (ldvReadLimits(context, variables, response.variable, l, options.truncatedItems) != 0)
      return 1;
    // A single limit variable is enough to make the truncation vary by observation, and this is
    // noted for the whole model. Otherwise the limits are fixed and side records which were given,
    // with or without a value: only LB gives -1, only UB -2, both -3.
    if (l.lowerVariable != nullptr || l.upperVariable != nullptr) {
      setup.variableTruncation = true;
    } else {
      response.fixedLimits = true;
      const bool lower = !std::isnan(l.lower) || l.lowerWithoutValue;
      const bool upper = !std::isnan(l.upper) || l.upperWithoutValue;
      response.limits.side = lower && upper ? -3 : lower ? -1 : upper ? -2 : 0;
    }
  }
  if (options.select) {
    if (response.selection != nullptr) return fail(context, kMsgSelectGivenTwice, {name});
    // The storage is a deque, so the address kept in the response stays valid when later records
    // are appended. The response is linked to the record only after its conditions have been read
    // without error.
    SelectionRecord& record = setup.selectionStorage.emplace_back();
    record.response = &response;
    if (readSelection(context, response, options.selectItems, record) != 0) return 1;
    response.selection = &record;
  }
  if (options.frontier && !kindTaken()) {
    // The current response has no kind yet, so this counts the others. The test comes before the
    // one on the number of responses, which gives two frontier responses the more specific
    // message.
    const int32_t frontiers = static_cast<int32_t>(
        std::count_if(setup.responses.begin(), setup.responses.end(),
                      [](const ResponseRecord* r) { return r->kind == kResponseFrontier; }));
    if (frontiers > 0) return fail(context, kMsgOneFrontierResponse);
    if (setup.responses.size() > 1 || context.heteroCount > 0)
      return fail(context, kMsgFrontierOneResponseNoHetero);
    response.kind = kResponseFrontier;
    response.frontierType = options.frontierType > 0 ? options.frontierType : 1;
    response.frontierSide = options.cost ? 2 : 1;
    if (context.modelCount > 1 || response.model->responses.size() > 1)
      report(context, kProcWarning, kMsgFrontierOneModel);
  }
  // One test request of each kind per response: a second list (in the same statement, or in
  // an ENDOGENOUS and a MODEL statement) would otherwise replace the first unseen.
  if (options.endoTest) {
    if (response.endoTest || options.endoTestRepeated)
      return fail(context, kMsgEndotestGivenTwice, {name});
    response.endoTest = true;
    response.endoTestItems = options.endoTestItems;
  }
  if (options.overId) {
    if (response.overId || options.overIdRepeated)
      return fail(context, kMsgOveridGivenTwice, {name});
    response.overId = true;
    response.overIdItems = options.overIdItems;
  }
  return 0;
}

// Splits an effect list into effects and returns the text of those that name more than one
// distinct variable. For "a*b c x*X" the result is just "a*b": c is a single variable, and x*X
// names the same one twice.
std::vector<std::string> ldvEffectsOfSeveralVariables(const LdvItemList& effects) {
  std::vector<std::string> found;
  std::string text;
  std::vector<std::string> names;  // upper case, each once
  int32_t depth = 0;
  bool joined = true;  // the next name belongs to the current effect
  // Ends the current effect, keeping its text only if several names were collected. On empty text
  // it does nothing, so closing twice is harmless.
  const auto close = [&] {
    if (names.size() > 1) found.push_back(text);
    text.clear();
    names.clear();
  };
  for (int32_t i = 0; i < effects.count; ++i) {
    const ProcWord& item = effects.items[i];
    const bool name = item.itemKind == kProcItemName;
    const std::string_view symbol =
        item.itemKind == kProcItemSymbol ? std::string_view(item.text) : std::string_view();
    if (depth == 0 && symbol == "-") {  // x1-x5: variables of their own
      close();
      joined = true;
      continue;
    }
    // Outside parentheses, a name that follows a finished word without an operator starts a new
    // effect. Inside them names belong to the open effect: "a(b c)" stays one effect with three
    // variables.
    if (depth == 0 && name && !joined) close();
    // A blank goes only between two words, or between a closing parenthesis and a word, so "a * b"
    // is rebuilt as "a*b" while "a(b c)" keeps its blank.
    const bool word = name || item.itemKind == kProcItemNumber;
    if (word && !text.empty() && text.back() != '(' && text.back() != '*' && text.back() != '|' &&
        text.back() != '@')
      text += ' ';
    text += item.text;
    if (name) {
      // Folded to upper case so that spellings differing only in case count as one variable; the
      // text above keeps the user's spelling.
      std::string upper(item.text);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (std::find(names.begin(), names.end(), upper) == names.end()) names.push_back(upper);
      joined = depth > 0;
    } else if (symbol == "(") {
      ++depth;
    } else if (symbol == ")") {
      // Held at 0 so that a surplus closing parenthesis cannot make the depth negative, which
      // would switch off the depth == 0 tests for the effects that follow.
      depth = std::max(depth - 1, 0);
      joined = false;
    } else if (symbol == "*" || symbol == "|" || symbol == "@") {
      joined = true;
    } else if (item.itemKind == kProcItemNumber) {
      joined = depth > 0;
    }
  }
  // No later item closes the last effect, so it is closed here.
  close();
  return found;
}

// Only a warning: the callers have entered the variables of such an effect as separate regressors,
// and the set-up goes on.
void ldvWarnEffectsOfSeveralVariables(ProcedureContext& context, const LdvItemList& effects) {
  for (const std::string& effect : ldvEffectsOfSeveralVariables(effects))
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgEffectVariablesOneByOne, {effect});
}

// Builds the setup in stages that depend on one another: responses first, since later statements
// look them up through their name entries; CLASS before the kinds are settled; kinds and limits
// before the selection checks; the design table after that; regressors last. Returns 0, or 1 as
// soon as a stage fails, leaving the setup partly filled.
int32_t ldvSetUpModel(ProcedureContext& context, const ModelVariableSource& variables,
                      ModelSetup& setup) {
  const StepStatements& st = context.statements;
  bool anySelectVar = false;
  // Gathered over all MODEL statements beforehand, because one SELECTVAR affects the handling of
  // the models without it further down.
  for (const ModelStatementRecord& m : st.models) anySelectVar |= m.selectVar != 0;
  if (context.twoStep && anySelectVar) return fail(context, kMsgHeckitSelectvar);

  // Dependent variables: each becomes one response of its MODEL statement.
  bool failed = false;
  for (const ModelStatementRecord& m : st.models) {
    // Responses keep the address of their model, which stays valid because models is a deque that
    // only grows here.
    ModelRecord& model = setup.models.emplace_back();
    model.statement = &m;
    model.noInt = m.noInt;
    model.limit1Varying = m.limit1 == 2;
    if (m.dependents.empty()) {
      report(context, kProcError, kMsgModelNoDependent);
      failed = true;
    }
    for (const ProcWord* dependent : m.dependents) {
      const auto length = static_cast<int64_t>(std::strlen(dependent->text));
      NameEntry* known = ldvFindName(context, dependent->text, length);
      // The response flag is set when a dependent is entered below, so this finds a name repeated
      // within one MODEL statement as well as across several. Errors in this loop are collected,
      // which lets the user see every bad dependent in one run.
      if (known != nullptr && (known->flags & kNameResponse) != 0) {
        report(context, kProcError, kMsgDependentNamedTwice, {dependent->text});
        failed = true;
        continue;
      }
      if (variables.find(variables.context, dependent->text) < 0) {
        report(context, kProcError, kMsgVariableNotOnDataSet, {dependent->text});
        failed = true;
        continue;
      }
      NameEntry* entry = enter(context, dependent->text, kNameResponse);
      ResponseRecord& response = setup.responseStorage.emplace_back();
      response.model = &model;
      response.variable = entry;
      // The link back from the name entry is what ENDOGENOUS, SELECT and HETERO use to get from a
      // name to its response. An entry without it is treated as no dependent variable.
      entry->response = &response;
      model.responses.push_back(&response);
      setup.responses.push_back(&response);
    }
  }
  if (failed) return 1;

  // ENDOGENOUS statements give options to responses already named.
  for (const EndogenousRecord& e : st.endogenous) {
    for (int32_t i = 0; i < e.variables.count; ++i) {
      const char* name = e.variables.items[i].text;
      if (variables.find(variables.context, name) < 0)
        return fail(context, kMsgEndogenousNotOnDataSet, {name});
      NameEntry* entry = ldvFindName(context, name, static_cast<int64_t>(std::strlen(name)));
      if (entry == nullptr || entry->response == nullptr)
        return fail(context, kMsgEndogenousNotDependent, {name});
      ResponseRecord& response = *entry->response;
      // Only an earlier ENDOGENOUS item can have set the kind at this point. The whole option set
      // is then skipped, including any SELECT or test request in it, not just the type.
      if (response.kind != kResponseUnset) {
        report(context, kProcWarning, kMsgEndogenousTypeKept, {name});
        continue;
      }
      if (getEndoVarOption(context, variables, setup, e.response, response) != 0) return 1;
    }
  }

  // CLASS variables, marked before the kinds are settled (a CLASS response is discrete).
  int32_t count = 0;
  const ProcWord* classes = statementVariables(st.classes, &count);
  for (int32_t i = 0; i < count; ++i) {
    // Entering the name also puts the CLASS flag on a dependent variable of the same name; the
    // kind decision below reads it there. A repeated name is listed once.
    NameEntry* entry = enter(context, classes[i].text, kNameClass);
    if (std::find(setup.classVariables.begin(), setup.classVariables.end(), entry) ==
        setup.classVariables.end())
      setup.classVariables.push_back(entry);
  }

  // Each response's own options, then its kind.
  int32_t logistic = 0;
  bool swapped = false;
  for (ResponseRecord* response : setup.responses) {
    const std::string name = nameOf(response->variable);
    // The lookup succeeds because names missing from the data set were refused when the responses
    // were made.
    response->character =
        variables.isCharacter(variables.context, variables.find(variables.context, name.c_str()));
    // The MODEL statement's options are passed over only when ENDOGENOUS has already supplied both
    // a type and a SELECT. Dependents of the same MODEL statement share one option set, so it is
    // applied to each of them in turn.
    if (response->kind == kResponseUnset || response->selection == nullptr) {
      if (getEndoVarOption(context, variables, setup, response->model->statement->response,
                           *response) != 0)
        return 1;
    }
    // The flag allows a single exchange. A second outcome with SELECT would otherwise swap the
    // stores back, and two of them are refused only after this loop.
    if (context.twoStep && response->selection != nullptr && !swapped) {
      // The restrictions written after the outcome's MODEL statement are the main fit's.
      if (context.secondRestrictions == nullptr)
        context.secondRestrictions = &context.restrictionStores.emplace_back();
      std::swap(context.restrictions, context.secondRestrictions);
      swapped = true;
    }
    const bool isClass = (response->variable->flags & kNameClass) != 0;
    // Defaults apply only when no type was given: a CLASS or character response becomes discrete,
    // any other continuous. The two checks that follow can therefore fail only for an explicitly
    // chosen type.
    if (response->kind == kResponseUnset && (isClass || response->character))
      response->kind = kResponseDiscrete;
    if (response->kind == kResponseUnset) response->kind = kResponseContinuous;
    if (response->character && response->kind != kResponseDiscrete)
      return fail(context, kMsgCharacterOnlyDiscrete, {name});
    if (isClass && response->kind != kResponseDiscrete) {
      response->variable->flags &= ~static_cast<uint32_t>(kNameClass);
      return fail(context, kMsgClassDependentNotDiscrete, {name});
    }
    if (response->kind == kResponseCensored || response->kind == kResponseTruncated) {
      // A limit variable used by several responses, or for both limits of one, is listed once. An
      // absent limit is null and skipped.
      for (NameEntry* limit : {response->limits.lowerVariable, response->limits.upperVariable})
        if (limit != nullptr && std::find(setup.limitVariables.begin(), setup.limitVariables.end(),
                                          limit) == setup.limitVariables.end())
          setup.limitVariables.push_back(limit);
    }
    if (response->kind == kResponseDiscrete && response->distribution == 2) ++logistic;
  }
  // Tested before the general rule on logistic responses so that two-step estimation gets its own
  // message.
  if (context.twoStep && logistic > 0) return fail(context, kMsgHeckitLogisticSelection);
  if (setup.responses.size() > 1 && logistic > 0) return fail(context, kMsgOneLogisticResponse);

  // Sample selection.
  for (ResponseRecord* response : setup.responses)
    if (response->selection != nullptr) setup.selectRecords.push_back(response->selection);
  if (context.twoStep) {
    if (setup.selectRecords.empty()) return fail(context, kMsgHeckitNeedsSelect);
    if (setup.selectRecords.size() > 1) return fail(context, kMsgHeckitOneSelect);
  }
  if (!setup.selectRecords.empty()) {
    setup.sampleSelection = true;
    // The specification tests are not available for selection models.
    for (ResponseRecord* response : setup.responses) {
      if (response->endoTest) report(context, kProcWarning, kMsgEndotestWithSelection);
      if (response->overId) report(context, kProcWarning, kMsgOveridWithSelection);
      response->endoTest = response->overId = false;
    }
    if (context.twoStep) {
      // A response without SELECT is the one that does the selecting, and two-step estimation
      // needs it to be discrete. Its kind is final by now.
      for (ResponseRecord* response : setup.responses)
        if (response->selection == nullptr && response->kind != kResponseDiscrete)
          return fail(context, kMsgHeckitSelectionNotBinary, {nameOf(response->variable)});
      const SelectionRecord& record = *setup.selectRecords.front();
      const ResponseRecord& outcome = *record.response;
      if (record.conditionCount != 1)
        return fail(context, kMsgHeckitOneCondition, {std::to_string(record.conditionCount)});
      // Second-stage code 1 refuses discrete and frontier outcomes but accepts censored and
      // truncated ones; code 2 accepts only a continuous outcome.
      if (context.optTwoStepSecondStage == 1 &&
          (outcome.kind == kResponseDiscrete || outcome.kind == kResponseFrontier))
        return fail(context, kMsgMleSecondStageOutcome, {nameOf(outcome.variable)});
      if (context.optTwoStepSecondStage == 2 && outcome.kind != kResponseContinuous)
        return fail(context, kMsgOlsSecondStageNotContinuous, {nameOf(outcome.variable)});
    }
    for (SelectionRecord* record : setup.selectRecords) {
      const std::string outcome = nameOf(record->response->variable);
      for (SelectionCondition& condition : record->conditions) {
        const auto length = static_cast<int64_t>(condition.variableName.size());
        NameEntry* entry = ldvFindName(context, condition.variableName.c_str(), length);
        // A name unknown both here and on the data set gets one message, a variable that exists
        // but is no dependent gets another.
        if (entry == nullptr &&
            variables.find(variables.context, condition.variableName.c_str()) < 0)
          return fail(context, kMsgSelectionNotOnDataSet, {condition.variableName, outcome});
        if (entry == nullptr || entry->response == nullptr)
          return fail(context, kMsgSelectionNotDependent, {condition.variableName, outcome});
        condition.variable = entry;
        if (entry->response == record->response) return fail(context, kMsgSelfSelection, {outcome});
        // The first condition fixes the selecting response, and the conditions of every outcome
        // must then name the same one. Together with the refusal of self-selection this means that
        // the selecting response cannot carry a SELECT itself.
        if (setup.selectionResponse != nullptr && setup.selectionResponse != entry->response)
          return fail(context, kMsgSelectionVariablesDiffer,
                      {nameOf(setup.selectionResponse->variable), condition.variableName});
        setup.selectionResponse = entry->response;
      }
    }
    // Room for the outcomes with SELECT and the one response that selects them. With one SELECT
    // two responses pass, and a third without SELECT fails because 3 > 1 + 1.
    if (setup.responses.size() > setup.selectRecords.size() + 1)
      return fail(context, kMsgSelectionOneOtherDependent);
  }

  // HETERO statements (ignored with two-step estimation).
  if (!context.twoStep) {
    for (const HeteroRecord& h : st.hetero) {
      if (h.dependent == nullptr) return fail(context, kMsgHeteroNoDependent);
      NameEntry* entry = ldvFindName(context, h.dependent->text,
                                     static_cast<int64_t>(std::strlen(h.dependent->text)));
      if (entry == nullptr || entry->response == nullptr)
        return fail(context, kMsgHeteroNotDependent, {h.dependent->text});
      HeteroModelRecord& record = setup.hetero.emplace_back();
      record.statement = &h;
      record.response = entry->response;
      record.noConst = h.noConst;
      // The statement's link 0 (none given) or 1 becomes 1. Link 2 splits by SQUARE: 2 with it, 3
      // without. Both linear forms are refused without a constant, and SQUARE with link 1 only
      // warns.
      if (h.link == 0 || h.link == 1) record.link = 1;
      if (h.link == 2) record.link = h.square ? 2 : 3;
      if (h.link == 2 && h.noConst)
        return fail(context,
                    h.square ? kMsgLinearLinkSquareNeedsConstant : kMsgLinearLinkNeedsConstant);
      if (record.link == 1 && h.square) report(context, kProcWarning, kMsgSquareWithLinkExp);
      for (int32_t i = 0; i < h.effects.count; ++i)
        if (h.effects.items[i].itemKind == kProcItemName)
          record.regressors.push_back(enter(context, h.effects.items[i].text, kNameRegressor));
      ldvWarnEffectsOfSeveralVariables(context, h.effects);
    }
  }

  // FREQ and WEIGHT.
  if (const ProcWord* freq = statementVariables(st.freq, &count); freq != nullptr && count > 0)
    setup.freqVariable = enter(context, freq[0].text, kNameFreq);
  if (const ProcWord* weight = statementVariables(st.weight, &count);
      weight != nullptr && count > 0)
    setup.weightVariable = enter(context, weight[0].text, kNameWeight);
  setup.weightNoNormalize =
      st.weight != nullptr && procFlag(st.weight, pos::weightflag::kNoNormalize);

  // Has to wait until the kinds, the limit variables, FREQ and WEIGHT are settled, since positions
  // are assigned once from all of them.
  ldvLayOutDesignVariables(setup);

  // Regressors of every MODEL statement, then its variable-selection settings.
  bool warned[4] = {false, false, false, false};
  for (ModelRecord& model : setup.models) {
    const LdvItemList& effects = model.statement->effects;
    for (int32_t i = 0; i < effects.count; ++i) {
      const ProcWord& item = effects.items[i];
      if (item.itemKind != kProcItemName) continue;
      // NOINT wins over an INTERCEPT written among the effects, which is dropped without a
      // message.
      if (model.noInt && sameText(item.text, "INTERCEPT")) continue;
      NameEntry* entry = enter(context, item.text, kNameRegressor);
      // The model's own list keeps repetitions, so "a a*b" gives a, a, b; the list for the whole
      // step holds each entry once.
      model.regressors.push_back(entry);
      if (std::find(setup.regressors.begin(), setup.regressors.end(), entry) ==
          setup.regressors.end())
        setup.regressors.push_back(entry);
    }
    ldvWarnEffectsOfSeveralVariables(context, effects);
    // From here on the loop serves variable selection, and it runs for every model as soon as one
    // statement has SELECTVAR.
    if (!anySelectVar) continue;
    setup.selectionMethod = 1;
    // Selection cannot be combined with BOUNDS, RESTRICT or TEST, and any one of them in the step
    // is enough to stop.
    if (context.boundsCount + context.restrictCount + context.testCount > 0)
      return fail(context, kMsgSelectvarWithRestrictions);
    const ModelStatementRecord& m = *model.statement;
    if (m.selectVar == 2) readSelectionOptions(context, m, setup, warned);
    if (m.retain.count > 0) {
      if (ldvBuildRetainList(context, variables, setup, model, &m.retain) != 0) return 1;
    } else if (m.selectVar == 0 && !model.regressors.empty()) {
      // A model without SELECTVAR keeps all its regressors when another one selects.
      ldvBuildRetainList(context, variables, setup, model, nullptr);
    }
  }
  return 0;
}

}  // namespace limdep
