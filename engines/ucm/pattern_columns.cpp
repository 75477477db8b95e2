// Pattern columns of a UCM's diffuse start and the screen of collinear regression inputs; see
// pattern_columns.h.
#include "engines/ucm/pattern_columns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "statespace/damped_rotation.h"
#include "statespace/orthonormal_basis.h"
#include "statespace/pool_slices.h"
#include "statespace/season_block.h"

using ssn_detail::allocateZeroed;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// An input whose part outside the span of the columns before it has a sum of squares below
// this share of its own is a combination of them: a spread of 1e-6 of its size, far below any
// measured variation and far above the rounding of the projections.
constexpr double kCollinearShare = 1e-12;

bool deterministicCycle(const UvCycle& c) {
  return c.stationary == 0 && c.order == 1 && c.noest_rho != 0 && c.noest_period != 0 &&
         !rtIsMissing(c.rho) && !rtIsMissing(c.lambda);
}

}  // namespace

int32_t ucmPatternColumnCount(const uv_ucm& u) {
  int32_t p = u.levelPresent ? (u.slopePresent ? 2 : 1) : 0;
  for (int32_t i = 0; i < u.nseason; ++i) p += std::max(u.Season[i].slength - 1, 0);
  for (int32_t i = 0; i < u.ntrseason; ++i)
    p += static_cast<int32_t>(
        ssnTrigSeasonStates(u.TrSeason[i].slength, {u.TrSeason[i].nharm, u.TrSeason[i].harm}));
  for (int32_t i = 0; i < u.nbseason; ++i) p += std::max(u.BlockSeason[i].slength - 1, 0);
  for (int32_t i = 0; i < u.ncycle; ++i) p += deterministicCycle(u.Cycle[i]) ? 2 : 0;
  return p;
}

void ucmPatternColumns(const uv_ucm& u, int32_t t, int32_t n, double* d) {
  int32_t j = 0;
  if (u.levelPresent) d[j++] = 1.0;
  // Time centred and scaled: normal equations of small condition.
  if (u.levelPresent && u.slopePresent) d[j++] = (t - 0.5 * (n - 1)) / n;
  auto contrasts = [&](int32_t position, int32_t s) {
    for (int32_t q = 0; q + 1 < s; ++q)
      d[j++] = position == q ? 1.0 : (position == s - 1 ? -1.0 : 0.0);
  };
  for (int32_t i = 0; i < u.nseason; ++i) contrasts(t % u.Season[i].slength, u.Season[i].slength);
  for (int32_t i = 0; i < u.ntrseason; ++i) {
    const int32_t s = u.TrSeason[i].slength;
    for (int32_t h = 0; h < u.TrSeason[i].nharm; ++h) {
      const int32_t harmonic = u.TrSeason[i].harm[h];
      // Row t of the harmonic's columns: its rotation turned t times, by 2 pi j (t mod s) / s.
      const DampedRotation turn = ssnDampedRotation(1.0, kTwoPi * harmonic * (t % s) / s);
      d[j++] = turn.c;
      if (!ssnIsNyquistHarmonic(harmonic, s)) d[j++] = turn.s;
    }
  }
  // A block season's state moves on after the time whose position (offset + t, 1-based in its
  // block) ends a block: time t lies in block (offset - 1 + t) / size of the cycle.
  for (int32_t i = 0; i < u.nbseason; ++i) {
    const UvBlockSeason& b = u.BlockSeason[i];
    const int64_t block = (int64_t{b.offset} - 1 + t) / std::max(b.blocksize, 1);
    contrasts(static_cast<int32_t>(block % b.slength), b.slength);
  }
  for (int32_t i = 0; i < u.ncycle; ++i) {
    const UvCycle& c = u.Cycle[i];
    if (!deterministicCycle(c)) continue;
    // The cycle's rotation turned t times: damping rho^t, angle lambda t.
    const DampedRotation turn = ssnDampedRotation(std::pow(c.rho, t), c.lambda * t);
    d[j++] = turn.c;
    d[j++] = turn.s;
  }
}

int32_t ucmScreenCollinearInputs(const uv_ucm& u, const double* y, int32_t n, HostPool* pool,
                                 UcmRegressionDesign& d) {
  d.collinearInputCount = 0;
  d.fixedInputCollinear = nullptr;
  const int32_t inputs = d.fixedInputCount;
  const int32_t F = d.fixedColumns;
  if (inputs == 0 || F < inputs || d.fixedDesign == nullptr) return 0;
  d.fixedInputCollinear = allocateZeroed<int32_t>(pool, inputs);
  if (d.fixedInputCollinear == nullptr) return kUcmNoMemory;
  // The rows that say something about the inputs: y and every plain input observed.
  const int32_t rows = std::min(n, d.rows);
  auto usable = [&](int32_t t) {
    if (rtIsMissing(y[t]) || std::isnan(y[t])) return false;
    for (int32_t k = 0; k < inputs; ++k)
      if (rtIsMissing(d.fixedDesign[int64_t{t} * F + k])) return false;
    return true;
  };
  int32_t c = 0;
  for (int32_t t = 0; t < rows; ++t) c += usable(t) ? 1 : 0;
  if (c == 0) return 0;
  // Over the usable rows, the pattern columns and then the inputs, as columns of c values, all
  // gathered before any input's column is set to 0 (which would make rows where it is missing
  // look usable); each is kept when it is not a combination of the columns before it.
  const int32_t patterns = ucmPatternColumnCount(u);
  const int32_t count = patterns + inputs;
  double* columns = allocateZeroed<double>(pool, int64_t{c} * count);
  double* row = allocateZeroed<double>(pool, std::max(patterns, 1));
  bool* kept = allocateZeroed<bool>(pool, count);
  if (columns == nullptr || row == nullptr || kept == nullptr) return kUcmNoMemory;
  int32_t i = 0;
  for (int32_t t = 0; t < rows; ++t) {
    if (!usable(t)) continue;
    ucmPatternColumns(u, t, n, row);
    for (int32_t j = 0; j < patterns; ++j) columns[int64_t{j} * c + i] = row[j];
    for (int32_t k = 0; k < inputs; ++k)
      columns[int64_t{patterns + k} * c + i] = d.fixedDesign[int64_t{t} * F + k];
    ++i;
  }
  // Gram-Schmidt twice per column, for orthogonality to rounding.
  const SsnOrthonormalOptions options{.length = c,
                                      .vectorStride = c,
                                      .passes = 2,
                                      .rule = SsnDependenceRule::kSquaredShare,
                                      .tolerance = kCollinearShare,
                                      .normalisation = SsnNormalisation::kMultiplyByReciprocal};
  ssnOrthonormalBasis(options, count, columns, kept, nullptr);
  for (int32_t k = 0; k < inputs; ++k) {
    if (kept[patterns + k]) continue;
    d.fixedInputCollinear[k] = 1;
    ++d.collinearInputCount;
    for (int32_t t = 0; t < d.rows; ++t) d.fixedDesign[int64_t{t} * F + k] = 0.0;
  }
  return 0;
}
