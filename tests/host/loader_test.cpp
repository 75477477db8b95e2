// The extension loader: names are checked before any path is formed, built-in siblings come
// first, deliverables are opened from the module folder and bound before their entry runs.
#include <cstring>
#include <string>

#include "host_fixture.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/doltan_abi.h"
#include "tidemark/host/file_abi.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/task_abi.h"
#include "tidemark/host/task_runner_abi.h"
#include "tidemark/host/xml_abi.h"

namespace {

using LoaderTest = HostTest;

std::string lastMessage(HostMessageSink* sink) {
  const auto* messages = host::journalMessages(sink);
  return messages == nullptr || messages->empty() ? "" : host::toUtf8(messages->back().text);
}

void* load(HostServices* s, std::u16string_view name, HostMessageSink* sink) {
  return s->loadExtension(s, name.data(), static_cast<int64_t>(name.size()), sink);
}

TEST_F(LoaderTest, RefusesNamesThatCouldFormAPath) {
  HostMessageSink* journal = services_->createJournal(services_, nullptr, nullptr, "J");
  const std::u16string_view names[] = {
      u"../vxgarnet",       u"vx/garnet", u"VXGARNET", u"",
      u"vxgarnetvxgarnet1", u"vx garnet", u"vx\u00E9", std::u16string_view(u"vx\0garnet", 9)};
  for (std::u16string_view name : names) {
    EXPECT_EQ(load(services_, name, journal), nullptr);
    EXPECT_NE(lastMessage(journal).find("not valid"), std::string::npos)
        << host::toUtf8(std::u16string(name));
  }
  journal->release(journal);
}

TEST_F(LoaderTest, ReportsAnUnknownExtension) {
  HostMessageSink* journal = services_->createJournal(services_, nullptr, nullptr, "J");
  EXPECT_EQ(load(services_, u"vxnothere", journal), nullptr);
  EXPECT_NE(lastMessage(journal).find("not found"), std::string::npos) << lastMessage(journal);
  // No sink: still no crash, still null.
  EXPECT_EQ(load(services_, u"vxnothere", nullptr), nullptr);
  journal->release(journal);

  // A caller's sink that only reports statuses (the XML readers pass such sinks): the
  // loader's printed message is skipped, not called through a null word.
  HostMessageSink reportsOnly{};
  reportsOnly.reportStatus = [](HostMessageSink*, int64_t, int64_t, va_list) { return 0; };
  EXPECT_EQ(load(services_, u"vxnothere", &reportsOnly), nullptr);
  EXPECT_EQ(load(services_, u"../vxgarnet", &reportsOnly), nullptr);
}

TEST_F(LoaderTest, ProcedureModuleIsNotAnExtension) {
  HostMessageSink* journal = services_->createJournal(services_, nullptr, nullptr, "J");
  EXPECT_EQ(load(services_, u"qorlun", journal), nullptr);
  EXPECT_NE(lastMessage(journal).find("not an extension"), std::string::npos);
  journal->release(journal);
}

TEST_F(LoaderTest, BuiltInSiblingComesFirst) {
  auto* service = static_cast<XmlParserService*>(load(services_, u"vxsprig", nullptr));
  ASSERT_NE(service, nullptr);
  service->release(service);
}

struct FakeService {
  void* reserved0;
  void* reserved1;
  void (*release)(FakeService*);
  HostServices* boundTo;
};

void* makeFake(HostServices* host, HostMessageSink*) {
  auto* fake = new FakeService{nullptr, nullptr, [](FakeService* f) { delete f; }, host};
  return fake;
}

TEST_F(LoaderTest, RegisteredSiblingIsGivenTheHost) {
  host_->registerSibling("vxfake", makeFake);
  auto* fake = static_cast<FakeService*>(load(services_, u"vxfake", nullptr));
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(fake->boundTo, services_);
  fake->release(fake);
}

TEST_F(LoaderTest, InspectsEveryDeliverable) {
  const char* extensions[] = {"vxmorel",  "vxpelt",    "vxhollin", "vxgarnet", "vxsorrel",
                              "vxtamber", "vxbrindle", "vxcalder", "vxlumen"};
  const char* procedures[] = {"qorlun", "qorfend", "qorwim"};
  for (const char* name : extensions) {
    host::ModuleInfo info;
    std::string error;
    ASSERT_TRUE(host::inspectModule(*host_, name, info, error)) << error;
    EXPECT_TRUE(info.isExtension) << name;
    EXPECT_EQ(info.interfaceMajor, 7u);
    EXPECT_EQ(info.interfaceMinor, 1u);
    EXPECT_EQ(info.stampTexts.at(2), name);  // the module name text of the stamp
    EXPECT_GT(info.buildTime, 1700000000);   // a build of this decade
  }
  for (const char* name : procedures) {
    host::ModuleInfo info;
    std::string error;
    ASSERT_TRUE(host::inspectModule(*host_, name, info, error)) << error;
    EXPECT_FALSE(info.isExtension) << name;
    EXPECT_EQ(info.stampTexts.at(0), "7.1");
  }
  host::ModuleInfo info;
  std::string error;
  EXPECT_FALSE(host::inspectModule(*host_, "../etc", info, error));
  EXPECT_FALSE(host::inspectModule(*host_, "vxnothere", info, error));
  EXPECT_NE(error.find("not found"), std::string::npos);
}

}  // namespace

// Loads `name` as `Service`, checks that word 1 of the service names it `narrow`, releases it.
template <class Service>
void expectServes(HostServices* services, std::u16string_view name, const char* narrow) {
  auto* service = hostLoadService<Service>(services, name, nullptr);
  ASSERT_NE(service, nullptr) << narrow;
  const char* served = nullptr;
  std::memcpy(&served, reinterpret_cast<const unsigned char*>(service) + sizeof(void*),
              sizeof served);
  EXPECT_STREQ(served, narrow);
  service->release(service);
}

// Every service name the modules load by (service_loading.h) is one the host serves, and the
// service it hands back names itself so: a name spelled differently on either side fails here.
TEST_F(LoaderTest, ServesEveryNamedSiblingService) {
  expectServes<ContainerService>(services_, kHostContainerService, "vxquill");
  expectServes<ThreadPoolService>(services_, kHostThreadPoolService, "vxgossam");
  expectServes<TimerService>(services_, kHostTimerService, "vxhalyard");
  expectServes<OptimizerService>(services_, kHostOptimizerService, "vxpirt");
  expectServes<DoltanService>(services_, kHostDoltanService, "vxdoltan");
  expectServes<UtilityService>(services_, kHostUtilityService, "vxtallow");
  expectServes<FileService>(services_, kHostFileService, "vxbrant");
  expectServes<XmlParserService>(services_, kHostXmlParserService, "vxsprig");
  expectServes<TaskRunnerService>(services_, kHostTaskRunnerService, "vxabbot");
  EXPECT_EQ(hostLoadService<FileService>(nullptr, kHostFileService, nullptr), nullptr);
}
