// The vxsorrel module as the model manager uses it: loaded by name through the host's loader,
// its extension header, and the built-in BEST spec selected, estimated and forecast through the
// operation table of an object it creates.
#include <gtest/gtest.h>

#include <vector>

#include "esm_object_fixture.h"

namespace {

using esm_object_test::airline;
using esm_object_test::EsmObjectTest;

TEST_F(EsmObjectTest, ModuleLoadsAndForecastsTheBuiltInSpec) {
  ExtensionHeader* header = loadModule(u"vxsorrel");
  expectEngineHeader(header, "VXSORREL");
  const std::vector<double> forecasts = builtInForecasts(header, airline(), 12);
  ASSERT_EQ(forecasts.size(), 12u);
  // The passengers of 1961 lie near those of 1960, with July above November.
  EXPECT_GT(forecasts[6], 622.0 * 0.9);
  EXPECT_GT(forecasts[6], forecasts[10]);
  // The module's tracker destroys the object with the extension.
  EXPECT_EQ(header->destroy(header), 0);
}

}  // namespace
