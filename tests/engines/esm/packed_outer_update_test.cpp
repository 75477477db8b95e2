// The scaled outer-product update of a packed cross-product matrix (the weights' normal
// equations and the unit-root regressions): every element gets the BLAS's bits (a product and
// a sum each, checked against cblas_daxpy row by row; a BLAS that fuses the multiply-add
// rounds once, and there the short rows, which the checked loop updates, get the plain
// product and sum), an update that overflows still traps
// with the overflow code, and the caller's exception flags come back in both cases.
#include <cblas.h>
#include <fenv.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engines/esm/weight_estimation.h"
#include "host/blas_rounding.h"
#include "host/host_fixture.h"
#include "host/trap_handlers.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "statespace/fp_guard.h"
#include "statespace/vector_kernels.h"
#include "support/same_bits.h"

namespace {

class PackedOuterUpdateTest : public HostTest {
 protected:
  void TearDown() override {
    feclearexcept(FE_ALL_EXCEPT);
    HostTest::TearDown();
  }
};

// Rows of 1 to 20 elements, so both the short rows and the BLAS's blocked lengths are met.
TEST_F(PackedOuterUpdateTest, EveryElementHasTheBitsOfTheRowByRowBlasUpdate) {
  const int32_t n = 20;
  std::vector<double> v(n), packed(size_t(n) * (n + 1) / 2), blas;
  for (int32_t i = 0; i < n; ++i) v[size_t(i)] = std::sin(1.0 + i) * (i % 3 == 0 ? 1e3 : 0.37);
  for (size_t k = 0; k < packed.size(); ++k) packed[k] = std::cos(0.1 * double(k)) / 7.0;
  blas = packed;
  const double factor = 0.731;
  for (int32_t i = 0; i < n; ++i)
    cblas_daxpy(i + 1, factor * v[size_t(i)], v.data(), 1, blas.data() + ivlPackedIndex(i, 0), 1);
  const std::vector<double> before = packed;
  ASSERT_EQ(esmPackedScaledOuterUpdate(v.data(), n, factor, packed.data()), 1);
  const bool fused = blasFusesMultiplyAdd();
  for (int32_t i = 0; i < n; ++i) {
    const bool loop = fused && i + 1 < ssn_detail::kCheckedLoopLimit;
    for (int32_t j = 0; j <= i; ++j) {
      const size_t k = size_t(ivlPackedIndex(i, j));
      const double expected = loop ? before[k] + factor * v[size_t(i)] * v[size_t(j)] : blas[k];
      EXPECT_EQ(std::bit_cast<uint64_t>(packed[k]), std::bit_cast<uint64_t>(expected)) << k;
    }
  }
}

// The third row (three elements) overflows: 1e10 * 1e200 * 1e200.
TEST_F(PackedOuterUpdateTest, AnOverflowTrapsAndTheCallersFlagsComeBack) {
  const std::vector<double> v = {1.0, 1.0, 1e200};
  std::vector<double> packed(6, 1.0);
  feclearexcept(FE_ALL_EXCEPT);
  feraiseexcept(FE_INEXACT);
  HostJumpBuffer jump;
  EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [&] {
    esmPackedScaledOuterUpdate(v.data(), 3, 1e10, packed.data());
  }));
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
  // Without a trap frame that takes it, the update goes on with the IEEE result.
  std::vector<double> declined(6, 1.0);
  EXPECT_FALSE(rtRunGuarded(declineTrap, jump, [&] {
    esmPackedScaledOuterUpdate(v.data(), 3, 1e10, declined.data());
  }));
  EXPECT_TRUE(std::isinf(declined[ivlPackedIndex(2, 2)]));
  EXPECT_EQ(declined[ivlPackedIndex(1, 1)], 1.0 + 1e10);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
}

// The rows' form for a caller that keeps the flags once around its loop: over a run of rows
// (zeros of both signs, a row with a missing element, which adds nothing) the same bits as the
// update that keeps them itself, the same overflow trap, and the caller's flags back once the
// caller's scope ends.
TEST_F(PackedOuterUpdateTest, TheRowsFormGivesTheUpdatesBitsAndTraps) {
  const int32_t n = 5;
  std::vector<double> rows;
  for (int32_t r = 0; r < 12; ++r)
    for (int32_t i = 0; i < n; ++i)
      rows.push_back((r + i) % 4 == 1 ? (r % 2 == 0 ? 0.0 : -0.0)
                                      : std::cos(0.3 * r + 1.1 * i) * (i == 2 ? 1e4 : 0.7));
  rows[size_t(7 * n + 3)] = kRtMissing;
  std::vector<double> kept(size_t(n) * (n + 1) / 2, 0.0);
  std::vector<double> plain = kept;
  feclearexcept(FE_ALL_EXCEPT);
  feraiseexcept(FE_INVALID);
  {
    const FpFlagScope scope;
    for (int32_t r = 0; r < 12; ++r) {
      const double factor = r == 4 ? -0.25 : 1.0;
      EXPECT_EQ(esmPackedScaledOuterRows(rows.data() + r * n, n, factor, kept.data()),
                esmPackedScaledOuterUpdate(rows.data() + r * n, n, factor, plain.data()))
          << r;
    }
  }
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INVALID);
  for (size_t k = 0; k < kept.size(); ++k)
    EXPECT_TRUE(sameBits(kept[k], plain[k])) << k;
  const std::vector<double> v = {1.0, 1.0, 1e200};
  std::vector<double> packed(6, 1.0);
  HostJumpBuffer jump;
  EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [&] {
    const FpFlagScope scope;
    esmPackedScaledOuterRows(v.data(), 3, 1e10, packed.data());
  }));
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INVALID);
}

}  // namespace
