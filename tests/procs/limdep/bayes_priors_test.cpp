// Default and user priors of a Bayesian run, with the PRIOR statements' checks and corrections.
#include "procs/limdep/bayes/priors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ldv_test_support.h"
#include "procs/limdep/frame/growable_arrays.h"
#include "runtime/missing.h"

namespace {

using ldvtest::Parsed;
using ldvtest::Step;

// A one-equation model whose parameters are given by name and kind, all estimated; the
// heteroscedasticity coefficients sit in the equation's scale list.
struct Model {
  limdep::ModelSetup setup;
  // Parameters enter in list order, so the i-th name given gets active index i, and the tests read
  // its prior at `priors[i]`.
  Model(Step& step, std::initializer_list<std::pair<const char*, int32_t>> parameters) {
    setup.equations.emplace_back();
    limdep::EquationRecord& equation = setup.equations.back();
    equation.hasHetero = true;
    equation.heteroLink = 1;
    int32_t active = 0;
    for (const auto& [name, kind] : parameters) {
      // The address of this element is stored in the setup's lists while later elements are still
      // being appended, so `parameterStorage` has to keep its elements in place.
      limdep::ParameterRecord& p = setup.parameterStorage.emplace_back();
      p.text = name;
      p.kind = kind;
      p.equationIndex = 0;
      p.activeIndex = active++;
      p.value = 0.5;
      limdep::ldvPtrVectorPush(step.context, setup.parameters, &p);
      // Scale and heteroscedasticity parameters share one list, in the order given. A parameter of
      // either kind is thus reachable both from the setup and from its equation.
      if (kind == limdep::kParamHetero || kind == limdep::kParamScale)
        limdep::ldvPtrVectorPush(step.context, equation.scaleParameters, &p);
      if (kind == limdep::kParamLimit)
        limdep::ldvPtrVectorPush(step.context, equation.limitParameters, &p);
    }
  }
};

struct Result {
  int32_t status = 0;
  std::vector<PriorRecord> priors;
};

// Runs the statements through the step, then asks for the priors of the hand-built `model`. The
// MODEL statement in the program text only completes the step; its x and y do not decide which
// parameters exist. The PRIOR statements reach the call through `step.context`, since the inputs
// carry just the setup and the column mean.
Result priors(Step& step, const Model& model, const std::string& statements,
              double heteroMean = 2) {
  Parsed parsed;
  ldvtest::parseProgram("proc drav data=a; model y = x / discrete; " + statements + " run;",
                        parsed);
  // A fatal ASSERT cannot be used here because the function returns a value, so a parse failure is
  // recorded and the run continues.
  EXPECT_EQ(step.process(parsed), 0) << statements;
  limdep::PriorInputs in;
  in.setup = &model.setup;
  // Every parameter gets the same mean, whichever column it belongs to.
  in.columnMean = [heteroMean](const limdep::ParameterRecord&) { return heteroMean; };
  Result r;
  r.status = limdep::baySetDefaultPriors(step.context, in, r.priors);
  return r;
}

TEST(BayesPriorsTest, DefaultsByKind) {
  Step step;
  const Model model(step, {{"Intercept", limdep::kParamRegression},
                           {"_Sigma", limdep::kParamScale},
                           {"_Rho", limdep::kParamCorrelation},
                           {"_Lambda", limdep::kParamBoxCox},
                           {"_H.x", limdep::kParamHetero}});
  const Result r = priors(step, model, "");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.priors.size(), 5u);
  // The name is compared over its stored length, without relying on a terminator.
  EXPECT_EQ(std::string(r.priors[0].name, r.priors[0].nameLength), "Intercept");
  EXPECT_EQ(r.priors[0].code, kPriorNormal);
  EXPECT_EQ(r.priors[0].hyper2, 1e6);
  EXPECT_EQ(r.priors[1].code, kPriorInverseGamma);
  EXPECT_EQ(r.priors[1].hyper1, 2.000001);
  EXPECT_EQ(r.priors[1].lower, 1e-11);
  EXPECT_EQ(r.priors[2].code, kPriorUniform);
  // The bound is 1 - 1e-11, which keeps the correlation strictly inside 1.
  EXPECT_EQ(r.priors[2].upper, 0.99999999999);
  EXPECT_EQ(r.priors[3].code, kPriorNone);  // a Box-Cox power has no default
  // LINK=EXP without a constant: mean -log 2 / m, variance log 2 / v, m = z d, v = z m with
  // the column mean z = 2 and one coefficient (d = 1).
  EXPECT_DOUBLE_EQ(r.priors[4].hyper1, -0.6931471805599453 / 2);
  // With z = 2 and d = 1, m is 2 and v is 2 * 2 = 4, so the variance is log 2 / 4, about 0.173.
  EXPECT_DOUBLE_EQ(r.priors[4].hyper2, 0.6931471805599453 / 4);
}

TEST(BayesPriorsTest, ZeroMeanHeteroColumnKeepsTheDefaultWithANote) {
  Step step;
  const Model model(step, {{"_Sigma", limdep::kParamScale}, {"_H.x", limdep::kParamHetero}});
  // A column mean of 0 makes m = z d zero, and the formulas would divide by it. The coefficient
  // therefore keeps mean 0 and variance 1e6, and the status stays 0.
  const Result r = priors(step, model, "", 0.0);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.priors[1].code, kPriorNormal);
  EXPECT_EQ(r.priors[1].hyper1, 0);
  EXPECT_EQ(r.priors[1].hyper2, 1e6);
  EXPECT_TRUE(step.log.logged(688, 8059));
}

TEST(BayesPriorsTest, UserPriorsAndTheirCorrections) {
  Step step;
  const Model model(step, {{"Intercept", limdep::kParamRegression},
                           {"x", limdep::kParamRegression},
                           {"_Rho", limdep::kParamCorrelation},
                           {"_Lambda", limdep::kParamBoxCox}});
  // `_regressors` addresses both regression parameters at once, while `_Rho` is named singly. The
  // bounds -2 and 2 both lie outside the range of a correlation.
  const Result r = priors(step, model,
                          "prior _regressors ~ normal(mean=1, var=4); "
                          "prior _Rho ~ uniform(min=-2, max=2); prior nosuch ~ t(df=5);");
  ASSERT_EQ(r.status, 0);
  // The mean is checked on the first regressor and the variance on the second, which shows that
  // the one statement reached both.
  EXPECT_EQ(r.priors[0].hyper1, 1);
  EXPECT_EQ(r.priors[1].hyper2, 4);
  EXPECT_EQ(r.priors[2].lower, -0.99999999999);
  EXPECT_EQ(r.priors[2].upper, 0.99999999999);
  EXPECT_TRUE(step.log.logged(688, 8055));
  EXPECT_TRUE(step.log.logged(688, 8056));
  EXPECT_TRUE(step.log.logged(688, 8014));  // an unknown name is skipped
  EXPECT_EQ(r.priors[3].code, kPriorNone);  // reaches the sampler without a prior
}

// Each case must give status 1 and its own message. In the last one _Limit3 is confined to 0..2,
// wholly below _Limit2's 3..4, so no draw could put the limits in increasing order. For _Sigma,
// -5..-1 holds no positive value, so raising the lower bound cannot rescue it.
TEST(BayesPriorsTest, InvalidParametersStopTheRun) {
  struct Case {
    const char* statement;
    int32_t message;
  } cases[] = {
      {"prior x ~ normal(var=0);", 8092},
      {"prior x ~ gamma(shape=0);", 8107},
      {"prior x ~ gamma(scale=0);", 8105},
      {"prior x ~ igamma(shape=0);", 8108},
      {"prior x ~ igamma(scale=0);", 8106},
      {"prior x ~ beta(shape1=0, min=0, max=1);", 8057},
      {"prior x ~ t(df=0);", 8093},
      {"prior x ~ uniform(min=1, max=1);", 8049},
      {"prior _Sigma ~ uniform(min=-5, max=-1);", 8048},
      {"prior _Limit2 ~ uniform(min=3, max=4); prior _Limit3 ~ uniform(min=0, max=2);", 8100},
  };
  for (const Case& c : cases) {
    // A new step per case keeps a message logged by an earlier case from satisfying this one's
    // check.
    Step step;
    const Model model(step, {{"x", limdep::kParamRegression},
                             {"_Sigma", limdep::kParamScale},
                             {"_Limit2", limdep::kParamLimit},
                             {"_Limit3", limdep::kParamLimit}});
    const Result r = priors(step, model, c.statement);
    EXPECT_EQ(r.status, 1) << c.statement;
    EXPECT_TRUE(step.log.logged(688, c.message)) << c.statement;
  }
}

// Unlike the refused range -5..-1, the range -1..10 still contains positive values, so the run
// goes on with the lower bound moved up to 1e-11 and a message logged.
TEST(BayesPriorsTest, ScaleLowerBoundIsRaised) {
  Step step;
  const Model model(step, {{"_Sigma", limdep::kParamScale}});
  const Result r = priors(step, model, "prior _Sigma ~ uniform(min=-1, max=10);");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.priors[0].lower, 1e-11);
  EXPECT_TRUE(step.log.logged(688, 8047));
}

}  // namespace
