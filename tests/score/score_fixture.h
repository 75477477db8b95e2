// The fixture of the score evaluator's tests: a host bound to the module, the XML support
// record over it, and a scratch pool for the kernels.
#pragma once

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "spec/xml_support.h"

class ScoreTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(specInitXml(&support_, nullptr), 0);
    const unsigned char record[24] = {};
    scratch_ = services_->createPool(services_, record, nullptr, nullptr);
    ASSERT_NE(scratch_, nullptr);
  }
  void TearDown() override {
    scratch_->release(scratch_);
    specReleaseXml(&support_);
    HostTest::TearDown();
  }

  XmlSupport support_{};
  HostPool* scratch_ = nullptr;
};
