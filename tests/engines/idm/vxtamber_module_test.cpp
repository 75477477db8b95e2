// The vxtamber module as the model manager uses it: loaded by name through the host's loader,
// its extension header, the intermittency test hung on it, and the built-in IDMBEST spec fitted
// and forecast through the operation table of an object it creates.
#include <gtest/gtest.h>

#include <vector>

#include "engines/idm/idm_engine.h"
#include "support/engine_object_fixture.h"
#include "support/example_data.h"

namespace {

class VxtamberModuleTest : public test_support::EngineObjectTest<idmCreateExtension> {};

TEST_F(VxtamberModuleTest, ModuleLoadsAndForecastsTheBuiltInSpec) {
  ExtensionHeader* header = loadModule(u"vxtamber");
  expectEngineHeader(header, "VXTAMBER");
  ASSERT_NE(idmIntermittencyTest(header), nullptr);
  const std::vector<double> y = test_support::exampleSeries("spare_parts.csv");
  const std::vector<double> forecasts = builtInForecasts(header, y, 6);
  ASSERT_EQ(forecasts.size(), 6u);
  // 47 demands of mean size about 4 in 180 months: about one unit a month.
  EXPECT_GT(forecasts[0], 0.3);
  EXPECT_LT(forecasts[0], 3.0);
  EXPECT_EQ(forecasts[5], forecasts[0]);  // a flat forecast per period
  EXPECT_EQ(header->destroy(header), 0);
}

}  // namespace
