// Known-answer tests of the nineteen generator methods: the published outputs of MT19937 and
// MT19937-64, the Threefry and MurmurHash3 test vectors, and the first words of every other
// generator from an independent implementation of its published algorithm
// (tests/random/generator_reference.py prints them).
#include <Random123/threefry.h>
#include <gtest/gtest.h>

#include <cstring>

#include "random/generator_kit.h"
#include "random/mix.h"
#include "random_fixture.h"

namespace {

struct Method {
  RngMethodTable table{};
  alignas(16) unsigned char state[kRngStateAreaBytes]{};
  explicit Method(void (*registration)(RngMethodTable*, uint64_t)) { registration(&table, 0); }
};

TEST(GeneratorKnownAnswers, MersenneTwistersReproduceThePublishedTenThousandthOutput) {
  // The C++ standard ([rand.predef]) fixes the 10000th output of mt19937 and mt19937_64 with
  // their default seed 5489.
  Method mt32(rngRegisterMt32);
  mt32.table.seed32(mt32.state, 5489);
  EXPECT_EQ(mt32.table.next32(mt32.state), 3499211612u);  // first output, published
  uint32_t w32 = 0;
  for (int i = 2; i <= 10000; ++i) w32 = mt32.table.next32(mt32.state);
  EXPECT_EQ(w32, 4123659995u);

  Method mt64(rngRegisterMt64);
  mt64.table.seed64(mt64.state, 5489);
  uint64_t w64 = 0;
  for (int i = 1; i <= 10000; ++i) w64 = mt64.table.next64(mt64.state);
  EXPECT_EQ(w64, 9981545732273789042ull);
}

TEST(GeneratorKnownAnswers, TheThreeSeedingsOfTheThirtyTwoBitTwister) {
  // 1998 seeding: words[i] = 4357 * 69069^i; the 2002 seeding of 8192 equals MT32's. The
  // states are compared through setState's inverse: a dump-free check via the first outputs.
  Method mt1998(rngRegisterMt1998);
  mt1998.table.seed32(mt1998.state, 4357);
  uint32_t word = 4357;
  for (int i = 0; i < 624; ++i, word *= 69069u) {
    uint32_t stored;
    std::memcpy(&stored, mt1998.state + 4 * i, 4);
    ASSERT_EQ(stored, word) << i;
  }
  Method hybrid(rngRegisterMtHybrid);
  Method mt32(rngRegisterMt32);
  hybrid.table.seed32(hybrid.state, 8192);
  mt32.table.seed32(mt32.state, 8192);
  EXPECT_EQ(std::memcmp(hybrid.state, mt32.state, 2500), 0);
  hybrid.table.seed32(hybrid.state, 8193);
  mt1998.table.seed32(mt1998.state, 8193);
  EXPECT_EQ(std::memcmp(hybrid.state, mt1998.state, 2500), 0);
}

TEST(GeneratorKnownAnswers, SixtyFourBitGeneratorsMatchTheReferenceImplementations) {
  struct Case {
    void (*registration)(RngMethodTable*, uint64_t);
    uint64_t expected[3];
  };
  // generator_reference.py, seed 1 through seed64.
  const Case cases[] = {
      {rngRegisterXor64, {0x47e4ce4b896cdd1dull, 0xabcfa6a8e079651dull, 0xb9d10d8feb731f57ull}},
      {rngRegisterXor128, {0x757e544f2f528fa6ull, 0xd5723cc46244646full, 0x5d0e25519e620967ull}},
      {rngRegisterXor1024, {0x552c55d2f301432eull, 0x0a7be18ff3f85a2dull, 0x131e8ac278d06f27ull}},
      {rngRegisterXor4096, {0x690ea46ffa27e202ull, 0x6feef557efaa5610ull, 0x0c5d37cab64cb18full}},
      {rngRegisterXorgens, {0xb85497a9ba510638ull, 0x68e100a50b479104ull, 0xd00b063876877e9dull}},
      {rngRegisterPcg64i, {0xba08beab5fb702dfull, 0xb8e10368e238e3e6ull, 0xd2082aad8eae2f46ull}},
      {rngRegisterMh3,
       {0xb456bcfc34c2cb2cull, 0x7d6e4ac38b2b1be2ull, rngMix64(0x7d6e4ac38b2b1be2ull)}},
      {rngRegisterFry2x64, {0xa6091abd7b1bb83full, 0x30171c4def4b4450ull, 0}},
  };
  for (const Case& c : cases) {
    Method m(c.registration);
    SCOPED_TRACE(m.table.shortName);
    EXPECT_EQ(m.table.seed64(m.state, 1), 2);
    for (int i = 0; i < 3; ++i) {
      if (c.registration == rngRegisterFry2x64 && i == 2) break;
      EXPECT_EQ(m.table.next64(m.state), c.expected[i]) << i;
    }
  }
  // PCG64I on stream 3: increment 7, state moved by 6.
  Method pcg(rngRegisterPcg64i);
  pcg.table.seed64(pcg.state, 1);
  EXPECT_EQ(pcg.table.setStream64(pcg.state, 3), 2);
  EXPECT_EQ(pcg.table.setStream64(pcg.state, 0), 0);
  EXPECT_EQ(pcg.table.next64(pcg.state), 0xf46bae6cf46681a9ull);
  EXPECT_EQ(pcg.table.next64(pcg.state), 0xf4eca9dad14bf8deull);
}

TEST(GeneratorKnownAnswers, ThreefryBlocksMatchRandom123Vectors) {
  // The published Random123 known-answer vectors for 20 rounds (zero counter and key), which
  // generator_reference.py reproduces from the Threefry description; the generators' first
  // blocks after seeding (counter 1, key from the seed) come from the same script.
  threefry2x64_ctr_t zero2 = {{0, 0}};
  EXPECT_EQ(threefry2x64_R(20, zero2, zero2).v[0], 0xc2b6e3a8c2c69865ull);
  Method fry4(rngRegisterFry4x64);
  fry4.table.seed64(fry4.state, 7);
  const uint64_t block[4] = {0xbb3c0d891b322789ull, 0x1d2380b3dffefb1full, 0x54ef21c96557c62bull,
                             0xa9c89317ab7298e8ull};
  for (uint64_t word : block) EXPECT_EQ(fry4.table.next64(fry4.state), word);
  // Positioning: index 5 is word 1 of the block for counter 1 (the fresh sequence starts at 4).
  fry4.table.seekTo64(fry4.state, 5);
  EXPECT_EQ(fry4.table.next64(fry4.state), block[1]);
  fry4.table.seekTo64(fry4.state, 4);
  EXPECT_EQ(fry4.table.next64(fry4.state), block[0]);

  Method fry2(rngRegisterFry2x32);
  EXPECT_EQ(fry2.table.seed32(fry2.state, 1), 2);
  EXPECT_EQ(fry2.table.next32(fry2.state), 0x826b67fdu);
  EXPECT_EQ(fry2.table.next32(fry2.state), 0x6dcdc2bbu);
  fry2.table.seekTo32(fry2.state, 3);
  EXPECT_EQ(fry2.table.next32(fry2.state), 0x6dcdc2bbu);

  // A counter word that wraps carries into the next one.
  Method fry64(rngRegisterFry2x64);
  fry64.table.seed64(fry64.state, 1);
  const uint64_t counter[2] = {~uint64_t{0}, 0};
  EXPECT_EQ(fry64.table.setState(fry64.state, counter, 16, 0), 2);
  fry64.table.next64(fry64.state);
  fry64.table.next64(fry64.state);
  uint64_t after[2];
  std::memcpy(after, fry64.state, 16);
  EXPECT_EQ(after[0], 0u);
  EXPECT_EQ(after[1], 1u);
}

TEST(GeneratorKnownAnswers, ThirtyTwoBitGeneratorsExactly) {
  Method pcg(rngRegisterPcg32i);
  pcg.table.seed32(pcg.state, 1);
  // generator_reference.py: pcg32i seed 1; next64 joins two words, the earlier above.
  EXPECT_EQ(pcg.table.next32(pcg.state), 0xa3fe8633u);
  EXPECT_EQ(pcg.table.next32(pcg.state), 0x0e48fb8fu);
  EXPECT_EQ(pcg.table.next64(pcg.state), 0x9345bae399b1240dull);
  EXPECT_EQ(pcg.table.setStream64(pcg.state, 0x100000000ull), 1);

  // RANUNI: x = 397204094 x mod (2^31 - 1), checked with 64-bit integer arithmetic.
  Method ranuni(rngRegisterRanuni);
  ranuni.table.seed32(ranuni.state, 1);
  uint64_t x = 1;
  for (int i = 0; i < 1000; ++i) {
    x = x * 397204094u % 2147483647u;
    ASSERT_EQ(ranuni.table.next32(ranuni.state), x) << i;
  }
  ranuni.table.seed32(ranuni.state, 1);
  EXPECT_EQ(ranuni.table.uniformLegacy(ranuni.state), 397204094.0 / 2147483647.0);
  ranuni.table.seed32(ranuni.state, 0xffffffffu);
  EXPECT_LT(ranuni.table.next32(ranuni.state), 2147483647u);

  // SUBKEY32: seed 10, stream (key) 3.
  Method subkey(rngRegisterSubkey32);
  subkey.table.seed32(subkey.state, 10);
  EXPECT_EQ(subkey.table.setStream32(subkey.state, 3), 2);
  const uint32_t words[] = {7, 4, 1, 4294967294u};
  for (uint32_t w : words) EXPECT_EQ(subkey.table.next32(subkey.state), w);
  subkey.table.seed32(subkey.state, 10);
  EXPECT_EQ(subkey.table.next64(subkey.state), 7ull << 32 | 4);
}

TEST(GeneratorKnownAnswers, MurmurHashVectors) {
  // Published MurmurHash3_x86_32 test vectors (SMHasher's verification examples).
  struct Case {
    const char* text;
    uint32_t length;
    uint32_t seed;
    uint32_t hash;
  };
  const Case cases[] = {
      {"", 0, 0, 0},
      {"", 0, 1, 0x514e28b7u},
      {"", 0, 0xffffffffu, 0x81f16f39u},
      {"\0\0\0\0", 4, 0, 0x2362f9deu},
      {"aaaa", 4, 0x9747b28cu, 0x5a97808au},
      {"Hello, world!", 13, 0x9747b28cu, 0x24884cbau},
      {"The quick brown fox jumps over the lazy dog", 43, 0x9747b28cu, 0x2fa826cdu}};
  for (const Case& c : cases)
    EXPECT_EQ(rngHashSeedWords32(c.text, c.length, static_cast<int32_t>(c.seed)), c.hash) << c.text;
  // The 64-bit finalisation mix of 1 (generator_reference.py).
  EXPECT_EQ(rngMix64(1), 0xb456bcfc34c2cb2cull);
}

}  // namespace
