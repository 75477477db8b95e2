// Tests of the spec-service extension and its SpecService: nodes kept by upper-cased name with
// reference counts, numbered nodes of a service that keeps no names, bad names, find and the
// walk in name order (also after a removal), clear and close, a locked service shared by
// threads, a service that takes UTF-8 texts, status reports with their host messages, and the
// extension's tracker destroying what is left open. The last test loads libvxlumen.so through
// the host's loader and uses it end to end.
#include "spec/spec_service.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "spec/spec_node_state.h"
#include "spec/spec_service_state.h"
#include "spec_node_fixture.h"
#include "tidemark/host/creation_records.h"

namespace {

using spec_test::SpecReaderTest;
using spec_test::TestLoader;

std::u16string nodeName(SpecNode* node) {
  const SpecNodeState* state = specStateOf(node);
  return std::u16string(state->name, static_cast<size_t>(state->nameLength));
}

int64_t referencesOf(SpecNode* node) {
  return static_cast<SpecRegistryEntry*>(specStateOf(node)->registryEntry)->references.value;
}

std::vector<std::u16string> journalTexts(HostMessageSink* journal) {
  std::vector<std::u16string> texts;
  for (const host::JournalMessage& m : *host::journalMessages(journal)) texts.push_back(m.text);
  return texts;
}

class SpecServiceTest : public SpecReaderTest {
 protected:
  void SetUp() override {
    SpecReaderTest::SetUp();
    HostServices* services = host_->services();
    extension_ = specCreateExtension(services, nullptr);
    ASSERT_NE(extension_, nullptr);
    const HostJournalAttributes journalRecord = hostJournalAttributes();
    journal_ = services->createJournal(services, &journalRecord, nullptr, "spec-service-test");
    ASSERT_NE(journal_, nullptr);
  }
  void TearDown() override {
    if (extension_ != nullptr) {
      EXPECT_EQ(extension_->destroy(extension_), 0);
    }
    journal_->release(journal_);
    SpecReaderTest::TearDown();
  }

  SpecService* open(bool named, bool locked = false, int32_t encoding = 25,
                    HostMessageSink* journal = nullptr) {
    SpecServiceOptions options{};
    options.encoding = encoding;
    options.journal = journal != nullptr ? journal : journal_;
    options.locked = locked ? 1 : 0;
    options.named = named ? 1 : 0;
    auto* block = static_cast<SpecInterfaceBlock*>(extension_->interfaceBlock);
    return block->openService(extension_, &options, journal_, nullptr);
  }

  SpecNode* get(SpecService* service, std::u16string_view name, int32_t* status) {
    SpecNodeSettings settings{};
    settings.name = name.data();
    settings.nameLength = static_cast<int32_t>(name.size());
    settings.loader = loader_.loader();
    settings.loaderContext = &loader_;
    return service->table->getNode(service, &settings, nullptr, status);
  }
  SpecNode* get(SpecService* service, std::u16string_view name) {
    int32_t status = 99;
    SpecNode* node = get(service, name, &status);
    EXPECT_EQ(status, 0) << std::string(name.begin(), name.end());
    return node;
  }
  static SpecNode* find(SpecService* service, std::u16string_view name) {
    return service->table->findNode(service, name.data(), static_cast<int64_t>(name.size()));
  }
  // The names of the registry's nodes in walk order; the walk must end with a null cursor.
  static std::vector<std::u16string> walk(SpecService* service) {
    std::vector<std::u16string> names;
    void* cursor = nullptr;
    SpecNode* node = nullptr;
    do {
      EXPECT_EQ(service->table->nextNode(service, &cursor, &node), 0);
      if (node != nullptr) names.push_back(nodeName(node));
    } while (node != nullptr && names.size() < 100);
    EXPECT_EQ(cursor, nullptr);
    return names;
  }

  ExtensionHeader* extension_ = nullptr;
  HostMessageSink* journal_ = nullptr;
  TestLoader loader_;
};

TEST_F(SpecServiceTest, ExtensionHeaderOffersServicesAndStandaloneNodes) {
  EXPECT_EQ(extension_->magic, kExtensionMagic);
  EXPECT_STREQ(extension_->name, "VXLUMEN");
  uint64_t major = 0, minor = 0, level = 0;
  ASSERT_NE(extension_->interfaceVersion, nullptr);
  EXPECT_EQ(extension_->interfaceVersion(extension_, &major, &minor, &level), 0);
  EXPECT_EQ(major, 7u);
  auto* block = static_cast<SpecInterfaceBlock*>(extension_->interfaceBlock);
  EXPECT_EQ(block->state, specExtensionOf(extension_));
  EXPECT_EQ(block->state->header, extension_);

  SpecNodeSettings settings{};
  settings.name = u"alone";
  settings.nameLength = 5;
  SpecNode* node = block->createStandaloneNode(extension_, &settings, nullptr);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->table->service, nullptr);
  EXPECT_EQ(node->destroy(node), 0);
}

TEST_F(SpecServiceTest, NamedServiceSharesOneNodePerNameAndCountsReferences) {
  SpecService* service = open(true);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->table->extension, extension_);
  EXPECT_TRUE(walk(service).empty());  // an empty registry gives no node at once

  SpecNode* first = get(service, u"abc");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(nodeName(first), u"ABC");
  EXPECT_EQ(first->table->service, service);
  EXPECT_EQ(referencesOf(first), 1);
  SpecNode* second = get(service, u"ABC");
  EXPECT_EQ(second, first);
  EXPECT_EQ(referencesOf(first), 2);
  EXPECT_EQ(journalTexts(journal_), std::vector<std::u16string>{u"Use existing ZOLMNODE ABC\n"});
  EXPECT_EQ(find(service, u"aBc"), first);  // finding adds no reference
  EXPECT_EQ(referencesOf(first), 2);

  // The first release leaves the node; the second destroys it and frees its name.
  EXPECT_EQ(first->destroy(first), 0);
  EXPECT_EQ(find(service, u"abc"), first);
  EXPECT_EQ(referencesOf(first), 1);
  EXPECT_EQ(first->destroy(first), 0);
  EXPECT_EQ(find(service, u"abc"), nullptr);
  EXPECT_TRUE(walk(service).empty());
  EXPECT_EQ(service->destroy(service), 0);
}

TEST_F(SpecServiceTest, UnnamedServiceNumbersItsNodes) {
  SpecService* service = open(false);
  ASSERT_NE(service, nullptr);
  SpecNode* a = get(service, u"x");
  SpecNode* b = get(service, u"x");
  SpecNode* c = get(service, u"other");
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(nodeName(a), u"1");
  EXPECT_EQ(nodeName(b), u"2");
  EXPECT_EQ(nodeName(c), u"3");
  EXPECT_EQ(find(service, u"2"), b);
  EXPECT_EQ(find(service, u"x"), nullptr);
  EXPECT_EQ(walk(service), (std::vector<std::u16string>{u"1", u"2", u"3"}));
  EXPECT_EQ(service->destroy(service), 0);
}

TEST_F(SpecServiceTest, NamesOutsideOneTo32UnitsAreRefused) {
  SpecService* service = open(true);
  ASSERT_NE(service, nullptr);
  const std::u16string longest(32, u'N');
  const std::u16string tooLong(33, u'N');
  for (const std::u16string& bad : {std::u16string(), tooLong}) {
    int32_t status = 99;
    EXPECT_EQ(get(service, bad, &status), nullptr);
    EXPECT_EQ(status, kSpecBadArgument);
    EXPECT_EQ(find(service, bad), nullptr);
  }
  int32_t status = 99;
  EXPECT_EQ(service->table->getNode(service, nullptr, nullptr, &status), nullptr);
  EXPECT_EQ(status, kSpecBadArgument);
  SpecNode* node = get(service, longest);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(find(service, longest), node);
  void* cursor = nullptr;
  EXPECT_EQ(service->table->nextNode(service, &cursor, nullptr), kSpecBadArgument);
  EXPECT_EQ(service->destroy(service), 0);
}

TEST_F(SpecServiceTest, ReleasingANodeKeepsTheOthersInNameOrder) {
  SpecService* service = open(true);
  ASSERT_NE(service, nullptr);
  std::vector<SpecNode*> nodes;
  for (std::u16string_view name : {u"delta", u"alpha", u"echo", u"charlie", u"bravo"})
    nodes.push_back(get(service, name));
  EXPECT_EQ(walk(service),
            (std::vector<std::u16string>{u"ALPHA", u"BRAVO", u"CHARLIE", u"DELTA", u"ECHO"}));
  EXPECT_EQ(nodes[3]->destroy(nodes[3]), 0);  // CHARLIE
  EXPECT_EQ(nodes[0]->destroy(nodes[0]), 0);  // DELTA
  EXPECT_EQ(walk(service), (std::vector<std::u16string>{u"ALPHA", u"BRAVO", u"ECHO"}));
  EXPECT_EQ(find(service, u"alpha"), nodes[1]);
  EXPECT_EQ(find(service, u"bravo"), nodes[4]);
  EXPECT_EQ(find(service, u"echo"), nodes[2]);
  EXPECT_EQ(find(service, u"charlie"), nullptr);
  // A released name is free again: a new node with one reference.
  SpecNode* again = get(service, u"Charlie");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(referencesOf(again), 1);
  EXPECT_EQ(service->destroy(service), 0);
}

TEST_F(SpecServiceTest, ClearDestroysEveryNodeAndStartsAfresh) {
  // Without a journal of its own the service makes one; clear empties it.
  SpecServiceOptions options{};
  options.encoding = 25;
  options.named = 1;
  auto* block = static_cast<SpecInterfaceBlock*>(extension_->interfaceBlock);
  SpecService* service = block->openService(extension_, &options, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  HostMessageSink* own = service->table->state->journal;
  ASSERT_NE(own, nullptr);
  SpecNode* node = get(service, u"keep");
  get(service, u"keep");
  get(service, u"other");
  EXPECT_EQ(journalTexts(own).size(), 1u);
  // The node's messages go to the service's journal when its settings name none.
  EXPECT_EQ(node->table->settings->journal, own);

  EXPECT_EQ(service->table->clear(service), 0);
  EXPECT_TRUE(journalTexts(own).empty());
  EXPECT_TRUE(walk(service).empty());
  EXPECT_EQ(find(service, u"keep"), nullptr);
  SpecNode* fresh = get(service, u"keep");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(referencesOf(fresh), 1);
  EXPECT_EQ(service->destroy(service), 0);

  // A service that keeps no names numbers from 1 again after a clear.
  SpecService* numbered = open(false);
  ASSERT_NE(numbered, nullptr);
  get(numbered, u"a");
  get(numbered, u"b");
  EXPECT_EQ(numbered->table->clear(numbered), 0);
  EXPECT_EQ(nodeName(get(numbered, u"c")), u"1");
  EXPECT_EQ(numbered->destroy(numbered), 0);
}

TEST_F(SpecServiceTest, LockedServiceIsSharedByThreads) {
  SpecService* service = open(true, true);
  ASSERT_NE(service, nullptr);
  ASSERT_NE(service->table->state->lock, nullptr);
  // Every thread gets and releases the same few names many times; gets and last releases race.
  // When all are done, every reference was given back, so the registry is empty.
  const std::u16string_view names[] = {u"A", u"B", u"C"};
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        const std::u16string_view name = names[(i + t) % 3];
        SpecNodeSettings settings{};
        settings.name = name.data();
        settings.nameLength = 1;
        settings.flags = kSpecNodeQuiet;
        int32_t status = 99;
        SpecNode* node = service->table->getNode(service, &settings, nullptr, &status);
        if (node == nullptr || status != 0 || nodeName(node) != name) {
          ++failures[t];
          continue;
        }
        if (node->destroy(node) != 0) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  EXPECT_TRUE(walk(service).empty());
  EXPECT_EQ(service->destroy(service), 0);
}

TEST_F(SpecServiceTest, ServiceForUtf8TextsGivesItsNodesATranscoder) {
  SpecService* service = open(true, false, 62);
  ASSERT_NE(service, nullptr);
  HostTranscoder* transcoder = service->table->state->transcoder;
  ASSERT_NE(transcoder, nullptr);
  SpecNode* node = get(service, u"list");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->table->settings->transcoder, transcoder);
  // The text is UTF-8 bytes with a non-ASCII label; the node reads it through the transcoder.
  const std::string text =
      "<ModelSelection label=\"caf\xC3\xA9\"><ModelSpec file=\"E1\"/>"
      "</ModelSelection>";
  loader_.add(u"E1", '4', "<ESMSpec/>");
  // The loader serves UTF-16 texts, which this node would read as UTF-8: keep the member unread
  // by loading the top list only.
  node->table->settings->flags = kSpecNodeTopListOnly;
  EXPECT_EQ(node->table->loadText(node, text.data(), static_cast<int64_t>(text.size())), 0);
  const SpecNodeView& view = *node->table->view;
  ASSERT_NE(view.rootList, nullptr);
  EXPECT_EQ(view.rootList->memberCount, 1);
  ASSERT_NE(view.rootList->label, nullptr);
  EXPECT_EQ(
      std::u16string(view.rootList->label->units, static_cast<size_t>(view.rootList->label->count)),
      u"caf\u00E9");
  EXPECT_EQ(service->destroy(service), 0);

  // An encoding the language service does not know fails the open.
  EXPECT_EQ(open(true, false, 9999), nullptr);
  const std::vector<std::u16string> texts = journalTexts(journal_);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), u"Unable to get NC transcoder\n");
}

TEST_F(SpecServiceTest, StatusesAreReportedWithTheirHostMessages) {
  SpecService* service = open(true);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->table->reportStatus(service, kSpecCycle, nullptr), 1);
  EXPECT_EQ(service->table->reportStatus(service, kSpecNotFound, nullptr), 1);
  for (int32_t quiet : {int32_t{0}, int32_t{kSpecWarnNotFound}, int32_t{kSpecEmptyList},
                        int32_t{kSpecMissingSpecs}, int32_t{-12}})
    EXPECT_EQ(service->table->reportStatus(service, quiet, nullptr), 0) << quiet;
  const std::vector<host::JournalMessage>& kept = *host::journalMessages(journal_);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(static_cast<uint32_t>(kept[0].status), 0x857FF007u);
  EXPECT_EQ(kept[0].level, 4);
  EXPECT_EQ(kept[0].text,
            u"Specification service: the lists refer to each other in a cycle (node ).");
  EXPECT_EQ(static_cast<uint32_t>(kept[1].status), 0x857FF00Bu);

  // A sink given to the report takes the message instead of the journal.
  HostServices* services = host_->services();
  unsigned char record[80] = {};
  HostMessageSink* other = services->createJournal(services, record, nullptr, "other");
  EXPECT_EQ(service->table->reportStatus(service, kSpecNoMemory, other), 1);
  ASSERT_EQ(host::journalMessages(other)->size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(host::journalMessages(other)->front().status), 0x857FF001u);
  EXPECT_EQ(host::journalMessages(journal_)->size(), 2u);
  other->release(other);

  // A node of the service reports with its own name.
  SpecNode* node = get(service, u"mine");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->table->reportStatus(node, kSpecLoaderFailed, nullptr), 1);
  EXPECT_EQ(journalTexts(journal_).back(),
            u"Specification service: the loader callback failed (node MINE).");
  EXPECT_EQ(service->destroy(service), 0);
}

TEST_F(SpecServiceTest, DestroyingTheExtensionClosesWhatIsStillOpen) {
  // Services with nodes and a standalone node are left open; the extension's tracker destroys
  // them (a leak or a double free shows in the sanitizer build).
  SpecService* named = open(true, true);
  SpecService* numbered = open(false);
  ASSERT_TRUE(named != nullptr && numbered != nullptr);
  get(named, u"one");
  get(named, u"one");
  get(numbered, u"two");
  SpecNodeSettings settings{};
  settings.name = u"alone";
  settings.nameLength = 5;
  auto* block = static_cast<SpecInterfaceBlock*>(extension_->interfaceBlock);
  ASSERT_NE(block->createStandaloneNode(extension_, &settings, nullptr), nullptr);
  // A service closed before the extension is unregistered and not closed twice.
  SpecService* closed = open(true);
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->destroy(closed), 0);
  EXPECT_EQ(extension_->destroy(extension_), 0);
  extension_ = nullptr;
}

// The module as an outside procedure uses it: loaded through the host's loader by name.
class VxlumenModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    host_ = host::Host::create(options);
    ASSERT_NE(host_, nullptr);
    HostServices* services = host_->services();
    unsigned char journalRecord[80] = {};
    journal_ = services->createJournal(services, journalRecord, nullptr, "vxlumen-test");
  }
  void TearDown() override { journal_->release(journal_); }

  std::unique_ptr<host::Host> host_;
  HostMessageSink* journal_ = nullptr;
};

TEST_F(VxlumenModuleTest, LoadsAListThroughALoaderResolvesItAndWalksItsVariables) {
  HostServices* services = host_->services();
  const std::u16string_view name = u"vxlumen";
  auto* header = static_cast<ExtensionHeader*>(
      services->loadExtension(services, name.data(), static_cast<int64_t>(name.size()), journal_));
  ASSERT_NE(header, nullptr) << (journalTexts(journal_).empty()
                                     ? std::string()
                                     : host::toUtf8(journalTexts(journal_).back()));
  EXPECT_EQ(header->magic, kExtensionMagic);
  EXPECT_STREQ(header->name, "VXLUMEN");
  auto* block = static_cast<SpecInterfaceBlock*>(header->interfaceBlock);
  ASSERT_NE(block, nullptr);

  SpecServiceOptions options{};
  options.encoding = 25;
  options.journal = journal_;
  options.locked = 1;
  options.named = 1;
  SpecService* service = block->openService(header, &options, journal_, nullptr);
  ASSERT_NE(service, nullptr);

  // The list's one ARIMAX member needs SALES, X (bound to the data name PRICE) and the
  // predefined event PROMO that the list adds.
  TestLoader loader;
  loader.add(u"A1", 'D', R"(<ARIMAXSpec><ARIMAXTable><DependentInfo symbol="SALES"/>
      </ARIMAXTable><TransferFunction number="1"><TFSpec index="0" symbol="X"/>
      </TransferFunction></ARIMAXSpec>)");
  loader.add(u"TOP", '1', R"(<ModelSelection><ModelSpec file="A1">
      <Input model="x" data="price"/><Event model="_NONE_" event="PROMO"/>
      </ModelSpec></ModelSelection>)");
  SpecNodeSettings settings{};
  settings.name = u"top";
  settings.nameLength = 3;
  settings.loader = loader.loader();
  settings.loaderContext = &loader;
  int32_t status = 99;
  SpecNode* node = service->table->getNode(service, &settings, nullptr, &status);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(service->table->findNode(service, u"TOP", 3), node);

  const std::u16string_view list = u"TOP";
  EXPECT_EQ(node->table->loadByName(node, list.data(), static_cast<int64_t>(list.size())), 0);
  EXPECT_EQ(node->table->view->arimaxCount, 1);
  EXPECT_EQ(node->table->resolve(node), 0);
  EXPECT_EQ(node->table->view->resolved, 1);

  struct {
    int16_t count;
    char16_t units[32];
  } written{};
  void* cursor = nullptr;
  std::vector<std::pair<std::u16string, uint32_t>> variables;
  while (SpecSymbol* symbol = node->table->nextVariable(
             node, &cursor, reinterpret_cast<SpecCountedName*>(&written))) {
    variables.emplace_back(std::u16string(written.units, static_cast<size_t>(written.count)),
                           symbol->roles);
  }
  // Roles: dependent 1, input 2, event input 0x12.
  const std::vector<std::pair<std::u16string, uint32_t>> expected = {
      {u"SALES", 0x1}, {u"price", 0x2}, {u"PROMO", 0x12}};
  EXPECT_EQ(variables, expected);

  EXPECT_EQ(node->destroy(node), 0);
  EXPECT_EQ(service->table->findNode(service, u"TOP", 3), nullptr);
  EXPECT_EQ(service->destroy(service), 0);
  EXPECT_EQ(header->destroy(header), 0);
}

}  // namespace
