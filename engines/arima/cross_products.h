// Cross products of the derivative columns and the residuals of one Gauss-Newton iteration of
// the ARIMA fit, over the valid positions. Each product is summed in position order, so the
// result does not depend on how the pairs are grouped.
#pragma once

#include <cstdint>

// Doubles of scratch armCrossProducts needs for k derivative columns.
inline int64_t armCrossProductsWorkDoubles(int32_t k) { return int64_t{k} + 1; }

// columns: e (column 0), then the derivative columns D_1..D_k, each n long. packed receives
// the lower triangle of the (k + 1)-square matrix of D_1..D_k, e (e last), row by row. Positions
// that the mask marks not valid, or where either value is missing, are left out. A product
// that would overflow its running sum pins the entry at the largest double with the sum's sign.
// work: armCrossProductsWorkDoubles(k) doubles.
void armCrossProducts(const double* columns, int32_t n, int32_t k, const uint8_t* mask,
                      double* work, double* packed);
