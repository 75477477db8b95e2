// A stand-in for the host compiler's operations in the component-declaration tests: a map of
// names to program symbols (a statement name becomes a numeric plain symbol when first looked
// up, as the real compiler creates one for every name of a statement), counted symbol lists,
// and a log host. Also parses a step with the component statements' grammar.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "host/compiler/program_text.h"
#include "host/procedure/statement_parser.h"
#include "procs/common/grammar_builders.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/component_grammar.h"
#include "procs/statespace/statements/handler_rules.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/frame/program_symbols.h"

namespace decl_b {

class FakeCompiler {
 public:
  FakeCompiler() {
    compiler_.impl = this;
    ops_.findSymbol = [](const char* name, int32_t length, HostCompiler* c) {
      const std::string text(name, static_cast<size_t>(length));
      FakeCompiler* fake = self(c);
      return fake->createOnFind || fake->symbols_.count(text) > 0 ? fake->symbol(text) : nullptr;
    };
    ops_.defineSymbol = [](double value, const char* name, int32_t length, HostCompiler* c) {
      FakeCompiler* fake = self(c);
      ++fake->defined;
      HostProgramSymbol* s = fake->symbol(std::string(name, static_cast<size_t>(length)));
      *s->value = value;
      return s;
    };
    ops_.listAddSymbol = [](HostSymbolList* list, HostProgramSymbol* s, HostCompiler* c) {
      return self(c)->add(list, 1, &s);
    };
    ops_.listAddVar = ops_.listAddSymbol;
    ops_.listAddArray = [](HostSymbolList* list, int32_t count, HostProgramSymbol** items,
                           HostCompiler* c) { return self(c)->add(list, count, items); };
    // Two symbols denote the same expression when both carry the same non-null reference
    // (see dependsOn).
    ops_.sameExpr = [](HostProgram*, void* a, void* b) { return a != nullptr && a == b ? 1 : 0; };
    // Derivatives: every symbol after the first has one, unless named in noDerivative; each
    // symbol is kept once, in vector order.
    ops_.evalVector = [](HostSymbolList* list, int32_t number, uint32_t* identifiers,
                         int32_t* count, HostCompiler* c) {
      FakeCompiler* fake = self(c);
      fake->derivativePrograms.push_back(number);
      int32_t kept = 0;
      for (int32_t k = 1; k < list->count; ++k) {
        const HostProgramSymbol* s = list->items[k];
        if (fake->noDerivative.count(std::string(s->name, s->length)) > 0) continue;
        bool seen = false;
        for (int32_t j = 0; j < kept; ++j) seen = seen || identifiers[j] == s->identifier;
        if (!seen) identifiers[kept++] = s->identifier;
      }
      *count = kept;
      return 0;
    };
    ops_.hasRefs = [](HostProgram*, HostProgramSymbol*) { return 0; };
  }
  FakeCompiler(const FakeCompiler&) = delete;

  ssm::SspCompilerRef ref() { return {&compiler_, &ops_}; }

  // Off: looking a name up finds only the symbols made so far, and the procedure defines the
  // others (as when the program does not use a name of a statement).
  bool createOnFind = true;
  int32_t defined = 0;
  // The derivative programs prepared, in order, and the symbols that get no derivative.
  std::vector<int32_t> derivativePrograms;
  std::set<std::string> noDerivative;

  // Makes `name` depend on the parameter `parm` (both denote the parameter's expression).
  void dependsOn(const std::string& name, const std::string& parm) {
    HostProgramSymbol* p = symbol(parm);
    p->expression = p;
    symbol(name)->expression = p;
  }

  // The symbol of a name, created as a numeric plain variable when new.
  HostProgramSymbol* symbol(const std::string& name) {
    auto found = symbols_.find(name);
    if (found != symbols_.end()) return found->second.get();
    auto s = std::make_unique<HostProgramSymbol>();
    names_.push_back(name);
    values_.push_back(0.0);
    s->name = names_.back().c_str();
    s->length = static_cast<uint16_t>(name.size());
    s->type = 'n';
    s->identifier = static_cast<uint32_t>(symbols_.size() + 1);
    s->value = &values_.back();
    return (symbols_[name] = std::move(s)).get();
  }
  // A variable of the input data set (it varies with the observations).
  HostProgramSymbol* dataVariable(const std::string& name) {
    HostProgramSymbol* s = symbol(name);
    s->dataVariable = ++dataCount_;
    s->attribute25 |= ssm::kSspVariesWithObservation;
    return s;
  }
  // A numeric array of the program with its elements name1, name2, ...
  HostProgramSymbol* array(const std::string& name, int16_t rows, int16_t columns) {
    HostProgramSymbol* s = symbol(name);
    s->kind = 'a';
    auto value = std::make_unique<HostArrayValue>();
    value->count = rows * columns;
    value->dimensionCount = columns > 1 ? 2 : 1;
    value->dimensions[0] = rows;
    value->dimensions[1] = columns;
    elementLists_.emplace_back();
    for (int32_t k = 1; k <= value->count; ++k)
      elementLists_.back().push_back(symbol(name + std::to_string(k)));
    value->elements = elementLists_.back().data();
    s->value = reinterpret_cast<double*>(value.get());
    arrays_.push_back(std::move(value));
    return s;
  }

  static std::vector<std::string> names(const HostSymbolList& list) {
    std::vector<std::string> out;
    for (int32_t k = 0; k < list.count; ++k) out.push_back(ssm::sspSymbolName(list.items[k]));
    return out;
  }

 private:
  static FakeCompiler* self(HostCompiler* c) { return static_cast<FakeCompiler*>(c->impl); }
  int32_t add(HostSymbolList* list, int32_t count, HostProgramSymbol** items) {
    std::vector<HostProgramSymbol*>& storage = lists_[list];
    storage.insert(storage.end(), items, items + count);
    list->items = storage.data();
    list->count = static_cast<int32_t>(storage.size());
    list->capacity = static_cast<int32_t>(storage.capacity());
    return 0;
  }

  HostCompiler compiler_{};
  HostCompilerOps ops_{};
  std::map<std::string, std::unique_ptr<HostProgramSymbol>> symbols_;
  std::deque<std::string> names_;
  std::deque<double> values_;
  std::deque<std::vector<HostProgramSymbol*>> elementLists_;
  std::vector<std::unique_ptr<HostArrayValue>> arrays_;
  std::map<const HostSymbolList*, std::vector<HostProgramSymbol*>> lists_;
  int32_t dataCount_ = 0;
};

// One step of component statements: parse with the component grammar, run handlers, and keep
// the log.
struct Step {
  ProcHost host{};  // first: the log callback finds the step through it
  std::vector<std::string> log;
  FakeCompiler fake;
  host::StatementArena arena;
  host::StatementParse parse;
  HostPool* pool = host::createPool("step");
  ssm::SspContext decls{};  // the context whose declaration fields the handlers fill
  int32_t printAll = 0;
  int32_t noPrint = 0;

  Step() {
    host.log = [](ProcHost* h, int32_t, int32_t, int32_t, const char* text) {
      reinterpret_cast<Step*>(h)->log.emplace_back(text);
    };
  }
  ~Step() {
    if (pool != nullptr) pool->release(pool);
  }
  Step(const Step&) = delete;

  // Parses "PROC SSM; <statements>" and expects no syntax error.
  void read(const std::string& statements) {
    for (const std::string& e : readWithErrors(statements)) ADD_FAILURE() << e;
    ASSERT_NE(parse.first, nullptr);
  }
  // Parses and gives the syntax errors ("line L column C: text").
  std::vector<std::string> readWithErrors(const std::string& statements) {
    static constexpr ProcOption kProcOptions[] = {procs::flagOption("NOPRINT", 0)};
    int32_t count = 0;
    const ProcStatementGrammar* grammars = ssm::sspComponentStatementGrammars(&count);
    const ProcGrammar grammar{"SSM", kProcOptions, 1, grammars, count};
    std::vector<host::Token> tokens;
    std::vector<host::ProgramMessage> errors;
    std::vector<std::string> texts;
    if (!host::tokenizeProgram("proc ssm; " + statements, tokens, errors)) {
      for (const host::ProgramMessage& e : errors) texts.push_back(e.text);
      return texts;
    }
    parse = host::parseStep(grammar, host::splitProgram(tokens)[0].tokens, arena);
    for (const host::ProgramMessage& e : parse.errors)
      texts.push_back("line " + std::to_string(e.line) + " column " + std::to_string(e.column) +
                      ": " + e.text);
    return texts;
  }

  ssm::SspHandlerScope scope() {
    ssm::SspHandlerScope s;
    s.host = &host;
    s.compiler = fake.ref();
    s.statements = parse.first;
    s.printAll = printAll;
    s.noPrint = noPrint;
    return s;
  }

  // The context as the front end hands it to the handlers.
  ssm::SspContext& context() {
    decls.host = &host;
    decls.compiler = fake.ref().compiler;
    decls.compilerOps = fake.ref().ops;
    decls.statements = parse.first;
    decls.options.printAll = printAll;
    decls.options.noPrint = noPrint;
    decls.stepPool = pool;
    return decls;
  }

  // Runs a handler; gives its result, or the end code when it ended the step (as 10000 + code so
  // that the two never mix).
  template <class Handler>
  int32_t run(Handler handler) {
    try {
      return handler(context());
    } catch (const procs::ProcStepEnd& end) {
      return 10000 + end.status;
    }
  }

  bool logged(int32_t number, const std::vector<std::string>& arguments = {}) const {
    const std::string text = ssm::sspMessageText(number, arguments);
    for (const std::string& line : log)
      if (line == text) return true;
    return false;
  }
  std::string logText() const {
    std::string all;
    for (const std::string& line : log) all += line + "\n";
    return all;
  }
};

inline constexpr int32_t kEndedWith3000 = 10000 + ssm::kSspEndStatement;
inline constexpr int32_t kEndedWith2000 = 10000 + ssm::kSspEndSyntax;

}  // namespace decl_b
