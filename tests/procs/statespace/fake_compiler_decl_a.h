// A stand-in for the host compiler of programming statements in the tests of the MODEL, EVAL,
// OUTPUT, PARMS and DBCHECK statements and the procedure options: a table of names to program
// symbols that creates a symbol for every name a statement record holds (as the real compiler
// does after its parse), the list operations, and a test host that keeps the step's log. A step
// is parsed with the procedure's grammar by the host's own statement parser.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "host/compiler/program_text.h"
#include "host/procedure/statement_parser.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/statements/statement_grammar.h"
#include "tidemark/host/step_services_abi.h"

namespace ssm_test {

class FakeCompilerDeclA {
 public:
  FakeCompilerDeclA() {
    compiler.impl = this;
    ops.findSymbol = [](const char* name, int32_t length, HostCompiler* c) {
      return self(c)->find(std::string(name, static_cast<size_t>(length)));
    };
    ops.firstSymbol = [](HostCompiler* c) { return self(c)->first_; };
    ops.listAddVar = [](HostSymbolList* list, HostProgramSymbol* s, HostCompiler*) {
      return append(list, 1, &s);
    };
    ops.listAddSymbol = ops.listAddVar;
    ops.listAddArray = [](HostSymbolList* list, int32_t count, HostProgramSymbol** items,
                          HostCompiler*) { return append(list, count, items); };
    ops.freeList = [](HostSymbolList* list) {
      std::free(list->items);
      *list = HostSymbolList{};
    };
  }
  ~FakeCompilerDeclA() {
    for (HostSymbolList* list : lists_) std::free(list->items);
  }

  // The symbol of a name (names compare without case), created as a numeric plain variable.
  HostProgramSymbol* symbol(const std::string& name) {
    if (HostProgramSymbol* s = find(name)) return s;
    auto made = std::make_unique<HostProgramSymbol>();
    names_.push_back(std::make_unique<std::string>(name));
    values_.push_back(std::make_unique<double>(0.0));
    made->name = names_.back()->c_str();
    made->length = static_cast<uint16_t>(name.size());
    made->type = 'n';
    made->identifier = static_cast<uint32_t>(symbols_.size() + 1);
    made->value = values_.back().get();
    HostProgramSymbol* s = made.get();
    if (last_ != nullptr) last_->next = s;
    if (first_ == nullptr) first_ = s;
    last_ = s;
    symbols_[upper(name)] = std::move(made);
    return s;
  }
  HostProgramSymbol* find(const std::string& name) {
    auto it = symbols_.find(upper(name));
    return it == symbols_.end() ? nullptr : it->second.get();
  }
  // A second symbol of an existing name (another kind of program symbol with the same
  // spelling), linked into the program's symbols but not found by name.
  HostProgramSymbol* extraSymbol(const std::string& name) {
    auto made = std::make_unique<HostProgramSymbol>();
    names_.push_back(std::make_unique<std::string>(name));
    made->name = names_.back()->c_str();
    made->length = static_cast<uint16_t>(name.size());
    made->type = 'n';
    HostProgramSymbol* s = made.get();
    if (last_ != nullptr) last_->next = s;
    if (first_ == nullptr) first_ = s;
    last_ = s;
    extras_.push_back(std::move(made));
    return s;
  }
  // A variable of the bound data set: 1-based number, 'n' or 'c'.
  HostProgramSymbol* dataVariable(const std::string& name, int32_t number, char type = 'n') {
    HostProgramSymbol* s = symbol(name);
    s->dataVariable = number;
    s->type = type;
    s->attribute25 |= 0x10;
    return s;
  }
  // A variable the program assigns from the data (varies with the observation).
  HostProgramSymbol* programVariable(const std::string& name) {
    HostProgramSymbol* s = symbol(name);
    s->attribute25 |= 0x90;
    return s;
  }

  // Creates a symbol for every name in a variable list, a name slot or an item list of the
  // statements after `first`, and in its own slots.
  void declareStatementNames(ProcStatement* first) {
    for (ProcStatement* s = first; s != nullptr; s = s->next)
      for (int k = 0; k < kProcValueSlots; ++k) {
        const ProcValue& v = s->values[k];
        if (v.present == 0) continue;
        const auto* words = static_cast<const ProcWord*>(v.pointer);
        if (v.kind == kProcVariableList)
          for (int32_t i = 0; i < v.count; ++i) symbol(words[i].text);
        if (v.kind == kProcItemList)
          for (int32_t i = 0; i < v.count; ++i)
            if (words[i].itemKind == kProcItemName && std::isalpha(words[i].text[0]) != 0)
              symbol(words[i].text);
        if (v.kind == kProcText && words != nullptr) symbol(words->text);
      }
  }

  // Keeps a list the test fills so that its items are freed with the fake.
  void track(HostSymbolList* list) { lists_.push_back(list); }

  HostCompiler compiler{};
  HostCompilerOps ops{};

 private:
  static FakeCompilerDeclA* self(HostCompiler* c) {
    return static_cast<FakeCompilerDeclA*>(c->impl);
  }
  static std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  static int32_t append(HostSymbolList* list, int32_t count, HostProgramSymbol** items) {
    if (count < 0) return 1;
    if (list->count + count > list->capacity) {
      const int32_t capacity = std::max(8, 2 * (list->count + count));
      void* grown = std::realloc(list->items, sizeof(HostProgramSymbol*) * capacity);
      if (grown == nullptr) return 1;
      list->items = static_cast<HostProgramSymbol**>(grown);
      list->capacity = capacity;
    }
    for (int32_t i = 0; i < count; ++i) list->items[list->count++] = items[i];
    return 0;
  }

  std::map<std::string, std::unique_ptr<HostProgramSymbol>> symbols_;
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<std::unique_ptr<double>> values_;
  std::vector<HostSymbolList*> lists_;
  std::vector<std::unique_ptr<HostProgramSymbol>> extras_;
  HostProgramSymbol* first_ = nullptr;
  HostProgramSymbol* last_ = nullptr;
};

// A host that keeps the step's log lines.
struct LogLine {
  int32_t level;
  std::string text;
};
// The input data sets it opens are one table of variables (name, display format, label).
struct TestVariable {
  std::string name;
  std::string format;
  std::string label;
  int32_t formatWidth = 0;
};
struct TestHost {
  ProcHost table{};
  std::vector<LogLine> log;
  std::vector<TestVariable> variables;
  std::vector<std::string> opened;  // the data sets opened, as named
  TestHost() {
    table.log = [](ProcHost* h, int32_t level, int32_t, int32_t, const char* text) {
      self(h)->log.push_back({level, text});
    };
    table.openDataSet = [](ProcHost* h, const ProcWord* name, ProcDataSet** out) {
      self(h)->opened.push_back(name->text);
      *out = reinterpret_cast<ProcDataSet*>(h);
      return 0;
    };
    table.findVariable = [](ProcDataSet* data, const char* name) {
      const auto& v = self(reinterpret_cast<ProcHost*>(data))->variables;
      for (size_t k = 0; k < v.size(); ++k)
        if (strcasecmp(v[k].name.c_str(), name) == 0) return static_cast<int32_t>(k);
      return -1;
    };
    table.variableInfo = [](ProcDataSet* data, int32_t variable, ProcVariableInfo* out) {
      const auto& v = self(reinterpret_cast<ProcHost*>(data))->variables;
      if (variable < 0 || variable >= static_cast<int32_t>(v.size())) return 1;
      *out = ProcVariableInfo{};
      out->name = v[variable].name.c_str();
      out->label = v[variable].label.c_str();
      out->format = v[variable].format.c_str();
      out->formatWidth = v[variable].formatWidth;
      return 0;
    };
  }
  static TestHost* self(ProcHost* h) { return reinterpret_cast<TestHost*>(h); }
  // Whether message `number` of the procedure's group was written (with these arguments).
  bool said(int32_t number, const std::vector<std::string>& arguments = {}) const {
    const std::string text = ssm::sspMessageText(number, arguments);
    return std::any_of(log.begin(), log.end(), [&](const LogLine& l) { return l.text == text; });
  }
};

// One parsed step with its context, compiler and step pool.
struct Step {
  host::StatementArena arena;
  FakeCompilerDeclA fake;
  TestHost host;
  ssm::SspContext context{};
  HostPool* pool = host::createPool("step");

  // The lists' items first: some of the lists live in the pool.
  ~Step() {
    for (HostSymbolList* list : ownLists()) std::free(list->items);
    if (pool != nullptr) pool->release(pool);
  }

  // Parses `text` (a whole PROC SSM step) and fills the context as the front end does before
  // the handlers run.
  void parse(const std::string& text) {
    std::vector<host::Token> tokens;
    std::vector<host::ProgramMessage> errors;
    ASSERT_TRUE(host::tokenizeProgram(text, tokens, errors));
    const auto parts = host::splitProgram(tokens);
    ASSERT_EQ(parts.size(), 1u);
    parse_ = host::parseStep(ssm::sspGrammar(), parts[0].tokens, arena);
    parse_errors = parse_.errors;
    ASSERT_TRUE(parse_.errors.empty()) << parse_.errors[0].text;
    fake.declareStatementNames(parse_.first);
    context.host = &host.table;
    context.compiler = &fake.compiler;
    context.compilerOps = &fake.ops;
    context.statements = parse_.first;
    context.stepPool = pool;
    context.decls.breakMaxNum = context.decls.aoMaxNum = 5;
    context.decls.breakMaxAlpha = context.decls.aoAlpha = 0.01;
    context.decls.breakMaxPct = context.decls.aoMaxPct = 1.0;
    context.estimation.analyticDerivs = 1;
  }

  // The second statement record (the first after the procedure statement).
  const ProcStatement* second() const {
    return parse_.first != nullptr ? parse_.first->next : nullptr;
  }

  // Declares a component name as its handler would: the declared mark, the term mark where
  // given and the name list of its kind.
  HostProgramSymbol* declare(const std::string& name, ssm::SspSymbolList* names, bool termCapable) {
    HostProgramSymbol* s = fake.symbol(name);
    s->attribute28 |= 0x80 | (termCapable ? 0x40 : 0);
    if (names != nullptr) fake.ops.listAddVar(names, s, &fake.compiler);
    return s;
  }

  std::vector<host::ProgramMessage> parse_errors;

 private:
  // The context's inline lists, freed with the step.
  std::vector<HostSymbolList*> ownLists() {
    ssm::SspContext& c = context;
    std::vector<HostSymbolList*> lists = {
        &c.decls.responseSymbols, &c.decls.parmSymbols, &c.decls.stateNames, &c.decls.compNames,
        &c.decls.trendNames,      &c.decls.irregNames,  &c.decls.deplagNames};
    for (int32_t m = 0; m < c.decls.modelCount && c.decls.modelTermLists != nullptr; ++m) {
      lists.push_back(&c.decls.modelTermLists[m]);
      lists.push_back(&c.decls.modelDecls[m].regressionVariables);
      lists.push_back(&c.decls.modelDecls[m].terms);
    }
    for (int32_t e = 0; e < c.decls.evalDeclCount && c.decls.evalDecls != nullptr; ++e) {
      lists.push_back(&c.decls.evalDecls[e].terms);
      lists.push_back(&c.decls.evalDecls[e].regressionTerms);
      lists.push_back(&c.decls.evalDecls[e].compTerms);
      lists.push_back(&c.decls.evalDecls[e].trendTerms);
    }
    return lists;
  }
  host::StatementParse parse_;
};

// The names of a list's symbols, in list order.
inline std::vector<std::string> names(const ssm::SspSymbolList& list) {
  std::vector<std::string> out;
  for (int32_t k = 0; k < list.count; ++k) out.push_back(ssm::sspSymbolName(list.items[k]));
  return out;
}

// Runs a handler; the end code when it ended the step, -1 when it returned.
template <typename F>
int32_t endCode(F&& handler) {
  try {
    handler();
  } catch (const procs::ProcStepEnd& end) {
    return end.status;
  }
  return -1;
}

}  // namespace ssm_test
