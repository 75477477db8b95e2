// Residual diagnostics of the host's graph templates.
#include "host/output/residual_statistics.h"

#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "interval/serial_correlation.h"
#include "runtime/autocovariance.h"
#include "runtime/axis_ticks.h"
#include "runtime/missing.h"

namespace host {

// Computes the numbers behind residual diagnostics in functions that share no state. This one
// filters a column; normalityTests and histogram do not test for missing or infinite values, so
// they need its output. The result of sampleAutocorrelations feeds the standard errors, partial
// autocorrelations and Ljung-Box tests, which take their number of lags from its length.
std::vector<double> usableValues(const std::vector<double>& values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (double v : values)
    if (!rtIsMissing(v) && std::isfinite(v)) out.push_back(v);
  return out;
}

std::vector<double> sampleAutocorrelations(const std::vector<double>& x, int32_t m) {
  const int64_t n = static_cast<int64_t>(x.size());
  if (n < 2 || m < 1) return {};
  // The call below takes a mutable pointer, so it gets a copy and x stays as it is. Slot 0 of c is
  // for lag 0, hence m + 1 slots.
  std::vector<double> centred = x, c(static_cast<size_t>(m) + 1);
  std::vector<int64_t> pairs(static_cast<size_t>(m) + 1);
  double mean = 0;
  rtMeanVariance(centred.data(), n, m, &mean, c.data(), pairs.data());
  std::vector<double> r(static_cast<size_t>(m), 0.0);
  // The negated test also catches NaN. The result is m zeros here, but an empty vector for fewer
  // than two values.
  if (!(c[0] > 0)) return r;  // a constant series: no correlation to show
  ivlAutocorrelations(c.data(), m, r.data());
  for (double& v : r) {
    if (rtIsMissing(v)) v = 0.0;  // lags beyond the sample have no pairs
  }
  return r;
}

std::vector<double> bartlettStandardErrors(const std::vector<double>& r, int32_t n) {
  std::vector<double> se(r.size());
  ivlBartlettStandardErrors(r.data(), static_cast<int32_t>(r.size()), n, se.data());
  return se;
}

std::vector<double> partialAutocorrelations(const std::vector<double>& r) {
  const int32_t m = static_cast<int32_t>(r.size());
  std::vector<double> pacf(r.size()), work(2 * r.size());
  ivlPartialAutocorrelations(r.data(), m, pacf.data(), work.data());
  return pacf;
}

void ljungBox(const std::vector<double>& r, int32_t n, int32_t parameters,
              std::vector<double>& statistics, std::vector<double>& probabilities) {
  statistics.assign(r.size(), 0.0);
  probabilities.assign(r.size(), 0.0);
  ivlLjungBox(r.data(), static_cast<int32_t>(r.size()), n, parameters, statistics.data(),
              probabilities.data());
}

std::vector<double> normalScores(int32_t n) {
  std::vector<double> scores;
  // The positions lie strictly between 0 and 1, where the quantile is finite. For n = 5 the middle
  // one is 2.625 / 5.25 = 0.5, a score of 0.
  for (int32_t i = 1; i <= n; ++i) scores.push_back(esmNormalQuantile((i - 0.375) / (n + 0.25)));
  return scores;
}

NormalityTests normalityTests(const std::vector<double>& x) {
  NormalityTests t;
  t.n = static_cast<int32_t>(x.size());
  const double n = static_cast<double>(x.size());
  double mean = 0, m2 = 0, m3 = 0, m4 = 0;
  for (double v : x) mean += v / n;
  for (double v : x) {
    const double d = v - mean, d2 = d * d;
    m2 += d2 / n;
    m3 += d2 * d / n;
    m4 += d2 * d2 / n;
  }
  if (t.n < 3 || !(m2 > 0)) {
    t.mean = t.standardDeviation = t.skewness = t.kurtosis = t.jarqueBera = t.probability =
        kRtMissing;
    return t;
  }
  t.mean = mean;
  // m2 divides by n, so this rescales it to n - 1: for 1, 2, 3 it is 2/3 and the deviation is 1.
  t.standardDeviation = std::sqrt(m2 * n / (n - 1));
  t.skewness = m3 / std::pow(m2, 1.5);
  t.kurtosis = m4 / (m2 * m2);
  const double excess = t.kurtosis - 3;
  t.jarqueBera = n / 6 * (t.skewness * t.skewness + excess * excess / 4);
  t.probability = std::exp(-t.jarqueBera / 2);
  return t;
}

Histogram histogram(const std::vector<double>& x) {
  Histogram h;
  if (x.empty()) return h;
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  // 100 values give ceil(6.64 + 1) = 8 bins, asked for below as 9 ticks.
  const int32_t bins = std::max(3, static_cast<int32_t>(std::ceil(std::log2(x.size()) + 1)));
  double first = 0, step = 0;
  int32_t count = 0;
  const int32_t status =
      *lo < *hi ? rtAxisTicks(*lo, *hi, bins + 1, 0, 0.25, 0.5, &first, &step, &count) : 2;
  // Equal values arrive with status 2 and so land here: a sample of 5s gets one bin from 4.5 to
  // 5.5.
  if ((status != 0 && status != -1) || !(step > 0)) {
    const double width = *lo < *hi ? (*hi - *lo) / bins : 1.0;
    first = *lo < *hi ? *lo : *lo - 0.5;
    step = width;
    count = bins + 1;
  }
  // Round edges that cover every value.
  while (first > *lo) first -= step;
  // The last edge must exceed the maximum, since bins are open on the right; a maximum of 10 on an
  // edge gets one more bin.
  for (int32_t k = 0;; ++k) {
    h.edges.push_back(first + k * step);
    if (h.edges.back() > *hi) break;
  }
  h.percent.assign(h.edges.size() - 1, 0.0);
  for (double v : x) {
    size_t k = static_cast<size_t>(std::floor((v - first) / step));
    // Rounding in the division could give an index one past the last bin.
    k = std::min(k, h.percent.size() - 1);
    h.percent[k] += 100.0 / static_cast<double>(x.size());
  }
  return h;
}

}  // namespace host
