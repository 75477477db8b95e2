// Fixing a description copy at a group's estimates: every parameter of every present component
// becomes fixed and given at the fitted description's value (variances, damping factors, cycle
// frequencies, ARMA and dependent-lag coefficients, random regressors' variances); without
// results, or before an estimation, only the flags change.
#include "procs/ucm/ucm_fix_estimates.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ucm::UcpGroupResults;

// One record of each parameter kind, its storage held here; `v` offsets every value.
struct Shape {
  int32_t lags[1] = {1};
  double ar[1] = {0.0}, dep[1] = {0.0};
  UvFilter arPoly[1] = {}, depPoly[1] = {};
  UvSeason seasons[1] = {};
  UvTrSeason harmonic[1] = {};
  UvBlockSeason blocks[1] = {};
  UvSplineSeason splines[1] = {};
  UvCycle cycles[1] = {};
  UvInputInfo inputs[2] = {};
  uv_ucm u{};

  explicit Shape(double v) {
    ar[0] = 0.1 + v;
    dep[0] = 0.2 + v;
    arPoly[0].termCount = 1;
    arPoly[0].lags = lags;
    arPoly[0].coefficients = ar;
    depPoly[0] = arPoly[0];
    depPoly[0].coefficients = dep;
    u.irregPresent = u.levelPresent = u.slopePresent = u.autoregPresent = u.deplagsPresent = 1;
    u.Irregular.variance = 1 + v;
    u.Irregular.narfact = 1;
    u.Irregular.arPoly = arPoly;
    u.Level.variance = 2 + v;
    u.Level.noest = 1;  // fixed by the statements already
    u.Slope.variance = 3 + v;
    u.Autoreg.rho = 0.4 + v;
    u.Autoreg.variance = 4 + v;
    u.Deplags.nfactor = 1;
    u.Deplags.filt = depPoly;
    seasons[0].variance = 5 + v;
    harmonic[0].variance = 6 + v;
    blocks[0].variance = 7 + v;
    splines[0].variance = 8 + v;
    cycles[0].order = 1;
    cycles[0].lambda = 0.5 + v;
    cycles[0].rho = 0.6 + v;
    cycles[0].variance = 9 + v;
    inputs[0].variance = 10 + v;  // a fixed coefficient: no parameter
    inputs[1].Random = 1;
    inputs[1].variance = 11 + v;
    u.nseason = u.ntrseason = u.nbseason = u.nsplseason = u.ncycle = 1;
    u.Season = seasons;
    u.TrSeason = harmonic;
    u.BlockSeason = blocks;
    u.SplineSeason = splines;
    u.Cycle = cycles;
    u.nindep = 2;
    u.inputInfo = inputs;
  }

  // Every value of the record, in one order.
  std::vector<double> values() const {
    return {u.Irregular.variance,
            ar[0],
            u.Level.variance,
            u.Slope.variance,
            u.Autoreg.rho,
            u.Autoreg.variance,
            dep[0],
            seasons[0].variance,
            harmonic[0].variance,
            blocks[0].variance,
            splines[0].variance,
            cycles[0].lambda,
            cycles[0].rho,
            cycles[0].variance,
            inputs[1].variance};
  }
  // Every fixed flag and given flag of the parameters.
  std::vector<int> flags() const {
    const UvIrregular& r = u.Irregular;
    const UvCycle& c = cycles[0];
    return {r.noest,
            r.set,
            r.noestar,
            r.noestsar,
            r.noestma,
            r.noestsma,
            u.Level.noest,
            u.Level.set,
            u.Slope.noest,
            u.Slope.set,
            u.Autoreg.noest_rho,
            u.Autoreg.set_rho,
            u.Autoreg.noest_variance,
            u.Autoreg.set_variance,
            u.Deplags.noest,
            seasons[0].noest,
            seasons[0].set,
            harmonic[0].noest,
            harmonic[0].set,
            blocks[0].noest,
            blocks[0].set,
            splines[0].noest,
            splines[0].set,
            c.noest_rho,
            c.set_rho,
            c.noest_period,
            c.set_period,
            c.noest_variance,
            c.set_variance,
            inputs[1].noest,
            inputs[1].set};
  }
};

TEST(UcmFixEstimatesTest, EveryParameterTakesTheFittedValueAndIsFixed) {
  Shape copy(0.0), fitted(0.01);
  UcpGroupResults results{};
  results.estimated = 1;
  results.fittedModel = &fitted.u;
  ucm::ucpFixDescriptionAtEstimates(&results, copy.u);
  EXPECT_EQ(copy.values(), fitted.values());
  for (int flag : copy.flags()) EXPECT_EQ(flag, 1);
  EXPECT_EQ(copy.inputs[0].noest, 0);  // a fixed coefficient is no parameter
  EXPECT_EQ(copy.inputs[0].variance, 10.0);
}

TEST(UcmFixEstimatesTest, WithoutEstimatesOnlyTheFlagsChange) {
  Shape fitted(0.01);
  UcpGroupResults notEstimated{};
  notEstimated.fittedModel = &fitted.u;
  for (const UcpGroupResults* results : {static_cast<const UcpGroupResults*>(nullptr),
                                         static_cast<const UcpGroupResults*>(&notEstimated)}) {
    Shape copy(0.0), before(0.0);
    ucm::ucpFixDescriptionAtEstimates(results, copy.u);
    EXPECT_EQ(copy.values(), before.values());
    for (int flag : copy.flags()) EXPECT_EQ(flag, 1);
  }
}

}  // namespace
