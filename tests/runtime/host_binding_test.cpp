// The module's host binding: the kept pointer, the version stamp and the version queries.
#include "runtime/host_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/module_exports.h"

// A module's exports, defined here as a module defines them, so the test calls them directly.
TM_DEFINE_VERSION_STAMP("vxtest", "IMAGE=  test module")
TM_DEFINE_EXTENSION_BINDING()

namespace {

TEST(HostBinding, LastBindingExportWins) {
  HostServices first{}, second{};
  EXPECT_EQ(vxextent(&first), 0);
  EXPECT_EQ(rtHost(), &first);
  uint64_t major = 0, minor = 0;
  EXPECT_EQ(vxextver(&second, &major, &minor), 0);
  EXPECT_EQ(rtHost(), &second);
  EXPECT_EQ(major, 7u);
  EXPECT_EQ(minor, 1u);
  EXPECT_EQ(vxextent(&first), 0);
  EXPECT_EQ(rtHost(), &first);
  rtBindHost(nullptr);
}

TEST(HostBinding, VersionStampHasItsTextsTimeAndZeroTail) {
  unsigned char buffer[kVersionStampBytes + 8];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(vxvercn1(buffer), 0);  // 0, not a length
  const char* words[kVersionStampWords];
  std::memcpy(words, buffer, sizeof words);
  EXPECT_STREQ(words[kStampInterfaceRelease], "7.1");
  EXPECT_STREQ(words[kStampModuleName], "vxtest");
  EXPECT_STREQ(words[kStampImage], "IMAGE=  test module");
  EXPECT_EQ(std::string(words[kStampHotfix]).rfind("HOTFIX=", 0), 0u);
  for (int i = 0; i <= 16; ++i) {
    if (i == kStampBuildTime) continue;
    EXPECT_NE(words[i], nullptr) << i;
  }
  EXPECT_GT(reinterpret_cast<uintptr_t>(words[kStampBuildTime]), 1700000000u);
  for (int i = 17; i < kVersionStampWords; ++i) EXPECT_EQ(words[i], nullptr) << i;
  EXPECT_EQ(buffer[kVersionStampBytes], 0xEE);  // nothing written past 208 bytes
}

TEST(HostBinding, VersionQueriesIgnoreTheHeader) {
  uint64_t major = 0, minor = 0, level = 0;
  EXPECT_EQ(rtInterfaceVersion(nullptr, &major, &minor, &level), 0);
  EXPECT_EQ(major, 7u);
  EXPECT_EQ(minor, 1u);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(rtComponentVersion(nullptr, &major, &minor, &level), 0);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(level, 0u);
}

}  // namespace
