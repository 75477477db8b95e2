// The active flags of a stored-model run's derivative filters on a run of two named and two
// built-in parameters: the sensitivity gradient runs every parameter but those of the inactive
// list (unless told to keep them), the adjoint gradient only those whose system derivatives
// vary over time, and the records are swapped after each step only when some filter runs.
#include "procs/statespace/stored/run_active_parms.h"

#include <gtest/gtest.h>

#include <vector>

#include "statespace/gradient_filter.h"

namespace {

using namespace ssm;

TEST(SsmRunActiveParmsTest, FlagsFollowTheGradientKindAndTheInactiveList) {
  struct Case {
    const char* name;
    int32_t adjoint, ignoreInactive;
    std::vector<int32_t> cleared;
    int32_t namedActive[2], builtinActive[2];
    std::vector<int32_t> flags;
    bool swap;
  };
  const Case cases[] = {
      {"sensitivity, no list", 0, 0, {}, {0, 0}, {0, 0}, {1, 1, 1, 1}, true},
      {"sensitivity, list", 0, 0, {3, 0}, {0, 0}, {0, 0}, {0, 1, 1, 0}, true},
      {"sensitivity, repeated and stray indices",
       0,
       0,
       {2, 2, 4, -3},
       {0, 0},
       {0, 0},
       {1, 1, 0, 1},
       true},
      {"sensitivity, list kept", 0, 1, {1, 2}, {0, 0}, {0, 0}, {1, 1, 1, 1}, true},
      {"sensitivity, every parameter listed",
       0,
       0,
       {0, 1, 2, 3},
       {0, 0},
       {0, 0},
       {0, 0, 0, 0},
       true},
      {"adjoint, time-varying ones", 1, 0, {0}, {0, 1}, {1, 0}, {0, 1, 1, 0}, true},
      {"adjoint, none varies", 1, 0, {}, {0, 0}, {0, 0}, {0, 0, 0, 0}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SspNamedParm named[2] = {};
    SspBuiltinParm builtin[2] = {};
    for (int32_t j = 0; j < 2; ++j) {
      named[j].active = k.namedActive[j];
      builtin[j].active = k.builtinActive[j];
    }
    std::vector<int32_t> cleared = k.cleared;
    SspModelPart model{};
    model.namedParmCount = 2;
    model.unnamedParmCount = 2;
    model.parmCount = 4;
    model.namedParmRecords = named;
    model.unnamedParmRecords = builtin;
    model.clearedParms = cleared.data();
    model.clearedParmCount = static_cast<int32_t>(cleared.size());
    FilterModelState state{};
    state.elementCount = 4;
    state.elementSwap = k.swap ? nullptr : ssnElementSwap;  // the opposite of what must come
    std::vector<int32_t> flags(4, 7);
    SspActiveParmsRequest request;
    request.adjoint = k.adjoint;
    request.ignoreInactive = k.ignoreInactive;
    int32_t expected = 0;
    for (int32_t f : k.flags) expected += f;
    EXPECT_EQ(sspSetActiveParmsB(model, state, flags.data(), request), expected);
    EXPECT_EQ(flags, k.flags);
    EXPECT_EQ(state.elementSwap, k.swap ? &ssnElementSwap : nullptr);
  }
}

}  // namespace
