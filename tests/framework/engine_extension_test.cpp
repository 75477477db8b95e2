// The engine extension object: what creation fills in, the version queries of its header, the
// indexes it makes, its failures (each releasing what was acquired), the shared parser set up
// once, and destruction that takes the remaining model objects with it.
#include "framework/engine_extension.h"

#include <gtest/gtest.h>

#include <thread>

#include "framework_fixture.h"
#include "runtime/host_binding.h"
#include "tidemark/host/service_loading.h"

namespace framework_test {
namespace {

using EngineExtensionTest = FrameworkTest;

// Checks the state right after creation: the pool, lock and both indexes exist already, while the
// parser and the snapshot services are still unset because they are obtained later, on demand.
TEST_F(EngineExtensionTest, CreationFillsHeaderInterfaceBlockAndFrameworkData) {
  ASSERT_EQ(createExtension(), 0);
  ExtensionHeader* h = extension_;
  EXPECT_EQ(h->magic, 0x6F76656Eu);  // "nevo", upper half zero
  EXPECT_STREQ(h->name, kModuleName);
  EXPECT_EQ(h->reserved2, nullptr);
  EXPECT_EQ(h->reserved5, nullptr);
  EXPECT_EQ(h->engineData, nullptr);
  EXPECT_EQ(h->destroy, moExtDestroy);
  // The header is created with the size of TestEngineHeader, so the engine's own fields follow the
  // common ones in the same allocation and can be reached by this cast.
  EXPECT_EQ(reinterpret_cast<TestEngineHeader*>(h)->engineField, 0);  // the engine's part: zero

  auto* block = static_cast<EngineInterfaceBlock*>(h->interfaceBlock);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->reserved0, nullptr);
  EXPECT_EQ(block->createFromText, nullptr);  // the engine fills its factories
  EXPECT_EQ(block->createFromSpec, nullptr);
  EXPECT_EQ(block->parseSpec, nullptr);
  EngineFrameworkData* fw = block->framework;
  ASSERT_NE(fw, nullptr);
  // The accessor and the interface block must lead to the same framework data, since the other
  // tests reach it through moExtFramework alone.
  EXPECT_EQ(fw, moExtFramework(h));
  EXPECT_EQ(fw->host, services_);
  EXPECT_EQ(fw->extension, h);
  EXPECT_NE(fw->pool, nullptr);
  EXPECT_NE(fw->tracker, nullptr);
  EXPECT_NE(fw->containers, nullptr);
  EXPECT_NE(fw->lock, nullptr);
  EXPECT_NE(fw->nameIndex, nullptr);
  EXPECT_NE(fw->numberIndex, nullptr);
  EXPECT_EQ(fw->parserSink, nullptr);
  // The value is the flag that turns 1 once the parser is set up. The tag is already nonzero in
  // the unset state, so zero-filled memory alone would not pass for an initialised word.
  EXPECT_EQ(fw->parserReady.value, 0);
  EXPECT_EQ(fw->parserReady.tag, 3157);
  EXPECT_EQ(fw->snapshotReady.value, 0);
  EXPECT_EQ(fw->snapshotReady.tag, 3157);
  EXPECT_EQ(fw->parser.initialised, 0);
  EXPECT_EQ(fw->utilityService, nullptr);
  EXPECT_EQ(fw->closing, 0);
  EXPECT_EQ(moExtDestroy(h), 0);
  extension_ = nullptr;
}

// The component version is the array given at creation, element by element, while the interface
// version 7, 1, 1 does not depend on that array. The negative element shows that the 32-bit values
// are widened as signed numbers.
TEST_F(EngineExtensionTest, HeaderVersionQueriesGiveInterfaceAndComponentVersions) {
  const int32_t version[3] = {4, -1, 12};
  ASSERT_EQ(
      moExtCreate(services_, sink_, sizeof(TestEngineHeader), version, kModuleName, &extension_),
      0);
  uint64_t major = 0, minor = 0, level = 0;
  EXPECT_EQ(extension_->interfaceVersion(extension_, &major, &minor, &level), 0);
  EXPECT_EQ(major, 7u);
  EXPECT_EQ(minor, 1u);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(extension_->componentVersion(extension_, &major, &minor, &level), 0);
  EXPECT_EQ(major, 4u);
  EXPECT_EQ(minor, 0xFFFFFFFFFFFFFFFFu);  // -1 sign-extended to 64 bits
  EXPECT_EQ(level, 12u);
}

// The indexes keep elements by the keys their descriptors name: a counted UTF-16 name at byte
// 24, a 64-bit number at byte 16.
TEST_F(EngineExtensionTest, IndexesFindElementsByTheirKeys) {
  ASSERT_EQ(createExtension(), 0);
  EngineFrameworkData* fw = moExtFramework(extension_);
  // The member order matters: two 8-byte links and one 8-byte number put the key at byte 24, where
  // the name index reads it. Moving or adding a member before the key would break the lookup.
  struct NameElement {
    void* links[2];
    int64_t other;
    ContainerTextKey key;  // byte 24
  };
  struct NumberElement {
    void* links[2];
    int64_t number;  // byte 16
  };
  NameElement a{{}, 0, {u"SALES", 5}}, b{{}, 0, {u"PRICE", 5}};
  NumberElement one{{}, 1}, two{{}, 2};
  // The root of each tree belongs to the caller and starts null for an empty tree. The index
  // object is passed along with it on every call.
  void* nameRoot = nullptr;
  void* numberRoot = nullptr;
  EXPECT_EQ(fw->nameIndex->insert(fw->nameIndex, &nameRoot, &a), &a);
  EXPECT_EQ(fw->nameIndex->insert(fw->nameIndex, &nameRoot, &b), &b);
  EXPECT_EQ(fw->numberIndex->insert(fw->numberIndex, &numberRoot, &two), &two);
  EXPECT_EQ(fw->numberIndex->insert(fw->numberIndex, &numberRoot, &one), &one);
  // The search key is a separate object from the one inside b, so the element is found by
  // comparing text and length, not by the address of its key.
  const ContainerTextKey price{u"PRICE", 5};
  EXPECT_EQ(fw->nameIndex->find(fw->nameIndex, &nameRoot, &price), &b);
  const int64_t key = 2;
  EXPECT_EQ(fw->numberIndex->find(fw->numberIndex, &numberRoot, &key), &two);
  // Element two was inserted before element one, so getting one back shows that the order follows
  // the number and not the insertion.
  EXPECT_EQ(fw->numberIndex->first(fw->numberIndex, &numberRoot), &one);
}

// A null host and a header size smaller than the common header are both refused before anything is
// handed out, so extension_ stays null. Destroying a null extension counts as success.
TEST_F(EngineExtensionTest, BadArgumentsGiveMinusThree) {
  EXPECT_EQ(
      moExtCreate(nullptr, sink_, sizeof(TestEngineHeader), kVersion, kModuleName, &extension_),
      -3);
  EXPECT_EQ(moExtCreate(services_, sink_, sizeof(ExtensionHeader) - 8, kVersion, kModuleName,
                        &extension_),
            -3);
  EXPECT_EQ(extension_, nullptr);
  EXPECT_EQ(moExtDestroy(nullptr), 0);
}

TEST_F(EngineExtensionTest, PoolFailureIsReportedAndGivesMinusOne) {
  FaultHost faults(services_);
  faults.failPoolNamed = "QMOPool";
  EXPECT_EQ(createExtension(faults.services()), -1);
  EXPECT_EQ(extension_, nullptr);
  // This must be an assertion that stops the test, because the next lines index the first message.
  ASSERT_EQ(sinkMessages().size(), 1u);
  EXPECT_EQ(sinkMessages()[0].status, reported(0x803fc002));
  EXPECT_EQ(sinkMessages()[0].level, 4);
}

// Each later failure gives its status unreported and releases what was acquired before it.
TEST_F(EngineExtensionTest, LaterFailuresReleaseWhatWasAcquired) {
  struct Case {
    const char* what;
    std::u16string failLoad;
    // Counts index creations from 1, and 0 leaves them alone. As creation makes just two indexes,
    // 3 refuses none, but a nonzero value still makes the fault host wrap the container service so
    // that releases are counted.
    int failIndexAt;
    bool failTracker;
    bool failLock;
    int32_t status;
    int containersReleased;  // indexes made before the failure, then released
  };
  // The release counts follow from the order of creation. If the second index is refused, the
  // first already exists and one release is expected; if the tracker or the lock fails, both
  // indexes exist and two are expected.
  const Case cases[] = {
      {"no container service", u"vxquill", 0, false, false, -1, 0},
      {"name index refused", u"", 1, false, false, -11, 0},
      {"number index refused", u"", 2, false, false, -11, 1},
      {"no tracker", u"", 3, true, false, -1, 2},
      {"no lock", u"", 3, false, true, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultHost faults(services_);
    faults.failLoad = c.failLoad;
    faults.failIndexAt = c.failIndexAt;
    faults.failTracker = c.failTracker;
    faults.failLock = c.failLock;
    ExtensionHeader* header = nullptr;
    EXPECT_EQ(moExtCreate(faults.services(), sink_, sizeof(TestEngineHeader), kVersion, kModuleName,
                          &header),
              c.status);
    EXPECT_EQ(header, nullptr);
    EXPECT_EQ(faults.containersReleased, c.containersReleased);
    // When the load itself is refused there is no service to give back, so its release is checked
    // only in the other cases.
    if (c.failLoad.empty()) {
      EXPECT_EQ(faults.containerServiceReleases, 1);
    }
    // That status belongs to the pool failure, and must not be reported when a later step fails.
    for (const auto& m : sinkMessages()) EXPECT_NE(m.status, reported(0x803fc002));
  }
}

TEST_F(EngineExtensionTest, DestroyReleasesIndexesAndContainerService) {
  FaultHost faults(services_);
  faults.failIndexAt = 99;  // wrap the service, refuse nothing
  ASSERT_EQ(createExtension(faults.services()), 0);
  // Both indexes come from a single load of the container service, which is why one release of it
  // balances two released indexes below.
  EXPECT_EQ(faults.loadsOf(u"vxquill"), 1);
  EXPECT_EQ(moExtDestroy(extension_), 0);
  extension_ = nullptr;
  EXPECT_EQ(faults.containersReleased, 2);
  EXPECT_EQ(faults.containerServiceReleases, 1);
}

TEST_F(EngineExtensionTest, TwoThreadsAskingForTheParserSetItUpOnce) {
  FaultHost faults(services_);
  rtBindHost(faults.services());  // the parser loads its service through the module's host
  ASSERT_EQ(createExtension(faults.services()), 0);
  XmlSupport* first = nullptr;
  XmlSupport* second = nullptr;
  std::thread a([&] { first = moExtGetParser(extension_); });
  std::thread b([&] { second = moExtGetParser(extension_); });
  // Both threads are joined before any assertion that can leave the test, since destroying a
  // joinable std::thread terminates the program. The joins also make the two pointers readable
  // here without a race.
  a.join();
  b.join();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // The parser is embedded in the framework data rather than allocated separately, so its address
  // stays the same for the life of the extension.
  EXPECT_EQ(first, &moExtFramework(extension_)->parser);
  EXPECT_EQ(first->initialised, 1);
  EXPECT_EQ(moExtFramework(extension_)->parserReady.value, 1);
  EXPECT_EQ(faults.loadsOf(u"vxsprig"), 1);
  // A request after set-up takes the existing parser, and the load count stays at 1.
  EXPECT_EQ(moExtGetParser(extension_), first);
  EXPECT_EQ(faults.loadsOf(u"vxsprig"), 1);
  moExtDestroy(extension_);  // releases the parser while the wrapping host is still alive
  extension_ = nullptr;
}

// A failed attempt must leave the ready flag at 0; if it were set anyway, later requests would
// hand out a parser that was never initialised.
TEST_F(EngineExtensionTest, FailedParserSetUpIsTriedAgainOnTheNextRequest) {
  FaultHost faults(services_);
  rtBindHost(faults.services());
  ASSERT_EQ(createExtension(faults.services()), 0);
  faults.failLoad = u"vxsprig";
  EXPECT_EQ(moExtGetParser(extension_), nullptr);
  EXPECT_EQ(moExtFramework(extension_)->parserReady.value, 0);
  faults.failLoad.clear();
  XmlSupport* parser = moExtGetParser(extension_);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(moExtFramework(extension_)->parserReady.value, 1);
  // The count includes the refused attempt: one load that failed and one that succeeded.
  EXPECT_EQ(faults.loadsOf(u"vxsprig"), 2);
  moExtDestroy(extension_);
  extension_ = nullptr;
}

// Releasing the extension destroys the objects still registered (through their own destroy)
// without unregistering them; an object destroyed before is unregistered once and not again.
TEST_F(EngineExtensionTest, DestroyTakesTheRemainingModelObjectsWithIt) {
  FaultHost faults(services_);
  ASSERT_EQ(createExtension(faults.services()), 0);
  int destroyed = 0;
  TestModel* early = createModel(nullptr, &destroyed);
  ASSERT_NE(createModel(nullptr, &destroyed), nullptr);
  ASSERT_NE(createModel(nullptr, &destroyed), nullptr);
  ASSERT_NE(early, nullptr);
  // The first model goes through its own destroy while the extension is alive, which gives one
  // destruction and one unregistration.
  EXPECT_EQ(early->base.destroy(early, 0, 0, 0), 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(faults.unregistered.load(), 1);
  EXPECT_EQ(moExtDestroy(extension_), 0);
  extension_ = nullptr;
  // The two remaining models bring the count from 1 to 3, while the unregistration count stays at
  // 1.
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(faults.unregistered.load(), 1);
}

TEST_F(EngineExtensionTest, ReleasingSnapshotServicesClearsTheirWords) {
  ASSERT_EQ(createExtension(), 0);
  EngineFrameworkData* fw = moExtFramework(extension_);
  // The services are loaded by hand into the framework's words, so the release can be tested
  // without taking a snapshot.
  fw->utilityService = hostLoadService<UtilityService>(services_, kHostUtilityService, nullptr);
  fw->fileService = hostLoadService<FileService>(services_, kHostFileService, nullptr);
  ASSERT_NE(fw->utilityService, nullptr);
  ASSERT_NE(fw->fileService, nullptr);
  moExtReleaseSnapServices(fw);
  EXPECT_EQ(fw->utilityService, nullptr);
  EXPECT_EQ(fw->fileService, nullptr);
  // The first call left both words null, and a repeated call must accept that state.
  moExtReleaseSnapServices(fw);  // nothing loaded: nothing to do
}

}  // namespace
}  // namespace framework_test
