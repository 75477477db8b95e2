// A model built by hand for the system matrix tests: declaration records with the fields the
// layout would set, a step pool, the fake compiler of the declaration tests with a reference
// walk of its own (a symbol's `expression` lists the symbols it uses), and dense views of T,
// Q, P0 and the diffuse loading after assembly.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/system_assembly.h"
#include "ssm_decl_fixture.h"
#include "ssm_test_arena.h"

namespace ssm_matrices_test {

using ssm_test::Dense;

// The symbols a program symbol uses, reached through its `expression`.
struct Uses {
  std::vector<HostProgramSymbol*> symbols;
};

struct Model : ssm_test::DeclRecords {
  ssm_test::TestHost host;
  ssm_test::FakeCompilerDeclA fake;
  HostPool* pool = host::createPool("step");
  ssm::SspContext c{};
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
    bindDecls(c);
    c.model.elementParmCount = elementParms;
    c.model.totalParmCount = c.model.parmBlockCount + elementParms;
    parms.assign(static_cast<size_t>(elementParms), ssm::SspElementParm{});
    values.assign(static_cast<size_t>(elementParms), 0.0);
    c.model.elementParms = parms.empty() ? nullptr : parms.data();
    c.model.elementValues = values.empty() ? nullptr : values.data();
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

  Dense T() const { return sparse(c.model.transition); }
  Dense sparse(const SparseRows* s) const { return ssm_test::denseOfSparse(*s); }
  Dense packed(const double* p) const { return ssm_test::denseOfPacked(p, c.model.stateDim); }
  Dense Q() const { return packed(c.model.disturbanceCov); }
  Dense P0() const { return packed(c.model.initialCov); }
  Dense loading() const {
    Dense out(static_cast<size_t>(c.model.stateDim),
              std::vector<double>(static_cast<size_t>(c.model.augDim)));
    for (int32_t i = 0; i < c.model.stateDim; ++i)
      for (int32_t j = 0; j < c.model.augDim; ++j)
        out[i][j] = c.model.diffuseLoading[i * c.model.augDim + j];
    return out;
  }
  bool said(int32_t number, const std::vector<std::string>& arguments = {}) const {
    return host.said(number, arguments);
  }
};

// A used TREND item of one series with `width` states, `diffuse` of them diffuse.
inline ssm::SspTrendDecl& addTrend(Model& m, int32_t kind, int32_t width, int32_t diffuse) {
  ssm::SspTrendDecl& t = m.trends.emplace_back();
  t.kind = kind;
  t.seriesCount = 1;
  t.width = width;
  t.diffuseCount = diffuse;
  t.used = 1;
  return t;
}

// A used STATE block named block1, block2, ... in creation order.
inline ssm::SspStateDecl& addState(Model& m, int32_t kind, int32_t series, int32_t width,
                                   int32_t diffuse) {
  ssm::SspStateDecl& d = m.states.emplace_back();
  d.name = m.fake.symbol("block" + std::to_string(m.states.size()));
  d.kind = kind;
  d.seriesCount = series;
  d.width = width;
  d.diffuseCount = diffuse;
  d.used = 1;
  return d;
}

// A covariance whose elements are all given.
inline void fixedCov(Model& m, ssm::SspCovarianceSpec& cov, int32_t form,
                     std::vector<double> values) {
  cov.form = form;
  cov.elementCount = static_cast<int32_t>(values.size());
  cov.valuesFixed = 1;
  cov.values = m.numbers(std::move(values));
}

// The sizes the layout would have found: states, augmentation columns, transition entries.
inline void sizes(Model& m, int32_t states, int32_t columns, int32_t entries) {
  m.c.model.stateDim = states;
  m.c.model.augDim = columns;
  m.c.model.transNonzeroCount = entries;
}

// Element-by-element comparison with a tolerance.
inline void expectNear(const Dense& actual, const Dense& expected, double tolerance = 1e-12) {
  ssm_test::expectDenseNear(actual, expected, tolerance);
}

}  // namespace ssm_matrices_test
