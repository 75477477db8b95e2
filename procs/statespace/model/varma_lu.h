// LU factorisation with partial pivoting and the inverse from it, on a row-major matrix with a
// leading dimension: the column-oriented elimination of LINPACK's dgefa and dgedi. The VARMA
// block solves its stationary covariance equation with them and keeps the inverse.
#pragma once

#include <cstdint>

namespace ssm {

// Factors the order-n matrix a (element (i, j) at a[i * ld + j]) in place: the upper factor on
// and above the diagonal, the negated multipliers below it. pivots[j] is the row swapped with
// row j at step j (pivots[n - 1] = n - 1). A pivot of magnitude at most `tolerance` (or not a
// number) leaves its column unreduced and is counted. Returns the number of such columns:
// 0 is success, and only then is the factorisation usable by sspLuInverse.
int32_t sspLuFactor(int32_t n, int32_t ld, double tolerance, double* a, int32_t* pivots);

// Replaces the factors of a successful sspLuFactor by the inverse of the original matrix.
// `work` holds n doubles.
void sspLuInverse(int32_t n, int32_t ld, double* a, const int32_t* pivots, double* work);

}  // namespace ssm
