// The spectral density at frequency zero of a chain, as the Geweke and Heidelberger-Welch
// diagnostics need it: the periodogram of at most 200 batch means, fitted by a gamma model
// whose log mean is linear in frequency, extrapolated to frequency zero. The gamma fit is by
// maximum likelihood over (intercept, slope, shape) with the small Newton minimiser.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "interval/probability.h"
#include "procs/limdep/bayes/mcmc_summary.h"
#include "procs/limdep/bayes/newton_minimiser.h"
#include "procs/limdep/numeric/extended_special_functions.h"
#include "runtime/numeric_limits.h"
#include "statespace/fft.h"

namespace limdep {
namespace {

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kFloor = 1e-10;        // ordinates below it are raised for the fit
constexpr double kExpLimit = kRtLogLargestDouble;
constexpr int32_t kMaxBatches = 200;

// The fit's data and the minimiser's arrays, handed to the callbacks as their context.
struct GammaFit {
  const double* x = nullptr;      // regressors
  const double* raw = nullptr;    // periodogram ordinates, raised to the floor
  const double* logI = nullptr;
  int32_t h = 0;
  double parameters[3] = {0, 0, 1};  // intercept a, slope c, shape nu
  double previous[3] = {0, 0, 0};
  bool started = false;
  double gradient[3] = {0, 0, 0};
  double hessian[6] = {0, 0, 0, 0, 0, 0};
  double saved[3] = {0, 0, 0}, solution[3] = {0, 0, 0};
  double work[32] = {};
  double ridge = 0;
};

double objective(void* context) {
  auto& f = *static_cast<GammaFit*>(context);
  const double a = f.parameters[0], c = f.parameters[1], nu = f.parameters[2];
  if (nu <= 0) return std::numeric_limits<double>::max();
  double sum = 0;
  for (int32_t j = 0; j < f.h; ++j) {
    const double eta = a + c * f.x[j];
    sum += eta - f.logI[j] + f.raw[j] * std::exp(-eta);
  }
  return f.h * (ivlLogGamma(nu) - nu * std::log(nu)) + nu * sum;
}

void derivatives(void* context) {
  auto& f = *static_cast<GammaFit*>(context);
  const double a = f.parameters[0], c = f.parameters[1], nu = f.parameters[2];
  double s1 = 0, sx = 0, sf = 0, sfx = 0, sfxx = 0, sl = 0;
  for (int32_t j = 0; j < f.h; ++j) {
    const double eta = a + c * f.x[j];
    const double fj = f.raw[j] * std::exp(-eta);
    s1 += 1 - fj;
    sx += f.x[j] * (1 - fj);
    sf += fj;
    sfx += fj * f.x[j];
    sfxx += fj * f.x[j] * f.x[j];
    sl += fj - f.logI[j] + eta;
  }
  double psi = 0;
  ldvDigamma(nu, &psi);
  int32_t pole = 0;
  const double psi1 = ldvTrigamma(nu, &pole);
  f.gradient[0] = nu * s1;
  f.gradient[1] = nu * sx;
  f.gradient[2] = f.h * (psi - 1 - std::log(nu)) + sl;
  f.hessian[0] = nu * sf;
  f.hessian[1] = nu * sfx;
  f.hessian[2] = nu * sfxx;
  f.hessian[3] = s1;
  f.hessian[4] = sx;
  f.hessian[5] = f.h * (psi1 - 1 / nu);
}

// Converged when each parameter moved by at most 1e-4, relative to its size from 2^-7 up.
int32_t converged(void* context) {
  auto& f = *static_cast<GammaFit*>(context);
  bool done = f.started;
  for (int i = 2; i >= 0; --i) {
    const double v = f.parameters[i], change = std::fabs(v - f.previous[i]);
    const double scale = std::fabs(v) >= 0.0078125 ? std::fabs(v) : 1.0;
    if (change > 1e-4 * scale) done = false;
    f.previous[i] = v;
  }
  f.started = true;
  return done ? 0 : 1;
}

}  // namespace

int32_t baySpectrumAtZero(const double* y, int32_t m, double* batch, double* periodogram,
                          double* result) {
  *result = kRtMissing;
  for (int32_t i = 0; i < m; ++i)
    if (!std::isfinite(y[i])) return kSpectrumNotFinite;
  if (m < 8) return kSpectrumTooShort;
  // Batch means of at most 200 batches (the values past the last full batch are dropped).
  int32_t b = 1, count = m;
  if (m > kMaxBatches) {
    b = (m + kMaxBatches - 1) / kMaxBatches;
    count = m / b;
  }
  for (int32_t k = 0; k < count; ++k) {
    double s = 0;
    for (int32_t t = 0; t < b; ++t) s += y[static_cast<int64_t>(k) * b + t];
    batch[k] = s / b;
  }
  // Periodogram ordinates I_j = |sum_t y_t exp(-2 pi i j t / N)|^2 / N, j = 1..N/2.
  const int32_t h = count / 2;
  std::vector<double> data(batch, batch + count), scratch(static_cast<size_t>(count));
  if (ssnFftReal(data.data(), scratch.data(), count, -1) == 0) {
    for (int32_t j = 1; j <= h; ++j) {
      const double re = data[static_cast<size_t>(j)];
      const double im = j < count - h ? data[static_cast<size_t>(h + j)] : 0.0;
      periodogram[j - 1] = (re * re + im * im) / count;
    }
  } else {
    for (int32_t j = 1; j <= h; ++j) {
      double re = 0, im = 0;
      const double w = 2 * M_PI * j / count;
      for (int32_t t = 0; t < count; ++t) {
        re += batch[t] * std::cos(w * t);
        im -= batch[t] * std::sin(w * t);
      }
      periodogram[j - 1] = (re * re + im * im) / count;
    }
  }
  double sumI = 0, sumI2 = 0;
  for (int32_t j = 0; j < h; ++j) {
    sumI += periodogram[j];
    sumI2 += periodogram[j] * periodogram[j];
  }
  if (sumI2 - sumI * sumI / h < 1e-20 * h) {
    *result = 0;
    return kSpectrumDone;
  }
  std::vector<double> x(static_cast<size_t>(h)), raw(static_cast<size_t>(h)),
      logI(static_cast<size_t>(h));
  for (int32_t j = 0; j < h; ++j) {
    x[j] = kSqrt3 * (4.0 * (j + 1) - count) / count;
    raw[j] = std::max(periodogram[j], kFloor);
    logI[j] = std::log(raw[j]);
  }
  GammaFit f;
  f.x = x.data();
  f.raw = raw.data();
  f.logI = logI.data();
  f.h = h;
  // Starting values: least squares of ln I on x, the shape from the gamma deviance.
  double sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (int32_t j = 0; j < h; ++j) {
    sx += x[j];
    sxx += x[j] * x[j];
    sy += logI[j];
    sxy += x[j] * logI[j];
  }
  const double det = h * sxx - sx * sx;
  if (det > 0) {
    const double c = (h * sxy - sx * sy) / det, a = (sy - c * sx) / h;
    double deviance = 0;
    for (int32_t j = 0; j < h; ++j) {
      const double ratio = raw[j] / std::exp(a + c * x[j]);
      deviance += 2 * (ratio - 1 - std::log(ratio));
    }
    f.parameters[0] = a;
    f.parameters[1] = c;
    f.parameters[2] = h / std::max(1e-4, deviance);
  }
  MinimizerState state;
  state.work = f.work;
  state.hessian = f.hessian;
  state.gradient = f.gradient;
  state.parameters = f.parameters;
  state.savedParameters = f.saved;
  state.solution = f.solution;
  MinimizerSettings settings;
  settings.parameterCount = 3;
  settings.iterationLimit = 50;
  settings.tolerance = 1e-6;
  settings.firstRidge = 0.0625;
  settings.ridgeGrowth = 16;
  settings.largestRidge = 4096;
  if (ldvMinimize(&f, state, settings, &f.ridge, objective, derivatives, converged) != 0)
    return kSpectrumFitFailed;
  const double logDensity = f.parameters[0] - kSqrt3 * f.parameters[1];
  const double density =
      logDensity >= kExpLimit ? std::numeric_limits<double>::max() : std::exp(logDensity);
  *result = b * density;
  return kSpectrumDone;
}

}  // namespace limdep
