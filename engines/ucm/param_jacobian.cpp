// The transform Jacobian of the estimation parameters: a diagonal from the per-parameter
// transforms, with the blocks of the partial-autocorrelation groups replaced by the Jacobian of
// the inverse Durbin-Levinson recursion, applied to a packed matrix as J M J'.
#include "engines/ucm/param_jacobian.h"

#include "interval/serial_correlation.h"
#include "statespace/arma_moments.h"
#include "statespace/dense_algebra.h"

namespace {

// A run of parameters that are the partial autocorrelations of one factor's coefficients.
struct PacfGroup {
  int32_t firstIndex;
  int32_t count;
};

// Calls visit(group) for every free factor of the model carried as partial autocorrelations.
template <typename Visit>
void forEachPacfGroup(const WorkModel& model, Visit visit) {
  const UcmIrregular& irregular = model.irregular;
  if (irregular.present != 0) {
    auto part = [&](uint8_t free, int32_t count, const FactorPolynomial* factors, int32_t position,
                    int32_t index) {
      if (free != 0 && position < count && factors[position].termCount > 0) {
        visit(PacfGroup{index, factors[position].termCount});
      }
    };
    part(irregular.arFree, irregular.arFactorCount, irregular.arFactors, 0, irregular.arIndex);
    part(irregular.seasonalArFree, irregular.arFactorCount, irregular.arFactors, 1,
         irregular.seasonalArIndex);
    part(irregular.maFree, irregular.maFactorCount, irregular.maFactors, 0, irregular.maIndex);
    part(irregular.seasonalMaFree, irregular.maFactorCount, irregular.maFactors, 1,
         irregular.seasonalMaIndex);
  }
  for (int32_t b = 0; b < model.armaBlockCount && model.armaBlocks != nullptr; ++b) {
    const UcmArmaBlock& block = model.armaBlocks[b];
    if (block.free == 0) continue;
    if (block.arOrder > 0) visit(PacfGroup{block.arIndex, block.arOrder});
    if (block.seasonalArOrder > 0) visit(PacfGroup{block.seasonalArIndex, block.seasonalArOrder});
  }
}

}  // namespace

int64_t ssnParamJacobianWorkDoubles(int32_t n) {
  const int64_t m = n > 0 ? n : 0;
  // J, then for one group of at most n coefficients: phi, r, its Jacobian and the recursion's
  // scratch (4 per coefficient).
  return 2 * m * m + 6 * m;
}

int32_t ssnParamJacobian(const WorkModel* model, int32_t n, const double* estimates,
                         const double* in, const ParamTransform* transforms, double* work,
                         double* out) {
  if (n <= 0) return 0;
  if (model == nullptr || estimates == nullptr || in == nullptr || transforms == nullptr ||
      work == nullptr || out == nullptr || out == in) {
    return kSsnArmaBadArguments;
  }
  const int64_t size = static_cast<int64_t>(n) * n;
  double* J = work;
  for (int64_t e = 0; e < size; ++e) J[e] = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const ParamTransform& t = transforms[i];
    J[static_cast<int64_t>(i) * n + i] = ucmApplyToFreeDeriv(t, ucmApplyToModel(t, estimates[i]));
  }

  double* phi = work + size;
  double* pacf = phi + n;
  double* groupJacobian = pacf + n;
  double* scratch = groupJacobian + size;
  int32_t status = 0;
  forEachPacfGroup(*model, [&](PacfGroup group) {
    if (status != 0) return;
    const int32_t u = group.firstIndex;
    const int32_t c = group.count;
    if (u < 0 || static_cast<int64_t>(u) + c > n) {
      status = kSsnArmaBadArguments;
      return;
    }
    ivlPacfToAr(estimates + u, c, phi, scratch);
    status = ssnArToPacfJacobian(phi, c, pacf, groupJacobian, scratch);
    if (status != 0) return;
    for (int32_t i = 0; i < c; ++i) {
      for (int32_t j = 0; j < c; ++j) {
        J[static_cast<int64_t>(u + i) * n + (u + j)] =
            groupJacobian[static_cast<int64_t>(i) * c + j];
      }
    }
  });
  if (status != 0) return status;
  ssnPackedSandwich(out, J, in, J, n, n);
  return 0;
}
