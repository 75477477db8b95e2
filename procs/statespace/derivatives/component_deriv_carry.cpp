// The carried rows of the component-parameter derivatives: which states carry a response's
// signal for the parameter, and their loading rows of the next time point (the rows themselves
// are carried_deriv_rows').
#include <vector>

#include "procs/statespace/derivatives/carried_deriv_rows.h"
#include "procs/statespace/derivatives/component_deriv_parts.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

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
  const bool deplag = c.decls.deplagIndexedCount > 0 && c.decls.deplagIndex != nullptr &&
                      c.decls.deplagIndex->takesPart != nullptr &&
                      c.decls.deplagIndex->firstLagState != nullptr;
  if (deplag && parm.ownerKind != kSspOwnerDeplag) {
    const SspDeplagIndex& x = *c.decls.deplagIndex;
    for (int32_t r = 0; r < x.n && r < c.decls.modelCount; ++r)
      if (x.takesPart[r] != 0) rows.push_back({r, x.firstLagState[r]});
    return rows;
  }
  if (c.decls.modelDecls == nullptr) return rows;
  for (int32_t r = 0; r < c.decls.modelCount; ++r) {
    const SspModelDecl& model = c.decls.modelDecls[r];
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
  const int32_t L = c.model.baseStateDim;
  const int32_t n = c.model.stateDim;
  if (L < 1 || L > n || c.model.respStateLoading == nullptr || c.decls.modelCount < 1) return;
  const bool inTransition = parm.affectsTransition != 0;
  const bool inCovariance = parm.affectsDisturbanceCov != 0;
  if (!inTransition && !inCovariance) return;
  // The loading rows of time point t + 1; past the last one there is nothing to carry.
  const int64_t slot = int64_t{t} + 1;
  if (t < 0 || slot >= c.data.nObs) return;
  const std::vector<CarriedRow> rows = carriedRows(c, parm);
  std::vector<int32_t> states;
  std::vector<const double*> loadings;
  for (const CarriedRow& row : rows) {
    states.push_back(row.state);
    loadings.push_back(c.model.respStateLoading + (slot * c.decls.modelCount + row.response) * L);
  }
  std::vector<double> work(static_cast<size_t>(L));
  sspCarriedDerivRows({L, n, static_cast<int32_t>(rows.size()), states.data(), loadings.data(),
                       inTransition, inCovariance, c.model.elementDerivCov, work.data()},
                      transition);
}

}  // namespace ssm
