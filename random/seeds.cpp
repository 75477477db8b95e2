// Seeds when the user gave none (a debugging setting, the hardware generator or the clock),
// the mapping of a user's seed value onto a generator's seed range, and the hardware wrappers
// with their bounded retries.
#include <cpuid.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "random/mix.h"
#include "random/services.h"
#include "random/settings.h"
#include "runtime/missing.h"

namespace {

// vxbug.RNGSEED truncated toward zero to 64 bits (values from 2^63 to 2^64 in the unsigned
// range, negative ones in two's complement); 0 when absent or not a number.
uint64_t debugSeed() {
  const double value = vxnrdget(u"vxbug.RNGSEED", 13, 0.0);
  if (!(std::fabs(value) < 18446744073709551616.0)) return 0;
  if (value >= 9223372036854775808.0) return static_cast<uint64_t>(value);
  return static_cast<uint64_t>(static_cast<int64_t>(value));
}

double clockSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Reads the clock until it changes (at most 10,000,000 further reads); first and last value.
void readClockUntilChange(double* first, double* last) {
  *first = clockSeconds();
  *last = *first;
  for (int i = 0; i < 10000000 && *last == *first; ++i) *last = clockSeconds();
}

uint64_t spreadSeed(uint64_t value) { return value <= 2048 ? value : value >> 11; }

bool rdrandStep64(uint64_t* word) {
  unsigned char ok = 0;
  uint64_t value = 0;
  asm volatile("rdrand %0; setc %1" : "=r"(value), "=qm"(ok));
  *word = value;
  return ok != 0;
}

bool rdrandStep32(uint32_t* word) {
  unsigned char ok = 0;
  uint32_t value = 0;
  asm volatile("rdrand %0; setc %1" : "=r"(value), "=qm"(ok));
  *word = value;
  return ok != 0;
}

}  // namespace

int rngCpuHasRdrand() {
  static const int kHas = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
    return (ecx & (1u << 30)) != 0 ? 1 : 0;
  }();
  return kHas;
}

uint64_t rngRdrand64() {
  uint64_t word = 0;
  if (!rngRetryHardware(rdrandStep64, &word)) rngIssueMessage(kRngWarning, kRngMsgHardwareFailed);
  return word;
}

uint32_t rngRdrand32() {
  uint32_t word = 0;
  if (!rngRetryHardware(rdrandStep32, &word)) rngIssueMessage(kRngWarning, kRngMsgHardwareFailed);
  return word;
}

uint64_t rngSeedFromClock() {
  if (const uint64_t fixed = debugSeed(); fixed != 0) return fixed;
  if (rngCpuHasRdrand() != 0) {
    if (const uint64_t hardware = rngRdrand64(); hardware != 0) return spreadSeed(hardware);
  }
  double first = 0;
  double last = 0;
  readClockUntilChange(&first, &last);
  const uint64_t ticks =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint64_t task = std::hash<std::thread::id>{}(std::this_thread::get_id());
  const uint64_t x = static_cast<uint64_t>(last * 1e9) + ticks + 2 * task + 1;
  return spreadSeed(rngMix64(x));
}

int32_t rngSeedFromClock32() {
  const uint64_t fixed = debugSeed();
  if (static_cast<uint32_t>(fixed) != 0) return static_cast<int32_t>(fixed);
  uint32_t a = 0;
  if (rngCpuHasRdrand() != 0) a = rngRdrand32();
  if (a == 0) {
    double first = 0;
    double last = 0;
    readClockUntilChange(&first, &last);
    const double d = last - first;
    const double x = d != 0 ? 1.0000000000000009 * last / d : last;
    a = static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(x, 4294967296.0)));
    if (a == 0) a = 1;
  }
  a &= 0x7fffffffu;
  if (a == 0x7fffffffu) a = 1;
  return static_cast<int32_t>(a);
}

double rngSeedFromDouble(double value, uint64_t largest) {
  if (rtIsMissing(value) || !(value > 0)) return 0;
  if (value < 18446744073709551616.0 && value == std::floor(value) &&
      static_cast<uint64_t>(value) <= largest)
    return value;
  int exponent = 0;
  const long double mantissa = std::frexp(static_cast<long double>(value), &exponent);
  const long double cap = largest < (1ull << 53) ? static_cast<long double>(largest) : 0x1p53L;
  long double result = std::floor(1 + (2 * mantissa - 1) * (cap - 2));
  if (!(result >= 1 && result <= cap)) {
    rngIssueMessage(kRngError, kRngMsgSeedOutOfRange, value, static_cast<double>(cap),
                    static_cast<double>(result));
    // An infinite value has no mantissa: the seed is kept inside the generator's range.
    result = result > cap ? cap : 1;
  }
  return static_cast<double>(result);
}
