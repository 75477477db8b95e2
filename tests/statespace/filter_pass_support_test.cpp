// The value counts of an observation layout: the p_t of its time points summed, by hand. The
// three outer-product terms in one pass: each element the sums of the three terms added in turn
// (the element-wise formula, a term left out where its scale alpha u_i is zero), to the bit.
#include "statespace/filter_pass_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/same_bits.h"

namespace {

TEST(ValueCountTest, SumsTheSeriesCountsOfTheFirstTimePoints) {
  FilterObsLayout constant{};
  constant.n = 4;
  constant.h = 2;
  constant.constantCount = 3;
  const int32_t counts[6] = {1, 0, 2, 3, 1, 1};
  FilterObsLayout varying = constant;
  varying.varyingCounts = 1;
  varying.counts = counts;
  const struct {
    const FilterObsLayout* layout;
    int64_t times, values;
  } cases[] = {{&constant, 0, 0},  {&constant, 4, 12}, {&constant, 6, 18},
               {&constant, 9, 18}, {&constant, -1, 0}, {&varying, 3, 3},
               {&varying, 4, 6},   {&varying, 6, 8},   {&varying, 7, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(ssnValueCount(c.layout, c.times), c.values)
        << c.times << " " << c.layout->varyingCounts;
}

// Rows with all three scales nonzero, with one or two of them zero (a zero of u or a -0, whose
// term is left out and so cannot turn a -0 of M into +0), and with a NaN or an infinity in u
// or v, which the terms carry into M; M holds zeros of both signs.
TEST(AddOutersTest, EachElementTakesTheThreeTermsInTurn) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const int32_t columns : {1, 3, 13}) {
    const int32_t rows = 9;
    std::vector<double> u0(rows), u1(rows), u2(rows), v0(columns), v1(columns), v2(columns);
    for (int32_t i = 0; i < rows; ++i) {
      u0[i] = i == 2 ? 0.0 : i == 5 ? -0.0 : std::sin(1.0 + i) * 3.0;
      u1[i] = i == 3 || i == 5 ? 0.0 : i == 7 ? inf : std::cos(0.5 * i) * 1e-3;
      u2[i] = i == 4 ? -0.0 : 1.0 + 0.125 * i;
    }
    for (int32_t j = 0; j < columns; ++j) {
      v0[j] = std::cos(2.0 + j) * 7.0;
      v1[j] = j == 1 ? nan : 0.3 * j - 1.0;
      v2[j] = j == 2 ? -0.0 : std::sin(0.7 * j) * 1e5;
    }
    std::vector<double> M(static_cast<size_t>(rows) * columns);
    for (size_t k = 0; k < M.size(); ++k) M[k] = k % 4 == 1 ? -0.0 : k % 4 == 3 ? 0.0 : 0.01 * k;
    const std::vector<double> before = M;
    const double alpha[3] = {0.75, -2.0, 1e-2};
    ssn_detail::addOuters(M.data(), rows, columns,
                          {{alpha[0], u0.data(), v0.data()},
                           {alpha[1], u1.data(), v1.data()},
                           {alpha[2], u2.data(), v2.data()}});
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t j = 0; j < columns; ++j) {
        double want = before[static_cast<size_t>(i) * columns + j];
        const double* u[3] = {u0.data(), u1.data(), u2.data()};
        const double* v[3] = {v0.data(), v1.data(), v2.data()};
        for (int32_t t = 0; t < 3; ++t) {
          const double scale = alpha[t] * u[t][i];
          if (scale != 0.0) want = want + scale * v[t][j];
        }
        EXPECT_TRUE(sameBits(M[static_cast<size_t>(i) * columns + j], want))
            << columns << " " << i << " " << j;
      }
  }
}

// The outer-product update written from another matrix: a row whose scale alpha u_i is zero (of
// either sign) is the input row as it stands, -0s included, and every other element is
// in + scale v_j, infinities and NaNs carried; whatever the output held before (NaNs here).
TEST(AddOuterFromTest, EachRowIsTheInputRowOrItsUpdate) {
  const double inf = std::numeric_limits<double>::infinity();
  const int32_t rows = 6;
  const int32_t columns = 5;
  const double u[rows] = {1.5, 0.0, -0.0, -2.25, inf, 1e-3};
  const double v[columns] = {0.5, -0.0, std::numeric_limits<double>::quiet_NaN(), 3.0, -1e4};
  std::vector<double> in(static_cast<size_t>(rows) * columns);
  for (size_t k = 0; k < in.size(); ++k) in[k] = k % 3 == 1 ? -0.0 : std::cos(0.4 * k) * 10.0;
  std::vector<double> out(in.size(), std::numeric_limits<double>::quiet_NaN());
  const double alpha = -0.625;
  ssn_detail::addOuterFrom(out.data(), in.data(), rows, columns, alpha, u, v);
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < columns; ++j) {
      const size_t k = static_cast<size_t>(i) * columns + j;
      const double scale = alpha * u[i];
      EXPECT_TRUE(sameBits(out[k], scale == 0.0 ? in[k] : in[k] + scale * v[j])) << i << " " << j;
    }
}

}  // namespace
