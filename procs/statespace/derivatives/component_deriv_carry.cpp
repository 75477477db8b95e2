// The carried rows of the component-parameter derivatives. A state that carries a response's
// signal has the transition row z' T and the disturbance row z' Q over the base states (z the
// response's loading row of the next time point), so its derivative rows are z' dT and z' dQ.
#include <vector>

#include "procs/statespace/derivatives/component_deriv_parts.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/system_assembly.h"

namespace ssm {
namespace {

struct CarriedRow {
  int32_t response;
  int32_t state;
};

// The responses whose signal a state carries, in response order: the DEPLAG responses when the
// model has DEPLAG statements (unless the parameter is a DEPLAG coefficient itself, whose own
// entry lies in such a row), else the DISTRIBUTE and ACCUMULATE responses.
std::vector<CarriedRow> carriedRows(const SspContext& c, const SspElementParm& parm) {
  std::vector<CarriedRow> rows;
  const bool deplag = c.deplagIndexedCount > 0 && c.deplagIndex != nullptr &&
                      c.deplagIndex->takesPart != nullptr &&
                      c.deplagIndex->firstLagState != nullptr;
  if (deplag && parm.ownerKind != kSspOwnerDeplag) {
    const SspDeplagIndex& x = *c.deplagIndex;
    for (int32_t r = 0; r < x.n && r < c.modelCount; ++r)
      if (x.takesPart[r] != 0) rows.push_back({r, x.firstLagState[r]});
    return rows;
  }
  if (c.modelDecls == nullptr) return rows;
  for (int32_t r = 0; r < c.modelCount; ++r) {
    const SspModelDecl& model = c.modelDecls[r];
    if (model.distribute != 0)
      rows.push_back({r, model.responseStateIndex});
    else if (model.accumulate != 0)
      rows.push_back({r, model.responseLagStateIndex});
  }
  return rows;
}

}  // namespace

void sspCarriedRowDerivatives(SspContext& c, const SspElementParm& parm, int32_t t,
                              SspDerivRowWriter& transition) {
  const int32_t L = c.baseStateDim;
  const int32_t n = c.stateDim;
  if (L < 1 || L > n || c.respStateLoading == nullptr || c.modelCount < 1) return;
  const bool inTransition = parm.affectsTransition != 0;
  const bool inCovariance = parm.affectsDisturbanceCov != 0;
  if (!inTransition && !inCovariance) return;
  // The loading rows of time point t + 1; past the last one there is nothing to carry.
  const int64_t slot = int64_t{t} + 1;
  if (t < 0 || slot >= c.nObs) return;
  const std::vector<CarriedRow> rows = carriedRows(c, parm);
  const auto loading = [&](int32_t response) {
    return c.respStateLoading + (slot * c.modelCount + response) * L;
  };
  double* dQ = c.elementDerivCov;
  std::vector<double> w(static_cast<size_t>(n));
  std::vector<SparseEntry> dense(static_cast<size_t>(L));
  for (size_t k = 0; k < rows.size(); ++k) {
    const int32_t d = rows[k].state;
    if (d < 0 || d >= n) continue;
    const double* z = loading(rows[k].response);
    if (inTransition && transition.rows() != nullptr && transition.rows()->rowTable != nullptr) {
      // z' dT over the first L rows, as a dense row of L entries.
      std::vector<double> product(static_cast<size_t>(L), 0.0);
      const SparseRows* dT = transition.rows();
      for (int32_t l = 0; l < L; ++l) {
        if (z[l] == 0.0) continue;
        const SparseRowSlot& slotRow = dT->rowTable[l];
        for (int32_t e = 0; e < slotRow.count; ++e)
          if (slotRow.first[e].column < L)
            product[slotRow.first[e].column] += z[l] * slotRow.first[e].value;
      }
      for (int32_t j = 0; j < L; ++j) dense[j] = {j, product[j]};
      transition.setRow(d, dense.data(), L);
    }
    if (!inCovariance) continue;
    // w = z' dQ over the first L rows, read from dQ as the earlier carried rows left it.
    for (int32_t j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int32_t l = 0; l < L; ++l) sum += z[l] * sspPackedAt(dQ, l, j);
      w[j] = sum;
    }
    const auto dotBase = [&](const double* y) {
      double sum = 0.0;
      for (int32_t l = 0; l < L; ++l) sum += w[l] * y[l];
      return sum;
    };
    for (int32_t j = 0; j < n; ++j)
      if (j != d) sspPackedAt(dQ, d, j) = w[j];
    sspPackedAt(dQ, d, d) = dotBase(z);
    for (size_t later = k + 1; later < rows.size(); ++later) {
      const int32_t e = rows[later].state;
      if (e >= 0 && e < n && e != d) sspPackedAt(dQ, d, e) = dotBase(loading(rows[later].response));
    }
  }
}

}  // namespace ssm
