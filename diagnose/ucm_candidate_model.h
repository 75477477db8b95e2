// A candidate unobserved components model of the diagnosis as the UCMSpec reader would leave
// it: the components the diagnosis chose (each free, or with its variance fixed) and the
// regressors with their transforms, delays and differencing. The same record is fitted (through
// the engine's description of a spec record) and written as the UCMSpec document, so that a
// written model read back is the model that was fitted.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/missing.h"
#include "spec/ucm_spec.h"

// A component with a variance: absent, free (no starting value), or with its variance fixed
// at `value`.
struct UcmVarianceTerm {
  bool present = false;
  bool fixed = false;
  double value = kRtMissing;
};

// A cycle: its period is estimated (missing) or fixed; its damping factor is always estimated.
struct UcmCycleChoice {
  bool present = false;
  double period = kRtMissing;
  bool fixedPeriod = false;
  bool fixedVariance = false;
  double variance = kRtMissing;
};

inline constexpr int32_t kUcmDiagCycles = 2;

struct UcmComponentSet {
  UcmVarianceTerm irregular;
  UcmVarianceTerm level;
  UcmVarianceTerm slope;
  UcmVarianceTerm season;  // a trigonometric season of seasonLength
  int32_t seasonLength = 0;
  std::array<UcmCycleChoice, kUcmDiagCycles> cycles{};
  UcmVarianceTerm autoreg;  // its damping factor is always estimated
  bool depLag = false;      // one dependent lag of degree 1, estimated
  int32_t cycleCount() const;
};

// Whether two sets describe the same model: the same components, the same fixed terms and the
// same values, a missing value matching only a missing value of the same pattern.
bool dgUcmSameComponents(const UcmComponentSet& a, const UcmComponentSet& b);

// One regressor of the model: the transform, delay and differencing lags of its series.
struct UcmRegressorTerm {
  SpecTransform transform{};
  int32_t delay = 0;
  std::vector<int32_t> lags;
};

// The differencing lags of a regressor: simple order 1 with seasonal differencing [1, s], 1
// without [1], 2 [1, 1], 0 with seasonal [s], otherwise none.
std::vector<int32_t> dgUcmDifferenceLags(int32_t simpleOrder, bool seasonal, int32_t season);

// The record; it refers to its own storage, so it is neither copied nor moved.
class UcmCandidateModel {
 public:
  UcmCandidateModel() = default;
  UcmCandidateModel(const UcmCandidateModel&) = delete;
  UcmCandidateModel& operator=(const UcmCandidateModel&) = delete;

  void assign(const SpecTransform& dependent, const UcmComponentSet& set,
              std::span<const UcmRegressorTerm> regressors);

  const UcmModel& model() const { return model_; }
  // A spec record over the model (kind UCM), as the engine's description takes it.
  const UcmSpecRecord& record() const { return record_; }
  const UcmComponentSet& components() const { return set_; }
  int32_t regressorCount() const { return static_cast<int32_t>(differencing_.size()); }

 private:
  UcmComponentSet set_;
  UcmModel model_{};
  UcmComponents components_{};
  UcmSpecRecord record_{};
  std::vector<SpecTransform> transforms_;
  std::vector<SpecDifferencing> differencing_;
  std::vector<std::vector<int32_t>> lags_;
  std::array<UcmSeason, kUcmMaxSeasons> seasons_{};
  std::array<UcmBlockSeason, kUcmMaxBlockSeasons> blockSeasons_{};
  std::array<UcmCycle, kUcmMaxCycles> cycles_{};
  UcmLagFactor lagFactor_{};
  int32_t lagDegree_ = 1;
  double lagCoefficient_ = kRtMissing;
};
