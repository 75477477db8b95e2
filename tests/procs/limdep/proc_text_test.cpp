// Name comparison as the host collates names, the joined fixed fields and the names of a
// chain of name blocks, the host clock and the host's system and processor information.
#include "procs/limdep/frame/text_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/platform/host.h"
#include "procs/limdep/frame/host_clock.h"
#include "procs/limdep/frame/name_blocks.h"
#include "tidemark/host/system_info_abi.h"

namespace {

using namespace limdep;

TEST(LdvTextTest, NameComparison) {
  struct Case {
    const char* a;
    const char* b;
    int32_t result;
  } const cases[] = {{"AB", "AB  ", 0},   {"AB", "ABC", -3},   {"ABC", "AB", 3}, {"ab", "AB", 0},
                     {"abd", "ABC", 3},   {"A", "B", -1},      {"", "", 0},      {"  ", "", 0},
                     {"AB", "AB\x01", 3}, {"AB\x01", "AB", -3}};
  for (const Case& c : cases)
    EXPECT_EQ(ldvCompareNames(c.a, ldvTextLength(c.a), c.b, ldvTextLength(c.b)), c.result)
        << c.a << " | " << c.b;
}

TEST(LdvTextTest, JoinedFields) {
  char field[8];
  EXPECT_EQ(ldvConcatTexts(field, 6, '.', {{"ab", 2}, {"cd", 2}}), 5);
  EXPECT_EQ(std::string(field, 6), "ab.cd ");
  EXPECT_EQ(ldvConcatTexts(field, -6, '.', {{"ab", 2}, {"cd", 2}}), 5);
  EXPECT_EQ(std::string(field), "ab.cd");
  EXPECT_EQ(ldvConcatTexts(field, 3, '.', {{"abcd", 4}, {"x", 1}}), 3);
  EXPECT_EQ(std::string(field, 3), "abc");
  EXPECT_EQ(ldvConcatTexts(field, 6, -1, {{"ab", 2}, {"cd", 2}}), 4);
  EXPECT_EQ(std::string(field, 6), "abcd  ");
  EXPECT_EQ(ldvTextLength(nullptr), 0);
  EXPECT_EQ(ldvMaxInt(-3, 2), 2);
  EXPECT_EQ(ldvMinInt(-3, 2), -3);
}

TEST(LdvTextTest, NamesOfAChainOfBlocks) {
  static const unsigned char kFirst[] = {1, 'a', 2, 'b', 'c'};        // names 0 and 1
  static const unsigned char kSecond[] = {3, 'd', 'e', 'f', 1, 'g'};  // names 2 and 3
  const LdvNameBlock second{nullptr, 3, kSecond};
  const LdvNameBlock first{&second, 1, kFirst};
  const char* expected[] = {"a", "bc", "def", "g"};
  for (int32_t i = 0; i < 4; ++i) {
    const char* text = nullptr;
    int32_t length = -1;
    ASSERT_EQ(ldvFindNameBlock(&first, i, &text, &length), 0) << i;
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), expected[i]);
  }
  const char* text = "unchanged";
  int32_t length = 9;
  EXPECT_EQ(ldvFindNameBlock(&first, 4, &text, &length), 1);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_EQ(length, 9);
}

}  // namespace

namespace {

// The clock is the host's word 38, read as it stands; without a host or a clock it reads 0.
TEST(LdvTextTest, HostClock) {
  EXPECT_EQ(limdep::ldvReadClock(nullptr), 0.0);
  HostServices table{};
  EXPECT_EQ(limdep::ldvReadClock(&table), 0.0);
  table.clock = [](HostServices*) { return 1234.5; };
  EXPECT_EQ(limdep::ldvReadClock(&table), 1234.5);
  // The session host's clock: wall-clock seconds that advance with a sleep.
  host::HostOptions options;
  options.readEnvironment = false;
  const auto session = host::Host::create(options);
  const double before = limdep::ldvReadClock(session->services());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double elapsed = limdep::ldvReadClock(session->services()) - before;
  EXPECT_GT(before, 1.6e9);  // after 2020 in seconds since 1970
  EXPECT_GE(elapsed, 0.019);
  EXPECT_LT(elapsed, 5.0);
}

}  // namespace

namespace {

// The first line of a /proc file that starts with `key`, after the key's colon ("" if none).
std::string procField(const char* file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) {
      const size_t colon = line.find(':');
      return colon == std::string::npos ? std::string() : line.substr(colon + 1);
    }
  return {};
}

// The system information: the Linux facts as /proc tells them independently of sysconf, and a
// tick counter that moves with time.
TEST(LdvTextTest, HostSystemInformation) {
  unsigned char none[200] = {};
  EXPECT_EQ(ldvQuerySystemInfo(nullptr, none), static_cast<int32_t>(kHostStatusInvalid));
  host::HostOptions options;
  options.readEnvironment = false;
  const auto session = host::Host::create(options);
  HostSystemInfo first{}, second{};
  ASSERT_EQ(ldvQuerySystemInfo(session->services(), &first), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(ldvQuerySystemInfo(session->services(), &second), 0);
  EXPECT_GE(first.pageSize, 4096);
  // /proc/meminfo's MemTotal in KiB is the physical memory the page count describes.
  const double memTotal = std::stod(procField("/proc/meminfo", "MemTotal"));
  EXPECT_NEAR(static_cast<double>(first.physicalPages) * first.pageSize / 1024.0, memTotal,
              first.pageSize / 1024.0);
  EXPECT_GE(first.availablePages, 1);
  EXPECT_LE(first.availablePages, first.physicalPages);
  EXPECT_GE(first.processorsOnline, 1);
  EXPECT_LE(first.processorsOnline, first.processorsConfigured);
  EXPECT_EQ(first.ticksPerSecond, 1000000000);
  EXPECT_GE(second.clockTicks - first.clockTicks, 2000000u);
  EXPECT_LT(second.clockTicks - first.clockTicks, 5000000000u);
}

// The processor information: of the 45 entries only entry 43 is set, and its record names the
// vendor /proc/cpuinfo names and tells the hardware random-number instruction as its flags do
// (bit 6 of byte 119, which the random generators read).
TEST(LdvTextTest, HostProcessorInformation) {
  void* none[45] = {};
  EXPECT_EQ(ldvQueryProcessorInfo(nullptr, none), static_cast<int32_t>(kHostStatusInvalid));
  host::HostOptions options;
  options.readEnvironment = false;
  const auto session = host::Host::create(options);
  void* table[45];
  for (void*& entry : table) entry = &table;  // not left as it was
  ASSERT_EQ(ldvQueryProcessorInfo(session->services(), table), 0);
  for (int i = 0; i < 45; ++i) {
    if (i == 43) continue;
    EXPECT_EQ(table[i], nullptr) << i;
  }
#if defined(__x86_64__) || defined(__i386__)
  ASSERT_NE(table[43], nullptr);
  const auto* record = static_cast<const unsigned char*>(table[43]);
  const auto* info = static_cast<const HostProcessorInfo*>(table[43]);
  EXPECT_EQ(info->status, 0);
  std::string vendor = procField("/proc/cpuinfo", "vendor_id");
  vendor.erase(0, vendor.find_first_not_of(" \t"));
  EXPECT_EQ(std::string(info->vendor, 12), vendor);
  std::istringstream flags(procField("/proc/cpuinfo", "flags"));
  bool rdrand = false;
  for (std::string flag; flags >> flag;) rdrand = rdrand || flag == "rdrand";
  EXPECT_EQ((record[119] >> 6) & 1, rdrand ? 1 : 0);
  EXPECT_GE(info->highestLeaf, 1u);
#endif
}

}  // namespace
