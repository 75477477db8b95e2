// The fit's evaluations through SspEvaluationMemo on the Nile's local level: every objective and
// gradient it gives is, to the bit, the plain evaluation's at the same parameter values (a twin
// model that evaluates each plainly), whichever evaluations came before; a repeat is served
// without a filter pass only when the records or the kept results are those of the same values;
// and after the fit the model holds what the last evaluation leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "procs/statespace/likelihood/adjoint_gradient.h"
#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/optimization/evaluation_memo.h"
#include "ssm_engine_fixture.h"
#include "statespace/filter_likelihood.h"

namespace ssm_evaluation_memo_test {
namespace {

using ssm_engine_test::kNile;
using ssm_engine_test::TrendModel;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The level and irregular variances at which the steps evaluate: x, x with its last coordinate
// one bit up, and values elsewhere.
enum Point { kX, kXBitUp, kY };
std::vector<double> pointOf(Point p) {
  std::vector<double> x = {1469.1, 15099.0};
  if (p == kXBitUp) x[1] = std::nextafter(x[1], 1e300);
  if (p == kY) x = {3000.0, 9000.0};
  return x;
}

enum Kind { kValue, kGradient, kOutsidePass };
struct Step {
  Kind kind;
  Point point;
};

struct Evaluation {
  int32_t status = -99;
  double f = 0.0;
  std::vector<double> g;
};

void place(ssm::SspContext& c, Point p) {
  const std::vector<double> x = pointOf(p);
  std::copy(x.begin(), x.end(), c.estimation.parmValue);
}

Evaluation plain(ssm::SspContext& c, Kind kind, Point p) {
  place(c, p);
  Evaluation e;
  e.g.assign(2, 0.0);
  e.status = kind == kGradient ? ssm::sspObjectiveAdjoint(c, &e.f, e.g.data())
                               : ssm::sspObjective(c, &e.f);
  return e;
}

struct Model {
  TrendModel model{kNile};
  Model() {
    model.context().estimation.useAdjoint = 1;
    EXPECT_EQ(model.build(), 0);
  }
  ssm::SspContext& c() { return model.context(); }
};

TEST(SspEvaluationMemo, EveryEvaluationIsThePlainOneAndRepeatsSkipTheirPasses) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    int64_t passes;  // the filter passes the steps through the memo make
  } cases[] = {
      {"the gradient right after the objective at the same values: its smoothing pass only",
       {{kValue, kX}, {kGradient, kX}},
       1},
      {"values one bit apart are other values",
       {{kValue, kX}, {kGradient, kXBitUp}},
       2},
      {"an objective elsewhere in between",
       {{kValue, kX}, {kValue, kY}, {kGradient, kX}},
       3},
      {"a pass outside the memo in between: the records no longer hold the objective's",
       {{kValue, kX}, {kOutsidePass, kY}, {kGradient, kX}},
       2},
      {"a gradient asked for again, after an objective elsewhere: the kept one",
       {{kGradient, kX}, {kValue, kY}, {kGradient, kX}},
       2},
      {"a gradient one bit away is not the kept one",
       {{kGradient, kX}, {kGradient, kXBitUp}, {kGradient, kX}},
       2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Model memoModel, twin;
    ssm::SspContext& c = memoModel.c();
    ssm::SspEvaluationMemo memo(c);
    ASSERT_TRUE(memo.valuesByAdjointFilter());
    int64_t outside = 0;
    const int64_t before = c.estimation.filterPasses;
    for (const Step& s : k.steps) {
      if (s.kind == kOutsidePass) {
        const int64_t at = c.estimation.filterPasses;
        EXPECT_EQ(plain(c, kValue, s.point).status, 0);
        outside += c.estimation.filterPasses - at;
        continue;
      }
      const Evaluation expected = plain(twin.c(), s.kind, s.point);
      ASSERT_EQ(expected.status, 0);
      place(c, s.point);
      Evaluation got;
      got.g.assign(2, 0.0);
      got.status = s.kind == kGradient ? memo.gradient(c, &got.f, got.g.data())
                                       : memo.value(c, &got.f);
      ASSERT_EQ(got.status, 0);
      EXPECT_TRUE(sameBits(got.f, expected.f)) << got.f << " " << expected.f;
      if (s.kind == kGradient) {
        for (size_t j = 0; j < 2; ++j)
          EXPECT_TRUE(sameBits(got.g[j], expected.g[j]))
              << "parameter " << j << ": " << got.g[j] << " " << expected.g[j];
      }
    }
    EXPECT_EQ(c.estimation.filterPasses - before - outside, k.passes);
  }
}

// The cases above can tell the points apart: the plain gradients at x and one bit away differ.
TEST(SspEvaluationMemo, ValuesOneBitApartGiveOtherGradients) {
  Model m;
  const Evaluation x = plain(m.c(), kGradient, kX), up = plain(m.c(), kGradient, kXBitUp);
  ASSERT_EQ(x.status, 0);
  ASSERT_EQ(up.status, 0);
  EXPECT_FALSE(sameBits(x.f, up.f) && sameBits(x.g[0], up.g[0]) && sameBits(x.g[1], up.g[1]));
}

// After the fit the model holds what the last evaluation asked for leaves, whether it was
// served (a kept gradient, an objective by the adjoint's filter pass) or made: the objective of
// the filter totals, the last objective, and after a gradient the smoothing sums and scores.
TEST(SspEvaluationMemo, AfterTheFitTheModelHoldsTheLastEvaluation) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a kept gradient last", {{kGradient, kX}, {kValue, kY}, {kGradient, kX}}},
      {"an objective by the adjoint's filter pass last", {{kGradient, kY}, {kValue, kX}}},
      {"a gradient by its smoothing pass only last", {{kGradient, kY}, {kValue, kX}, {kGradient, kX}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Model memoModel, twin;
    ssm::SspContext& c = memoModel.c();
    ssm::SspEvaluationMemo memo(c);
    for (const Step& s : k.steps) {
      place(c, s.point);
      double f = 0.0;
      std::vector<double> g(2);
      ASSERT_EQ(s.kind == kGradient ? memo.gradient(c, &f, g.data()) : memo.value(c, &f), 0);
      ASSERT_EQ(plain(twin.c(), s.kind, s.point).status, 0);
    }
    // The optimizer leaves its coordinates elsewhere: finish keeps them.
    place(c, kY);
    memo.finish(c);
    EXPECT_EQ(c.estimation.parmValue[0], pointOf(kY)[0]);
    ssm::SspContext& t = twin.c();
    double held = 0.0, expected = 0.0;
    ASSERT_EQ(ssm::sspHalfDeviance(ssm::sspEngineOf(c)->run, kDevianceDiffuse, &held), 0);
    ASSERT_EQ(ssm::sspHalfDeviance(ssm::sspEngineOf(t)->run, kDevianceDiffuse, &expected), 0);
    EXPECT_TRUE(sameBits(held, expected));
    EXPECT_TRUE(sameBits(c.estimation.lastObjective, t.estimation.lastObjective));
    if (k.steps.back().kind == kGradient) {
      EXPECT_TRUE(sameBits(c.estimation.smoothGradAccum[0], t.estimation.smoothGradAccum[0]));
      for (int32_t j = 0; j < 2; ++j) {
        EXPECT_TRUE(sameBits(c.estimation.adjointGradient[j], t.estimation.adjointGradient[j]));
      }
    }
  }
}

// The objective comes from the adjoint evaluation's filter pass only where that pass is the
// plain objective's: the adjoint gradient, the diffuse likelihood.
TEST(SspEvaluationMemo, TheAdjointFilterPassServesTheObjectiveOnlyWhereItIsThePlainPass) {
  const struct {
    const char* name;
    bool useAdjoint, likelihoodVariant, expected;
  } cases[] = {
      {"adjoint gradient, diffuse likelihood", true, false, true},
      {"sensitivity gradient", false, false, false},
      {"the likelihood of the second augmentation", true, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TrendModel model(kNile);
    model.context().estimation.useAdjoint = k.useAdjoint;
    ASSERT_EQ(model.build(), 0);
    model.context().estimation.likelihoodVariant = k.likelihoodVariant;
    EXPECT_EQ(ssm::SspEvaluationMemo(model.context()).valuesByAdjointFilter(), k.expected);
  }
}

}  // namespace
}  // namespace ssm_evaluation_memo_test
