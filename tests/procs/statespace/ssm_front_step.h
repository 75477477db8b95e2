// A whole state space step for the tests: the statement parser and the front end over the
// stand-in compiler, a host of the tests' own for the run objects, and assembly steps that
// record their calls. The program is a C++ function over the stand-in compiler's symbols.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "host/platform/host.h"
#include "host/optimizer/optimizer_server.h"
#include "procs/statespace/step/front_end.h"
#include "procs/statespace/step/step_main.h"
#include "runtime/missing.h"

namespace front_step {

inline std::unique_ptr<host::Host> makeRealHost() {
  host::HostOptions options;
  options.moduleDir = TM_MODULE_DIR;
  options.readEnvironment = false;
  return host::Host::create(options);
}

// One step: the test host first (the compiler operations find the step through it).
struct FrontStep {
  ssm_test::TestHost host;
  ssm_test::FakeCompilerDeclA fake;
  host::StatementArena arena;
  host::StatementParse parsed;
  std::unique_ptr<host::Host> realHost = makeRealHost();
  std::string text;
  std::function<void(int32_t run)> program;  // what one run of the program does
  int32_t runs = 0;
  int32_t frees = 0;
  int32_t errorFlagOnRun = 0;  // the run (1-based) that raises the program's error flag
  HostCompileCounts counts{};
  int64_t rows = 0;
  std::vector<std::string> calls;  // the assembly steps called, in order
  ssm::SspContext context{};

  explicit FrontStep(std::string program) : text(std::move(program)) {
    // The run set-up takes its pools, journal and optimizer from a host of its own, and its
    // printing bridge from the host's bridge table.
    host.table.services = realHost->services();
    host.table.loadInterfaceBridge = [](ProcHost*, const char* name, int32_t, int32_t,
                                        void** handle, int32_t) {
      *handle = host::hostServerBridgeEntry(name);
      return *handle != nullptr ? 0 : 1;
    };
    host.table.findBridgeEntry = [](ProcHost*, void* handle, void** entry) {
      *entry = handle;
      return 0;
    };
    host.table.compilerOps = [](ProcHost* h) -> const HostCompilerOps* {
      return &self(h)->fake.ops;
    };
    host.table.rowCount = [](ProcDataSet* data) {
      return self(reinterpret_cast<ProcHost*>(data))->rows;
    };
    host.table.attachStepCleanup = [](ProcHost*, void (*)(void*), void*) { return 0; };
    HostCompilerOps& ops = fake.ops;
    ops.init = [](HostCompiler* c) {
      c->impl = &self(c->host)->fake;
      return 0;
    };
    ops.parse = [](HostCompiler* c, const ProcGrammar* grammar, ProcStatement** first) {
      FrontStep* step = self(c->host);
      std::vector<host::Token> tokens;
      std::vector<host::ProgramMessage> errors;
      if (!host::tokenizeProgram(step->text, tokens, errors)) return 1;
      step->parsed = host::parseStep(*grammar, host::splitProgram(tokens)[0].tokens, step->arena);
      if (!step->parsed.errors.empty()) return 1;
      step->fake.declareStatementNames(step->parsed.first);
      *first = step->parsed.first;
      return 0;
    };
    ops.errorCounts = [](HostCompileCounts* counts, HostCompiler* c) {
      *counts = self(c->host)->counts;
      return counts->syntaxErrors + counts->semanticErrors;
    };
    ops.run = [](HostCompiler* c, HostRunResult* result) {
      FrontStep* step = self(c->host);
      ++step->runs;
      if (step->program) step->program(step->runs);
      *result = HostRunResult{};
      result->errorFlag = step->runs == step->errorFlagOnRun ? 1 : 0;
    };
    ops.defineSymbol = [](double value, const char* name, int32_t length, HostCompiler* c) {
      HostProgramSymbol* s = self(c->host)->fake.symbol(std::string(name, length));
      *s->value = value;
      return s;
    };
    // The lists the step fills are the compiler's: it frees them with itself.
    addSymbol_ = ops.listAddSymbol;
    addArray_ = ops.listAddArray;
    ops.listAddSymbol = [](HostSymbolList* list, HostProgramSymbol* symbol, HostCompiler* c) {
      FrontStep* step = self(c->host);
      step->lists_.insert(list);
      return step->addSymbol_(list, symbol, c);
    };
    ops.listAddVar = ops.listAddSymbol;
    ops.listAddArray = [](HostSymbolList* list, int32_t count, HostProgramSymbol** items,
                          HostCompiler* c) {
      FrontStep* step = self(c->host);
      step->lists_.insert(list);
      return step->addArray_(list, count, items, c);
    };
    // A list freed on its own (a handler's local list) is no longer the compiler's to free.
    freeList_ = ops.freeList;
    current() = this;
    ops.freeList = [](HostSymbolList* list) {
      current()->lists_.erase(list);
      current()->freeList_(list);
    };
    ops.free = [](HostCompiler* c) {
      FrontStep* step = self(c->host);
      ++step->frees;
      for (HostSymbolList* list : step->lists_) std::free(list->items);
      step->lists_.clear();
    };
  }
  static FrontStep* self(ProcHost* h) { return reinterpret_cast<FrontStep*>(h); }

 private:
  int32_t (*addSymbol_)(HostSymbolList*, HostProgramSymbol*, HostCompiler*) = nullptr;
  int32_t (*addArray_)(HostSymbolList*, int32_t, HostProgramSymbol**, HostCompiler*) = nullptr;
  void (*freeList_)(HostSymbolList*) = nullptr;
  std::set<HostSymbolList*> lists_;
  // The step whose lists the list operations keep (the tests run one step at a time).
  static FrontStep*& current() {
    static FrontStep* step = nullptr;
    return step;
  }

 public:
  int32_t run(const ssm::SspAssemblySteps& steps = {}) {
    context.host = &host.table;
    return ssm::sspRunStep(context, steps);
  }
  // The current value of a program symbol (0 for a name the program lacks).
  double value(const std::string& name) {
    const HostProgramSymbol* s = fake.find(name);
    return s != nullptr ? *s->value : 0.0;
  }
  bool noted(const std::string& part) const {
    for (const ssm_test::LogLine& line : host.log)
      if (line.text.find(part) != std::string::npos) return true;
    return false;
  }
};

inline FrontStep* stepOf(ssm::SspContext& context) { return FrontStep::self(context.host); }

// Records the call and, for the layout, the values the second trial run left.
inline ssm::SspAssemblySteps recordingSteps() {
  ssm::SspAssemblySteps s;
  s.layoutStateVector = [](ssm::SspContext& c) {
    FrontStep* step = stepOf(c);
    step->calls.push_back("layout");
    // The second run: the parameter holds the data marker, the transition the parameter marker.
    step->calls.push_back(ssm::sspSameMissingKind(step->value("a"), kRtMissing) ? "a=." : "a=?");
    step->calls.push_back(
        ssm::sspSameMissingKind(step->value("t1"), rtMissingFromChar(u'A')) ? "t1=.A" : "t1=?");
    return 0;
  };
  s.buildDerivBlocks = [](ssm::SspContext& c) {
    FrontStep* step = stepOf(c);
    step->calls.push_back("derivs a=" + std::to_string(step->value("a")));
    return 0;
  };
  s.allocFilterRecords = [](ssm::SspContext& c) { return stepOf(c)->calls.push_back("filter"), 0; };
  s.assembleSystem = [](ssm::SspContext& c) { return stepOf(c)->calls.push_back("assemble"), 0; };
  s.expandCompLoadings = [](ssm::SspContext& c) { return stepOf(c)->calls.push_back("expand"), 0; };
  s.observationConstant = [](ssm::SspContext& c, int32_t all) {
    stepOf(c)->calls.push_back("obsConstant" + std::to_string(all));
    return 1 - all;
  };
  s.stateConstant = [](ssm::SspContext& c) {
    return stepOf(c)->calls.push_back("stateConstant"), 1;
  };
  s.listVarianceParms = [](ssm::SspContext& c) {
    return stepOf(c)->calls.push_back("variances"), 0;
  };
  s.classifyElementParms = [](ssm::SspContext& c) {
    return stepOf(c)->calls.push_back("elements"), 0;
  };
  s.markParmDeps = [](ssm::SspContext& c) { return stepOf(c)->calls.push_back("deps"), 0; };
  s.markVaryingParms = [](ssm::SspContext& c) { return stepOf(c)->calls.push_back("varying"), 0; };
  s.classifyParms = [](ssm::SspContext& c) { return stepOf(c)->calls.push_back("classify"), 0; };
  s.loadInputData = [](ssm::SspContext& c) {
    stepOf(c)->calls.push_back("load " + std::to_string(c.data.byFirstRow) + "+" +
                               std::to_string(c.data.byRowCount));
    return 0;
  };
  s.evalProgramPerObs = [](ssm::SspContext& c) { return stepOf(c)->calls.push_back("eval"), 0; };
  return s;
}

}  // namespace front_step
