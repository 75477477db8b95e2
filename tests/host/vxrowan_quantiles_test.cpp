// The quantile service `vxrowan`, loaded by name through the host: column means, standard
// deviations and the five posterior quantiles against numpy (vxrowan_quantiles_reference.py
// beside this file), missing values left out, the same results on one and on three threads,
// and its failure statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host_fixture.h"
#include "runtime/missing.h"
#include "tidemark/host/vxrowan_abi.h"

namespace {

constexpr double kProbabilities[] = {0.005, 0.025, 0.5, 0.975, 0.995};

struct Expected {
  double mean, sd, count;
  double quantiles[5];
};
// numpy: mean, std(ddof=1), size and quantile(method="linear") of columns 0 and 1.
constexpr Expected kExpected[] = {
    {7.1076706544686852,
     4.1950293009021715,
     203,
     {0, 0.2857142857142857, 7.1428571428571432, 13.992857142857142, 14.284285714285716}},
    {1.2781717151605994,
     0.82669883893900431,
     174,
     {0.36795784477584192, 0.36909970436251593, 1.0269459069570992, 2.711130857220355,
      2.7171214982671295}},
};

class QuantileServiceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    extension_ = static_cast<QuantileExtension*>(
        services_->loadExtension(services_, u"vxrowan", 7, host_->consoleSink()));
    ASSERT_NE(extension_, nullptr);
    for (int i = 0; i < 203; ++i) {
      values_.push_back((37 * i % 101) / 7.0);
      values_.push_back(i % 7 == 3 ? kRtMissing : std::exp(std::sin(i)));
      values_.push_back(i == 10 ? 2.5 : kRtMissing);
    }
    table_.rowCount = 203;
    table_.columnCount = 3;
    table_.values = values_.data();
  }
  void TearDown() override {
    if (extension_ != nullptr) extension_->release(extension_);
    HostTest::TearDown();
  }

  QuantileExtension* extension_ = nullptr;
  std::vector<double> values_;
  BayesSampleTable table_{};
};

TEST_F(QuantileServiceTest, ColumnStatisticsMatchNumpyOnOneAndThreeThreads) {
  for (int32_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    ColumnStatistics* s = extension_->createStatistics(extension_, 1, &table_, threads);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->ops->compute(s), 0);
    ASSERT_EQ(s->ops->quantiles(s, kProbabilities, 5, kQuantileLinear), 0);
    for (int32_t c = 0; c < 2; ++c) {
      const double* row = s->ops->row(s, c);
      ASSERT_NE(row, nullptr);
      EXPECT_NEAR(row[0], kExpected[c].mean, 1e-13);
      EXPECT_NEAR(row[1], kExpected[c].sd, 1e-13);
      EXPECT_EQ(row[2], kExpected[c].count);
      for (int k = 0; k < 5; ++k) EXPECT_NEAR(row[3 + k], kExpected[c].quantiles[k], 1e-13);
    }
    // One value: every quantile is that value, the standard deviation missing.
    const double* single = s->ops->row(s, 2);
    EXPECT_EQ(single[0], 2.5);
    EXPECT_TRUE(rtIsMissing(single[1]));
    for (int k = 0; k < 5; ++k) EXPECT_EQ(single[3 + k], 2.5);
    EXPECT_EQ(s->ops->row(s, 3), nullptr);
    s->ops->release(s);
  }
}

TEST_F(QuantileServiceTest, RefusesUnknownModesDefinitionsAndProbabilities) {
  EXPECT_EQ(extension_->createStatistics(extension_, 2, &table_, 1), nullptr);
  ColumnStatistics* s = extension_->createStatistics(extension_, 1, &table_, 1);
  ASSERT_NE(s, nullptr);
  const auto failed = static_cast<int32_t>(kQuantileStatusFailed);
  // Quantiles before the computation, an unknown definition, a probability above 1.
  EXPECT_EQ(s->ops->quantiles(s, kProbabilities, 5, kQuantileLinear), failed);
  ASSERT_EQ(s->ops->compute(s), 0);
  EXPECT_EQ(s->ops->quantiles(s, kProbabilities, 5, 9), failed);
  const double bad[] = {0.5, 1.5};
  EXPECT_EQ(s->ops->quantiles(s, bad, 2, kQuantileLinear), failed);
  EXPECT_NE(s->messages->hasMessages(s->messages), 0);
  s->ops->release(s);
}

}  // namespace
