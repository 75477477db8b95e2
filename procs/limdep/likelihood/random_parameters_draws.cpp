// Draws of the random coefficients: Halton sequences or the random library's seeded stream turned
// into standard normal values, and the Gauss-Hermite rule of the quadrature method.
#include <cmath>
#include <cstdlib>
#include <new>

#include "interval/probability.h"
#include "procs/limdep/likelihood/random_parameters.h"
#include "random/procedure_stream.h"

namespace limdep {
namespace {

constexpr int32_t kFirstPrimes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29,
                                    31, 37, 41, 43, 47, 53, 59, 61, 67, 71};

}  // namespace

double ldvHaltonValue(int64_t i, int32_t prime) {
  double value = 0, factor = 1.0 / prime;
  for (int64_t n = i; n > 0; n /= prime, factor /= prime) value += factor * (n % prime);
  return value;
}

std::vector<double> ldvRandomNormalDraws(const RandomDrawSpec& spec, int32_t subjects,
                                         int32_t dimensions) {
  // A DRAWS= or NDRAW= count that the memory cannot hold is refused here, before any allocation,
  // so that the caller reports it instead of the process failing on the request.
  if (subjects <= 0 || spec.draws <= 0 || dimensions <= 0) return {};
  const auto total = static_cast<size_t>(subjects) * static_cast<size_t>(spec.draws);
  if (total > kMaxRandomDrawValues / static_cast<size_t>(dimensions)) return {};
  std::vector<double> out;
  try {
    out.resize(total * static_cast<size_t>(dimensions));
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (spec.method == kRandomHalton) {
    for (int32_t k = 0; k < dimensions; ++k) {
      const int32_t prime = static_cast<size_t>(k) < spec.primes.size()
                                ? spec.primes[static_cast<size_t>(k)]
                                : kFirstPrimes[k % 20];
      for (size_t j = 0; j < total; ++j)
        out[j * static_cast<size_t>(dimensions) + static_cast<size_t>(k)] =
            esmNormalQuantile(ldvHaltonValue(static_cast<int64_t>(j) + spec.start, prime));
    }
    return out;
  }
  // Pseudo-random uniforms of the random library's stream for this seed.
  RandomStream* stream = rngCreateProcedureStream(spec.seed, nullptr);
  if (stream == nullptr || stream->draw == nullptr) {
    std::free(stream);
    return {};
  }
  for (double& value : out) {
    double u = 0;
    while (!(u > 0 && u < 1)) u = stream->draw(stream->state);
    value = esmNormalQuantile(u);
  }
  std::free(stream);
  return out;
}

}  // namespace limdep
