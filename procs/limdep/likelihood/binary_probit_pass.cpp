// The binary probit's pass over the observations. With the threshold at 0, category 0 (y below
// it) has -log L_i = -log Phi(z) and category 1 has -log Phi(-z), z = (0 - x'b) / sigma; the
// derivative of -log L_i by z is s = -lambda(z) or lambda(-z) with lambda = phi / Phi, and a
// regressor's score is -x s / sigma. The expressions, their order and the far-tail branches are
// those of the ordinal term, the linear predictor and the regressor scores, so that the pass
// gives the general path's sums bit for bit.
#include "procs/limdep/likelihood/binary_probit_pass.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "interval/probability.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {

namespace {

// An active regressor of the pass: its design column, its position in the gradient window, its
// coefficient, and the largest |x| whose product with the coefficient cannot overflow (the
// linear predictor is left at 0 beyond it, as the general predictor leaves it).
struct Regressor {
  int32_t column = 0;
  int32_t position = 0;
  double beta = 0;
  double limit = 0;
};

std::vector<Regressor> regressorsOf(const LdvLikelihoodContext& context,
                                    const EquationRecord& equation) {
  const int32_t offset = context.restrictedWindow ? context.parameterOffset : 0;
  std::vector<Regressor> out;
  out.reserve(static_cast<size_t>(equation.regressionParameters.count));
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (!ldvParameterActive(p)) continue;
    const double beta = ldvParameterValue(p);
    const double limit = std::fabs(beta) > 1 ? std::numeric_limits<double>::max() / std::fabs(beta)
                                             : std::numeric_limits<double>::infinity();
    out.push_back({p->designColumn, p->activeIndex - offset, beta, limit});
  }
  return out;
}

// The -log L_i of the observation with code 0 or 1 at z and the derivative s by z, as the
// ordinal term's normal branches give them, from ln Phi(c) and lambda(c) at c = z or -z (the
// ratio is taken between the two far-tail branches, and for NaN, which passes them). The codes
// come at random, so the category selects by the sign bit instead of a branch (negating a
// double flips its sign bit, NaN included); the far tails are rare.
double probitTerm(int32_t code, double z, double logCdf, double lambda, double* derivative) {
  const uint64_t other = uint64_t{code != 0} << 63, own = uint64_t{code == 0} << 63;
  const double c = std::bit_cast<double>(std::bit_cast<uint64_t>(z) ^ other);
  const double near = std::bit_cast<double>(std::bit_cast<uint64_t>(lambda) ^ own);
  *derivative = c > 20 ? 0.0 : c < -10000 ? z : near;
  return -logCdf;
}

// The observations of a block, gathered from the source: their rows, response codes and
// weights; the linear predictors, terms and derivatives of the block's pass over them.
constexpr int kBlock = 128;
static_assert(kBlock <= kIvlNormalGroup);

struct Block {
  const double* rows[kBlock];
  int32_t codes[kBlock];
  double weights[kBlock];
  double xb[kBlock];
  double terms[kBlock];
  double s[kBlock];
  int count = 0;
};

// Fills the block with up to kBlock observations the source has left (skipped ones passed
// over); false when none was left. A source that lays its observations at fixed strides hands
// them over as a run, without a call for each.
bool gather(LdvLikelihoodContext& context, int32_t column, Block& block) {
  block.count = 0;
  if (context.source.take != nullptr) {
    LdvObservationRun run;
    block.count = context.source.take(context, kBlock, run);
    // An empty run leaves its pointers null: no offset is taken from them.
    if (block.count <= 0) return false;
    const double* row = run.designRows;
    const int32_t* codes = run.responseCodes + column;
    // Without a weight or frequency in the rows every observation has the weight of 1 and 1.
    const bool weighted = run.weightIndex >= 0 || run.frequencyIndex >= 0;
    const double unweighted = ldvObservationWeightOf(context, 1.0, 1.0);
    for (int i = 0; i < block.count; ++i, row += run.rowStride, codes += run.codeStride) {
      block.rows[i] = row;
      block.codes[i] = *codes;
      if (!weighted) {
        block.weights[i] = unweighted;
        continue;
      }
      const double w = run.weightIndex >= 0 ? row[run.weightIndex] : 1.0;
      const double f = run.frequencyIndex >= 0 ? row[run.frequencyIndex] : 1.0;
      block.weights[i] = ldvObservationWeightOf(context, w, f);
    }
    return true;
  }
  while (block.count < kBlock && context.source.next(context) != 0) {
    if (context.skipObservation != 0) continue;
    const int i = block.count++;
    block.rows[i] = context.designRow;
    block.codes[i] = context.responseCodes[column];
    block.weights[i] = ldvObservationWeight(context);
  }
  return block.count > 0;
}

// Two doubles side by side: each lane's arithmetic is that of a double, in the same order (the
// build contracts no multiply and add into one), so a lane's sum is the scalar sum bit for bit.
typedef double Pair __attribute__((vector_size(16)));

// x'b of each observation of the block, the regressors added in their order as the general
// predictor adds them (0 where a product would overflow). Eight observations go side by side,
// two to a pair, so that their additions overlap: each observation's sum is still the same
// sequence of roundings. The overflow test is needed only where a coefficient exceeds 1 in
// magnitude (otherwise no finite |x| times it overflows).
template <bool kCheckOverflow>
void linearPredictorsOf(const std::vector<Regressor>& regressors, Block& block) {
  constexpr int kSide = 8;
  int i = 0;
  for (; i + kSide <= block.count; i += kSide) {
    const double* const* x = block.rows + i;
    Pair p[kSide / 2] = {};
    Pair over[kSide / 2] = {};
    for (const Regressor& r : regressors) {
      const Pair beta = {r.beta, r.beta};
      for (int k = 0; k < kSide / 2; ++k) {
        const Pair v = {x[2 * k][r.column], x[2 * k + 1][r.column]};
        if constexpr (kCheckOverflow) {
          const Pair limit = {r.limit, r.limit};
          const Pair magnitude = {std::fabs(v[0]), std::fabs(v[1])};
          over[k] = magnitude > limit ? Pair{1, 1} : over[k];
        }
        p[k] += beta * v;
      }
    }
    for (int k = 0; k < kSide / 2; ++k) {
      block.xb[i + 2 * k] = over[k][0] != 0 ? 0 : p[k][0];
      block.xb[i + 2 * k + 1] = over[k][1] != 0 ? 0 : p[k][1];
    }
  }
  for (; i < block.count; ++i) {
    double partial = 0;
    bool overflow = false;
    for (const Regressor& r : regressors) {
      const double v = block.rows[i][r.column];
      if constexpr (kCheckOverflow) overflow |= std::fabs(v) > r.limit;
      partial += r.beta * v;
    }
    block.xb[i] = overflow ? 0 : partial;
  }
}

void linearPredictors(const std::vector<Regressor>& regressors, bool checkOverflow, Block& block) {
  if (checkOverflow)
    linearPredictorsOf<true>(regressors, block);
  else
    linearPredictorsOf<false>(regressors, block);
}

// Where the source lays its rows one after another (the block's last two a positive stride of
// at most 4 KB apart), the bytes the rows after the block's last one would take: the pass asks
// the memory for them while it evaluates the block's normal terms, so that the next block's rows
// arrive meanwhile. A prefetch never faults, wherever the rows lie.
struct Following {
  uintptr_t start = 0, stride = 0;
};

Following followingRows(const Block& block) {
  if (block.count < 2) return {};
  const auto last = reinterpret_cast<uintptr_t>(block.rows[block.count - 1]);
  const auto before = reinterpret_cast<uintptr_t>(block.rows[block.count - 2]);
  if (last <= before || last - before > 4096) return {};
  return {last, last - before};
}

// Adds w_i (0 - x_i s_i / sigma) of the block's first `scored` observations to the gradient
// positions of 2P regressors from `first` on, two to a pair, and with kOdd to that of the one
// after them; with kObjective also w_i t_i (the terms) to *objective. Each sum takes the
// observations in their order, as the general pass adds them; the sums go side by side in one
// sweep, so that their additions overlap rather than each waiting on its own chain.
template <bool kUnitScale, int P, bool kAdjacent, bool kOdd, bool kObjective>
void addScorePairsOf(const Regressor* first, const Block& block, int scored, double sigma,
                     double* gradient, double* objective) {
  Pair g[P > 0 ? P : 1];
  for (int k = 0; k < P; ++k)
    g[k] = Pair{gradient[first[2 * k].position], gradient[first[2 * k + 1].position]};
  double odd = kOdd ? gradient[first[2 * P].position] : 0.0;
  double sum = kObjective ? *objective : 0.0;
  const Pair zero = {0, 0}, scale = {sigma, sigma};
  for (int i = 0; i < scored; ++i) {
    const double* x = block.rows[i];
    const Pair s = {block.s[i], block.s[i]}, w = {block.weights[i], block.weights[i]};
    for (int k = 0; k < P; ++k) {
      Pair v;
      if constexpr (kAdjacent)
        std::memcpy(&v, x + first[2 * k].column, sizeof v);
      else
        v = Pair{x[first[2 * k].column], x[first[2 * k + 1].column]};
      const Pair score = kUnitScale ? v * s : v * s / scale;
      g[k] += w * (zero - score);
    }
    if constexpr (kOdd) {
      const double v = x[first[2 * P].column];
      const double score = kUnitScale ? v * block.s[i] : v * block.s[i] / sigma;
      odd += block.weights[i] * (0.0 - score);
    }
    if constexpr (kObjective) sum += block.weights[i] * block.terms[i];
  }
  for (int k = 0; k < P; ++k) {
    gradient[first[2 * k].position] = g[k][0];
    gradient[first[2 * k + 1].position] = g[k][1];
  }
  if constexpr (kOdd) gradient[first[2 * P].position] = odd;
  if constexpr (kObjective) *objective = sum;
}

// Four doubles side by side, as the pairs: two pairs of the sweep in one vector where the
// processor has four lanes (in two pairs' instructions where it has two).
typedef double Quad __attribute__((vector_size(32)));

// addScorePairsOf where the 2P regressors' columns lie side by side in the row in the
// parameters' order: two pairs to a quad, a last pair alone; each lane's operations are the
// pair's, so that each sum is the same bits.
template <bool kUnitScale, int P, bool kOdd, bool kObjective>
void addScoreRunOf(const Regressor* first, const Block& block, int scored, double sigma,
                   double* gradient, double* objective) {
  constexpr int Q = P / 2;
  constexpr bool kLastPair = P % 2 == 1;
  Quad g[Q > 0 ? Q : 1];
  for (int q = 0; q < Q; ++q) {
    double start[4];
    for (int l = 0; l < 4; ++l) start[l] = gradient[first[4 * q + l].position];
    std::memcpy(&g[q], start, sizeof g[q]);
  }
  Pair h = {0, 0};
  if constexpr (kLastPair)
    h = Pair{gradient[first[4 * Q].position], gradient[first[4 * Q + 1].position]};
  double odd = kOdd ? gradient[first[2 * P].position] : 0.0;
  double sum = kObjective ? *objective : 0.0;
  const Quad zero4 = {0, 0, 0, 0}, scale4 = {sigma, sigma, sigma, sigma};
  const Pair zero2 = {0, 0}, scale2 = {sigma, sigma};
  const int32_t column = first[0].column;
  for (int i = 0; i < scored; ++i) {
    const double* x = block.rows[i] + column;
    const double si = block.s[i], wi = block.weights[i];
    const Quad s4 = {si, si, si, si}, w4 = {wi, wi, wi, wi};
    for (int q = 0; q < Q; ++q) {
      Quad v;
      std::memcpy(&v, x + 4 * q, sizeof v);
      const Quad score = kUnitScale ? v * s4 : v * s4 / scale4;
      g[q] += w4 * (zero4 - score);
    }
    if constexpr (kLastPair) {
      const Pair s2 = {si, si}, w2 = {wi, wi};
      Pair v;
      std::memcpy(&v, x + 4 * Q, sizeof v);
      const Pair score = kUnitScale ? v * s2 : v * s2 / scale2;
      h += w2 * (zero2 - score);
    }
    if constexpr (kOdd) {
      const double v = block.rows[i][first[2 * P].column];
      const double score = kUnitScale ? v * si : v * si / sigma;
      odd += wi * (0.0 - score);
    }
    if constexpr (kObjective) sum += wi * block.terms[i];
  }
  for (int q = 0; q < Q; ++q)
    for (int l = 0; l < 4; ++l) gradient[first[4 * q + l].position] = g[q][l];
  if constexpr (kLastPair) {
    gradient[first[4 * Q].position] = h[0];
    gradient[first[4 * Q + 1].position] = h[1];
  }
  if constexpr (kOdd) gradient[first[2 * P].position] = odd;
  if constexpr (kObjective) *objective = sum;
}

template <bool kUnitScale, int P>
void addScoreRunWith(const Regressor* first, const Block& block, int scored, double sigma,
                     double* gradient, bool odd, double* objective) {
  if (odd && objective != nullptr)
    addScoreRunOf<kUnitScale, P, true, true>(first, block, scored, sigma, gradient, objective);
  else if (odd)
    addScoreRunOf<kUnitScale, P, true, false>(first, block, scored, sigma, gradient, objective);
  else if (objective != nullptr)
    addScoreRunOf<kUnitScale, P, false, true>(first, block, scored, sigma, gradient, objective);
  else
    addScoreRunOf<kUnitScale, P, false, false>(first, block, scored, sigma, gradient, objective);
}

template <bool kUnitScale, int P, bool kAdjacent>
void addScorePairsWith(const Regressor* first, const Block& block, int scored, double sigma,
                       double* gradient, bool odd, double* objective) {
  if (odd && objective != nullptr)
    addScorePairsOf<kUnitScale, P, kAdjacent, true, true>(first, block, scored, sigma, gradient,
                                                          objective);
  else if (odd)
    addScorePairsOf<kUnitScale, P, kAdjacent, true, false>(first, block, scored, sigma, gradient,
                                                           objective);
  else if (objective != nullptr)
    addScorePairsOf<kUnitScale, P, kAdjacent, false, true>(first, block, scored, sigma, gradient,
                                                           objective);
  else
    addScorePairsOf<kUnitScale, P, kAdjacent, false, false>(first, block, scored, sigma, gradient,
                                                            objective);
}

template <bool kUnitScale, int P>
void addScorePairs(const Regressor* first, const Block& block, int scored, double sigma,
                   double* gradient, bool odd, double* objective) {
  // Where each pair's columns lie side by side in the row (the design's columns in the
  // parameters' order), a pair is read in one load; where all of them do, two pairs in one.
  bool adjacent = true, contiguous = P >= 2;
  for (int k = 0; k < P; ++k) adjacent &= first[2 * k + 1].column == first[2 * k].column + 1;
  for (int j = 1; j < 2 * P; ++j) contiguous &= first[j].column == first[0].column + j;
  if (contiguous)
    addScoreRunWith<kUnitScale, P>(first, block, scored, sigma, gradient, odd, objective);
  else if (adjacent)
    addScorePairsWith<kUnitScale, P, true>(first, block, scored, sigma, gradient, odd, objective);
  else
    addScorePairsWith<kUnitScale, P, false>(first, block, scored, sigma, gradient, odd, objective);
}

// The scores of every regressor: up to six pairs in one sweep over the block (twelve sums, in
// registers), the rest in a last sweep with an odd one beside them; the first sweep adds the
// terms to *objective too unless it is null.
template <bool kUnitScale>
void addScores(const std::vector<Regressor>& regressors, const Block& block, int scored,
               double sigma, double* gradient, double* objective) {
  const Regressor* r = regressors.data();
  size_t left = regressors.size();
  for (; left >= 12; left -= 12, r += 12, objective = nullptr)
    addScorePairs<kUnitScale, 6>(r, block, scored, sigma, gradient, false, objective);
  const bool odd = left % 2 == 1;
  switch (left / 2) {
    case 5:
      addScorePairs<kUnitScale, 5>(r, block, scored, sigma, gradient, odd, objective);
      break;
    case 4:
      addScorePairs<kUnitScale, 4>(r, block, scored, sigma, gradient, odd, objective);
      break;
    case 3:
      addScorePairs<kUnitScale, 3>(r, block, scored, sigma, gradient, odd, objective);
      break;
    case 2:
      addScorePairs<kUnitScale, 2>(r, block, scored, sigma, gradient, odd, objective);
      break;
    case 1:
      addScorePairs<kUnitScale, 1>(r, block, scored, sigma, gradient, odd, objective);
      break;
    default:
      if (odd || objective != nullptr)
        addScorePairs<kUnitScale, 0>(r, block, scored, sigma, gradient, odd, objective);
      break;
  }
}

template <bool kUnitScale>
void pass(LdvLikelihoodContext& context, const EquationRecord& equation, double sigma,
          double* objective, double* gradient, double* matrix) {
  const std::vector<Regressor> regressors = regressorsOf(context, equation);
  const bool checkOverflow = std::any_of(
      regressors.begin(), regressors.end(),
      [](const Regressor& r) { return r.limit != std::numeric_limits<double>::infinity(); });
  // The outer product takes each observation's scores as a whole (every position is a
  // regressor's, ldvBinaryProbitPassApplies makes sure of it).
  std::vector<double> scores(matrix != nullptr ? regressors.size() : 0);
  const bool derivatives = gradient != nullptr || matrix != nullptr;
  const ResponseRecord& response = *equation.response;
  const int32_t column = response.designPosition;
  double sum = *objective;
  Block block;
  context.source.first(context, response.kind);
  while (gather(context, column, block)) {
    linearPredictors(regressors, checkOverflow, block);
    const Following following = followingRows(block);
    // ln Phi(c) and lambda(c) of the block's observations, c = z or -z by the category (an
    // unknown category's at c = 0, its term the huge value), taken in runs of like values.
    // A far tail whose continued fraction fails leaves its ln Phi at 0, as the scalar call did.
    double z[kBlock], c[kBlock];
    double logCdf[kBlock] = {}, lambda[kBlock] = {};
    for (int i = 0; i < block.count; ++i) {
      const int32_t code = block.codes[i];
      // Division by a unit scale gives the dividend itself.
      z[i] = kUnitScale ? 0.0 - block.xb[i] : (0.0 - block.xb[i]) / sigma;
      c[i] = code == 0 ? z[i] : code == 1 ? -z[i] : 0.0;
    }
    // The next block's rows are asked of the memory meanwhile: the first half a part after each
    // chunk of the normal terms' runs, the second a line with each term, so that the requests
    // spread over the block's work rather than wait on one another.
    const void* next = following.stride != 0
                           ? reinterpret_cast<const void*>(following.start + following.stride)
                           : nullptr;
    const size_t ahead = following.stride * size_t(kBlock), firstPart = ahead / 2;
    ivlNormalLogCdfInverseMillsGrouped(c, block.count, logCdf, derivatives ? lambda : nullptr, next,
                                       firstPart);
    const char* line = next != nullptr ? static_cast<const char*>(next) + firstPart : nullptr;
    const char* const end = next != nullptr ? static_cast<const char*>(next) + ahead : nullptr;
    // The terms up to the first that passes kLdvHuge, where the pass stops.
    int count = block.count;
    bool stop = false, unknown = false;
    for (int i = 0; i < block.count; ++i) {
      if (line < end) {
        __builtin_prefetch(line);
        line += 64;
      }
      const int32_t code = block.codes[i];
      double term = kLdvHuge, s = 0;
      if (code == 0 || code == 1)
        term = derivatives ? probitTerm(code, z[i], logCdf[i], lambda[i], &s) : -logCdf[i];
      if (term > kLdvHuge) {
        count = i;
        stop = true;
        break;
      }
      unknown |= term == kLdvHuge;
      block.terms[i] = term;
      block.s[i] = s;
    }
    // The weighted terms' sum, in the observations' order: in the gradient's first sweep where
    // it takes every observation (no unknown category), otherwise on its own.
    const bool sumWithScores = gradient != nullptr && !unknown;
    if (!sumWithScores)
      for (int i = 0; i < count; ++i) sum += block.weights[i] * block.terms[i];
    if (derivatives) {
      // Observations of an unknown category add their huge term but no scores.
      int scored = unknown ? 0 : count;
      for (int i = 0; i < count && unknown; ++i) {
        if (block.terms[i] == kLdvHuge) continue;
        block.rows[scored] = block.rows[i];
        block.weights[scored] = block.weights[i];
        block.s[scored] = block.s[i];
        ++scored;
      }
      if (gradient != nullptr)
        addScores<kUnitScale>(regressors, block, scored, sigma, gradient,
                              sumWithScores ? &sum : nullptr);
      if (matrix != nullptr)
        for (int i = 0; i < scored; ++i) {
          for (const Regressor& r : regressors) {
            const double x = block.rows[i][r.column];
            const double score = kUnitScale ? x * block.s[i] : x * block.s[i] / sigma;
            scores[static_cast<size_t>(r.position)] = 0.0 - score;
          }
          ldvPackedRankOneUpdate(scores.data(), nullptr, static_cast<int32_t>(scores.size()), 0,
                                 block.weights[i], matrix, nullptr);
        }
    }
    if (stop) {
      *objective = kLdvHuge;
      return;
    }
  }
  *objective = sum;
}

// The pass built twice, every step inlined into each: for SSE2, every x86-64's, and for AVX2,
// taken where the processor has it. The pairs stay pairs and the quads take one vector; AVX2's
// three-operand forms spare the copies of registers, and the plain loops take four lanes.
// Without FMA in the target no multiply and add are contracted into one, so the sums are the
// same bits on every machine.
template <bool kUnitScale>
__attribute__((target("avx2"), flatten)) void passWithAvx2(LdvLikelihoodContext& context,
                                                           const EquationRecord& equation,
                                                           double sigma, double* objective,
                                                           double* gradient, double* matrix) {
  pass<kUnitScale>(context, equation, sigma, objective, gradient, matrix);
}

template <bool kUnitScale>
__attribute__((flatten)) void passWithSse2(LdvLikelihoodContext& context,
                                           const EquationRecord& equation, double sigma,
                                           double* objective, double* gradient, double* matrix) {
  pass<kUnitScale>(context, equation, sigma, objective, gradient, matrix);
}

template <bool kUnitScale>
void passOf(LdvLikelihoodContext& context, const EquationRecord& equation, double sigma,
            double* objective, double* gradient, double* matrix) {
  if (__builtin_cpu_supports("avx2"))
    passWithAvx2<kUnitScale>(context, equation, sigma, objective, gradient, matrix);
  else
    passWithSse2<kUnitScale>(context, equation, sigma, objective, gradient, matrix);
}

}  // namespace

bool ldvBinaryProbitPassApplies(const LdvLikelihoodContext& context, const EquationRecord& equation,
                                bool wantsGradient, bool wantsMatrix) {
  const ResponseRecord* response = equation.response;
  if (response == nullptr || response->kind != kResponseDiscrete || response->distribution != 1 ||
      response->levelCount != 2 || equation.firstLimitEstimated || equation.hasHetero ||
      equation.boxCoxParameters.count > 0 || context.logitEquationCount > 0 ||
      context.restrictBySelect)
    return false;
  const int32_t n = context.parameterCount;
  const int32_t offset = context.restrictedWindow ? context.parameterOffset : 0;
  const bool wantsScores = wantsGradient || wantsMatrix;
  std::vector<bool> filled(wantsScores ? static_cast<size_t>(n) : 0, false);
  int32_t count = 0;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (!ldvParameterActive(p)) continue;
    if (p->boxCoxTransformed && p->boxCoxParameter != nullptr) return false;
    if (!wantsScores) continue;
    const int32_t position = p->activeIndex - offset;
    if (position < 0 || position >= n || filled[static_cast<size_t>(position)]) return false;
    filled[static_cast<size_t>(position)] = true;
    ++count;
  }
  return !wantsScores || count == n;
}

void ldvBinaryProbitPass(LdvLikelihoodContext& context, const EquationRecord& equation,
                         double sigma, double* objective, double* gradient, double* matrix) {
  if (sigma == 1)
    passOf<true>(context, equation, sigma, objective, gradient, matrix);
  else
    passOf<false>(context, equation, sigma, objective, gradient, matrix);
}

}  // namespace limdep
