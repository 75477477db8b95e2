// The stepwise search of the variable-selection extension on a model whose log likelihood is a
// closed form of the candidates it holds: candidate 0 is the intercept (always in), 1 to 3 are
// a, b, c with log L = -100 + 10a + 6b + 1.5c - 3ab and k = 1 + a + b + c parameters. The paths
// below are worked by hand from AIC = -2 log L + 2k and SBC = -2 log L + k ln 100:
//   forward AIC: {} 202; +a 184 (b 192, c 201); +b 180 (c 183); +c 179; stop.
//   forward SBC: {} 200 + L; +a 180 + 2L; +b 174 + 3L; +c would give 171 + 4L > 174 + 3L.
//   backward AIC from {a,b,c} (179): removing c gives 180, b 183, a 191: no step.
//   backward SBC from 171 + 4L: -c gives 174 + 3L; then -a gives 188 + 2L, -b 180 + 2L: stop.
// (L = ln 100 = 4.605170185988092.)
#include "host/optimizer/stepwise_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/missing.h"

namespace host::varsel {
namespace {

const double L = std::log(100.0);

ModelFit closedForm(const std::vector<bool>& in, int32_t = -1) {
  ModelFit fit;
  fit.ok = true;
  const double a = in[1], b = in[2], c = in[3];
  fit.logLikelihood = -100 + 10 * a + 6 * b + 1.5 * c - 3 * a * b;
  fit.parameters = 1 + static_cast<int32_t>(a + b + c);
  return fit;
}

struct Expected {
  int32_t entered, removed;
  double aic, sbc;
};

void expectPath(const SearchOutcome& out, const std::vector<Expected>& path,
                const std::vector<bool>& chosen) {
  ASSERT_FALSE(out.failed);
  ASSERT_EQ(out.steps.size(), path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    EXPECT_EQ(out.steps[i].entered, path[i].entered) << i;
    EXPECT_EQ(out.steps[i].removed, path[i].removed) << i;
    EXPECT_NEAR(out.steps[i].aic, path[i].aic, 1e-12) << i;
    EXPECT_NEAR(out.steps[i].sbc, path[i].sbc, 1e-12) << i;
  }
  EXPECT_EQ(out.chosen, chosen);
}

SearchSettings settings(bool backward, int32_t criterion) {
  SearchSettings s;
  s.backward = backward;
  s.criterion = criterion;
  s.observations = 100;
  return s;
}

const std::vector<int32_t> kStates = {2, 0, 0, 0};

TEST(VarselSearchTest, ForwardAndBackwardByAicAndSbc) {
  expectPath(varselSearch(kStates, settings(false, 0), closedForm, nullptr),
             {{-1, -1, 202, 200 + L},
              {1, -1, 184, 180 + 2 * L},
              {2, -1, 180, 174 + 3 * L},
              {3, -1, 179, 171 + 4 * L}},
             {true, true, true, true});
  expectPath(varselSearch(kStates, settings(false, 1), closedForm, nullptr),
             {{-1, -1, 202, 200 + L}, {1, -1, 184, 180 + 2 * L}, {2, -1, 180, 174 + 3 * L}},
             {true, true, true, false});
  expectPath(varselSearch(kStates, settings(true, 0), closedForm, nullptr),
             {{-1, -1, 179, 171 + 4 * L}}, {true, true, true, true});
  expectPath(varselSearch(kStates, settings(true, 1), closedForm, nullptr),
             {{-1, -1, 179, 171 + 4 * L}, {-1, 3, 180, 174 + 3 * L}}, {true, true, true, false});
}

// MAXSTEPS = 1 stops after a; LSTOP = 1 refuses c, which lowers the AIC by exactly 1.
TEST(VarselSearchTest, StopRules) {
  SearchSettings s = settings(false, 0);
  s.maxSteps = 1;
  expectPath(varselSearch(kStates, s, closedForm, nullptr),
             {{-1, -1, 202, 200 + L}, {1, -1, 184, 180 + 2 * L}}, {true, true, false, false});
  s = settings(false, 0);
  s.stop = 1.0;
  expectPath(varselSearch(kStates, s, closedForm, nullptr),
             {{-1, -1, 202, 200 + L}, {1, -1, 184, 180 + 2 * L}, {2, -1, 180, 174 + 3 * L}},
             {true, true, true, false});
}

// b always in (RETAIN) and c kept out: the base model {b} has log L -94 (AIC 192), adding a
// gives -87 (AIC 180); c is never fitted. Every model the search moves to is reported.
TEST(VarselSearchTest, AlwaysInAndKeptOutCandidates) {
  int32_t fitsWithC = 0, accepted = 0;
  const auto fit = [&](const std::vector<bool>& in, int32_t) {
    fitsWithC += in[3] ? 1 : 0;
    return closedForm(in);
  };
  expectPath(
      varselSearch({2, 0, 2, 1}, settings(false, 0), fit, [&](const ModelFit&) { ++accepted; }),
      {{-1, -1, 192, 188 + 2 * L}, {1, -1, 180, 174 + 3 * L}}, {true, true, true, false});
  EXPECT_EQ(fitsWithC, 0);
  EXPECT_EQ(accepted, 2);
}

// A candidate whose fit fails is passed over (b then enters first: AIC 192, then c: -92.5 gives
// 191); a base model that cannot be fitted fails the search; without a base model the first row
// says so (-100, missing criteria) and the first step is always taken.
TEST(VarselSearchTest, FailedFitsAndNoBaseModel) {
  const auto withoutA = [](const std::vector<bool>& in, int32_t) {
    ModelFit fit = closedForm(in);
    fit.ok = !in[1];
    return fit;
  };
  expectPath(varselSearch(kStates, settings(false, 0), withoutA, nullptr),
             {{-1, -1, 202, 200 + L}, {2, -1, 192, 188 + 2 * L}, {3, -1, 191, 185 + 3 * L}},
             {true, false, true, true});
  const auto failing = [](const std::vector<bool>&, int32_t) { return ModelFit{}; };
  EXPECT_TRUE(varselSearch(kStates, settings(false, 0), failing, nullptr).failed);
  // No intercept: log L and k without it (k = a + b + c): {a} gives -90 and AIC 182.
  const auto noIntercept = [](const std::vector<bool>& in, int32_t) {
    ModelFit fit = closedForm(in);
    fit.parameters -= 1;
    return fit;
  };
  const SearchOutcome out = varselSearch({1, 0, 0, 0}, settings(false, 0), noIntercept, nullptr);
  ASSERT_GE(out.steps.size(), 2u);
  EXPECT_EQ(out.steps[0].entered, -100);
  EXPECT_TRUE(rtIsMissing(out.steps[0].aic));
  EXPECT_EQ(out.steps[1].entered, 1);
  EXPECT_NEAR(out.steps[1].aic, 182, 1e-12);
}

}  // namespace
}  // namespace host::varsel
