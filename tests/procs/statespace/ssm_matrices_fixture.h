// A model built by hand for the system matrix tests: declaration records with the fields the
// layout would set, a step pool, the fake compiler of the declaration tests with a reference
// walk of its own (a symbol's `expression` lists the symbols it uses), and dense views of T,
// Q, P0 and the diffuse loading after assembly.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/ssm_decl_components.h"
#include "procs/statespace/ssm_system.h"
#include "ssm_test_arena.h"

namespace ssm_matrices_test {

using Dense = std::vector<std::vector<double>>;

// The symbols a program symbol uses, reached through its `expression`.
struct Uses {
  std::vector<HostProgramSymbol*> symbols;
};

struct Model {
  ssm_test::TestHost host;
  ssm_test::FakeCompilerDeclA fake;
  HostPool* pool = host::createPool("step");
  ssm::SspContext c{};
  std::vector<ssm::SspStateDecl> states;
  std::vector<ssm::SspTrendDecl> trends;
  std::vector<ssm::SspIrregDecl> irregs;
  std::vector<ssm::SspModelDecl> models;
  std::vector<ssm::SspCompDecl> comps;
  std::vector<ssm::SspElementParm> parms;
  std::vector<double> values;
  std::deque<std::vector<double>> doubleStore;
  std::deque<std::vector<int32_t>> intStore;
  std::deque<Uses> uses;
  ssm_test::TestArena arena;

  Model() {
    c.host = &host.table;
    c.compiler = &fake.compiler;
    c.compilerOps = &fake.ops;
    c.stepPool = pool;
    fake.ops.hasRefs = [](HostProgram*, HostProgramSymbol* s) {
      return s->expression != nullptr ? 1 : 0;
    };
    fake.ops.nextRef = [](HostProgram*, HostProgramSymbol* s,
                          HostProgramSymbol* previous) -> HostProgramSymbol* {
      const auto& list = static_cast<Uses*>(s->expression)->symbols;
      if (previous == nullptr) return list.empty() ? nullptr : list.front();
      for (size_t k = 0; k + 1 < list.size(); ++k)
        if (list[k] == previous) return list[k + 1];
      return nullptr;
    };
    // Two symbols denote the same expression here when the first uses the second.
    fake.ops.sameExpr = [](HostProgram*, void* a, void* b) -> int32_t {
      if (a == nullptr || b == nullptr) return 0;
      for (HostProgramSymbol* s : static_cast<Uses*>(a)->symbols)
        if (s->expression == b) return 1;
      return 0;
    };
  }
  ~Model() {
    for (ssm::SspCompDecl& comp : comps) std::free(comp.coefficientSymbols.items);
    pool->release(pool);
  }
  Model(const Model&) = delete;

  // A program symbol computed from `used` (each gets a reference record of its own).
  HostProgramSymbol* computed(const std::string& name, std::vector<HostProgramSymbol*> used) {
    for (HostProgramSymbol* s : used) expressionOf(s);
    HostProgramSymbol* s = fake.symbol(name);
    uses.push_back(Uses{std::move(used)});
    s->expression = &uses.back();
    return s;
  }
  void expressionOf(HostProgramSymbol* s) {
    if (s->expression != nullptr) return;
    uses.push_back(Uses{});
    s->expression = &uses.back();
  }
  HostProgramSymbol* symbol(const std::string& name, double value) {
    HostProgramSymbol* s = fake.symbol(name);
    *s->value = value;
    return s;
  }
  double* numbers(std::vector<double> v) {
    doubleStore.push_back(std::move(v));
    return doubleStore.back().data();
  }
  int32_t* ints(std::vector<int32_t> v) {
    intStore.push_back(std::move(v));
    return intStore.back().data();
  }
  ssm::SspSymbolList list(std::vector<HostProgramSymbol*> symbols) {
    ssm::SspSymbolList out{};
    for (HostProgramSymbol* s : symbols) fake.ops.listAddVar(&out, s, &fake.compiler);
    return out;
  }

  // Points the context at the records; the element-parameter table holds `elementParms`.
  void bind(int32_t elementParms) {
    c.stateDeclCount = static_cast<int32_t>(states.size());
    c.stateDecls = states.empty() ? nullptr : states.data();
    c.trendDeclCount = static_cast<int32_t>(trends.size());
    c.trendDecls = trends.empty() ? nullptr : trends.data();
    c.irregDeclCount = static_cast<int32_t>(irregs.size());
    c.irregDecls = irregs.empty() ? nullptr : irregs.data();
    c.modelCount = static_cast<int32_t>(models.size());
    c.modelDecls = models.empty() ? nullptr : models.data();
    c.compDeclCount = static_cast<int32_t>(comps.size());
    c.compDecls = comps.empty() ? nullptr : comps.data();
    c.elementParmCount = elementParms;
    c.totalParmCount = c.parmBlockCount + elementParms;
    parms.assign(static_cast<size_t>(elementParms), ssm::SspElementParm{});
    values.assign(static_cast<size_t>(elementParms), 0.0);
    c.elementParms = parms.empty() ? nullptr : parms.data();
    c.elementValues = values.empty() ? nullptr : values.data();
  }

  // Binds and assembles; a step end comes back as 10000 + its code.
  int32_t assemble(int32_t elementParms) {
    bind(elementParms);
    try {
      return ssm::sspAssembleSystem(c, {&fake.compiler, &fake.ops});
    } catch (const procs::ProcStepEnd& end) {
      return 10000 + end.status;
    }
  }

  Dense T() const { return sparse(c.transition); }
  Dense sparse(const SparseRows* s) const {
    Dense out(static_cast<size_t>(s->rows), std::vector<double>(static_cast<size_t>(s->columns)));
    for (int32_t i = 0; i < s->rows; ++i)
      for (int32_t e = 0; e < s->rowTable[i].count; ++e)
        out[i][s->rowTable[i].first[e].column] += s->rowTable[i].first[e].value;
    return out;
  }
  Dense packed(const double* p) const {
    const int32_t m = c.stateDim;
    Dense out(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(m)));
    for (int32_t i = 0; i < m; ++i)
      for (int32_t j = 0; j < m; ++j)
        out[i][j] = p[i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i];
    return out;
  }
  Dense Q() const { return packed(c.disturbanceCov); }
  Dense P0() const { return packed(c.initialCov); }
  Dense loading() const {
    Dense out(static_cast<size_t>(c.stateDim), std::vector<double>(static_cast<size_t>(c.augDim)));
    for (int32_t i = 0; i < c.stateDim; ++i)
      for (int32_t j = 0; j < c.augDim; ++j) out[i][j] = c.diffuseLoading[i * c.augDim + j];
    return out;
  }
  bool said(int32_t number, const std::vector<std::string>& arguments = {}) const {
    return host.said(number, arguments);
  }
};

// Element-by-element comparison with a tolerance.
inline void expectNear(const Dense& actual, const Dense& expected, double tolerance = 1e-12) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual[i].size(), expected[i].size()) << "row " << i;
    for (size_t j = 0; j < expected[i].size(); ++j)
      EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "(" << i << ", " << j << ")";
  }
}

}  // namespace ssm_matrices_test
