// Mixed-radix in-place FFT after Singleton (1969): decimation in frequency through the factor
// table (radix 2 and 4 butterflies, radix 3 and 5, a general odd radix from tables of roots),
// rotation factors by a renormalised recurrence, then the reordering: pair swaps for the
// mirrored square factors and cycle following for the square-free middle. The real transform
// packs even and odd samples into one complex transform of half the length and untangles it.
#include "statespace/fft.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kCos72 = 0.3090169943749475;
constexpr double kSin72 = 0.9510565162951536;
constexpr double kSin120 = 0.8660254037844387;
// Room for factoring before the table size is checked: a 32-bit length has at most 31 factors.
constexpr int kScratchEntries = 32;

// A rotation (c, s) advanced by a fixed angle through the recurrence
// c <- c - (cd c + sd s), s <- s + (sd c - cd s), cd = 2 sin^2(angle/2), sd = sin(angle),
// each step renormalised by 0.5 / (c^2 + s^2) + 0.5 so that |(c, s)| does not drift.
struct Rotation {
  double c = 1.0;
  double s = 0.0;
  double cd;
  double sd;

  explicit Rotation(double angle) {
    const double half = std::sin(angle / 2.0);
    cd = 2.0 * half * half;
    sd = std::sin(angle);
  }
  void advance() {
    const double nextC = c - (cd * c + sd * s);
    const double nextS = s + (sd * c - cd * s);
    // 0.5 / q + 0.5 with q = 1 + d, |d| ~ 1e-16, is 1 - d/2 + d^2/2 - ...: taken as 1.5 - q/2,
    // the same to rounding, without a division on the recurrence's critical path.
    const double norm = 1.5 - 0.5 * (nextC * nextC + nextS * nextS);
    c = nextC * norm;
    s = nextS * norm;
  }
};

// Tables of cos and sin of the f-th roots of unity (sine signed by the transform's sign), built
// by repeated rotation and the symmetry cos(f-k) = cos(k), sin(f-k) = -sin(k).
void buildRoots(int32_t f, double signedTwoPi, double* cosines, double* sines) {
  const double c1 = std::cos(signedTwoPi / f);
  const double s1 = std::sin(signedTwoPi / f);
  cosines[0] = 1.0;
  sines[0] = 0.0;
  for (int32_t k = 1; k <= f / 2; ++k) {
    cosines[k] = cosines[k - 1] * c1 - sines[k - 1] * s1;
    sines[k] = sines[k - 1] * c1 + cosines[k - 1] * s1;
    cosines[f - k] = cosines[k];
    sines[f - k] = -sines[k];
  }
}

// Constants of the dedicated butterflies, with the sines signed by the transform's sign.
struct ButterflyConstants {
  int32_t sign;
  double s120, s72, c144, s144;
  const double* rootCos;  // general odd radix: roots of unity of the factor
  const double* rootSin;
};

// The f-point transform of (inRe, inIm) into (outRe, outIm). F is the factor when it is fixed at
// compile time (2, 3, 4, 5) and 0 for the general odd radix of factor f.
template <int F>
inline void butterfly(int32_t f, const ButterflyConstants& k, const double* inRe,
                      const double* inIm, double* outRe, double* outIm) {
  if constexpr (F == 2) {
    outRe[0] = inRe[0] + inRe[1];
    outIm[0] = inIm[0] + inIm[1];
    outRe[1] = inRe[0] - inRe[1];
    outIm[1] = inIm[0] - inIm[1];
  } else if constexpr (F == 3) {
    const double sumRe = inRe[1] + inRe[2];
    const double sumIm = inIm[1] + inIm[2];
    const double midRe = inRe[0] - 0.5 * sumRe;
    const double midIm = inIm[0] - 0.5 * sumIm;
    // i sin120 (a1 - a2)
    const double rotRe = -k.s120 * (inIm[1] - inIm[2]);
    const double rotIm = k.s120 * (inRe[1] - inRe[2]);
    outRe[0] = inRe[0] + sumRe;
    outIm[0] = inIm[0] + sumIm;
    outRe[1] = midRe + rotRe;
    outIm[1] = midIm + rotIm;
    outRe[2] = midRe - rotRe;
    outIm[2] = midIm - rotIm;
  } else if constexpr (F == 4) {
    const double sum02Re = inRe[0] + inRe[2];
    const double sum02Im = inIm[0] + inIm[2];
    const double dif02Re = inRe[0] - inRe[2];
    const double dif02Im = inIm[0] - inIm[2];
    const double sum13Re = inRe[1] + inRe[3];
    const double sum13Im = inIm[1] + inIm[3];
    // i sign (a1 - a3)
    const double rotRe = -k.sign * (inIm[1] - inIm[3]);
    const double rotIm = k.sign * (inRe[1] - inRe[3]);
    outRe[0] = sum02Re + sum13Re;
    outIm[0] = sum02Im + sum13Im;
    outRe[1] = dif02Re + rotRe;
    outIm[1] = dif02Im + rotIm;
    outRe[2] = sum02Re - sum13Re;
    outIm[2] = sum02Im - sum13Im;
    outRe[3] = dif02Re - rotRe;
    outIm[3] = dif02Im - rotIm;
  } else if constexpr (F == 5) {
    const double b1Re = inRe[1] + inRe[4];
    const double b1Im = inIm[1] + inIm[4];
    const double b2Re = inRe[2] + inRe[3];
    const double b2Im = inIm[2] + inIm[3];
    const double d1Re = inRe[1] - inRe[4];
    const double d1Im = inIm[1] - inIm[4];
    const double d2Re = inRe[2] - inRe[3];
    const double d2Im = inIm[2] - inIm[3];
    const double aRe = inRe[0] + kCos72 * b1Re + k.c144 * b2Re;
    const double aIm = inIm[0] + kCos72 * b1Im + k.c144 * b2Im;
    const double bRe = inRe[0] + k.c144 * b1Re + kCos72 * b2Re;
    const double bIm = inIm[0] + k.c144 * b1Im + kCos72 * b2Im;
    // i (s72 d1 + s144 d2) and i (s144 d1 - s72 d2)
    const double u = k.s72 * d1Re + k.s144 * d2Re;
    const double v = k.s72 * d1Im + k.s144 * d2Im;
    const double p = k.s144 * d1Re - k.s72 * d2Re;
    const double q = k.s144 * d1Im - k.s72 * d2Im;
    outRe[0] = inRe[0] + b1Re + b2Re;
    outIm[0] = inIm[0] + b1Im + b2Im;
    outRe[1] = aRe - v;
    outIm[1] = aIm + u;
    outRe[4] = aRe + v;
    outIm[4] = aIm - u;
    outRe[2] = bRe - q;
    outIm[2] = bIm + p;
    outRe[3] = bRe + q;
    outIm[3] = bIm - p;
  } else {
    // General odd radix: y_k = a_0 + sum over pairs (a_m + a_(f-m)) cos(mk) +
    // i (a_m - a_(f-m)) sin(mk), angles in units of 2 pi / f.
    double sumRe = inRe[0];
    double sumIm = inIm[0];
    for (int32_t m = 1; m < f; ++m) {
      sumRe += inRe[m];
      sumIm += inIm[m];
    }
    outRe[0] = sumRe;
    outIm[0] = sumIm;
    for (int32_t j = 1; j <= f / 2; ++j) {
      double evenRe = inRe[0];
      double evenIm = inIm[0];
      double oddRe = 0.0;
      double oddIm = 0.0;
      int32_t index = 0;
      for (int32_t m = 1; m <= f / 2; ++m) {
        index += j;
        if (index >= f) index -= f;
        evenRe += (inRe[m] + inRe[f - m]) * k.rootCos[index];
        evenIm += (inIm[m] + inIm[f - m]) * k.rootCos[index];
        oddRe += (inRe[m] - inRe[f - m]) * k.rootSin[index];
        oddIm += (inIm[m] - inIm[f - m]) * k.rootSin[index];
      }
      outRe[j] = evenRe - oddIm;
      outIm[j] = evenIm + oddRe;
      outRe[f - j] = evenRe + oddIm;
      outIm[f - j] = evenIm - oddRe;
    }
  }
}

// One decimation-in-frequency stage with factor f over blocks of `span` values: for every
// offset j below sub = span / f and every block, the f values at stride sub are replaced by
// their f-point transform, output k multiplied by w^(j k) (w the span-th root) unless `last`.
template <int F>
void transformStage(double* re, double* im, int32_t n, int32_t span, int32_t f,
                    const ButterflyConstants& constants, double signedTwoPi, bool last) {
  constexpr int kRoom = F == 0 ? kSsnFftMaxFactor : F;
  if constexpr (F != 0) f = F;
  const int32_t sub = span / f;
  double inRe[kRoom];
  double inIm[kRoom];
  double outRe[kRoom];
  double outIm[kRoom];

  // Block by block, offsets in increasing order, so that the f streams of a block are read
  // and written contiguously; the rotation recurrence restarts with every block (it gives the
  // same factors each time) instead of jumping between blocks at a power-of-two stride.
  const double angle = signedTwoPi / span;
  for (int32_t block = 0; block < n; block += span) {
    double* blockRe = re + block;
    double* blockIm = im + block;
    Rotation rotation(angle);
    for (int32_t j = 0; j < sub; ++j) {
      for (int32_t k = 0; k < f; ++k) {
        inRe[k] = blockRe[j + k * sub];
        inIm[k] = blockIm[j + k * sub];
      }
      butterfly<F>(f, constants, inRe, inIm, outRe, outIm);
      blockRe[j] = outRe[0];
      blockIm[j] = outIm[0];
      if (!last && j > 0) {
        // Output k takes the factor w^(j k), w^j being the rotation's current value.
        double twRe = rotation.c;
        double twIm = rotation.s;
        for (int32_t k = 1; k < f; ++k) {
          blockRe[j + k * sub] = outRe[k] * twRe - outIm[k] * twIm;
          blockIm[j + k * sub] = outRe[k] * twIm + outIm[k] * twRe;
          const double nextRe = twRe * rotation.c - twIm * rotation.s;
          twIm = twRe * rotation.s + twIm * rotation.c;
          twRe = nextRe;
        }
      } else {
        for (int32_t k = 1; k < f; ++k) {
          blockRe[j + k * sub] = outRe[k];
          blockIm[j + k * sub] = outIm[k];
        }
      }
      if (!last) rotation.advance();
    }
  }
}

// Runs the stage of the factor f through its dedicated butterfly or the general odd one.
void runStage(double* re, double* im, int32_t n, int32_t span, int32_t f, int32_t sign, bool last) {
  const double signedTwoPi = sign * kTwoPi;
  double rootCos[kSsnFftMaxFactor];
  double rootSin[kSsnFftMaxFactor];
  if (f > 5) buildRoots(f, signedTwoPi, rootCos, rootSin);
  const ButterflyConstants constants{sign,
                                     sign * kSin120,
                                     sign * kSin72,
                                     kCos72 * kCos72 - kSin72 * kSin72,
                                     sign * 2.0 * kCos72 * kSin72,
                                     rootCos,
                                     rootSin};
  switch (f) {
    case 2:
      return transformStage<2>(re, im, n, span, f, constants, signedTwoPi, last);
    case 3:
      return transformStage<3>(re, im, n, span, f, constants, signedTwoPi, last);
    case 4:
      return transformStage<4>(re, im, n, span, f, constants, signedTwoPi, last);
    case 5:
      return transformStage<5>(re, im, n, span, f, constants, signedTwoPi, last);
    default:
      return transformStage<0>(re, im, n, span, f, constants, signedTwoPi, last);
  }
}

// Counter over a number with digits c_0 .. c_(count-1) (c_0 least significant, radices
// r_0 .. r_(count-1)) that also keeps its digit reversal, the number with the same digits read
// with c_0 most significant: sum c_i prod_(l > i) r_l.
struct ReversingCounter {
  const int32_t* radices;
  int32_t count;
  int32_t digits[kScratchEntries] = {};
  int64_t weights[kScratchEntries] = {};  // weight of digit i in the reversed number
  int64_t reversed = 0;

  ReversingCounter(const int32_t* r, int32_t n) : radices(r), count(n) {
    int64_t weight = 1;
    for (int32_t i = count - 1; i >= 0; --i) {
      weights[i] = weight;
      weight *= radices[i];
    }
  }
  void increment() {
    for (int32_t i = 0; i < count; ++i) {
      ++digits[i];
      reversed += weights[i];
      if (digits[i] < radices[i]) return;
      digits[i] = 0;
      reversed -= weights[i] * radices[i];
    }
  }
};

// Brings the digit-reversed output of the stages into natural order. The stored position of
// X_k has k's digits (least significant first, radices f_0 .. f_(m-1)) read most significant
// first. Step one swaps the digits of the mirrored square factors pairwise; step two reverses
// the digits of the square-free middle by following the cycles of that permutation.
void reorder(double* re, double* im, const int32_t* factors, int32_t m, int32_t kt) {
  int64_t inner = 1;  // product of the square factors at one end
  for (int32_t i = 0; i < kt; ++i) inner *= factors[i];
  int64_t middle = 1;
  for (int32_t i = kt; i < m - kt; ++i) middle *= factors[i];
  const int64_t block = middle * inner;

  // Step one: position (high, mu, low) with high and low the outer digit groups; the partner
  // has high' = reversal of low and low' = reversal of high.
  if (kt > 0) {
    // h has slot kt-1 least significant (radices f_(kt-1) .. f_0 upwards, which is how the
    // mirrored factors stand at the end of the table); l has slot m-1 least significant, radices
    // f_0 .. f_(kt-1) upwards. Each counter's reversal is the other group's partner.
    ReversingCounter high(factors + m - kt, kt);
    for (int64_t h = 0; h < inner; ++h, high.increment()) {
      ReversingCounter low(factors, kt);
      for (int64_t l = 0; l < inner; ++l, low.increment()) {
        const int64_t partnerHigh = low.reversed;
        const int64_t partnerLow = high.reversed;
        for (int64_t mu = 0; mu < middle; ++mu) {
          const int64_t here = (h * middle + mu) * inner + l;
          const int64_t there = (partnerHigh * middle + mu) * inner + partnerLow;
          if (there > here) {
            const double r = re[here];
            re[here] = re[there];
            re[there] = r;
            const double i = im[here];
            im[here] = im[there];
            im[there] = i;
          }
        }
      }
    }
  }

  // Step two: mu (middle digits most significant first) moves to its reversal.
  const int32_t middleCount = m - 2 * kt;
  if (middleCount < 2) return;
  int32_t target[kSsnFftMaxSquareFreeProduct];
  {
    // mu counts with its last middle digit least significant: run the counter on the middle
    // factors in reverse so that its digit 0 is that last digit.
    int32_t reversedRadices[kScratchEntries];
    for (int32_t i = 0; i < middleCount; ++i) reversedRadices[i] = factors[m - kt - 1 - i];
    ReversingCounter counter(reversedRadices, middleCount);
    for (int64_t mu = 0; mu < middle; ++mu, counter.increment()) {
      target[mu] = static_cast<int32_t>(counter.reversed);
    }
  }
  bool done[kSsnFftMaxSquareFreeProduct] = {};
  for (int32_t start = 0; start < middle; ++start) {
    if (done[start]) continue;
    done[start] = true;
    if (target[start] == start) continue;
    for (int32_t t = target[start]; t != start; t = target[t]) done[t] = true;
    for (int64_t h = 0; h < inner; ++h) {
      for (int64_t l = 0; l < inner; ++l) {
        const int64_t offset = h * block + l;
        double carriedRe = re[offset + start * inner];
        double carriedIm = im[offset + start * inner];
        for (int32_t t = target[start];; t = target[t]) {
          const int64_t at = offset + t * inner;
          const double r = re[at];
          const double i = im[at];
          re[at] = carriedRe;
          im[at] = carriedIm;
          carriedRe = r;
          carriedIm = i;
          if (t == start) break;
        }
      }
    }
  }
}

}  // namespace

void ssnFftFactor(int32_t n, int32_t* table, int32_t* count, int32_t* squareCount,
                  int32_t* largestFactor, int32_t* squareFreeProduct) {
  const int32_t maxFactor = *largestFactor;
  const int32_t maxProduct = *squareFreeProduct;
  *count = 0;
  *squareCount = 0;
  *largestFactor = 0;
  *squareFreeProduct = 0;
  if (n < 1) return;

  int32_t entries[kScratchEntries];
  int32_t m = 0;
  int64_t rest = n;
  while (rest % 16 == 0) {
    entries[m++] = 4;
    rest /= 16;
  }
  // Odd square factors. Any i with i^2 dividing the rest is at most its square root, so the
  // search can stop there.
  for (int64_t i = 3; i * i <= rest; i += 2) {
    if (rest % (i * i) != 0) continue;
    if (i > maxFactor) return;
    while (rest % (i * i) == 0) {
      entries[m++] = static_cast<int32_t>(i);
      rest /= i * i;
    }
  }
  int32_t kt = 0;
  int64_t product = 1;
  if (rest < 4) {
    kt = m;
    if (rest != 1) entries[m++] = static_cast<int32_t>(rest);
  } else {
    if (rest % 4 == 0) {
      entries[m++] = 2;
      rest /= 4;
    }
    kt = m;
    // Square-free factors, each at most once. Past the limit any divisor left fails, so the
    // search stops at the limit and whatever remains must be a single admissible factor.
    for (int64_t f = 2; f <= maxFactor && f <= (rest % 2 == 1 ? rest / 3 : rest / 2);
         f = (f == 2 ? 3 : f + 2)) {
      if (rest % f != 0) continue;
      product *= f;
      if (product > maxProduct) return;
      entries[m++] = static_cast<int32_t>(f);
      rest /= f;
    }
    if (rest != 1) {
      if (rest > maxFactor) return;
      product *= rest;
      if (product > maxProduct) return;
      entries[m++] = static_cast<int32_t>(rest);
    }
  }
  if (m + kt > kSsnFftTableSize) return;
  for (int32_t i = kt - 1; i >= 0; --i) entries[m++] = entries[i];

  int32_t largest = 0;
  for (int32_t i = 0; i < m; ++i) {
    table[i] = entries[i];
    if (entries[i] > largest) largest = entries[i];
  }
  *count = m;
  *squareCount = kt;
  *largestFactor = largest;
  *squareFreeProduct = static_cast<int32_t>(product);
}

int32_t ssnFftComplex(double* re, double* im, int32_t n, int32_t sign) {
  if (re == nullptr || im == nullptr || (sign != 1 && sign != -1)) return kSsnFftBadArguments;
  if (n < 2) return kSsnFftBadLength;
  int32_t factors[kSsnFftTableSize];
  int32_t m = 0;
  int32_t kt = 0;
  int32_t largest = kSsnFftMaxFactor;
  int32_t product = kSsnFftMaxSquareFreeProduct;
  ssnFftFactor(n, factors, &m, &kt, &largest, &product);
  if (m == 0) return kSsnFftBadLength;

  int32_t span = n;
  for (int32_t stage = 0; stage < m; ++stage) {
    runStage(re, im, n, span, factors[stage], sign, stage == m - 1);
    span /= factors[stage];
  }
  reorder(re, im, factors, m, kt);
  return kSsnFftOk;
}

void ssnFftRealFinish(double* re, double* im, int32_t n) {
  if (re == nullptr || im == nullptr || n < 1) return;
  re[n] = re[0];
  im[n] = im[0];
  Rotation rotation(3.141592653589793 / n);
  for (int32_t j = 0; j <= n / 2; ++j) {
    const int32_t k = n - j;
    const double aa = re[j] + re[k];
    const double ab = re[j] - re[k];
    const double ba = im[j] + im[k];
    const double bb = im[j] - im[k];
    const double r = rotation.c * ba + rotation.s * ab;
    const double e = rotation.s * ba - rotation.c * ab;
    im[k] = e - bb;
    im[j] = e + bb;
    re[k] = aa - r;
    re[j] = aa + r;
    rotation.advance();
  }
}

int32_t ssnFftReal(double* data, double* work, int32_t n, int32_t sign) {
  if (data == nullptr || work == nullptr || (sign != 1 && sign != -1)) return kSsnFftBadArguments;
  for (int32_t i = 0; i < n; ++i) work[i] = 0.0;
  if (n < 2) return kSsnFftBadLength;

  const int32_t half = n / 2;
  int32_t factors[kSsnFftTableSize];
  int32_t m = 0;
  int32_t kt = 0;
  int32_t largest = kSsnFftMaxFactor;
  int32_t product = kSsnFftMaxSquareFreeProduct;
  ssnFftFactor(half, factors, &m, &kt, &largest, &product);

  if (n % 2 == 1 || m == 0) {
    // The whole sequence as a complex one with zero imaginary part: re = C_k, im = sign S_k.
    const int32_t status = ssnFftComplex(data, work, n, sign);
    if (status != kSsnFftOk) return status;
  } else {
    // Even samples as the real part, odd ones as the imaginary part of half the length.
    for (int32_t k = 0; k < half; ++k) work[k] = data[2 * k + 1];
    for (int32_t k = 1; k < half; ++k) data[k] = data[2 * k];
    const int32_t status = ssnFftComplex(data, work, half, 1);
    if (status != kSsnFftOk) return status;  // not reached: the half length was factored
    ssnFftRealFinish(data, work, half);
    const double sineScale = 0.5 * sign;
    for (int32_t k = 0; k <= half; ++k) {
      data[k] *= 0.5;
      work[k] *= sineScale;
    }
  }
  for (int32_t k = 1; k < n - half; ++k) data[half + k] = work[k];
  return kSsnFftOk;
}
