// Tests of the document builder: options it requires, what it holds after creation (its own
// pool, a locked name tree, the options copy), the writer's operation words before the writer
// installs them, and items built with value records in its tree.
#include "runtime/document_builder.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "tidemark/host/service_loading.h"

namespace {

NamePathItem counted(std::u16string_view text) {
  NamePathItem name{};
  name.length = static_cast<uint16_t>(text.size());
  text.copy(name.units, text.size());
  return name;
}

class DocumentBuilderTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    containers_ = hostLoadService<ContainerService>(services_, kHostContainerService, nullptr);
    ASSERT_NE(containers_, nullptr);
    options_.containerService = containers_;
    options_.memoryService = &memoryService_;
    options_.content = counted(u"ForecastScore");
    options_.source = counted(u"ARIMA");
    options_.semantic = counted(u"Score");
  }
  void TearDown() override {
    containers_->release(containers_);
    HostTest::TearDown();
  }
  ContainerService* containers_ = nullptr;
  int memoryService_ = 0;
  XmlWriterOptions options_{};
};

TEST_F(DocumentBuilderTest, RequiresContainerServiceMemoryServiceAndContent) {
  XmlWriter* builder = reinterpret_cast<XmlWriter*>(&memoryService_);
  XmlWriterOptions missing = options_;
  missing.containerService = nullptr;
  EXPECT_EQ(rtCreateXmlWriter(&missing, &builder), -1);
  EXPECT_EQ(builder, nullptr);
  missing = options_;
  missing.memoryService = nullptr;
  EXPECT_EQ(rtCreateXmlWriter(&missing, &builder), -1);
  missing = options_;
  missing.content.length = 0;
  EXPECT_EQ(rtCreateXmlWriter(&missing, &builder), -1);
  EXPECT_EQ(rtCreateXmlWriter(nullptr, &builder), -1);

  rtBindHost(nullptr);  // no host: no pool can be had
  EXPECT_EQ(rtCreateXmlWriter(&options_, &builder), -5);
  rtBindHost(services_);
}

TEST_F(DocumentBuilderTest, HoldsItsPoolALockedTreeAndTheOptions) {
  XmlWriter* builder = nullptr;
  ASSERT_EQ(rtCreateXmlWriter(&options_, &builder), 0);
  ASSERT_NE(builder, nullptr);
  EXPECT_NE(builder->pool, nullptr);
  EXPECT_EQ(builder->close, &rtWriterClose);
  ASSERT_NE(builder->tree, nullptr);
  EXPECT_NE(builder->tree->lock, nullptr);
  EXPECT_EQ(builder->tree->settings.treePool, builder->pool);
  EXPECT_EQ(builder->tree->settings.valuePool, nullptr);  // values by reference only
  EXPECT_EQ(std::u16string_view(builder->options.source.units, builder->options.source.length),
            u"ARIMA");

  // The writer's operations report that they are not installed rather than crash.
  char16_t* text = reinterpret_cast<char16_t*>(&memoryService_);
  int64_t length = 0;
  EXPECT_EQ(builder->writeDocument(builder, &text, &length), -1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(builder->position(builder, 0, 0, nullptr), -1);
  EXPECT_EQ(builder->addItem(builder, 0, u"X", nullptr), -1);
  ValueRecord* made = nullptr;
  EXPECT_EQ(builder->makeValue(builder, nullptr, &made), -1);
  EXPECT_EQ(builder->close(builder), 0);
}

TEST_F(DocumentBuilderTest, ItemsAreValueRecordsInItsTree) {
  XmlWriter* builder = nullptr;
  ASSERT_EQ(rtCreateXmlWriter(&options_, &builder), 0);
  // Position at SCORE/FORECAST and add a copied array under "LEAD".
  const NamePathItem path[2] = {counted(u"SCORE"), counted(u"FORECAST")};
  ASSERT_EQ(rtNameTreeMove(builder->tree, &builder->cursor, 0, 2, path), 0);
  double lead[3] = {1.0, 2.0, 3.0};
  const ValueRecord source{7, 3, 3, 0, {reinterpret_cast<uintptr_t>(lead), 0, 0, 0}};
  ValueRecord* copy = nullptr;
  ASSERT_EQ(
      rtCreateVarRecord(&builder->values, kRtValueAllocStorage | kRtValueCopyData, &source, &copy),
      0);
  ASSERT_EQ(
      rtNameTreeAdd(builder->tree, &builder->cursor.node, kNameAddByReference, u"LEAD", -1, copy),
      0);

  NameTreeCursor cursor{};
  ASSERT_EQ(rtNameTreeMove(builder->tree, &cursor, kNameMoveFindOnly, 2, path), 0);
  void* found = nullptr;
  ASSERT_EQ(rtNameTreeFind(builder->tree, &cursor, u"LEAD", -1, &found), 0);
  ASSERT_EQ(found, copy);
  const auto* values = static_cast<const double*>(rtValueData(copy));
  EXPECT_NE(values, lead);
  EXPECT_EQ(values[2], 3.0);
  // A second item of the same name at the same place is refused; the status the writer
  // passes on is its mapping.
  EXPECT_EQ(rtMapEngineStatus(rtNameTreeAdd(builder->tree, &builder->cursor.node,
                                            kNameAddByReference, u"LEAD", -1, copy)),
            -6);
  EXPECT_EQ(rtWriterClose(builder), 0);
  EXPECT_EQ(rtWriterClose(nullptr), 0);
}

}  // namespace
