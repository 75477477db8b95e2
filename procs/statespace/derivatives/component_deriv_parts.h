// The parts of the component-parameter derivatives that the owner kinds share: the writer of
// dT's rows, the derivative targets of one call, and the derivatives of STATE and TREND items
// (each in a file of its own).
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "statespace/sparse_rows.h"

namespace ssm {

struct SspElementParm;

// Writes rows of dT from the next free entries of its pool. The pool holds as many entries as
// the layout counted for T (every derivative row is at most as long as the T row it
// differentiates); a row that would run past it is refused and remembered.
class SspDerivRowWriter {
 public:
  SspDerivRowWriter(SparseRows* rows, int32_t capacity) : rows_(rows), capacity_(capacity) {}
  // Every row empty and the pool unused.
  void clear();
  // Row `row` becomes the `count` entries (columns ascending), replacing what it held.
  void setRow(int32_t row, const SparseEntry* entries, int32_t count);
  void setOne(int32_t row, int32_t column, double value) {
    const SparseEntry entry{column, value};
    setRow(row, &entry, 1);
  }
  bool refused() const { return refused_; }
  SparseRows* rows() const { return rows_; }

 private:
  SparseRows* rows_;
  int32_t capacity_;
  bool refused_ = false;
};

// What one derivative call fills: the requested packed matrix (dP0 when initial, else dQ) and
// dT (initial 0 only).
struct SspDerivTargets {
  SspContext& context;
  const SspElementParm& parm;
  int32_t number;   // component parameter number
  int32_t initial;  // 1: dP0; 0: dQ and dT
  double gap;
  double* packed;
  SspDerivRowWriter& transition;
};

// (i, j) of a packed symmetric matrix, either order.
double& sspPackedRef(double* packed, int64_t i, int64_t j);

// The derivatives of a TREND item's parameter, and of a STATE item's parameter; 0 or the
// status of a VARMA or ARMA routine.
int32_t sspTrendParmDerivative(SspDerivTargets& targets);
int32_t sspStateParmDerivative(SspDerivTargets& targets);
// The cycle item's damping, period and covariance parameters.
int32_t sspCycleParmDerivative(SspDerivTargets& targets);
// The VARMA item's AR, MA and innovation covariance parameters.
int32_t sspVarmaParmDerivative(SspDerivTargets& targets);

// Extends dT and dQ to the rows of the states that carry a response's signal, with the loading
// rows of time point t + 1.
void sspCarriedRowDerivatives(SspContext& context, const SspElementParm& parm, int32_t t,
                              SspDerivRowWriter& transition);

}  // namespace ssm
