// The multivariate fit's set-up when its integration extension cannot be had: the step ends with
// 1012 after the log line that says which part was missing, and nothing loaded is left behind.
#include "procs/limdep/likelihood/multivariate_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "model_test_support.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/vxsorbet_abi.h"

namespace {

// A host whose extension loader hands out a stand-in integration extension (or nothing).
struct StandInServices {
  HostServices services{};
  VxsorbetExtension extension{};
  bool loads = true;
  int released = 0;
  explicit StandInServices(bool loadsExtension) : loads(loadsExtension) {
    extension.name = "vxsorbet";
    extension.release = [](VxsorbetExtension* e) {
      ++reinterpret_cast<StandInServices*>(reinterpret_cast<char*>(e) -
                                           offsetof(StandInServices, extension))
            ->released;
    };
    extension.createInstance = [](VxsorbetExtension*) -> VxsorbetInstance* { return nullptr; };
    services.loadExtension = [](HostServices* h, const char16_t*, int64_t,
                                HostMessageSink*) -> void* {
      auto* self = reinterpret_cast<StandInServices*>(h);
      return self->loads ? &self->extension : nullptr;
    };
  }
};

TEST(LdvMultivariateSetUp, AMissingIntegrationExtensionEndsTheStepWithItsLine) {
  const struct {
    bool loads;
    const char* line;
    int released;
  } cases[] = {{false, "Unable to load the VXSORBET VX Extension.", 0},
               {true, "Unable to create an instance of the VXSORBET VX Extension.", 1}};
  for (const auto& c : cases) {
    ldvtest::ModelRun run("affairs",
                          "proc drav data=a; model affairs = age / discrete;"
                          " model rating = age / discrete; model religiousness = age / discrete;");
    ASSERT_EQ(run.status, 0);
    StandInServices stand(c.loads);
    run.step.log.host.services = &stand.services;
    limdep::LdvLikelihoodContext likelihood;
    int32_t status = 0;
    {
      limdep::LdvMultiFrame frame;
      try {
        status = limdep::ldvSetUpMultivariate(run.context(), run.setup, likelihood, frame);
      } catch (const procs::ProcStepEnd& end) {
        status = end.status;
      }
    }
    EXPECT_EQ(status, 1012) << c.line;
    bool logged = false;
    for (const std::string& line : run.step.log.lines) logged = logged || line == c.line;
    EXPECT_TRUE(logged) << c.line;
    // The extension is released once: before the line, and not again by the frame.
    EXPECT_EQ(stand.released, c.released) << c.line;
  }
}

}  // namespace
