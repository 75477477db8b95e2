// A model built by hand for the component-parameter derivative tests: the declaration records
// and element parameters the derivatives read, the derivative storage, and a central difference
// of forward entries that each test writes out in closed form.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/model/system_assembly.h"
#include "ssm_decl_fixture.h"
#include "statespace/sparse_rows.h"

namespace ssm_comp_deriv_test {

struct Model : ssm_test::DeclRecords {
  ssm::SspContext c{};
  std::vector<ssm::SspElementParm> parms;
  std::vector<double> values;  // component parameter values
  std::vector<double> dQ, dP0, Q, loading;
  std::vector<SparseRowSlot> slots;
  std::vector<SparseEntry> pool;
  SparseRows dT{};

  explicit Model(int32_t n, int32_t poolSize = 64) {
    c.model.stateDim = n;
    dQ.assign(static_cast<size_t>(n) * (n + 1) / 2, -7.0);
    dP0 = dQ;
    Q.assign(dQ.size(), 0.0);
    slots.assign(static_cast<size_t>(n), SparseRowSlot{nullptr, 0});
    pool.assign(static_cast<size_t>(poolSize), SparseEntry{-1, -7.0});
    c.model.transNonzeroCount = poolSize;
  }

  // A parameter; its value is values[number].
  ssm::SspElementParm& parm(int32_t ownerKind, int32_t owner, int32_t role, int32_t row,
                            int32_t column, double value, int32_t parmClass = 0) {
    ssm::SspElementParm e{};
    e.parmClass = parmClass;
    e.slot = static_cast<int32_t>(parms.size());
    e.ownerKind = ownerKind;
    e.ownerIndex = owner;
    e.role = role;
    e.row = row;
    e.column = column;
    parms.push_back(e);
    values.push_back(value);
    return parms.back();
  }

  // Points the context at the vectors (after they have their final sizes).
  void bind() {
    bindDecls(c);
    c.model.elementParmCount = static_cast<int32_t>(parms.size());
    c.model.elementParms = parms.data();
    c.model.elementValues = values.data();
    c.model.elementDerivCov = dQ.data();
    c.model.elementDerivCov2 = dP0.data();
    c.model.disturbanceCov = Q.data();
    dT.rows = dT.columns = c.model.stateDim;
    dT.rowTable = slots.data();
    dT.entries = pool.data();
    c.model.elementDerivTransition = &dT;
    c.model.respStateLoading = loading.empty() ? nullptr : loading.data();
  }

  static double at(const std::vector<double>& packed, int64_t i, int64_t j) {
    if (j > i) std::swap(i, j);
    return packed[i * (i + 1) / 2 + j];
  }
  double q(int64_t i, int64_t j) const { return at(dQ, i, j); }
  double p0(int64_t i, int64_t j) const { return at(dP0, i, j); }
  // dT(i, j): the sum of row i's entries in column j.
  double t(int32_t i, int32_t j) const {
    double sum = 0.0;
    for (int32_t e = 0; e < slots[i].count; ++e)
      if (slots[i].first[e].column == j) sum += slots[i].first[e].value;
    return sum;
  }
  int32_t rowLength(int32_t i) const { return slots[i].count; }
};

// The central difference of f at x.
inline double central(const std::function<double(double)>& f, double x, double h = 1e-6) {
  return (f(x + h) - f(x - h)) / (2.0 * h);
}

// Expects the derivative within a relative tolerance suited to a central difference.
inline void expectDerivative(double analytic, double numeric, const char* what) {
  EXPECT_NEAR(analytic, numeric, 1e-6 * (1.0 + std::fabs(numeric))) << what;
}

}  // namespace ssm_comp_deriv_test
