// The prior log-densities of the sampler extension `vxquarry`, loaded by name through the host:
// the eight densities against scipy.stats (vxquarry_priors_reference.py beside this file), the
// log prior of a parameter vector over PriorRecords, and the prior gradient.
#include "host/sampler/prior_densities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tidemark/host/vxquarry_abi.h"

namespace {

// The order matters: kCodeOf is indexed by these values, so a family added or moved here must
// change place there as well.
enum Family { kNormal, kGamma, kIgamma, kSqgamma, kSqigamma, kBeta, kUniform, kT };

// One point x of one family, with its hyperparameters and bounds. The expected values fix what h1
// and h2 mean: the normal takes mean and variance (at x = -1 with 1 and 4, -0.5 ln(2 pi 4) - 4/8 =
// -2.1121), the gamma shape and scale, the inverse gamma shape and scale, and the t location and
// degrees of freedom. The square-root families are densities of x when x squared has the gamma or
// inverse gamma distribution, which adds ln(2x).
struct DensityCase {
  Family family;
  double x, h1, h2, lower, upper;
  double expected;  // scipy.stats, see vxquarry_priors_reference.py
};

// Only the beta and uniform rows carry real bounds; the zeros elsewhere are fillers that density()
// does not pass on. The uniform row is -ln(5 - (-2)) = -ln 7 = -1.9459.
constexpr DensityCase kCases[] = {
    {kNormal, -1.0, 1.0, 4.0, 0, 0, -2.11208571376462},
    {kNormal, 0.5, 1.0, 4.0, 0, 0, -1.64333571376462},
    {kNormal, 3.0, 1.0, 4.0, 0, 0, -2.11208571376462},
    {kGamma, 0.3, 2.5, 1.5, 0, 0, -3.30430484723223},
    {kGamma, 2.0, 2.5, 1.5, 0, 0, -1.59195820323675},
    {kGamma, 7.0, 2.5, 1.5, 0, 0, -3.04614708382703},
    {kIgamma, 0.4, 3.0, 2.0, 0, 0, 0.0514572886165104},
    {kIgamma, 1.0, 3.0, 2.0, 0, 0, -0.61370563888011},
    {kIgamma, 5.0, 3.0, 2.0, 0, 0, -5.45145728861651},
    {kSqgamma, 0.3, 2.5, 1.5, 0, 0, -5.48108967748713},
    {kSqgamma, 1.2, 2.5, 1.5, 0, 0, -0.835912233007566},
    {kSqgamma, 3.5, 2.5, 1.5, 0, 0, -3.76081325286858},
    {kSqigamma, 0.3, 3.0, 2.0, 0, 0, -11.7149710502608},
    {kSqigamma, 0.8, 3.0, 2.0, 0, 0, 0.516446400879304},
    {kSqigamma, 2.5, 3.0, 2.0, 0, 0, -4.65459358143925},
    {kBeta, -0.5, 2.0, 3.0, -1.0, 3.0, -1.24789203826077},
    {kBeta, 1.0, 2.0, 3.0, -1.0, 3.0, -0.980829253011726},
    {kBeta, 2.9, 2.0, 3.0, -1.0, 3.0, -6.30446442754405},
    {kUniform, 0.0, 0, 0, -2.0, 5.0, -1.94591014905531},
    {kT, -2.0, 1.0, 3.0, 0, 0, -3.77347757186329},
    {kT, 1.0, 1.0, 3.0, 0, 0, -1.00088884962351},
    {kT, 4.0, 1.0, 3.0, 0, 0, -3.77347757186329},
};

// The PRIOR code of each family.
constexpr int32_t kCodeOf[] = {
    kPriorNormal,           kPriorGamma, kPriorInverseGamma, kPriorSqrtGamma,
    kPriorSqrtInverseGamma, kPriorBeta,  kPriorUniform,      kPriorT};

PriorRecord prior(const char* name, int32_t code, double h1, double h2, double lower, double upper,
                  int32_t fixed = 0) {
  // Zeroing first leaves every field not set below at zero. The name is copied without its
  // terminator, its length being kept in nameLength, so it must fit the record's name array.
  PriorRecord p{};
  p.nameLength = static_cast<int32_t>(std::strlen(name));
  std::memcpy(p.name, name, static_cast<size_t>(p.nameLength));
  p.code = code;
  p.hyper1 = h1;
  p.hyper2 = h2;
  p.lower = lower;
  p.upper = upper;
  p.fixed = fixed;
  return p;
}

class SamplerPriorsTest : public HostTest {
 protected:
  void SetUp() override {
    // The base class must be set up first, since services_ and host_ are used right after it.
    HostTest::SetUp();
    extension_ = static_cast<SamplerExtension*>(
        services_->loadExtension(services_, u"vxquarry", 8, host_->consoleSink()));
    ASSERT_NE(extension_, nullptr);
    instance_ = extension_->createInstance(extension_);
    ASSERT_NE(instance_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT in SetUp has failed, hence the null checks. The instance
    // goes before the extension that created it, and the base class last.
    if (instance_ != nullptr) instance_->ops->destroy(instance_);
    if (extension_ != nullptr) extension_->release(extension_);
    HostTest::TearDown();
  }
  double density(const DensityCase& c) const {
    const SamplerInstanceOps& ops = *instance_->ops;
    switch (c.family) {
      case kNormal:
        return ops.logNormal(c.x, c.h1, c.h2);
      case kGamma:
        return ops.logGamma(c.x, c.h1, c.h2);
      case kIgamma:
        return ops.logInverseGamma(c.x, c.h1, c.h2);
      case kSqgamma:
        return ops.logSqrtGamma(c.x, c.h1, c.h2);
      case kSqigamma:
        return ops.logSqrtInverseGamma(c.x, c.h1, c.h2);
      case kBeta:
        return ops.logBeta(c.x, c.h1, c.h2, c.lower, c.upper);
      case kUniform:
        return ops.logUniform(c.x, c.lower, c.upper);
      case kT:
        return ops.logT(c.x, c.h1, c.h2);
    }
    // Reached only for a value outside the enumeration.
    return 0;
  }

  SamplerExtension* extension_ = nullptr;
  SamplerInstance* instance_ = nullptr;
};

TEST_F(SamplerPriorsTest, DensitiesMatchScipyThroughTheWordsAndThePriorRecords) {
  for (const DensityCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " at " << c.x);
    EXPECT_NEAR(density(c), c.expected, 1e-11);
    // The same density through a PriorRecord of that code (bounds as the distribution's).
    const bool bounded = c.family == kBeta || c.family == kUniform;
    // A record's bounds truncate its density, so the 0, 0 of an unbounded row would exclude its
    // points; plus and minus 1e15 lets them all through.
    const PriorRecord p = prior("b", kCodeOf[c.family], c.h1, c.h2, bounded ? c.lower : -1e15,
                                bounded ? c.upper : 1e15);
    EXPECT_NEAR(host::sampler::logPriorDensity(p, c.x), c.expected, 1e-11);
  }
}

TEST_F(SamplerPriorsTest, PointsOutsideTheSupportOrInvalidHyperParametersGiveMinusInfinity) {
  const SamplerInstanceOps& ops = *instance_->ops;
  // The first seven calls place x outside the support, where 0 counts as outside for the gamma and
  // both inverse gamma forms. The last four have a zero variance, negative degrees of freedom, a
  // zero beta shape and an empty interval.
  const double values[] = {
      ops.logGamma(-1, 2, 1),
      ops.logGamma(0, 2, 1),
      ops.logInverseGamma(0, 3, 2),
      ops.logSqrtGamma(-0.5, 2, 1),
      ops.logSqrtInverseGamma(0, 3, 2),
      ops.logBeta(3.5, 2, 3, -1, 3),
      ops.logUniform(5.5, -2, 5),
      ops.logNormal(0, 0, 0),
      ops.logT(0, 0, -1),
      ops.logBeta(0.5, 0, 3, 0, 1),
      ops.logUniform(0, 1, 1),
  };
  for (double v : values) EXPECT_EQ(v, -INFINITY);
  // A normal prior truncated by its record's bounds.
  const PriorRecord p = prior("b", kPriorNormal, 0, 1, -1, 1);
  EXPECT_EQ(host::sampler::logPriorDensity(p, 1.5), -INFINITY);
}

TEST_F(SamplerPriorsTest, LogPriorSumsTheEstimatedParametersAndSkipsFixedOnes) {
  // Records: normal(0, 4), a fixed gamma (skipped: no slot in the vector), no prior (flat), and
  // inverse gamma(3, 2).
  const PriorRecord records[] = {
      prior("b0", kPriorNormal, 0, 4, -1e15, 1e15), prior("fix", kPriorGamma, 1, 1, 0, 1e15, 1),
      prior("lam", kPriorNone, 0, 0, 0, 0), prior("s", kPriorInverseGamma, 3, 2, 1e-11, 1e15)};
  BayesModelBlock block{};
  block.activeCount = 3;
  block.fixedCount = 1;
  // The vector has no slot for the fixed record, so "lam" reads 7.5 and "s" reads 1.0. If the
  // fixed one took a slot, "s" would read the trailing 0.0, below its lower bound of 1e-11, and
  // the sum would not be finite. "lam" also shows that a record without a prior is not held to its
  // 0, 0 bounds.
  const double vector[] = {-1.0, 7.5, 1.0, 0.0};
  // normal.logpdf(-1, 0, 2) + invgamma.logpdf(1, 3, scale=2) (scipy): -1.73708571376462 +
  // -0.61370563888011.
  EXPECT_NEAR(instance_->ops->logPrior(instance_, vector, records, &block),
              -1.73708571376462 - 0.61370563888011, 1e-12);
  // The inverse gamma's bound excludes a negative value: the point cannot be evaluated.
  const double outside[] = {-1.0, 7.5, -0.5, 0.0};
  EXPECT_FALSE(std::isfinite(instance_->ops->logPrior(instance_, outside, records, &block)));
}

TEST_F(SamplerPriorsTest, PriorGradientTurnsTheLikelihoodGradientIntoTheLogPosteriors) {
  // Every code at an inner point; the expected derivative is a central difference of the log
  // density, so a wrong closed form in any family shows.
  std::vector<PriorRecord> records = {prior("a", kPriorNormal, 1, 4, -1e15, 1e15),
                                      prior("b", kPriorGamma, 2.5, 1.5, 0, 1e15),
                                      prior("c", kPriorInverseGamma, 3, 2, 1e-11, 1e15),
                                      prior("d", kPriorBeta, 2, 3, -1, 3),
                                      prior("e", kPriorUniform, 0, 0, -2, 5),
                                      prior("f", kPriorT, 1, 3, -1e15, 1e15),
                                      prior("g", kPriorSqrtGamma, 2.5, 1.5, 0, 1e15),
                                      prior("h", kPriorSqrtInverseGamma, 3, 2, 1e-11, 1e15),
                                      prior("i", kPriorNone, 0, 0, 0, 0)};
  // Each point lies well inside its record's bounds, so both x + h and x - h below have a finite
  // density.
  const std::vector<double> x = {0.3, 2.0, 0.7, 0.4, 1.0, 2.5, 1.3, 0.9, 4.0};
  const int32_t n = static_cast<int32_t>(records.size());
  BayesModelBlock block{};
  block.activeCount = n;
  std::vector<double> likelihoodGradient(n), gradient(n);
  // priorGradient overwrites its gradient argument, so the input is kept in a second vector for
  // the comparison. The values differ by parameter (0.25, 0.5, ...), which exposes a mixed-up
  // index.
  for (int32_t i = 0; i < n; ++i) likelihoodGradient[i] = gradient[i] = 0.25 * (i + 1);
  instance_->ops->priorGradient(instance_, x.data(), gradient.data(), records.data(), &block);
  for (int32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(records[i].name[0]);
    const double h = 1e-6;
    const double derivative = (host::sampler::logPriorDensity(records[i], x[i] + h) -
                               host::sampler::logPriorDensity(records[i], x[i] - h)) /
                              (2 * h);
    // The incoming gradient changes sign before the prior's derivative is added. For "a",
    // normal(1, 4) at 0.3, the derivative is -(0.3 - 1) / 4 = 0.175 and the result -0.25 + 0.175 =
    // -0.075. For the uniform and the flat record the derivative is 0, leaving just the negated
    // input.
    EXPECT_NEAR(gradient[i], -likelihoodGradient[i] + derivative, 1e-6);
  }
}

}  // namespace
