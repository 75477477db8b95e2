// The fixture of the ARIMA model-object tests: the engines' object-test base over the ARIMA
// engine's entry, with the airline model prepared on the log passengers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engines/arima/arima_engine.h"
#include "engines/arima/arima_object.h"
#include "framework/spec_binding.h"
#include "runtime/missing.h"
#include "support/engine_object_fixture.h"
#include "support/example_data.h"

namespace arima_object_test {

// The log airline passengers, 1949 to 1960 (144 months).
inline std::vector<double> logAirline() { return test_support::exampleSeries("airline.csv", true); }

class ArimaObjectTest : public test_support::EngineObjectTest<armCreateExtension> {
 protected:
  // An object of the built-in airline model over the log passengers, prepared.
  ModelObject* preparedAirline(int32_t lead = 12, int32_t heldOut = 0) {
    ModelObject* o = createDefault();
    EXPECT_NE(o, nullptr);
    if (o == nullptr) return nullptr;
    addVariable(o, kMoRoleDependent, u"PASSENGERS", logAirline());
    setWindow(o, 144, lead, heldOut);
    EXPECT_EQ(o->operations->prepare(o, 0), 0);
    return o;
  }
};

}  // namespace arima_object_test
