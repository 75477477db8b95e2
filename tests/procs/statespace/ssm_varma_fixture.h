// A VARMA block record laid out by hand as the STATE handler and the assembly leave it: the
// coefficient storage, the orthogonal-factor records with their angle numbers, the transition
// (the AR storage itself without an MA part), the stationary-operator storage and the shape;
// the component parameter values hold the AR parameters first, then the MA parameters.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "ssm_test_arena.h"

namespace ssm_varma_test {

// Turns a few shape options into a ready block record for tests that call the VARMA routines
// directly. The options go to the VarmaBlock constructor, which fills the spec with pointers into
// the block's own arena and then sizes the work array. No coefficients or covariances are computed
// here: a test passes the spec, values and work to the transition routine first, then to the
// covariance or derivative routines. The layout depends on the options alone, so a test may
// replace the parameter values and reuse the block.
struct VarmaOptions {
  int32_t k = 2;
  int32_t p = 1;
  int32_t q = 0;
  int32_t arDiagonal = 0;
  int32_t maDiagonal = 0;
  int32_t arIdentity = 0;
  int32_t diffuse = 0;
  std::vector<double> arGiven;  // AR values given in the statement (none: estimated)
};

inline VarmaOptions options(int32_t k, int32_t p = 1, int32_t q = 0, int32_t arDiagonal = 0,
                            int32_t maDiagonal = 0, int32_t arIdentity = 0, int32_t diffuse = 0,
                            std::vector<double> arGiven = {}) {
  VarmaOptions o;
  o.k = k;
  o.p = p;
  o.q = q;
  o.arDiagonal = arDiagonal;
  o.maDiagonal = maDiagonal;
  o.arIdentity = arIdentity;
  o.diffuse = diffuse;
  o.arGiven = std::move(arGiven);
  return o;
}

struct VarmaBlock {
  ssm_test::TestArena arena;
  ssm::SspVarmaSpec spec{};
  std::vector<double> values;
  std::vector<double> work;

  VarmaBlock(const VarmaOptions& o, std::vector<double> parameterValues)
      : values(std::move(parameterValues)) {
    using ssm::SspLowerPattern;
    ssm::SspVarmaSpec& v = spec;
    const int32_t k = o.k;
    v.seriesCount = k;
    v.p = o.p;
    v.q = o.q;
    v.arIdentity = o.arIdentity;
    // An identity AR and a single series both count as diagonal, so their storage is k values and
    // no angle records.
    v.arDiagonal = o.arDiagonal != 0 || o.arIdentity != 0 || k == 1 ? 1 : 0;
    v.maDiagonal = o.maDiagonal != 0 || k == 1 ? 1 : 0;
    v.diffuse = o.diffuse != 0 || o.arIdentity != 0 ? 1 : 0;
    v.width = o.q == 1 ? 2 * k : k;
    v.diffuseCount = v.diffuse != 0 ? v.width : 0;
    v.pureDiagonalAr = v.q == 0 && v.p == 1 && v.arDiagonal != 0 ? 1 : 0;
    const int64_t e = v.width;
    // The operator I - T kron T has e * e rows: k = 2 with an MA part gives e = 4, hence 16
    // integers and 256 doubles.
    if (v.diffuse == 0 && v.p == 1 && v.pureDiagonalAr == 0) {
      v.kroneckerWorkIntegers = arena.make<int32_t>(e * e);
      v.kroneckerWorkDoubles = arena.make<double>(e * e * e * e);
    }
    int32_t next = 0;
    const auto side = [&](int32_t order, int32_t diagonal, double** matrix, double** factors,
                          SspLowerPattern** u, SspLowerPattern** w, int32_t* first) {
      *first = next;
      if (order != 1) return;
      *matrix = arena.make<double>(diagonal != 0 ? k : k * k);
      // For k = 3 and next = 0 the factors are parameters 0 to 2, the first record's angles start
      // at 3 and the second's at 6.
      if (diagonal == 0) {
        *factors = arena.make<double>(k);
        *u = pattern(next + k);
        *w = pattern(next + k + k * (k - 1) / 2);
      }
    };
    side(v.p, v.arDiagonal, &v.arValues, &v.arWork, &v.arPattern, &v.arPattern2, &v.arFirstParm);
    // The matrix must already be allocated by the AR call above.
    if (v.arIdentity != 0) std::fill_n(v.arValues, k, 1.0);
    if (!o.arGiven.empty()) {
      std::copy(o.arGiven.begin(), o.arGiven.end(), v.arValues);
      v.arValuesGiven = 1;
    }
    // The count depends on the given and identity flags, so it is taken after both are set; either
    // one leaves the MA parameters starting at 0.
    next += ssm::sspVarmaSideParmCount(v, 1);
    side(v.q, v.maDiagonal, &v.maValues, &v.maWork, &v.maPattern, &v.maPattern2, &v.maFirstParm);
    if (v.q == 0) {
      v.transition = v.arValues;
    } else {
      v.transition = arena.make<double>(e * e);
      // The identity sits in the upper right k x k block: for k = 2 at offsets 2 and 7.
      for (int32_t i = 0; i < k; ++i) v.transition[i * e + k + i] = 1.0;
      // A fixed AR matrix is placed here once, in the lower right block, with diagonal storage
      // expanded to k x k.
      if (v.arIdentity != 0 || v.arValuesGiven != 0)
        for (int32_t i = 0; i < k; ++i)
          for (int32_t j = 0; j < k; ++j)
            v.transition[(k + i) * e + k + j] =
                v.arDiagonal != 0 ? (i == j ? v.arValues[i] : 0.0) : v.arValues[i * k + j];
    }
    if (v.p == 0)
      v.subKind = v.q == 0 ? 0 : (v.maDiagonal != 0 ? 4 : 3);
    else if (v.q == 0)
      v.subKind = v.arDiagonal != 0 ? 2 : 1;
    else if (v.arDiagonal != 0)
      v.subKind = v.maDiagonal != 0 ? 8 : 6;
    else
      v.subKind = v.maDiagonal != 0 ? 7 : 5;
    work.assign(static_cast<size_t>(ssm::sspVarmaWorkDoubles(v)), 0.0);
  }
  // A copied spec would still point into the other block's arena.
  VarmaBlock(const VarmaBlock&) = delete;

  // An orthogonal-factor record of order k whose angles start at `firstAngle`.
  ssm::SspLowerPattern* pattern(int32_t firstAngle) {
    // Reads the series count from the spec, which must be set before the first record is made.
    const int32_t k = spec.seriesCount;
    ssm::SspLowerPattern* r = arena.make<ssm::SspLowerPattern>();
    r->order = k;
    r->orderLess1 = k - 1;
    r->lowerCount = k * (k - 1) / 2;
    r->values = arena.make<double>(static_cast<int64_t>(k) * k);
    r->firstAngle = firstAngle;
    return r;
  }
  int32_t k() const { return spec.seriesCount; }
  int32_t e() const { return spec.width; }
};

}  // namespace ssm_varma_test
