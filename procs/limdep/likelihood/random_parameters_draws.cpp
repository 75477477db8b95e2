// Draws of the random coefficients: Halton sequences or the random library's seeded stream turned
// into standard normal values, and the Gauss-Hermite rule of the quadrature method.
#include <cmath>
#include <cstdlib>
#include <new>

#include "procs/limdep/likelihood/random_parameters.h"
#include "random/procedure_stream.h"

namespace limdep {
namespace {

constexpr int32_t kFirstPrimes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29,
                                    31, 37, 41, 43, 47, 53, 59, 61, 67, 71};

}  // namespace

double ldvNormalQuantile(double p) {
  if (!(p > 0 && p < 1)) return p == 0 ? -HUGE_VAL : p == 1 ? HUGE_VAL : NAN;
  // Acklam's rational approximation (relative error below 1.2e-9), then one Halley step on
  // Phi(x) - p (computed as 1 - p - Q(x) above the median), which brings it to the double precision
  // of erfc.
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  double x;
  if (p < 0.02425) {
    const double q = std::sqrt(-2 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else if (p > 1 - 0.02425) {
    const double q = std::sqrt(-2 * std::log1p(-p));
    x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else {
    const double q = p - 0.5, r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  }
  // Above the median the error is taken in the upper tail, where it keeps its precision.
  const double e = p <= 0.5 ? 0.5 * std::erfc(-x / std::sqrt(2.0)) - p
                            : (1 - p) - 0.5 * std::erfc(x / std::sqrt(2.0));
  const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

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
            ldvNormalQuantile(ldvHaltonValue(static_cast<int64_t>(j) + spec.start, prime));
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
    value = ldvNormalQuantile(u);
  }
  std::free(stream);
  return out;
}

}  // namespace limdep
