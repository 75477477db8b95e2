// A lag factor polynomial that owns its arrays, for tests that build factors as literals and
// hand the state-space routines FactorPolynomial views of them.
#pragma once

#include <cstdint>
#include <vector>

#include "statespace/arma_moments.h"

namespace test_support {

struct OwnedFactor {
  std::vector<int32_t> lags;
  std::vector<double> coefficients;
  FactorPolynomial view() {
    return {static_cast<int32_t>(lags.size()), lags.data(), coefficients.data()};
  }
};

inline std::vector<FactorPolynomial> views(std::vector<OwnedFactor>& factors) {
  std::vector<FactorPolynomial> out;
  for (OwnedFactor& f : factors) out.push_back(f.view());
  return out;
}

}  // namespace test_support
