// A host with a pool and an optimizer of the host's optimization service for the UCM family's
// candidate fits, and the series of a selection built from plain vectors.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "diagnose/ucm_component_selection.h"
#include "host/host_fixture.h"
#include "tidemark/host/optimizer_abi.h"

namespace ucmdiag {

class SelectionTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const char zeros[24] = {};
    pool_ = services_->createPool(services_, zeros, nullptr, "ucm-diagnosis-test");
    ASSERT_NE(pool_, nullptr);
    service_ =
        static_cast<OptimizerService*>(services_->loadExtension(services_, u"vxpirt", 6, nullptr));
    ASSERT_NE(service_, nullptr);
    optimizer_ = service_->createOptimizer(service_, nullptr);
    ASSERT_NE(optimizer_, nullptr);
  }
  void TearDown() override {
    if (service_ != nullptr) {
      service_->destroyOptimizer(service_, optimizer_);
      service_->release(service_);
    }
    if (pool_ != nullptr) pool_->release(pool_);
    HostTest::TearDown();
  }

  // The data of a series with its regressor columns and holdout.
  UcmTrialData data(const std::vector<double>& y, const std::vector<std::vector<double>>& columns,
                    int32_t holdout = 0) {
    y_ = y;
    columns_ = columns;
    UcmTrialData d;
    d.y = y_.data();
    d.actual = y_.data();
    d.n = static_cast<int32_t>(y_.size());
    d.holdout = holdout;
    for (const std::vector<double>& c : columns_) d.columns.push_back(c.data());
    return d;
  }

  HostPool* pool_ = nullptr;
  OptimizerService* service_ = nullptr;
  OptimizerObject* optimizer_ = nullptr;
  std::vector<double> y_;
  std::vector<std::vector<double>> columns_;
};

}  // namespace ucmdiag
