// A host for the tests: made fresh for each test, modules looked up in the build's bin folder,
// the environment not read so that a developer's TIDEMARK_ variables change nothing.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/platform/host.h"
#include "runtime/host_binding.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    services_ = host_->services();
    rtBindHost(services_);
  }
  void TearDown() override { rtBindHost(nullptr); }

  std::unique_ptr<host::Host> host_;
  HostServices* services_ = nullptr;
};
