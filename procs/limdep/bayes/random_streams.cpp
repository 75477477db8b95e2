/*
 * Opens random streams with their variate methods installed and hands the sampler a static table
 * of callbacks that create, draw from and free one stream per chain.
 */
#include "procs/limdep/bayes/random_streams.h"

#include <cstdlib>

#include "random/mix.h"
#include "random/procedure_stream.h"
#include "random/variates.h"

namespace limdep {

void RandomStreamRelease::operator()(RandomStream* stream) const { std::free(stream); }

OwnedRandomStream bayOpenStream(uint64_t seed) {
  OwnedRandomStream stream(rngCreateProcedureStream(seed, nullptr));
  if (stream != nullptr && rngInstallVariateMethods(stream.get()) != 0) stream.reset();
  return stream;
}

const BayesRandomSource* bayChainRandomSource() {
  static const BayesRandomSource source = {
      nullptr,
      [](void*, uint64_t seed, int32_t chain) -> void* {
        // Spread over the streams' seed range, kept positive and below 2^31.
        const uint64_t mixed =
            rngMix64(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(chain));
        // Masking clears the low bit, so the seed is odd, from 1 to 2147483647. The release passes
        // ownership to the caller, which returns the stream through the freeing callback below.
        return bayOpenStream((mixed & 0x7FFFFFFEull) + 1).release();
      },
      [](void* stream) { return dstDrawUniform(static_cast<RandomStream*>(stream)); },
      [](void* stream) { return dstDrawNormal(static_cast<RandomStream*>(stream)); },
      [](void* stream) { std::free(stream); },
      [](void*) { return rngSeedFromClock(); }};
  return &source;
}

}  // namespace limdep
