// A demand series and a fitting state over a test's values and specification: analysed with
// the given base, transformed and attached as the model object's prepare does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engines/idm/demand_series.h"
#include "engines/idm/idm_spec_rules.h"
#include "engines/idm/idm_state.h"
#include "runtime/missing.h"
#include "tests/support/tracking_pool.h"

namespace idm_test {

// A component spec that fits one model without a transform, with a fixed level weight when
// one is given.
inline void plainComponent(EsmModel& c, int32_t model, double level = kRtMissing) {
  c.modelCode = model;
  c.transformCode = 0;
  if (!rtIsMissing(level)) {
    c.parameters[kEsmSpecLevel].value = level;
    c.parameters[kEsmSpecLevel].noEstimate = 1;
  }
}

struct Fitted {
  test_support::TrackingPool pool;
  DemandSeries* demand = nullptr;
  IdmState* state = nullptr;
  IdmModel spec{};
  int32_t analysis = 0;
  int32_t setup = 0;

  Fitted(const std::vector<double>& values, const std::function<void(IdmModel&)>& edit,
         double base = 0.0, int64_t holdout = 0, int64_t back = 0) {
    idmSpecInit(&spec);
    spec.specified = 1;
    edit(spec);
    EXPECT_EQ(idmDemandCreate(nullptr, u'B', 0, &demand), 0);
    analysis = idmDemandAnalyse(demand, static_cast<int64_t>(values.size()), values.data(), nullptr,
                                nullptr, base, holdout, back);
    EXPECT_EQ(idmStateCreate(pool.pool(), &state), 0);
    setup = idmStateSetSpec(state, &spec, 1);
    if (setup != 0) return;
    idmDemandTransform(demand, spec.interval.transformCode, spec.interval.transformParameter,
                       spec.size.transformCode, spec.size.transformParameter,
                       spec.adem.transformCode, spec.adem.transformParameter);
    setup = idmStateSetDemand(state, demand);
  }
  ~Fitted() {
    idmStateFree(&state);
    idmDemandFree(&demand);
  }
  Fitted(const Fitted&) = delete;
  Fitted& operator=(const Fitted&) = delete;
};

}  // namespace idm_test
