// Exact ARMA recursions: the fast and the masked filter against hand calculations for AR(1),
// against the MA(1) innovations algorithm in closed form, and against the prediction-error
// decomposition of the dense covariance matrix (python3, below) for mixed and sparse models with
// and without skipped positions; then white noise and runs without the optional outputs.
#include "engines/arima/exact_recursion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "runtime/missing.h"

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kUntouched = 42.0;

struct Sparse {
  std::vector<double> c;
  std::vector<int32_t> lags;
  int32_t degree() const { return lags.empty() ? 0 : lags.back(); }
  int32_t count() const { return static_cast<int32_t>(lags.size()); }
  LagFactor view() { return {count(), lags.data(), c.data()}; }
};

// Every output of the fast form, each array pre-filled so that a skipped write shows.
struct Fast {
  std::vector<double> innovations, forecasts, sdRatio, psi;
  ExactRecursionResult result;
};

struct Core {
  std::vector<double> standardized, ratio;  // the series positions, then the leads
  ExactRecursionResult result;
};

// The series, the model and a work array of the right size for one run; the request reads the
// polynomials' arrays, which the record keeps alive.
struct Input {
  Sparse ma, ar;
  std::vector<double> work;
  ExactRecursionInput input;
  Input(const std::vector<double>& w, Sparse maTerms, Sparse arTerms, int32_t h)
      : ma(std::move(maTerms)),
        ar(std::move(arTerms)),
        work(armExactRecursionWorkDoubles(ar.degree(), ma.degree())),
        input{.series = w.data(),
              .length = static_cast<int32_t>(w.size()),
              .ma = ma.view(),
              .ar = ar.view(),
              .lead = h,
              .work = work.data()} {}
};

Fast fast(const std::vector<double>& w, const Sparse& ma, const Sparse& ar, int32_t h) {
  const size_t n = w.size();
  Fast r{std::vector<double>(n, kUntouched),
         std::vector<double>(h, kUntouched),
         std::vector<double>(n, kUntouched),
         std::vector<double>(h, kUntouched),
         {}};
  Input in(w, ma, ar, h);
  r.result = armFastRecursion({.input = in.input,
                               .standardizedInnovationOut = r.innovations.data(),
                               .forecastOut = r.forecasts.data(),
                               .predictionStdDevRatio = r.sdRatio.data(),
                               .psiWeightOut = r.psi.data()});
  EXPECT_EQ(r.result.status, ArmaRecursionStatus::kOk);
  return r;
}

Core core(const std::vector<double>& w, const std::vector<uint8_t>& mask, const Sparse& ma,
          const Sparse& ar, int32_t h) {
  Core r{std::vector<double>(w.size() + h, kUntouched),
         std::vector<double>(w.size() + h, kUntouched),
         {}};
  Input in(w, ma, ar, h);
  r.result = armCoreRecursion({.input = in.input,
                               .mask = mask.empty() ? nullptr : mask.data(),
                               .standardizedOut = r.standardized.data(),
                               .predictionVarianceRatio = r.ratio.data()});
  EXPECT_EQ(r.result.status, ArmaRecursionStatus::kOk);
  return r;
}

const Sparse kNone{};
const Sparse kAr05{{0.5}, {1}};
const std::vector<double> kShortSeries = {0.8, -0.3, 1.1, 0.4, -0.9, -1.5, 0.2, 0.7, 1.3, -0.6};

TEST(ExactRecursion, AutoregressionOfOrderOneByHand) {
  // phi = 0.5: gamma_0 = 4/3, so F_0 = 4/3 and e_0 = w_0 sqrt(0.75); from t = 1 on F = 1 and
  // e_t = w_t - 0.5 w_(t-1) = 1.5, -2, 1. sse = 0.75 + 2.25 + 4 + 1 = 8. Forecasts 0.5^j w_3:
  // 0.25, 0.125, 0.0625 with psi weights 1, 0.5, 0.25 and variance ratios 1, 1.25, 1.3125.
  const std::vector<double> w = {1.0, 2.0, -1.0, 0.5};
  const double loglik = -0.5 * (4.0 * std::log(2.0) + std::log(4.0 / 3.0));
  const Fast f = fast(w, kNone, kAr05, 3);
  const Core c = core(w, {}, kNone, kAr05, 3);
  const double e[] = {std::sqrt(0.75), 1.5, -2.0, 1.0};
  for (int t = 0; t < 4; ++t) {
    EXPECT_NEAR(f.innovations[t], e[t], 1e-15) << t;
    EXPECT_NEAR(c.standardized[t], e[t], 1e-15) << t;
  }
  EXPECT_NEAR(f.sdRatio[0], std::sqrt(4.0 / 3.0), 1e-15);
  EXPECT_NEAR(c.ratio[0], 4.0 / 3.0, 1e-15);
  for (int t = 1; t < 4; ++t) {
    EXPECT_EQ(f.sdRatio[t], 1.0);
    EXPECT_NEAR(c.ratio[t], 1.0, 1e-15);
  }
  for (const ExactRecursionResult* r : {&f.result, &c.result}) {
    EXPECT_NEAR(r->sse, 8.0, 1e-14);
    EXPECT_NEAR(r->sumLogF, std::log(4.0 / 3.0), 1e-15);
    EXPECT_NEAR(r->loglik, loglik, 1e-14);
  }
  const double forecast[] = {0.25, 0.125, 0.0625};
  const double psi[] = {1.0, 0.5, 0.25};
  const double ratio[] = {1.0, 1.25, 1.3125};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(f.forecasts[j], forecast[j], 1e-15);
    EXPECT_NEAR(f.psi[j], psi[j], 1e-15);
    EXPECT_NEAR(c.standardized[4 + j], forecast[j] / std::sqrt(ratio[j]), 1e-15);
    EXPECT_NEAR(c.ratio[4 + j], ratio[j], 1e-15);
  }
}

TEST(ExactRecursion, SkippedPositionsOfAnAutoregressionByHand) {
  // phi = 0.5, w = (1, 2, w_2, 1.5, 3) with position 2 not observed. F = 4/3, 1; at 2 the
  // prediction 0.5 w_1 = 1 with F = 1 (out = 1); at 3 a two-step prediction 0.25 w_1 = 0.5 with
  // F = 1 + 0.25, e = (1.5 - 0.5) / sqrt(1.25); at 4 F = 1, e = 3 - 0.75 = 2.25. Four observed
  // positions: sse = 0.75 + 2.25 + 0.8 + 5.0625 = 8.8625, sumLogF = ln(4/3) + ln(1.25).
  // Forecasts 1.5 and 0.75 with ratios 1 and 1.25.
  const double sse = 8.8625;
  const double sumLogF = std::log(4.0 / 3.0) + std::log(1.25);
  const double expected[] = {std::sqrt(0.75),       1.5, 1.0, 1.0 / std::sqrt(1.25), 2.25, 1.5,
                             0.75 / std::sqrt(1.25)};
  const double ratios[] = {4.0 / 3.0, 1.0, 1.0, 1.25, 1.0, 1.0, 1.25};
  // The same through the mask, and through a missing value at a position the mask leaves open.
  const Core masked = core({1.0, 2.0, 9.0, 1.5, 3.0}, {1, 1, 0, 1, 1}, kNone, kAr05, 2);
  const Core missing = core({1.0, 2.0, kRtMissing, 1.5, 3.0}, {}, kNone, kAr05, 2);
  for (const Core* r : {&masked, &missing}) {
    for (int t = 0; t < 7; ++t) {
      EXPECT_NEAR(r->standardized[t], expected[t], 1e-15) << t;
      EXPECT_NEAR(r->ratio[t], ratios[t], 1e-15) << t;
    }
    EXPECT_NEAR(r->result.sse, sse, 1e-14);
    EXPECT_NEAR(r->result.sumLogF, sumLogF, 1e-15);
    EXPECT_NEAR(r->result.loglik, -0.5 * (4.0 * std::log(sse / 4.0) + sumLogF), 1e-14);
  }
}

// Reference values: python3, autocovariances gamma_h = sum psi_j psi_(j+h) over 6000 psi weights
// of theta(B)/phi(B); for each position t the prediction gamma_(t,S) Gamma_S^-1 w_S from the
// observed positions S before t and its variance gamma_0 - gamma_(t,S) Gamma_S^-1 gamma_(S,t)
// (dense Gaussian elimination); e_t = (w_t - prediction) / sqrt(F_t) at observed positions and
// prediction / sqrt(F_t) at skipped ones; sse and sumLogF over the observed positions;
// loglik = -(m ln(sse / m) + sumLogF) / 2. None of these F falls to 1.00001, so both filters
// are exact here.
struct DenseCase {
  Sparse ma, ar;
  std::vector<uint8_t> mask;
  std::vector<double> e, F, forecast;  // F over the 10 positions and the 3 leads
  double sse, sumLogF, loglik;
  std::vector<double> psi;  // of the leads, for the fast form
};

const DenseCase kDenseCases[] = {
    // x_t = 0.6 x_(t-1) + a_t + 0.8 a_(t-1); psi = 1, 1.4, 0.84
    {{{-0.8}, {1}},
     {{0.6}, {1}},
     {},
     {0.39691115068546695, -0.7700117917708159, 1.6247296659635198, -1.3689223150990701,
      -0.09763619901270564, -0.8678143606088005, 1.7606941555032547, -0.8063076586614191,
      1.5133197559863287, -2.5774743839777488},
     {4.062500000000003, 1.4824615384615432, 1.2082855956828622, 1.1103239016614288,
      1.0635916212896657, 1.0382652860465762, 1.0235872116682834, 1.0147479523929404,
      1.0093015112858597, 1.005898105924134, 1.0037526542392459, 2.9613509555261333,
      3.6660863439894094},
     {-2.415925388160917, -1.4495552328965444, -0.8697331397379275},
     18.710472838638577,
     2.2416524418259507,
     -4.25331781564743,
     {1.0, 1.4, 0.84}},
    // x_t = 0.5 x_(t-1) - 0.3 x_(t-2) + a_t + 0.3 a_(t-1) - 0.5 a_(t-4); psi = 1, 0.8, 0.1
    {{{-0.3, 0.5}, {1, 4}},
     {{0.5, -0.3}, {1, 2}},
     {},
     {0.544491127783818, -0.5761621890996005, 1.538201550590155, -0.3305183333069735,
      -0.5707620826937696, -0.9359006813806825, 1.5825282629512603, -0.4073771155428257,
      0.762837354708251, -1.6097782656980701},
     {2.1587301587301595, 1.562896533613446, 1.2252918166986198, 1.1994514283590731,
      1.172598215102155, 1.1255346873310144, 1.057917079264483, 1.0577758009233327,
      1.0553116184462192, 1.0453606660799355, 1.024266687961145, 1.6447968630604084,
      1.6553723170545434},
     {-1.8913915970358177, -0.6085308793414954, -0.07719576492119763},
     10.149077987482762,
     2.0892529527116914,
     -1.1186153248359436,
     {1.0, 0.8, 0.1}},
    // the first model with positions 3, 4 and 9 skipped: the ratios grow after each gap
    {{{-0.8}, {1}},
     {{0.6}, {1}},
     {1, 1, 1, 0, 0, 1, 1, 1, 1, 0},
     {0.39691115068546695, -0.7700117917708159, 1.6247296659635198, 1.7485301320333164,
      0.6382768632540029, -1.127706123519385, 1.2968848015413554, -0.2523778760176941,
      1.0107665979686125, 1.5019101679328022},
     {4.062500000000003, 1.4824615384615432, 1.2082855956828622, 1.1103239016614288,
      2.9997166045981185, 3.679897977655324, 1.4660821349162068, 1.2034623840249088,
      1.108201076746949, 1.0624874768406904, 2.9824954916626525, 3.6736983769985563,
      3.9225314157194817},
     {0.9288746652460652, 0.5573247991476388, 0.3343948794885836},
     7.429178105830818,
     3.9581243754550837,
     -2.18732998602818,
     {}},
};

TEST(ExactRecursion, MixedModelsMatchTheDenseDecomposition) {
  for (const DenseCase& d : kDenseCases) {
    const Core c = core(kShortSeries, d.mask, d.ma, d.ar, 3);
    for (int t = 0; t < 10; ++t) {
      EXPECT_NEAR(c.standardized[t], d.e[t], 1e-12) << t;
      EXPECT_NEAR(c.ratio[t], d.F[t], 1e-12) << t;
    }
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(c.ratio[10 + j], d.F[10 + j], 1e-12) << j;
      EXPECT_NEAR(c.standardized[10 + j], d.forecast[j] / std::sqrt(d.F[10 + j]), 1e-12) << j;
    }
    EXPECT_NEAR(c.result.sse, d.sse, 1e-12);
    EXPECT_NEAR(c.result.sumLogF, d.sumLogF, 1e-12);
    EXPECT_NEAR(c.result.loglik, d.loglik, 1e-12);
    if (!d.mask.empty()) continue;

    const Fast f = fast(kShortSeries, d.ma, d.ar, 3);
    for (int t = 0; t < 10; ++t) {
      EXPECT_NEAR(f.innovations[t], d.e[t], 1e-12) << t;
      EXPECT_NEAR(f.sdRatio[t], std::sqrt(d.F[t]), 1e-12) << t;
    }
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(f.forecasts[j], d.forecast[j], 1e-12) << j;
      EXPECT_NEAR(f.psi[j], d.psi[j], 1e-15) << j;
    }
    EXPECT_NEAR(f.result.sse, d.sse, 1e-12);
    EXPECT_NEAR(f.result.sumLogF, d.sumLogF, 1e-12);
    EXPECT_NEAR(f.result.loglik, d.loglik, 1e-12);
  }
}

TEST(ExactRecursion, SlowMovingAverageSwitchesWhereTheVarianceReachesTheSteadyRatio) {
  // w_t = e_t - 0.99 e_(t-1). Innovations algorithm in closed form (Brockwell and Davis):
  // F_t = (1 - theta^(2(t+2))) / (1 - theta^(2(t+1))), v_t = w_t + theta v_(t-1) / F_(t-1).
  // F_t first falls to 1.00001 at t = 377 (python3: 1.0000099833894562), so the fast form runs
  // the exact filter for t < 377 and the steady recursion after; the masked form freezes its
  // covariance at t = 377. After the switch the innovations stay within about 1e-5 relative.
  constexpr int kN = 500;
  constexpr double theta = 0.99;
  std::vector<double> w(kN);
  for (int t = 0; t < kN; ++t) w[t] = std::sin(0.7 * t) + 0.5 * std::cos(1.9 * t);
  std::vector<double> F(kN), e(kN);
  double v = 0.0, sse = 0.0, logBefore = 0.0;
  for (int t = 0; t < kN; ++t) {
    F[t] = (1.0 - std::pow(theta, 2.0 * (t + 2))) / (1.0 - std::pow(theta, 2.0 * (t + 1)));
    v = w[t] + (t > 0 ? theta * v / F[t - 1] : 0.0);
    e[t] = v / std::sqrt(F[t]);
    sse += e[t] * e[t];
    if (t < 377) logBefore += std::log(F[t]);
  }
  ASSERT_GT(F[376], 1.00001);
  ASSERT_LE(F[377], 1.00001);
  const Sparse ma{{theta}, {1}};
  const Fast f = fast(w, ma, kNone, 0);
  const Core c = core(w, {}, ma, kNone, 0);
  for (int t = 0; t < kN; ++t) {
    const double tolerance = t < 377 ? 1e-10 : 1e-4;
    EXPECT_NEAR(f.innovations[t], e[t], tolerance) << t;
    EXPECT_NEAR(c.standardized[t], e[t], tolerance) << t;
    if (t < 377) {
      EXPECT_NEAR(f.sdRatio[t], std::sqrt(F[t]), 1e-10) << t;
      EXPECT_NEAR(c.ratio[t], F[t], 1e-10) << t;
    } else {
      EXPECT_EQ(f.sdRatio[t], 1.0) << t;
      EXPECT_NEAR(c.ratio[t], F[377], 1e-10) << t;  // frozen
    }
  }
  EXPECT_NEAR(f.result.sumLogF, logBefore, 1e-9);
  EXPECT_NEAR(c.result.sumLogF, logBefore + (kN - 377) * std::log(F[377]), 1e-9);
  EXPECT_NEAR(f.result.sse, sse, 1e-3);
  EXPECT_NEAR(c.result.sse, sse, 1e-3);
}

TEST(ExactRecursion, LongSeriesInTheSteadyState) {
  // w_t = sin(0.7t) + 0.5 cos(1.9t), t < 120. Reference: python3, LDL' factor of the dense
  // autocovariance matrix of the observed positions (gamma from 6000 psi weights): F = D,
  // e = D^-1/2 L^-1 w. The filters switch (F <= 1.00001) at t = 6 and t = 53. The innovations
  // they give from there on are within 1e-4, and sse within 1e-5 relative (the masked form
  // divides every later squared innovation by its frozen F, at most 1.00001); the fast form drops
  // ln F_t (below 1e-5 and shrinking) while the masked form keeps adding the frozen ln F (at most
  // 1e-5) for each of the at most 114 later positions, so sumLogF and loglik are held to 1.2e-3.
  std::vector<double> w(120);
  for (int t = 0; t < 120; ++t) w[t] = std::sin(0.7 * t) + 0.5 * std::cos(1.9 * t);
  struct Case {
    Sparse ma, ar;
    double sse, sumLogF, loglik, e60, e119;
  };
  const Case cases[] = {
      // x_t = 0.6 x_(t-1) + a_t + 0.4 a_(t-1)
      {{{-0.4}, {1}},
       {{0.6}, {1}},
       43.707747584036646,
       1.0508632490067515,
       60.072550344016996,
       -0.5880773546928503,
       0.829851501761079},
      // x_t = 0.5 x_(t-1) + 0.3 x_(t-12) + a_t + 0.3 a_(t-1) - 0.5 a_(t-4): a state of 12
      {{{-0.3, 0.5}, {1, 4}},
       {{0.5, 0.3}, {1, 12}},
       62.46322006973466,
       3.465127117186566,
       37.44226673014246,
       0.031013345632869598,
       1.2884843614170172},
  };
  for (const Case& k : cases) {
    const Fast f = fast(w, k.ma, k.ar, 0);
    const Core c = core(w, {}, k.ma, k.ar, 0);
    for (const ExactRecursionResult* r : {&f.result, &c.result}) {
      EXPECT_NEAR(r->sse, k.sse, 1e-5 * k.sse);
      EXPECT_NEAR(r->sumLogF, k.sumLogF, 1.2e-3);
      EXPECT_NEAR(r->loglik, k.loglik, 1.2e-3);
    }
    for (const std::vector<double>* e : {&f.innovations, &c.standardized}) {
      EXPECT_NEAR((*e)[60], k.e60, 1e-4);
      EXPECT_NEAR((*e)[119], k.e119, 1e-4);
    }
    EXPECT_EQ(f.sdRatio[119], 1.0);
  }
  // The seasonal model with 80, 81 and 82 skipped, after its covariance froze: the prediction of
  // 83 is a four-step one, F = 1 + psi_1^2 + psi_2^2 + psi_3^2 = 1 + 0.64 + 0.16 + 0.04 (psi =
  // 1, 0.8, 0.4, 0.2 by hand); the dense factor of the 117 observed positions gives
  // sse 61.40423499904776, sumLogF 5.400094623671059, loglik 35.01461768186189,
  // e_83 1.257928226122793, F_84 1.3182608697170957, e_84 -0.5046461841982037.
  std::vector<uint8_t> mask(120, 1);
  mask[80] = mask[81] = mask[82] = 0;
  const Core c = core(w, mask, cases[1].ma, cases[1].ar, 0);
  EXPECT_NEAR(c.ratio[83], 1.84, 1e-4);
  EXPECT_NEAR(c.standardized[83], 1.257928226122793, 1e-4);
  EXPECT_NEAR(c.ratio[84], 1.3182608697170957, 1e-4);
  EXPECT_NEAR(c.standardized[84], -0.5046461841982037, 1e-4);
  EXPECT_NEAR(c.result.sse, 61.40423499904776, 1e-5 * 61.40423499904776);
  EXPECT_NEAR(c.result.sumLogF, 5.400094623671059, 1.2e-3);
  EXPECT_NEAR(c.result.loglik, 35.01461768186189, 1.2e-3);
}

TEST(ExactRecursion, WhiteNoise) {
  // No AR or MA terms: e = w, forecasts 0, every ratio 1, psi weights of 1/1 are 1, 0, ...;
  // sse = 1 + 4 + 4 = 9 over 3 values, loglik = -1.5 ln 3. With position 1 skipped: sse = 5
  // over 2 values, loglik = -ln 2.5.
  const std::vector<double> w = {1.0, -2.0, 2.0};
  const Fast f = fast(w, kNone, kNone, 2);
  EXPECT_EQ(f.innovations, w);
  EXPECT_EQ(f.forecasts, std::vector<double>(2, 0.0));
  EXPECT_EQ(f.sdRatio, std::vector<double>(3, 1.0));
  EXPECT_EQ(f.psi, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(f.result.sse, 9.0);
  EXPECT_EQ(f.result.sumLogF, 0.0);
  EXPECT_NEAR(f.result.loglik, -1.5 * std::log(3.0), 1e-15);
  const Core c = core(w, {1, 0, 1}, kNone, kNone, 2);
  EXPECT_EQ(c.standardized, (std::vector<double>{1.0, 0.0, 2.0, 0.0, 0.0}));
  EXPECT_EQ(c.ratio, std::vector<double>(5, 1.0));
  EXPECT_EQ(c.result.sse, 5.0);
  EXPECT_NEAR(c.result.loglik, -std::log(2.5), 1e-15);
  // A zero sum of squares gives the largest double: a result, not a failure.
  EXPECT_EQ(fast({0.0, 0.0}, kNone, kNone, 0).result.loglik, kLargest);
  EXPECT_EQ(core({0.0, 5.0}, {1, 0}, kNone, kAr05, 0).result.loglik, kLargest);
}

TEST(ExactRecursion, OptionalOutputsMayBeLeftOut) {
  // The objective asks for the innovations and the sums alone: the same run without the
  // variance outputs and without a lead gives the same values to the bit.
  const Sparse ma{{-0.8}, {1}};
  const std::vector<uint8_t> mask = {1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
  const Fast full = fast(kShortSeries, ma, kAr05, 2);
  const Core fullCore = core(kShortSeries, mask, ma, kAr05, 2);
  std::vector<double> e(10), standardized(10);
  Input in(kShortSeries, ma, kAr05, 0);
  const ExactRecursionResult bare =
      armFastRecursion({.input = in.input, .standardizedInnovationOut = e.data()});
  const ExactRecursionResult bareCore = armCoreRecursion(
      {.input = in.input, .mask = mask.data(), .standardizedOut = standardized.data()});
  EXPECT_EQ(e, full.innovations);
  EXPECT_EQ(standardized,
            std::vector<double>(fullCore.standardized.begin(), fullCore.standardized.begin() + 10));
  for (auto [got, want] : {std::pair{bare, full.result}, std::pair{bareCore, fullCore.result}}) {
    EXPECT_EQ(got.status, ArmaRecursionStatus::kOk);
    EXPECT_EQ(got.sse, want.sse);
    EXPECT_EQ(got.sumLogF, want.sumLogF);
    EXPECT_EQ(got.loglik, want.loglik);
  }
}

}  // namespace
