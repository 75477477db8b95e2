// The chains' random numbers as a procedure hands them to the sampler: one stream of the random
// library per chain, seeded from the run's seed spread by a 64-bit mix with the chain's number.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "random/mix.h"
#include "random/procedure_stream.h"
#include "random/services.h"
#include "random/variates.h"
#include "tidemark/host/vxquarry_abi.h"

inline const BayesRandomSource* samplerRandomSource() {
  static const BayesRandomSource source = {
      nullptr,
      [](void*, uint64_t seed, int32_t chain) -> void* {
        // Kept positive and below 2^31, as the streams' seeds are.
        const uint64_t mixed =
            rngMix64(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(chain));
        RandomStream* stream = rngCreateProcedureStream((mixed & 0x7FFFFFFEull) + 1, nullptr);
        if (stream != nullptr && rngInstallVariateMethods(stream) != 0) {
          std::free(stream);
          stream = nullptr;
        }
        return stream;
      },
      [](void* stream) { return dstDrawUniform(static_cast<RandomStream*>(stream)); },
      [](void* stream) { return dstDrawNormal(static_cast<RandomStream*>(stream)); },
      [](void* stream) { std::free(stream); },
      [](void*) { return rngSeedFromClock(); }};
  return &source;
}
