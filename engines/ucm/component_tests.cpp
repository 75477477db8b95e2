// Chi-square tests of final states; see component_tests.h.
#include "engines/ucm/component_tests.h"

#include <cmath>

#include "engines/arima/iterative_fit.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "statespace/season_block.h"
#include "statespace/shock_chi_square.h"

namespace {

ComponentTest untested() { return ComponentTest{kRtMissing, 0, kRtMissing}; }

// The clamp applies only to the value looked up; callers report the raw statistic. A state of 0
// with a usable variance therefore reports statistic 0 while its p-value is taken at
// kUcmChiSquareLow.
double upperTail(double statistic, int32_t df) {
  const double x = ucmClampChiSquare(statistic);
  if (rtIsMissing(x)) return kRtMissing;
  return armChiSquareProb(x, static_cast<double>(df));
}

}  // namespace

double ucmClampChiSquare(double x) {
  if (rtIsMissing(x)) return x;
  if (x < kUcmChiSquareLow) return kUcmChiSquareLow;
  if (x > kUcmChiSquareHigh) return kUcmChiSquareHigh;
  return x;
}

int64_t ucmChiSquareWorkSize(int32_t G) {
  // A non-positive G needs no scratch, which matches the vector test returning before it touches
  // `work`. The 64-bit g keeps the products from overflowing 32 bits; G = 2 gives 2 * 3 + 4 = 10
  // doubles.
  const int64_t g = G > 0 ? G : 0;
  // The inverse, the block's copy and the pivoted sweep's scratch (ssnBlockChiSquare by size).
  return 2 * (g * (g + 1) / 2) + 2 * g;
}

ComponentTest ucmScalarChiSquare(double x, double v, double floor) {
  // Writing the test as !(v > floor) also turns away a NaN variance, which v <= floor would let
  // through. With x = 3 and v = 4 the statistic is 2.25.
  if (rtIsMissing(x) || rtIsMissing(v) || !(v > floor)) return untested();
  const double statistic = x * x / v;
  return ComponentTest{statistic, 1, upperTail(statistic, 1)};
}

ComponentTest ucmVectorChiSquare(const double* state, const double* P, int32_t first, int32_t G,
                                 double* work, char* flags) {
  if (G <= 0) return untested();
  // x' P^- x over the block, P^- swept by pivot size; its rank is the degrees of freedom.
  double* inverse = work;
  // The packed inverse takes the first G(G+1)/2 doubles and the rest is scratch: for G = 2 the
  // split falls at 3, leaving 7 of the 10.
  double* blockWork = inverse + int64_t{G} * (G + 1) / 2;
  const ShockChiSquare test =
      ssnBlockChiSquare({state, P, first, G}, kUcmInverseTolerance, PivotOrder::BySize,
                        {inverse, nullptr, blockWork, flags});
  if (test.rank < 1) return untested();
  return ComponentTest{test.statistic, test.rank, upperTail(test.statistic, test.rank)};
}

int32_t ucmSeasonTests(const double* state, const double* P, int32_t first, int32_t s,
                       int32_t count, const int32_t* harmonics, int32_t* df, double* statistics,
                       double* pValues, double* work, char* flags) {
  const SeasonHarmonics list = ssnSeasonHarmonics(s, count, harmonics);
  const int32_t total = list.count;
  // `at` walks states while h walks harmonics, so the list order must match the state layout. For
  // s = 12 without a list, harmonics 1 to 5 take ten states and harmonic 6 the eleventh. The pairs
  // reuse the same scratch, which needs room only for G = 2.
  int32_t at = first;
  for (int32_t h = 0; h < total; ++h) {
    const int32_t j = list.at(h);
    ComponentTest t;
    if (ssnIsNyquistHarmonic(j, s)) {
      t = ucmScalarChiSquare(state[at], P[ivlPackedIndex(at, at)], kUcmHarmonicVarianceFloor);
      ++at;
    } else {
      t = ucmVectorChiSquare(state, P, at, 2, work, flags);
      at += 2;
    }
    // Results go by position in the list, not by harmonic number: a list of 1 and 3 fills slots 0
    // and 1.
    df[h] = t.degreesOfFreedom;
    statistics[h] = t.statistic;
    pValues[h] = t.pValue;
  }
  return total;
}

UcmCycleTest ucmCycleTest(const double* state, const double* P, int32_t first, bool hasLevel,
                          double level, double* work, char* flags) {
  UcmCycleTest out;
  // States 3 and 4 give amplitude 5; with a level of -50 that is 10 percent, since the level
  // enters by magnitude.
  out.amplitude = std::hypot(state[first], state[first + 1]);
  out.amplitudePercent = hasLevel && !rtIsMissing(level) && std::fabs(level) > 1e-37
                             ? out.amplitude / std::fabs(level) * 100.0
                             : kRtMissing;
  out.test = ucmVectorChiSquare(state, P, first, 2, work, flags);
  return out;
}
