// The debug listing of the state space procedure.
#include "procs/statespace/output/debug_listing.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/derivatives/parm_deriv.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/output/system_matrix_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

// Brings the model to the first time point, then sends each vector or matrix found there to the
// output manager as a table of its own. The derivative helpers have the model services fill work
// arrays in the shared context and print them at once, before the call for the next parameter can
// overwrite them. The order therefore matters: the system first, then its derivatives, then the
// irregular term's vectors, which need the likelihood preparation. In names and headings, PARMS
// parameters and component parameters are each numbered from 1, and whatever is absent is skipped
// without a message.
std::string numbered(const char* format, int32_t k) {
  char text[64];
  std::snprintf(text, sizeof text, format, k);
  return text;
}

// A packed matrix is passed with its full order too (rows and columns both the state dimension);
// `storage` alone tells how `values` is laid out.
void show(void* manager, const double* values, int32_t rows, int32_t columns, int32_t storage,
          const std::string& name, const std::string& heading) {
  sspTabRealMatrix(manager, {values, rows, columns, storage, name, heading, ""});
}

// The dense copy lives only until show() returns. A null matrix gives no table, which lets callers
// pass an optional one untested.
void showSparse(void* manager, const SparseRows* t, const std::string& name,
                const std::string& heading) {
  if (t == nullptr) return;
  const std::vector<double> dense = sspSparseToDense(*t);
  show(manager, dense.data(), t->rows, t->columns, kSspMatrixFull, name, heading);
}

// The derivatives by PARMS parameter k (1-based): dP0, then dQ and dT, each when the parameter
// reaches that matrix.
void namedDerivatives(SspContext& c, void* manager, int32_t k) {
  // The block's counts tell which matrices parameter k reaches, so a table left out for a zero
  // count stands for a derivative that is zero throughout.
  const SspBlock& block = c.model.parmBlocks[k - 1];
  const int32_t a = c.model.stateDim;
  // With 1 as third argument the result is read from elementDerivCov2 (initial covariance), with 0
  // below from elementDerivCov (disturbance covariance).
  sspParmDerivative(k - 1, c, 1, 1.0, 0);
  if (block.initCovCount > 0 && c.model.elementDerivCov2 != nullptr)
    show(manager, c.model.elementDerivCov2, a, a, kSspMatrixPacked, numbered("DQ0Matrix1%i", k),
         numbered("DInit Q Matrix. Parm1 Index: %i", k));
  sspParmDerivative(k - 1, c, 0, 1.0, 0);
  if (block.covCount > 0 && c.model.elementDerivCov != nullptr)
    show(manager, c.model.elementDerivCov, a, a, kSspMatrixPacked, numbered("DQMatrix1%i", k),
         numbered("DQ Matrix. Parm1 Index: %i", k));
  // The transition derivative is read from the parameter's block, not from a work array as in
  // unnamedDerivatives().
  if (block.transCount > 0)
    showSparse(manager, block.transMatrix, numbered("DTMatrix1%i", k),
               numbered("DT Matrix. Parm1 Index: %i", k));
}

// The derivatives by component parameter k (1-based), without dependency tests.
void unnamedDerivatives(SspContext& c, void* manager, int32_t k) {
  const int32_t a = c.model.stateDim;
  sspComponentDerivative(c, k - 1, 1, 1.0);
  if (c.model.elementDerivCov2 != nullptr)
    show(manager, c.model.elementDerivCov2, a, a, kSspMatrixPacked, numbered("DQ0Matrix2%i", k),
         numbered("DInit Q Matrix. Parm2 Index: %i", k));
  sspComponentDerivative(c, k - 1, 0, 1.0);
  if (c.model.elementDerivCov != nullptr)
    show(manager, c.model.elementDerivCov, a, a, kSspMatrixPacked, numbered("DQMatrix2%i", k),
         numbered("DQ Matrix. Parm2 Index: %i", k));
  showSparse(manager, c.model.elementDerivTransition, numbered("DTMatrix2%i", k),
             numbered("DT Matrix. Parm2 Index: %i", k));
}

// The observation-variance derivative vectors of the first response's irregular term: one per
// PARMS parameter its variance is computed from, then its own variance parameter, each over the
// first (at most 10) observation values. The likelihood preparation fills them.
void irregularDerivatives(SspContext& c, void* manager) {
  const SspEngineBinding* b = sspEngineOf(c);
  if (c.decls.modelCount < 1 || c.decls.modelDecls == nullptr ||
      c.estimation.rowWorkVectors == nullptr || b == nullptr)
    return;
  const SspModelDecl& model = c.decls.modelDecls[0];
  if (model.irregTermCount <= 0 || model.irregTerm < 0 ||
      model.irregTerm >= c.decls.irregDeclCount || c.decls.irregDecls == nullptr)
    return;
  const SspIrregDecl& irreg = c.decls.irregDecls[model.irregTerm];
  // An index into the whole parameter vector; negative means the term has no variance parameter of
  // its own.
  const int32_t own = sspIrregVarianceRow(c, model.irregTerm);
  const bool named = irreg.dependencyCount > 0 && irreg.dependencies[0] != nullptr;
  // Tested before the preparation, which is not run when there would be nothing to list.
  if (!named && own < 0) return;
  if (sspPrepareLikelihood(c, 0) != 0) return;
  // The minimum is taken in 64 bits before narrowing, so a long series cannot overflow: length 144
  // gives 10, length 6 gives 6.
  const auto length = static_cast<int32_t>(std::min<int64_t>(b->noiseDerivativeLength, 10));
  if (length <= 0) return;
  // `named` is part of the loop condition because dependencies[0] may be null when it is false.
  for (int32_t d = 0; named && d < irreg.dependencyCount; ++d) {
    const int32_t parm = irreg.dependencies[0][d];
    if (parm < 0 || parm >= c.estimation.parmCount || c.estimation.rowWorkVectors[parm] == nullptr)
      continue;
    show(manager, c.estimation.rowWorkVectors[parm], length, 1, kSspMatrixFull,
         numbered("DIrregMatrix1%i", parm + 1),
         numbered("DIrreg Vector. Parm1 Index: %i", parm + 1));
  }
  if (own >= 0 && own < c.estimation.parmCount && c.estimation.rowWorkVectors[own] != nullptr) {
    // Turns the index in the whole vector into the component parameter's own number: with 3 PARMS
    // parameters, own = 4 gives k = 2.
    const int32_t k = own - c.estimation.parmsParmCount + 1;
    show(manager, c.estimation.rowWorkVectors[own], length, 1, kSspMatrixFull,
         numbered("DIrregMatrix2%i", k), numbered("DIrreg Vector. Parm2 Index: %i", k));
  }
}

// The system matrices of the whole state and their derivatives by every parameter.
void systemMatrices(SspContext& c, void* manager) {
  const int32_t a = c.model.stateDim, d = c.model.augDim;
  const int32_t p = c.estimation.parmsParmCount, u = c.estimation.componentParmCount;
  showSparse(manager, c.model.transition, "TMatrix", numbered("T Matrix: %i", a));
  if (c.model.initialCov != nullptr)
    show(manager, c.model.initialCov, a, a, kSspMatrixPacked, "Q0Matrix",
         numbered("Init Q Matrix: %i", a));
  if (c.model.disturbanceCov != nullptr)
    show(manager, c.model.disturbanceCov, a, a, kSspMatrixPacked, "QMatrix",
         numbered("Q Matrix: %i", a));
  // The loading has one column per element of the diffuse vector, so without such elements there
  // is no matrix to show.
  if (d > 0 && c.model.diffuseLoading != nullptr) {
    char heading[64];
    std::snprintf(heading, sizeof heading, "A Matrix: %i, %i", a, d);
    show(manager, c.model.diffuseLoading, a, d, kSspMatrixFull, "A-Matrix", heading);
  }
  // The derivative matrices need the derivative blocks of the model assembly.
  if (c.model.parmBlocks != nullptr)
    for (int32_t k = 1; k <= p && k <= c.model.parmBlockCount; ++k) namedDerivatives(c, manager, k);
  // Either array is enough to start the loop, since each table checks its own source.
  if (c.model.elementDerivCov != nullptr || c.model.elementDerivTransition != nullptr)
    for (int32_t k = 1; k <= u; ++k) unnamedDerivatives(c, manager, k);
}

}  // namespace

void sspDebugDumpParms(SspContext& c) {
  if (c.options.noPrint != 0) return;
  void* manager = sspOutManager(c);
  if (manager == nullptr) return;
  // The program runs before the system is set up, and everything listed below is read after both.
  // The two system calls differ only in their third argument; systemMatrices() relies on what they
  // leave in the model and does not repeat them.
  sspRunProgramOnce(c);
  sspSystemAtTime(0, 1.0, 1, 0, c);
  sspSystemAtTime(0, 1.0, 0, 0, c);
  if (c.data.idDeltaSymbol != nullptr && c.data.idDeltaSymbol->value != nullptr)
    show(manager, c.data.idDeltaSymbol->value, 1, 1, kSspMatrixFull, "_ID_DELTA_",
         "Value of _ID_DELTA_: ");
  // parmValue is one array, the p PARMS values followed by the u component values: with p = 3 and
  // u = 2 the second table shows entries 3 and 4.
  const int32_t p = c.estimation.parmsParmCount, u = c.estimation.componentParmCount;
  if (p > 0 && c.estimation.parmValue != nullptr)
    show(manager, c.estimation.parmValue, p, 1, kSspMatrixFull, "NamedParameter",
         numbered("Named Parameters: %i", p));
  if (u > 0 && c.estimation.parmValue != nullptr)
    show(manager, c.estimation.parmValue + p, u, 1, kSspMatrixFull, "UnNamedParameter",
         numbered("UnNamed Parameters: %i", u));
  // A model without states has no system matrices, but its irregular term can still have
  // derivatives, so the next call stands outside this test.
  if (c.model.stateDim > 0) systemMatrices(c, manager);
  irregularDerivatives(c, manager);
}

}  // namespace ssm
