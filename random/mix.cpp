// MurmurHash3 (Austin Appleby's public-domain hash): the x86_32 hash of bytes and the
// x64_128 block mix over 64-bit words, used to mix stream numbers and keys into states.
#include "random/mix.h"

#include <bit>
#include <cstring>

uint32_t rngHashSeedWords32(const void* data, uint32_t length, int32_t seed) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  constexpr uint32_t c1 = 0xcc9e2d51u;
  constexpr uint32_t c2 = 0x1b873593u;
  uint32_t h = static_cast<uint32_t>(seed);
  const uint32_t blocks = length / 4;
  for (uint32_t i = 0; i < blocks; ++i) {
    // Building the word from single bytes makes the hash independent of the data's alignment and
    // of the processor's byte order.
    uint32_t k = static_cast<uint32_t>(bytes[4 * i]) |
                 static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                 static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                 static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    k *= c1;
    k = std::rotl(k, 15);
    k *= c2;
    h ^= k;
    h = std::rotl(h, 13);
    h = h * 5 + 0xe6546b64u;
  }
  // One to three bytes remain after the whole blocks. With a length of 7, bytes 4 to 6 are
  // gathered by falling through the cases, and the product is mixed in once, in the last case.
  const unsigned char* tail = bytes + 4 * blocks;
  uint32_t k = 0;
  switch (length & 3) {
    case 3:
      k ^= static_cast<uint32_t>(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      k ^= static_cast<uint32_t>(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = std::rotl(k, 15);
      k *= c2;
      h ^= k;
      break;
    default:
      break;
  }
  // Zero tail bytes leave h unchanged, so the length is what tells such inputs apart.
  h ^= length;
  return rngMix32(h);
}

uint64_t rngHashSeedWords64(const int64_t* words, int32_t count, uint64_t seed) {
  constexpr uint64_t c1 = 0x87C37B91114253D5ull;
  constexpr uint64_t c2 = 0x4CF5AD432745937Full;
  uint64_t h1 = seed;
  uint64_t h2 = seed;
  const uint64_t pad = rngMix64(seed);
  const int32_t n = count > 0 ? count : 0;
  // Words are taken in pairs. A count of 3 gives two rounds, the second pairing words[2] with the
  // pad.
  for (int32_t j = 0; j < n; j += 2) {
    uint64_t k1 = static_cast<uint64_t>(words[j]);
    uint64_t k2 = j + 1 < n ? static_cast<uint64_t>(words[j + 1]) : pad;
    k1 *= c1;
    k1 = std::rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
    h1 = std::rotl(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52DCE729;
    k2 *= c2;
    k2 = std::rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
    h2 = std::rotl(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495AB5;
  }
  // The length counts the pad as a word: 3 words give 8 * 4 = 32 bytes.
  const uint64_t length = 8 * static_cast<uint64_t>((n + 1) / 2 * 2);
  h1 ^= length;
  h2 ^= length;
  h1 += h2;
  h2 += h1;
  h1 = rngMix64(h1);
  h2 = rngMix64(h2);
  h1 += h2;
  h2 += h1;
  return h1 ^ h2;
}
