// The chains of the sampler: adaptive Metropolis (proposal scale and covariance tuned in phases,
// then frozen; over one block of all parameters mostly independence moves), Hamiltonian Monte Carlo
// with a fixed path length and the no-U-turn sampler (Hoffman and Gelman 2014, algorithm 3, with
// dual-averaging step sizes).
#include "host/sampler/mcmc_chains.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

#include "host/sampler/prior_densities.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "statespace/dense_algebra.h"

namespace host::sampler {
namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// Independence moves. A random-walk proposal, even with the posterior's covariance and the
// optimal scale 2.38 / sqrt(d), gains only about 0.3 / d effective draws per evaluation of the
// posterior (Roberts, Gelman and Gilks 1997): 0.03 for ten coefficients. After a maximum
// likelihood fit the posterior is usually close to the normal N(m, S) of the estimates and
// their covariance, so most moves propose x' independently of the current point x from
//   q = 0.9 N(m, S) + 0.1 t_4(m, 1.5^2 S)
// and accept with probability min(1, p(x') q(x) / (p(x) q(x'))) (Hastings 1970). Where q fits,
// nearly every proposal is accepted and the draws are nearly independent. The t component keeps
// q's tails heavier than a posterior with normal-like tails, so p / q stays bounded and the
// chain is uniformly ergodic (Mengersen and Tweedie 1996); one move in ten is a random-walk move,
// so the chain still moves locally where q fits badly. m and S start as the estimates and the
// proposal covariance; tuning replaces them by the mean and covariance of its points where
// those fit the posterior clearly better (refitIndependence).
constexpr double kRandomWalkShare = 0.1;  // of the moves, under independence moves
constexpr double kTailShare = 0.1;        // of q, its t component
constexpr int kTailDegrees = 4;           // of the t component
constexpr double kTailScale = 1.5;        // of the t component, relative to S

// One chain's random stream from the caller's source, closed with the chain.
class ChainRandom {
 public:
  ChainRandom(const BayesRandomSource* source, uint64_t seed, int32_t chain)
      : source_(source),
        stream_(source != nullptr && source->openStream != nullptr
                    ? source->openStream(source->context, seed, chain)
                    : nullptr) {}
  ~ChainRandom() {
    if (stream_ != nullptr) source_->closeStream(stream_);
  }
  ChainRandom(const ChainRandom&) = delete;
  ChainRandom& operator=(const ChainRandom&) = delete;
  bool usable() const { return stream_ != nullptr; }
  double normal() { return source_->normal(stream_); }
  double uniform() { return source_->uniform(stream_); }

 private:
  const BayesRandomSource* source_;
  void* stream_;
};

// Lower Cholesky factor of the leading block [first, first + n) of a dense d x d matrix; a
// pivot that is not positive is replaced by a small multiple of the diagonal's scale.
std::vector<double> choleskyOfBlock(const std::vector<double>& matrix, int32_t d, int32_t first,
                                    int32_t n) {
  std::vector<double> l(static_cast<size_t>(n) * n, 0.0);
  double scale = 0;
  for (int32_t i = 0; i < n; ++i)
    scale = std::max(scale, std::abs(matrix[static_cast<size_t>(first + i) * d + first + i]));
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j)
      l[static_cast<size_t>(i) * n + j] = matrix[static_cast<size_t>(first + i) * d + first + j];
  SsnCholeskyOptions options;
  options.input = options.output = SsnStorage::kDense;
  options.absoluteTolerance = 1e-12 * scale;
  options.onFailure = SsnFailedPivot::kReplace;
  options.replacement = 1e-6 * scale;
  ssnCholesky(l.data(), l.data(), n, options);
  return l;
}

// Sample mean of `count` stored points of dimension d (row-major).
std::vector<double> sampleMean(const std::vector<double>& points, int32_t d, int64_t count) {
  std::vector<double> mean(d, 0.0);
  for (int64_t r = 0; r < count; ++r)
    for (int32_t i = 0; i < d; ++i) mean[i] += points[r * d + i] / static_cast<double>(count);
  return mean;
}

// Their sample covariance.
std::vector<double> sampleCovariance(const std::vector<double>& points, int32_t d, int64_t count) {
  const std::vector<double> mean = sampleMean(points, d, count);
  std::vector<double> cov(static_cast<size_t>(d) * d, 0.0);
  for (int64_t r = 0; r < count; ++r)
    for (int32_t i = 0; i < d; ++i)
      for (int32_t j = 0; j <= i; ++j)
        cov[i * d + j] += (points[r * d + i] - mean[i]) * (points[r * d + j] - mean[j]);
  for (int32_t i = 0; i < d; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      cov[i * d + j] /= static_cast<double>(count - 1);
      cov[j * d + i] = cov[i * d + j];
    }
  return cov;
}

// The state of one chain: the point (with the extra slot the callbacks write the log
// likelihood into), its log posterior and log likelihood.
struct ChainState {
  std::vector<double> x;
  double logPost = kMinusInfinity;
  double logLike = 0;
};

class Chain {
 public:
  Chain(const SamplerPlan& plan, const LogTarget& target, int32_t chain, int32_t thread)
      : plan_(plan),
        target_(target),
        d_(plan.dimension),
        thread_(thread),
        chain_(chain),
        random_(plan.random, plan.seed, chain) {}

  // Runs the chain and writes its rows; 0, or a status with `message`.
  int32_t run(double* rows, double* acceptance, int32_t* tuned, std::string& message);

 private:
  double evaluate(std::vector<double>& x) {
    const double v = target_.logPosterior(x.data(), target_.argument, thread_);
    return std::isfinite(v) && v > kRejectedLogPosterior ? v : kMinusInfinity;
  }
  double evaluateWithGradient(std::vector<double>& x, std::vector<double>& g) {
    const double v = target_.logPosteriorGradient(x.data(), g.data(), target_.argument, thread_);
    if (!std::isfinite(v) || v <= kRejectedLogPosterior) return kMinusInfinity;
    for (double gi : g)
      if (!std::isfinite(gi)) return kMinusInfinity;
    return v;
  }

  // Hamiltonian evaluations leave the last slot unwritten: the log likelihood is the log
  // posterior less the log prior, or missing without priors.
  double logLikelihoodOfState() const {
    if (target_.priors == nullptr) return kRtMissing;
    const double prior = logPriorOfVector(state_.x.data(), target_.priors, target_.recordCount);
    return std::isfinite(prior) ? state_.logPost - prior : kRtMissing;
  }

  // Metropolis: random-walk moves per block, independence moves over one block of all.
  void setUpBlocks(const std::vector<double>& covariance);
  bool randomWalkMove(size_t block);
  void setUpIndependence(const std::vector<double>& mean, const std::vector<double>& covariance);
  double logIndependenceDensity(const double* x) const;
  bool refitIndependence(const std::vector<double>& points, const std::vector<double>& logPosts,
                         const std::vector<double>& mean, const std::vector<double>& covariance);
  bool independenceMove();
  int64_t metropolisSweep(std::vector<int64_t>& acceptedPerBlock,
                          std::vector<int64_t>& movesPerBlock);
  int32_t tuneMetropolis();

  // Hamiltonian moves; `inverseMass` is the diagonal of the proposal covariance.
  bool leapfrog(std::vector<double>& x, std::vector<double>& p, std::vector<double>& g, double eps,
                double& logPost);
  double hamiltonianMove(double eps, bool noUTurn);
  double findStepSize();
  struct Tree;
  void buildTree(Tree& t, const std::vector<double>& x, const std::vector<double>& p,
                 const std::vector<double>& g, double logSlice, int direction, int depth,
                 double eps, double joint0);

  const SamplerPlan& plan_;
  const LogTarget& target_;
  int32_t d_;
  int32_t thread_;
  int32_t chain_;
  ChainRandom random_;
  ChainState state_;
  std::vector<double> gradient_;
  std::vector<int32_t> blockFirst_;
  std::vector<std::vector<double>> blockFactor_;
  std::vector<double> blockScale_;
  // The independence proposal q: its centre m, S and its lower Cholesky factor, the log
  // normalising constants of its two weighted components, and log q at the current point.
  std::vector<double> independenceMean_;
  std::vector<double> independenceCovariance_;
  std::vector<double> independenceFactor_;
  double logNormalConstant_ = 0, logTailConstant_ = 0;
  double logProposalAtState_ = 0;
  std::vector<double> inverseMass_;
};

void Chain::setUpBlocks(const std::vector<double>& covariance) {
  blockFactor_.clear();
  blockFirst_.clear();
  int32_t first = 0;
  for (int32_t size : plan_.blockSizes) {
    blockFirst_.push_back(first);
    blockFactor_.push_back(choleskyOfBlock(covariance, d_, first, size));
    first += size;
  }
}

// One random-walk step of block b; returns whether it was accepted.
bool Chain::randomWalkMove(size_t b) {
  const int32_t n = plan_.blockSizes[b];
  const int32_t first = blockFirst_[b];
  std::vector<double> z(n);
  for (double& zi : z) zi = random_.normal();
  std::vector<double> proposal = state_.x;
  const std::vector<double>& l = blockFactor_[b];
  for (int32_t i = 0; i < n; ++i) {
    double step = 0;
    for (int32_t k = 0; k <= i; ++k) step += l[i * n + k] * z[k];
    proposal[first + i] += blockScale_[b] * step;
  }
  const double logPost = evaluate(proposal);
  const double u = random_.uniform();
  if (logPost > kMinusInfinity && std::log(u) < logPost - state_.logPost) {
    state_.x.swap(proposal);
    state_.logPost = logPost;
    state_.logLike = state_.x[d_];
    return true;
  }
  return false;
}

void Chain::setUpIndependence(const std::vector<double>& mean,
                              const std::vector<double>& covariance) {
  independenceMean_.assign(mean.begin(), mean.begin() + d_);
  independenceCovariance_ = covariance;
  independenceFactor_ = choleskyOfBlock(covariance, d_, 0, d_);
  double logDeterminantHalf = 0;
  for (int32_t i = 0; i < d_; ++i)
    logDeterminantHalf += std::log(independenceFactor_[static_cast<size_t>(i) * d_ + i]);
  const double nu = kTailDegrees;
  logNormalConstant_ = std::log(1 - kTailShare) - 0.5 * d_ * kIvlLogTwoPi - logDeterminantHalf;
  logTailConstant_ = std::log(kTailShare) + logGammaFunction(0.5 * (kTailDegrees + d_)) -
                     logGammaFunction(0.5 * kTailDegrees) - 0.5 * d_ * std::log(nu * M_PI) -
                     logDeterminantHalf - d_ * std::log(kTailScale);
  logProposalAtState_ = logIndependenceDensity(state_.x.data());
}

// log q(x): with z = L^-1 (x - m) and r = z'z, the normal component's log density is
// c_N - r / 2 and the t component's c_t - (nu + d) / 2 log(1 + r / (1.5^2 nu)).
double Chain::logIndependenceDensity(const double* x) const {
  std::vector<double> z(d_);
  for (int32_t i = 0; i < d_; ++i) z[i] = x[i] - independenceMean_[i];
  SsnTriangularSolveOptions solve;
  solve.storage = SsnStorage::kDense;
  solve.triangle = SsnTriangle::kLower;
  ssnTriangularSolve(independenceFactor_.data(), d_, z.data(), solve);
  double r = 0;
  for (int32_t i = 0; i < d_; ++i) r += z[i] * z[i];
  const double normal = logNormalConstant_ - 0.5 * r;
  const double tail =
      logTailConstant_ -
      0.5 * (kTailDegrees + d_) * std::log1p(r / (kTailScale * kTailScale * kTailDegrees));
  const double top = std::max(normal, tail);
  return top + std::log(std::exp(normal - top) + std::exp(tail - top));
}

// Under independence moves, after each tuning phase from the second on: the normal fitted to
// the tuning points since the second phase or the last refit (their mean and covariance)
// replaces the current centre and covariance when it approximates the posterior clearly
// better. The measure is the variance of the log importance weights log p(x) - log q(x) over
// those points, which vanishes when q = p and governs how often independence proposals are
// refused. A normal fitted to n points of a normal posterior has a spread of about k / n over
// them, k = d + d (d + 1) / 2 its free parameters, so that much is asked of the improvement:
// refits of equal merit do not replace each other, the estimates' normal is kept where it fits
// (a few hundred points estimate a covariance less precisely than the fit did), and it is
// replaced where the priors or the shape of the posterior move the posterior away from it. The
// random-walk blocks take the covariance chosen. Returns whether the fit replaced q.
bool Chain::refitIndependence(const std::vector<double>& points,
                              const std::vector<double>& logPosts, const std::vector<double>& mean,
                              const std::vector<double>& covariance) {
  auto spread = [&]() {
    const auto n = static_cast<double>(logPosts.size());
    double sum = 0, squares = 0;
    for (size_t r = 0; r < logPosts.size(); ++r) {
      const double w = logPosts[r] - logIndependenceDensity(points.data() + r * d_);
      sum += w;
      squares += w * w;
    }
    return squares / n - (sum / n) * (sum / n);
  };
  const double current = spread();
  const std::vector<double> keptMean = independenceMean_, keptCovariance = independenceCovariance_;
  setUpIndependence(mean, covariance);
  const double parameters = d_ + 0.5 * d_ * (d_ + 1);
  const bool replaced = spread() < current - parameters / static_cast<double>(logPosts.size());
  if (!replaced) setUpIndependence(keptMean, keptCovariance);
  setUpBlocks(independenceCovariance_);
  return replaced;
}

// One independence step: x' = m + L z, z standard normal, or for the t component z times
// 1.5 sqrt(nu / w) with w a chi-square of nu degrees of freedom; returns whether it was accepted.
bool Chain::independenceMove() {
  std::vector<double> z(d_);
  for (double& zi : z) zi = random_.normal();
  if (random_.uniform() < kTailShare) {
    double w = 0;
    for (int k = 0; k < kTailDegrees; ++k) {
      const double e = random_.normal();
      w += e * e;
    }
    const double stretch = kTailScale * std::sqrt(kTailDegrees / w);
    for (double& zi : z) zi *= stretch;
  }
  std::vector<double> proposal = state_.x;
  for (int32_t i = 0; i < d_; ++i) {
    double v = independenceMean_[i];
    for (int32_t k = 0; k <= i; ++k)
      v += independenceFactor_[static_cast<size_t>(i) * d_ + k] * z[k];
    proposal[i] = v;
  }
  const double logPost = evaluate(proposal);
  const double logProposal = logIndependenceDensity(proposal.data());
  const double u = random_.uniform();
  if (logPost > kMinusInfinity &&
      std::log(u) < logPost - state_.logPost + logProposalAtState_ - logProposal) {
    state_.x.swap(proposal);
    state_.logPost = logPost;
    state_.logLike = state_.x[d_];
    logProposalAtState_ = logProposal;
    return true;
  }
  return false;
}

// One iteration: a random-walk step per block, or under independence moves one step, a
// random-walk step with probability 0.1 and else an independence step. Counts the random-walk
// steps tried and accepted per block; returns the moves accepted.
int64_t Chain::metropolisSweep(std::vector<int64_t>& acceptedPerBlock,
                               std::vector<int64_t>& movesPerBlock) {
  if (plan_.independenceMoves) {
    if (random_.uniform() < kRandomWalkShare) {
      ++movesPerBlock[0];
      if (!randomWalkMove(0)) return 0;
      ++acceptedPerBlock[0];
      logProposalAtState_ = logIndependenceDensity(state_.x.data());
      return 1;
    }
    return independenceMove() ? 1 : 0;
  }
  int64_t accepted = 0;
  for (size_t b = 0; b < plan_.blockSizes.size(); ++b) {
    ++movesPerBlock[b];
    if (randomWalkMove(b)) {
      ++accepted;
      ++acceptedPerBlock[b];
    }
  }
  return accepted;
}

// Tuning phases: after each, every block's random-walk scale moves toward its target
// acceptance rate (0.44 for one parameter, 0.234 for several: Roberts and Rosenthal), and from
// the second phase on the proposal covariance is the sample covariance of the phase's points
// (under independence moves, see refitIndependence). Tuning stops when every block's rate lies in
// its band after the fewest phases, or after the most; under independence moves, whose few
// random-walk steps estimate the rate roughly, the band is at least 2.5 binomial standard errors
// wide, and tuning goes on while a refit replaces the independence proposal. Returns the
// iterations it ran.
int32_t Chain::tuneMetropolis() {
  const size_t blocks = plan_.blockSizes.size();
  std::vector<double> points(static_cast<size_t>(plan_.tuningLength) * d_);
  std::vector<double> logPosts(static_cast<size_t>(plan_.tuningLength));
  std::vector<double> pooled, pooledLogPost;
  for (int32_t phase = 0; phase < plan_.maxTuningPhases; ++phase) {
    std::vector<int64_t> accepted(blocks, 0), moves(blocks, 0);
    for (int32_t it = 0; it < plan_.tuningLength; ++it) {
      metropolisSweep(accepted, moves);
      std::copy(state_.x.begin(), state_.x.begin() + d_, points.begin() + int64_t{it} * d_);
      logPosts[it] = state_.logPost;
    }
    bool settled = true;
    for (size_t b = 0; b < blocks; ++b) {
      const double target = plan_.blockSizes[b] == 1 ? 0.44 : 0.234;
      if (moves[b] == 0) continue;
      const double rate = static_cast<double>(accepted[b]) / static_cast<double>(moves[b]);
      const double band = plan_.independenceMoves
                              ? std::max(0.075, 2.5 * std::sqrt(target * (1 - target) /
                                                                static_cast<double>(moves[b])))
                              : 0.075;
      if (std::abs(rate - target) > band) settled = false;
      blockScale_[b] *= std::exp(3.0 * (rate - target));
    }
    if (phase >= 1 && plan_.independenceMoves) {
      pooled.insert(pooled.end(), points.begin(), points.end());
      pooledLogPost.insert(pooledLogPost.end(), logPosts.begin(), logPosts.end());
      const int64_t count = static_cast<int64_t>(pooled.size() / d_);
      if (count > 2 * d_) {
        const std::vector<double> cov = sampleCovariance(pooled, d_, count);
        bool usable = true;
        for (int32_t i = 0; i < d_; ++i) usable = usable && cov[i * d_ + i] > 0;
        if (usable &&
            refitIndependence(pooled, pooledLogPost, sampleMean(pooled, d_, count), cov)) {
          settled = false;
          pooled.clear();
          pooledLogPost.clear();
        }
      } else {
        settled = false;
      }
    } else if (phase >= 1 && plan_.tuningLength > 2 * d_) {
      const std::vector<double> cov = sampleCovariance(points, d_, plan_.tuningLength);
      bool usable = true;
      for (int32_t i = 0; i < d_; ++i) usable = usable && cov[i * d_ + i] > 0;
      if (usable) setUpBlocks(cov);
    }
    if (settled && phase + 1 >= plan_.minTuningPhases) return (phase + 1) * plan_.tuningLength;
  }
  return plan_.maxTuningPhases * plan_.tuningLength;
}

bool Chain::leapfrog(std::vector<double>& x, std::vector<double>& p, std::vector<double>& g,
                     double eps, double& logPost) {
  for (int32_t i = 0; i < d_; ++i) p[i] += 0.5 * eps * g[i];
  for (int32_t i = 0; i < d_; ++i) x[i] += eps * inverseMass_[i] * p[i];
  logPost = evaluateWithGradient(x, g);
  if (logPost == kMinusInfinity) return false;
  for (int32_t i = 0; i < d_; ++i) p[i] += 0.5 * eps * g[i];
  return true;
}

double kinetic(const std::vector<double>& p, const std::vector<double>& inverseMass, int32_t d) {
  double k = 0;
  for (int32_t i = 0; i < d; ++i) k += inverseMass[i] * p[i] * p[i];
  return 0.5 * k;
}

// A first step size: halved or doubled until one leapfrog step's acceptance crosses 1/2.
double Chain::findStepSize() {
  double eps = 1.0;
  std::vector<double> p(d_);
  for (int32_t i = 0; i < d_; ++i) p[i] = random_.normal() / std::sqrt(inverseMass_[i]);
  const double joint0 = state_.logPost - kinetic(p, inverseMass_, d_);
  auto logRatio = [&](double e) {
    std::vector<double> x = state_.x, q = p, g = gradient_;
    double lp = 0;
    if (!leapfrog(x, q, g, e, lp)) return kMinusInfinity;
    return lp - kinetic(q, inverseMass_, d_) - joint0;
  };
  double r = logRatio(eps);
  const int direction = r > std::log(0.5) ? 1 : -1;
  for (int k = 0; k < 60; ++k) {
    if (direction == 1 ? !(r > std::log(0.5)) : !(r < std::log(0.5))) break;
    eps = direction == 1 ? eps * 2 : eps / 2;
    r = logRatio(eps);
  }
  return eps;
}

struct Chain::Tree {
  std::vector<double> xMinus, pMinus, gMinus, xPlus, pPlus, gPlus, xProposal, gProposal;
  double logPostProposal = 0, logLikeProposal = 0;
  int64_t n = 0;
  bool keepGoing = true;
  double alpha = 0;
  int64_t nAlpha = 0;
};

// Algorithm 3 of Hoffman and Gelman: doubling with a slice variable.
void Chain::buildTree(Tree& t, const std::vector<double>& x, const std::vector<double>& p,
                      const std::vector<double>& g, double logSlice, int direction, int depth,
                      double eps, double joint0) {
  if (depth == 0) {
    std::vector<double> x1 = x, p1 = p, g1 = g;
    double lp = kMinusInfinity;
    const bool ok = leapfrog(x1, p1, g1, direction * eps, lp);
    const double joint = ok ? lp - kinetic(p1, inverseMass_, d_) : kMinusInfinity;
    t.xMinus = t.xPlus = t.xProposal = x1;
    t.pMinus = t.pPlus = p1;
    t.gMinus = t.gPlus = t.gProposal = g1;
    t.logPostProposal = lp;
    t.logLikeProposal = x1[d_];
    t.n = logSlice <= joint ? 1 : 0;
    t.keepGoing = joint > logSlice - 1000;
    t.alpha = std::min(1.0, std::exp(joint - joint0));
    if (!std::isfinite(t.alpha)) t.alpha = 0;
    t.nAlpha = 1;
    return;
  }
  buildTree(t, x, p, g, logSlice, direction, depth - 1, eps, joint0);
  if (!t.keepGoing) return;
  Tree s;
  if (direction == -1)
    buildTree(s, t.xMinus, t.pMinus, t.gMinus, logSlice, direction, depth - 1, eps, joint0);
  else
    buildTree(s, t.xPlus, t.pPlus, t.gPlus, logSlice, direction, depth - 1, eps, joint0);
  if (direction == -1) {
    t.xMinus = s.xMinus, t.pMinus = s.pMinus, t.gMinus = s.gMinus;
  } else {
    t.xPlus = s.xPlus, t.pPlus = s.pPlus, t.gPlus = s.gPlus;
  }
  const double u = random_.uniform();
  if (s.n > 0 && u < static_cast<double>(s.n) / static_cast<double>(t.n + s.n)) {
    t.xProposal = s.xProposal, t.gProposal = s.gProposal;
    t.logPostProposal = s.logPostProposal, t.logLikeProposal = s.logLikeProposal;
  }
  t.alpha += s.alpha;
  t.nAlpha += s.nAlpha;
  t.n += s.n;
  double dotMinus = 0, dotPlus = 0;
  for (int32_t i = 0; i < d_; ++i) {
    const double dx = t.xPlus[i] - t.xMinus[i];
    dotMinus += dx * inverseMass_[i] * t.pMinus[i];
    dotPlus += dx * inverseMass_[i] * t.pPlus[i];
  }
  t.keepGoing = s.keepGoing && dotMinus >= 0 && dotPlus >= 0;
}

// One Hamiltonian transition from the current state; returns its mean acceptance statistic.
double Chain::hamiltonianMove(double eps, bool noUTurn) {
  std::vector<double> p(d_);
  for (int32_t i = 0; i < d_; ++i) p[i] = random_.normal() / std::sqrt(inverseMass_[i]);
  const double joint0 = state_.logPost - kinetic(p, inverseMass_, d_);
  if (!noUTurn) {
    // A fixed path of about 1.5 units of the scaled posterior, the step jittered by 10%.
    const double e = eps * (0.9 + 0.2 * random_.uniform());
    const int steps = std::clamp(static_cast<int>(std::ceil(1.5 / e)), 1, 256);
    std::vector<double> x = state_.x, g = gradient_;
    double lp = kMinusInfinity;
    bool ok = true;
    for (int s = 0; s < steps && ok; ++s) ok = leapfrog(x, p, g, e, lp);
    const double joint = ok ? lp - kinetic(p, inverseMass_, d_) : kMinusInfinity;
    const double alpha = std::isfinite(joint) ? std::min(1.0, std::exp(joint - joint0)) : 0.0;
    if (random_.uniform() < alpha) {
      state_.x = x;
      state_.logPost = lp;
      state_.logLike = x[d_];
      gradient_ = g;
    }
    return alpha;
  }
  const double logSlice = joint0 + std::log(random_.uniform());
  Tree t;
  t.xMinus = t.xPlus = t.xProposal = state_.x;
  t.pMinus = t.pPlus = p;
  t.gMinus = t.gPlus = t.gProposal = gradient_;
  t.logPostProposal = state_.logPost;
  t.logLikeProposal = state_.logLike;
  t.n = 1;
  double alphaSum = 0;
  int64_t alphaCount = 0;
  for (int depth = 0; depth < 10; ++depth) {
    const int direction = random_.uniform() < 0.5 ? -1 : 1;
    Tree s;
    if (direction == -1)
      buildTree(s, t.xMinus, t.pMinus, t.gMinus, logSlice, direction, depth, eps, joint0);
    else
      buildTree(s, t.xPlus, t.pPlus, t.gPlus, logSlice, direction, depth, eps, joint0);
    if (direction == -1) {
      t.xMinus = s.xMinus, t.pMinus = s.pMinus, t.gMinus = s.gMinus;
    } else {
      t.xPlus = s.xPlus, t.pPlus = s.pPlus, t.gPlus = s.gPlus;
    }
    alphaSum += s.alpha;
    alphaCount += s.nAlpha;
    if (s.keepGoing && s.n > 0 &&
        random_.uniform() < static_cast<double>(s.n) / static_cast<double>(t.n)) {
      state_.x = s.xProposal;
      state_.logPost = s.logPostProposal;
      state_.logLike = s.logLikeProposal;
      gradient_ = s.gProposal;
    }
    t.n += s.n;
    double dotMinus = 0, dotPlus = 0;
    for (int32_t i = 0; i < d_; ++i) {
      const double dx = t.xPlus[i] - t.xMinus[i];
      dotMinus += dx * inverseMass_[i] * t.pMinus[i];
      dotPlus += dx * inverseMass_[i] * t.pPlus[i];
    }
    if (!s.keepGoing || dotMinus < 0 || dotPlus < 0) break;
  }
  return alphaCount > 0 ? alphaSum / static_cast<double>(alphaCount) : 0.0;
}

int32_t Chain::run(double* rows, double* acceptance, int32_t* tuned, std::string& message) {
  if (!random_.usable()) {
    message = "The sampler could not set up a random stream for a chain.";
    return 1016;
  }
  const auto own = static_cast<size_t>(chain_) * static_cast<size_t>(d_);
  if (plan_.chainStarts.size() >= own + d_)
    state_.x.assign(plan_.chainStarts.begin() + own, plan_.chainStarts.begin() + own + d_);
  else
    state_.x.assign(plan_.start.begin(), plan_.start.end());
  state_.x.push_back(0.0);
  const bool hamiltonian = plan_.method != Method::kMetropolis;
  gradient_.assign(d_, 0.0);
  state_.logPost = hamiltonian ? evaluateWithGradient(state_.x, gradient_) : evaluate(state_.x);
  if (state_.logPost == kMinusInfinity) {
    message = "The log posterior cannot be evaluated at the initial values.";
    return 3000;
  }
  state_.logLike = state_.x[d_];
  const int32_t columns = d_ + 3;
  int64_t accepted = 0, moves = 0;
  double eps = 0;
  if (!hamiltonian) {
    blockScale_.clear();
    for (int32_t size : plan_.blockSizes) blockScale_.push_back(2.38 / std::sqrt(size));
    setUpBlocks(plan_.covariance);
    if (plan_.independenceMoves) setUpIndependence(plan_.start, plan_.covariance);
    *tuned = tuneMetropolis();
    std::vector<int64_t> perBlock(plan_.blockSizes.size(), 0), tried(perBlock);
    for (int32_t it = 0; it < plan_.burnIn; ++it) metropolisSweep(perBlock, tried);
  } else {
    inverseMass_.resize(d_);
    for (int32_t i = 0; i < d_; ++i) {
      const double v = plan_.covariance[static_cast<size_t>(i) * d_ + i];
      inverseMass_[i] = v > 0 && std::isfinite(v) ? v : 1.0;
    }
    // Dual averaging of the log step size (Hoffman and Gelman, section 3.2) over the tuning
    // and burn-in iterations, toward a mean acceptance of 0.8 (0.65 for fixed paths).
    const bool noUTurn = plan_.method == Method::kNoUTurn;
    const double delta = noUTurn ? 0.8 : 0.65;
    eps = findStepSize();
    const double mu = std::log(10 * eps);
    double hBar = 0, logEpsBar = 0;
    const int32_t adaptation =
        std::max(1, plan_.tuningLength * std::max(1, plan_.minTuningPhases)) + plan_.burnIn;
    *tuned = adaptation - plan_.burnIn;
    for (int32_t m = 1; m <= adaptation; ++m) {
      const double alpha = hamiltonianMove(eps, noUTurn);
      const double w = 1.0 / (m + 10);
      hBar = (1 - w) * hBar + w * (delta - alpha);
      const double logEps = mu - std::sqrt(static_cast<double>(m)) / 0.05 * hBar;
      const double power = std::pow(m, -0.75);
      logEpsBar = power * logEps + (1 - power) * logEpsBar;
      eps = std::exp(logEps);
    }
    eps = std::exp(logEpsBar);
  }
  for (int32_t draw = 0; draw < plan_.draws; ++draw) {
    for (int32_t k = 0; k < plan_.thinning; ++k) {
      if (hamiltonian) {
        const std::vector<double> before = state_.x;
        hamiltonianMove(eps, plan_.method == Method::kNoUTurn);
        accepted += before != state_.x ? 1 : 0;
        ++moves;
      } else {
        std::vector<int64_t> perBlock(plan_.blockSizes.size(), 0), tried(perBlock);
        accepted += metropolisSweep(perBlock, tried);
        moves += plan_.independenceMoves ? 1 : static_cast<int64_t>(plan_.blockSizes.size());
      }
    }
    double* row = rows + static_cast<int64_t>(draw) * columns;
    row[0] = static_cast<double>((draw + 1) * plan_.thinning);
    std::copy(state_.x.begin(), state_.x.begin() + d_, row + 1);
    row[d_ + 1] = hamiltonian ? logLikelihoodOfState() : state_.logLike;
    row[d_ + 2] = state_.logPost;
  }
  *acceptance = moves > 0 ? static_cast<double>(accepted) / static_cast<double>(moves) : 0.0;
  return 0;
}

}  // namespace

SamplerOutcome runChains(const SamplerPlan& plan, const LogTarget& target) {
  SamplerOutcome outcome;
  const int32_t columns = plan.dimension + 3;
  outcome.rowsPerChain = plan.draws;
  outcome.rows.assign(static_cast<size_t>(plan.chainCount) * plan.draws * columns, 0.0);
  outcome.acceptance.assign(plan.chainCount, 0.0);
  outcome.tuningIterations.assign(plan.chainCount, 0);
  std::vector<int32_t> statuses(plan.chainCount, 0);
  std::vector<std::string> messages(plan.chainCount);
  // Worker w runs chains w, w + W, ... and evaluates on the procedure's run state w + 1.
  // A chain that cannot get its memory ends with a status; nothing is thrown out of a thread.
  auto work = [&](int32_t worker, int32_t workers) {
    for (int32_t c = worker; c < plan.chainCount; c += workers) {
      try {
        Chain chain(plan, target, c, worker + 1);
        statuses[c] =
            chain.run(outcome.rows.data() + static_cast<int64_t>(c) * plan.draws * columns,
                      &outcome.acceptance[c], &outcome.tuningIterations[c], messages[c]);
      } catch (...) {
        statuses[c] = 1016;
        messages[c] = "The sampler ran out of memory.";
      }
    }
  };
  const int32_t workers = std::clamp(plan.workerCount, 1, std::max(1, plan.chainCount));
  // A worker whose thread cannot be started runs on the calling thread: each worker keeps its
  // chains and its thread number, so the draws stay the same.
  std::vector<std::thread> threads;
  std::vector<int32_t> onCaller;
  for (int32_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(work, w, workers);
    } catch (...) {
      onCaller.push_back(w);
    }
  }
  work(0, workers);
  for (int32_t w : onCaller) work(w, workers);
  for (std::thread& t : threads) t.join();
  for (int32_t c = 0; c < plan.chainCount; ++c)
    if (statuses[c] != 0) {
      outcome.status = statuses[c];
      outcome.message = messages[c];
      break;
    }
  return outcome;
}

}  // namespace host::sampler
