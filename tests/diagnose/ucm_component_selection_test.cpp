// The UCM family's choice of components on classic series, against statsmodels'
// UnobservedComponents fits of the chosen models (ucm_selection_reference.py prints the
// references: R's StructTS(Nile, "level") gives the same variances 15099 and 1469.1), the
// shrinking of a model the engine cannot fit, and the component test against scipy's
// chi-square tail.
#include "diagnose/ucm_component_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "support/example_data.h"
#include "ucm_selection_fixture.h"

namespace {

using ucmdiag::SelectionTest;

UcmComponentSet defaultTemplate(bool seasonal) {
  UcmComponentSet t;
  t.irregular.present = t.level.present = t.slope.present = true;
  if (seasonal)
    t.season.present = true;
  else
    t.cycles[0].present = t.cycles[1].present = true;
  return t;
}

// A local level: an irregular and a level, both variances estimated.
UcmComponentSet localLevelSet() {
  UcmComponentSet set;
  set.irregular = UcmVarianceTerm{true, false, kRtMissing};
  set.level = UcmVarianceTerm{true, false, kRtMissing};
  return set;
}

// Two fits agree in everything a fit and score reads back: code, convergence, criterion, the
// components' estimates, standard errors and tests, the coefficients and the statistic of fit.
// The same code, criterion, statistic of fit and estimates (variances, their bounds, cycles),
// bit for bit.
void expectSameEstimates(const UcmTrialFit& a, const UcmTrialFit& b) {
  const auto same = [](double x, double y) { return (rtIsMissing(x) && rtIsMissing(y)) || x == y; };
  EXPECT_EQ(a.code, b.code);
  EXPECT_EQ(a.converged, b.converged);
  EXPECT_EQ(a.paramCount, b.paramCount);
  EXPECT_EQ(a.forecastCode, b.forecastCode);
  EXPECT_TRUE(same(a.schwarz, b.schwarz));
  EXPECT_TRUE(same(a.statistic, b.statistic));
  const UcmTermEstimate* const as[] = {&a.irregular, &a.level, &a.slope, &a.season, &a.autoreg};
  const UcmTermEstimate* const bs[] = {&b.irregular, &b.level, &b.slope, &b.season, &b.autoreg};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(same(as[i]->variance, bs[i]->variance)) << i;
    EXPECT_EQ(as[i]->onBound, bs[i]->onBound) << i;
  }
  for (int c = 0; c < kUcmDiagCycles; ++c) {
    EXPECT_TRUE(same(a.cycles[c].damping, b.cycles[c].damping)) << c;
    EXPECT_TRUE(same(a.cycles[c].period, b.cycles[c].period)) << c;
    EXPECT_TRUE(same(a.cycles[c].variance.variance, b.cycles[c].variance.variance)) << c;
  }
}

void expectSameFit(const UcmTrialFit& a, const UcmTrialFit& b) {
  const auto same = [](double x, double y) { return (rtIsMissing(x) && rtIsMissing(y)) || x == y; };
  EXPECT_EQ(a.code, b.code);
  EXPECT_EQ(a.converged, b.converged);
  EXPECT_EQ(a.paramCount, b.paramCount);
  EXPECT_TRUE(same(a.schwarz, b.schwarz));
  const UcmTermEstimate* const as[] = {
      &a.irregular,         &a.level, &a.slope, &a.season, &a.autoreg, &a.cycles[0].variance,
      &a.cycles[1].variance};
  const UcmTermEstimate* const bs[] = {
      &b.irregular,         &b.level, &b.slope, &b.season, &b.autoreg, &b.cycles[0].variance,
      &b.cycles[1].variance};
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(same(as[i]->variance, bs[i]->variance)) << i;
    EXPECT_TRUE(same(as[i]->standardError, bs[i]->standardError)) << i;
    EXPECT_TRUE(same(as[i]->pValue, bs[i]->pValue)) << i;
    EXPECT_EQ(as[i]->onBound, bs[i]->onBound) << i;
  }
  for (int c = 0; c < kUcmDiagCycles; ++c) {
    EXPECT_TRUE(same(a.cycles[c].damping, b.cycles[c].damping)) << c;
    EXPECT_TRUE(same(a.cycles[c].period, b.cycles[c].period)) << c;
  }
  EXPECT_EQ(a.coefficients.size(), b.coefficients.size());
  for (size_t i = 0; i < std::min(a.coefficients.size(), b.coefficients.size()); ++i) {
    EXPECT_TRUE(same(a.coefficients[i], b.coefficients[i])) << i;
    EXPECT_TRUE(same(a.standardErrors[i], b.standardErrors[i])) << i;
  }
  EXPECT_EQ(a.forecastCode, b.forecastCode);
  EXPECT_TRUE(same(a.statistic, b.statistic));
}

// p-values from scipy.stats.chi2.sf(z * z, 1).
TEST(UcmComponentTest, VerdictsAndChiSquareTail) {
  struct Case {
    double a, b, alpha;
    int32_t verdict;
    double p;
  };
  const double missing = kRtMissing;
  const Case cases[] = {
      {2.0, 1.0, 0.05, 1, 0.04550026389635857},
      {-2.0, 1.0, 0.04, 2, 0.04550026389635857},
      {1.0, 1.0, 0.05, 2, 0.31731050786291115},
      {10.0, 1.0, 0.05, 1, 1.5239706048320995e-23},
      {0.0, 1.0, 0.05, 2, 1.0},  // z = 0: p is 1
      {1.0, 0.0, 0.05, 0, missing},
      {1.0, 1e-17, 0.05, 0, missing},  // |b| below |a| * 2^-53
      {missing, 1.0, 0.05, 0, missing},
      {1.0, missing, 0.05, 0, missing},
      // With a level of 0 only a p-value of exactly 0 is significant.
      {2.0, 1.0, 0.0, 2, 0.04550026389635857},
  };
  for (const Case& c : cases) {
    double p = 0.0;
    EXPECT_EQ(dgUcmComponentTest(c.a, c.b, c.alpha, &p), c.verdict) << c.a << " " << c.b;
    if (rtIsMissing(c.p))
      EXPECT_TRUE(rtIsMissing(p));
    else
      EXPECT_NEAR(p, c.p, 1e-12 * std::max(c.p, 1e-20)) << c.a << " " << c.b;
  }
}

// A variance on its bound 0 is not significant, whatever standard error comes with it: there
// the engine shows none, and the one it could compute depends on where its search stopped.
TEST(UcmComponentTest, AVarianceOnItsBoundIsNotSignificant) {
  const double missing = kRtMissing;
  for (const double se : {missing, 1e-20, 1.0}) {
    EXPECT_EQ(dgUcmVarianceTest(UcmTermEstimate{1e-12, se, missing, true}, 0.05), 2) << se;
  }
  // Off its bound the test is the component test of the estimate and its standard error.
  EXPECT_EQ(dgUcmVarianceTest(UcmTermEstimate{2.0, 1.0, missing, false}, 0.05), 1);
  EXPECT_EQ(dgUcmVarianceTest(UcmTermEstimate{2.0, missing, missing, false}, 0.05), 0);
}

// The seat-belt law's indicator (0, then 1 from February 1983) has a local level whose
// irregular variance lies on its bound 0: statsmodels' maximum has the irregular at 1e-8 and the
// level variance 0.00523554 (in the units of the 0/1 values). The irregular stays in the model
// as it does beside any other level, in the data's units and in units 1e3 times smaller. The
// test had read the standard error the engine computed at the bound: it could not be had in the
// data's units, and the irregular was dropped, while in the smaller units it could, and the
// irregular stayed.
TEST_F(SelectionTest, AnIrregularOnItsBoundStaysAsAnyNotSignificantOne) {
  for (const double scale : {1.0, 1e3}) {
    SCOPED_TRACE(scale);
    std::vector<double> law = test_support::exampleColumn("seatbelts.csv", 5);
    for (double& v : law) v *= scale;
    UcmTrialData d = data(law, {});
    UcmSelectionSettings s;
    s.componentTemplate = defaultTemplate(true);
    s.seasonLength = 12;
    std::vector<UcmRegressorChoice> none;
    UcmSelectionResult r;
    ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0);
    EXPECT_EQ(r.status, 0);
    const UcmComponentSet& m = r.decision;
    EXPECT_TRUE(m.irregular.present && !m.irregular.fixed);
    EXPECT_TRUE(m.level.present && !m.level.fixed);
    EXPECT_FALSE(m.slope.present);
    EXPECT_FALSE(m.season.present);
    EXPECT_TRUE(r.finalFit.irregular.onBound);
    EXPECT_NEAR(r.finalFit.level.variance / (scale * scale), 0.00523554, 0.00523554 * 1e-3);
  }
}

// The default template of a non-seasonal series (irregular, level, slope, two cycles) leaves
// the irregular and the level. The level's variance is not significant by its standard error
// (1469 against 1280), so the second pass fixes it at zero: a constant mean. That model has the
// far larger Schwarz criterion (ucm_selection_reference.py, statsmodels: 1306.13642512 against
// 1274.28148991 for the local level; the likelihood ratio of the zero variance is 36.45, p =
// 2e-9), and the level is freed again: the local level of R's StructTS(Nile, "level")
// (variances 15099 and 1469.1, forecast 798.37), not the global mean 919.35.
TEST_F(SelectionTest, NileGetsALocalLevel) {
  UcmTrialData d = data(test_support::exampleSeries("nile.csv"), {});
  UcmSelectionSettings s;
  s.componentTemplate = defaultTemplate(false);
  std::vector<UcmRegressorChoice> none;
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0);
  EXPECT_EQ(r.status, 0);
  const UcmComponentSet& m = r.decision;
  EXPECT_TRUE(m.irregular.present && !m.irregular.fixed);
  EXPECT_TRUE(m.level.present && !m.level.fixed);
  EXPECT_FALSE(m.slope.present);
  EXPECT_FALSE(m.season.present);
  EXPECT_EQ(m.cycleCount(), 0);
  EXPECT_FALSE(m.autoreg.present);
  EXPECT_FALSE(m.depLag);
  EXPECT_NEAR(r.finalFit.irregular.variance, 15098.51895, 15098.5 * 2e-4);
  EXPECT_NEAR(r.finalFit.level.variance, 1469.176289, 1469.2 * 5e-4);
  EXPECT_NEAR(r.finalFit.schwarz, 1274.28148991, 1e-4);
  // The statistic of fit (RMSE over the fit span) is present.
  EXPECT_FALSE(rtIsMissing(r.criterion));
  EXPECT_GT(r.criterion, 0.0);

  // The constant mean the second pass left, as the reference gives it.
  UcmComponentSet fixedLevel;
  fixedLevel.irregular = UcmVarianceTerm{true, false, kRtMissing};
  fixedLevel.level = UcmVarianceTerm{true, true, 0.0};
  UcmCandidateModel model;
  model.assign(SpecTransform{}, fixedLevel, {});
  UcmTrialFitter fitter(pool_, optimizer_, d);
  UcmTrialFit fit;
  ASSERT_EQ(fitter.fit(model, {}, &fit), 0);
  ASSERT_TRUE(fit.succeeded());
  EXPECT_NEAR(fit.irregular.variance, 28637.9469697, 1e-6 * 28637.9);
  EXPECT_NEAR(fit.schwarz, 1306.13642512, 1e-4);
}

// Lake Huron: the template's reduced model keeps two cycles without a slope; the second pass
// fixes the level's variance (0.034, standard error 0.029) at zero and drops the cycles, which
// stay only beside a slope. The constant mean has Schwarz 338.04408437, the local level
// 227.36518137 (ucm_selection_reference.py; the irregular variance goes to zero, R's
// StructTS(LakeHuron, "level"): level variance 0.5553, irregular 0, forecast 579.96 = the last
// value rather than the mean 579.00).
TEST_F(SelectionTest, LakeHuronGetsALocalLevel) {
  UcmTrialData d = data(test_support::exampleSeries("lakehuron.csv"), {});
  UcmSelectionSettings s;
  s.componentTemplate = defaultTemplate(false);
  std::vector<UcmRegressorChoice> none;
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0);
  const UcmComponentSet& m = r.decision;
  EXPECT_TRUE(m.level.present && !m.level.fixed);
  EXPECT_FALSE(m.slope.present);
  EXPECT_EQ(m.cycleCount(), 0);
  EXPECT_NEAR(r.finalFit.level.variance, 0.5553092784, 0.5553 * 1e-3);
  EXPECT_LT(r.finalFit.irregular.variance, 1e-6);
  EXPECT_NEAR(r.finalFit.schwarz, 227.36518137, 1e-4);
}

// The basic structural model's slope variance goes to zero: the slope stays as a fixed drift;
// irregular, level and the trigonometric season stay free.
TEST_F(SelectionTest, LogAirlineGetsLevelFixedSlopeAndSeason) {
  UcmTrialData d = data(test_support::exampleSeries("airline.csv", true), {});
  UcmSelectionSettings s;
  s.componentTemplate = defaultTemplate(true);
  s.seasonLength = 12;
  std::vector<UcmRegressorChoice> none;
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0);
  EXPECT_EQ(r.status, 0);
  const UcmComponentSet& m = r.decision;
  EXPECT_TRUE(m.irregular.present && !m.irregular.fixed);
  EXPECT_TRUE(m.level.present && !m.level.fixed);
  EXPECT_TRUE(m.slope.present && m.slope.fixed);
  EXPECT_TRUE(m.season.present && !m.season.fixed);
  EXPECT_EQ(m.seasonLength, 12);
  EXPECT_EQ(m.cycleCount(), 0);
  EXPECT_NEAR(r.finalFit.irregular.variance, 2.343554319e-4, 2.34e-4 * 0.01);
  EXPECT_NEAR(r.finalFit.level.variance, 2.982774168e-4, 2.98e-4 * 0.01);
  EXPECT_EQ(r.finalFit.slope.variance, 0.0);
  EXPECT_NEAR(r.finalFit.season.variance, 3.557693614e-6, 3.56e-6 * 0.02);
  EXPECT_NEAR(r.finalFit.schwarz, -441.69462221, 1e-4);
  // The first pass keeps every component of the template, whose fit then serves as the fit of
  // the reduced model: the template's estimation and the final scored one, and a third with the
  // slope's variance free, whose Schwarz criterion is not smaller.
  EXPECT_EQ(r.fits, 3);
}

// The seat belt law's step series (0 before February 1983, 1 after) with the seasonal template:
// the first pass drops components, and the second pass keeps the reduced model as it is. Its
// final fit is then the reduced fit, scored: two estimations (the template's and the reduced
// one), and the very fit (estimates, standard errors, tests, criterion and statistic) that a fit
// and score of the decision gives on a fresh fitter.
TEST_F(SelectionTest, AModelTheSecondPassKeepsIsScoredFromItsReducedFit) {
  UcmTrialData d = data(test_support::exampleColumn("ukdriverdeaths.csv", 2), {});
  UcmSelectionSettings s;
  s.componentTemplate = defaultTemplate(true);
  s.seasonLength = 12;
  std::vector<UcmRegressorChoice> none;
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0);
  ASSERT_TRUE(r.finalFit.succeeded());
  const UcmComponentSet& m = r.decision;
  EXPECT_FALSE(dgUcmSameComponents(m, dgUcmApplyTemplate(s.componentTemplate, 12, true)));
  EXPECT_EQ(r.fits, 2);

  UcmCandidateModel model;
  model.assign(SpecTransform{}, m, {});
  UcmTrialFitter fitter(pool_, optimizer_, d);
  UcmTrialFit direct;
  ASSERT_EQ(fitter.fitAndScore(model, {}, s.statisticCode, s.alpha, &direct), 0);
  const UcmTrialFit& kept = r.finalFit;
  const auto same = [](const UcmTermEstimate& a, const UcmTermEstimate& b) {
    const auto equal = [](double x, double y) {
      return (rtIsMissing(x) && rtIsMissing(y)) || x == y;
    };
    return equal(a.variance, b.variance) && equal(a.standardError, b.standardError) &&
           equal(a.pValue, b.pValue);
  };
  EXPECT_TRUE(same(kept.irregular, direct.irregular));
  EXPECT_TRUE(same(kept.level, direct.level));
  EXPECT_TRUE(same(kept.slope, direct.slope));
  EXPECT_TRUE(same(kept.season, direct.season));
  EXPECT_EQ(kept.paramCount, direct.paramCount);
  EXPECT_EQ(kept.schwarz, direct.schwarz);
  EXPECT_EQ(kept.forecastCode, direct.forecastCode);
  EXPECT_FALSE(rtIsMissing(direct.statistic));
  EXPECT_EQ(kept.statistic, direct.statistic);
  EXPECT_EQ(r.criterion, direct.statistic);
}

// A fit kept in the keeping pool outlives the fits after it, and scoring it gives the very fit
// that a fit and score of its model gives on a fresh fitter: a rough fit's estimates with the
// central second derivatives of a fit that is not rough (the same search), its statistic of fit
// and tests. The kept fit is spent by its scoring. Its Schwarz criterion before the scoring is
// already the scored one (the likelihood at the estimates does not depend on the second
// derivatives): the zero-variance trials compare it before they score it.
TEST_F(SelectionTest, AKeptRoughFitScoresAsAFreshFitOfItsModel) {
  const char zeros[24] = {};
  HostPool* keepPool = services_->createPool(services_, zeros, nullptr, "ucm-kept-fit-test");
  ASSERT_NE(keepPool, nullptr);
  UcmTrialData d = data(test_support::exampleSeries("airline.csv", true), {}, 12);
  UcmComponentSet structural = dgUcmApplyTemplate(defaultTemplate(true), 12, true);
  UcmComponentSet localLevel = localLevelSet();
  UcmCandidateModel model, other;
  model.assign(SpecTransform{}, structural, {});
  other.assign(SpecTransform{}, localLevel, {});
  UcmTrialFit rough, between, kept, direct;
  double keptSchwarz = kRtMissing;
  {
    UcmTrialFitter fitter(pool_, optimizer_, d, keepPool);
    EXPECT_FALSE(fitter.holdsKeptFit());
    fitter.keepNextFit();
    ASSERT_EQ(fitter.fit(model, {}, &rough, nullptr, true), 0);
    ASSERT_TRUE(rough.succeeded());
    EXPECT_TRUE(fitter.holdsKeptFit());
    EXPECT_FALSE(fitter.holdsLastFit());
    ASSERT_EQ(fitter.fitAndScore(other, {}, 3, 0.05, &between), 0);
    ASSERT_EQ(fitter.fit(other, {}, &between), 0);
    EXPECT_TRUE(fitter.holdsKeptFit());
    ASSERT_NE(fitter.keptFit(), nullptr);
    keptSchwarz = fitter.keptFit()->schwarz;
    ASSERT_EQ(fitter.scoreKeptFit(3, 0.05, &kept), 0);
    EXPECT_FALSE(fitter.holdsKeptFit());
    EXPECT_EQ(fitter.keptFit(), nullptr);
    UcmTrialFit none;
    ASSERT_EQ(fitter.scoreKeptFit(3, 0.05, &none), 0);
    EXPECT_TRUE(rtIsMissing(none.statistic));
  }
  UcmTrialFitter fresh(pool_, optimizer_, d);
  ASSERT_EQ(fresh.fitAndScore(model, {}, 3, 0.05, &direct), 0);
  ASSERT_TRUE(direct.succeeded());
  const auto equal = [](double x, double y) {
    return (rtIsMissing(x) && rtIsMissing(y)) || x == y;
  };
  const UcmTermEstimate* const keptTerms[] = {&kept.irregular, &kept.level, &kept.slope,
                                              &kept.season};
  const UcmTermEstimate* const directTerms[] = {&direct.irregular, &direct.level, &direct.slope,
                                                &direct.season};
  const UcmTermEstimate* const roughTerms[] = {&rough.irregular, &rough.level, &rough.slope,
                                               &rough.season};
  bool roughDiffers = false;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(equal(keptTerms[i]->variance, directTerms[i]->variance)) << i;
    EXPECT_TRUE(equal(keptTerms[i]->standardError, directTerms[i]->standardError)) << i;
    EXPECT_TRUE(equal(keptTerms[i]->pValue, directTerms[i]->pValue)) << i;
    EXPECT_TRUE(equal(roughTerms[i]->variance, directTerms[i]->variance)) << i;
    roughDiffers =
        roughDiffers || !equal(roughTerms[i]->standardError, directTerms[i]->standardError);
  }
  // The forward differences' standard errors are not the central ones: the evaluation was made
  // again.
  EXPECT_TRUE(roughDiffers);
  EXPECT_EQ(kept.schwarz, direct.schwarz);
  EXPECT_EQ(keptSchwarz, direct.schwarz);
  EXPECT_EQ(rough.schwarz, direct.schwarz);
  EXPECT_EQ(kept.paramCount, direct.paramCount);
  EXPECT_EQ(kept.forecastCode, direct.forecastCode);
  EXPECT_FALSE(rtIsMissing(direct.statistic));
  EXPECT_EQ(kept.statistic, direct.statistic);
  keepPool->release(keepPool);
}

// With a keeping pool the selection scores the template's fit where it comes back to the
// template's model instead of estimating it again: the same decision and the very same final
// fit as without one, in fewer estimations on a series whose trials return to the template.
// With a pending pool as well the trials that free the variances fixed at zero are evaluated
// only when chosen: again the same decision, estimations and final fit.
TEST_F(SelectionTest, TheKeptTemplateFitChangesNoChoice) {
  const char zeros[24] = {};
  HostPool* keepPool = services_->createPool(services_, zeros, nullptr, "ucm-kept-fit-test");
  HostPool* pendingPool = services_->createPool(services_, zeros, nullptr, "ucm-pending-test");
  ASSERT_NE(keepPool, nullptr);
  ASSERT_NE(pendingPool, nullptr);
  struct Case {
    const char* file;
    size_t column;
    int32_t seasonLength;  // 0: not seasonal
  };
  const Case cases[] = {
      {"airline.csv", 1, 12},   {"ukdriverdeaths.csv", 1, 12}, {"co2.csv", 1, 12},
      {"seatbelts.csv", 2, 12}, {"lakehuron.csv", 1, 0},       {"nile.csv", 1, 0},
      {"lynx.csv", 1, 0},       {"usaccdeaths.csv", 1, 12},    {"ukgas.csv", 1, 4},
  };
  int32_t saved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    UcmTrialData d = data(test_support::exampleColumn(c.file, c.column), {});
    UcmSelectionSettings s;
    s.componentTemplate = defaultTemplate(c.seasonLength > 0);
    s.seasonLength = c.seasonLength;
    std::vector<UcmRegressorChoice> none;
    UcmSelectionResult plain, kept, pending, refitted;
    ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &plain), 0);
    ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &kept, keepPool), 0);
    ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &pending, keepPool, pendingPool),
              0);
    // A final fit made again elsewhere spares the scored fits their evaluation and forecast:
    // the same choice and estimates, without a statistic of fit.
    UcmSelectionSettings again = s;
    again.finalFitRefitted = true;
    ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, again, none, &refitted, keepPool,
                                    pendingPool),
              0);
    EXPECT_TRUE(dgUcmSameComponents(plain.decision, refitted.decision));
    EXPECT_EQ(plain.status, refitted.status);
    EXPECT_EQ(pending.fits, refitted.fits);
    EXPECT_TRUE(rtIsMissing(refitted.criterion));
    UcmTrialFit plainFinal = plain.finalFit;
    plainFinal.statistic = kRtMissing;
    plainFinal.forecastCode = 0;
    expectSameEstimates(plainFinal, refitted.finalFit);
    EXPECT_TRUE(dgUcmSameComponents(plain.decision, pending.decision));
    EXPECT_EQ(plain.status, pending.status);
    EXPECT_EQ(kept.fits, pending.fits);
    EXPECT_TRUE(plain.criterion == pending.criterion ||
                (rtIsMissing(plain.criterion) && rtIsMissing(pending.criterion)));
    expectSameFit(plain.finalFit, pending.finalFit);
    EXPECT_TRUE(dgUcmSameComponents(plain.decision, kept.decision));
    EXPECT_EQ(plain.status, kept.status);
    EXPECT_TRUE(plain.criterion == kept.criterion ||
                (rtIsMissing(plain.criterion) && rtIsMissing(kept.criterion)));
    const UcmTrialFit& a = plain.finalFit;
    const UcmTrialFit& b = kept.finalFit;
    EXPECT_EQ(a.schwarz, b.schwarz);
    EXPECT_EQ(a.statistic, b.statistic);
    for (const auto& [x, y] : {std::pair{&a.irregular, &b.irregular},
                               {&a.level, &b.level},
                               {&a.slope, &b.slope},
                               {&a.season, &b.season}}) {
      EXPECT_TRUE(x->variance == y->variance ||
                  (rtIsMissing(x->variance) && rtIsMissing(y->variance)));
      EXPECT_TRUE(x->standardError == y->standardError ||
                  (rtIsMissing(x->standardError) && rtIsMissing(y->standardError)));
    }
    EXPECT_LE(kept.fits, plain.fits);
    saved += plain.fits - kept.fits;
  }
  EXPECT_GT(saved, 0);
  pendingPool->release(pendingPool);
  keepPool->release(keepPool);
}

// A pending fit has the criterion of a fit and score of its model before its evaluation at
// the estimates, and no standard errors yet (a profiled search's evaluation waits). Several
// pending fits outlive the fits after them, and completing one, in any order, gives the very
// fit that a fit and score of its model gives on a fresh fitter: the deferred evaluation is
// the one a fit makes at once (central second derivatives, tests, forecast).
TEST_F(SelectionTest, APendingFitCompletesAsAFreshFitOfItsModel) {
  const char zeros[24] = {};
  HostPool* pendingPool = services_->createPool(services_, zeros, nullptr, "ucm-pending-test");
  ASSERT_NE(pendingPool, nullptr);
  UcmTrialData d = data(test_support::exampleSeries("airline.csv", true), {}, 12);
  UcmComponentSet structural = dgUcmApplyTemplate(defaultTemplate(true), 12, true);
  UcmComponentSet fixedSlope = structural;
  fixedSlope.slope = UcmVarianceTerm{true, true, 0.0};
  UcmComponentSet localLevel = localLevelSet();
  const UcmComponentSet* const sets[] = {&structural, &fixedSlope, &localLevel};
  constexpr int kModels = 3;
  UcmCandidateModel models[kModels];
  for (int i = 0; i < kModels; ++i) models[i].assign(SpecTransform{}, *sets[i], {});
  UcmTrialFit fresh[kModels];
  for (int i = 0; i < kModels; ++i) {
    UcmTrialFitter fitter(pool_, optimizer_, d);
    ASSERT_EQ(fitter.fitAndScore(models[i], {}, 3, 0.05, &fresh[i]), 0);
    ASSERT_TRUE(fresh[i].succeeded()) << i;
  }
  UcmTrialFitter fitter(pool_, optimizer_, d, nullptr, pendingPool);
  ASSERT_TRUE(fitter.makesPendingFits());
  UcmTrialFit pending[kModels];
  int32_t ids[kModels];
  for (int i = 0; i < kModels; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(fitter.fitPending(models[i], {}, &pending[i], &ids[i]), 0);
    ASSERT_TRUE(pending[i].succeeded());
    EXPECT_GE(ids[i], 0);
    EXPECT_EQ(pending[i].schwarz, fresh[i].schwarz);
    EXPECT_EQ(pending[i].paramCount, fresh[i].paramCount);
    EXPECT_TRUE(rtIsMissing(pending[i].irregular.standardError));
    EXPECT_TRUE(rtIsMissing(pending[i].statistic));
  }
  // A fit between them empties the fitter's own pool, not the pending fits'.
  UcmTrialFit between;
  ASSERT_EQ(fitter.fitAndScore(models[2], {}, 3, 0.05, &between), 0);
  for (int i : {2, 0, 1}) {
    SCOPED_TRACE(i);
    UcmTrialFit completed;
    ASSERT_EQ(fitter.completePending(ids[i], 3, 0.05, &completed), 0);
    // The deferred evaluation computed the second derivatives: a standard error for each free
    // variance off its bound (the local level's irregular lies on its bound 0 and has none).
    int32_t withError = 0;
    for (const UcmTermEstimate* t : {&completed.irregular, &completed.level})
      if (!t->onBound) {
        EXPECT_FALSE(rtIsMissing(t->standardError));
        ++withError;
      }
    EXPECT_GT(withError, 0);
    expectSameFit(completed, fresh[i]);
    // A completed fit is spent.
    UcmTrialFit again;
    ASSERT_EQ(fitter.completePending(ids[i], 3, 0.05, &again), 0);
    EXPECT_FALSE(again.succeeded());
  }
  fitter.dropPendingFits();
  UcmTrialFit none;
  ASSERT_EQ(fitter.completePending(ids[0], 3, 0.05, &none), 0);
  EXPECT_FALSE(none.succeeded());
  // Without a pending pool nothing is pending.
  UcmTrialFitter plain(pool_, optimizer_, d);
  EXPECT_FALSE(plain.makesPendingFits());
  int32_t id = 0;
  ASSERT_EQ(plain.fitPending(models[0], {}, &none, &id), 0);
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(none.succeeded());
  pendingPool->release(pendingPool);
}

// Scored without their evaluation at the estimates, fits and completed pending fits have the
// code, criterion, statistic of fit and estimates of a full fit and score of their model on a
// fresh fitter, and no standard errors or final-state tests; scored by their criterion alone,
// no statistic of fit either.
TEST_F(SelectionTest, FitsScoredWithoutTheirEvaluationKeepTheirEstimates) {
  const char zeros[24] = {};
  HostPool* pendingPool = services_->createPool(services_, zeros, nullptr, "ucm-pending-test");
  ASSERT_NE(pendingPool, nullptr);
  UcmTrialData d = data(test_support::exampleSeries("airline.csv", true), {}, 12);
  UcmComponentSet structural = dgUcmApplyTemplate(defaultTemplate(true), 12, true);
  UcmComponentSet fixedSlope = structural;
  fixedSlope.slope = UcmVarianceTerm{true, true, 0.0};
  UcmComponentSet localLevel = localLevelSet();
  for (const UcmComponentSet* set : {&structural, &fixedSlope, &localLevel}) {
    UcmCandidateModel model;
    model.assign(SpecTransform{}, *set, {});
    UcmTrialFitter full(pool_, optimizer_, d);
    UcmTrialFit fresh;
    ASSERT_EQ(full.fitAndScore(model, {}, 3, 0.05, &fresh), 0);
    ASSERT_TRUE(fresh.succeeded());
    UcmTrialFit criterionOnly = fresh;
    criterionOnly.statistic = kRtMissing;
    criterionOnly.forecastCode = 0;
    for (const UcmScoring scoring : {UcmScoring::kNoEvaluation, UcmScoring::kCriterionOnly}) {
      SCOPED_TRACE(static_cast<int>(scoring));
      UcmTrialFitter alone(pool_, optimizer_, d, nullptr, pendingPool);
      alone.setScoring(scoring);
      UcmTrialFit scored, pending, completed;
      ASSERT_EQ(alone.fitAndScore(model, {}, 3, 0.05, &scored), 0);
      int32_t id = -1;
      ASSERT_EQ(alone.fitPending(model, {}, &pending, &id), 0);
      ASSERT_GE(id, 0);
      ASSERT_EQ(alone.completePending(id, 3, 0.05, &completed), 0);
      for (const UcmTrialFit* f : {&scored, &completed}) {
        expectSameEstimates(scoring == UcmScoring::kNoEvaluation ? fresh : criterionOnly, *f);
        for (const UcmTermEstimate* t : {&f->irregular, &f->level, &f->slope, &f->season}) {
          EXPECT_TRUE(rtIsMissing(t->standardError));
          EXPECT_TRUE(rtIsMissing(t->pValue));
        }
      }
      alone.dropPendingFits();
    }
  }
  pendingPool->release(pendingPool);
}

// A fit kept for scoring lives until the fitter's next call: a scored fit, a scoring of the
// kept fit and a fit that fails leave nothing to score.
TEST_F(SelectionTest, OnlyTheLastSuccessfulFitIsKeptForScoring) {
  UcmTrialData d = data(test_support::exampleSeries("nile.csv"), {}, 10);
  UcmComponentSet localLevel = localLevelSet();
  UcmCandidateModel model;
  model.assign(SpecTransform{}, localLevel, {});
  UcmTrialFitter fitter(pool_, optimizer_, d);
  EXPECT_FALSE(fitter.holdsLastFit());
  UcmTrialFit fit;
  ASSERT_EQ(fitter.fit(model, {}, &fit), 0);
  ASSERT_TRUE(fit.succeeded());
  EXPECT_TRUE(fitter.holdsLastFit());
  UcmTrialFit scored;
  ASSERT_EQ(fitter.scoreLastFit(3, 0.05, &scored), 0);
  EXPECT_FALSE(rtIsMissing(scored.statistic));
  EXPECT_EQ(scored.level.variance, fit.level.variance);
  EXPECT_FALSE(fitter.holdsLastFit());
  ASSERT_EQ(fitter.fitAndScore(model, {}, 3, 0.05, &scored), 0);
  EXPECT_FALSE(fitter.holdsLastFit());
  // A span of one value cannot be fitted.
  UcmTrialData tooShort = data({1.0, 2.0, 3.0}, {}, 2);
  UcmTrialFitter shortFitter(pool_, optimizer_, tooShort);
  ASSERT_EQ(shortFitter.fit(model, {}, &fit), 0);
  EXPECT_FALSE(fit.succeeded());
  EXPECT_FALSE(shortFitter.holdsLastFit());
  UcmTrialFit none;
  ASSERT_EQ(shortFitter.scoreLastFit(3, 0.05, &none), 0);
  EXPECT_TRUE(rtIsMissing(none.statistic));
}

// Lynx: the first pass drops the slope (neither its variance nor its final state is significant)
// and the second pass then drops both cycles, the first of them significant (period 9.4), since
// cycles stay only beside a slope, and fixes the level's variance at zero. The constant mean
// (ucm_selection_reference.py: Schwarz 1995.50876283) loses to the local level (1930.09107900,
// level variance 1409723.83, irregular variance zero), which it becomes again. (The model with
// a damped cycle, which the rule drops, would reach 1843.1.)
TEST_F(SelectionTest, LynxLosesItsCyclesWithItsSlope) {
  UcmTrialData d = data(test_support::exampleSeries("lynx.csv"), {});
  UcmSelectionSettings s;
  s.componentTemplate = defaultTemplate(false);
  std::vector<UcmRegressorChoice> none;
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0);
  const UcmComponentSet& m = r.decision;
  EXPECT_TRUE(m.irregular.present && !m.irregular.fixed);
  EXPECT_TRUE(m.level.present && !m.level.fixed);
  EXPECT_FALSE(m.slope.present);
  EXPECT_EQ(m.cycleCount(), 0);
  EXPECT_NEAR(r.finalFit.level.variance, 1409723.83, 1409723.83 * 1e-4);
  EXPECT_LT(r.finalFit.irregular.variance, 1.0);
  EXPECT_NEAR(r.finalFit.schwarz, 1930.09107900, 1e-4);
  // The template, the reduced model (the first pass dropped the slope), the constant mean and
  // the local level: four estimations.
  EXPECT_EQ(r.fits, 4);
}

// Log UK gas: the slope's variance (7.5e-6, standard error 4.5e-6) is not significant while its
// final state is, so the second pass keeps the slope with its variance fixed at zero, as the
// level; the season stays free (ucm_selection_reference.py: Schwarz -85.75198397). Freed alone,
// the slope gives the best model (-152.38022100, variances 0.001616870553, 7.480473813e-06 and
// 0.0008409067705); the level freed on top of it has a variance of zero and adds only its
// penalty (-147.74549201), so it stays fixed.
TEST_F(SelectionTest, LogUkgasFreesItsSlopeAndKeepsItsLevelFixed) {
  UcmTrialData d = data(test_support::exampleSeries("ukgas.csv", true), {});
  UcmSelectionSettings s;
  s.componentTemplate = defaultTemplate(true);
  s.seasonLength = 4;
  std::vector<UcmRegressorChoice> none;
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0);
  const UcmComponentSet& m = r.decision;
  EXPECT_TRUE(m.irregular.present && !m.irregular.fixed);
  EXPECT_TRUE(m.level.present && m.level.fixed);
  EXPECT_TRUE(m.slope.present && !m.slope.fixed);
  EXPECT_TRUE(m.season.present && !m.season.fixed);
  EXPECT_NEAR(r.finalFit.irregular.variance, 0.001616870553, 0.00162 * 1e-3);
  EXPECT_NEAR(r.finalFit.slope.variance, 7.480473813e-06, 7.48e-6 * 1e-3);
  EXPECT_NEAR(r.finalFit.season.variance, 0.0008409067705, 8.41e-4 * 1e-3);
  EXPECT_NEAR(r.finalFit.schwarz, -152.38022100, 1e-4);

  // The level fixed as the second pass left it, with the slope fixed too.
  UcmComponentSet fixedTrend = m;
  fixedTrend.slope = UcmVarianceTerm{true, true, 0.0};
  UcmCandidateModel model;
  model.assign(SpecTransform{}, fixedTrend, {});
  UcmTrialFitter fitter(pool_, optimizer_, d);
  UcmTrialFit fit;
  ASSERT_EQ(fitter.fit(model, {}, &fit), 0);
  ASSERT_TRUE(fit.succeeded());
  EXPECT_NEAR(fit.schwarz, -85.75198397, 1e-4);
}

// Sixteen values cannot carry a level, a slope and a monthly season (the diffuse elements
// outnumber the observations): the model is shrunk to one without the season.
TEST_F(SelectionTest, ModelThatCannotBeFittedLosesItsSeason) {
  std::vector<double> y;
  for (int t = 0; t < 16; ++t) y.push_back(10.0 + 0.3 * t + std::sin(1.7 * t));
  UcmTrialData d = data(y, {});
  UcmSelectionSettings s;
  s.componentTemplate = defaultTemplate(true);
  s.seasonLength = 12;
  std::vector<UcmRegressorChoice> none;
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0);
  EXPECT_FALSE(r.decision.season.present);
  EXPECT_TRUE(r.decision.irregular.present || r.decision.level.present);
}

// US GNP of 1968-78 (R AER::USInvest): the template's irregular and level variances go to zero
// and its slope variance is 0.0696 on the series divided by its mean absolute difference
// (ucm_known_level_reference.py: statsmodels' local linear trend 0.0696159, the smooth trend the
// same likelihood). The level is then observed exactly: in 120 digits its final variance is the
// irregular variance and its final-state test has p = 0, where the double-precision filter
// leaves it no variance. The level and slope stay (the level's variance fixed at zero), not the
// irregular alone; the same in the data's own units.
TEST_F(SelectionTest, LevelKnownAtTheEndOfATrendStays) {
  const std::vector<double> gnp = {873.4,  944.0,  992.7,  1077.6, 1185.9, 1326.4,
                                   1434.2, 1549.2, 1718.0, 1918.3, 2163.9};
  const double meanAbsoluteDifference = (2163.9 - 873.4) / 10;
  for (const double scale : {1.0 / meanAbsoluteDifference, 1.0}) {
    // Kept to 40 significant bits, as the family keeps the divided series: on eleven values the
    // template's likelihood is flat enough that a search from a series a rounding unit away may
    // end at another of its maxima.
    std::vector<double> y = gnp;
    for (double& v : y) {
      int exponent = 0;
      const double fraction = std::frexp(v * scale, &exponent);
      v = std::ldexp(std::nearbyint(std::ldexp(fraction, 40)), exponent - 40);
    }
    UcmTrialData d = data(y, {});
    UcmSelectionSettings s;
    s.componentTemplate = defaultTemplate(false);
    std::vector<UcmRegressorChoice> none;
    UcmSelectionResult r;
    ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0) << scale;
    const UcmComponentSet& m = r.decision;
    EXPECT_TRUE(m.level.present) << scale;
    EXPECT_TRUE(m.slope.present && !m.slope.fixed) << scale;
    EXPECT_EQ(m.cycleCount(), 0) << scale;
    const double units = 1.0 / (scale * meanAbsoluteDifference);  // 1 on the divided series
    EXPECT_NEAR(r.finalFit.slope.variance * units * units, 0.0696159, 0.0696159 * 1e-3) << scale;
  }
}

// A series too short for any model reports the engine's reason and no model.
TEST_F(SelectionTest, SeriesTooShortForAnyModel) {
  UcmTrialData d = data({5.0, 6.0}, {});
  UcmSelectionSettings s;
  s.componentTemplate = defaultTemplate(false);
  std::vector<UcmRegressorChoice> none;
  UcmSelectionResult r;
  EXPECT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), -1);
  EXPECT_TRUE(r.status == kUcmTooFewObservations || r.status == kUcmMoreDiffuseThanObservations)
      << r.status;
}

}  // namespace

namespace {

std::vector<double> longMonthlySeries() {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/diagnose/long_monthly.csv");
  std::vector<double> values;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) values.push_back(std::stod(line));
  return values;
}

// A long series (10,800 months of a random-walk level, a fixed season and noise): its searches
// start from the template's estimates on the last values and then from each candidate's
// estimates, and what comes out is still the maximum over the whole series. The choice is the
// model the series was made from, with the season's variance held at zero, and its variances
// and Schwarz criterion are statsmodels' (ucm_long_series_reference.py: 0.25078869,
// 0.002448822957, Schwarz 16875.73324200).
TEST_F(SelectionTest, LongSeriesStartsNearItsMaximaAndEndsThere) {
  const std::vector<double> y = longMonthlySeries();
  ASSERT_EQ(y.size(), 10800u);
  UcmTrialData d = data(y, {});
  UcmSelectionSettings s;
  s.componentTemplate = defaultTemplate(true);
  s.seasonLength = 12;
  std::vector<UcmRegressorChoice> none;
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, none, &r), 0);
  EXPECT_EQ(r.status, 0);
  const UcmComponentSet& m = r.decision;
  EXPECT_TRUE(m.irregular.present && !m.irregular.fixed);
  EXPECT_TRUE(m.level.present && !m.level.fixed);
  EXPECT_FALSE(m.slope.present);
  EXPECT_TRUE(m.season.present && m.season.fixed);
  EXPECT_NEAR(r.finalFit.irregular.variance, 0.25078869, 0.2508 * 1e-4);
  EXPECT_NEAR(r.finalFit.level.variance, 0.002448822957, 0.002449 * 1e-3);
  EXPECT_NEAR(r.finalFit.schwarz, 16875.73324200, 1e-3);
}

}  // namespace
