// A small model for the layout tests: declaration records built directly (as the handlers would
// leave them), a context over a real host pool and the component tests' fake compiler, the
// step's log, and a run of the layout that reports an ended step by its code.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "fake_compiler_decl_b.h"
#include "host/platform/host_impl.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/state_layout.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "ssm_decl_fixture.h"
#include "ssm_test_arena.h"

namespace layout_test {

inline constexpr int32_t kEnded3000 = 10000 + ssm::kSspEndStatement;

// The host table and the lines its log callback keeps.
struct LogHost {
  ProcHost table{};  // first: the log callback finds the lines through it
  std::vector<std::string> lines;
};

struct LayoutModel : ssm_test::DeclRecords {
  LogHost host;
  decl_b::FakeCompiler fake;
  ssm::SspContext context{};
  std::deque<double> numbers;
  std::deque<std::vector<int32_t>> ints;
  ssm_test::TestArena arena;

  LayoutModel() {
    host.table.log = [](ProcHost* h, int32_t, int32_t, int32_t, const char* text) {
      reinterpret_cast<LogHost*>(h)->lines.emplace_back(text);
    };
    context.host = &host.table;
    const ssm::SspCompilerRef ref = fake.ref();
    context.compiler = ref.compiler;
    context.compilerOps = ref.ops;
    context.stepPool = host::createPool("layout-test");
  }
  ~LayoutModel() {
    if (context.stepPool != nullptr) context.stepPool->release(context.stepPool);
  }
  LayoutModel(const LayoutModel&) = delete;

  HostProgramSymbol* sym(const std::string& name) { return fake.symbol(name); }
  ssm::SspSymbolList list(const std::vector<std::string>& names) {
    std::vector<HostProgramSymbol*> symbols;
    for (const std::string& name : names) symbols.push_back(sym(name));
    return holdList(std::move(symbols));
  }
  double* number(double value) { return &numbers.emplace_back(value); }
  int32_t* intArray(std::vector<int32_t> values) { return ints.emplace_back(values).data(); }
  void setParms(const std::vector<std::string>& names) { context.decls.parmSymbols = list(names); }

  ssm::SspStateDecl& state(const std::string& name, int32_t width, int32_t kind) {
    ssm::SspStateDecl& d = states.emplace_back();
    d.name = sym(name);
    d.width = d.seriesCount = width;
    d.kind = kind;
    return d;
  }
  ssm::SspTrendDecl& trend(const std::string& name, int32_t kind) {
    ssm::SspTrendDecl& d = trends.emplace_back();
    d.name = sym(name);
    d.kind = kind;
    d.seriesCount = 1;
    d.diffuse = 1;
    return d;
  }
  ssm::SspCompDecl& comp(const std::string& name, const std::string& stateName) {
    ssm::SspCompDecl& d = comps.emplace_back();
    d.name = sym(name);
    d.stateSymbol = sym(stateName);
    return d;
  }
  ssm::SspIrregDecl& irreg(const std::string& name) {
    ssm::SspIrregDecl& d = irregs.emplace_back();
    d.name = sym(name);
    return d;
  }
  // MODEL response = terms; the regressors are data-set variables among the terms.
  ssm::SspModelDecl& model(const std::string& response, const std::vector<std::string>& terms,
                           const std::vector<std::string>& regressors = {}) {
    ssm::SspModelDecl& d = models.emplace_back();
    d.response = fake.dataVariable(response);
    for (const std::string& r : regressors) fake.dataVariable(r);
    std::vector<std::string> all = terms;
    all.insert(all.end(), regressors.begin(), regressors.end());
    d.terms = list(all);
    d.regressionVariables = list(regressors);
    return d;
  }

  // Hands the records to the context and runs the layout: its result, or 10000 + the end code.
  int32_t layout() {
    bindDecls(context);
    bindNames(context);
    try {
      return ssm::sspLayoutStateVector(context);
    } catch (const procs::ProcStepEnd& end) {
      return 10000 + end.status;
    }
  }

  bool logged(int32_t number, const std::vector<std::string>& arguments) const {
    const std::string text = ssm::sspMessageText(number, arguments);
    for (const std::string& line : host.lines)
      if (line == text) return true;
    return false;
  }
};

}  // namespace layout_test
