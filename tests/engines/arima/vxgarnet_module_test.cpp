// The vxgarnet module as the model manager uses it: loaded by name through the host's loader,
// its extension header and interface block, and the built-in airline model estimated and
// forecast through the operation table of an object it creates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engines/arima/arima_object.h"
#include "framework/engine_extension.h"
#include "framework/model_object.h"
#include "framework/model_option_codes.h"
#include "framework/variable_store.h"
#include "host/host.h"
#include "host/host_fixture.h"
#include "support/example_data.h"

namespace {

class VxgarnetModuleTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const uint8_t record[80] = {};
    journal_ = services_->createJournal(services_, record, nullptr, "vxgarnet-test");
  }
  void TearDown() override {
    journal_->release(journal_);
    HostTest::TearDown();
  }

  std::string lastMessage() {
    const auto& messages = *host::journalMessages(journal_);
    return messages.empty() ? std::string() : host::toUtf8(messages.back().text);
  }

  HostMessageSink* journal_ = nullptr;
};

TEST_F(VxgarnetModuleTest, LoadsAndForecastsTheBuiltInAirlineModel) {
  HostServices* services = services_;
  const std::u16string_view name = u"vxgarnet";
  auto* header = static_cast<ExtensionHeader*>(
      services->loadExtension(services, name.data(), static_cast<int64_t>(name.size()), journal_));
  ASSERT_NE(header, nullptr) << lastMessage();
  EXPECT_EQ(header->magic, kExtensionMagic);
  EXPECT_STREQ(header->name, "VXGARNET");
  uint64_t major = 0, minor = 0, level = 0;
  ASSERT_EQ(header->componentVersion(header, &major, &minor, &level), 0);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
  ASSERT_NE(header->engineData, nullptr);
  // The module's table of normal weights: w_0 = phi(0) / 10.
  EXPECT_NEAR(static_cast<double**>(header->engineData)[0][0], 0.03989422804014327, 1e-17);
  auto* block = static_cast<EngineInterfaceBlock*>(header->interfaceBlock);
  ASSERT_NE(block->createFromText, nullptr);
  ASSERT_NE(block->parseSpec, nullptr);

  CreateSettings settings{};
  settings.seasonLength = 12;
  settings.encoding = kEncodingUtf16;
  settings.reportStatuses = 1;
  settings.sink = journal_;
  ModelObject* o = block->createFromSpec(header, nullptr, &settings);
  ASSERT_NE(o, nullptr) << lastMessage();
  ModelOperationTable* t = o->operations;
  MoVariable* v = nullptr;
  ASSERT_EQ(t->addVariable(o, kMoRoleDependent, u"PASSENGERS", 10, &v), 0);
  const std::vector<double> y = test_support::exampleSeries("airline.csv", true);
  MoDataWindow window{0, static_cast<int64_t>(y.size()), y.data()};
  ASSERT_EQ(t->setVariableData(o, v, &window, 0), 0);
  const int32_t end = 156, lead = 12;
  ASSERT_EQ(t->setOption(o, kMoOptionDependentEnd, &end), 0);
  ASSERT_EQ(t->setOption(o, kMoOptionLead, &lead), 0);
  ASSERT_EQ(t->prepare(o, 0), 0) << lastMessage();
  ASSERT_EQ(t->fit(o), 0) << lastMessage();
  ASSERT_EQ(t->forecast(o), 0) << lastMessage();
  MoSeriesWindow forecasts{144, 12, nullptr};
  ASSERT_EQ(t->getSeriesWindow(o, kArmSeriesPredicted, &forecasts), 0);
  ASSERT_EQ(forecasts.count, 12);
  // R: predict(arima(log(y), order = c(0,1,1), seasonal = c(0,1,1), method = "ML")), lead 1
  // and 12.
  EXPECT_NEAR(forecasts.data[0], 6.110185711, 1e-4);
  EXPECT_NEAR(forecasts.data[11], 6.168024913, 1e-4);
  // The module's tracker destroys the object with the extension.
  EXPECT_EQ(header->destroy(header), 0);
}

}  // namespace
