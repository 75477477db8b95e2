// The vxgarnet module as the model manager uses it: loaded by name through the host's loader,
// its extension header, and the built-in airline model estimated and forecast through the
// operation table of an object it creates.
#include <gtest/gtest.h>

#include <vector>

#include "arima_object_fixture.h"

namespace {

using arima_object_test::ArimaObjectTest;
using arima_object_test::logAirline;

TEST_F(ArimaObjectTest, ModuleLoadsAndForecastsTheBuiltInAirlineModel) {
  ExtensionHeader* header = loadModule(u"vxgarnet");
  expectEngineHeader(header, "VXGARNET");
  const std::vector<double> forecasts = builtInForecasts(header, logAirline(), 12);
  ASSERT_EQ(forecasts.size(), 12u);
  // R: predict(arima(log(y), order = c(0,1,1), seasonal = c(0,1,1), method = "ML")), lead 1
  // and 12.
  EXPECT_NEAR(forecasts[0], 6.110185711, 1e-4);
  EXPECT_NEAR(forecasts[11], 6.168024913, 1e-4);
  // The module's tracker destroys the object with the extension.
  EXPECT_EQ(header->destroy(header), 0);
}

}  // namespace
