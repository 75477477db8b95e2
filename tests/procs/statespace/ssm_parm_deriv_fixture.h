// A model for the PARMS-parameter derivative tests over the host compiler itself: the program
// gives the system's values as expressions of the PARMS parameters, the declaration records are
// built by hand, laid out, and given their derivative blocks; the derivative matrices come back
// dense, and each test compares them with central differences of closed forms of the entries.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/derivatives/parm_deriv.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/state_layout.h"
#include "procs/statespace/statements/declaration_records.h"
#include "ssm_decl_fixture.h"
#include "tests/host/compiler_fixture.h"

namespace parm_deriv_test {

using ssm_test::Dense;

struct ParmModel : ssm_test::DeclRecords {
  compiler_test::CompiledStep step;
  ssm::SspContext context{};
  std::deque<std::vector<int32_t>> ints;
  std::deque<double> numbers;
  std::vector<double> dQ, dP0, Q, work;
  std::vector<std::string> parmNames;
  // MODEL y carries its response in the state (the front end counts such responses).
  bool stateForm = false;

  // `program` assigns every name the records use (statement names included).
  explicit ParmModel(const std::string& program) : step(program) {
    context.host = step.compiler.host;
    context.compiler = &step.compiler;
    context.compilerOps = step.ops;
    context.stepPool = host::createPool("parm-deriv-test");
  }
  ~ParmModel() { context.stepPool->release(context.stepPool); }
  ParmModel(const ParmModel&) = delete;

  HostProgramSymbol* sym(const std::string& name) {
    HostProgramSymbol* s = step.symbol(name.c_str());
    EXPECT_NE(s, nullptr) << name;
    return s;
  }
  ssm::SspSymbolList list(const std::vector<std::string>& names) {
    std::vector<HostProgramSymbol*> symbols;
    for (const std::string& name : names) symbols.push_back(sym(name));
    return holdList(std::move(symbols));
  }
  int32_t* intArray(std::vector<int32_t> values) { return ints.emplace_back(values).data(); }
  double* number(double value) { return &numbers.emplace_back(value); }

  // A STATE item of `series` series named by a COMP that MODEL y uses.
  ssm::SspStateDecl& state(const std::string& name, int32_t series, int32_t kind) {
    ssm::SspStateDecl& d = states.emplace_back();
    d.name = sym(name);
    d.width = d.seriesCount = series;
    d.kind = kind;
    ssm::SspCompDecl& c = comps.emplace_back();
    c.name = sym("c_" + name);
    c.stateSymbol = d.name;
    return d;
  }
  ssm::SspTrendDecl& trend(const std::string& name, int32_t kind) {
    ssm::SspTrendDecl& d = trends.emplace_back();
    d.name = sym(name);
    d.kind = kind;
    d.seriesCount = 1;
    return d;
  }
  static ssm::SspCovarianceSpec cov(int32_t form, ssm::SspSymbolList symbols) {
    ssm::SspCovarianceSpec spec{};
    spec.form = form;
    spec.symbols = symbols;
    spec.elementCount = symbols.count;
    return spec;
  }

  // Sets the parameters, runs the program, lays the model out and builds the derivative blocks.
  void build(const std::vector<std::string>& parms, const std::vector<double>& values) {
    ASSERT_TRUE(step.compiled()) << step.log();
    parmNames = parms;
    context.decls.parmSymbols = list(parms);
    run(values);
    std::vector<std::string> terms;
    for (const ssm::SspCompDecl& c : comps) terms.push_back(sspName(c.name));
    for (const ssm::SspTrendDecl& t : trends) terms.push_back(sspName(t.name));
    ssm::SspModelDecl& model = models.emplace_back();
    model.response = sym("y");
    model.terms = list(terms);
    model.distribute = stateForm ? 1 : 0;
    bindDecls(context);
    bindNames(context);
    try {
      ASSERT_EQ(ssm::sspLayoutStateVector(context), 0) << step.log();
      context.decls.stateFormResponseCount = stateForm ? 1 : 0;
      // The response's state follows the item states, where the system assembly puts it; the
      // derivative blocks read it.
      if (stateForm) models[0].responseStateIndex = context.model.baseStateDim;
      context.estimation.analyticDerivs = 1;
      ASSERT_EQ(ssm::sspBuildDerivBlocks(context), 0) << step.log();
    } catch (const procs::ProcStepEnd& end) {
      FAIL() << "step ended with " << end.status << "\n" << step.log();
    }
    const size_t n = static_cast<size_t>(context.model.stateDim);
    dQ.assign(n * (n + 1) / 2, -7.0);  // the routine must clear what it does not write
    dP0.assign(n * (n + 1) / 2, -7.0);
    Q.assign(n * (n + 1) / 2, 0.0);
    work.assign(4 * n * n + 24 * n + 64, 0.0);
    context.model.elementDerivCov = dQ.data();
    context.model.elementDerivCov2 = dP0.data();
    context.model.disturbanceCov = Q.data();
    context.model.systemWork = work.data();
  }

  // Stores the parameter values and runs the program once.
  void run(const std::vector<double>& values) {
    for (size_t k = 0; k < parmNames.size(); ++k) step.value(parmNames[k].c_str()) = values[k];
    ASSERT_EQ(step.run().status, 0) << step.log();
  }

  // The derivatives by parameter `parm` at `values`: dQ (initial 0) or dP0 (initial 1).
  Dense derive(int32_t parm, const std::vector<double>& values, int32_t initial, double gap) {
    run(values);
    EXPECT_EQ(ssm::sspParmDerivative(parm, context, initial, gap, 0), 0);
    return packed(initial != 0 ? dP0.data() : dQ.data());
  }
  // The parameter's transition derivative, dense (zero without entries).
  Dense dT(int32_t parm) const {
    const SparseRows* s = context.model.parmBlocks[parm].transMatrix;
    return s == nullptr ? zeros() : ssm_test::denseOfSparse(*s);
  }
  Dense packed(const double* p) const { return ssm_test::denseOfPacked(p, context.model.stateDim); }
  Dense zeros() const {
    const auto n = static_cast<size_t>(context.model.stateDim);
    return Dense(n, std::vector<double>(n, 0.0));
  }

 private:
  static std::string sspName(const HostProgramSymbol* s) { return std::string(s->name, s->length); }
};

// The central difference (f(x + h) - f(x - h)) / 2h of a matrix-valued closed form, in the
// parameter `which` of `at`.
inline Dense centralDifference(const std::function<Dense(const std::vector<double>&)>& f,
                               std::vector<double> at, size_t which, double h = 1e-5) {
  std::vector<double> up = at, down = at;
  up[which] += h;
  down[which] -= h;
  Dense a = f(up), b = f(down);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[i].size(); ++j) a[i][j] = (a[i][j] - b[i][j]) / (2 * h);
  return a;
}

inline void expectNear(const Dense& actual, const Dense& expected, double tolerance = 1e-7) {
  ssm_test::expectDenseNear(actual, expected, tolerance);
}

}  // namespace parm_deriv_test
