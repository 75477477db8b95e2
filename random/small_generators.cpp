// Generators with a state of one or two words: the permuted congruential generators PCG64i and
// PCG32i (O'Neill 2014, RXS-M-XS output of the state after the step), the MurmurHash3
// finalisation-mix generator MH3, the subtract-key sequences SUBKEY32 and SUBKEY64, and the
// Lehmer generator RANUNI (x = 397204094 x mod 2^31 - 1) with its own uniform.
#include "random/generator_kit.h"
#include "random/mix.h"

namespace {

using namespace rngkit;

// ---- PCG ----
struct Pcg64State {
  // The increment stays odd, being 1 after seeding and 2v + 1 once a stream is set.
  uint64_t state, increment;
};
struct Pcg32State {
  uint32_t state, increment;
};

uint64_t pcg64Next(void* s) {
  auto* st = static_cast<Pcg64State*>(s);
  st->state = st->state * 6364136223846793005ull + st->increment;
  const uint64_t x = st->state;
  // The top five bits of x choose the shift, from 5 to 36, so the amount of mixing depends on the
  // state itself.
  uint64_t w = ((x >> ((x >> 59) + 5)) ^ x) * 12605985483714917081ull;
  return w ^ (w >> 43);
}
// Leaves the state at seed + increment for stream 0. Both words are overwritten, so any stream
// must be set again after seeding.
void pcg64Fill(void* s, uint64_t seed) {
  auto* st = static_cast<Pcg64State*>(s);
  st->increment = 1;
  st->state = seed + 1;
}
// Expects a freshly seeded state, because it adds to the state instead of replacing it. Seed 5 and
// stream 3 go from state 6, increment 1 to state 12, increment 7, which is again seed + increment.
// Doubling v loses its top bit, hence the stream limit of 2^63 - 1 at registration.
void pcg64Stream(void* s, uint64_t v) {
  auto* st = static_cast<Pcg64State*>(s);
  st->increment = 2 * v + 1;
  st->state += 2 * v;
}

uint32_t pcg32Next(void* s) {
  auto* st = static_cast<Pcg32State*>(s);
  st->state = st->state * 747796405u + st->increment;
  const uint32_t x = st->state;
  // Here the top four bits choose the shift, from 4 to 19.
  uint32_t w = ((x >> ((x >> 28) + 4)) ^ x) * 277803737u;
  return w ^ (w >> 22);
}
void pcg32Fill(void* s, uint32_t seed) {
  auto* st = static_cast<Pcg32State*>(s);
  st->increment = 1;
  st->state = seed + 1;
}
void pcg32Stream(void* s, uint32_t v) {
  auto* st = static_cast<Pcg32State*>(s);
  st->increment = 2 * v + 1;
  st->state += 2 * v;
}

// ---- MH3 ----
// Zero is a fixed point of the mix: a zero seed word is replaced by a fixed non-zero word.
constexpr uint64_t kZeroSeedReplacement = 0x9E3779B97F4A7C15ull;
// The whole state is the last output, so each word determines the one that follows it.
uint64_t mh3Next(void* s) {
  auto* x = static_cast<uint64_t*>(s);
  *x = rngMix64(*x);
  return *x;
}
void mh3Fill(void* s, uint64_t seed) {
  *static_cast<uint64_t*>(s) = seed != 0 ? seed : kZeroSeedReplacement;
}

// ---- Subtract key ----
template <class Word>
struct SubkeyState {
  // x is the running value and d the amount subtracted at each step; seeding sets x and the stream
  // value sets d.
  Word x, d;
};
// Subtracts before returning, so the seed itself is not the first output unless d is 0. With x =
// 10 and d = 3 the words are 7, 4, 1 and then 0xFFFFFFFE, since unsigned subtraction wraps.
uint32_t subkey32Next(void* s) {
  auto* st = static_cast<SubkeyState<uint32_t>*>(s);
  st->x -= st->d;
  return st->x;
}
uint64_t subkey64Next(void* s) {
  auto* st = static_cast<SubkeyState<uint64_t>*>(s);
  st->x -= st->d;
  return st->x;
}
// Leaves d untouched: the stream value has to be set as well before the sequence is defined.
void subkey32Fill(void* s, uint32_t seed) { static_cast<SubkeyState<uint32_t>*>(s)->x = seed; }
void subkey64Fill(void* s, uint64_t seed) { static_cast<SubkeyState<uint64_t>*>(s)->x = seed; }
void subkey32Stream(void* s, uint32_t v) { static_cast<SubkeyState<uint32_t>*>(s)->d = v; }
void subkey64Stream(void* s, uint64_t v) { static_cast<SubkeyState<uint64_t>*>(s)->d = v; }

// ---- RANUNI ----
uint32_t lehmerStep(void* s) {
  auto* x = static_cast<uint32_t*>(s);
  const uint64_t a = static_cast<uint64_t>(*x) * 397204094u;
  // Since 2^31 leaves remainder 1 modulo 2^31 - 1, the high part can simply be added to the low 31
  // bits. For x = 6 the product 2383224564 splits into 235740916 and 1, giving 235740917. Even for
  // a full 32-bit seed the sum stays below twice the modulus, so one subtraction is enough.
  uint64_t b = (a & 0x7fffffffu) + (a >> 31);
  if (b >= 0x7fffffffu) b -= 0x7fffffffu;
  *x = static_cast<uint32_t>(b);
  return *x;
}
// Installed as uniformLegacy, which rngInitStream selects for drawing; the other two initialisers
// do not switch to it.
double ranuniLegacy(void* s) { return static_cast<double>(lehmerStep(s)) / 2147483647.0; }
void ranuniFill(void* s, uint32_t seed) { *static_cast<uint32_t*>(s) = seed; }

constexpr char kPcg64[] = "PCG64I";
constexpr char kPcg32[] = "PCG32I";
constexpr char kMh3[] = "MH3";
constexpr char kSubkey32[] = "SUBKEY32";
constexpr char kSubkey64[] = "SUBKEY64";
constexpr char kRanuni[] = "RANUNI";
constexpr uint64_t kAll = ~uint64_t{0};

}  // namespace

void rngRegisterPcg64i(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kPcg64, "64-bit PCG64i", 0x1057, 8, 64, kAll, 0x7fffffffffffffffull});
  // The 16 here and in both dumps is the size of Pcg64State; change them together with the struct.
  t->stateSize = stateSize<kPcg64, 16>;
  t->dumpState64 = dump64<16>;
  t->dumpState32 = dump32<16>;
  t->setState = setState<8, false>;
  Seeds64<pcg64Fill>::install(t);
  Streams64<pcg64Stream>::install(t);
  fillForms64<pcg64Next>(t);
}

void rngRegisterPcg32i(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kPcg32, "32-bit PCG32i", 0x82f, 4, 32, 0xffffffffu, 0x7fffffffu});
  t->stateSize = stateSize<kPcg32, 8>;
  t->dumpState64 = dump64<8>;
  t->dumpState32 = dump32<8>;
  t->setState = setState<4, false>;
  Seeds32<pcg32Fill>::install(t);
  Streams32<pcg32Stream>::install(t);
  fillForms32<pcg32Next>(t);
}

void rngRegisterMh3(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kMh3, "64-bit Murmur Hash 3", 0x1017, 8, 64, kAll, 0});
  t->stateSize = stateSize<kMh3, 8>;
  t->dumpState64 = dump64<8>;
  t->dumpState32 = dump32<8>;
  // No stream setter is installed, because the single state word is fully taken by the seed.
  t->setState = setState<8, true>;
  Seeds64<mh3Fill>::install(t);
  fillForms64<mh3Next>(t);
}

void rngRegisterSubkey32(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kSubkey32, "32-bit Subtract Key", 0x82f, 4, 32, 0xffffffffu, 0xffffffffu});
  t->stateSize = stateSize<kSubkey32, 8>;
  t->dumpState64 = dump64<8>;
  t->dumpState32 = dump32<8>;
  t->setState = setState<4, false>;
  Seeds32<subkey32Fill>::install(t);
  Streams32<subkey32Stream>::install(t);
  fillForms32<subkey32Next>(t);
}

void rngRegisterSubkey64(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kSubkey64, "64-bit Subtract Key", 0x1057, 8, 64, kAll, kAll});
  t->stateSize = stateSize<kSubkey64, 16>;
  t->dumpState64 = dump64<16>;
  t->dumpState32 = dump32<16>;
  t->setState = setState<8, false>;
  Seeds64<subkey64Fill>::install(t);
  Streams64<subkey64Stream>::install(t);
  fillForms64<subkey64Next>(t);
}

void rngRegisterRanuni(RngMethodTable* t, uint64_t) {
  // With no description given, the announcement falls back to the short name.
  beginRegistration(t, {kRanuni, nullptr, 0x80a, 0, 31, 0xffffffffu, 0});
  t->stateSize = stateSize<kRanuni, 4>;
  t->dumpState64 = dump64<4>;
  t->dumpState32 = dump32<4>;
  t->setState = refuseState;
  Seeds32<ranuniFill>::install(t);
  // The step yields 31 bits, not 32, so the uniform forms are told the narrower width.
  fillForms32<lehmerStep, 31>(t);
  t->uniformLegacy = ranuniLegacy;
}
