// What the UCM engine tests share: a host with a pool for the records under test, arrays in
// that pool made from initializer lists, and small records of the component description.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engines/ucm/ucm_description.h"
#include "host/host_fixture.h"

namespace ucmtest {

// Every array and record handed out here lives in one pool that is created for each test and
// released in TearDown. Tests therefore free nothing themselves, and must not keep these pointers
// past the end of the test.
class PoolTest : public HostTest {
 public:
  // The base set-up has to come first because the pool is created from services_. A failed
  // assertion here skips the test body, but GoogleTest still runs TearDown.
  void SetUp() override {
    HostTest::SetUp();
    const char zeros[24] = {};
    pool_ = services_->createPool(services_, zeros, nullptr, "ucm-test");
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    // The pointer is still null when SetUp stopped early, so it is checked before the release. The
    // pool goes before the base class tears down the host it came from.
    if (pool_ != nullptr) pool_->release(pool_);
    HostTest::TearDown();
  }

  // Elements are assigned into raw pool memory and no destructor runs, so T should be a plain
  // record or number. An empty list still requests room for one element.
  template <typename T>
  T* array(std::initializer_list<T> values) {
    const size_t n = values.size() > 0 ? values.size() : 1;
    auto* out = static_cast<T*>(pool_->allocate(pool_, int64_t(n * sizeof(T)), kPoolZeroFill));
    std::copy(values.begin(), values.end(), out);
    return out;
  }
  int32_t* ints(std::initializer_list<int32_t> values) { return array(values); }
  double* doubles(std::initializer_list<double> values) { return array(values); }

  // Filters from (lags, coefficients) pairs.
  UvFilter* filters(
      std::initializer_list<std::pair<std::vector<int32_t>, std::vector<double>>> terms) {
    // The result is one contiguous array in list order. For {{{1, 2}, {0.5, 0.2}}} it holds one
    // filter with termCount 2, 16 bytes for lags and 24 for coefficients.
    auto* out = static_cast<UvFilter*>(
        pool_->allocate(pool_, int64_t(sizeof(UvFilter) * terms.size()), kPoolZeroFill));
    int32_t f = 0;
    for (const auto& [lags, coefficients] : terms) {
      UvFilter& filter = out[f++];
      filter.termCount = static_cast<int32_t>(lags.size());
      filter.lags = static_cast<int32_t*>(
          pool_->allocate(pool_, int64_t(4 * lags.size() + 8), kPoolZeroFill));
      // This buffer is sized by the number of lags, while the copy below is sized by the number of
      // coefficients, so both vectors of a pair must have the same length.
      filter.coefficients =
          static_cast<double*>(pool_->allocate(pool_, int64_t(8 * lags.size() + 8), kPoolZeroFill));
      std::memcpy(filter.lags, lags.data(), 4 * lags.size());
      std::memcpy(filter.coefficients, coefficients.data(), 8 * coefficients.size());
    }
    return out;
  }

  UvKnotList* knotLists(std::initializer_list<std::vector<int32_t>> lists) {
    auto* out = static_cast<UvKnotList*>(
        pool_->allocate(pool_, int64_t(sizeof(UvKnotList) * lists.size()), kPoolZeroFill));
    int32_t i = 0;
    for (const auto& list : lists) {
      out[i].nknots = static_cast<int32_t>(list.size());
      out[i].knots = static_cast<int32_t*>(
          pool_->allocate(pool_, int64_t(4 * list.size() + 8), kPoolZeroFill));
      // An empty vector may have a null data pointer, which memcpy must not be given. The list
      // then keeps nknots 0 and a small buffer of its own.
      if (!list.empty()) std::memcpy(out[i].knots, list.data(), 4 * list.size());
      ++i;
    }
    return out;
  }

  // Gives `ucm` one spline season of length 12, degree 3, knots at positions 4 and 8.
  UvSplineSeason& splineSeason(uv_ucm& ucm) {
    // The record belongs to the pool and ucm only points to it, replacing any spline season set
    // before. The returned reference lets a test change single fields afterwards.
    auto* season = static_cast<UvSplineSeason*>(
        pool_->allocate(pool_, int64_t(sizeof(UvSplineSeason)), kPoolZeroFill));
    season->slength = 12;
    season->offset = 1;
    season->degree = 3;
    season->knotSpace = knotLists({{4, 8}});
    ucm.SplineSeason = season;
    ucm.nsplseason = 1;
    return *season;
  }

  HostPool* pool_ = nullptr;
};

}  // namespace ucmtest
