// Tests of the external forecasts' error models: the standard errors at each step ahead and the
// estimates of each model, from the errors of a short fit span.
// References: python3 with numpy 1.24 and scipy 1.10 (/usr/bin/python3), the errors
// e = y - f over the eight fitted positions of the object test's series (n = 8):
//   WHITENOISE     sqrt(mean(e^2))
//   ERRORAUTO      rho = np.linalg.lstsq(e[:-1, None], e[1:]); sa = sqrt(sum((e[1:] - rho
//                  e[:-1])^2) / (n - 1)); se_h = sa sqrt(sum_{j<h} rho^(2j))
//   AUTOCORRELATED sa / sqrt(1 - rho^2)
//   PERFECTAUTO    sqrt(sum(diff(e)^2) / (n - 1)) sqrt(h)
#include "engines/external/error_models.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/missing.h"

namespace {

// actual {10, 12, 11.5, 13, 14.2, 13.8, 15.1, 16} less predicted {9.6, 11.8, 11.9, 12.5, 13.9,
// 14.2, 14.8, 16.3}.
const std::vector<double> kErrors = {0.4, 0.2, -0.4, 0.5, 0.3, -0.4, 0.3, -0.3};

TEST(ExternalErrorModelsTest, StandardErrorsOfEachErrorModel) {
  struct Case {
    int32_t method;
    double step1, step2, step3;
    int32_t parameters;
  } cases[] = {
      {kExtErrorWhiteNoise, 0.3605551275463986, 0.3605551275463986, 0.3605551275463986, 0},
      {kExtErrorAuto, 0.32249030993194167, 0.3473326935374782, 0.35114441473558955, 1},
      {kExtErrorAutocorrelated, 0.35186577527449797, 0.35186577527449797, 0.35186577527449797, 1},
      {kExtErrorPerfectAuto, 0.6082762530298212, 0.8602325267042618, 1.0535653752852725, 0},
  };
  for (const Case& c : cases) {
    ExtErrorFit fit;
    ASSERT_EQ(extFitErrorModel(c.method, kErrors, &fit), kExtErrorFitOk) << c.method;
    EXPECT_NEAR(extStepStandardError(fit, 1), c.step1, 1e-14) << c.method;
    EXPECT_NEAR(extStepStandardError(fit, 2), c.step2, 1e-14) << c.method;
    EXPECT_NEAR(extStepStandardError(fit, 3), c.step3, 1e-14) << c.method;
    EXPECT_EQ(fit.estimatedParameters, c.parameters) << c.method;
    EXPECT_EQ(fit.errorCount, 8);
  }
}

TEST(ExternalErrorModelsTest, TooFewErrorsAndUnknownMethods) {
  ExtErrorFit fit;
  EXPECT_EQ(extFitErrorModel(kExtErrorWhiteNoise, {}, &fit), kExtErrorTooFewErrors);
  EXPECT_TRUE(rtIsMissing(fit.sigma));
  const std::vector<double> two = {0.1, -0.2};
  for (int32_t method : {kExtErrorAuto, kExtErrorAutocorrelated, kExtErrorPerfectAuto})
    EXPECT_EQ(extFitErrorModel(method, two, &fit), kExtErrorTooFewErrors) << method;
  // NONE (and any code that is not a model) estimates nothing and makes no standard errors.
  for (int32_t method : {int32_t{kExtErrorNone}, -1, 7}) {
    ASSERT_EQ(extFitErrorModel(method, kErrors, &fit), kExtErrorFitOk);
    EXPECT_EQ(fit.method, kExtErrorNone);
    EXPECT_TRUE(rtIsMissing(extStepStandardError(fit, 1)));
  }
}

}  // namespace
