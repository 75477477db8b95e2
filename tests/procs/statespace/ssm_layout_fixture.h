// A small model for the layout tests: declaration records built directly (as the handlers would
// leave them), a context over a real host pool and the component tests' fake compiler, the
// step's log, and a run of the layout that reports an ended step by its code.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "fake_compiler_decl_b.h"
#include "host/host_impl.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/ssm_context.h"
#include "procs/statespace/ssm_decl_components.h"
#include "procs/statespace/ssm_layout.h"
#include "runtime/missing.h"
#include "ssm_test_arena.h"

namespace layout_test {

inline constexpr int32_t kEnded3000 = 10000 + ssm::kSspEndStatement;

struct LayoutModel {
  ProcHost host{};  // first: the log callback finds the model through it
  std::vector<std::string> log;
  decl_b::FakeCompiler fake;
  ssm::SspContext context{};
  std::vector<ssm::SspStateDecl> states;
  std::vector<ssm::SspTrendDecl> trends;
  std::vector<ssm::SspCompDecl> comps;
  std::vector<ssm::SspIrregDecl> irregs;
  std::vector<ssm::SspModelDecl> models;
  std::deque<std::vector<HostProgramSymbol*>> listStorage;
  std::deque<double> numbers;
  std::deque<std::vector<int32_t>> ints;
  ssm_test::TestArena arena;

  LayoutModel() {
    host.log = [](ProcHost* h, int32_t, int32_t, int32_t, const char* text) {
      reinterpret_cast<LayoutModel*>(h)->log.emplace_back(text);
    };
    context.host = &host;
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
    listStorage.emplace_back();
    for (const std::string& name : names) listStorage.back().push_back(sym(name));
    ssm::SspSymbolList l{};
    l.count = static_cast<int32_t>(listStorage.back().size());
    l.capacity = l.count;
    l.items = listStorage.back().data();
    return l;
  }
  double* number(double value) { return &numbers.emplace_back(value); }
  int32_t* intArray(std::vector<int32_t> values) { return ints.emplace_back(values).data(); }
  void setParms(const std::vector<std::string>& names) { context.parmSymbols = list(names); }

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
    context.stateDeclCount = static_cast<int32_t>(states.size());
    context.stateDecls = states.data();
    context.trendDeclCount = static_cast<int32_t>(trends.size());
    context.trendDecls = trends.data();
    context.compDeclCount = static_cast<int32_t>(comps.size());
    context.compDecls = comps.data();
    context.irregDeclCount = static_cast<int32_t>(irregs.size());
    context.irregDecls = irregs.data();
    context.modelCount = static_cast<int32_t>(models.size());
    context.modelDecls = models.data();
    context.stateNames = namesOf(states);
    context.trendNames = namesOf(trends);
    context.compNames = namesOf(comps);
    context.irregNames = namesOf(irregs);
    try {
      return ssm::sspLayoutStateVector(context);
    } catch (const procs::ProcStepEnd& end) {
      return 10000 + end.status;
    }
  }

  bool logged(int32_t number, const std::vector<std::string>& arguments) const {
    const std::string text = ssm::sspMessageText(number, arguments);
    for (const std::string& line : log)
      if (line == text) return true;
    return false;
  }

 private:
  template <class Decl>
  ssm::SspSymbolList namesOf(const std::vector<Decl>& decls) {
    listStorage.emplace_back();
    for (const Decl& d : decls) listStorage.back().push_back(d.name);
    ssm::SspSymbolList l{};
    l.count = static_cast<int32_t>(listStorage.back().size());
    l.items = listStorage.back().data();
    return l;
  }
};

}  // namespace layout_test
