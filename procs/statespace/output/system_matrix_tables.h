// The system matrix tables of the state space procedure: the transition, disturbance and initial
// covariance and correlation blocks of the TREND and STATE declarations that ask for them, each
// published as one matrix output with generic row and column labels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "statespace/sparse_rows.h"

namespace ssm {

// How a matrix's values are stored.
enum SspMatrixStorage : int32_t {
  kSspMatrixFull = 0,      // rows x columns, row-major
  kSspMatrixPacked = 1,    // lower triangle of a symmetric matrix by rows
  kSspMatrixDiagonal = 2,  // the diagonal alone
};

// One matrix output: name, heading and label ("" for none), shown as the full matrix.
struct SspMatrixOutput {
  const double* values;
  int32_t rows, columns;
  int32_t storage;  // SspMatrixStorage; packed and diagonal matrices are square
  std::string name, heading, label;
};
void sspTabRealMatrix(void* manager, const SspMatrixOutput& matrix);

// The full row-major form of a matrix in any storage.
void sspExpandMatrix(const SspMatrixOutput& matrix, double* full);

// The dense row-major form of sparse rows (rows x columns).
std::vector<double> sspSparseToDense(const SparseRows& rows);

// Turns a packed covariance of order l into correlations in place: a diagonal element above
// 1.491668147e-154 becomes 1 and each element below it c / (sqrt(c_jj) sqrt(c_ii)) (missing when
// c_jj is not above the floor); a row and column whose variance is not above it become missing.
void sspPackedCorrelation(double* packed, int32_t l);

// What one STATE or TREND item lists: its name, state range and the requested tables; a VARMA
// block listing its AR or MA matrices names its specification.
struct SspItemMatrixRequest {
  std::string name;
  int32_t first = 0, width = 0;
  int32_t transition = 0, cov = 0, corr = 0, cov1 = 0, corr1 = 0;
  const SspVarmaSpec* varma = nullptr;
  int32_t printAr = 0, printMa = 0;
  bool any() const;  // some table is asked for
};
// The whole system the listings take their blocks from.
struct SspSystemMatrixSource {
  const SparseRows* transition = nullptr;
  const double* disturbanceCov = nullptr;  // packed
  const double* initialCov = nullptr;      // packed
};
// The item's tables, in their fixed order, into the open output group: TransitionMatrix (when T
// has the item's rows), DisturbanceCovariance, DisturbanceCorrelation, InitialCovariance,
// InitialCorrelation, and for a VARMA block of more than one element ARCoefficient with
// ARLeftFactor and ARRightFactor (a full side built from factors, that is with free
// parameters), then the MA tables.
void sspWriteItemMatrices(void* manager, const SspSystemMatrixSource& system,
                          const SspItemMatrixRequest& item);

// What a run path lists: the items asking for tables (used, of one state or more), the system
// they are cut from and the rebuild of the system at the second time point, which runs the
// program for that time point and returns false when the program fails there.
struct SspSystemListing {
  std::vector<SspItemMatrixRequest> items;
  SspSystemMatrixSource system;
  std::function<bool()> atSecondPoint;
};
// The items of the declarations asking for tables: every STATE block, then every TREND item.
std::vector<SspItemMatrixRequest> sspItemMatrixRequestsOf(const SspStatementDecls& decls);
// The main path's listing: its items, of the context's system.
SspSystemListing sspSystemListingOf(SspContext& context);

// The requested matrices of the listed items at the second time point, each item in a subgroup
// of its name. Nothing (and no rebuild) under the no-print option or when no item asks for a
// table. The tables are left out (with a note) when the program fails for that time point,
// since the matrices in hand would be those of another time point.
void sspWriteSystemMatrices(SspContext& context, const SspSystemListing& listing);

}  // namespace ssm
