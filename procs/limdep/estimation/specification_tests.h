// The endogeneity and over-identification tests of an outcome equation whose regressors include
// endogenous responses of the model. The endogeneity test refits the equation alone with the
// residuals of the endogenous responses' equations as extra regressors and tests their
// coefficients by a Wald test; the over-identification test refits a sub-model (the tested
// equation and the equations of the endogenous responses that carry its instruments, with
// correlations of its own) with the named instruments as extra regressors of the tested
// equation and tests their coefficients by a likelihood-ratio test.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "procs/limdep/model/model_records.h"
#include "procs/limdep/statements/restrict_items.h"

namespace limdep {

struct ProcedureContext;

struct EndogeneityTest {
  ResponseRecord* tested = nullptr;
  std::vector<ResponseRecord*> endogenous;
  std::vector<ParameterRecord*> residuals;  // "Resid.<equation>.<endogenous>", in that order
  RestrictionStore store;                   // one Wald test: every residual coefficient is 0
};

struct OverIdTest {
  ResponseRecord* tested = nullptr;
  // "<equation>.<instrument>": coefficients of the tested equation on the instruments, each
  // reading the design column of the instrument's coefficient in its own equation.
  std::vector<ParameterRecord*> instruments;
  std::vector<ParameterRecord*> sources;  // in parallel: the instruments' own coefficients
  // The sub-model: its equations (indexes into the model's, ascending) and the correlation
  // parameters "_Rho.<tested>.<first>.<second>" of its correlated pairs, in pair order.
  std::vector<int32_t> equations;
  std::vector<ParameterRecord*> correlations;
  RestrictionStore store;  // one likelihood-ratio test: every instrument coefficient is 0
};

struct SpecificationTests {
  std::deque<EndogeneityTest> endogeneity;
  std::deque<OverIdTest> overId;
  // The endogenous responses whose residuals the endogeneity tests use, in response order; a
  // test's residual j is the column of its j-th endogenous response here.
  std::vector<ResponseRecord*> residualResponses;
  bool any() const { return !endogeneity.empty() || !overId.empty(); }
};

// Checks the ENDOTEST and OVERID requests of the responses against the model (the parameter
// list must be built) and makes the tests' parameters and stores. A bad request is dropped after
// its messages; the step goes on. 0, or 1 when a parameter cannot be defined.
int32_t ldvResolveSpecificationTests(ProcedureContext& context, ModelSetup& setup,
                                     SpecificationTests& tests);

}  // namespace limdep
