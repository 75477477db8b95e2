// What the PARMS-parameter derivative files share: the derivative values of a block's vector,
// the current value of a program value or its fixed stand-in, the derivative block of one
// covariance option, and the TREND items' covariance derivatives.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/derivatives/parm_deriv.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm::parmderiv {

// The values of derivative program `program` (with `kept` values) after the current run, read
// into the block's value buffer; empty when the vector has no program or the compiler gives none.
SspDerivValues fetchValues(const SspBlock& block, int32_t program, int32_t kept,
                           const SspContext& context);

// The current value of a program symbol, or of the fixed value that stands for it.
inline double valueOf(const HostProgramSymbol* symbol, const double* fixed) {
  if (symbol != nullptr && symbol->value != nullptr) return *symbol->value;
  return fixed != nullptr ? *fixed : 0.0;
}

// Value k of a covariance option: its symbol's value, else its fixed value.
double optionValue(const SspCovarianceSpec& spec, int32_t k);

// The packed derivative (order m) of one covariance option's block from the listed derivative
// values, by the rule of both run paths (sspCovFormValueDerivative): the scalar form on every
// diagonal entry, the diagonal form at the listed places (2 v dv for `squared` values), the
// full form as the listed entries of an m x m grid of values, and a factor (m x rank grid, zero
// above its diagonal) as dL L' + L dL'. `work` holds m rank doubles.
void optionBlockDerivative(const SspCovarianceSpec& spec, int32_t m, int32_t rank, bool squared,
                           const SspDerivElementList& record, const SspDerivValues& values,
                           double* packed, double* work);

// The covariance derivatives of one TREND item's list (initial 1: the initial covariance, else
// the disturbance covariance over the gap), added into the packed target.
void trendDerivative(const SspDerivElementList& record, const SspDerivValues& values,
                     int32_t initial, double gap, double* target, const SspContext& context);

// The responses whose signal the state carries, in response order: the DEPLAG responses when
// the model has DEPLAG statements, else the responses in the state form. `visit` gets the
// carried state and the response's loading row on the first `baseStateDim` states at
// observation t + 1; nothing is visited past the last observation or without loading rows.
template <typename Visit>
void forEachCarried(const SspContext& context, int32_t t, bool deplag, Visit&& visit) {
  const int32_t L = context.model.baseStateDim;
  if (context.model.respStateLoading == nullptr || L <= 0 || t + 1 >= context.data.nObs) return;
  auto loading = [&](int32_t response) {
    return context.model.respStateLoading +
           (int64_t{t + 1} * context.decls.modelCount + response) * int64_t{L};
  };
  if (deplag) {
    const SspDeplagIndex& index = *context.decls.deplagIndex;
    for (int32_t r = 0; r < index.n && r < context.decls.modelCount; ++r)
      if (index.takesPart[r] != 0) visit(index.firstLagState[r], loading(r));
    return;
  }
  for (int32_t m = 0; m < context.decls.modelCount; ++m)
    if (context.decls.modelDecls[m].distribute != 0)
      visit(context.decls.modelDecls[m].responseStateIndex, loading(m));
}

inline bool deplagCarried(const SspContext& context) {
  return context.decls.deplagIndexedCount > 0 && context.decls.deplagIndex != nullptr;
}

// The carried states and their loading rows at observation t + 1 (forEachCarried), as the shared
// rule of the carried rows (sspCarriedDerivRows) takes them.
struct CarriedResponses {
  std::vector<int32_t> states;
  std::vector<const double*> loadings;
  int32_t count() const { return static_cast<int32_t>(states.size()); }
};
inline CarriedResponses carriedResponses(const SspContext& context, int32_t t, bool deplag) {
  CarriedResponses out;
  forEachCarried(context, t, deplag, [&](int32_t state, const double* z) {
    out.states.push_back(state);
    out.loadings.push_back(z);
  });
  return out;
}

}  // namespace ssm::parmderiv
