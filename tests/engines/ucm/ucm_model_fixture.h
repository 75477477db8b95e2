// A fixture that turns UCMSpec text and a series (with its input columns) into a built
// state-space model: the spec read by the UCMSpec reader, the engine's description made from
// it, and the work model built over the series for given values or for estimation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/ucm/forecast_driver.h"
#include "engines/ucm/spec_description.h"
#include "engines/ucm/state_space_build.h"
#include "host/platform/host.h"
#include "spec/ucm_spec.h"
#include "spec/xml_support.h"
#include "support/example_data.h"
#include "tidemark/host/optimizer_abi.h"
#include "ucm_test_support.h"

namespace ucmtest {

class ModelTest : public PoolTest {
 public:
  void SetUp() override {
    PoolTest::SetUp();
    ASSERT_EQ(specInitXml(&support_, nullptr), 0);
  }
  void TearDown() override {
    specReleaseXml(&support_);
    PoolTest::TearDown();
  }

  // The engine's description of UCMSpec text (null, with a test failure, when it is refused).
  UcmDescription* describe(const std::string& xml) {
    const std::u16string text = host::toUtf16(xml);
    UcmSpecRecord* record = nullptr;
    EXPECT_EQ(specReadUcmSpec(&support_, pool_, 25, text.data(), int64_t(text.size() * 2), &record),
              0);
    if (record == nullptr) return nullptr;
    UcmDescription* description = nullptr;
    EXPECT_EQ(ucmDescriptionFromSpec(pool_, record, &description), 0);
    specFreeUcmSpec(record);
    return description;
  }

  // A span over y with `inputs` values per row (rows of the design), no lead.
  UcmSpan& spanOf(const std::vector<double>& y, const std::vector<double>& rows = {}) {
    y_ = y;
    rows_ = rows;
    if (rows_.empty()) rows_.assign(y_.size(), 0.0);
    span_ = UcmSpan{};
    span_.n = static_cast<int32_t>(y_.size());
    span_.y = y_.data();
    span_.designRows = rows_.data();
    span_.extendedLength = span_.n;
    span_.extendedY = y_.data();
    span_.extendedDesignRows = rows_.data();
    return span_;
  }

  UcmStateSpace* newStateSpace() {
    return static_cast<UcmStateSpace*>(
        pool_->allocate(pool_, int64_t(sizeof(UcmStateSpace)), kPoolZeroFill));
  }

  // The model for the values the description gives (mode 1), or null with a failure.
  UcmStateSpace* buildForValues(UcmDescription* d, const std::vector<double>& y,
                                const std::vector<double>& rows = {}) {
    UcmStateSpace* s = newStateSpace();
    const int32_t status =
        ucmBuildForParams(spanOf(y, rows), d->ucm, pool_, nullptr, nullptr, *s, 1);
    EXPECT_EQ(status, 0);
    return status == 0 ? s : nullptr;
  }

  // The model built for estimation, or null with a failure.
  UcmStateSpace* buildForEstimation(UcmDescription* d, const std::vector<double>& y,
                                    const std::vector<double>& rows = {}) {
    UcmStateSpace* s = newStateSpace();
    const int32_t status = ucmBuildStateSpace(spanOf(y, rows), d->ucm, pool_, *s, 0);
    EXPECT_EQ(status, 0);
    return status == 0 ? s : nullptr;
  }

  // The engine's forecasts of y and `lead` points after it for the description's values, with
  // `rows` as the design rows of the data and the lead (zeros when empty); a failure is
  // reported and leaves the record empty.
  UcmForecast forecastOver(const UcmDescription& d, const std::vector<double>& y, int32_t lead,
                           const std::vector<double>& rows = {}, double alpha = 0.05) {
    spanOf(y, rows);
    if (rows.empty()) rows_.assign(y.size() + lead, 0.0);
    span_.designRows = span_.extendedDesignRows = rows_.data();
    span_.lead = lead;
    UcmForecast f{};
    EXPECT_EQ(ucmEngineForecast(span_, d, pool_, alpha, &f), 0);
    return f;
  }

  XmlSupport support_{};
  std::vector<double> y_;
  std::vector<double> rows_;
  UcmSpan span_{};
};

// A model test with an optimizer object of the host's optimization service, as the engine's
// estimation takes it.
class OptimizerTest : public ModelTest {
 public:
  void SetUp() override {
    ModelTest::SetUp();
    service_ =
        static_cast<OptimizerService*>(services_->loadExtension(services_, u"vxpirt", 6, nullptr));
    ASSERT_NE(service_, nullptr);
    optimizer_ = service_->createOptimizer(service_, nullptr);
    ASSERT_NE(optimizer_, nullptr);
  }
  void TearDown() override {
    if (optimizer_ != nullptr) service_->destroyOptimizer(service_, optimizer_);
    if (service_ != nullptr) service_->release(service_);
    ModelTest::TearDown();
  }

  OptimizerService* service_ = nullptr;
  OptimizerObject* optimizer_ = nullptr;
};

}  // namespace ucmtest
