// The xorshift family: xorshift64*, xorshift128+, xorshift1024*, xorshift4096* (Vigna) and
// Brent's xorgens with 64-bit words (r = 64, s = 53), with their seedings from one word.
#include "random/generator_kit.h"
#include "random/mix.h"

namespace {

using namespace rngkit;

// p is the index of the word written last, or 0 after seeding; alignment rounds the 16 * 8 + 4
// bytes up to 136.
struct Xor1024State {
  uint64_t x[16];
  int32_t p;
};
struct Xor4096State {
  uint64_t x[64];
  int32_t p;
};
struct XorgensState {
  uint64_t x[64];
  uint64_t w;
  int32_t i;
  int32_t padding;
};
// The registrations below pass 136, 520 and 528 as literals to the size and dump templates, so a
// changed struct must fail here first.
static_assert(sizeof(Xor1024State) == 136 && sizeof(Xor4096State) == 520 &&
              sizeof(XorgensState) == 528);

// A zero seed word would leave xorshift64* at zero for ever: it is replaced by a fixed word.
constexpr uint64_t kZeroSeedReplacement = 0x9E3779B97F4A7C15ull;

uint64_t xor64Next(void* s) {
  auto* x = static_cast<uint64_t*>(s);
  *x ^= *x >> 12;
  *x ^= *x << 25;
  *x ^= *x >> 27;
  // The multiplier touches only the returned value; the state keeps the shifted word. Each
  // shift-xor can be undone, so a non-zero state never becomes zero.
  return *x * 0x2545f4914f6cdd1dull;
}
void xor64Fill(void* s, uint64_t seed) {
  *static_cast<uint64_t*>(s) = seed != 0 ? seed : kZeroSeedReplacement;
}

uint64_t xor128Next(void* s) {
  auto* st = static_cast<uint64_t*>(s);
  const uint64_t a = st[0];
  const uint64_t b = st[1];
  const uint64_t t = a ^ (a << 23);
  st[0] = b;
  st[1] = (t ^ b ^ (t >> 17) ^ (b >> 26)) + b;
  return st[1];
}
void xor128Fill(void* s, uint64_t seed) {
  auto* st = static_cast<uint64_t*>(s);
  st[0] = seed;
  st[1] = rngMix64(seed + 1);
}

// Combines the newest word s0 with the oldest, s1, and overwrites the oldest. From p = 15 the mask
// wraps to 0; right after seeding, word 0 is s0 and word 1 is replaced first.
uint64_t xor1024Next(void* s) {
  auto* st = static_cast<Xor1024State*>(s);
  const uint64_t s0 = st->x[st->p];
  st->p = (st->p + 1) & 15;
  uint64_t s1 = st->x[st->p];
  s1 ^= s1 << 31;
  st->x[st->p] = s1 ^ s0 ^ (s1 >> 11) ^ (s0 >> 30);
  return st->x[st->p] * 0x106689d45497fdb5ull;
}
void xor1024Fill(void* s, uint64_t seed) {
  auto* st = static_cast<Xor1024State*>(s);
  st->x[0] = seed;
  for (uint64_t j = 1; j < 16; ++j) st->x[j] = rngMix64(seed + j);
  st->p = 0;
}

uint64_t xor4096Next(void* s) {
  auto* st = static_cast<Xor4096State*>(s);
  const uint64_t s0 = st->x[st->p];
  st->p = (st->p + 1) & 63;
  uint64_t s1 = st->x[st->p];
  s1 ^= s1 << 25;
  st->x[st->p] = s1 ^ s0 ^ (s1 >> 3) ^ (s0 >> 49);
  return st->x[st->p] * 0x74321163eec4a005ull;
}
void xor4096Fill(void* s, uint64_t seed) {
  auto* st = static_cast<Xor4096State*>(s);
  st->x[0] = seed;
  for (uint64_t j = 1; j < 64; ++j) st->x[j] = rngMix64(seed + j);
  st->p = 0;
}

// The constant is odd, so repeated addition takes w through all 2^64 values before one recurs.
constexpr uint64_t kWeyl = 0x61c8864680b583ebull;

// Advances the ring only and leaves w alone, which lets xorgensFill discard steps without moving
// the sum.
void xorgensStep(XorgensState* st) {
  st->i = (st->i + 1) & 63;
  uint64_t t = st->x[st->i];
  // The slot about to be overwritten holds the word of 64 steps ago, and 11 slots on lies the one
  // of 53 steps ago. For i = 60 that is 71 & 63 = 7.
  uint64_t v = st->x[(st->i + 11) & 63];
  t ^= t << 33;
  t ^= t >> 26;
  v ^= v << 27;
  v ^= v >> 29;
  st->x[st->i] = v ^ t;
}
uint64_t xorgensNext(void* s) {
  auto* st = static_cast<XorgensState*>(s);
  xorgensStep(st);
  st->w += kWeyl;
  return st->x[st->i] + (st->w ^ (st->w >> 27));
}
void xorgensScramble(uint64_t& v) {
  v ^= v << 10;
  v ^= v >> 15;
  v ^= v << 4;
  v ^= v >> 13;
}
void xorgensFill(void* s, uint64_t seed) {
  auto* st = static_cast<XorgensState*>(s);
  uint64_t v = seed;
  for (int k = 0; k < 64; ++k) xorgensScramble(v);
  uint64_t w = v;
  for (int k = 0; k < 64; ++k) {
    xorgensScramble(v);
    w += kWeyl;
    // A zero seed stays zero through every scramble, but w still makes the ring non-zero: word k
    // becomes (k + 1) * kWeyl.
    st->x[k] = v + w;
  }
  // Starting at 63 makes the first step write slot 0; the 256 steps then pass over the ring four
  // times before a value is given out.
  st->i = 63;
  for (int k = 0; k < 256; ++k) xorgensStep(st);
  st->w = w;
}

// Named arrays, because a string literal cannot be a template argument and stateSize takes the
// name as one.
constexpr char kXor64[] = "XOR64";
constexpr char kXor128[] = "XOR128";
constexpr char kXor1024[] = "XOR1024";
constexpr char kXor4096[] = "XOR4096";
constexpr char kXorgens[] = "XORGENS";
constexpr uint64_t kAll = ~uint64_t{0};

}  // namespace

void rngRegisterXor64(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kXor64, "64-bit XORSHIFT64*", 0x1017, 8, 64, kAll, 0});
  t->stateSize = stateSize<kXor64, 8>;
  t->dumpState64 = dump64<8>;
  t->dumpState32 = dump32<8>;
  t->setState = setState<8, true>;
  Seeds64<xor64Fill>::install(t);
  fillForms64<xor64Next>(t);
}

void rngRegisterXor128(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kXor128, "64-bit XORSHIFT128+", 0x1017, 16, 64, kAll, 0});
  t->stateSize = stateSize<kXor128, 16>;
  t->dumpState64 = dump64<16>;
  t->dumpState32 = dump32<16>;
  t->setState = setState<16, true>;
  Seeds64<xor128Fill>::install(t);
  fillForms64<xor128Next>(t);
}

void rngRegisterXor1024(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kXor1024, "64-bit XORSHIFT1024*", 0x1017, 128, 64, kAll, 0});
  t->stateSize = stateSize<kXor1024, 136>;
  t->dumpState64 = dump64<136>;
  t->dumpState32 = dump32<136>;
  // The dump covers all 136 bytes, whereas setState and the registration carry 128, the sixteen
  // words without p.
  t->setState = setState<128, true>;
  Seeds64<xor1024Fill>::install(t);
  fillForms64<xor1024Next>(t);
}

void rngRegisterXor4096(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kXor4096, "64-bit XORSHIFT4096*", 0x1017, 512, 64, kAll, 0});
  t->stateSize = stateSize<kXor4096, 520>;
  t->dumpState64 = dump64<520>;
  t->dumpState32 = dump32<520>;
  t->setState = setState<512, true>;
  Seeds64<xor4096Fill>::install(t);
  fillForms64<xor4096Next>(t);
}

void rngRegisterXorgens(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kXorgens, "64-bit XORGENS*", 0x1013, 0, 64, kAll, 0});
  t->stateSize = stateSize<kXorgens, 528>;
  t->dumpState64 = dump64<528>;
  t->dumpState32 = dump32<528>;
  t->setState = refuseState;
  Seeds64<xorgensFill>::install(t);
  fillForms64<xorgensNext>(t);
}
