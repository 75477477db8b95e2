// The host's system query (HostServices word 33): the status after a trap, the system's memory
// and processor counts from sysconf with the monotonic clock, and the processor's
// identification leaves read with CPUID once per process.
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "host/platform/host_impl.h"
#include "tidemark/host/system_info_abi.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace host {
namespace {

int64_t systemCount(int name) {
  // sysconf gives -1 for a value it cannot supply; that becomes 0, so callers see 0 as unknown and
  // never a negative count.
  const long value = sysconf(name);
  return value > 0 ? static_cast<int64_t>(value) : 0;
}

HostProcessorInfo readProcessor() {
  HostProcessorInfo info{};
  // The status stays 1 until the identification leaves have been read. A processor without CPUID,
  // or another architecture, therefore returns a record holding only the processor count.
  info.status = 1;
  info.logicalProcessors = static_cast<uint32_t>(systemCount(_SC_NPROCESSORS_ONLN));
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return info;
  info.highestLeaf = a;
  // The vendor text lies in the registers in the order EBX, EDX, ECX, hence b, d, c rather than
  // alphabetical order.
  std::memcpy(info.vendor, &b, 4);
  std::memcpy(info.vendor + 4, &d, 4);
  std::memcpy(info.vendor + 8, &c, 4);
  if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
    info.leaf1[0] = a;
    info.leaf1[1] = b;
    // Leaf 1 is stored as EAX, EBX, EDX, ECX: d comes before c, so readers of leaf1 must index by
    // this order.
    info.leaf1[2] = d;
    info.leaf1[3] = c;
  }
  // Leaf 7 has subleaves, so the count form is needed to select subleaf 0. Only EBX, ECX and EDX
  // are kept.
  if (info.highestLeaf >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
    info.leaf7[0] = b;
    info.leaf7[1] = c;
    info.leaf7[2] = d;
  }
  // The brand text spans three extended leaves, 0x80000002 to 0x80000004, and is read only when
  // the highest of them exists; otherwise it stays all zeros.
  if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000004u)
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned words[4] = {};
      __get_cpuid(0x80000002u + leaf, &words[0], &words[1], &words[2], &words[3]);
      // Each leaf gives 16 bytes, so leaf 2 fills bytes 32 to 47.
      std::memcpy(info.brand + 16 * leaf, words, 16);
    }
  info.brand[47] = '\0';
  info.status = 0;
#endif
  return info;
}

}  // namespace

int32_t systemQuery(int32_t kind, void* result, uint32_t flags) {
  // This kind is handled before the null check, so a null result is passed on to statusAfterTrap.
  if (kind == kHostQueryTrapStatus)
    return statusAfterTrap(kind, static_cast<int32_t*>(result), flags);
  if (result == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  if (kind == kHostQuerySystemInfo) {
    HostSystemInfo info{};
    info.pageSize = systemCount(_SC_PAGESIZE);
    info.physicalPages = systemCount(_SC_PHYS_PAGES);
    info.availablePages = systemCount(_SC_AVPHYS_PAGES);
    info.processorsConfigured = systemCount(_SC_NPROCESSORS_CONF);
    info.processorsOnline = systemCount(_SC_NPROCESSORS_ONLN);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds join into one nanosecond count, matching ticksPerSecond: 2 s and 5
    // ns give 2000000005.
    info.clockTicks =
        static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    info.ticksPerSecond = 1000000000;
    std::memcpy(result, &info, sizeof info);
    return 0;
  }
  if (kind == kHostQueryProcessorInfo) {
    // Read once: the processor does not change under a running process.
    static const HostProcessorInfo kProcessor = readProcessor();
    // For this kind the result is an array of kHostProcessorTableSize pointers, not a record.
    // Every slot is written, so the caller's array must have that full size.
    auto* table = static_cast<const void**>(result);
    for (int32_t i = 0; i < kHostProcessorTableSize; ++i) table[i] = nullptr;
    // The caller receives a pointer to the shared static record, which stays valid between calls
    // and must not be freed or changed.
    table[kHostProcessorRecordEntry] = &kProcessor;
    return 0;
  }
  return static_cast<int32_t>(kHostStatusInvalid);
}

}  // namespace host
