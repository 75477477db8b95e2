// The filter records of a stored-model run: dimensions, the operation tables' context, and the
// gradient model state only for a model with parameters.
#include "procs/statespace/stored/run_filter_records.h"

#include <gtest/gtest.h>

#include "host/platform/host_impl.h"

namespace {

// Builds the records of a small run twice, with 0 and then 3 parameters, and checks the
// dimensions, the table contexts and, in the second pass, how the gradient arrays lie relative to
// each other.
TEST(SsmRunFilterRecordsTest, RecordsWithAndWithoutParameters) {
  for (const int32_t parms : {0, 3}) {
    HostPool* pool = host::createPool("run-filter-records-test");
    ssm::SspRunModel run{};
    run.parsePool = pool;
    run.model.stateDim = 4;
    run.model.augmentedDim = 2;
    run.model.parmCount = parms;
    ASSERT_EQ(ssm::sspInitRunModel(run), 0);
    ASSERT_NE(run.model.filterData, nullptr);
    ASSERT_NE(run.model.filterRun, nullptr);
    EXPECT_EQ(run.model.filterData->stateDimension, 4);
    EXPECT_EQ(run.model.filterData->diffuseCount, 2);
    const FilterSystem& system = *run.model.filterSystem;
    EXPECT_EQ(system.stateDimension, 4);
    EXPECT_EQ(system.diffuseCount, 2);
    ASSERT_NE(system.ops, nullptr);
    // The context is the address of this very run, so a copied or moved run would leave its table
    // pointing at the old one.
    EXPECT_EQ(system.ops->context, &run);
    if (parms == 0) {
      EXPECT_EQ(system.modelState, nullptr);
    } else {
      ASSERT_NE(system.modelState, nullptr);
      const FilterModelState& state = *system.modelState;
      EXPECT_EQ(state.elementCount, 3);
      EXPECT_EQ(state.diffuseGradient - state.collapsedGradient, 3);
      // Seven stretches of parmCount values separate the two pointers, 7 * 3 = 21; such
      // differences have meaning only within one shared array.
      EXPECT_EQ(state.s2Terms - state.collapsedGradient, 21);
      EXPECT_EQ(state.elementKinds - state.elementActive, 3);
      ASSERT_NE(state.elementOps, nullptr);
      EXPECT_EQ(state.elementOps->context, &run);
      // The cast relies on the FilterSystem lying at the start of the larger SspRunFilterSystem.
      const auto& parts = *reinterpret_cast<const ssm::SspRunFilterSystem*>(&system);
      EXPECT_EQ(parts.parmWork[1] - parts.parmWork[0], 3);
      EXPECT_EQ(parts.elementFlags, state.elementActive);
    }
    pool->release(pool);
  }
}

}  // namespace
