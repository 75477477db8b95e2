// The block-diagonal sandwich T P T' (and T' P T) against the dense product: blocks of two and
// of one state in several orders, written or added to what the output holds. The elements off
// the diagonal blocks are also the very values of their one-at-a-time formula
// (m0 = t0 p00 + t1 p10, ..., out = m0 u0 + m1 u1), whatever registers compute them: the
// filter's numbers do not depend on how the kernel is vectorized, nor on whether it forms one
// matrix's sandwich or several in one pass. So are the elements of the diagonal blocks, by their
// own formula, and the signs of zeros: P and T hold -0 and +0 entries, which the formulas carry
// through IEEE arithmetic as the kernel must; so are an infinity's and a NaN's products. The
// sandwich added onto another matrix gives the bits of the one added into a copy of it.
#include "engines/ucm/block_products.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "interval/packed_index.h"
#include "support/same_bits.h"

namespace {

// T as diagonal blocks of the given sizes with entries of its own per block (one of them zero
// in a block of two, a rotation-like block otherwise), P a symmetric matrix with entries of
// both signs and several sizes, with zeros of both signs; a -0 entry in some blocks of T.
struct Case {
  std::vector<int32_t> sizes;
  int32_t transposed;
  int32_t accumulate;
  bool nonFinite = false;  // P holds an infinity and a NaN (compared to the bit only)
};

TEST(UcmBlockSandwich, MatchesTheDenseProduct) {
  const Case cases[] = {
      {{2, 2, 2, 2, 2, 2, 1}, 0, 0},
      {{2, 2, 2, 2, 2, 2, 1}, 1, 0},
      {{2, 2, 2, 2, 2, 2, 1}, 0, 1},
      {{2, 2, 2, 2, 2, 2, 1}, 1, 1},
      {{1, 2, 1, 1, 2}, 0, 0},
      {{1, 2, 1, 1, 2}, 1, 1},
      {{2}, 0, 0},
      {{1}, 1, 1},
      // More blocks than the kernel keeps on its stack.
      {std::vector<int32_t>(40, 2), 0, 0},
      {{1, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2,
        1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 1, 2},
       0,
       1},
      // An infinity and a NaN in P, in a diagonal block and off it: their products and sums
      // propagate as the formulas' do.
      {{2, 2, 2, 2, 2, 2, 1}, 0, 0, true},
      {{2, 2, 2, 2, 2, 2, 1}, 1, 1, true},
      {{1, 2, 1, 1, 2}, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "blocks " << c.sizes.size() << " transposed " << c.transposed
                                    << " accumulate " << c.accumulate);
    int32_t n = 0;
    for (int32_t s : c.sizes) n += s;
    const auto count = static_cast<int32_t>(c.sizes.size());
    std::vector<SparseEntry> entries(4 * count);
    std::vector<UcmTransitionBlock> blocks(count);
    std::vector<double> T(int64_t{n} * n, 0.0);
    int32_t first = 0;
    for (int32_t b = 0; b < count; ++b) {
      UcmTransitionBlock& block = blocks[b];
      block = UcmTransitionBlock{first, c.sizes[b], {nullptr, nullptr, nullptr, nullptr}};
      for (int32_t e = 0; e < c.sizes[b] * c.sizes[b]; ++e) {
        const int32_t r = e / c.sizes[b];
        const int32_t col = e % c.sizes[b];
        if (c.sizes[b] == 2 && b % 3 == 1 && e == 2) continue;  // a zero entry (a slope row)
        const double v =
            b % 4 == 2 && e == 1 ? -0.0 : std::cos(0.7 * b + 1.3 * e) * (1.0 + 0.25 * e);
        entries[4 * b + 2 * r + col] = SparseEntry{first + col, v};
        block.entry[2 * r + col] = &entries[4 * b + 2 * r + col];
        T[int64_t{first + r} * n + first + col] = v;
      }
      first += c.sizes[b];
    }
    std::vector<double> values(4 * count);
    ucmBlockValues(blocks.data(), count, values.data());
    const int64_t packed = int64_t{n} * (n + 1) / 2;
    std::vector<double> P(packed);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j <= i; ++j)
        P[ivlPackedIndex(i, j)] =
            (i + 2 * j) % 7 == 3 ? -0.0
            : (i + j) % 11 == 5  ? 0.0
                                : std::sin(1.0 + 0.37 * i + 0.91 * j) * std::pow(10.0, (i - j) % 3);
    if (c.nonFinite) {
      P[ivlPackedIndex(3, 2)] = std::numeric_limits<double>::infinity();
      P[ivlPackedIndex(n - 1, 1)] = std::numeric_limits<double>::quiet_NaN();
      P[ivlPackedIndex(4, 4)] = -std::numeric_limits<double>::infinity();
    }
    std::vector<double> before(packed);
    for (int64_t k = 0; k < packed; ++k) before[k] = k % 5 == 2 ? -0.0 : 0.5 - 0.01 * k;
    std::vector<double> out = before;
    ucmBlockSandwich(blocks.data(), count, c.transposed, P.data(), out.data(), c.accumulate,
                     values.data());
    // The dense product A P A' with A = T or T'.
    auto a = [&](int32_t i, int32_t k) {
      return c.transposed ? T[int64_t{k} * n + i] : T[int64_t{i} * n + k];
    };
    auto p = [&](int32_t i, int32_t j) {
      return i >= j ? P[ivlPackedIndex(i, j)] : P[ivlPackedIndex(j, i)];
    };
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j <= i; ++j) {
        double dense = 0.0;
        double size = 0.0;
        for (int32_t k = 0; k < n; ++k)
          for (int32_t l = 0; l < n; ++l) {
            dense += a(i, k) * p(k, l) * a(j, l);
            size += std::fabs(a(i, k) * p(k, l) * a(j, l));
          }
        if (c.accumulate) dense += before[ivlPackedIndex(i, j)];
        if (c.nonFinite) continue;
        EXPECT_NEAR(out[ivlPackedIndex(i, j)], dense, 1e-14 * (size + 1.0)) << i << " " << j;
      }
    // Every pair of blocks I > J: the one-at-a-time formula (a block of one state with zeros for
    // its missing row or column), to the bit.
    int32_t startI = 0;
    for (int32_t I = 0; I < count; ++I) {
      int32_t startJ = 0;
      for (int32_t J = 0; J < I; ++J) {
        const int32_t sizeI = c.sizes[I];
        const int32_t sizeJ = c.sizes[J];
        const double* s = &values[4 * I];
        const double* u = &values[4 * J];
        const double t[4] = {s[0], s[c.transposed ? 2 : 1], s[c.transposed ? 1 : 2], s[3]};
        const double w[4] = {u[0], u[c.transposed ? 2 : 1], u[c.transposed ? 1 : 2], u[3]};
        const double p00 = p(startI, startJ);
        const double p01 = sizeJ == 2 ? p(startI, startJ + 1) : 0.0;
        const double p10 = sizeI == 2 ? p(startI + 1, startJ) : 0.0;
        const double p11 = sizeI == 2 && sizeJ == 2 ? p(startI + 1, startJ + 1) : 0.0;
        const double m[4] = {t[0] * p00 + t[1] * p10, t[0] * p01 + t[1] * p11,
                             t[2] * p00 + t[3] * p10, t[2] * p01 + t[3] * p11};
        for (int32_t r = 0; r < sizeI; ++r)
          for (int32_t q = 0; q < sizeJ; ++q) {
            double v = m[2 * r] * w[2 * q] + m[2 * r + 1] * w[2 * q + 1];
            const int64_t at = ivlPackedIndex(startI + r, startJ + q);
            if (c.accumulate) v = before[at] + v;
            EXPECT_TRUE(sameBits(out[at], v)) << I << " " << J << " " << r << " " << q;
          }
        startJ += sizeJ;
      }
      // The diagonal block: m = T_I P_II by rows, its lower triangle m T_I'.
      const double* s = &values[4 * I];
      const double t[4] = {s[0], s[c.transposed ? 2 : 1], s[c.transposed ? 1 : 2], s[3]};
      const bool two = c.sizes[I] == 2;
      const double p00 = p(startI, startI);
      const double p10 = two ? p(startI + 1, startI) : 0.0;
      const double p11 = two ? p(startI + 1, startI + 1) : 0.0;
      const double m0 = t[0] * p00 + t[1] * p10;
      const double m1 = t[0] * p10 + t[1] * p11;
      const double m2 = t[2] * p00 + t[3] * p10;
      const double m3 = t[2] * p10 + t[3] * p11;
      const auto expectAt = [&](int32_t r, int32_t q, double v) {
        const int64_t at = ivlPackedIndex(startI + r, startI + q);
        if (c.accumulate) v = before[at] + v;
        EXPECT_TRUE(sameBits(out[at], v)) << "diagonal " << I << " " << r << " " << q;
      };
      expectAt(0, 0, m0 * t[0] + m1 * t[1]);
      if (two) {
        expectAt(1, 0, m2 * t[0] + m3 * t[1]);
        expectAt(1, 1, m2 * t[2] + m3 * t[3]);
      }
      startI += c.sizes[I];
    }
    // In place (out is P): the same values.
    if (!c.accumulate) {
      std::vector<double> inPlace = P;
      ucmBlockSandwich(blocks.data(), count, c.transposed, inPlace.data(), inPlace.data(), 0,
                       values.data());
      for (int64_t k = 0; k < packed; ++k) EXPECT_TRUE(sameBits(inPlace[k], out[k])) << k;
    }
    // Several matrices in one pass (T P T' only): each the values of its own sandwich, to the
    // bit, the first that of P above.
    if (c.transposed) continue;
    // Onto another matrix (T P T' added to `before`, out holding NaNs first): the bits of the
    // sandwich accumulated into a copy of it, which the formulas above checked.
    if (c.accumulate) {
      std::vector<double> onto(packed, std::numeric_limits<double>::quiet_NaN());
      ucmBlockSandwichOnto(blocks.data(), count, P.data(), before.data(), onto.data(),
                           values.data());
      for (int64_t k = 0; k < packed; ++k) EXPECT_TRUE(sameBits(onto[k], out[k])) << k;
    }
    std::vector<double> Q(packed);
    for (int64_t k = 0; k < packed; ++k) Q[k] = std::cos(0.3 + 1.7 * k) * (k % 2 == 0 ? 1e3 : 1e-2);
    std::vector<double> alone = before;
    ucmBlockSandwich(blocks.data(), count, 0, Q.data(), alone.data(), c.accumulate, values.data());
    std::vector<double> withP = before;
    std::vector<double> withQ = before;
    const double* from[] = {P.data(), Q.data()};
    double* to[] = {withP.data(), withQ.data()};
    ucmBlockSandwiches(blocks.data(), count, from, to, 2, c.accumulate, values.data());
    for (int64_t k = 0; k < packed; ++k) {
      EXPECT_TRUE(sameBits(withP[k], out[k])) << k;
      EXPECT_TRUE(sameBits(withQ[k], alone[k])) << k;
    }
  }
}

}  // namespace
