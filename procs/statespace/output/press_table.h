// The PRESS table of the state space procedure: per response the prediction sum of squares of
// the leave-one-out residuals and the generalized cross-validation, with a total row when the
// model has several responses and, on request, the degrees of freedom of the fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The sums of one response (or of all): counted cells n, S = sum r^2, W = sum r^2 / w^2 and
// A = sum 1 / w over the cells where r and w are present and w > 0.
struct SspPressSums {
  int32_t count = 0;
  double press = 0;
  double weighted = 0;
  double inverse = 0;
  // W / A^2, missing when A is not positive.
  double gcv() const;
};

// The sums per response and their total from residuals r, variances w and noise variances c,
// laid out row by row with `responses` values per row (c may be null).
struct SspPressResult {
  std::vector<SspPressSums> responses;
  SspPressSums total;
  double dof = 0;  // sum of c / w over the counted cells with c > 0
};
SspPressResult sspPressSums(const double* r, const double* w, const double* c, int32_t rows,
                            int32_t responses);

// Writes the PRESS table: one row per response name, a total row with several, the DOF column
// when asked for.
void sspWritePressTable(void* manager, const std::vector<std::string>& names,
                        const SspPressResult& sums, bool withDof);

// What the PRESS table sums, as each run path keeps it: the response names and, row by row with
// one value per response, the additive-outlier estimates r, their variances w and the noise
// variances c (null: none; a run path may keep them in `ownedNoise`).
struct SspPressView {
  std::vector<std::string> names;
  const double* residual = nullptr;
  const double* variance = nullptr;
  const double* noise = nullptr;
  int32_t rows = 0;
  std::vector<double> ownedNoise;
};
// The main path's view.
SspPressView sspPressViewOf(const SspContext& context);
// The PRESS table, when the PRESS option is set and the no-print option is not; returns 0.
int32_t sspTabPress(SspContext& context, const SspPressView& view);

}  // namespace ssm
