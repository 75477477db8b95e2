// The COMP statement handler: COMP name[(n)] = (coefficients) * state[i], or
// state[i] [* (coefficients)], the element written in brackets or parentheses.
#include "procs/statespace/handlers/comp_statement.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/statements/option_slots.h"
#include "procs/statespace/statements/statement_items.h"

namespace ssm {

namespace {

// Turns each selected statement into an SspCompDecl in two stages. readBody first parses the whole
// body through an SspItemCursor into a temporary CompBody, where both ways of writing the product
// end up in the same fields. sspHandleComp then declares the component name, resolves the state
// and copies the coefficients into step-pool memory. It tells a TREND's state by its name, so the
// TREND names must be in the context before it runs. Duplicate component names are checked once,
// after the last statement.
constexpr const char* kWord = "COMPONENT";
constexpr int32_t kSlotBody = 1;
constexpr int32_t kFlagPrintSmooth = 1, kFlagPrintFilter = 2;

struct CompBody {
  int32_t width = 1;
  SspSlotItems coefficients;
  // Points at a word handed out by the cursor; it is resolved to a symbol only after the component
  // name is declared.
  const ProcWord* state = nullptr;
  // 0 means that no element was written, since readState accepts only 1 and up.
  int32_t element = 0;
};

void readCoefficients(SspItemCursor& cursor, SspSlotItems& coefficients) {
  cursor.expect("(");
  coefficients.given = true;
  while (!cursor.take(")")) {
    // Commas are optional separators: (1, 2 3) gives three numbers.
    if (cursor.take(",")) continue;
    if (cursor.atNumber())
      coefficients.numbers.push_back(cursor.number("a coefficient"));
    else
      coefficients.symbols.push_back(cursor.symbolOf(cursor.name("a coefficient")));
  }
}

void readState(SspItemCursor& cursor, CompBody& body) {
  body.state = &cursor.name("the state");
  // A parenthesis right after the state name holds an element; coefficients come only after a
  // star.
  const char* close = cursor.take("[") ? "]" : cursor.take("(") ? ")" : nullptr;
  if (close != nullptr) {
    body.element = cursor.integer("the element number", 1, 2147483647);
    cursor.expect(close);
  }
}

CompBody readBody(SspItemCursor& cursor) {
  CompBody body;
  cursor.name("the component name");
  if (cursor.take("(")) {
    body.width = cursor.integer("the width", 1, 32767);
    cursor.expect(")");
  }
  cursor.expect("=");
  // This test only looks: readCoefficients takes the parenthesis itself.
  if (cursor.atSymbol("(")) {
    readCoefficients(cursor, body.coefficients);
    cursor.expect("*");
    readState(cursor, body);
  } else {
    readState(cursor, body);
    if (cursor.take("*")) readCoefficients(cursor, body.coefficients);
  }
  if (!cursor.done()) cursor.fail("the statement should end here");
  return body;
}

}  // namespace

bool sspIsTrendStateName(const HostProgramSymbol* symbol, const SspSymbolList& trendNames) {
  constexpr std::string_view kSuffix = "_STATE_";
  // The length test leaves at least one character for the stem and keeps the subtraction below
  // from wrapping.
  if (symbol == nullptr || symbol->name == nullptr || symbol->length <= kSuffix.size())
    return false;
  const std::string_view name(symbol->name, symbol->length);
  const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
  const std::string_view suffix = name.substr(stem.size());
  for (size_t k = 0; k < kSuffix.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(suffix[k])) != kSuffix[k]) return false;
  for (int32_t i = 0; i < trendNames.count; ++i) {
    const HostProgramSymbol* trend = trendNames.items[i];
    // The stem must match in letter case as well as type: with a TREND named level, level_state_
    // passes and LEVEL_state_ does not.
    if (trend->type == symbol->type && std::string_view(trend->name, trend->length) == stem)
      return true;
  }
  return false;
}

int32_t sspHandleComp(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  SspStepAlloc arena{context.stepPool};
  sspBeginHandler(scope);

  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "COMP", "RTERM");
  context.decls.compDeclCount = static_cast<int32_t>(statements.size());
  context.decls.compDecls = arena.make<SspCompDecl>(context.decls.compDeclCount);
  for (int32_t i = 0; i < context.decls.compDeclCount; ++i) {
    const ProcStatement& statement = *statements[static_cast<size_t>(i)];
    SspCompDecl& d = context.decls.compDecls[i];
    SspItemCursor cursor(scope, statement, kSlotBody);
    const CompBody body = readBody(cursor);
    d.name = sspDeclareName(scope, statement, kWord, kSspMarkTermCapable, &context.decls.compNames);

    sspTakeOptionSymbols(scope, body.coefficients, kWord, &d.coefficientSymbols);
    if (!body.coefficients.numbers.empty())
      d.coefficientValues = arena.copy(body.coefficients.numbers.data(),
                                       static_cast<int64_t>(body.coefficients.numbers.size()));
    // Read after sspTakeOptionSymbols has filled the symbol list; (0.5, 0.2, 1) gives a count of
    // 3.
    d.coefficientCount = std::max(d.coefficientSymbols.count,
                                  static_cast<int32_t>(body.coefficients.numbers.size()));

    HostProgramSymbol* state = cursor.symbolOf(*body.state);
    if (state->dataVariable > 0) sspStatementError(scope, statement, kMsgUnknownState, {kWord});
    // A state without the declared mark passes only as a TREND's state; it is then marked, so a
    // later COMP on it skips the name test.
    if ((state->attribute28 & kSspMarkDeclared) == 0) {
      if (!sspIsTrendStateName(state, context.decls.trendNames))
        sspStatementError(scope, statement, kMsgUnknownState, {kWord});
      state->attribute28 |= kSspMarkDeclared;
    }
    d.stateSymbol = state;
    d.blockWidth = body.width;
    d.element = body.element;

    d.printSmooth = sspPrintFlag(scope, sspFlag(statement, kFlagPrintSmooth));
    d.printFilter = sspPrintFlag(scope, sspFlag(statement, kFlagPrintFilter));

    // With an element, one coefficient is the most allowed: s[2] * (1 0) is refused with 1 and 2
    // as the message's arguments.
    if (d.element > 0 && d.coefficientCount > 1)
      sspStatementError(scope, statement, kMsgElementWithCoefficients,
                        {sspSymbolName(d.name), "1", std::to_string(d.coefficientCount)});
  }
  sspCheckDuplicateNames(scope, context.decls.compNames, kMsgDuplicateComp);
  return 0;
}

}  // namespace ssm
