// What the generator methods share: the registration steps, the uniform conversions of raw
// words (each instantiated on the generator's own step, so a draw is one call), the seed,
// stream and key slots built on a generator's fill and mixing operations, the state loading
// rule, the state dumps and the full-precision uniform.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "random/services.h"
#include "random/stream.h"
#include "runtime/missing.h"

namespace rngkit {

inline constexpr double k2m64 = 0x1p-64;
inline constexpr double k2m53 = 0x1p-53;
inline constexpr int kRedraws = 99;
// The forms that redraw until a word converts inside (0, 1) give up after this many words: a
// generator whose words are constant (a subtract-key method with key 0) would otherwise never
// return. They then give the nearest value inside the interval.
inline constexpr int kOpenRedraws = 1000;

struct MethodInfo {
  const char* name;
  const char* description;  // null: none
  uint32_t flags;
  uint64_t stateBytes;
  uint32_t outputBits;
  uint64_t maxSeed;
  uint64_t maxStream;
};

// Zeroes the table, fills names, sizes and the do-nothing slots, and reports the registration.
void beginRegistration(RngMethodTable* table, const MethodInfo& info);

// Prints `words` words of a state (64-bit or 32-bit), at most `count`, four to a line.
void dumpWords(const void* state, int32_t available, int32_t count, bool wide);
// Reports the state size of a method (message 0x8c7fe852) and gives it.
uint64_t reportStateSize(const char* name, uint64_t size);
// Loads `length` bytes into a core state of `coreBytes` by the common rule; result code.
int32_t loadCoreState(void* core, int32_t coreBytes, const void* bytes, int32_t length,
                      uint32_t mode);

template <const char* Name, uint64_t Size>
uint64_t stateSize() {
  return reportStateSize(Name, Size);
}
template <uint64_t Size>
void dump64(void* state, int32_t count) {
  dumpWords(state, static_cast<int32_t>(Size / 8), count, true);
}
template <uint64_t Size>
void dump32(void* state, int32_t count) {
  dumpWords(state, static_cast<int32_t>(Size / 4), count, false);
}

// setState over the first CoreBytes of the state; with RefuseZero a load that would leave the
// core all zero (a state such generators never leave) is undone and gives -1.
template <int32_t CoreBytes, bool RefuseZero>
int32_t setState(void* state, const void* bytes, int32_t length, uint32_t mode) {
  if (!RefuseZero) return loadCoreState(state, CoreBytes, bytes, length, mode);
  unsigned char saved[CoreBytes];
  std::memcpy(saved, state, CoreBytes);
  const int32_t result = loadCoreState(state, CoreBytes, bytes, length, mode);
  const auto* core = static_cast<const unsigned char*>(state);
  bool allZero = true;
  for (int32_t i = 0; i < CoreBytes && allZero; ++i) allZero = core[i] == 0;
  if (!allZero) return result;
  std::memcpy(state, saved, CoreBytes);
  return -1;
}
inline int32_t refuseState(void*, const void*, int32_t length, uint32_t) {
  return length <= 0 ? 0 : -1;
}

// Do-nothing slots.
inline int32_t zero32(void*, uint32_t) { return 0; }
inline int32_t zero64(void*, uint64_t) { return 0; }
inline int32_t zeroDouble(void*, double) { return 0; }
inline void noDump(void*, int32_t) {}

// ---- Uniform conversions of 64-bit words ----

template <uint64_t (*Next)(void*)>
uint32_t upper32(void* s) {
  return static_cast<uint32_t>(Next(s) >> 32);
}
template <uint64_t (*Next)(void*)>
double u53Open(void* s) {
  for (int i = 0; i < kRedraws; ++i)
    if (const uint64_t v = Next(s) >> 11; v != 0) return static_cast<double>(v) * k2m53;
  return 0.0;
}
template <uint64_t (*Next)(void*)>
double u53Odd(void* s) {
  return static_cast<double>((Next(s) >> 11) | 1) * k2m53;
}
template <uint64_t (*Next)(void*)>
double u53OpenClosed(void* s) {
  return static_cast<double>((Next(s) >> 11) + 1) * k2m53;
}
template <uint64_t (*Next)(void*)>
double u53ClosedOpen(void* s) {
  return static_cast<double>(Next(s) >> 11) * k2m53;
}
template <uint64_t (*Next)(void*)>
double u53Closed(void* s) {
  const uint64_t v = Next(s) >> 11;
  return static_cast<double>((v & ~uint64_t{1}) + 2 * (v & 1)) * k2m53;
}
template <uint64_t (*Next)(void*)>
double u64Open(void* s) {
  uint64_t w = 0;
  for (int i = 0; i < kOpenRedraws; ++i) {
    w = Next(s);
    const double u = static_cast<double>(w) * k2m64;
    if (w != 0 && u != 1.0) return u;
  }
  return w == 0 ? k2m64 : 1.0 - k2m53;
}
template <uint64_t (*Next)(void*)>
double u64Odd(void* s) {
  uint64_t v = Next(s) | 1;
  if (v >= ~uint64_t{0} - 1022) v <<= 54;
  return static_cast<double>(v) * k2m64;
}
template <uint64_t (*Next)(void*)>
double u64OpenClosed(void* s) {
  return static_cast<double>((static_cast<long double>(Next(s)) + 1.0L) * 0x1p-64L);
}
template <uint64_t (*Next)(void*)>
double u64ClosedOpen(void* s) {
  uint64_t v = Next(s);
  if (v >= ~uint64_t{0} - 1023) v <<= 54;
  return static_cast<double>(v) * k2m64;
}
template <uint64_t (*Next)(void*)>
double u64Closed(void* s) {
  return static_cast<double>(Next(s)) * k2m64;
}
// Full-precision uniform: leading zero words lower the exponent (down to -1074), a word with
// leading zero bits is completed from the next word, and the lowest bit is set so that the
// rounding to 53 bits is never a tie.
template <uint64_t (*Next)(void*)>
double uFull(void* s) {
  int e = -64;
  uint64_t m = Next(s);
  while (m == 0) {
    e -= 64;
    if (e < -1074) return 0.0;
    m = Next(s);
  }
  if ((m >> 63) == 0) {
    const int lead = std::countl_zero(m);
    const uint64_t t = Next(s);
    m = (m << lead) | (t >> (64 - lead));
    e -= lead;
  }
  return std::ldexp(static_cast<double>(m | 1), e);
}

// ---- Uniform conversions of 32-bit words (Bits 32, or 31 for the Lehmer generator) ----

template <uint32_t (*Next)(void*)>
uint64_t pair64(void* s) {
  const uint64_t high = Next(s);
  return high << 32 | Next(s);
}
template <uint32_t (*Next)(void*), int Bits>
double u32Open(void* s) {
  for (int i = 0; i < kRedraws; ++i)
    if (const uint32_t w = Next(s); w != 0) return std::ldexp(static_cast<double>(w), -Bits);
  return 0.0;
}
template <uint32_t (*Next)(void*), int Bits>
double u32Centred(void* s) {
  return std::ldexp(static_cast<double>(Next(s)) + 0.5, -Bits);
}
template <uint32_t (*Next)(void*), int Bits>
double u32OpenClosed(void* s) {
  return std::ldexp(static_cast<double>(Next(s)) + 1.0, -Bits);
}
template <uint32_t (*Next)(void*), int Bits>
double u32ClosedOpen(void* s) {
  return std::ldexp(static_cast<double>(Next(s)), -Bits);
}
template <uint32_t (*Next)(void*), int Bits>
double u32Closed(void* s) {
  const uint64_t w = Next(s);
  return std::ldexp(static_cast<double>((w & ~uint64_t{1}) + 2 * (w & 1)), -Bits);
}

template <uint64_t (*Next)(void*)>
void fillForms64(RngMethodTable* t) {
  t->next64 = Next;
  t->next32 = upper32<Next>;
  t->uniformDefault = u64Open<Next>;
  t->uniformPlain = u64Closed<Next>;
  t->uniform53Open = u53Open<Next>;
  t->uniform53Odd = u53Odd<Next>;
  t->uniform53OpenClosed = u53OpenClosed<Next>;
  t->uniform53ClosedOpen = u53ClosedOpen<Next>;
  t->uniform53Closed = u53Closed<Next>;
  t->uniform64Open = u64Open<Next>;
  t->uniform64Odd = u64Odd<Next>;
  t->uniform64OpenClosed = u64OpenClosed<Next>;
  t->uniform64ClosedOpen = u64ClosedOpen<Next>;
  t->uniform64Closed = u64Closed<Next>;
  t->uniformFull = uFull<Next>;
}
template <uint32_t (*Next)(void*), int Bits = 32>
void fillForms32(RngMethodTable* t) {
  t->next32 = Next;
  t->next64 = pair64<Next>;
  t->uniformDefault = u32Open<Next, Bits>;
  t->uniformPlain = u32ClosedOpen<Next, Bits>;
  t->uniform32Open = u32Open<Next, Bits>;
  t->uniform32Centred = u32Centred<Next, Bits>;
  t->uniform32OpenClosed = u32OpenClosed<Next, Bits>;
  t->uniform32ClosedOpen = u32ClosedOpen<Next, Bits>;
  t->uniform32Closed = u32Closed<Next, Bits>;
}

// ---- Seeds, streams and keys on a generator's fill and mixing operations ----

// The low 32 bits of the floating-point remainder of x by 2^bits, truncated (bits 32 or 64).
inline uint64_t remainderWord(double x, int bits) {
  const double r = std::trunc(std::fmod(x, std::ldexp(1.0, bits)));
  const uint64_t magnitude = static_cast<uint64_t>(std::fabs(r));
  const uint64_t value = r < 0 ? 0 - magnitude : magnitude;
  return bits == 32 ? static_cast<uint32_t>(value) : value;
}
inline bool noStreamValue(double x) { return rtIsMissing(x) || x == 0 || std::isnan(x); }

// Generators seeded with a 64-bit word.
template <void (*Fill)(void*, uint64_t)>
struct Seeds64 {
  static int32_t seed32(void* s, uint32_t v) {
    Fill(s, v != 0 ? v : rngSeedFromClock());
    return 1;
  }
  static int32_t seed64(void* s, uint64_t v) {
    Fill(s, v != 0 ? v : rngSeedFromClock());
    return 2;
  }
  static int32_t seedDouble(void* s, double x) {
    const double v = rngSeedFromDouble(x, ~uint64_t{0});
    Fill(s, v > 0 ? static_cast<uint64_t>(v) : rngSeedFromClock());
    return 1;
  }
  static void install(RngMethodTable* t) {
    t->seed32 = seed32;
    t->seed64 = seed64;
    t->seedDouble = seedDouble;
  }
};
inline uint32_t clockSeed32() { return static_cast<uint32_t>(rngSeedFromClock32()); }
// Generators seeded with a 32-bit word.
template <void (*Fill)(void*, uint32_t)>
struct Seeds32 {
  static int32_t seed32(void* s, uint32_t v) {
    Fill(s, v != 0 ? v : clockSeed32());
    return 2;
  }
  static int32_t seed64(void* s, uint64_t v) {
    Fill(s, v != 0 ? static_cast<uint32_t>(v ^ (v >> 32)) : clockSeed32());
    return 1;
  }
  static int32_t seedDouble(void* s, double x) {
    const double v = rngSeedFromDouble(x, 0xffffffffu);
    Fill(s, v > 0 ? static_cast<uint32_t>(v) : clockSeed32());
    return 1;
  }
  static void install(RngMethodTable* t) {
    t->seed32 = seed32;
    t->seed64 = seed64;
    t->seedDouble = seedDouble;
  }
};
template <void (*Apply)(void*, uint64_t)>
struct Streams64 {
  static int32_t stream32(void* s, uint32_t v) {
    if (v == 0) return 0;
    Apply(s, v);
    return 1;
  }
  static int32_t stream64(void* s, uint64_t v) {
    if (v == 0) return 0;
    Apply(s, v);
    return 2;
  }
  static int32_t streamDouble(void* s, double x) {
    if (noStreamValue(x)) return 0;
    if (const uint64_t v = remainderWord(x, 64); v != 0) Apply(s, v);
    return 1;
  }
  static void install(RngMethodTable* t) {
    t->setStream32 = stream32;
    t->setStream64 = stream64;
    t->setStreamDouble = streamDouble;
  }
};
template <void (*Apply)(void*, uint32_t)>
struct Streams32 {
  static int32_t stream32(void* s, uint32_t v) {
    if (v == 0) return 0;
    Apply(s, v);
    return 2;
  }
  static int32_t stream64(void* s, uint64_t v) {
    if (v == 0) return 0;
    if (static_cast<uint32_t>(v) != 0) Apply(s, static_cast<uint32_t>(v));
    return 1;
  }
  static int32_t streamDouble(void* s, double x) {
    if (noStreamValue(x)) return 0;
    if (const uint64_t v = remainderWord(x, 32); v != 0) Apply(s, static_cast<uint32_t>(v));
    return 1;
  }
  static void install(RngMethodTable* t) {
    t->setStream32 = stream32;
    t->setStream64 = stream64;
    t->setStreamDouble = streamDouble;
  }
};
template <void (*Apply)(void*, uint64_t)>
struct Keys64 {
  static int32_t key32(void* s, uint32_t v) {
    if (v != 0) Apply(s, v);
    return 1;
  }
  static int32_t key64(void* s, uint64_t v) {
    if (v != 0) Apply(s, v);
    return 2;
  }
  static void install(RngMethodTable* t) {
    t->setKey32 = key32;
    t->setKey64 = key64;
  }
};
template <void (*Apply)(void*, uint32_t)>
struct Keys32 {
  static int32_t key32(void* s, uint32_t v) {
    if (v != 0) Apply(s, v);
    return 2;
  }
  static int32_t key64(void* s, uint64_t v) {
    if (static_cast<uint32_t>(v) != 0) Apply(s, static_cast<uint32_t>(v));
    return 1;
  }
  static void install(RngMethodTable* t) {
    t->setKey32 = key32;
    t->setKey64 = key64;
  }
};

}  // namespace rngkit

// The registrations of the nineteen methods.
void rngRegisterXor64(RngMethodTable* table, uint64_t flags);
void rngRegisterXor128(RngMethodTable* table, uint64_t flags);
void rngRegisterXor1024(RngMethodTable* table, uint64_t flags);
void rngRegisterXor4096(RngMethodTable* table, uint64_t flags);
void rngRegisterXorgens(RngMethodTable* table, uint64_t flags);
void rngRegisterFry2x64(RngMethodTable* table, uint64_t flags);
void rngRegisterFry2x32(RngMethodTable* table, uint64_t flags);
void rngRegisterFry4x64(RngMethodTable* table, uint64_t flags);
void rngRegisterRdrand(RngMethodTable* table, uint64_t flags);
void rngRegisterSubkey32(RngMethodTable* table, uint64_t flags);
void rngRegisterSubkey64(RngMethodTable* table, uint64_t flags);
void rngRegisterRanuni(RngMethodTable* table, uint64_t flags);
void rngRegisterPcg64i(RngMethodTable* table, uint64_t flags);
void rngRegisterPcg32i(RngMethodTable* table, uint64_t flags);
void rngRegisterMh3(RngMethodTable* table, uint64_t flags);
void rngRegisterMt64(RngMethodTable* table, uint64_t flags);
void rngRegisterMt1998(RngMethodTable* table, uint64_t flags);
void rngRegisterMt32(RngMethodTable* table, uint64_t flags);
void rngRegisterMtHybrid(RngMethodTable* table, uint64_t flags);
