// The system matrix tables of the state space procedure.
#include "procs/statespace/output/system_matrix_tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/output/response_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/numeric_limits.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

// Writes the transition, covariance, correlation and VARMA coefficient matrices of STATE and TREND
// items, one output subgroup per item. sspSystemListingOf collects the requests and the addresses
// of the model's matrices; sspWriteSystemMatrices moves the system to the second time point and
// hands each item to sspWriteItemMatrices. That cuts the item's block out of the full matrices,
// and sspTabRealMatrix expands it and sends it to the host. Symmetric matrices stay packed as
// lower triangles until that last step. The listing refers to the context, so it must not outlive
// it.
constexpr double kVarianceFloor = kRtSqrtSmallestRounded;

// Serves both as the length of a packed triangle of order n and as the index where zero-based row
// n starts: n = 3 gives 6. The 64-bit argument keeps the product from overflowing for int32
// orders.
int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

std::string headingOf(int32_t message, const std::string& block) {
  return sspOutText(message, {block}).substr(0, 256);
}

// The l x l block of the transition at rows and columns first..first+l-1.
std::vector<double> transitionBlock(const SparseRows& t, int32_t first, int32_t l) {
  // Starts at zero because the sparse rows need not hold an entry for every column.
  std::vector<double> block(static_cast<size_t>(l) * l, 0.0);
  for (int32_t i = 0; i < l; ++i) {
    const SparseRowSlot& slot = t.rowTable[first + i];
    for (int32_t k = 0; k < slot.count; ++k) {
      // Columns are shifted to the block's origin and entries outside it dropped: with first = 2
      // and l = 3, column 4 becomes 2 while column 5 becomes 3 and is skipped.
      const int32_t j = slot.first[k].column - first;
      if (j >= 0 && j < l) block[static_cast<size_t>(i) * l + j] = slot.first[k].value;
    }
  }
  return block;
}

void covarianceTables(void* manager, const SspItemMatrixRequest& b, const double* packed,
                      int32_t covWanted,
                      int32_t corrWanted, bool initial) {
  if (packed == nullptr || (covWanted == 0 && corrWanted == 0)) return;
  std::vector<double> block(static_cast<size_t>(packedSize(b.width)));
  // Works on a copy of the item's block, so the conversion to correlations below leaves the
  // model's covariance untouched.
  sspPackedSubBlock(block.data(), b.first, packed, b.width);
  if (covWanted != 0)
    sspTabRealMatrix(manager,
                     {block.data(), b.width, b.width, kSspMatrixPacked,
                      initial ? "InitialCovariance" : "DisturbanceCovariance",
                      headingOf(initial ? 1472 : 1471, b.name), sspOutText(initial ? 1623 : 1622)});
  if (corrWanted != 0) {
    // Overwrites the block in place, so the covariance table has to be written before this point.
    sspPackedCorrelation(block.data(), b.width);
    sspTabRealMatrix(manager,
                     {block.data(), b.width, b.width, kSspMatrixPacked,
                      initial ? "InitialCorrelation" : "DisturbanceCorrelation",
                      headingOf(initial ? 1474 : 1473, b.name), sspOutText(initial ? 1641 : 1640)});
  }
}

// One side of a VARMA block: its coefficient matrix (the diagonal alone for a diagonal side) and,
// when the coefficients are built from factors, the two orthogonal factors.
struct ArmaSide {
  // The pointers are borrowed from the VARMA specification and are only read while the tables are
  // written.
  const double* coefficients;
  int32_t diagonal;
  const SspLowerPattern* left;
  const SspLowerPattern* right;
  // Set when the side has a positive parameter count; otherwise the factor tables are left out.
  bool fromFactors;
  const char *name, *leftName, *rightName;
  int32_t heading, leftHeading, rightHeading, label;
};

void armaSide(void* manager, const ArmaSide& s, int32_t o, const std::string& block) {
  // Without coefficients the whole side is skipped, its factors included.
  if (s.coefficients == nullptr) return;
  sspTabRealMatrix(
      manager, {s.coefficients, o, o, s.diagonal != 0 ? kSspMatrixDiagonal : kSspMatrixFull, s.name,
                headingOf(s.heading, block), sspOutText(s.label)});
  // A diagonal side shows its coefficients only, whatever its factor patterns hold.
  if (!s.fromFactors || s.diagonal != 0) return;
  if (s.left != nullptr && s.left->values != nullptr)
    sspTabRealMatrix(manager, {s.left->values, o, o, kSspMatrixFull, s.leftName,
                               headingOf(s.leftHeading, block), ""});
  if (s.right != nullptr && s.right->values != nullptr)
    sspTabRealMatrix(manager, {s.right->values, o, o, kSspMatrixFull, s.rightName,
                               headingOf(s.rightHeading, block), ""});
}

void armaTables(void* manager, const SspItemMatrixRequest& b, const std::string& block) {
  const SspVarmaSpec* v = b.varma;
  // An item of width 1 gets no VARMA tables, even if they were requested.
  if (v == nullptr || b.width <= 1) return;
  // The coefficient matrices are square in the number of series, which is not taken from the
  // item's width.
  const int32_t o = v->seriesCount;
  // Side 1 is the autoregressive side and side 0 the moving-average side.
  auto fromFactors = [&](int32_t side) { return sspVarmaSideParmCount(*v, side) > 0; };
  if (v->p > 0 && b.printAr != 0)
    armaSide(
        manager,
        {v->arValues, v->arDiagonal, v->arPattern, v->arPattern2, fromFactors(1),
         "ARCoefficient", "ARLeftFactor", "ARRightFactor", 1380, 1381, 1382, 1624},
        o, block);
  if (v->q > 0 && b.printMa != 0)
    armaSide(
        manager,
        {v->maValues, v->maDiagonal, v->maPattern, v->maPattern2, fromFactors(0),
         "MACoefficient", "MALeftFactor", "MARightFactor", 1383, 1384, 1385, 1625},
        o, block);
}

// The system at the second time point: true when it was built from that time point's data.
bool systemAtSecondPoint(SspContext& c) {
  // With a single observation or no state there is no second point to move to, so the matrices are
  // shown as they stand.
  if (c.data.nObs <= 1 || c.model.stateDim <= 0) return true;
  const double gap = sspGapBefore(c, 1);
  // The gap is stored before the program runs, so program statements that read this variable see
  // the value for the second time point.
  if (c.data.idDeltaSymbol != nullptr && c.data.idDeltaSymbol->value != nullptr)
    *c.data.idDeltaSymbol->value = gap;
  // When the state is constant the program need not run again, but the system below is still
  // rebuilt with the new gap.
  if (c.model.stateConstant == 0) {
    HostRunResult result{};
    // Observation rows are zero-based, so 1 is the second row. When time points can span several
    // rows, the map gives the first row of the second time point instead.
    int32_t observation = 1;
    if (c.data.timeStartObs != nullptr) observation = c.data.timeStartObs[1];
    // The status is also left in the context, where it remains after this function returns.
    c.estimation.runStatus = sspRunProgramAt(c, observation, &result);
    if (c.estimation.runStatus != 0 || result.stopped != 0 || result.errorFlag != 0) return false;
  }
  // The context is left at the second time point; nothing here restores the earlier system.
  return sspSystemAtTime(0, gap, 1, 0, c) == 0;
}

}  // namespace

// The AR and MA flags count only together with a VARMA specification, as in sspWriteItemMatrices.
bool SspItemMatrixRequest::any() const {
  return transition != 0 || cov != 0 || corr != 0 || cov1 != 0 || corr1 != 0 ||
         (varma != nullptr && (printAr != 0 || printMa != 0));
}

void sspWriteItemMatrices(void* manager, const SspSystemMatrixSource& system,
                          const SspItemMatrixRequest& b) {
  if (manager == nullptr || b.width < 1) return;
  const SparseRows* t = system.transition;
  // The row count is checked against the end of the block because transitionBlock indexes the row
  // table without a check of its own.
  if (b.transition != 0 && t != nullptr && t->rowTable != nullptr &&
      t->rows >= b.first + b.width) {
    const std::vector<double> block = transitionBlock(*t, b.first, b.width);
    sspTabRealMatrix(manager, {block.data(), b.width, b.width, kSspMatrixFull, "TransitionMatrix",
                               headingOf(1470, b.name), sspOutText(1621)});
  }
  covarianceTables(manager, b, system.disturbanceCov, b.cov, b.corr, false);
  covarianceTables(manager, b, system.initialCov, b.cov1, b.corr1, true);
  if (b.varma != nullptr) armaTables(manager, b, b.name);
}

// The caller provides room for rows * columns values, which are written row by row.
void sspExpandMatrix(const SspMatrixOutput& m, double* full) {
  const int64_t r = m.rows, n = m.columns;
  if (m.storage == kSspMatrixFull) {
    std::copy(m.values, m.values + r * n, full);
    return;
  }
  // Clears the target first, since the diagonal case sets only the elements with i == j.
  std::fill(full, full + r * n, 0.0);
  for (int64_t i = 0; i < r; ++i)
    for (int64_t j = 0; j < n; ++j) {
      if (m.storage == kSspMatrixDiagonal) {
        // Diagonal storage holds one value per row, so the index is i alone.
        if (i == j) full[i * n + j] = m.values[i];
        continue;
      }
      // Ordering the two indices reads both halves from the one stored triangle: (0, 2) and (2, 0)
      // both use index 2 * 3 / 2 + 0 = 3.
      const int64_t k = std::max(i, j), l = std::min(i, j);
      full[i * n + j] = m.values[k * (k + 1) / 2 + l];
    }
}

std::vector<double> sspSparseToDense(const SparseRows& t) {
  // Negative dimensions are raised to 0 before the multiplication, as the cast would otherwise
  // turn them into huge sizes.
  std::vector<double> dense(static_cast<size_t>(std::max(0, t.rows)) * std::max(0, t.columns), 0.0);
  if (t.rowTable == nullptr) return dense;
  for (int32_t i = 0; i < t.rows; ++i)
    for (int32_t k = 0; k < t.rowTable[i].count; ++k) {
      const SparseEntry& e = t.rowTable[i].first[k];
      // Entries with a column outside the matrix are ignored, so they cannot land in a
      // neighbouring row.
      if (e.column >= 0 && e.column < t.columns)
        dense[static_cast<size_t>(i) * t.columns + e.column] = e.value;
    }
  return dense;
}

void sspTabRealMatrix(void* manager, const SspMatrixOutput& m) {
  if (manager == nullptr || m.rows <= 0 || m.columns <= 0 || m.values == nullptr) return;
  // The output record carries addresses into this buffer and the text lists, so they must all live
  // until the dispatch call returns.
  std::vector<double> full(static_cast<size_t>(m.rows) * m.columns);
  sspExpandMatrix(m, full.data());
  std::vector<std::string> rowNames, columnNames;
  for (int32_t i = 0; i < m.rows; ++i) rowNames.push_back("Row" + std::to_string(i + 1));
  for (int32_t j = 0; j < m.columns; ++j) columnNames.push_back("Col" + std::to_string(j + 1));
  // The host reads each list as the addresses of its texts.
  std::vector<void*> rowTexts, columnTexts;
  // Addresses are taken only after all names have been added, because a growing vector may move
  // its strings and leave earlier addresses dangling.
  for (std::string& s : rowNames) rowTexts.push_back(s.data());
  for (std::string& s : columnNames) columnTexts.push_back(s.data());
  const std::string name = m.name.substr(0, 32);
  procs::OutputRecords r;
  r.counted(kKeyTemplate, "nuv.ssm.RealTable")
      .text(kKeyName, hostOutputName(name.c_str(), static_cast<int64_t>(name.size())))
      .text(kKeyLabel2, hostOutputName(m.heading.c_str(), static_cast<int64_t>(m.heading.size())));
  // The description record is added only when there is a text for it; the factor tables of a VARMA
  // side pass none.
  if (!m.label.empty())
    r.text(kKeyDescription, hostOutputName(m.label.c_str(), static_cast<int64_t>(m.label.size())));
  r.address(kKeyMatrix, full.data())
      .integer(kKeyMatrixRows, m.rows)
      .integer(411, 0)
      .integer(kKeyMatrixColumns, m.columns)
      .integer(401, 0)
      .counted(105, "rb")
      .integer(278, 8)
      .integer(kKeyNoteKind, 2)
      .integer(397, '*', 1)
      .integer(280, 1)
      .integer(366, 1)
      .handles(402, m.columns, columnTexts.data())
      .handles(412, m.rows, rowTexts.data());
  const int32_t status = ucpDispatchObjectOp(manager, nullptr, kOpMatrix, r.size(), r.data());
  // Only a negative status is passed on for checking; zero and positive values count as done.
  if (status < 0) ucpCheckOutputStatus(status);
}

void sspPackedCorrelation(double* C, int32_t l) {
  // Requires i >= j, since only the lower triangle exists; callers swap the indices for the other
  // half.
  auto at = [&](int64_t i, int64_t j) -> double& { return C[packedSize(i) + j]; };
  for (int32_t i = 0; i < l; ++i) {
    const double v = at(i, i);
    if (v > kVarianceFloor) {
      // Diagonals are replaced in ascending order, so at(j, j) for j > i below is still a variance
      // and not yet 1.
      at(i, i) = 1;
      for (int32_t j = i + 1; j < l; ++j) {
        const double w = at(j, j);
        // Variances 4 and 9 with covariance 2 give 2 / (3 * 2) = 0.333. Taking the roots
        // separately keeps the product of two large variances from overflowing. A partner variance
        // at or below the floor makes the element missing.
        at(j, i) = w > kVarianceFloor ? at(j, i) / (std::sqrt(w) * std::sqrt(v)) : sspOutMissing();
      }
      continue;
    }
    // A variance not above the floor has no defined correlations, so its whole row and column
    // become missing, the diagonal included. The index swap reaches the elements that earlier rows
    // already handled.
    for (int32_t j = 0; j < l; ++j) (j >= i ? at(j, i) : at(i, j)) = sspOutMissing();
  }
}

std::vector<SspItemMatrixRequest> sspItemMatrixRequestsOf(const SspStatementDecls& decls) {
  std::vector<SspItemMatrixRequest> blocks;
  for (int32_t i = 0; i < decls.stateDeclCount && decls.stateDecls != nullptr; ++i) {
    const SspStateDecl& s = decls.stateDecls[i];
    SspItemMatrixRequest q{sspOutSymbolName(s.name), s.firstStateIndex, s.width, s.printT,
                           s.printCov, s.printCorr, s.printCov1, s.printCorr1};
    // The specification is attached only if an AR or MA table is wanted, so a null varma later
    // means that no such table is due.
    if (s.kind == kSspStateVarma && (s.printAr != 0 || s.printMa != 0)) {
      q.varma = s.varma;
      q.printAr = s.printAr;
      q.printMa = s.printMa;
    }
    // Unused, empty or unrequested items are dropped here, so an empty list means there is nothing
    // to print.
    if (s.used != 0 && s.width >= 1 && q.any()) blocks.push_back(q);
  }
  for (int32_t i = 0; i < decls.trendDeclCount && decls.trendDecls != nullptr; ++i) {
    const SspTrendDecl& s = decls.trendDecls[i];
    // TREND items carry no VARMA specification, so only the transition and covariance tables can
    // follow from them.
    const SspItemMatrixRequest q{sspOutSymbolName(s.name), s.firstStateIndex, s.width, s.printT,
                                 s.printCov, s.printCorr, s.printCov1, s.printCorr1};
    if (s.used != 0 && s.width >= 1 && q.any()) blocks.push_back(q);
  }
  return blocks;
}

SspSystemListing sspSystemListingOf(SspContext& c) {
  SspSystemListing listing;
  listing.items = sspItemMatrixRequestsOf(c.decls);
  // These addresses are taken before atSecondPoint rebuilds the system, so the rebuild must fill
  // the same arrays for the tables to show the new values.
  listing.system = {c.model.transition, c.model.disturbanceCov, c.model.initialCov};
  listing.atSecondPoint = [&c] { return systemAtSecondPoint(c); };
  return listing;
}

void sspWriteSystemMatrices(SspContext& c, const SspSystemListing& listing) {
  if (c.options.noPrint != 0) return;
  void* manager = sspOutManager(c);
  // Returning here on an empty list also avoids moving the system to the second time point when no
  // table is wanted.
  if (manager == nullptr || listing.items.empty()) return;
  // An empty callback means the matrices are shown as they stand. If the callback fails, a note
  // replaces all the tables, so none shows a system from the wrong time point.
  if (listing.atSecondPoint && !listing.atSecondPoint()) {
    sspMessage(c.host, kProcNote, kMsgMatricesNotShown);
    return;
  }
  for (const SspItemMatrixRequest& b : listing.items) {
    // Each subgroup is closed before the next one opens, which keeps the items side by side
    // instead of nested.
    sspOutputSubgroup(c, b.name);
    sspWriteItemMatrices(manager, listing.system, b);
    sspCloseSubgroup(c);
  }
}

}  // namespace ssm
