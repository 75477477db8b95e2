// Counter-based generators on the Threefry block functions of Random123 (20 rounds): FRY2X64
// (128-bit counter and key, two 64-bit words per block), FRY2X32 (two 32-bit words) and
// FRY4X64 (256-bit counter and key, four words). The key comes from the seed, streams alter a
// key word, keys the counter's upper word (2x) or another key word (4x); the generator can be
// positioned at any output word.
#include <Random123/threefry.h>

#include "random/generator_kit.h"
#include "random/mix.h"

namespace {

using namespace rngkit;

// Produces random words by enciphering a counter under a key and handing out the resulting block
// one word at a time. Seeding sets key and counter, after which stream and key values alter single
// words of them; they therefore have to follow the seed. A position of 0 means that the next call
// must compute a block, and the counter moves on once the last word of a block is taken. Seeking
// sets counter and position directly, so no earlier words need to be generated.
template <class Word>
struct Fry2State {
  Word c0, c1, k0, k1, b0, b1, pos;
};
// Seven words without padding; the sizes registered below for the state and its dumps rely on
// this.
static_assert(sizeof(Fry2State<uint64_t>) == 56 && sizeof(Fry2State<uint32_t>) == 28);

struct Fry4State {
  uint64_t counter[4];
  uint64_t key[4];
  uint64_t block[4];
  // Index of the next word in block, from 0 to 3.
  uint64_t pos;
};
static_assert(sizeof(Fry4State) == 104);

// Changes just the stored block; counter and position are left to the callers.
void block2x64(Fry2State<uint64_t>* st) {
  const threefry2x64_ctr_t c = {{st->c0, st->c1}};
  const threefry2x64_key_t k = {{st->k0, st->k1}};
  const threefry2x64_ctr_t r = threefry2x64_R(20, c, k);
  st->b0 = r.v[0];
  st->b1 = r.v[1];
}
void block2x32(Fry2State<uint32_t>* st) {
  const threefry2x32_ctr_t c = {{st->c0, st->c1}};
  const threefry2x32_key_t k = {{st->k0, st->k1}};
  const threefry2x32_ctr_t r = threefry2x32_R(20, c, k);
  st->b0 = r.v[0];
  st->b1 = r.v[1];
}
void block4x64(Fry4State* st) {
  threefry4x64_ctr_t c;
  threefry4x64_key_t k;
  for (int i = 0; i < 4; ++i) {
    c.v[i] = st->counter[i];
    k.v[i] = st->key[i];
  }
  const threefry4x64_ctr_t r = threefry4x64_R(20, c, k);
  for (int i = 0; i < 4; ++i) st->block[i] = r.v[i];
}

template <class Word, void (*Block)(Fry2State<Word>*)>
Word fry2Word(Fry2State<Word>* st) {
  // After seeding, the first call enciphers counter 1 and returns b0; the second returns the
  // stored b1 and moves the counter to 2. The block is thus computed on every other call.
  if (st->pos == 0) {
    Block(st);
    st->pos = 1;
    return st->b0;
  }
  st->pos = 0;
  // When the low word wraps to 0 the carry goes into c1, the word that also holds the mixed key
  // value.
  if (++st->c0 == 0) ++st->c1;
  return st->b1;
}

uint64_t fry2x64Next(void* s) {
  return fry2Word<uint64_t, block2x64>(static_cast<Fry2State<uint64_t>*>(s));
}
uint32_t fry2x32Next(void* s) {
  return fry2Word<uint32_t, block2x32>(static_cast<Fry2State<uint32_t>*>(s));
}

// Clears the position, so a block left from an earlier seed is not used. Counting starts at 1, and
// the second key word is mixed from seed + 1 so that both depend on the seed.
void fry2x64Fill(void* s, uint64_t seed) {
  auto* st = static_cast<Fry2State<uint64_t>*>(s);
  *st = {1, 0, seed, rngMix64(seed + 1), 0, 0, 0};
}
void fry2x32Fill(void* s, uint32_t seed) {
  auto* st = static_cast<Fry2State<uint32_t>*>(s);
  *st = {1, 0, seed, rngMix32(seed + 1), 0, 0, 0};
}
// XOR keeps the seed's share of the key word. It also means that applying the same value twice
// cancels out, so a new stream needs a new seeding first.
void fry2x64Stream(void* s, uint64_t v) { static_cast<Fry2State<uint64_t>*>(s)->k1 ^= rngMix64(v); }
void fry2x32Stream(void* s, uint32_t v) { static_cast<Fry2State<uint32_t>*>(s)->k1 ^= rngMix32(v); }
// Assigns instead of combining, as seeding leaves this counter word at 0.
void fry2x64Key(void* s, uint64_t v) { static_cast<Fry2State<uint64_t>*>(s)->c1 = rngMix64(v); }
void fry2x32Key(void* s, uint32_t v) { static_cast<Fry2State<uint32_t>*>(s)->c1 = rngMix32(v); }

void fry2x64Seek(void* s, uint64_t n) {
  auto* st = static_cast<Fry2State<uint64_t>*>(s);
  st->c0 = n / 2;
  st->pos = n % 2;
  // An odd position returns b1 without computing anything, so its block has to be ready. Position
  // 5 gives counter 2 and word 1. As seeding starts the counter at 1, the first word after seeding
  // is at position 2.
  if (st->pos == 1) block2x64(st);
}
void fry2x32Seek(void* s, uint32_t n) {
  auto* st = static_cast<Fry2State<uint32_t>*>(s);
  st->c0 = n / 2;
  st->pos = n % 2;
  if (st->pos == 1) block2x32(st);
}

uint64_t fry4x64Next(void* s) {
  auto* st = static_cast<Fry4State*>(s);
  if (st->pos == 0) block4x64(st);
  const uint64_t w = st->block[st->pos];
  if (st->pos == 3) {
    st->pos = 0;
    // The carry passes to the next word just when the current one wraps to 0: {2^64 - 1, 5, 0, 0}
    // becomes {0, 6, 0, 0}.
    for (int i = 0; i < 4 && ++st->counter[i] == 0; ++i) {
    }
  } else {
    ++st->pos;
  }
  return w;
}
void fry4x64Fill(void* s, uint64_t seed) {
  auto* st = static_cast<Fry4State*>(s);
  *st = {};
  st->key[0] = seed;
  // Consecutive inputs to the mix give the three remaining key words different values from one
  // seed.
  for (uint64_t i = 1; i < 4; ++i) st->key[i] = rngMix64(seed + i);
  st->counter[0] = 1;
}
// Stream and key alter different words, so their order does not matter as long as both follow the
// seed.
void fry4x64Stream(void* s, uint64_t v) { static_cast<Fry4State*>(s)->key[1] ^= rngMix64(v); }
void fry4x64Key(void* s, uint64_t v) { static_cast<Fry4State*>(s)->key[2] ^= rngMix64(v); }
void fry4x64Seek(void* s, uint64_t p) {
  auto* st = static_cast<Fry4State*>(s);
  // Position 9 gives counter 2 and word 1, and the block is computed at once because the next call
  // starts inside it. The upper counter words keep their values.
  st->counter[0] = p / 4;
  st->pos = p % 4;
  if (st->pos != 0) block4x64(st);
}

constexpr char kFry2x64[] = "FRY2X64";
constexpr char kFry2x32[] = "FRY2X32";
constexpr char kFry4x64[] = "FRY4X64";
constexpr uint64_t kAll = ~uint64_t{0};

}  // namespace

void rngRegisterFry2x64(RngMethodTable* t, uint64_t) {
  beginRegistration(t,
                    {kFry2x64, "64-bit Random123 2x64-bit Threefry", 0x1557, 16, 64, kAll, kAll});
  t->stateSize = stateSize<kFry2x64, 56>;
  t->dumpState64 = dump64<56>;
  t->dumpState32 = dump32<56>;
  t->setState = setState<16, false>;
  Seeds64<fry2x64Fill>::install(t);
  Streams64<fry2x64Stream>::install(t);
  // With a key setter present, rngApplySeed passes key and stream separately instead of packing
  // them into one value.
  Keys64<fry2x64Key>::install(t);
  t->seekTo64 = fry2x64Seek;
  fillForms64<fry2x64Next>(t);
}

void rngRegisterFry2x32(RngMethodTable* t, uint64_t) {
  beginRegistration(
      t, {kFry2x32, "32-bit Random123 2x32-bit Threefry", 0xaaf, 8, 32, 0xffffffffu, 0xffffffffu});
  t->stateSize = stateSize<kFry2x32, 28>;
  t->dumpState64 = dump64<28>;
  t->dumpState32 = dump32<28>;
  t->setState = setState<8, false>;
  Seeds32<fry2x32Fill>::install(t);
  Streams32<fry2x32Stream>::install(t);
  Keys32<fry2x32Key>::install(t);
  // Positions are 32-bit here, so a seek reaches counter values up to 2^31 - 1.
  t->seekTo32 = fry2x32Seek;
  fillForms32<fry2x32Next>(t);
}

void rngRegisterFry4x64(RngMethodTable* t, uint64_t) {
  beginRegistration(t,
                    {kFry4x64, "64-bit Random123 4x64-bit Threefry", 0x1557, 32, 64, kAll, kAll});
  t->stateSize = stateSize<kFry4x64, 104>;
  // Both dump sizes and stateSize must equal sizeof(Fry4State), 104 bytes for its 13 words.
  t->dumpState64 = dump64<104>;
  t->dumpState32 = dump32<104>;
  t->setState = setState<32, false>;
  Seeds64<fry4x64Fill>::install(t);
  Streams64<fry4x64Stream>::install(t);
  Keys64<fry4x64Key>::install(t);
  t->seekTo64 = fry4x64Seek;
  fillForms64<fry4x64Next>(t);
}
