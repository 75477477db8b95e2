// TYPE=VARMA of a STATE: a VAR(1) or VARMA(1,1) block with full, diagonal or identity
// coefficient matrices, its transition and the work it needs for the stationary covariance.
#include <algorithm>

#include "procs/statespace/statements/option_slots.h"
#include "procs/statespace/handlers/state_statement.h"
#include "procs/statespace/handlers/state_statement_parts.h"
#include "procs/statespace/model/model_size.h"
#include "runtime/memory_headroom.h"

namespace ssm {

// Sizes a record for the strict lower triangle of an m x m matrix. For m = 3 the row numbers are 0
// and 1, lowerCount is 3 and values holds the full 9 elements. The product is formed in 64 bits
// before it is halved and narrowed.
void sspInitLowerPattern(SspLowerPattern& pattern, int32_t m, SspStepAlloc& arena) {
  pattern.order = m;
  pattern.orderLess1 = m - 1;
  pattern.rowNumbers = arena.make<int32_t>(m - 1);
  for (int32_t i = 0; i < m - 1; ++i) pattern.rowNumbers[i] = i;
  pattern.lowerCount = static_cast<int32_t>(static_cast<int64_t>(m) * (m - 1) / 2);
  pattern.values = arena.make<double>(static_cast<int64_t>(m) * m);
}

namespace state_parts {

// On entry d.width is the number of series; on success it is replaced by the state width, so a
// second call on the same declaration would double a VARMA(1,1) block again. Gives 1, with d
// untouched, when both matrices are identity, else 0.
int32_t readVarma(ProcHost* host, const ProcStatement& statement, SspStepAlloc& arena,
                  SspStateDecl& d, const SspSlotItems& arItems, const SspSlotItems& maItems) {
  const int32_t w = d.width;
  SspVarmaSpec& v = *arena.make<SspVarmaSpec>();
  v.seriesCount = w;
  v.diffuse = sspFlag(statement, kFlagVarmaDiffuse) ? 1 : 0;
  v.p = static_cast<int32_t>(sspSlotNumber(statement, kSlotVarmaP, 0));
  v.showAll = sspFlag(statement, kFlagShowAll) ? 1 : 0;
  int64_t arCount = 0, maCount = 0;
  if (v.p == 1) {
    v.arIdentity = sspFlag(statement, kFlagArIdentity) ? 1 : 0;
    // Identity implies diagonal, so later tests of arDiagonal cover both. Numbers given beside an
    // identity matrix are not counted and so are ignored.
    v.arDiagonal = sspFlag(statement, kFlagArDiagonal) || v.arIdentity ? 1 : 0;
    if (v.arIdentity == 0) arCount = static_cast<int64_t>(arItems.numbers.size());
  }
  v.q = static_cast<int32_t>(sspSlotNumber(statement, kSlotVarmaQ, 0));
  if (v.q == 1) {
    v.maIdentity = sspFlag(statement, kFlagMaIdentity) ? 1 : 0;
    v.maDiagonal = sspFlag(statement, kFlagMaDiagonal) || v.maIdentity ? 1 : 0;
    if (v.maIdentity == 0) maCount = static_cast<int64_t>(maItems.numbers.size());
  }
  if (v.arIdentity != 0 && v.maIdentity != 0) return 1;

  // A moving-average part doubles the state: 3 series give width 3 with q = 0 and width 6 with q =
  // 1.
  const int32_t width = v.q == 0 ? w : 2 * w;
  // A 1 x 1 matrix is diagonal, so it takes the one-value path and needs no triangle patterns.
  if (w == 1) {
    v.arDiagonal = 1;
    v.maDiagonal = 1;
  }
  // An identity transition has unit roots and hence no stationary covariance, so the block is
  // diffuse whatever the option says. This must precede diffuseCount and the Kronecker test.
  if (v.arIdentity != 0) v.diffuse = 1;
  v.width = width;
  d.width = width;
  d.wColumns = 0;
  d.diffuseCount = v.diffuse != 0 ? width : 0;
  v.diffuseCount = d.diffuseCount;

  v.pureDiagonalAr = v.q == 0 && v.p == 1 && v.arDiagonal != 0 ? 1 : 0;
  // The arrays of order w^4 below, checked together before either is made. A matrix is known
  // when it is diagonal or all its w x w values are given.
  const int64_t full = static_cast<int64_t>(w) * w;
  // These two tests must agree with arKnown and maKnown below, or the memory check would cover
  // other arrays than those made.
  const bool arWillBeKnown = v.p == 1 && (v.arDiagonal != 0 || arCount == full);
  const bool maWillBeKnown = v.q == 1 && (v.maDiagonal != 0 || maCount == full);
  SspVarmaArrays arrays;
  arrays.seriesCount = w;
  arrays.width = width;
  arrays.kronecker = v.diffuse == 0 && v.p == 1 && v.pureDiagonalAr == 0;
  // With q = 0 the MA side never counts as known, so a VAR(1) gets the stationary arrays even when
  // its AR matrix is given.
  arrays.stationary = !(arWillBeKnown && maWillBeKnown);
  sspCheckVarmaMemory(host, d, arrays, rtMemoryHeadroomBytes());
  if (arrays.kronecker) {
    // Width 6 gives 36 integers and 36 x 36 = 1296 doubles.
    const int64_t squared = static_cast<int64_t>(width) * width;
    v.kroneckerWorkIntegers = arena.make<int32_t>(squared);
    v.kroneckerWorkDoubles = arena.make<double>(squared * squared);
  }

  const auto coefficientMatrix = [&](int32_t order, int32_t diagonal, int32_t identity,
                                     const SspSlotItems& items, int64_t count, double** values,
                                     int32_t* given, double** work, SspLowerPattern** pattern,
                                     SspLowerPattern** pattern2) {
    if (order != 1) return;
    if (diagonal != 0) {
      *values = arena.make<double>(w);
      if (identity != 0) {
        std::fill_n(*values, w, 1.0);
      } else if (count == w) {
        std::copy_n(items.numbers.data(), w, *values);
        *given = 1;
      }
      return;
    }
    *pattern = arena.make<SspLowerPattern>();
    *pattern2 = arena.make<SspLowerPattern>();
    sspInitLowerPattern(**pattern, w, arena);
    sspInitLowerPattern(**pattern2, w, arena);
    *work = arena.make<double>(w);
    const int64_t full = static_cast<int64_t>(w) * w;
    *values = arena.make<double>(full);
    // Only a complete list is taken; any other length leaves the matrix not given.
    if (count == full) {
      std::copy_n(items.numbers.data(), full, *values);
      *given = 1;
    }
  };
  coefficientMatrix(v.p, v.arDiagonal, v.arIdentity, arItems, arCount, &v.arValues,
                    &v.arValuesGiven, &v.arWork, &v.arPattern, &v.arPattern2);
  coefficientMatrix(v.q, v.maDiagonal, v.maIdentity, maItems, maCount, &v.maValues,
                    &v.maValuesGiven, &v.maWork, &v.maPattern, &v.maPattern2);

  const bool arKnown = v.p == 1 && (v.arDiagonal != 0 || v.arValuesGiven != 0);
  const bool maKnown = v.q == 1 && (v.maDiagonal != 0 || v.maValuesGiven != 0);
  if (!(arKnown && maKnown)) {
    const int64_t squared = static_cast<int64_t>(w) * w;
    // For w = 3, squared is 9: 45 doubles for a packed triangle and 81 for the work array.
    v.stationaryCovariance = arena.make<double>(squared * (squared + 1) / 2);
    v.stationaryWork = arena.make<double>(squared * squared);
  }

  if (v.q == 0) {
    // The transition shares the AR storage here, so a change to one shows in the other. With a
    // diagonal AR it holds w values, not w x w.
    v.transition = v.arValues;
  } else {
    v.transition = arena.make<double>(static_cast<int64_t>(width) * width);
    // Puts the identity in the upper right block: for w = 2 and width 4, elements 2 and 7 are set.
    for (int32_t i = 0; i < w; ++i) v.transition[static_cast<int64_t>(i) * width + w + i] = 1.0;
    // Identity is tested apart because it fills arValues without setting arValuesGiven. The AR
    // matrix goes in the lower right block: with w = 2, row 1 and column 0 land on element 14.
    if (v.p == 1 && (v.arValuesGiven != 0 || v.arIdentity != 0)) {
      for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < w; ++j) {
          const double value = v.arDiagonal != 0 ? (i == j ? v.arValues[i] : 0.0)
                                                 : v.arValues[static_cast<int64_t>(i) * w + j];
          v.transition[static_cast<int64_t>(w + i) * width + w + j] = value;
        }
    }
  }

  v.subKind = sspVarmaSubKindOf(v);

  d.varma = &v;
  d.kind = kSspStateVarma;
  return 0;
}

}  // namespace state_parts

}  // namespace ssm
