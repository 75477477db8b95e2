// The EVAL statement handler and the reader of its items.
#include "procs/statespace/handlers/eval_statement.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "procs/common/procedure_frame.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/statements/handler_rules.h"
#include "procs/statespace/statements/statement_grammar.h"

namespace ssm {
namespace {

// The slots the item reader fills.
constexpr int16_t kNameSlot = 1, kTermsSlot = 2, kFirstSignSlot = 3, kFirstNumberSlot = 4,
                  kSignsSlot = 5, kNumbersSlot = 6;

[[noreturn]] void refuse(const SspContext& context, const ProcStatement& at, int32_t message,
                         const std::vector<std::string>& arguments = {}) {
  sspMessage(context.host, kProcError, message, arguments, at.line, at.column);
  sspFailStep(kSspEndStatement);
}

bool isSymbol(const ProcWord& word, const char* text) {
  return word.itemKind == kProcItemSymbol && std::strcmp(word.text, text) == 0;
}
bool isName(const ProcWord& word) { return word.itemKind == kProcItemName; }
bool isNumber(const ProcWord& word) { return word.itemKind == kProcItemNumber; }

// Walks the items of one EVAL statement.
class EvalItemReader {
 public:
  EvalItemReader(SspContext& context, const ProcStatement& statement, const ProcWord* items,
                 int32_t count)
      : context_(context), statement_(statement), items_(items), count_(count) {}

  const ProcWord* name = nullptr;
  std::vector<ProcWord> terms;
  std::vector<double> signs;  // 0 none written, 1 "+", 2 "-"
  std::vector<double> numbers;

  void read() {
    if (count_ == 0 || !isName(items_[0])) fail(0, "the EVAL statement must begin with a name");
    name = &items_[0];
    if (count_ < 2 || !isSymbol(items_[1], "=")) fail(1, "'=' is expected after the EVAL name");
    at_ = 2;
    if (at_ >= count_) fail(at_, "a term is expected after '='");
    readTerm(true);
    while (at_ < count_) readTerm(false);
  }

 private:
  // [sign] term, where a term is a name, number*name or name*number.
  void readTerm(bool first) {
    double sign = 0;
    if (at_ < count_ && (isSymbol(items_[at_], "+") || isSymbol(items_[at_], "-"))) {
      sign = isSymbol(items_[at_], "-") ? 2 : 1;
      ++at_;
    } else if (!first) {
      fail(at_, "'+' or '-' is expected before a further term");
    }
    double number = 1;
    if (at_ < count_ && isNumber(items_[at_])) {
      number = std::strtod(items_[at_].text, nullptr);
      ++at_;
      if (at_ >= count_ || !isSymbol(items_[at_], "*")) fail(at_, "'*' is expected after a number");
      ++at_;
      if (at_ >= count_ || !isName(items_[at_])) fail(at_, "a name is expected after '*'");
      terms.push_back(items_[at_++]);
    } else if (at_ < count_ && isName(items_[at_])) {
      terms.push_back(items_[at_++]);
      if (at_ < count_ && isSymbol(items_[at_], "*")) {
        ++at_;
        if (at_ >= count_ || !isNumber(items_[at_])) fail(at_, "a number is expected after '*'");
        number = std::strtod(items_[at_++].text, nullptr);
      }
    } else {
      fail(at_, "a term (a name, number*name or name*number) is expected");
    }
    signs.push_back(sign);
    numbers.push_back(number);
  }

  [[noreturn]] void fail(int32_t at, const std::string& text) {
    const bool inside = at < count_;
    const std::string found = inside ? std::string(", not \"") + items_[at].text + "\"" : "";
    procs::procError(context_.host, text + found, inside ? items_[at].line : statement_.line,
                     inside ? items_[at].column : statement_.column);
    sspFailStep(kSspEndSyntax);
  }

  SspContext& context_;
  const ProcStatement& statement_;
  const ProcWord* items_;
  int32_t count_;
  int32_t at_ = 0;
};

void setWords(SspContext& context, ProcValue& value, const std::vector<ProcWord>& words) {
  auto* copy = sspStepArray<ProcWord>(context, static_cast<int64_t>(words.size()));
  for (size_t k = 0; k < words.size(); ++k) copy[k] = words[k];
  value = ProcValue{};
  value.present = 1;
  value.kind = kProcVariableList;
  value.count = static_cast<int32_t>(words.size());
  value.pointer = copy;
}

void setNumbers(SspContext& context, ProcValue& value, const double* numbers, size_t count) {
  auto* copy = sspStepArray<double>(context, static_cast<int64_t>(count));
  for (size_t k = 0; k < count; ++k) copy[k] = numbers[k];
  value = ProcValue{};
  value.present = 1;
  value.kind = kProcNumberList;
  value.count = static_cast<int32_t>(count);
  value.pointer = copy;
}

double slotEntry(const ProcStatement& statement, int16_t slot, int32_t k, double absent) {
  const ProcValue& value = statement.values[slot];
  if (value.present == 0) return absent;
  if (value.kind == kProcNumberList)
    return k < value.count ? static_cast<const double*>(value.pointer)[k] : absent;
  return value.number;
}

// The 1-based MODEL whose regression variables hold `term`, with its 0-based position; 0 when
// none does.
int32_t regressionModelOf(const SspStatementDecls& decls, const HostProgramSymbol* term,
                          int32_t* position) {
  for (int32_t m = 0; m < decls.modelCount; ++m) {
    const SspSymbolList& regressors = decls.modelDecls[m].regressionVariables;
    if (const int32_t at = sspFindSymbol(term, regressors.items, regressors.count); at != 0) {
      *position = at - 1;
      return m + 1;
    }
  }
  return 0;
}

bool inList(const HostProgramSymbol* term, const SspSymbolList& list) {
  return sspFindSymbol(term, list.items, list.count) != 0;
}

enum class TermKind { kTrend, kComp, kRegression };

// A term named again: its coefficient is added to the first entry's and set to 0.
void mergeRepeated(const SspSymbolList& terms, double* coefficients) {
  for (int32_t i = 0; i < terms.count; ++i)
    for (int32_t k = i + 1; k < terms.count; ++k)
      if (coefficients[k] != 0 && sspSymbolEquals(terms.items[i], terms.items[k])) {
        coefficients[i] += coefficients[k];
        coefficients[k] = 0;
      }
}

void readEval(SspContext& context, const SspHandlerScope& scope, ProcStatement& statement,
              SspEvalDecl& eval) {
  sspReadEvalItems(context, statement);
  HostProgramSymbol* name = sspDeclareName(scope, statement, "EVAL", 0, nullptr);
  eval.name = name;
  const int32_t written = statement.values[kTermsSlot].count;
  if (written < 1) refuse(context, statement, kMsgNoTerms, {sspSymbolName(name)});
  sspTakeOptionSymbols(scope, sspSlotItems(scope, statement, kTermsSlot), "EVAL", &eval.terms);

  // One signed coefficient per written term; an array term stands for its elements, each with
  // the term's coefficient.
  std::vector<double> writtenCoefficients(static_cast<size_t>(written));
  for (int32_t k = 0; k < written; ++k) {
    const double sign = k == 0 ? slotEntry(statement, kFirstSignSlot, 0, 1)
                               : slotEntry(statement, kSignsSlot, k - 1, 1);
    const double number = k == 0 ? slotEntry(statement, kFirstNumberSlot, 0, 1)
                                 : slotEntry(statement, kNumbersSlot, k - 1, 1);
    writtenCoefficients[static_cast<size_t>(k)] = sign >= 1.5 ? -number : number;
  }
  const int32_t entries = eval.terms.count;
  eval.termCount = written;
  eval.coefficients = sspStepArray<double>(context, written);
  for (int32_t k = 0; k < written; ++k) eval.coefficients[k] = writtenCoefficients[k];
  const auto coefficientOf = [&](int32_t k) {
    return writtenCoefficients[static_cast<size_t>(k < written ? k : written - 1)];
  };

  // Classify every entry.
  std::vector<TermKind> kinds(static_cast<size_t>(entries));
  bool anyRegressors = false;
  for (int32_t m = 0; m < context.decls.modelCount; ++m)
    anyRegressors = anyRegressors || context.decls.modelDecls[m].regressionVariables.count > 0;
  int32_t placed = 0;
  for (int32_t k = 0; k < entries; ++k) {
    HostProgramSymbol* term = eval.terms.items[k];
    int32_t position = 0;
    if (inList(term, context.decls.trendNames)) {
      kinds[k] = TermKind::kTrend;
      ++eval.trendTermCount;
    } else if (inList(term, context.decls.compNames)) {
      kinds[k] = TermKind::kComp;
      ++eval.compTermCount;
    } else if (inList(term, context.decls.irregNames)) {
      ++eval.irregTermCount;
      continue;
    } else if (inList(term, context.decls.stateNames)) {
      refuse(context, statement, kMsgStateTerm, {sspSymbolName(name), sspSymbolName(term)});
    } else if (inList(term, context.decls.deplagNames)) {
      refuse(context, statement, kMsgDeplagTerm, {sspSymbolName(name), sspSymbolName(term)});
    } else if (anyRegressors && regressionModelOf(context.decls, term, &position) != 0) {
      kinds[k] = TermKind::kRegression;
      ++eval.regressionTermCount;
    } else {
      refuse(context, statement, kMsgUnknownTerm, {sspSymbolName(name)});
    }
  }
  if (eval.irregTermCount > 0) refuse(context, statement, kMsgIrregTerm, {sspSymbolName(name)});

  eval.regressionCoefficients = sspStepArray<double>(context, eval.regressionTermCount);
  eval.modelIndex = sspStepArray<int32_t>(context, eval.regressionTermCount);
  eval.position = sspStepArray<int32_t>(context, eval.regressionTermCount);
  eval.column = sspStepArray<int32_t>(context, eval.regressionTermCount);
  eval.compCoefficients = sspStepArray<double>(context, eval.compTermCount);
  for (int32_t** resolved : {&eval.compWidth, &eval.compDiffuseCount, &eval.compFirstState,
                             &eval.compFirstColumn, &eval.compIndex})
    *resolved = sspStepArray<int32_t>(context, eval.compTermCount);
  eval.trendCoefficients = sspStepArray<double>(context, eval.trendTermCount);
  for (int32_t** resolved : {&eval.trendWidth, &eval.trendDiffuseCount, &eval.trendFirstState,
                             &eval.trendFirstColumn, &eval.trendIndex})
    *resolved = sspStepArray<int32_t>(context, eval.trendTermCount);
  const SspCompilerRef& c = scope.compiler;
  for (int32_t k = 0; k < entries; ++k) {
    HostProgramSymbol* term = eval.terms.items[k];
    SspSymbolList* list = nullptr;
    int32_t index = 0;
    if (kinds[k] == TermKind::kTrend) {
      list = &eval.trendTerms;
      eval.trendCoefficients[list->count] = coefficientOf(k);
    } else if (kinds[k] == TermKind::kComp) {
      list = &eval.compTerms;
      eval.compCoefficients[list->count] = coefficientOf(k);
    } else {
      list = &eval.regressionTerms;
      index = list->count;
      int32_t position = 0;
      eval.modelIndex[index] = regressionModelOf(context.decls, term, &position) - 1;
      eval.position[index] = position;
      eval.regressionCoefficients[index] = coefficientOf(k);
    }
    if (c.ops->listAddSymbol(list, term, c.compiler) != 0) sspFailStep(kSspEndNoMemory);
    ++placed;
  }
  if (placed < entries) refuse(context, statement, kMsgUnknownTerm, {sspSymbolName(name)});
  eval.regressionOnly = eval.regressionTermCount == entries ? 1 : 0;
  // EVAL prints what it names even under NOPRINT.
  eval.printSmooth =
      context.options.printAll != 0 || procFlag(&statement, eval::kPrintSmooth) ? 1 : 0;
  eval.printFilter =
      context.options.printAll != 0 || procFlag(&statement, eval::kPrintFilter) ? 1 : 0;
}

// A COMP takes its state places from the TREND or STATE block it loads (by its is-trend flag and
// 0-based block index), its width and diffuse count from its own block fields.
SspPlacement sspCompPlacement(const SspStatementDecls& decls, int32_t index) {
  const SspCompDecl& comp = decls.compDecls[index];
  SspPlacement placement{};
  placement.used = comp.used;
  placement.refersToTrend = comp.isTrend;
  placement.width = comp.blockWidth;
  placement.diffuseCount = comp.blockDiffuseCount;
  const int32_t block = comp.blockIndex;
  if (comp.isTrend != 0 && block >= 0 && block < decls.trendDeclCount) {
    const SspTrendDecl& trend = decls.trendDecls[block];
    placement.blockUsed = trend.used;
    placement.firstState = trend.firstStateIndex;
    placement.firstColumn = trend.firstAugmentationColumn;
  } else if (comp.isTrend == 0 && block >= 0 && block < decls.stateDeclCount) {
    const SspStateDecl& state = decls.stateDecls[block];
    placement.blockUsed = state.used;
    placement.firstState = state.firstStateIndex;
    placement.firstColumn = state.firstAugmentationColumn;
  }
  return placement;
}

SspPlacement sspTrendPlacement(const SspStatementDecls& decls, int32_t index) {
  const SspTrendDecl& trend = decls.trendDecls[index];
  SspPlacement placement{};
  placement.used = trend.used;
  placement.refersToTrend = 1;
  placement.blockUsed = trend.used;
  placement.width = trend.width;
  placement.diffuseCount = trend.diffuseCount;
  placement.firstState = trend.firstStateIndex;
  placement.firstColumn = trend.firstAugmentationColumn;
  return placement;
}

}  // namespace

void sspReadEvalItems(SspContext& context, ProcStatement& statement) {
  const ProcValue& items = statement.values[eval::kItems];
  EvalItemReader reader(context, statement,
                        items.present != 0 ? static_cast<const ProcWord*>(items.pointer) : nullptr,
                        items.present != 0 ? items.count : 0);
  reader.read();
  setWords(context, statement.values[kNameSlot], {*reader.name});
  setWords(context, statement.values[kTermsSlot], reader.terms);
  ProcValue& firstSign = statement.values[kFirstSignSlot];
  firstSign = ProcValue{};
  if (reader.signs[0] != 0) {
    firstSign.present = 1;
    firstSign.kind = kProcNumber;
    firstSign.number = reader.signs[0];
  }
  ProcValue& firstNumber = statement.values[kFirstNumberSlot];
  firstNumber = ProcValue{};
  firstNumber.present = 1;
  firstNumber.kind = kProcNumber;
  firstNumber.number = reader.numbers[0];
  setNumbers(context, statement.values[kSignsSlot], reader.signs.data() + 1,
             reader.signs.size() - 1);
  setNumbers(context, statement.values[kNumbersSlot], reader.numbers.data() + 1,
             reader.numbers.size() - 1);
}

int32_t sspResolveEval(SspEvalDecl& eval, SspContext& context) {
  for (int32_t i = 0; i < eval.compTermCount; ++i) {
    const int32_t j = sspFindSymbol(eval.compTerms.items[i], context.decls.compNames.items,
                                    context.decls.compNames.count);
    if (j == 0) return 1;
    const SspPlacement comp = sspCompPlacement(context.decls, j - 1);
    if (comp.used == 0 && comp.refersToTrend == 0 && comp.blockUsed == 0) return 1;
    eval.compWidth[i] = comp.width;
    eval.compDiffuseCount[i] = comp.diffuseCount;
    eval.compFirstState[i] = comp.firstState;
    eval.compFirstColumn[i] = comp.firstColumn;
    eval.compIndex[i] = j - 1;
  }
  mergeRepeated(eval.compTerms, eval.compCoefficients);

  for (int32_t i = 0; i < eval.regressionTermCount; ++i) {
    const SspModelDecl& model = context.decls.modelDecls[eval.modelIndex[i]];
    const int32_t base =
        context.decls.deplagIndexedCount == 0 ? model.firstAugColumn : model.columnAfterLagStates;
    for (int32_t k = 0; k < model.regressionVariables.count; ++k)
      if (sspSymbolEquals(eval.regressionTerms.items[i], model.regressionVariables.items[k]))
        eval.column[i] = base + k;
  }
  mergeRepeated(eval.regressionTerms, eval.regressionCoefficients);

  for (int32_t i = 0; i < eval.trendTermCount; ++i) {
    const int32_t j = sspFindSymbol(eval.trendTerms.items[i], context.decls.trendNames.items,
                                    context.decls.trendNames.count);
    if (j == 0) return kSspEndStatement;
    const SspPlacement trend = sspTrendPlacement(context.decls, j - 1);
    if (trend.used == 0) return kSspEndStatement;
    eval.trendIndex[i] = j - 1;
    eval.trendFirstState[i] = trend.firstState;
    eval.trendFirstColumn[i] = trend.firstColumn;
    eval.trendWidth[i] = trend.width;
    eval.trendDiffuseCount[i] = trend.diffuseCount;
  }
  int32_t twice = 0;
  if (eval.trendTermCount > 1 &&
      sspFindDuplicateSymbol(eval.trendTerms.items, eval.trendTermCount, &twice)) {
    sspMessage(context.host, kProcError, kMsgTrendTwice,
               {sspSymbolName(eval.name), sspSymbolName(eval.trendTerms.items[twice])});
    return kSspEndStatement;
  }
  return 0;
}

int32_t sspHandleEval(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  sspBeginHandler(scope);
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "EVAL");
  if (statements.empty()) return 0;
  const auto count = static_cast<int32_t>(statements.size());
  context.decls.evalDeclCount = count;
  context.decls.evalDecls = sspStepArray<SspEvalDecl>(context, count);
  for (int32_t i = 0; i < count; ++i)
    readEval(context, scope, *statements[i], context.decls.evalDecls[i]);
  return 0;
}

}  // namespace ssm
