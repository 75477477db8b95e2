// The digamma and trigamma functions: recurrence into a range where a rational approximation
// holds, asymptotic series for large arguments, and the reflection formulas below 1/2.
#include <cmath>

#include "procs/limdep/numeric/extended_special_functions.h"
#include "runtime/missing.h"

namespace {
constexpr double kPi = 3.141592653589793;
// The positive zero of psi. Writing the approximation as t times a ratio, with t = x - root, makes
// the fitted part vanish there and keeps its relative accuracy close to the zero.
constexpr double kDigammaRoot = 1.4616321449683622;
constexpr double kTrigammaPoleValue = -1e35;
}  // namespace

int32_t ldvDigamma(double x, double* result) {
  double s = 0;
  if (x < 0.5) {
    // floor(0.5 - x) + x is the signed distance from x to its nearest integer: x = -2 gives 2 - 2
    // = 0, a pole, while x = -2.3 gives 2 - 2.3 = -0.3. The tolerance grows with |x| because the
    // spacing of doubles does.
    if (-x > 2147483647.0 || std::fabs(std::floor(0.5 - x) + x) < 1e-12 * std::fmax(1.0, -x)) {
      *result = kRtMissing;
      return 1;
    }
    // psi(x) = psi(1 - x) - pi cot(pi x)
    s = -kPi * std::cos(kPi * x) / std::sin(kPi * x);
    x = 1 - x;
  }
  if (x < 20) {
    // psi(x) = psi(x - 1) + 1 / (x - 1), so x drops before the division. From 3.5 this adds 1/2.5
    // and 1/1.5 and stops at 1.5.
    while (x > 2) {
      x -= 1;
      s += 1 / x;
    }
    // Here x is at least 0.5, so one step reaches the fitted range; 1 / x must be taken before x
    // moves.
    while (x < 1) {
      s -= 1 / x;
      x += 1;
    }
    const double t = x - kDigammaRoot;
    const double num =
        0.9676722454476212 +
        t * (1.204498326430075 +
             t * (0.5378360457327382 +
                  t * (0.10584618401804752 +
                       t * (0.008905175232167111 +
                            t * (0.0002457423193842438 + t * 4.6358835743887255e-7)))));
    const double den =
        1 + t * (1.7022927992025696 +
                 t * (1.067560678680108 +
                      t * (0.31252643484142645 +
                           t * (0.04399281485507783 +
                                t * (0.002693446899164847 + t * 5.07487259536148e-5)))));
    *result = s + t * num / den;
    return 0;
  }
  const double b = 1 / (x * x);
  const double series =
      b *
      (1.0 / 12 +
       b * (-1.0 / 120 +
            b * (1.0 / 252 +
                 b * (-1.0 / 240 + b * (1.0 / 132 + b * (-691.0 / 32760 +
                                                         b * (1.0 / 12 - 3617.0 / 8160 * b)))))));
  *result = s + std::log(x) - 0.5 / x - series;
  return 0;
}

namespace {

// psi'(a) for a >= 0.5.
double trigammaPositive(double a) {
  if (a > 1e35) return 1 / a;
  if (a > 25) {
    const double c = 1 / a;
    const double d = c * c;
    return c *
           (1 +
            c * (0.5 + c * (1.0 / 6 +
                            d * (-1.0 / 30 +
                                 d * (1.0 / 42 + d * (-1.0 / 30 +
                                                      d * (5.0 / 66 - 0.2531135531135531 * d)))))));
  }
  double s = 0;
  // psi'(a) = psi'(a + 1) + 1 / a^2: the term belongs to the a being left, so 0.5 first adds 4.
  while (a < 6) {
    s += 1 / (a * a);
    a += 1;
  }
  while (a >= 6) {
    a -= 1;
    s -= 1 / (a * a);
  }
  const double t = a - 6.5;
  const double p = 0.16628453574995825 +
                   t * (0.0993741848240434 +
                        t * (0.0223858766303939 +
                             t * (0.002253271559834363 +
                                  t * (8.552400851648394e-5 - t * 1.3926211662443963e-15))));
  const double q =
      1 +
      t * (0.7635231680342955 +
           t * (0.23383445541222814 + t * (0.035912632976248214 +
                                           t * (0.002766415611841837 + t * 8.552400846207363e-5))));
  return s + p / q;
}

}  // namespace

double ldvTrigamma(double x, int32_t* pole) {
  *pole = 0;
  if (x < 0.5) {
    // This sine is also the divisor of the reflection, so the pole test has to come before that
    // division.
    const double r = std::sin(kPi * x);
    if (std::fabs(r) < 1e-12) {
      *pole = 1;
      return kTrigammaPoleValue;
    }
    // psi'(x) = (pi / sin(pi x))^2 - psi'(1 - x)
    const double reflection = (kPi / r) * (kPi / r);
    // 1 - x exceeds 0.5, as trigammaPositive requires. For x = 0.25 this is 19.739 - psi'(0.75) =
    // 19.739 - 2.542 = 17.197.
    return reflection - trigammaPositive(1 - x);
  }
  return trigammaPositive(x);
}
