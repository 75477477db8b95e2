// The derivative records of a gradient pass: the halves' shared diffuse cross products and what
// the pass-start clearing leaves alone.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "procs/statespace/model/derivative_records.h"

namespace ssm {
namespace {

// Two parameters over a state of 2 and a diffuse vector of 1, two values per time point: every
// array of every record (and every accumulator) filled with 7.
struct Records {
  static constexpr int32_t kParms = 2;
  std::vector<std::vector<double>> storage;
  std::vector<ElementFilterRecord> records = std::vector<ElementFilterRecord>(2 * kParms + 2);
  std::vector<double> accumulators = std::vector<double>(8 * kParms, 7.0);
  std::vector<int32_t> active = std::vector<int32_t>(kParms, 0);
  FilterModelState state{};

  double* array(int64_t n) { return storage.emplace_back(n, 7.0).data(); }

  Records() {
    storage.reserve(16 * records.size());
    for (ElementFilterRecord& e : records) {
      e = ElementFilterRecord{};
      for (const auto& [slot, count] :
           {std::pair{&e.dx, 2}, {&e.dP, 3}, {&e.dK, 4}, {&e.dE, 2}, {&e.dA, 2}, {&e.dS, 1},
            {&e.ds, 1}, {&e.dS2, 1}, {&e.dA2, 2}, {&e.dSecondRows, 2}})
        *slot = array(count);
    }
    state.elementCount = kParms;
    state.elementActive = active.data();
    double* a = accumulators.data();
    for (double** slot : {&state.collapsedGradient, &state.diffuseGradient, &state.gradientWork,
                          &state.diffuseLogDetTerms, &state.collapsedLogDetTerms,
                          &state.diffuseQuadraticTerms, &state.collapsedQuadraticTerms,
                          &state.s2Terms}) {
      *slot = a;
      a += kParms;
    }
  }
};

TEST(SspDerivativeRecords, PreviousHalfSharesTheDiffuseCrossProducts) {
  for (const bool second : {false, true}) {
    Records r;
    sspPairDerivativeRecords(r.state, r.records.data(), second);
    ASSERT_EQ(r.state.currentRecords, r.records.data());
    ASSERT_EQ(r.state.previousRecords, r.records.data() + Records::kParms);
    for (int32_t j = 0; j < Records::kParms; ++j) {
      const ElementFilterRecord& current = r.state.currentRecords[j];
      const ElementFilterRecord& previous = r.state.previousRecords[j];
      EXPECT_EQ(previous.dS, current.dS);
      EXPECT_EQ(previous.ds, current.ds);
      EXPECT_EQ(previous.dS2 == current.dS2, second);
      // What moves with the time step stays the half's own.
      EXPECT_NE(previous.dP, current.dP);
      EXPECT_NE(previous.dA, current.dA);
      EXPECT_EQ(r.active[j], 1);
    }
  }
}

TEST(SspDerivativeRecords, ClearingZeroesTheRecordsAndAccumulatorsButNotTheFilterScratch) {
  for (const int32_t second : {0, 1}) {
    Records r;
    sspPairDerivativeRecords(r.state, r.records.data(), true);
    r.state.secondAugmentation = second;
    sspClearDerivativeRecords(r.state, {2, 1, 2});
    for (int32_t j = 0; j < 2 * Records::kParms; ++j) {
      const ElementFilterRecord& e = r.records[j];
      for (const auto& [values, count] :
           {std::pair{e.dx, 2}, {e.dP, 3}, {e.dK, 4}, {e.dE, 2}, {e.dA, 2}, {e.dS, 1}, {e.ds, 1}})
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(values[i], 0.0) << j;
      // The second augmentation's arrays are the pass's only when it carries one.
      for (const auto& [values, count] : {std::pair{e.dS2, 1}, {e.dA2, 2}, {e.dSecondRows, 2}})
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(values[i], second != 0 ? 0.0 : 7.0) << j;
    }
    for (int32_t k = 0; k < 8; ++k)
      for (int32_t j = 0; j < Records::kParms; ++j)
        EXPECT_EQ(r.accumulators[k * Records::kParms + j], k == 2 ? 7.0 : 0.0) << k;
    // The two spare records past both halves are not the pass's.
    EXPECT_EQ(r.records[2 * Records::kParms].dx[0], 7.0);
  }
}

}  // namespace
}  // namespace ssm
