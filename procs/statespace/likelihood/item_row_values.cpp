// Values and variances of loading rows through the smoother's step outputs.
#include "procs/statespace/likelihood/item_row_values.h"

#include <algorithm>
#include <vector>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/pool_array.h"
#include "statespace/filter_records.h"
#include "statespace/smoother.h"

namespace ssm {
namespace {

// The tolerance of the estimability test of a loading row.
constexpr double kEstimableTolerance = kRtSqrtHalfEpsilonRounded;

// Doubles in a packed triangle of order n, and also the place where row n of one starts. The
// 64-bit parameter keeps the product from overflowing for a large n.
int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// The four work areas of sspLoadingRowValues, in this order within its work.
int64_t firstWorkSize(const SspItemStatePart& s) { return s.n + packedSize(s.n) + 1; }
// ssnStepOutputs' second work area: rows (k + rows) doubles, and at least k + rows.
int64_t secondWorkSize(const SspItemStatePart& s, int32_t rows) {
  // Widening rows first makes the whole product 64-bit. With rows 2 and k 3 this is 2 * 5 + 3 + 2
  // + 1 = 16.
  return int64_t{rows} * (s.k + rows) + s.k + rows + 1;
}

}  // namespace

int64_t sspLoadingRowWorkSize(const SspItemStatePart& s, int32_t rows) {
  // The last two parts are the outputs (rows values, then rows variances) and the scratch of the
  // negligibility test, at least one double. With n 2, k 1 and rows 3: 6 + 17 + 6 + 1 = 30.
  return firstWorkSize(s) + secondWorkSize(s, rows) + 2 * int64_t{rows} + std::max(s.k, 1);
}

void sspAddEvalRegressionTerms(const double* coefficients, const int32_t* columns, int32_t terms,
                               const double* regressionRows, int32_t k, int32_t rows,
                               int32_t perGroup, double* Gb, int32_t stride) {
  if (regressionRows == nullptr || k <= 0 || coefficients == nullptr || columns == nullptr ||
      Gb == nullptr)
    return;
  // A group size of 0 would keep group * m at 0 and the group loop would never end, so anything
  // below 1 counts as 1.
  const int32_t m = std::max(perGroup, 1);
  for (int32_t j = 0; j < terms; ++j) {
    const double u = coefficients[j];
    const int32_t column = columns[j];
    // Skipping a zero coefficient also keeps a missing regression value out of the row, since 0
    // times NaN is NaN. The column test keeps both the read and the write inside their rows.
    if (u == 0.0 || column < 0 || column >= k) continue;
    for (int32_t group = 0; group * m < rows; ++group) {
      // The last group may be short: 5 rows in groups of 2 end at 2, 4 and 5.
      const int32_t end = std::min(rows, (group + 1) * m);
      const double* found = nullptr;
      // A missing value is a NaN and so not equal to 0.
      for (int32_t r = group * m; r < end && found == nullptr; ++r)
        if (regressionRows[int64_t{r} * k + column] != 0.0)
          found = &regressionRows[int64_t{r} * k + column];
      if (found == nullptr) continue;
      // Rows of the group whose own value is 0 get the term too. With u 2 and column values 0 and
      // 3 in a group of two, both rows gain 6. The sum accumulates, so two terms on the same
      // column add up.
      for (int32_t r = group * m; r < end; ++r) Gb[int64_t{r} * stride + column] += u * *found;
    }
  }
}

void sspSignalValues(const SspItemStatePart& part, const SspSignalRows& rows, int64_t offset,
                     int32_t count, const SspItemValueArrays& out, const SspItemEstimability* test,
                     double* work) {
  if (count <= 0 || rows.observationRows == nullptr || part.x == nullptr || part.P == nullptr)
    return;
  // Z and X are moved to the first row here, so the offset handed on below places only the
  // outputs.
  const double* Z = rows.observationRows + (rows.rowsVary ? offset * part.n : 0);
  // Without design rows the augmented columns do not load the signal.
  std::vector<double> noDesign;
  const double* X = nullptr;
  if (part.k > 0 && rows.designRows != nullptr) {
    X = rows.designRows + offset * part.k;
  } else if (part.k > 0) {
    // With k above 0 the row routine reads k augmented values per row, so absent design rows need
    // real zeros. The vector is declared at function level because X points into it until that
    // call returns.
    noDesign.assign(static_cast<size_t>(int64_t{count} * part.k), 0.0);
    X = noDesign.data();
  }
  sspLoadingRowValues(part, Z, X, count, out, offset, test, work);
}

void sspStoreStateElement(const SspItemStatePart& part, int32_t e, int32_t t,
                          const SspItemValueArrays& out) {
  if (out.value == nullptr || out.variance == nullptr || part.x == nullptr || part.P == nullptr ||
      e < 0 || e >= part.n)
    return;
  out.value[t] = part.x[e];
  // Row e of the packed triangle starts at packedSize(e) and its diagonal is e places further: for
  // e 2 that is 3 + 2 = 5, the last of the six values of order 3.
  out.variance[t] = part.P[packedSize(e) + e];
}

bool sspFilteredValuesDue(const FilterStateRecord* record, bool collapsed, int32_t count) {
  // With 3 response values the record is due once series reaches 2; with a single value, series 0
  // is enough.
  return record != nullptr && collapsed && record->series >= count - 1;
}

bool sspEstimabilityStateProjector(const SmootherStoredState* stored,
                                   const SmootherCumulants* cumulants, int32_t n, int32_t k,
                                   const double* nullProjector, double* out, double* work) {
  // Without state elements there is nothing to project, so this succeeds with out untouched, even
  // when the stored records are null.
  if (n <= 0) return true;
  if (stored == nullptr || cumulants == nullptr || stored->A == nullptr || stored->P == nullptr ||
      cumulants->R == nullptr)
    return false;
  ssnPredictProduct(n, k, 1, stored->A, cumulants->R, stored->P, nullProjector, out, work);
  return true;
}

double* sspTakeItemScratch(SspItemScratch* scratch, int64_t doubles) {
  if (scratch == nullptr || scratch->pool == nullptr || doubles < 0) return nullptr;
  // A capacity of 100 asked for 120 grows to 200, while a request for 500 gets exactly 500.
  if (doubles > scratch->capacity) {
    // Doubling keeps the pool's share to a few times the largest need of the group.
    const int64_t capacity = std::max(doubles, 2 * scratch->capacity);
    double* grown = rtPoolArray<double>(scratch->pool, capacity);
    // A failed growth leaves data and capacity as they were, so a later, smaller request can still
    // be met from the old area.
    if (grown == nullptr) return nullptr;
    scratch->data = grown;
    scratch->capacity = capacity;
    return grown;
  }
  // The area still holds what its previous user left. Only the requested part is cleared; doubles
  // beyond it keep old contents.
  std::fill(scratch->data, scratch->data + doubles, 0.0);
  return scratch->data;
}

// Without a test a single ssnStepOutputs call forms all the rows. With one, each row is judged
// first and formed by its own call, so that a failing row can be set to missing without touching
// its neighbours.
void sspLoadingRowValues(const SspItemStatePart& s, const double* G, const double* Gb,
                         int32_t rows, const SspItemValueArrays& out, int64_t offset,
                         const SspItemEstimability* test, double* work) {
  if (rows <= 0 || out.value == nullptr || out.variance == nullptr) return;
  std::vector<double> own;
  if (work == nullptr) {
    own.assign(static_cast<size_t>(sspLoadingRowWorkSize(s, rows)), 0.0);
    work = own.data();
  }
  // The areas are laid end to end in the order that sspLoadingRowWorkSize adds them up; a change
  // of size or order has to be made in both places.
  double* const work1 = work;
  double* const work2 = work1 + firstWorkSize(s);
  double* const output = work2 + secondWorkSize(s, rows);
  double* const scratch = output + 2 * int64_t{rows};
  auto component = [&](const double* g, const double* gb, int32_t count) {
    return FilterComponent{s.n, s.k, count, 1, g, s.k > 0 ? gb : nullptr, nullptr, 0, nullptr};
  };
  if (test == nullptr) {
    const FilterComponent all = component(G, Gb, rows);
    ssnStepOutputs(&all, s.x, s.P, nullptr, s.betaHat, s.betaCovariance, s.cross, 0, work1, work2,
                   output);
    // The output holds all values before all variances: with 3 rows the variances are at 3 to 5.
    for (int32_t i = 0; i < rows; ++i) {
      out.value[offset + i] = output[i];
      out.variance[offset + i] = output[rows + i];
    }
    return;
  }
  for (int32_t i = 0; i < rows; ++i) {
    const double* g = G + int64_t{i} * s.n;
    const double* gb = s.k > 0 ? Gb + int64_t{i} * s.k : nullptr;
    // A missing loading is a NaN and compares unequal to 0, so such a row counts as augmented and
    // goes through the projector test.
    const bool augmented =
        gb != nullptr && std::any_of(gb, gb + s.k, [](double v) { return v != 0; });
    // The order of the conditions matters: ssnIsNegligible is reached only with a projector
    // present and at least one augmented column.
    const bool stateEstimable =
        test->stateProjector == nullptr || s.k < 1 ||
        ssnIsNegligible(g, test->stateProjector, s.n, s.k, kEstimableTolerance, scratch) != 0;
    const bool augmentedEstimable =
        !augmented || test->nullProjector == nullptr ||
        ssnIsNegligible(gb, test->nullProjector, s.k, s.k, kEstimableTolerance, scratch) != 0;
    if (!stateEstimable || !augmentedEstimable) {
      // The data do not determine this combination: a zero preset would read as an exact 0.
      out.value[offset + i] = out.variance[offset + i] = kRtMissing;
      continue;
    }
    // A one-row component leaves its value in output[0] and its variance in output[1], whatever
    // the number of rows asked for.
    const FilterComponent one = component(g, gb, 1);
    ssnStepOutputs(&one, s.x, s.P, nullptr, s.betaHat, s.betaCovariance, s.cross, 0, work1, work2,
                   output);
    out.value[offset + i] = output[0];
    out.variance[offset + i] = output[1];
  }
}

}  // namespace ssm
