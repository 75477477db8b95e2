// The distribution methods: each distribution's sample at a fixed seed against its
// distribution function (Kolmogorov-Smirnov for the continuous ones, chi-square goodness of fit
// for the discrete ones) and its moments; the edge cases of each method; parameters out of
// range or not numbers give the missing value; fills equal repeated draws.
#include "random/variates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "interval/probability.h"
#include "random_fixture.h"
#include "runtime/missing.h"
#include "statistics_helpers.h"

namespace {

// Every sample in the file has this size, and the expected bin counts and the standard errors are
// scaled by it, so changing it moves the bounds of the moment test too.
constexpr int kSample = 20000;
// sqrt(n) D above 2.2 has probability about 1e-4 for a correct distribution function.
constexpr double kKsLimit = 2.2;

// Gives each test seeded streams with the variate methods installed. Tests use either sample() for
// a whole sample of one distribution, or pairs of stream() objects to compare two ways of drawing.
class VariatesTest : public RandomHostTest {
 protected:
  // Two calls with one seed must give streams in the same state. The edge-case and fill tests rest
  // on this when they compare results from a pair of streams with exact equality.
  std::unique_ptr<RandomStream> stream(double seed = 8675309) {
    auto s = makeStream(nullptr, seed);
    EXPECT_EQ(rngInstallVariateMethods(s.get()), 0);
    return s;
  }
  // Starts a new stream on each call, so a case's sample depends only on its seed and its draw
  // function. Adding, removing or reordering cases leaves the other samples as they were.
  std::vector<double> sample(const std::function<double(RandomStream*)>& draw,
                             double seed = 8675309) {
    auto s = stream(seed);
    std::vector<double> out(kSample);
    for (double& x : out) x = draw(s.get());
    return out;
  }
};

// Wraps ivlIncompleteBeta as a plain distribution function and discards the density it also
// returns. Arguments at or beyond the ends of (0, 1) are answered here, which the t distribution
// needs: t = 0 gives x = 5 / 5 = 1.
double incompleteBeta(double x, double a, double b) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  double value = 0;
  double density = 0;
  ivlIncompleteBeta(x, a, b, &value, &density);
  return value;
}

TEST_F(VariatesTest, ContinuousDistributionsMatchTheirDistributionFunctions) {
  using std::numbers::pi;
  struct Case {
    const char* name;
    std::function<double(RandomStream*)> draw;
    std::function<double(double)> cdf;
  };
  // The mode of the triangle case. Both branches of its distribution function meet there: 0.3 *
  // 0.3 / 0.3 = 0.3 and 1 - 0.7 * 0.7 / 0.7 = 0.3. The lambdas hold it by reference, so it has to
  // outlive the loop below.
  const double tri = 0.3;
  // The shapes are spread over different parameter regions: gamma below, at and above 1, and beta
  // with both parameters below 1, both above 1, one on each side, and one exactly 1. Keep that
  // spread when editing, since a sampler may treat these regions differently.
  const Case cases[] = {
      {"uniform", dstDrawUniform, [](double x) { return x; }},
      {"normal", dstDrawNormal, ivlNormalCdf},
      {"lognormal", dstDrawLognormal, [](double x) { return ivlNormalCdf(std::log(x)); }},
      {"exponential", dstDrawExponential, [](double x) { return 1 - std::exp(-x); }},
      {"weibull", [](RandomStream* s) { return dstDrawWeibull(s, 1.7, 2); },
       [](double x) { return 1 - std::exp(-std::pow(x / 2, 1.7)); }},
      {"cauchy", dstDrawCauchy, [](double x) { return 0.5 + std::atan(x) / pi; }},
      {"triangle", [&](RandomStream* s) { return dstDrawTriangle(s, tri); },
       [&](double x) { return x <= tri ? x * x / tri : 1 - (1 - x) * (1 - x) / (1 - tri); }},
      {"gamma 0.4", [](RandomStream* s) { return dstDrawGamma(s, 0.4); },
       [](double x) { return lowerGammaP(0.4, x); }},
      {"gamma 1", [](RandomStream* s) { return dstDrawGamma(s, 1); },
       [](double x) { return lowerGammaP(1, x); }},
      {"gamma 3.7", [](RandomStream* s) { return dstDrawGamma(s, 3.7); },
       [](double x) { return lowerGammaP(3.7, x); }},
      {"gamma 2.5", [](RandomStream* s) { return dstDrawGamma(s, 2.5); },
       [](double x) { return lowerGammaP(2.5, x); }},
      {"erlang 3", [](RandomStream* s) { return dstDrawErlang(s, 3); },
       [](double x) { return 1 - std::exp(-x) * (1 + x + x * x / 2); }},
      {"chi-square 5", [](RandomStream* s) { return dstDrawChiSquare(s, 5); },
       [](double x) { return lowerGammaP(2.5, x / 2); }},
      {"t 5", [](RandomStream* s) { return dstDrawT(s, 5); },
       [](double t) {
         // The upper tail beyond |t| is half the incomplete beta at 5 / (5 + t * t). Only t * t
         // enters, so the sign of t then picks the side. For t = 2 the argument is 5/9, the tail
         // about 0.051 and the result about 0.949; for t = 0 the tail is 0.5.
         const double tail = 0.5 * incompleteBeta(5 / (5 + t * t), 2.5, 0.5);
         return t >= 0 ? 1 - tail : tail;
       }},
      {"beta 0.5 0.7", [](RandomStream* s) { return dstDrawBeta(s, 0.5, 0.7); },
       [](double x) { return incompleteBeta(x, 0.5, 0.7); }},
      {"beta 2.5 4", [](RandomStream* s) { return dstDrawBeta(s, 2.5, 4); },
       [](double x) { return incompleteBeta(x, 2.5, 4); }},
      {"beta 6 1.5", [](RandomStream* s) { return dstDrawBeta(s, 6, 1.5); },
       [](double x) { return incompleteBeta(x, 6, 1.5); }},
      {"beta 0.6 3", [](RandomStream* s) { return dstDrawBeta(s, 0.6, 3); },
       [](double x) { return incompleteBeta(x, 0.6, 3); }},
      {"beta 4 0.3", [](RandomStream* s) { return dstDrawBeta(s, 4, 0.3); },
       [](double x) { return incompleteBeta(x, 4, 0.3); }},
      {"beta 2 1", [](RandomStream* s) { return dstDrawBeta(s, 2, 1); },
       [](double x) { return x * x; }},
      {"beta 1 3", [](RandomStream* s) { return dstDrawBeta(s, 1, 3); },
       [](double x) { return 1 - std::pow(1 - x, 3); }},
      {"f 4 9", [](RandomStream* s) { return dstDrawF(s, 4, 9); },
       [](double x) { return 1 - ivlFTailProb(x, 4, 9); }},
  };
  for (const Case& c : cases)
    EXPECT_LT(scaledKolmogorovSmirnov(sample(c.draw), c.cdf), kKsLimit) << c.name;
}

// Truncates each value to its bin and puts everything from size - 1 upward in the last one: with
// size 16, both 15 and 20 land in bin 15. Values must not be negative or NaN, because converting
// those to size_t is undefined.
std::vector<double> counts(const std::vector<double>& values, int size) {
  std::vector<double> out(size, 0.0);
  for (double v : values) out[std::min<size_t>(static_cast<size_t>(v), size - 1)] += 1;
  return out;
}

TEST_F(VariatesTest, DiscreteDistributionsMatchTheirProbabilities) {
  struct Case {
    const char* name;
    std::function<double(RandomStream*)> draw;
    std::function<double(int)> pmf;  // P(X = k)
    int size;                        // values 0 .. size - 2, and a tail bin
  };
  // Works in logarithms so that large powers and factorials are never formed, which matters for
  // mean 84.5 with counts up to 158. For mean 2.5 and k = 2 it gives 6.25 * exp(-2.5) / 2, about
  // 0.257. The mean is captured by value because the returned lambda outlives this call.
  auto poisson = [](double mean) {
    return [mean](int k) { return std::exp(k * std::log(mean) - mean - std::lgamma(k + 1.0)); };
  };
  auto binomial = [](int n, double p) {
    return [n, p](int k) {
      // Counts above n are impossible, and the return keeps lgamma away from its poles at n - k +
      // 1 <= 0.
      if (k > n) return 0.0;
      return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                      k * std::log(p) + (n - k) * std::log1p(-p));
    };
  };
  // Geometric counts trials up to and including the success, so its probability at 0 is zero; the
  // negative binomial counts failures and starts at 0. Each size must leave room for the bulk of
  // the distribution before the tail bin.
  const Case cases[] = {
      {"poisson 2.5", [](RandomStream* s) { return dstDrawPoisson(s, 2.5); }, poisson(2.5), 16},
      {"poisson 3", [](RandomStream* s) { return dstDrawPoisson(s, 3); }, poisson(3), 16},
      {"poisson 30.5", [](RandomStream* s) { return dstDrawPoisson(s, 30.5); }, poisson(30.5), 70},
      {"poisson 84.5", [](RandomStream* s) { return dstDrawPoisson(s, 84.5); }, poisson(84.5), 160},
      {"binomial 20 0.3", [](RandomStream* s) { return dstDrawBinomial(s, 20, 0.3); },
       binomial(20, 0.3), 22},
      {"binomial 20 0.8", [](RandomStream* s) { return dstDrawBinomial(s, 20, 0.8); },
       binomial(20, 0.8), 22},
      {"geometric 0.3", [](RandomStream* s) { return dstDrawGeometric(s, 0.3); },
       [](int k) { return k < 1 ? 0.0 : 0.3 * std::pow(0.7, k - 1); }, 40},
      {"negative binomial 0.4 3", [](RandomStream* s) { return dstDrawNegBinomial(s, 0.4, 3); },
       [](int k) {
         // The chance of k failures before the third success, with the binomial coefficient (k + 2
         // over k) written through lgamma. k = 0 gives 0.4 cubed = 0.064, and k = 1 gives 3 *
         // 0.064 * 0.6 = 0.1152.
         return std::exp(std::lgamma(k + 3.0) - std::lgamma(k + 1.0) - std::lgamma(3.0) +
                         3 * std::log(0.4) + k * std::log(0.6));
       },
       60},
      {"hypergeometric 50 20 10",
       [](RandomStream* s) { return dstDrawHypergeometric(s, 50, 20, 10); },
       [](int k) {
         // Logarithm of the binomial coefficient, so the ratio of three coefficients becomes a
         // sum. With 20 marked items among 50 and 10 drawn, k = 0 gives C(30, 10) / C(50, 10),
         // about 0.0029.
         auto choose = [](int n, int r) {
           return std::lgamma(n + 1.0) - std::lgamma(r + 1.0) - std::lgamma(n - r + 1.0);
         };
         // No more than the 10 drawn items can be marked; a larger k would pass a negative count
         // to choose.
         if (k > 10) return 0.0;
         return std::exp(choose(20, k) + choose(30, 10 - k) - choose(50, 10));
       },
       12},
  };
  for (const Case& c : cases) {
    const auto observed = counts(sample(c.draw), c.size);
    std::vector<double> expected(c.size);
    double below = 0;
    // The inner assignment stores the bin's expected count before it is added to the running sum.
    // For Poisson 2.5, bin 0 gets 20000 * 0.0821, about 1642.
    for (int k = 0; k + 1 < c.size; ++k) below += expected[k] = kSample * c.pmf(k);
    // The tail bin takes the remainder, matching the clamping in counts(), so the expected counts
    // add up to kSample just as the observed ones do.
    expected[c.size - 1] = kSample - below;
    EXPECT_GT(goodnessOfFit(observed, expected), 1e-6) << c.name;
  }
}

TEST_F(VariatesTest, MomentsOfTheApproximatedAndSimpleMethods) {
  struct Case {
    const char* name;
    std::function<double(RandomStream*)> draw;
    // Exact theoretical values: for geometric p = 0.0005 the mean is 1 / p = 2000 and the variance
    // (1 - p) / (p * p); for t with 30 degrees it is 30 / 28.
    double mean, variance;
  };
  const Case cases[] = {
      {"poisson 120 (normal approximation)", [](RandomStream* s) { return dstDrawPoisson(s, 120); },
       120, 120},
      {"binomial 1000 0.4 (normal approximation)",
       [](RandomStream* s) { return dstDrawBinomial(s, 1000, 0.4); }, 400, 240},
      {"geometric 0.0005 (logarithm)", [](RandomStream* s) { return dstDrawGeometric(s, 0.0005); },
       2000, 0.9995 / (0.0005 * 0.0005)},
      {"bernoulli 0.3", [](RandomStream* s) { return dstDrawBernoulli(s, 0.3); }, 0.3, 0.21},
      {"gamma 40", [](RandomStream* s) { return dstDrawGamma(s, 40); }, 40, 40},
      {"t 30", [](RandomStream* s) { return dstDrawT(s, 30); }, 0, 30.0 / 28},
  };
  for (const Case& c : cases) {
    const auto x = sample(c.draw);
    double mean = 0;
    for (double v : x) mean += v;
    mean /= kSample;
    // Needs a second pass because the deviations are taken from the finished sample mean. Dividing
    // by kSample - 1 keeps the estimate unbiased.
    double variance = 0;
    for (double v : x) variance += (v - mean) * (v - mean);
    variance /= kSample - 1;
    // Five standard errors of the mean. For Poisson 120 that is 5 * sqrt(120 / 20000), about 0.39.
    // The variance check below allows a relative error of 5 * 0.01 * 1.5 = 7.5 percent.
    EXPECT_LT(std::fabs(mean - c.mean), 5 * std::sqrt(c.variance / kSample)) << c.name;
    // The sample variance's standard error, about variance * sqrt(2 / n) for light tails.
    EXPECT_LT(std::fabs(variance / c.variance - 1), 5 * std::sqrt(2.0 / kSample) * 1.5) << c.name;
  }
  // The two probabilities add up to 0.5, and the remaining 0.5 is expected on the value after the
  // last entry, 3. Results are numbered from 1, so bins 1 to 3 are the ones compared.
  const double p[] = {0.2, 0.3};
  const auto table = counts(sample([&](RandomStream* s) { return dstDrawTable(s, 2, p); }), 5);
  EXPECT_GT(
      goodnessOfFit({table[1], table[2], table[3]}, {0.2 * kSample, 0.3 * kSample, 0.5 * kSample}),
      1e-6);
}

TEST_F(VariatesTest, InvalidParametersGiveTheMissingValue) {
  auto s = stream();
  const double nan = std::nan("");
  // The entries are evaluated in order on one shared stream, which is fine here because the
  // expected result does not depend on its state.
  const double values[] = {
      dstDrawBernoulli(s.get(), 1.5),
      dstDrawTriangle(s.get(), -0.1),
      dstDrawWeibull(s.get(), 0, 1),
      dstDrawBeta(s.get(), 0, 0.5),
      dstDrawBeta(s.get(), -1, 2),
      dstDrawChiSquare(s.get(), 0),
      dstDrawF(s.get(), 1, 0),
      dstDrawT(s.get(), 0.05),
      dstDrawNegBinomial(s.get(), 0, 3),
      dstDrawHypergeometric(s.get(), 10, 3, 11),
      dstDrawHypergeometric(s.get(), 0, 0, 0),
      // Not numbers: each of these loops (or searches) without end on a NaN parameter.
      dstDrawGamma(s.get(), nan),
      dstDrawPoisson(s.get(), nan),
      dstDrawBinomial(s.get(), 10, nan),
      dstDrawGeometric(s.get(), nan),
      dstDrawNegBinomial(s.get(), 0.5, nan),
      dstDrawChiSquare(s.get(), nan),
      dstDrawT(s.get(), nan),
      dstDrawBeta(s.get(), nan, 2),
      dstDrawF(s.get(), 2, nan),
      dstDrawGamma(s.get(), INFINITY),
      dstDrawPoisson(s.get(), INFINITY),
      dstDrawGeometric(s.get(), 0),
      dstDrawPoisson(s.get(), -1),
  };
  // A failure prints the position in the list counted from 0; 3, for example, is the beta draw
  // with parameters 0 and 0.5.
  for (size_t i = 0; i < std::size(values); ++i) EXPECT_TRUE(rtIsMissing(values[i])) << i;
  // A fill stores the missing value wherever a draw would give it.
  double out[3];
  // A fill takes its destination and length from the stream rather than as arguments, so both must
  // be set before the call, and the array must stay alive while it is used.
  s->variateOut = out;
  s->variateCount = 3;
  // The return value is 0 even though every stored value is missing, so a caller cannot detect bad
  // parameters from it.
  EXPECT_EQ(dstFillBeta(s.get(), -1, 1), 0);
  for (double v : out) EXPECT_TRUE(rtIsMissing(v));
}

TEST_F(VariatesTest, EdgeCasesOfTheMethods) {
  auto a = stream();
  auto b = stream();
  // Geometric(1) consumes no uniform.
  EXPECT_EQ(dstDrawGeometric(a.get(), 1), 1);
  // Equality holds only if the geometric draw left a where b still is. It also moves both streams
  // on by one uniform, keeping them in step for the gamma check.
  EXPECT_EQ(dstDrawUniform(a.get()), dstDrawUniform(b.get()));
  // Gamma(1) is -log(u) of one uniform, and so is Weibull(1, 1) and the exponential.
  const double u = dstDrawUniform(b.get());
  // b has just drawn u, and a draws the same uniform inside the gamma method, so the results agree
  // exactly.
  EXPECT_EQ(dstDrawGamma(a.get(), 1), -std::log(u));
  // Two normals are the pair of one polar step; a lognormal's partner comes back plain.
  auto c = stream(5);
  auto d = stream(5);
  // This draw takes the first normal of the pair and exponentiates it, leaving the second for the
  // next normal draw. That is why the plain normal on c must match the second normal on d.
  const double first = dstDrawLognormal(c.get());
  const double second = dstDrawNormal(c.get());
  const double z1 = dstDrawNormal(d.get());
  EXPECT_DOUBLE_EQ(first, std::exp(z1));
  EXPECT_EQ(second, dstDrawNormal(d.get()));
  // Erlang(3) equals Gamma(3), ChiSquare(4) equals 2 Gamma(2) from the same state.
  auto e = stream(6);
  auto f = stream(6);
  // Both methods must also consume the same number of uniforms, since the chi-square check that
  // follows reuses e and f without reseeding.
  EXPECT_EQ(dstDrawErlang(e.get(), 3), dstDrawGamma(f.get(), 3));
  EXPECT_EQ(dstDrawChiSquare(e.get(), 4), 2 * dstDrawGamma(f.get(), 2));
  // Hypergeometric edges, binomial certainties, NegBinomial(1, n), Beta(1, 1).
  EXPECT_EQ(dstDrawHypergeometric(e.get(), 10, 0, 5), 0);
  // All 10 items are marked, so each of the 4 drawn is too; with none marked, as above, the count
  // is 0.
  EXPECT_EQ(dstDrawHypergeometric(e.get(), 10, 10, 4), 4);
  EXPECT_EQ(dstDrawBinomial(e.get(), 10, 1), 10);
  EXPECT_EQ(dstDrawBinomial(e.get(), 10, 0), 0);
  // Success is certain at probability 1, so no failure can come before the third success.
  EXPECT_EQ(dstDrawNegBinomial(e.get(), 1, 3), 0);
  auto g = stream(7);
  auto h = stream(7);
  EXPECT_EQ(dstDrawBeta(g.get(), 1, 1), dstDrawUniform(h.get()));
  // Beta(2, 1) has distribution function x * x, whose inverse is the square root. Each comparison
  // in this group takes one uniform from each stream, so their order matters only in that g and h
  // advance together.
  EXPECT_EQ(dstDrawBeta(g.get(), 2, 1), std::sqrt(dstDrawUniform(h.get())));
  // With the mode at 0 the distribution function is 1 - (1 - x) * (1 - x), and its inverse maps u
  // = 0.75 to 0.5. With the mode at 1 it is x * x, so u = 0.25 maps to 0.5.
  EXPECT_EQ(dstDrawTriangle(g.get(), 0), 1 - std::sqrt(1 - dstDrawUniform(h.get())));
  EXPECT_EQ(dstDrawTriangle(g.get(), 1), std::sqrt(dstDrawUniform(h.get())));
}

TEST_F(VariatesTest, FillsEqualRepeatedDraws) {
  // The entries add up to 0.7, so the remaining 0.3 belongs to the value 4.
  const double p[] = {0.1, 0.4, 0.2};
  struct Case {
    const char* name;
    std::function<double(RandomStream*)> draw;
    std::function<int(RandomStream*)> fill;
    // What the fill returns when there is something to fill: 1 for the exponential and negative
    // binomial, 0 for the others. The value is not a uniform success code across the methods.
    int result;
  };
  const Case cases[] = {
      {"bernoulli", [](RandomStream* s) { return dstDrawBernoulli(s, 0.4); },
       [](RandomStream* s) { return dstFillBernoulli(s, 0.4); }, 0},
      {"beta", [](RandomStream* s) { return dstDrawBeta(s, 0.6, 3); },
       [](RandomStream* s) { return dstFillBeta(s, 0.6, 3); }, 0},
      {"binomial", [](RandomStream* s) { return dstDrawBinomial(s, 400, 0.3); },
       [](RandomStream* s) { return dstFillBinomial(s, 400, 0.3); }, 0},
      {"cauchy", dstDrawCauchy, dstFillCauchy, 0},
      {"chi-square", [](RandomStream* s) { return dstDrawChiSquare(s, 3); },
       [](RandomStream* s) { return dstFillChiSquare(s, 3); }, 0},
      {"erlang", [](RandomStream* s) { return dstDrawErlang(s, 4); },
       [](RandomStream* s) { return dstFillErlang(s, 4); }, 0},
      {"exponential", dstDrawExponential, dstFillExponential, 1},
      {"f", [](RandomStream* s) { return dstDrawF(s, 3, 7); },
       [](RandomStream* s) { return dstFillF(s, 3, 7); }, 0},
      {"gamma", [](RandomStream* s) { return dstDrawGamma(s, 0.7); },
       [](RandomStream* s) { return dstFillGamma(s, 0.7); }, 0},
      {"geometric", [](RandomStream* s) { return dstDrawGeometric(s, 0.2); },
       [](RandomStream* s) { return dstFillGeometric(s, 0.2); }, 0},
      {"hypergeometric", [](RandomStream* s) { return dstDrawHypergeometric(s, 30, 10, 8); },
       [](RandomStream* s) { return dstFillHypergeometric(s, 30, 10, 8); }, 0},
      {"lognormal", dstDrawLognormal, dstFillLognormal, 0},
      {"negative binomial", [](RandomStream* s) { return dstDrawNegBinomial(s, 0.3, 2.5); },
       [](RandomStream* s) { return dstFillNegBinomial(s, 0.3, 2.5); }, 1},
      {"normal", dstDrawNormal, dstFillNormal, 0},
      {"poisson", [](RandomStream* s) { return dstDrawPoisson(s, 12.5); },
       [](RandomStream* s) { return dstFillPoisson(s, 12.5); }, 0},
      {"table", [&](RandomStream* s) { return dstDrawTable(s, 3, p); },
       [&](RandomStream* s) { return dstFillTable(s, 3, p); }, 0},
      {"t", [](RandomStream* s) { return dstDrawT(s, 4); },
       [](RandomStream* s) { return dstFillT(s, 4); }, 0},
      {"triangle", [](RandomStream* s) { return dstDrawTriangle(s, 0.6); },
       [](RandomStream* s) { return dstFillTriangle(s, 0.6); }, 0},
      {"uniform", dstDrawUniform, dstFillUniform, 0},
      {"weibull", [](RandomStream* s) { return dstDrawWeibull(s, 2, 3); },
       [](RandomStream* s) { return dstFillWeibull(s, 2, 3); }, 0},
  };
  for (const Case& c : cases) {
    auto filled = stream(11);
    auto drawn = stream(11);
    // Seven is odd, so the normal fill ends halfway through a pair and has to deal with the unused
    // partner just as single draws would.
    double out[7];
    filled->variateOut = out;
    filled->variateCount = 7;
    EXPECT_EQ(c.fill(filled.get()), c.result) << c.name;
    // Compares exactly and in index order, so a fill must do the same arithmetic on the same
    // uniforms as repeated draws. Parameters here must be valid: a NaN never equals itself, and
    // the check would fail.
    for (double v : out) EXPECT_EQ(v, c.draw(drawn.get())) << c.name;
    // Both streams are left in the same state.
    EXPECT_EQ(dstDrawUniform(filled.get()), dstDrawUniform(drawn.get())) << c.name;
    // Nothing to fill: 1, and no uniform consumed.
    filled->variateCount = 0;
    // An empty fill returns 1 for every method, including those whose normal result is 0.
    EXPECT_EQ(c.fill(filled.get()), 1) << c.name;
    EXPECT_EQ(dstDrawUniform(filled.get()), dstDrawUniform(drawn.get())) << c.name;
  }
  // A null stream is refused with 1, where a successful installation gives 0.
  EXPECT_EQ(rngInstallVariateMethods(nullptr), 1);
}

}  // namespace
