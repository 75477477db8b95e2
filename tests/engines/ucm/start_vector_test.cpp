// Start vectors in the estimates' layout: the estimates of one fit, given back as start values,
// are the start values the next fit reports (also through a cycle's stationary-form variance
// and its frequency), and vectors of the wrong length or with values outside their parameters'
// ranges are refused before anything is read past them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "tidemark/host/optimizer_abi.h"
#include "ucm_model_fixture.h"

namespace {

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

class StartVectorTest : public ucmtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    service_ = static_cast<OptimizerService*>(
        services_->loadExtension(services_, u"vxpirt", 6, nullptr));
    ASSERT_NE(service_, nullptr);
    optimizer_ = service_->createOptimizer(service_, nullptr);
    ASSERT_NE(optimizer_, nullptr);
  }
  void TearDown() override {
    service_->destroyOptimizer(service_, optimizer_);
    service_->release(service_);
    ModelTest::TearDown();
  }

  // Fits the model, with the start vector when one is given.
  int32_t fit(const std::string& xml, const std::vector<double>& y, std::vector<double>* start,
              int32_t count, UcmEstimates* e) {
    *e = UcmEstimates{};
    UcmDescription* d = describe(xml);
    if (d == nullptr) return -1;
    if (start != nullptr) {
      d->ucm.startValuesGiven = 1;
      d->ucm.startValues = start->data();
      d->ucm.startValueCount = count;
    }
    return ucmEstimate(spanOf(y), *d, pool_, optimizer_, nullptr, e);
  }

  OptimizerService* service_ = nullptr;
  OptimizerObject* optimizer_ = nullptr;
};

TEST_F(StartVectorTest, EstimatesGivenBackAreTheReportedStartValues) {
  std::vector<double> lynx = test_support::exampleSeries("lynx.csv");
  for (double& v : lynx) v = std::log10(v);
  const struct {
    const char* name;
    std::string xml;
    std::vector<double> y;
  } cases[] = {
      {"Nile local level", spec("<Irregular/><Level/>"), test_support::exampleSeries("nile.csv")},
      // The cycle's variance is carried in stationary form and its period as a frequency.
      {"log10 lynx with a damped cycle",
       spec(R"(<Irregular/><Level/><Cycle nCycles="1"><CycleTerm index="0"/></Cycle>)"), lynx},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UcmEstimates first{};
    ASSERT_EQ(fit(c.xml, c.y, nullptr, 0, &first), 0);
    std::vector<double> start(first.estimates, first.estimates + first.paramCount);
    // Move each value a little, so the test sees the vector and not the data's start rule.
    for (double& v : start) v *= 1.01;
    UcmEstimates second{};
    ASSERT_EQ(fit(c.xml, c.y, &start, first.paramCount, &second), 0);
    ASSERT_EQ(second.paramCount, first.paramCount);
    for (int32_t i = 0; i < second.paramCount; ++i) {
      EXPECT_EQ(second.info[i].kind, first.info[i].kind);
      EXPECT_NEAR(second.startValues[i], start[i], 1e-9 * std::fabs(start[i]) + 1e-15) << i;
    }
    // The same maximum from a start next to it.
    EXPECT_NEAR(second.logLikelihood, first.logLikelihood, 1e-6);
  }
}

TEST_F(StartVectorTest, WrongCountsAndValuesAreRefused) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  const std::string xml = spec("<Irregular/><Level/>");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<double> values;
    int32_t count;
    int32_t status;
  } cases[] = {
      {"one value for two parameters", {15000.0}, 1, kUcmStartVectorCount},
      {"three values for two parameters", {15000.0, 1500.0, 1.0}, 3, kUcmStartVectorCount},
      {"a negative count", {15000.0, 1500.0}, -1, kUcmStartVectorCount},
      {"a negative variance", {15000.0, -1.0}, 2, kUcmBadStartValue},
      {"a missing value", {kRtMissing, 1500.0}, 2, kUcmBadStartValue},
      {"not a number", {15000.0, nan}, 2, kUcmBadStartValue},
      {"an infinite variance", {std::numeric_limits<double>::infinity(), 1500.0}, 2,
       kUcmBadStartValue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The vector is exactly as long as it says: a read past it shows under the sanitizers.
    std::vector<double> values = c.values;
    UcmEstimates e{};
    EXPECT_EQ(fit(xml, nile, &values, c.count, &e), c.status);
  }
}

}  // namespace
