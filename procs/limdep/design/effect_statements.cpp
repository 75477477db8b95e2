// The step's EFFECT statements: "EFFECT name = kind(variables / options)" read from the
// statement's items into option records, and the constructed effects built from them over the
// design tables, their messages relayed into the step's log.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "procs/limdep/design/constructed_build.h"
#include "procs/limdep/design/constructed_options.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/text_services.h"
#include "procs/limdep/design/step_effects.h"

namespace limdep {
namespace {

// Messages of the constructed effects that only warn: the build goes on with a default.
bool isWarning(int32_t number) {
  static constexpr int32_t kWarnings[] = {
      kEffectMsgMultiScaleNeedsBSpline,     kEffectMsgKnotBoundsIgnoredByTpf,
      kEffectMsgBoundaryIgnoredByTpf,       kEffectMsgBoundaryAndBoundsConflict,
      kEffectMsgBoundaryKnotsNeedBSpline,   kEffectMsgKnotRepeatsDropped,
      kEffectMsgKnotsOutsideValues,         kEffectMsgCharacterOptionTooLong,
      kEffectMsgCharacterOptionEmpty,       kEffectMsgKnotBoundsIgnoredWithList,
      kEffectMsgRepeatAndPowerNotation,     kEffectMsgNaturalSplineFewKnots,
      kEffectMsgNaturalSplineCubic,         kEffectMsgNaturalSplineUsesTpf,
      kEffectMsgInteriorKnotsOutsideValues, kEffectMsgNoPercentages};
  // Only the number is compared, not the message set, and a number missing from the list counts as
  // an error.
  return std::find(std::begin(kWarnings), std::end(kWarnings), number) != std::end(kWarnings);
}

class StepMessageSink : public ConstructedMessageSink {
 public:
  explicit StepMessageSink(ProcedureContext& context) : context_(context) {}
  // Relaying only picks the severity; ending the step after a failed build is left to
  // ldvBuildStepConstructedEffects, which goes by the build's result.
  void issue(int32_t set, int32_t number, const std::vector<std::string>& arguments) override {
    ldvMessage(context_, isWarning(number) ? kProcWarning : kProcError, set, number, arguments);
  }

 private:
  ProcedureContext& context_;
};

bool sameName(const char* a, const char* b) {
  return ldvCompareNames(a, ldvTextLength(a), b, ldvTextLength(b)) == 0;
}

// Reads one EFFECT statement's items; every failure ends the step after its message.
class EffectStatementReader {
 public:
  EffectStatementReader(ProcedureContext& context, const ItemStatementRecord& record)
      : context_(context), statement_(record.statement), items_(record.items) {}

  // Walks the items once from left to right with at_ as the cursor. The helpers either consume
  // what they expect or end the step, so no error value is passed back. The words kept in name,
  // kind and keywords are used again later to place messages.
  EffectStatementOptions read() {
    const ProcWord* name = expectKind(kProcItemName);
    expectSymbol("=");
    const ProcWord* kind = expectKind(kProcItemName);
    expectSymbol("(");
    std::vector<uint32_t> variables;
    // isSymbol ends the step when the items run out, so a statement without its closing
    // parenthesis stops here instead of looping. An empty variable list passes on to
    // effReadEffectOptions.
    while (!isSymbol("/") && !isSymbol(")"))
      variables.push_back(variable(expectKind(kProcItemName)));
    std::vector<EffectOptionItem> options;
    std::vector<std::string> unresolved;  // per option, a name value that is no variable
    std::vector<const ProcWord*> keywords;
    if (isSymbol("/")) {
      ++at_;
      while (!isSymbol(")")) {
        // Taken before option() moves the cursor. The three vectors must stay parallel: index i in
        // options, unresolved and keywords belongs to the same option.
        keywords.push_back(peek());
        options.push_back(option(unresolved.emplace_back()));
      }
    }
    expectSymbol(")");
    if (at_ < items_.count) fail(&items_.items[at_]);
    // A list of variables that names one not on the data set.
    for (size_t i = 0; i < options.size(); ++i)
      if (!options[i].variables.empty() && !unresolved[i].empty())
        stop(kEffMessageSet, kEffectMsgVariableNotOnDataSet, {unresolved[i]}, keywords[i]);

    EffectStatementOptions result;
    const EffectOptionResult outcome =
        effReadEffectOptions(name->text, kind->text, variables, options, result);
    if (outcome.error != EffectOptionError::kNone) {
      // The outcome gives the option only by its keyword, so the item is looked up again to place
      // the message. The first option with that keyword is taken; the kind word serves when none
      // matches.
      const auto refused = std::find_if(options.begin(), options.end(), [&](const auto& item) {
        return sameName(item.keyword.c_str(), outcome.keyword.c_str());
      });
      const size_t index = static_cast<size_t>(refused - options.begin());
      const ProcWord* place = refused != options.end() ? keywords[index] : kind;
      // Here an unresolved name becomes an error because the option's value was refused; the
      // missing variable is then reported in place of the general bad-value message.
      if (outcome.error == EffectOptionError::kBadValue && refused != options.end() &&
          !unresolved[index].empty())
        stop(kEffMessageSet, kEffectMsgVariableNotOnDataSet, {unresolved[index]}, place);
      // Message numbers follow the enum's values: error 1 gives kMsgEffectOptionErrorFirst and
      // error 3 gives that number plus 2, so renumbering the enum changes the messages.
      stop(kLdvMessageSet, kMsgEffectOptionErrorFirst + static_cast<int32_t>(outcome.error) - 1,
           {outcome.keyword, kind->text}, place);
    }
    return result;
  }

 private:
  const ProcWord* peek() const { return at_ < items_.count ? &items_.items[at_] : nullptr; }
  bool isSymbol(const char* symbol) const {
    const ProcWord* w = peek();
    // Running out of items is an error for every symbol test, which lets the parsing loops do
    // without an end check of their own.
    if (w == nullptr) fail(nullptr);
    return w->itemKind == kProcItemSymbol && std::strcmp(w->text, symbol) == 0;
  }
  [[noreturn]] void stop(int32_t set, int32_t number, const std::vector<std::string>& arguments,
                         const ProcWord* at) const {
    // The position is that of the given word, else of the word at the cursor, else of the
    // statement itself when the items are used up.
    const ProcWord* place = at != nullptr ? at : peek();
    ldvMessage(context_, kProcError, set, number, arguments,
               place != nullptr ? place->line : statement_->line,
               place != nullptr ? place->column : statement_->column);
    // This call must not return: the function is declared noreturn, and callers go on to use their
    // pointers and numbers without testing them again.
    ldvEndStep(context_, kProcStatusStatementError);
  }
  [[noreturn]] void fail(const ProcWord* at) const {
    if (at == nullptr) stop(kRestrictMessageSet, kRestrictMsgItemMissing, {"EFFECT"}, nullptr);
    stop(kRestrictMessageSet, kRestrictMsgItemNotExpected, {at->text, "EFFECT"}, at);
  }
  const ProcWord* expectKind(int32_t kind) {
    const ProcWord* w = peek();
    if (w == nullptr || w->itemKind != kind) fail(w);
    ++at_;
    return w;
  }
  void expectSymbol(const char* symbol) {
    if (!isSymbol(symbol)) fail(peek());
    ++at_;
  }
  // A data-set variable's number (from 1); a name not on the data set ends the step.
  uint32_t variable(const ProcWord* name) const {
    const int32_t number = findVariable(name->text);
    if (number == 0) stop(kEffMessageSet, kEffectMsgVariableNotOnDataSet, {name->text}, name);
    return static_cast<uint32_t>(number);
  }
  int32_t findVariable(const char* name) const {
    ProcHost* host = context_.host;
    ProcDataSet* data = context_.readDataSet;
    // Host positions start at 0 and variable numbers at 1, which leaves 0 free for a name not
    // found: the variable at position 4 gives 5.
    for (int32_t v = 0; v < host->variableCount(data); ++v)
      if (sameName(host->variableName(data, v), name)) return v + 1;
    return 0;
  }
  // One value: a number (a leading "-" is its sign), a name (a keyword value, or a variable when
  // the data set has it) or a quoted text.
  void value(EffectOptionItem& option, std::string& unresolved) {
    double sign = 1;
    if (isSymbol("-")) {
      sign = -1;
      ++at_;
    }
    const ProcWord* w = peek();
    if (w == nullptr) fail(nullptr);
    ++at_;
    if (w->itemKind == kProcItemNumber) {
      option.numbers.push_back(sign * std::strtod(w->text, nullptr));
      return;
    }
    // A minus sign may only stand before a number; before a name, a quoted text or another sign it
    // ends the step.
    if (sign < 0) fail(w);
    if (w->itemKind == kProcItemText) {
      // textGiven tells an empty quoted text from no text at all. In a value list a later text
      // replaces an earlier one.
      option.text = w->text;
      option.textGiven = true;
    } else if (w->itemKind == kProcItemName) {
      // A name may be a keyword value or a variable, and both readings are kept. For KEY = (A B
      // ZZ) with A as variable 3, B as 5 and ZZ unknown, word is A, variables is {3, 5} and
      // unresolved is ZZ, so read() stops on ZZ. For KEY = ZZ alone, variables stays empty and the
      // option reader decides.
      if (option.word.empty()) option.word = w->text;
      if (const int32_t number = findVariable(w->text); number != 0)
        option.variables.push_back(static_cast<uint32_t>(number));
      else if (unresolved.empty())
        unresolved = w->text;
    } else {
      fail(w);
    }
  }
  // KEYWORD, KEYWORD = value, or KEYWORD = (value value ...).
  EffectOptionItem option(std::string& unresolved) {
    EffectOptionItem item;
    item.keyword = expectKind(kProcItemName)->text;
    // A bare keyword gives an item without values, the same result as KEYWORD = ().
    if (!isSymbol("=")) return item;
    ++at_;
    if (isSymbol("(")) {
      ++at_;
      while (!isSymbol(")")) value(item, unresolved);
      ++at_;
    } else {
      value(item, unresolved);
    }
    return item;
  }

  ProcedureContext& context_;
  const ProcStatement* statement_;
  LdvItemList items_;
  int32_t at_ = 0;
};

}  // namespace

// Each record gets its own reader because the cursor starts at 0 and is never reset. Results are
// appended, so options already held stay in front.
void ldvReadEffectStatements(ProcedureContext& context, StepEffects& effects) {
  for (const ItemStatementRecord& record : context.statements.effects)
    effects.effectStatements.push_back(EffectStatementReader(context, record).read());
}

void ldvBuildStepConstructedEffects(ProcedureContext& context, StepEffects& effects) {
  // Without design tables the step makes its own, anew at each call, so entries added by an
  // earlier build do not carry over.
  if (effects.designTables == nullptr) {
    effects.stepTables = std::make_unique<StepConstructedTables>(context.host, context.readDataSet,
                                                                 effects.classList);
    // The continuous table starts as the effect lists' continuous variables, so that the chain
    // effects and the constructed records index one table.
    effects.stepTables->continuousVariables = effects.continuousList;
  }
  ConstructedVariableTables& tables =
      effects.designTables != nullptr ? *effects.designTables : *effects.stepTables;
  StepMessageSink sink(context);
  effects.constructed = ConstructedDesign{};
  // The build gets a copy, which keeps the options in effectStatements as they were read.
  std::vector<EffectStatementOptions> statements = effects.effectStatements;
  // A failed build ends the step with a status of at least 4: a design status of 0 gives 4, one of
  // 8 gives 8.
  if (effBuildConstructedEffects(effects.constructed, statements, tables, &sink) != 0)
    ldvEndStep(context, std::max(effects.constructed.status, 4));
}

// The sizes come from the member classVariables, since the parameter has been moved from by then.
// Members are initialized in declaration order, so classVariables must stay declared ahead of
// codingKinds and memberFlags.
StepConstructedTables::StepConstructedTables(ProcHost* host, ProcDataSet* data,
                                             std::vector<int32_t> classes)
    : classVariables(std::move(classes)),
      codingKinds(classVariables.size(), 0),
      memberFlags(classVariables.size(), 0),
      host_(host),
      data_(data) {}

std::string StepConstructedTables::variableName(uint32_t variable) const {
  return host_->variableName(data_, static_cast<int32_t>(variable) - 1);
}

bool StepConstructedTables::isNumeric(uint32_t variable) const {
  return host_->variableKind(data_, static_cast<int32_t>(variable) - 1) != kProcVarCharacter;
}

int32_t StepConstructedTables::findClassVariable(uint32_t variable) const {
  const auto at =
      std::find(classVariables.begin(), classVariables.end(), static_cast<int32_t>(variable));
  return at != classVariables.end() ? static_cast<int32_t>(at - classVariables.begin()) : -1;
}

// The three vectors grow together, so one index serves them all. With {4, 7} in the table, adding
// 7 gives 1 and changes nothing, while adding 9 gives 2.
int32_t StepConstructedTables::addClassVariable(uint32_t variable) {
  const int32_t found = findClassVariable(variable);
  if (found >= 0) return found;
  classVariables.push_back(static_cast<int32_t>(variable));
  codingKinds.push_back(0);
  memberFlags.push_back(0);
  return static_cast<int32_t>(classVariables.size()) - 1;
}

// The index must come from findClassVariable or addClassVariable. With at(), an index outside the
// table throws, and so does the -1 of a failed search, which becomes a huge size_t.
void StepConstructedTables::setClassCodingKind(int32_t classIndex, int32_t codingKind) {
  codingKinds.at(static_cast<size_t>(classIndex)) = codingKind;
}

void StepConstructedTables::setClassMemberFlag(int32_t classIndex) {
  memberFlags.at(static_cast<size_t>(classIndex)) = 1;
}

// Safe to repeat for one variable: a number already listed gives its existing index, so indices
// handed out earlier stay valid.
int32_t StepConstructedTables::addContinuousVariable(uint32_t variable) {
  const auto at = std::find(continuousVariables.begin(), continuousVariables.end(),
                            static_cast<int32_t>(variable));
  if (at != continuousVariables.end())
    return static_cast<int32_t>(at - continuousVariables.begin());
  continuousVariables.push_back(static_cast<int32_t>(variable));
  return static_cast<int32_t>(continuousVariables.size()) - 1;
}

}  // namespace limdep
