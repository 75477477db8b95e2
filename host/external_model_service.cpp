// The external-model engine `vxlattice`. The forecasts are returned as given; the error models
// give their standard errors from the errors e_t = actual - predicted over the fit span (the
// n positions before dataEnd where both are present):
//   NONE           the standard errors (and limits) handed in, else none.
//   WHITENOISE     independent errors: se_h = sigma for every horizon, sigma^2 = sum e^2 / n.
//   ERRORAUTO      AR(1) errors e_t = rho e_t-1 + a_t (rho by least squares without intercept,
//                  sigma_a^2 = sum (e_t - rho e_t-1)^2 / (n - 1)): the h-step prediction-error
//                  variance of the AR(1) process, se_h^2 = sigma_a^2 sum_{j<h} rho^(2j).
//   AUTOCORRELATED the same AR(1) errors, their stationary standard deviation at every horizon,
//                  se_h^2 = sigma_a^2 / (1 - rho^2) (the ERRORAUTO form when |rho| >= 1).
//   PERFECTAUTO    perfectly autocorrelated (random-walk) errors, rho = 1: se_h = sigma_d
//                  sqrt(h), sigma_d^2 = sum (e_t - e_t-1)^2 / (n - 1).
// h counts the positions after dataEnd (h = 1 at dataEnd); within the fit span the models give
// their one-step value. Limits are predicted -/+ z_(1 - alpha/2) se.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "host/host_impl.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "tidemark/host/external_model_abi.h"

namespace host {
namespace {

struct ServiceObject {
  ExternalModelService table;
};

bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

double at(const double* series, int64_t t) { return series != nullptr ? series[t] : kRtMissing; }

int32_t forecast(ExternalModelService*, const ExternalRequest* request, ExternalResult* result) {
  return guardedWord<int32_t>(kExternalBadArgument, [&]() -> int32_t {
    if (request == nullptr || result == nullptr || request->predicted == nullptr ||
        request->length < 0 || request->method < kExternalErrorNone ||
        request->method > kExternalErrorPerfectAuto)
      return kExternalBadArgument;
    const ExternalRequest& r = *request;
    const int64_t dataEnd = std::clamp<int64_t>(r.dataEnd, 0, r.length);
    bool any = false;
    for (int64_t t = 0; t < r.length && !any; ++t) any = present(r.predicted[t]);
    if (!any) return kExternalNoPredictions;
    // The errors of the fit span, in order (a gap breaks no pair: pairs are of neighbours).
    std::vector<double> errors(static_cast<size_t>(r.length), kRtMissing);
    std::vector<double> e;
    for (int64_t t = 0; t < dataEnd; ++t)
      if (r.actual != nullptr && present(r.actual[t]) && present(r.predicted[t])) {
        errors[static_cast<size_t>(t)] = r.actual[t] - r.predicted[t];
        e.push_back(errors[static_cast<size_t>(t)]);
      }
    const auto n = static_cast<double>(e.size());
    double sigma = kRtMissing, rho = kRtMissing;
    double rhoStdErr = kRtMissing, rhoTValue = kRtMissing, rhoPValue = kRtMissing;
    // The standard error at step h (h >= 1) of the model.
    auto stepError = [&](int64_t h) -> double {
      switch (r.method) {
        case kExternalErrorWhiteNoise:
          return sigma;
        case kExternalErrorAuto:
        case kExternalErrorAutocorrelated: {
          if (r.method == kExternalErrorAutocorrelated && std::abs(rho) < 1)
            return sigma / std::sqrt(1 - rho * rho);
          double sum = 0, power = 1;
          for (int64_t j = 0; j < h; ++j, power *= rho * rho) sum += power;
          return sigma * std::sqrt(sum);
        }
        case kExternalErrorPerfectAuto:
          return sigma * std::sqrt(static_cast<double>(h));
        default:
          return kRtMissing;
      }
    };
    if (r.method == kExternalErrorWhiteNoise) {
      if (e.empty()) return kExternalNoPredictions;
      double ss = 0;
      for (double v : e) ss += v * v;
      sigma = std::sqrt(ss / n);
    } else if (r.method != kExternalErrorNone) {
      if (e.size() < 3) return kExternalNoPredictions;
      double sxy = 0, sxx = 0, sd = 0;
      for (size_t t = 1; t < e.size(); ++t) {
        sxy += e[t] * e[t - 1];
        sxx += e[t - 1] * e[t - 1];
        sd += (e[t] - e[t - 1]) * (e[t] - e[t - 1]);
      }
      if (r.method == kExternalErrorPerfectAuto) {
        rho = 1;
        sigma = std::sqrt(sd / (n - 1));
      } else {
        rho = sxx > 0 ? sxy / sxx : 0;
        double ss = 0;
        for (size_t t = 1; t < e.size(); ++t)
          ss += (e[t] - rho * e[t - 1]) * (e[t] - rho * e[t - 1]);
        sigma = std::sqrt(ss / (n - 1));
        // The regression of e_t on e_t-1 without intercept over the n - 1 pairs: the usual
        // standard error sqrt(s^2 / sum e_t-1^2) with s^2 = SSR / (n - 2).
        if (sxx > 0 && e.size() > 2) {
          rhoStdErr = std::sqrt(ss / (n - 2) / sxx);
          if (rhoStdErr > 0) {
            rhoTValue = rho / rhoStdErr;
            rhoPValue = esmTwoSidedTProb(rhoTValue * rhoTValue, static_cast<int32_t>(n - 2));
          }
        }
      }
    }
    const double alpha = r.alpha > 0 && r.alpha < 1 ? r.alpha : 0.05;
    const double z = esmNormalQuantile(1 - alpha / 2);
    for (int64_t t = 0; t < r.length; ++t) {
      const double f = r.predicted[t];
      double se = kRtMissing, lower = kRtMissing, upper = kRtMissing;
      if (r.method == kExternalErrorNone) {
        se = at(r.standardErrors, t);
        lower = at(r.lower, t);
        upper = at(r.upper, t);
        if (present(se) && present(f) && !present(lower)) lower = f - z * se;
        if (present(se) && present(f) && !present(upper)) upper = f + z * se;
      } else if (present(f)) {
        se = stepError(t < dataEnd ? 1 : t - dataEnd + 1);
        lower = f - z * se;
        upper = f + z * se;
      }
      if (result->predicted != nullptr) result->predicted[t] = present(f) ? f : kRtMissing;
      if (result->errors != nullptr) result->errors[t] = errors[static_cast<size_t>(t)];
      if (result->standardErrors != nullptr) result->standardErrors[t] = se;
      if (result->lower != nullptr) result->lower[t] = lower;
      if (result->upper != nullptr) result->upper[t] = upper;
    }
    result->sigma = sigma;
    result->rho = rho;
    result->rhoStdErr = rhoStdErr;
    result->rhoTValue = rhoTValue;
    result->rhoPValue = rhoPValue;
    return kExternalOk;
  });
}

void serviceRelease(ExternalModelService* table) { delete reinterpret_cast<ServiceObject*>(table); }

void* createExternalModelService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) ServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  ExternalModelService& t = service->table;
  fillSiblingHeader(t, "vxlattice", serviceRelease);
  t.forecast = forecast;
  return &service->table;
}

}  // namespace

void registerExternalModelService(HostImpl& host) {
  host.registerSibling("vxlattice", createExternalModelService);
}

}  // namespace host
