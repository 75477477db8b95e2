// The VARMA coefficient product and its derivative by the product rule.
#include "procs/statespace/model/varma_compose.h"

#include <algorithm>
#include <cmath>

#include "procs/statespace/model/varma_products.h"
#include "statespace/dense_algebra.h"
#include "statespace/packed_symmetric.h"

namespace ssm {

void sspVarmaCompose(const SspVarmaCompose& in, double* out, double* work) {
  const int32_t k = in.k;
  const int64_t square = static_cast<int64_t>(k) * k;
  double* identity = work;
  double* c = identity + square;
  double* w = c + k;
  double* dc = w + k;
  double* dw = dc + k;
  double* a = dw + k;
  double* b = a + square;
  double* t1 = b + square;
  double* t2 = t1 + square;
  double* da = t2 + square;
  double* db = da + square;
  double* t3 = db + square;
  std::fill_n(identity, square, 0.0);
  for (int64_t i = 0; i < k; ++i) identity[i * k + i] = 1.0;
  const double* u = in.u != nullptr ? in.u : identity;
  const double* v = in.v != nullptr ? in.v : identity;
  for (int32_t i = 0; i < k; ++i) {
    c[i] = std::sqrt(1.0 - in.s[i] * in.s[i]);
    w[i] = in.s[i] / c[i];
    const double ds = in.ds != nullptr ? in.ds[i] : 0.0;
    dc[i] = -in.s[i] * ds / c[i];
    dw[i] = ds / (c[i] * c[i] * c[i]);  // (1/c + s^2/c^3) ds
  }
  // A = U diag(c) U', B = U W V'.
  sspScaleColumns(t1, u, c, k, k);
  ssnMatMulABt(a, t1, u, k, k, k);
  sspScaleColumns(t2, u, w, k, k);
  ssnMatMulABt(b, t2, v, k, k, k);
  if (in.du == nullptr && in.dv == nullptr && in.ds == nullptr) {
    ssnMatMul(out, b, a, k, k, k);
    return;
  }
  // dA = dU diag(c) U' + U diag(c) dU' + U diag(dc) U'.
  std::fill_n(da, square, 0.0);
  if (in.du != nullptr) {
    sspScaleColumns(t3, in.du, c, k, k);
    ssnMatMulABt(t2, t3, u, k, k, k);
    for (int64_t i = 0; i < k; ++i)
      for (int64_t j = 0; j < k; ++j) da[i * k + j] = t2[i * k + j] + t2[j * k + i];
  }
  if (in.ds != nullptr) {
    sspScaleColumns(t3, u, dc, k, k);
    ssnMatMulABt(t2, t3, u, k, k, k);
    for (int64_t i = 0; i < square; ++i) da[i] += t2[i];
  }
  // dB = (dU W + U dW) V' + U W dV'.
  std::fill_n(t3, square, 0.0);
  if (in.du != nullptr) sspScaleColumns(t3, in.du, w, k, k);
  if (in.ds != nullptr) {
    sspScaleColumns(t2, u, dw, k, k);
    for (int64_t i = 0; i < square; ++i) t3[i] += t2[i];
  }
  ssnMatMulABt(db, t3, v, k, k, k);
  if (in.dv != nullptr) {
    sspScaleColumns(t3, u, w, k, k);
    ssnMatMulABt(t2, t3, in.dv, k, k, k);
    for (int64_t i = 0; i < square; ++i) db[i] += t2[i];
  }
  // dPhi = dB A + B dA.
  ssnMatMul(out, db, a, k, k, k);
  ssnMatMul(t1, b, da, k, k, k);
  for (int64_t i = 0; i < square; ++i) out[i] += t1[i];
}

}  // namespace ssm
