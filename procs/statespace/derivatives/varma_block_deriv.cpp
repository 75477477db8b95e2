// VARMA block derivatives: dT from dPhi, dQ through the combined matrix J = Phi - Theta (whose
// derivative is dPhi on the AR side and -dTheta on the MA side), and dP0 through the kept
// stationary operator, or element by element for a diagonal AR-only block.
#include "procs/statespace/derivatives/varma_block_deriv.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/derivatives/varma_coef_deriv.h"
#include "procs/statespace/model/varma_covariance.h"
#include "procs/statespace/model/varma_products.h"
#include "statespace/vector_kernels.h"

namespace ssm {

namespace {

inline int64_t packedCount(int64_t n) { return n * (n + 1) / 2; }

// The lower-left block dJ S and the lower-right block dJ S J' + J S dJ' of dQ (packed 2k; the
// upper-left block is 0). Returns dJ S J' + J S dJ' (k x k, in the scratch).
double* writeMaBlockDerivative(const SspVarmaSpec& spec, const double* dJ, int32_t dJDiagonal,
                               const double* blockQ, double* dQ, SspVarmaScratch& scratch) {
  const int32_t k = spec.seriesCount;
  const int64_t square = static_cast<int64_t>(k) * k;
  double* sigma = scratch.take(packedCount(k));
  double* j = scratch.take(square);
  double* djs = scratch.take(square);
  double* djsj = scratch.take(square);
  double* packed = scratch.take(packedCount(k));
  sspPackedSubBlock(sigma, 0, blockQ, k);
  int32_t count = 0, jDiagonal = 0;
  sspVarmaCombinedMatrix(spec, j, &count, &jDiagonal);
  sspVarmaTimesSigma(djs, dJ, dJDiagonal, sigma, k);
  sspVarmaTimesTransposed(djsj, djs, j, jDiagonal, k);
  sspPackedSetLowerBlock(dQ, k, djs);
  sspPackedSymSum(packed, djsj, k);
  sspPackedInsertBlock(dQ, k, packed, k);
  // The symmetric sum in full, for the MA-only initial covariance.
  for (int64_t r = 0; r < k; ++r)
    for (int64_t c = 0; c <= r; ++c) djs[r * k + c] = djs[c * k + r] = packed[packedCount(r) + c];
  return djs;
}

struct SideDerivative {
  double* values;  // k (diagonal) or k x k
  int32_t diagonal;
};

// The coefficient derivative of the side into the scratch; false when there is none.
bool coefficientDerivative(const SspVarmaSpec& spec, int32_t parm, int32_t side,
                           const double* values, SspVarmaScratch& scratch, SideDerivative* out) {
  const int32_t k = spec.seriesCount;
  out->values = scratch.take(static_cast<int64_t>(k) * k);
  out->diagonal = side == 1 ? spec.arDiagonal : spec.maDiagonal;
  return sspVarmaCoefDerivative(spec, parm, side, values, out->values,
                                scratch.take(sspVarmaCoefWorkDoubles(k))) == 0;
}

}  // namespace

int32_t sspVarmaArDerivative(const SspVarmaSpec& spec, int32_t parm, const double* values,
                             int32_t initial, const double* blockQ, double* dT, double* dQ,
                             double* dP0, double* work) {
  const int32_t k = spec.seriesCount;
  const int64_t e = spec.width;
  SspVarmaScratch scratch(work);
  SideDerivative dPhi{};
  if (!coefficientDerivative(spec, parm, 1, values, scratch, &dPhi)) return 1;
  const bool ma = spec.q == 1;
  const int64_t offset = ma ? k : 0;
  if (spec.pureDiagonalAr != 0) {
    // The transition of a diagonal AR-only block is its k diagonal values; so is dT.
    std::copy_n(dPhi.values, k, dT);
  } else {
    std::fill_n(dT, e * e, 0.0);
    for (int64_t i = 0; i < k; ++i)
      for (int64_t j = 0; j < k; ++j)
        dT[(offset + i) * e + offset + j] =
            dPhi.diagonal != 0 ? (i == j ? dPhi.values[i] : 0.0) : dPhi.values[i * k + j];
  }
  std::fill_n(dQ, packedCount(e), 0.0);
  if (ma) writeMaBlockDerivative(spec, dPhi.values, dPhi.diagonal, blockQ, dQ, scratch);
  if (initial == 0) return 0;
  std::fill_n(dP0, packedCount(e), 0.0);
  if (spec.diffuse != 0 || spec.arIdentity != 0) return 0;
  if (spec.pureDiagonalAr != 0)
    return sspDiagAr1CovDerivative(k, spec.arValues, dPhi.values, blockQ, nullptr, dP0);
  if (spec.kroneckerWorkDoubles == nullptr || spec.transition == nullptr) return 1;
  return sspStationaryCovDerivative(static_cast<int32_t>(e), spec.kroneckerWorkDoubles,
                                    spec.transition, blockQ, dT, ma ? dQ : nullptr, dP0,
                                    scratch.take(5 * e * e));
}

int32_t sspVarmaMaDerivative(const SspVarmaSpec& spec, int32_t parm, const double* values,
                             int32_t initial, const double* blockQ, double* dT, double* dQ,
                             double* dP0, double* work) {
  const int32_t k = spec.seriesCount;
  const int64_t e = spec.width;
  SspVarmaScratch scratch(work);
  SideDerivative dTheta{};
  if (!coefficientDerivative(spec, parm, 0, values, scratch, &dTheta)) return 1;
  const int32_t count = dTheta.diagonal != 0 ? k : k * k;
  ssnVecScale(dTheta.values, dTheta.values, count, -1.0);  // dJ = -dTheta
  std::fill_n(dT, e * e, 0.0);
  std::fill_n(dQ, packedCount(e), 0.0);
  double* sym = writeMaBlockDerivative(spec, dTheta.values, dTheta.diagonal, blockQ, dQ, scratch);
  if (initial == 0) return 0;
  std::fill_n(dP0, packedCount(e), 0.0);
  if (spec.diffuse != 0 || spec.arIdentity != 0) return 0;
  if (spec.p != 1) {
    // P0 = Q with J S J' added to the upper-left block, and likewise for the derivative.
    std::copy_n(dQ, packedCount(e), dP0);
    for (int64_t i = 0; i < k; ++i)
      for (int64_t j = 0; j <= i; ++j) dP0[packedCount(i) + j] += sym[i * k + j];
    return 0;
  }
  if (spec.kroneckerWorkDoubles == nullptr || spec.transition == nullptr) return 1;
  return sspStationaryCovDerivative(static_cast<int32_t>(e), spec.kroneckerWorkDoubles,
                                    spec.transition, blockQ, nullptr, dQ, dP0,
                                    scratch.take(5 * e * e));
}

int32_t sspVarmaArDerivativeRow(const SspVarmaSpec& spec, int32_t first, int32_t k, int32_t e,
                                const double* dT, int32_t i, SparseEntry* entries) {
  // dPhi is the lower-right k x k block of dT with an MA part, all of it without.
  const int32_t offset = spec.subKind >= 5 ? k : 0;
  for (int32_t j = 0; j < k; ++j)
    entries[j] = {first + offset + j, dT[static_cast<size_t>(offset + i) * e + offset + j]};
  return first + offset + i;
}

int32_t sspVarmaParmBlockDerivative(const SspVarmaParmDeriv& g) {
  const int32_t k = g.k, e = g.e, P = g.first;
  const size_t packedE = static_cast<size_t>(e) * (e + 1) / 2;
  std::vector<double> blockQ(packedE), dQ(packedE, 0.0), dP0(packedE, 0.0);
  // dT in the form of the block's transition: e x e, or k values for a diagonal AR-only block.
  std::vector<double> dT(static_cast<size_t>(e) * e, 0.0);
  int32_t status = 0;
  if (g.side == SspVarmaParmSide::kInnovation) {
    status = sspVarmaBlockCovariance(g.spec, g.initial, g.innovation, dQ.data(), dP0.data(), g.work);
    if (status != 0) return status;
  } else {
    if (g.disturbanceCov == nullptr) return 1;
    sspPackedSubBlock(blockQ.data(), P, g.disturbanceCov, e);
    status = (g.side == SspVarmaParmSide::kAr ? sspVarmaArDerivative : sspVarmaMaDerivative)(
        g.spec, g.parm, g.values, g.initial, blockQ.data(), dT.data(), dQ.data(), dP0.data(),
        g.work);
    if (status != 0) return status;
    if (g.side == SspVarmaParmSide::kAr && g.initial == 0) {
      if (g.spec.arDiagonal != 0) {
        g.transition.setOne(g.arDiagonalState, g.arDiagonalState, 1.0);
      } else {
        std::vector<SparseEntry> row(static_cast<size_t>(k));
        for (int32_t i = 0; i < k; ++i) {
          const int32_t state = sspVarmaArDerivativeRow(g.spec, P, k, e, dT.data(), i, row.data());
          g.transition.setRow(state, row.data(), k);
        }
      }
    }
  }
  if (g.covDeriv != nullptr) sspPackedInsertBlock(g.covDeriv, P, dQ.data(), e);
  if (g.initial != 0 && g.initialDeriv != nullptr)
    sspPackedInsertBlock(g.initialDeriv, P, dP0.data(), e);
  return 0;
}

}  // namespace ssm
