// The error models of an external forecast: the estimates from the errors of the fit span and
// the standard error at each step ahead (see error_models.h for the formulas).
#include "engines/external/error_models.h"

#include <cmath>

#include "interval/probability.h"
#include "runtime/missing.h"

// Estimates an error model once over the fit span; extStepStandardError then turns that fit into a
// standard error for each horizon. The fit is reset to missing estimates first, so an early return
// leaves no old values. The normalised method stored in it selects the formula later.
int32_t extFitErrorModel(int32_t method, std::span<const double> e, ExtErrorFit* fit) {
  ExtErrorFit& f = *fit;
  f = ExtErrorFit{};
  f.method = method >= kExtErrorNone && method <= kExtErrorPerfectAuto ? method : kExtErrorNone;
  f.errorCount = static_cast<int64_t>(e.size());
  f.sigma = f.rho = f.rhoStdErr = f.rhoTValue = f.rhoPValue = kRtMissing;
  const auto n = static_cast<double>(e.size());
  switch (f.method) {
    case kExtErrorNone:
      return kExtErrorFitOk;
    case kExtErrorWhiteNoise: {
      if (e.empty()) return kExtErrorTooFewErrors;
      double ss = 0;
      for (double v : e) ss += v * v;
      f.sigma = std::sqrt(ss / n);
      return kExtErrorFitOk;
    }
    default:
      break;
  }
  if (e.size() < 3) return kExtErrorTooFewErrors;
  double sxy = 0, sxx = 0, sd = 0;
  // Errors 2, 1, 1 give sxy = 3 and sxx = 5, so rho = 0.6, SSR = 0.2, the standard error of rho is
  // 0.2 and t = 3.
  for (size_t t = 1; t < e.size(); ++t) {
    sxy += e[t] * e[t - 1];
    sxx += e[t - 1] * e[t - 1];
    sd += (e[t] - e[t - 1]) * (e[t] - e[t - 1]);
  }
  if (f.method == kExtErrorPerfectAuto) {
    f.rho = 1;
    f.sigma = std::sqrt(sd / (n - 1));
    return kExtErrorFitOk;
  }
  // When every error but the last is zero, rho is set to 0 and its inference stays missing.
  f.rho = sxx > 0 ? sxy / sxx : 0;
  f.estimatedParameters = 1;
  double ss = 0;
  for (size_t t = 1; t < e.size(); ++t) ss += (e[t] - f.rho * e[t - 1]) * (e[t] - f.rho * e[t - 1]);
  f.sigma = std::sqrt(ss / (n - 1));
  if (sxx > 0) {
    f.rhoStdErr = std::sqrt(ss / (n - 2) / sxx);
    // An exact fit has standard error 0; t and p then stay missing instead of dividing by zero.
    if (f.rhoStdErr > 0) {
      f.rhoTValue = f.rho / f.rhoStdErr;
      f.rhoPValue =
          ivlTwoSidedPValue(f.rhoTValue, IvlTestReference::kStudentT, static_cast<int32_t>(n - 2));
    }
  }
  return kExtErrorFitOk;
}

double extStepStandardError(const ExtErrorFit& f, int64_t h) {
  if (rtIsMissing(f.sigma)) return kRtMissing;
  switch (f.method) {
    case kExtErrorWhiteNoise:
      return f.sigma;
    case kExtErrorAuto:
    case kExtErrorAutocorrelated: {
      // At |rho| >= 1 the root's argument would be zero or negative, so the finite sum below takes
      // over.
      if (f.method == kExtErrorAutocorrelated && std::abs(f.rho) < 1)
        return f.sigma / std::sqrt(1 - f.rho * f.rho);
      double sum = 0, power = 1;
      // power holds rho^(2j): with rho = 0.5 and h = 3 the sum is 1 + 0.25 + 0.0625 = 1.3125.
      for (int64_t j = 0; j < h; ++j, power *= f.rho * f.rho) sum += power;
      return f.sigma * std::sqrt(sum);
    }
    case kExtErrorPerfectAuto:
      return f.sigma * std::sqrt(static_cast<double>(h));
    default:
      return kRtMissing;
  }
}
