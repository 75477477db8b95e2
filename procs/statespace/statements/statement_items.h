// Reading a statement written as items (COMP and DEPLAG bodies): a cursor over the item list
// with the small steps their syntax needs, and the syntax error that ends the step.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/statements/handler_rules.h"

namespace ssm {

class SspItemCursor {
 public:
  SspItemCursor(const SspHandlerScope& scope, const ProcStatement& statement, int32_t slot);

  bool done() const { return at_ >= count_; }
  const ProcWord* peek() const { return done() ? nullptr : &items_[at_]; }
  bool atSymbol(const char* symbol) const;
  // Consumes the symbol when it is next.
  bool take(const char* symbol);
  // The next item, which must be the symbol.
  void expect(const char* symbol);
  // A name item.
  const ProcWord& name(const char* what);
  bool atName() const { return !done() && items_[at_].itemKind == kProcItemName; }
  bool atNumber() const;
  // A number, with the sign written before it.
  double number(const char* what);
  // An integer from low to high.
  int32_t integer(const char* what, int32_t low, int32_t high);
  // Ends the step with a syntax error at the next item (or the statement).
  [[noreturn]] void fail(const std::string& text) const;

  HostProgramSymbol* symbolOf(const ProcWord& word) const;

 private:
  const SspHandlerScope& scope_;
  const ProcStatement& statement_;
  const ProcWord* items_ = nullptr;
  int32_t count_ = 0;
  int32_t at_ = 0;
};

}  // namespace ssm
