// Parameter values applied by name: every equation holding a regressor of the entry's name gets
// its value, a correlation only its first match, and dropped parameters, unknown names and
// other kinds change nothing.
#include "procs/limdep/output/prediction_parameters.h"

#include <gtest/gtest.h>

#include <vector>

namespace limdep {
namespace {

struct TwoEquations {
  ModelSetup setup;
  std::vector<void*> all, first, second, correlations, scale;
  double slots[6] = {};

  ParameterRecord& make(const char* name, int32_t kind, int32_t slot) {
    ParameterRecord& p = setup.parameterStorage.emplace_back();
    p.text = name;
    p.kind = kind;
    p.value = -1;
    p.valuePointer = &slots[slot];
    all.push_back(&p);
    return p;
  }
  static PtrVector view(std::vector<void*>& v) {
    return PtrVector{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data()};
  }
  TwoEquations() {
    first.push_back(&make("x", kParamRegression, 0));
    second.push_back(&make("x", kParamRegression, 1));
    scale.push_back(&make("_Sigma", kParamScale, 2));
    correlations.push_back(&make("_Rho", kParamCorrelation, 3));
    correlations.push_back(&make("_Rho", kParamCorrelation, 4));
    ParameterRecord& dropped = make("z", kParamRegression, 5);
    dropped.state = 1;
    first.push_back(&dropped);
    setup.equations.resize(2);
    setup.equations[0].regressionParameters = view(first);
    setup.equations[0].scaleParameters = view(scale);
    setup.equations[1].regressionParameters = view(second);
    setup.correlationParameters = view(correlations);
    setup.parameters = view(all);
  }
};

TEST(LdvApplyParameterValues, SetsEachListByNameAndKind) {
  TwoEquations m;
  const std::vector<ParameterValueEntry> entries = {{2.5, kParamRegression, "x"},
                                                    {7.0, kParamRegression, "nothing"},
                                                    {0.9, kParamScale, "_Sigma"},
                                                    {0.3, kParamCorrelation, "_Rho"},
                                                    {0.4, 99, "_Rho"},
                                                    {5.0, kParamRegression, "z"}};
  ldvApplyParameterValues(m.setup, entries);
  EXPECT_DOUBLE_EQ(m.slots[0], 2.5);  // both equations' x
  EXPECT_DOUBLE_EQ(m.slots[1], 2.5);
  EXPECT_DOUBLE_EQ(m.setup.parameterStorage[1].value, 2.5);
  EXPECT_DOUBLE_EQ(m.slots[2], 0.9);
  EXPECT_DOUBLE_EQ(m.slots[3], 0.3);  // the first correlation of that name only
  EXPECT_DOUBLE_EQ(m.slots[4], 0.0);  // an unknown kind is skipped
  EXPECT_DOUBLE_EQ(m.slots[5], 0.0);  // the dropped z keeps its value
  EXPECT_DOUBLE_EQ(m.setup.parameterStorage[5].value, -1);
}

}  // namespace
}  // namespace limdep
