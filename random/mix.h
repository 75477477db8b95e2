// The hashes that spread seeds, stream numbers and keys over generator states: the 32-bit and
// 64-bit finalisation mixes of MurmurHash3, MurmurHash3_x86_32, and MurmurHash3_x64_128 over
// 64-bit words folded to 64 bits (with an odd last word paired with the mixed seed).
#pragma once

#include <cstdint>

constexpr uint32_t rngMix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

constexpr uint64_t rngMix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// MurmurHash3_x86_32 of `length` bytes with `seed`, as published.
uint32_t rngHashSeedWords32(const void* data, uint32_t length, int32_t seed);
// MurmurHash3_x64_128 over `count` 64-bit words, an odd last word paired with rngMix64(seed);
// the two halves folded by xor. A count of 0 or below hashes no words.
uint64_t rngHashSeedWords64(const int64_t* words, int32_t count, uint64_t seed);
