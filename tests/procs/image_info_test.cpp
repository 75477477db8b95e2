// The qorwim module's answer to the host's first call: the image information and procedure
// descriptor at their fixed byte places.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tidemark/host/output_abi.h"
#include "tidemark/host/procedure_abi.h"
#include "tidemark/host/version_stamp_abi.h"

namespace {

TEST(ImageInfoTest, McnMainGivesTheImageAndDescriptor) {
  void* module =
      dlopen((std::string(TM_MODULE_DIR) + "/libqorwim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<ProcModuleMainExport>(dlsym(module, "mcn_main"));
  ASSERT_NE(entry, nullptr);
  ProcHost first{}, second{};
  const ImageInfoBlock* image = entry(&first, nullptr);
  ASSERT_NE(image, nullptr);
  const auto* bytes = reinterpret_cast<const unsigned char*>(image);
  EXPECT_EQ(std::memcmp(bytes, "QOR_Image_Information=\0\0", 24), 0);
  EXPECT_EQ(image->marker, 0xB0BDEBEDu);
  EXPECT_EQ(image->eight, 8u);
  // Offset 88 holds the address of offset 112 of the same block, not the descriptor itself.
  const void* field;
  std::memcpy(&field, bytes + 88, sizeof field);
  EXPECT_EQ(field, bytes + 112);
  const ProcedureDescriptor* descriptor = image->descriptor;
  EXPECT_EQ(std::memcmp(descriptor->name, "qorwim  ", 8), 0);  // two blanks, no NUL
  EXPECT_EQ(descriptor->allOnes, 0xFFFF);
  EXPECT_EQ(descriptor->words[0], 1024u);
  EXPECT_EQ(descriptor->hookCount, 3u);
  EXPECT_EQ(descriptor->hooks[0](nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(descriptor->hooks[2](nullptr, nullptr, nullptr, nullptr), 1);
  // A second call keeps the new host and answers with the same block.
  EXPECT_EQ(entry(&second, nullptr), image);
  dlclose(module);
}

// The version stamp at offset 96 is the one vxvercn1 copies out; the stamp fields, the build
// time at 152 and the further fields at 160 come from it.
TEST(ImageInfoTest, ImageCarriesTheVersionStampAndBuildTime) {
  void* module =
      dlopen((std::string(TM_MODULE_DIR) + "/libqorwim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<ProcModuleMainExport>(dlsym(module, "mcn_main"));
  auto version = reinterpret_cast<int32_t (*)(void*)>(dlsym(module, "vxvercn1"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(version, nullptr);
  ProcHost host{};
  const ImageInfoBlock* image = entry(&host, nullptr);
  const void* copied[kVersionStampWords] = {};
  ASSERT_EQ(version(copied), 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(image);
  const void* const* stamp;
  std::memcpy(&stamp, bytes + 96, sizeof stamp);
  ASSERT_NE(stamp, nullptr);
  for (int w = 0; w < kVersionStampWords; ++w) {
    if (w == kStampBuildTime || copied[w] == nullptr) {
      EXPECT_EQ(stamp[w], copied[w]) << w;
    } else {
      EXPECT_STREQ(static_cast<const char*>(stamp[w]), static_cast<const char*>(copied[w])) << w;
    }
  }
  EXPECT_STREQ(static_cast<const char*>(stamp[kStampModuleName]), "qorwim");
  uint64_t buildTime;
  std::memcpy(&buildTime, bytes + 152, sizeof buildTime);
  EXPECT_EQ(buildTime, reinterpret_cast<uintptr_t>(copied[kStampBuildTime]));
  EXPECT_GT(buildTime, 1700000000u);  // a build of this decade
  EXPECT_STREQ(static_cast<const char*>(image->stampFields[1]),
               static_cast<const char*>(copied[kStampBuildPath]));
  const std::string hotfix = static_cast<const char*>(image->moreStampFields[0]);
  const std::string description = static_cast<const char*>(image->moreStampFields[1]);
  EXPECT_EQ(hotfix.rfind("QOR_VERSION_HOTFIX_NUMBER=", 0), 0u) << hotfix;
  EXPECT_EQ(description, "VERCON_IMAGE_DESCRIPTION=Tidemark unobserved components procedure");
  EXPECT_NE(image->moreStampFields[2], nullptr);
  dlclose(module);
}

// The descriptor's second hook marks host service group 1 as used and hands its four
// arguments unchanged to slot 2 of that group, answering what the host answers.
void* gForwarded[4];
int64_t hostForward(void* a, void* b, void* c, void* d) {
  gForwarded[0] = a;
  gForwarded[1] = b;
  gForwarded[2] = c;
  gForwarded[3] = d;
  return 77;
}

TEST(ImageInfoTest, TheSecondHookForwardsToTheHost) {
  void* module =
      dlopen((std::string(TM_MODULE_DIR) + "/libqorwim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<ProcModuleMainExport>(dlsym(module, "mcn_main"));
  ASSERT_NE(entry, nullptr);
  void* groupOne[3] = {nullptr, nullptr, reinterpret_cast<void*>(hostForward)};
  void* const* groups[2] = {nullptr, groupOne};
  uint8_t used[2] = {0, 0};
  HostVector vector{groups, used, 2};
  ProcHost host{};
  host.hostVector = &vector;
  const ImageInfoBlock* image = entry(&host, nullptr);
  int a, b, c, d;
  EXPECT_EQ(image->descriptor->hooks[1](&a, &b, &c, &d), 77);
  EXPECT_EQ(gForwarded[0], &a);
  EXPECT_EQ(gForwarded[1], &b);
  EXPECT_EQ(gForwarded[2], &c);
  EXPECT_EQ(gForwarded[3], &d);
  EXPECT_EQ(used[1], 1);
  EXPECT_EQ(used[0], 0);
  // A host without the service: nothing to forward to.
  ProcHost bare{};
  entry(&bare, nullptr);
  EXPECT_EQ(image->descriptor->hooks[1](&a, &b, &c, &d), 0);
  dlclose(module);
}

}  // namespace
