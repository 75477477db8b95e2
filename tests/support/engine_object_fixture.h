// The base of the model-object tests of every forecasting engine: a host, the engine's extension
// built by its entry, and helpers that drive a model object only through its operation table
// and interface block, as the model manager does: create, add and fill variables, set options,
// read result series and attributes, and look at the messages the object reported.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/engine_entries.h"
#include "framework/engine_extension.h"
#include "framework/model_object.h"
#include "framework/model_option_codes.h"
#include "framework/variable_store.h"
#include "host/platform/host.h"
#include "host/host_fixture.h"

namespace test_support {

// An engine's entry: the extension header, or null.
using EngineEntry = ExtensionHeader* (*)(HostServices* host, HostMessageSink* sink);

template <EngineEntry kEntry>
class EngineObjectTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const uint8_t record[80] = {};
    sink_ = services_->createJournal(services_, record, nullptr, "object-test");
    extension_ = kEntry(services_, sink_);
    ASSERT_NE(extension_, nullptr);
  }
  void TearDown() override {
    if (extension_ != nullptr) extension_->destroy(extension_);
    sink_->release(sink_);
    HostTest::TearDown();
  }

  // The engine as its module, loaded by name through the host's loader (as the model manager
  // loads it), or null with the loader's message in the sink.
  ExtensionHeader* loadModule(std::u16string_view name) {
    return static_cast<ExtensionHeader*>(
        services_->loadExtension(services_, name.data(), static_cast<int64_t>(name.size()), sink_));
  }

  // What every engine module's header holds: the magic, its name, component version 1.0 and the
  // module's table of normal weights (w_0 = phi(0) / 10).
  static void expectEngineHeader(ExtensionHeader* header, const char* name) {
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->magic, kExtensionMagic);
    EXPECT_STREQ(header->name, name);
    uint64_t major = 0, minor = 0, level = 0;
    ASSERT_EQ(header->componentVersion(header, &major, &minor, &level), 0);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 0u);
    ASSERT_NE(moEngineModule(header), nullptr);
    EXPECT_NEAR(moEngineModule(header)->normalWeights[0], 0.03989422804014327, 1e-17);
  }

  // The `lead` forecasts of an object of the module's built-in spec over the series (prepared,
  // estimated and forecast through the operation table); empty when a step fails.
  std::vector<double> builtInForecasts(ExtensionHeader* header, const std::vector<double>& y,
                                       int32_t lead) {
    const CreateSettings s = settings();
    auto* moduleBlock = static_cast<EngineInterfaceBlock*>(header->interfaceBlock);
    ModelObject* o = moduleBlock->createFromSpec(header, nullptr, &s);
    if (o == nullptr) return {};
    addVariable(o, kMoRoleDependent, u"PASSENGERS", y);
    const auto observations = static_cast<int32_t>(y.size());
    setWindow(o, observations, lead);
    if (o->operations->prepare(o, 0) != 0 || o->operations->fit(o) != 0 ||
        o->operations->forecast(o) != 0) {
      return {};
    }
    MoSeriesWindow window{observations, lead, nullptr};
    if (o->operations->getSeriesWindow(o, 0, &window) != 0) return {};
    return std::vector<double>(window.data, window.data + window.count);
  }

  EngineInterfaceBlock* block() {
    return static_cast<EngineInterfaceBlock*>(extension_->interfaceBlock);
  }

  // Settings of a UTF-16 object with the given season length, reporting to the test's sink.
  CreateSettings settings(int32_t seasonLength = 12, bool lock = false) {
    CreateSettings s{};
    s.wantLock = lock ? 1 : 0;
    s.seasonLength = seasonLength;
    s.reportStatuses = 1;
    s.sink = sink_;
    s.encoding = kEncodingUtf16;
    return s;
  }

  // An object of the engine's built-in specification, or of 8-bit spec text.
  ModelObject* createDefault(int32_t seasonLength = 12, bool lock = false) {
    const CreateSettings s = settings(seasonLength, lock);
    return block()->createFromSpec(extension_, nullptr, &s);
  }
  ModelObject* createFromText(std::string_view text, int32_t seasonLength = 12) {
    const CreateSettings s = settings(seasonLength);
    return block()->createFromText(extension_, kEncodingUtf8, text.data(),
                                   static_cast<int64_t>(text.size()), &s);
  }

  static MoVariable* addVariable(ModelObject* o, int32_t role, std::u16string_view name,
                                 const std::vector<double>& values) {
    MoVariable* v = nullptr;
    EXPECT_EQ(
        o->operations->addVariable(o, role, name.data(), static_cast<int32_t>(name.size()), &v), 0);
    if (v == nullptr) return nullptr;
    MoDataWindow window{0, static_cast<int64_t>(values.size()), values.data()};
    EXPECT_EQ(o->operations->setVariableData(o, v, &window, 0), 0);
    return v;
  }
  static void setInt(ModelObject* o, int32_t code, int32_t value) {
    ASSERT_EQ(o->operations->setOption(o, code, &value), 0) << "option " << code;
  }
  static void setDouble(ModelObject* o, int32_t code, double value) {
    ASSERT_EQ(o->operations->setOption(o, code, &value), 0) << "option " << code;
  }
  // The window: `observations` values and `lead` forecasts after them.
  static void setWindow(ModelObject* o, int32_t observations, int32_t lead, int32_t heldOut = 0) {
    setInt(o, kMoOptionDependentEnd, observations + lead);
    setInt(o, kMoOptionLead, lead);
    setInt(o, kMoOptionHeldOut, heldOut);
  }

  // Result series `type` over the whole window.
  static std::vector<double> series(ModelObject* o, int32_t type) {
    MoResultSeries* descriptor = nullptr;
    if (o->operations->getSeries(o, type, &descriptor) != 0) return {};
    MoSeriesWindow window{0, descriptor->engineWord0, nullptr};
    std::vector<double> values(static_cast<size_t>(descriptor->engineWord0));
    window.data = values.data();
    EXPECT_EQ(o->operations->getSeriesWindow(o, type, &window), 0);
    values.resize(static_cast<size_t>(window.count));
    return values;
  }

  template <typename T>
  static T attribute(ModelObject* o, int32_t id, int32_t expectedStatus = 0) {
    T value{};
    EXPECT_EQ(o->operations->getOption(o, id, &value), expectedStatus) << "attribute " << id;
    return value;
  }

  // Forecasts `times` times while another thread keeps reading the object with `read` (true
  // when what it read belongs to one complete forecast); gives the reads that did not. Every
  // forecast must succeed.
  template <class Read>
  static int readFailuresWhileForecasting(ModelObject* o, int times, Read read) {
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread reader([&] {
      while (!stop.load()) {
        if (!read()) ++failures;
      }
    });
    for (int i = 0; i < times; ++i) EXPECT_EQ(o->operations->forecast(o), 0);
    stop = true;
    reader.join();
    return failures.load();
  }

  std::vector<host::JournalMessage> messages() { return *host::journalMessages(sink_); }
  bool reported(uint32_t id) {
    for (const host::JournalMessage& m : messages()) {
      if (m.status == static_cast<int32_t>(id)) return true;
    }
    return false;
  }

  HostMessageSink* sink_ = nullptr;
  ExtensionHeader* extension_ = nullptr;
};

}  // namespace test_support
