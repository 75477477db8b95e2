// Residual diagnostics of the host's graph templates.
#include "host/residual_statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "interval/probability.h"
#include "runtime/axis_ticks.h"
#include "runtime/missing.h"

namespace host {

// Missing and non-finite values are dropped and the rest close up in their order, so two
// neighbours in the result may have had a gap between them in the input.
std::vector<double> usableValues(const std::vector<double>& values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (double v : values)
    if (!rtIsMissing(v) && std::isfinite(v)) out.push_back(v);
  return out;
}

std::vector<double> sampleAutocorrelations(const std::vector<double>& x, int32_t m) {
  const size_t n = x.size();
  std::vector<double> r;
  if (n < 2 || m < 1) return r;
  const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(n);
  double c0 = 0;
  // Each lag is divided by the whole series' sum of squares, although lag k adds only n − k
  // products. For 1, 2, 3 the sum is 2, lag 1 gives 0 and lag 2 gives −1/2 = −0.5. A constant
  // series gives 0 at each lag, as does a lag of n or more, so the result still has m entries.
  for (double v : x) c0 += (v - mean) * (v - mean);
  for (int32_t k = 1; k <= m; ++k) {
    double ck = 0;
    for (size_t t = static_cast<size_t>(k); t < n; ++t) ck += (x[t] - mean) * (x[t - k] - mean);
    r.push_back(c0 > 0 ? ck / c0 : 0.0);
  }
  return r;
}

std::vector<double> bartlettStandardErrors(const std::vector<double>& r, int32_t n) {
  std::vector<double> se;
  double sum = 0;
  for (double rk : r) {
    // Pushed before rk joins the sum, because the error of a lag rests on the lags before it. With
    // n = 100 and r starting at 0.5 the errors start at 0.1 and sqrt(1.5 / 100) = 0.122.
    se.push_back(std::sqrt((1 + 2 * sum) / n));
    sum += rk * rk;
  }
  return se;
}

// Durbin-Levinson recursion: `previous` holds the k − 1 coefficients of the order before, and the
// last coefficient of order k is the partial autocorrelation. For r = 0.5, 0.25 the second is
// (0.25 − 0.5 · 0.5) / 0.75 = 0.
std::vector<double> partialAutocorrelations(const std::vector<double>& r) {
  const size_t m = r.size();
  std::vector<double> pacf, phi, previous;
  for (size_t k = 1; k <= m; ++k) {
    double num = r[k - 1], den = 1;
    for (size_t j = 1; j < k; ++j) {
      num -= previous[j - 1] * r[k - j - 1];
      den -= previous[j - 1] * r[j - 1];
    }
    const double kk = den != 0 ? num / den : 0.0;
    phi.assign(k, 0);
    // Reads `previous` from both ends, so the new coefficients need a vector of their own.
    for (size_t j = 1; j < k; ++j) phi[j - 1] = previous[j - 1] - kk * previous[k - j - 1];
    phi[k - 1] = kk;
    pacf.push_back(kk);
    previous = phi;
  }
  return pacf;
}

// Series for x < a + 1, continued fraction (modified Lentz) otherwise.
double chiSquareUpperTail(double x, double df) {
  // The negated comparisons also turn NaN arguments into a missing result.
  if (!(df > 0) || !(x >= 0)) return kRtMissing;
  const double a = df / 2, z = x / 2;
  // Returned before the logarithm of z is taken, which has no finite value at 0.
  if (z == 0) return 1.0;
  const double logFront = a * std::log(z) - z - ivlLogGamma(a);
  if (z < a + 1) {
    double term = 1 / a, sum = term;
    for (int n = 1; n < 1000; ++n) {
      term *= z / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
    }
    // The series gives the lower tail; rounding could take its complement slightly below 0.
    return std::max(0.0, 1 - std::exp(logFront) * sum);
  }
  const double tiny = 1e-300;
  double b = z + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-16) break;
  }
  return std::exp(logFront) * h;
}

void ljungBox(const std::vector<double>& r, int32_t n, int32_t parameters,
              std::vector<double>& statistics, std::vector<double>& probabilities) {
  statistics.clear();
  probabilities.clear();
  double sum = 0;
  for (size_t j = 1; j <= r.size(); ++j) {
    // Divides by n − j, so n must be greater than the number of lags.
    sum += r[j - 1] * r[j - 1] / (n - static_cast<double>(j));
    const double q = static_cast<double>(n) * (n + 2) * sum;
    statistics.push_back(q);
    // Fitted parameters use up degrees of freedom: with 2 parameters the first two probabilities
    // are missing and lag 3 is tested on 1.
    const double df = static_cast<double>(j) - parameters;
    probabilities.push_back(df > 0 ? chiSquareUpperTail(q, df) : kRtMissing);
  }
}

std::vector<double> normalScores(int32_t n) {
  std::vector<double> scores;
  // The offsets keep the argument strictly between 0 and 1; for n = 3 it is 0.192, 0.5 and 0.808.
  for (int32_t i = 1; i <= n; ++i) scores.push_back(esmNormalQuantile((i - 0.375) / (n + 0.25)));
  return scores;
}

Histogram histogram(const std::vector<double>& x) {
  Histogram h;
  if (x.empty()) return h;
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  // Sturges' rule with a floor of 3: 100 values give ceil(6.64 + 1) = 8 bins.
  const int32_t bins = std::max(3, static_cast<int32_t>(std::ceil(std::log2(x.size()) + 1)));
  double first = 0, step = 0;
  int32_t count = 0;
  const int32_t status =
      *lo < *hi ? rtAxisTicks(*lo, *hi, bins + 1, 0, 0.25, 0.5, &first, &step, &count) : 2;
  if ((status != 0 && status != -1) || !(step > 0)) {
    const double width = *lo < *hi ? (*hi - *lo) / bins : 1.0;
    // Equal values get one bin of width 1 around them: for 5 the edges are 4.5 and 5.5.
    first = *lo < *hi ? *lo : *lo - 0.5;
    step = width;
    count = bins + 1;
  }
  // Round edges that cover every value.
  while (first > *lo) first -= step;
  for (int32_t k = 0;; ++k) {
    h.edges.push_back(first + k * step);
    // Stops at the first edge strictly above the maximum, so the largest value lies inside the
    // last bin and there are at least two edges.
    if (h.edges.back() > *hi) break;
  }
  h.percent.assign(h.edges.size() - 1, 0.0);
  for (double v : x) {
    size_t k = static_cast<size_t>(std::floor((v - first) / step));
    // Guards against a quotient that rounds up past the last bin.
    k = std::min(k, h.percent.size() - 1);
    h.percent[k] += 100.0 / static_cast<double>(x.size());
  }
  return h;
}

}  // namespace host
