// The Mersenne twisters: MT19937 (Matsumoto and Nishimura 1998) with the 1998 seeding
// (multiplier 69069), the 2002 seeding (multiplier 1812433253) or a choice by the seed, and the
// 64-bit MT19937-64 (2004) with its seeding from one word. Streams and keys are hashed into
// every state word with MurmurHash3.
#include "random/generator_kit.h"
#include "random/mix.h"

namespace {

using namespace rngkit;

// A position of 624 means that every word is used up and the next draw must twist first. The
// seedings end there, so freshly seeded words are never drawn directly. The position follows the
// words, so the first 2496 bytes (624 * 4) are the words alone.
struct Mt32State {
  uint32_t words[624];
  int32_t position;
};
struct Mt64State {
  uint64_t words[312];
  int32_t position;
};
// The registrations below repeat these sizes as template arguments, so a change of layout must
// reach them too. The 64-bit state is 312 * 8 + 4 = 2500 bytes, padded to 2504 for the alignment
// of its words.
static_assert(sizeof(Mt32State) == 2500 && sizeof(Mt64State) == 2504);

// The 1998 seeding fills every word with 0 from the seed 0; that state never leaves zero, so
// the seed 0 takes the 1998 reference generator's default seed instead.
constexpr uint32_t kMt1998DefaultSeed = 4357;

void seed1998(Mt32State* st, uint32_t s) {
  if (s == 0) s = kMt1998DefaultSeed;
  st->words[0] = s;
  for (int i = 1; i < 624; ++i) st->words[i] = 69069u * st->words[i - 1];
  st->position = 624;
}
void seed2002(Mt32State* st, uint32_t s) {
  st->words[0] = s;
  // Adding the index lets even the seed 0 leave zero: word 1 becomes 1 and word 2 becomes
  // 1812433253 + 2.
  for (uint32_t i = 1; i < 624; ++i)
    st->words[i] = 1812433253u * (st->words[i - 1] ^ (st->words[i - 1] >> 30)) + i;
  st->position = 624;
}
void mt1998Fill(void* s, uint32_t seed) { seed1998(static_cast<Mt32State*>(s), seed); }
void mt32Fill(void* s, uint32_t seed) { seed2002(static_cast<Mt32State*>(s), seed); }
// The low 13 bits of the seed choose the seeding: 8193 takes the 1998 one, 8192 and 0 the 2002
// one. Multiplying by 69069 alone keeps trailing zero bits, so from 8192 the 1998 seeding would
// make every word a multiple of 8192.
void mtHybridFill(void* s, uint32_t seed) {
  if ((seed & 0x1FFFu) != 0)
    seed1998(static_cast<Mt32State*>(s), seed);
  else
    seed2002(static_cast<Mt32State*>(s), seed);
}

void twist32(Mt32State* st) {
  constexpr uint32_t kUpper = 0x80000000u;
  constexpr uint32_t kLower = 0x7fffffffu;
  uint32_t* w = st->words;
  // Word i takes word i + 397, wrapping: two passes so that no index needs a remainder.
  auto twist = [&](int i, int next, int far) {
    // The top bit comes from word i and the low 31 bits from its successor, so word i + 1 must
    // still be old when word i is renewed.
    const uint32_t y = (w[i] & kUpper) | (w[next] & kLower);
    w[i] = w[far] ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908B0DFu : 0u);
  };
  int i = 0;
  // The words are renewed in place and in rising order. This pass covers words 0 to 226 and reads
  // far words that are still old; the next covers 227 to 622 and reads words already renewed, word
  // 227 taking the new word 0. The last word wraps round to the new word 0 as its successor.
  for (; i < 624 - 397; ++i) twist(i, i + 1, i + 397);
  for (; i < 623; ++i) twist(i, i + 1, i + 397 - 624);
  twist(623, 0, 396);
  st->position = 0;
}

// The next non-zero tempered word. A state of all zero words (refused by setState, never made
// by seeding) is the only one from which this would not return.
uint32_t mt32Next(void* s) {
  auto* st = static_cast<Mt32State*>(s);
  for (;;) {
    if (st->position >= 624) twist32(st);
    uint32_t y = st->words[st->position++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    if (y != 0) return y;
  }
}
// The factor is just below 2^-32 and the draw lies between 1 and 4294967295, so the result is
// strictly between 0 and 1. The lower bound rests on mt32Next skipping zeros.
double mtLegacy(void* s) { return static_cast<double>(mt32Next(s)) * 0x1.fffffffffffffp-33; }

// Each word is replaced by a hash of its index, the tag and v, with its old value as the hash
// seed, so the result depends on the seeding done before. The tags 15 and 255 make stream 7 and
// key 7 different inputs. The position is left as it was.
void mt32Mix(void* s, uint32_t v, uint32_t tag) {
  auto* st = static_cast<Mt32State*>(s);
  for (uint32_t i = 0; i < 624; ++i) {
    const uint32_t words[3] = {i, tag, v};
    unsigned char bytes[12];
    // Writing the bytes by shifts, lowest first, gives the hash the same input on any byte order.
    for (int j = 0; j < 3; ++j)
      for (int b = 0; b < 4; ++b)
        bytes[4 * j + b] = static_cast<unsigned char>(words[j] >> (8 * b));
    st->words[i] = rngHashSeedWords32(bytes, 12, static_cast<int32_t>(st->words[i]));
  }
}
void mt32Stream(void* s, uint32_t v) { mt32Mix(s, v, 15); }
void mt32Key(void* s, uint32_t v) { mt32Mix(s, v, 255); }

void mt64Fill(void* s, uint64_t seed) {
  auto* st = static_cast<Mt64State*>(s);
  st->words[0] = seed;
  for (uint64_t i = 1; i < 312; ++i)
    st->words[i] = 6364136223846793005ull * (st->words[i - 1] ^ (st->words[i - 1] >> 62)) + i;
  st->position = 312;
}
// Unlike mt32Next, this returns zero words too. The twist works in place as in twist32, with 156
// as the distance: words 0 to 155 read old far words, 156 to 310 read renewed ones, and word 311
// pairs with the new word 0.
uint64_t mt64Next(void* s) {
  auto* st = static_cast<Mt64State*>(s);
  if (st->position >= 312) {
    constexpr uint64_t kUpper = 0xFFFFFFFF80000000ull;
    constexpr uint64_t kLower = 0x7FFFFFFFull;
    uint64_t* w = st->words;
    auto twist = [&](int i, int next, int far) {
      const uint64_t y = (w[i] & kUpper) | (w[next] & kLower);
      w[i] = w[far] ^ (y >> 1) ^ ((y & 1u) != 0 ? 0xB5026F5AA96619E9ull : 0u);
    };
    int i = 0;
    for (; i < 312 - 156; ++i) twist(i, i + 1, i + 156);
    for (; i < 311; ++i) twist(i, i + 1, i + 156 - 312);
    twist(311, 0, 155);
    st->position = 0;
  }
  uint64_t y = st->words[st->position++];
  y ^= (y >> 29) & 0x5555555555555555ull;
  y ^= (y << 17) & 0x71D67FFFEDA60000ull;
  y ^= (y << 37) & 0xFFF7EEE000000000ull;
  y ^= y >> 43;
  return y;
}
void mt64Mix(void* s, uint64_t v, int64_t tag) {
  auto* st = static_cast<Mt64State*>(s);
  for (int64_t i = 0; i < 312; ++i) {
    const int64_t words[3] = {i, tag, static_cast<int64_t>(v)};
    // Three words are an odd count, so the hash pairs v with a mix of the old state word.
    st->words[i] = rngHashSeedWords64(words, 3, st->words[i]);
  }
}
void mt64Stream(void* s, uint64_t v) { mt64Mix(s, v, 15); }
void mt64Key(void* s, uint64_t v) { mt64Mix(s, v, 255); }

constexpr char kMt1998[] = "MT1998";
constexpr char kMt32[] = "MT32";
constexpr char kMtHybrid[] = "MTHYBRID";
constexpr char kMt64[] = "MT64";

template <const char* Name, void (*Fill)(void*, uint32_t)>
void registerMt32(RngMethodTable* t, const char* description) {
  beginRegistration(t, {Name, description, 0x28af, 2496, 32, 0xffffffffu, 0xffffffffu});
  t->stateSize = stateSize<Name, 2500>;
  t->dumpState64 = dump64<2500>;
  t->dumpState32 = dump32<2500>;
  t->setState = setState<2496, true>;
  Seeds32<Fill>::install(t);
  Streams32<mt32Stream>::install(t);
  Keys32<mt32Key>::install(t);
  fillForms32<mt32Next>(t);
  t->uniformLegacy = mtLegacy;
}

}  // namespace

void rngRegisterMt1998(RngMethodTable* t, uint64_t) {
  registerMt32<kMt1998, mt1998Fill>(t, "1998 32-bit Mersenne Twister");
}
void rngRegisterMt32(RngMethodTable* t, uint64_t) {
  registerMt32<kMt32, mt32Fill>(t, "2002 32-bit Mersenne Twister");
}
void rngRegisterMtHybrid(RngMethodTable* t, uint64_t) {
  registerMt32<kMtHybrid, mtHybridFill>(t, "Hybrid 1998/2002 32-bit Mersenne Twister");
}

void rngRegisterMt64(RngMethodTable* t, uint64_t) {
  beginRegistration(
      t, {kMt64, "64-bit Mersenne Twister", 0x1157, 2496, 64, ~uint64_t{0}, ~uint64_t{0}});
  t->stateSize = stateSize<kMt64, 2504>;
  t->dumpState64 = dump64<2504>;
  t->dumpState32 = dump32<2504>;
  t->setState = setState<2496, true>;
  Seeds64<mt64Fill>::install(t);
  Streams64<mt64Stream>::install(t);
  Keys64<mt64Key>::install(t);
  fillForms64<mt64Next>(t);
}
