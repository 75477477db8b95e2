// ARIMA models assembled by the forecast and component tests: a dependent part with its mean,
// error variance, differencing and AR and MA factors, and inputs with their scale, differencing
// and transfer-function factors. The builder owns every array the records point into; view()
// (re)builds the ArimaModel over them.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engines/arima/arima_model.h"
#include "runtime/missing.h"
#include "support/owned_factor.h"

namespace arima_test {

// One input of a model: its scale (the lag-0 numerator coefficient), its own differencing lags
// and delay, and its numerator and denominator factors (made by Model::factor).
struct InputSpec {
  double scale = 1.0;
  std::vector<LagFactor> num{};
  std::vector<LagFactor> den{};
  std::vector<int32_t> differencing{};
  int32_t delay = 0;
};

class Model {
 public:
  // A model around the mean mu (missing: no intercept) with the given error variance and the
  // dependent's differencing lags; no transform.
  explicit Model(double mu, double errorVariance = 1.0, std::vector<int32_t> differencing = {})
      : diffLags_(std::move(differencing)) {
    dependent.transform = {kArmTransformNone, kRtMissing, kArmInverseNone};
    dependent.mu = mu;
    dependent.noIntercept = rtIsMissing(mu) ? 1 : 0;
    dependent.errorVariance = errorVariance;
  }
  // Model(mu, {lags}) would read the lags as the error variance: name the variance too.
  Model(double mu, std::initializer_list<int32_t> differencing) = delete;
  Model(const Model&) = delete;  // the records point into the model's own arrays
  Model& operator=(const Model&) = delete;

  // A factor 1 - sum c_j B^l_j whose arrays the model keeps.
  LagFactor factor(std::vector<int32_t> lags, std::vector<double> coefficients) {
    store_.push_back({std::move(lags), std::move(coefficients)});
    return store_.back().view();
  }
  void addAr(std::vector<int32_t> lags, std::vector<double> c) { ar_.push_back(factor(lags, c)); }
  void addMa(std::vector<int32_t> lags, std::vector<double> c) { ma_.push_back(factor(lags, c)); }
  void addInput(InputSpec spec) { inputs_.push_back({std::move(spec), {0, 0, nullptr}}); }

  ArimaModel* view() {
    if (!diffLags_.empty()) {
      differencing_ = {0, static_cast<int32_t>(diffLags_.size()), diffLags_.data()};
      dependent.differencing = &differencing_;
    }
    dependent.arFactorCount = static_cast<int32_t>(ar_.size());
    dependent.arFactors = ar_.data();
    dependent.maFactorCount = static_cast<int32_t>(ma_.size());
    dependent.maFactors = ma_.data();
    parts_.clear();
    for (Input& in : inputs_) {
      ArimaInputPart part{};
      part.transform = {kArmTransformNone, kRtMissing, kArmInverseNone};
      part.scale = in.spec.scale;
      if (!in.spec.differencing.empty() || in.spec.delay != 0) {
        in.list = {in.spec.delay, static_cast<int32_t>(in.spec.differencing.size()),
                   in.spec.differencing.data()};
        part.differencing = &in.list;
      }
      part.numFactorCount = static_cast<int32_t>(in.spec.num.size());
      part.numFactors = in.spec.num.data();
      part.denFactorCount = static_cast<int32_t>(in.spec.den.size());
      part.denFactors = in.spec.den.data();
      parts_.push_back(part);
    }
    model_ = {&dependent, static_cast<int32_t>(parts_.size()), parts_.data(), nullptr};
    return &model_;
  }

  // Open to the tests that set a transform or read what a driver stored.
  ArimaDependentPart dependent{};

 private:
  struct Input {
    InputSpec spec;
    DifferenceList list;
  };
  std::deque<test_support::OwnedFactor> store_;  // a deque keeps the factors' arrays in place
  std::vector<LagFactor> ar_, ma_;
  std::vector<int32_t> diffLags_;
  DifferenceList differencing_{0, 0, nullptr};
  std::deque<Input> inputs_;  // each input's DifferenceList is pointed to by its part
  std::vector<ArimaInputPart> parts_;
  ArimaModel model_{};
};

}  // namespace arima_test
