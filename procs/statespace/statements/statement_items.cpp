// The item cursor of the COMP and DEPLAG bodies.
#include "procs/statespace/statements/statement_items.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "procs/statespace/frame/step_messages.h"

namespace ssm {

// Walks the item list of one statement slot from left to right, borrowing the items rather than
// copying them, so the statement must outlive the cursor. Tests such as atSymbol and atNumber look
// without moving, while take, name and number step past what they accept. A slot that is out of
// range, absent or not an item list leaves the cursor empty, so a required item then fails at the
// end of the statement.
SspItemCursor::SspItemCursor(const SspHandlerScope& scope, const ProcStatement& statement,
                             int32_t slot)
    : scope_(scope), statement_(statement) {
  if (statement.values != nullptr && slot >= 0 && slot < kProcValueSlots) {
    const ProcValue& value = statement.values[slot];
    if (value.present != 0 && value.kind == kProcItemList) {
      items_ = static_cast<const ProcWord*>(value.pointer);
      count_ = value.count;
    }
  }
}

bool SspItemCursor::atSymbol(const char* symbol) const {
  return !done() && items_[at_].itemKind == kProcItemSymbol &&
         std::strcmp(items_[at_].text, symbol) == 0;
}

bool SspItemCursor::take(const char* symbol) {
  if (!atSymbol(symbol)) return false;
  ++at_;
  return true;
}

void SspItemCursor::expect(const char* symbol) {
  if (!take(symbol)) fail(std::string("'") + symbol + "' is expected");
}

const ProcWord& SspItemCursor::name(const char* what) {
  if (!atName()) fail(std::string("a name (") + what + ") is expected");
  return items_[at_++];
}

// A sign is an item of its own, so "- 3" counts as a number but "- a" does not, and the cursor
// stays on the sign.
bool SspItemCursor::atNumber() const {
  if (done()) return false;
  if (items_[at_].itemKind == kProcItemNumber) return true;
  return (atSymbol("-") || atSymbol("+")) && at_ + 1 < count_ &&
         items_[at_ + 1].itemKind == kProcItemNumber;
}

double SspItemCursor::number(const char* what) {
  if (!atNumber()) fail(std::string("a number (") + what + ") is expected");
  double sign = 1;
  if (items_[at_].itemKind == kProcItemSymbol) {
    sign = items_[at_].text[0] == '-' ? -1 : 1;
    ++at_;
  }
  return sign * std::strtod(items_[at_++].text, nullptr);
}

// The range is tested on the double before the cast, because converting a value outside int32_t is
// undefined. With bounds 1 to 10, 2.5 fails the floor test and 11 the range test.
int32_t SspItemCursor::integer(const char* what, int32_t low, int32_t high) {
  const double value = number(what);
  if (value != std::floor(value) || value < low || value > high)
    fail(std::string(what) + " must be an integer from " + std::to_string(low) + " to " +
         std::to_string(high));
  return static_cast<int32_t>(value);
}

void SspItemCursor::fail(const std::string& text) const {
  int32_t line = statement_.line, column = statement_.column;
  std::string where = "at the end of the statement";
  if (!done()) {
    line = items_[at_].line;
    column = items_[at_].column;
    where = std::string("at \"") + items_[at_].text + "\"";
  }
  // The length is capped at the field size, so a name that fills the field without a terminator is
  // still read within bounds.
  const std::string statementName(statement_.name,
                                  strnlen(statement_.name, sizeof statement_.name));
  if (scope_.host != nullptr && scope_.host->log != nullptr)
    scope_.host->log(scope_.host, kProcError, line, column,
                     (statementName + " statement: " + text + " " + where + ".").c_str());
  sspFailStep(kSspEndSyntax);
}

// Callers get a non-null symbol, as a failed lookup ends the step here.
HostProgramSymbol* SspItemCursor::symbolOf(const ProcWord& word) const {
  HostProgramSymbol* symbol = sspStatementSymbol(scope_, word);
  if (symbol == nullptr) sspFailStep(kSspEndNoCompiler);
  return symbol;
}

}  // namespace ssm
