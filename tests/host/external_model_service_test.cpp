// Tests of the external-model engine `vxlattice`: forecasts come back as given, with the
// standard errors of each error model and limits at the level asked for.
// References: python3 with numpy 1.24 and scipy 1.10 (/usr/bin/python3):
//   e = y - f[:8]; n = 8
//   WHITENOISE     sqrt(mean(e^2))
//   ERRORAUTO      rho = np.linalg.lstsq(e[:-1, None], e[1:]); sa = sqrt(sum((e[1:] - rho
//                  e[:-1])^2) / (n - 1)); se_h = sa sqrt(sum_{j<h} rho^(2j))
//   AUTOCORRELATED sa / sqrt(1 - rho^2)
//   PERFECTAUTO    sqrt(sum(diff(e)^2) / (n - 1)) sqrt(h)
//   z              scipy.stats.norm.ppf(0.95) (alpha 0.1)
#include <gtest/gtest.h>

#include <vector>

#include "host_fixture.h"
#include "runtime/missing.h"
#include "tidemark/host/external_model_abi.h"

namespace {

const std::vector<double> kActual = {10.0, 12.0, 11.5,       13.0,       14.2,      13.8,
                                     15.1, 16.0, kRtMissing, kRtMissing, kRtMissing};
const std::vector<double> kPredicted = {9.6,  11.8, 11.9, 12.5, 13.9, 14.2,
                                        14.8, 16.3, 16.9, 17.4, 18.0};

class ExternalModelServiceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    service_ = static_cast<ExternalModelService*>(
        services_->loadExtension(services_, u"vxlattice", 9, nullptr));
    ASSERT_NE(service_, nullptr);
  }
  void TearDown() override {
    service_->release(service_);
    HostTest::TearDown();
  }
  int32_t run(int32_t method, const double* predicted = kPredicted.data(),
              const double* stderrs = nullptr) {
    ExternalRequest r{};
    r.method = method;
    r.length = 11;
    r.dataEnd = 8;
    r.actual = kActual.data();
    r.predicted = predicted;
    r.standardErrors = stderrs;
    r.alpha = 0.1;
    for (auto* v : {&predicted_, &se_, &lower_, &upper_, &errors_}) v->assign(11, 0.0);
    result_ = ExternalResult{
        predicted_.data(), errors_.data(), se_.data(), lower_.data(), upper_.data(), 0, 0, 0, 0, 0};
    return service_->forecast(service_, &r, &result_);
  }
  ExternalModelService* service_ = nullptr;
  ExternalResult result_{};
  std::vector<double> predicted_, se_, lower_, upper_, errors_;
};

TEST_F(ExternalModelServiceTest, StandardErrorsOfEachErrorModel) {
  constexpr double kZ = 1.6448536269514722;
  struct Case {
    int32_t method;
    double forecast1, forecast2, forecast3;  // se at steps 1, 2, 3 after the data
  } cases[] = {
      {kExternalErrorWhiteNoise, 0.3605551275463986, 0.3605551275463986, 0.3605551275463986},
      {kExternalErrorAuto, 0.32249030993194167, 0.3473326935374782, 0.35114441473558955},
      {kExternalErrorAutocorrelated, 0.35186577527449797, 0.35186577527449797, 0.35186577527449797},
      {kExternalErrorPerfectAuto, 0.6082762530298212, 0.8602325267042618, 1.0535653752852725},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(c.method), 0) << c.method;
    EXPECT_EQ(predicted_, kPredicted);  // the forecasts as given
    EXPECT_NEAR(se_[8], c.forecast1, 1e-14) << c.method;
    EXPECT_NEAR(se_[9], c.forecast2, 1e-14) << c.method;
    EXPECT_NEAR(se_[10], c.forecast3, 1e-14) << c.method;
    EXPECT_NEAR(upper_[10] - kPredicted[10], kZ * c.forecast3, 1e-12);
    EXPECT_NEAR(kPredicted[10] - lower_[10], kZ * c.forecast3, 1e-12);
    EXPECT_NEAR(errors_[3], 0.5, 1e-14);
    EXPECT_TRUE(rtIsMissing(errors_[9]));
  }
  EXPECT_NEAR(result_.rho, 1.0, 0);
}

TEST_F(ExternalModelServiceTest, NoneKeepsTheGivenErrorsAndPredictionsMustExist) {
  const std::vector<double> given(11, 2.0);
  ASSERT_EQ(run(kExternalErrorNone, kPredicted.data(), given.data()), 0);
  EXPECT_EQ(se_[9], 2.0);
  EXPECT_NEAR(upper_[9], 17.4 + 1.6448536269514722 * 2.0, 1e-12);
  ASSERT_EQ(run(kExternalErrorNone), 0);  // no errors given: no limits
  EXPECT_TRUE(rtIsMissing(se_[9]));
  EXPECT_TRUE(rtIsMissing(upper_[9]));
  const std::vector<double> none(11, kRtMissing);
  EXPECT_EQ(run(kExternalErrorWhiteNoise, none.data()), kExternalNoPredictions);
  EXPECT_EQ(run(7), kExternalBadArgument);
}

}  // namespace
