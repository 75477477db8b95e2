// The qorwim module's answer to the host's first call: the image information and procedure
// descriptor at their fixed byte places.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tidemark/host/procedure_abi.h"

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

}  // namespace
