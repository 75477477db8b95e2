// The fixture of the spec node tests: an extension state built by hand over the test host (the
// container service with the variable-index container, a tracker, the XML support record), a
// journal that keeps the node's messages, and a loader that serves documents from a table by
// name and records what it was asked.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "spec/spec_extension.h"
#include "spec/spec_node.h"
#include "spec_fixture.h"
#include "tidemark/host/creation_records.h"

namespace spec_test {

// The documents a loader serves: name -> (type-code letter, UTF-16 text).
class TestLoader {
 public:
  // Names are looked up without regard to (ASCII) case, as a catalogue of documents would.
  void add(std::u16string_view name, char code, std::string_view xml) {
    documents_[upper(name)] = {code, host::toUtf16(std::string(xml))};
  }
  void failWith(int32_t status) { failure_ = status; }
  SpecLoader* loader() { return &loader_; }
  const std::vector<std::pair<std::u16string, int32_t>>& calls() const { return calls_; }
  const std::vector<void*>& contexts() const { return contexts_; }

 private:
  struct Document {
    char code;
    std::u16string text;
  };
  static std::u16string upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& unit : out) {
      if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 32);
    }
    return out;
  }
  static int32_t serve(void* context, const char16_t* name, int64_t length, int32_t depth,
                       uint64_t* typeCode, const void** text, int64_t* textLength,
                       uint64_t* loaderValue) {
    auto* self = static_cast<TestLoader*>(context);
    if (self->redirect_ != nullptr) self = self->redirect_;
    const std::u16string key(name, static_cast<size_t>(length));
    self->calls_.emplace_back(key, depth);
    self->contexts_.push_back(context);
    if (self->failure_ != 0) return self->failure_;
    *text = nullptr;
    const auto found = self->documents_.find(upper(key));
    if (found == self->documents_.end()) return 0;
    unsigned char bytes[8] = {'S', 'P', static_cast<unsigned char>(found->second.code)};
    std::memcpy(typeCode, bytes, sizeof bytes);
    *text = found->second.text.data();
    *textLength = static_cast<int64_t>(found->second.text.size());
    *loaderValue = 1000 + self->calls_.size();
    return 0;
  }

 public:
  // Calls that arrive with another context (the node's user value) are served by this loader.
  void serveFor(TestLoader* other) { other->redirect_ = this; }

 private:
  SpecLoader loader_{serve};
  std::map<std::u16string, Document> documents_;
  std::vector<std::pair<std::u16string, int32_t>> calls_;
  std::vector<void*> contexts_;
  TestLoader* redirect_ = nullptr;
  int32_t failure_ = 0;
};

class SpecNodeTest : public SpecReaderTest {
 protected:
  void SetUp() override {
    SpecReaderTest::SetUp();
    HostServices* services = host_->services();
    const std::u16string_view quill = u"vxquill";
    ext_.treeService = static_cast<ContainerService*>(services->loadExtension(
        services, quill.data(), static_cast<int64_t>(quill.size()), nullptr));
    ASSERT_NE(ext_.treeService, nullptr);
    const ContainerDescriptor rows{1, 24, kContainerKeyText, 1, 0};
    ext_.variableTree =
        ext_.treeService->createContainer(ext_.treeService, &rows, nullptr, "variables");
    ASSERT_NE(ext_.variableTree, nullptr);
    const HostTrackerAttributes trackerRecord = hostTrackerAttributes(2);
    ext_.tracker = services->createTracker(services, &trackerRecord, nullptr, "spec-test");
    ASSERT_NE(ext_.tracker, nullptr);
    const HostJournalAttributes journalRecord = hostJournalAttributes();
    journal_ = services->createJournal(services, &journalRecord, nullptr, "spec-node-test");
    ASSERT_NE(journal_, nullptr);
    ext_.host = services;
    ext_.header = &header_;
    ext_.pool = pool_;
    ext_.xml = support_;
    interfaceBlock_[0] = &ext_;
    header_.magic = kExtensionMagic;
    header_.interfaceBlock = interfaceBlock_;
  }
  void TearDown() override {
    for (SpecNode* node : nodes_) specNodeDestroy(node);
    ext_.tracker->release(ext_.tracker);
    ext_.variableTree->release(ext_.variableTree);
    ext_.treeService->release(ext_.treeService);
    journal_->release(journal_);
    SpecReaderTest::TearDown();
  }

  // A node named `name` with the loader and flags; destroyed at the end of the test.
  SpecNode* makeNode(uint32_t flags = 0, std::u16string_view name = u"TOP") {
    SpecNodeSettings settings{};
    settings.name = name.data();
    settings.nameLength = static_cast<int32_t>(name.size());
    settings.loader = loader_.loader();
    settings.loaderContext = &loader_;
    settings.flags = flags;
    settings.seasonLength = 12;
    settings.journal = journal_;
    int32_t status = 99;
    SpecNode* node = specCreateNode(pool_, &header_, name.data(), static_cast<int64_t>(name.size()),
                                    &settings, nullptr, &status);
    EXPECT_EQ(status, 0);
    if (node != nullptr) nodes_.push_back(node);
    return node;
  }
  void forget(SpecNode* node) { std::erase(nodes_, node); }

  int32_t loadByName(SpecNode* node, std::u16string_view name) {
    return node->table->loadByName(node, name.data(), static_cast<int64_t>(name.size()));
  }
  static const SpecNodeView& view(SpecNode* node) { return *node->table->view; }

  // The identifiers of the host messages the journal kept, in order.
  std::vector<uint32_t> messages() const {
    std::vector<uint32_t> ids;
    for (const host::JournalMessage& m : *host::journalMessages(journal_))
      ids.push_back(static_cast<uint32_t>(m.status));
    return ids;
  }
  std::vector<std::u16string> messageTexts() const {
    std::vector<std::u16string> texts;
    for (const host::JournalMessage& m : *host::journalMessages(journal_)) texts.push_back(m.text);
    return texts;
  }

  static std::u16string nameOf(const SpecEntry* entry) {
    return std::u16string(specFixedNameView(entry->name));
  }
  static std::vector<std::u16string> memberNames(const ModelSelection* list) {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < list->memberCount; ++i) names.push_back(nameOf(list->members[i]));
    return names;
  }

  SpecExtensionState ext_{};
  ExtensionHeader header_{};
  void* interfaceBlock_[3] = {};
  HostMessageSink* journal_ = nullptr;
  TestLoader loader_;
  std::vector<SpecNode*> nodes_;
};

}  // namespace spec_test
