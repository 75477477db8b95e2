// The fixture of the smoothing model-object tests: the engines' object-test base over the
// smoothing engine's entry, with the series the tests fit (the airline passengers, a random walk)
// and helpers for specs, parameter specifications and the object's state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engines/esm/esm_engine.h"
#include "engines/esm/esm_object.h"
#include "framework/model_object.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "support/engine_object_fixture.h"
#include "support/example_data.h"

namespace esm_object_test {

// The airline passengers, January 1949 to December 1960 (144 months).
inline std::vector<double> airline() { return test_support::exampleSeries("airline.csv"); }

// A random walk of n steps from 100 with increments uniform on [-1, 1], drawn by the 64-bit
// linear congruential generator of Knuth's MMIX (a fixed seed, so every run sees one series).
inline std::vector<double> randomWalk(int32_t n) {
  uint64_t seed = 20240601;
  std::vector<double> values;
  double level = 100.0;
  for (int32_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    level += static_cast<double>(seed >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    values.push_back(level);
  }
  return values;
}

// An ESMSpec document of one model: its code, the transform and option, and the weights'
// elements (written out whole by the caller, may be empty).
inline std::string specText(std::string_view model, std::string_view transform = "NONE",
                            std::string_view option = "MEAN", std::string_view weights = "") {
  return std::string(R"(<ESMSpec><ESMSpecTable modelCode=")") + std::string(model) +
         R"(" selectionCode="RMSE">)" + std::string(weights) + R"(<ESMTransform code=")" +
         std::string(transform) + R"(" option=")" + std::string(option) +
         R"("/></ESMSpecTable></ESMSpec>)";
}

// A parameter specification: the component's weight, with the model and transform names that
// the first specification of a list gives.
inline ParameterSpec weightSpec(std::u16string_view component, double value,
                                std::u16string_view model = u"",
                                std::u16string_view transform = u"") {
  ParameterSpec spec{};
  auto set = [](MoCountedName& name, std::u16string_view text) {
    name.length = static_cast<int16_t>(text.size());
    std::copy(text.begin(), text.end(), name.units);
  };
  set(spec.component, component);
  set(spec.componentModel, model);
  set(spec.transform, transform);
  spec.values[0] = value;
  return spec;
}

class EsmObjectTest : public test_support::EngineObjectTest<esmCreateExtension> {
 protected:
  // An object of the spec (the built-in BEST one for empty text) over the series, with a window
  // of the series and `lead` forecasts, prepared in the run mode.
  ModelObject* prepared(const std::string& spec, const std::vector<double>& y, int32_t lead = 12,
                        int32_t seasonLength = 12, int32_t heldOut = 0, int32_t runMode = 0) {
    ModelObject* o =
        spec.empty() ? createDefault(seasonLength) : createFromText(spec, seasonLength);
    EXPECT_NE(o, nullptr);
    if (o == nullptr) return nullptr;
    addVariable(o, kMoRoleDependent, u"PASSENGERS", y);
    setWindow(o, static_cast<int32_t>(y.size()), lead, heldOut);
    EXPECT_EQ(o->operations->prepare(o, runMode), 0);
    return o;
  }
  // The same, estimated and forecast.
  ModelObject* forecast(const std::string& spec, const std::vector<double>& y, int32_t lead = 12,
                        int32_t seasonLength = 12, int32_t heldOut = 0) {
    ModelObject* o = prepared(spec, y, lead, seasonLength, heldOut);
    if (o == nullptr) return nullptr;
    EXPECT_EQ(o->operations->fit(o), 0);
    EXPECT_EQ(o->operations->forecast(o), 0);
    return o;
  }

  // Without progress notifications the object reports its engine codes itself.
  static void quiet(ModelObject* o) {
    const uint8_t off = 0;
    ASSERT_EQ(o->operations->setOption(o, kMoOptionNotifyProgress, &off), 0);
  }
  static const EsmState* state(ModelObject* o) {
    return attribute<const EsmState*>(o, kEsmAttributeState);
  }
  static int32_t runStatus(ModelObject* o) { return attribute<int32_t>(o, kMoOptionRunStatus); }
};

}  // namespace esm_object_test
