// The coding matrices of the orthogonal CLASS codings and the coded columns of one level. An
// orthogonal coding takes the rows of its plain coding, centres each column, orthonormalises the
// columns by modified Gram-Schmidt and scales them to squared length n, so every column sums to
// 0 and the columns are mutually orthogonal.
#include "procs/limdep/levels/class_coding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "runtime/numeric_limits.h"
#include "statespace/orthonormal_basis.h"

namespace {

constexpr double kColumnScaleFloor = kRtSqrtSmallestRounded;  // smaller columns count as zero
constexpr double kDependentTolerance = 1.110223024625157e-13;

int64_t packedIndex(int64_t row, int64_t column) { return row * (row + 1) / 2 + column; }

bool hasCodingMatrix(int32_t kind) {
  return kind == kCodingOrthDeviation || kind == kCodingOrthReference ||
         kind == kCodingOrthPolynomial || kind == kCodingOrthStep ||
         kind == kCodingOrthBalancedStep;
}

bool isDirectCoding(int32_t kind) {
  return kind == kCodingDeviation || kind == kCodingReference || kind == kCodingPolynomial ||
         kind == kCodingStep || kind == kCodingBalancedStep;
}

// Row i of the plain coding behind an orthogonal kind, written into `row` (n - 1 entries, zero
// on entry).
void fillPlainRow(const ClassLevelList& v, int32_t i, double* row) {
  const int32_t n = v.levelCount;
  const int32_t r = v.referenceCode;
  const int32_t columns = n - 1;
  switch (v.codingKind) {
    case kCodingOrthDeviation:
    case kCodingOrthReference:
      if (i < r) {
        row[i] = 1;
      } else if (i > r) {
        row[i - 1] = 1;
      } else if (v.codingKind == kCodingOrthDeviation) {
        std::fill(row, row + columns, -1.0);
      }
      break;
    case kCodingOrthPolynomial: {
      const double h = (n - 1) / 2.0;
      const double x = v.numeric ? v.rawValues[i].number : (i - h) / h;
      if (x == 0) break;
      double power = 1;
      for (int32_t j = 0; j < columns; ++j) row[j] = power *= x;
      break;
    }
    case kCodingOrthStep:
      std::fill(row, row + std::min(i, columns), 1.0);
      break;
    case kCodingOrthBalancedStep: {
      const double e = std::sqrt(1.5 * n / (static_cast<double>(n) * n - 1));
      for (int32_t j = 0; j < columns; ++j) row[j] = j < i ? e : -e;
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool effCodingMatrixFits(int64_t levelCount) {
  return 8 * levelCount * (levelCount - 1) <= 2147483647;
}

double ldvColumnNorm(int64_t n, int64_t p, const double* column) {
  return ssnScaledLength(column, p, n);
}

int32_t ldvOrthonormalizeColumns(int64_t n, int64_t p, const double* data, double* work,
                                 double* factor) {
  if (p <= 0) return 0;
  // Scale each column to unit length first, so that the tolerance below is relative: s_i.
  const auto scaleOf = [&](int64_t i) {
    const double s = ldvColumnNorm(n, p, data + i);
    return s > kColumnScaleFloor ? s : 0.0;
  };
  for (int64_t i = 0; i < p; ++i) {
    const double s = scaleOf(i);
    for (int64_t row = 0; row < n; ++row) work[row * p + i] = s > 0 ? data[row * p + i] / s : 0.0;
  }
  const SsnOrthonormalOptions options{.length = static_cast<int32_t>(n),
                                      .entryStride = p,
                                      .vectorStride = 1,
                                      .passes = 1,
                                      .rule = SsnDependenceRule::kLengthAbove,
                                      .tolerance = kDependentTolerance,
                                      .measure = SsnLengthMeasure::kScaled};
  const auto kept = std::make_unique<bool[]>(static_cast<size_t>(p));
  const int32_t rank =
      ssnOrthonormalBasis(options, static_cast<int32_t>(p), work, kept.get(), factor);
  // The scaled columns' triangle times the scales: row j of L is s_j times row j of the
  // scaled columns' one, with 0 in the column of a dependent column.
  for (int64_t j = 0; j < p; ++j) {
    const double s = scaleOf(j);
    for (int64_t i = 0; i <= j; ++i)
      factor[packedIndex(j, i)] = kept[i] ? factor[packedIndex(j, i)] * s : 0.0;
  }
  return static_cast<int32_t>(p) - rank;
}

int32_t effBuildCodingMatrix(HostPool* pool, const LevelMessageSink* messages, ClassLevelList* v) {
  v->codingMatrix = nullptr;
  const int32_t kind = v->codingKind;
  const int64_t n = v->levelCount;
  if (isDirectCoding(kind) || n < 2) return 0;
  if (!hasCodingMatrix(kind)) {
    // No rows are defined for this kind: its columns would all be 0, a design that only looks
    // estimable. Refuse it instead of building a silent zero block.
    effIssueLevelMessage(messages, limdep::kLevelMsgCodingGivesNoColumns, v->name, v->nameLength);
    return kLevelStatusDesignError;
  }
  if (!effCodingMatrixFits(n)) {
    effIssueLevelMessage(messages, limdep::kLevelMsgCodingMatrixTooLarge, v->name, v->nameLength);
    return kLevelStatusResourceFailure;
  }
  const int64_t p = n - 1;
  auto* matrix = static_cast<double*>(pool->allocate(pool, 8 * n * p, kPoolZeroFill));
  auto* work = static_cast<double*>(pool->allocate(pool, 8 * n * p, kPoolZeroFill));
  auto* factor = static_cast<double*>(pool->allocate(pool, 8 * (p * (p + 1) / 2), kPoolZeroFill));
  if (matrix == nullptr || work == nullptr || factor == nullptr) {
    for (void* block :
         {static_cast<void*>(matrix), static_cast<void*>(work), static_cast<void*>(factor)})
      if (block != nullptr) pool->free(pool, block);
    return kLevelStatusNoMemory;
  }
  for (int32_t i = 0; i < n; ++i) fillPlainRow(*v, i, matrix + i * p);
  for (int64_t j = 0; j < p; ++j) {
    double mean = 0;
    for (int64_t i = 0; i < n; ++i) mean += matrix[i * p + j];
    mean /= static_cast<double>(n);
    for (int64_t i = 0; i < n; ++i) matrix[i * p + j] -= mean;
  }
  ldvOrthonormalizeColumns(n, p, matrix, work, factor);
  const double scale = std::sqrt(static_cast<double>(n));
  for (int64_t k = 0; k < n * p; ++k) matrix[k] = scale * work[k];
  pool->free(pool, work);
  pool->free(pool, factor);
  v->codingMatrix = matrix;
  return 0;
}

void effCodeClassLevel(const ClassLevelList& v, double* destination, int32_t level, int32_t n,
                       double value) {
  if (n <= 0) return;
  std::fill(destination, destination + n, 0.0);
  if (level < 0 || level >= v.levelCount) return;
  const int32_t r = v.referenceCode;
  switch (v.codingKind) {
    case kCodingDeviation:
    case kCodingReference:
      if (level < r) {
        if (level < n) destination[level] = value;
      } else if (level > r) {
        if (level - 1 < n) destination[level - 1] = value;
      } else if (v.codingKind == kCodingDeviation) {
        std::fill(destination, destination + n, -value);
      }
      return;
    case kCodingPolynomial: {
      const double x = v.numeric ? v.rawValues[level].number : level + 1.0;
      if (x == 0) return;
      double power = 1;
      for (int32_t j = 0; j < n; ++j) destination[j] = value * (power *= x);
      return;
    }
    case kCodingStep:
      std::fill(destination, destination + std::min(level, n), value);
      return;
    case kCodingBalancedStep: {
      const double m = n + 1.0;
      const double b = value * std::sqrt(1.5 * m / (m * m - 1));
      for (int32_t j = 0; j < n; ++j) destination[j] = j < level ? b : -b;
      return;
    }
    default: {
      if (v.codingMatrix == nullptr) return;
      const int32_t columns = std::min(n, v.levelCount - 1);
      const double* row = v.codingMatrix + static_cast<int64_t>(level) * (v.levelCount - 1);
      for (int32_t j = 0; j < columns; ++j) destination[j] = value * row[j];
      return;
    }
  }
}
