// A small library of state space models for the filter tests, written against the filter's
// callback tables the way its clients use them: local level, local linear trend, a common
// level seen by two series, basic structural models with dummy or trigonometric seasons and an
// AR(1) block, each with the derivatives of its matrices for gradient runs; and a harness that
// owns the records, the workspace and a host pool, runs the passes and collects the outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statespace/block_transition.h"
#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"
#include "statespace/sparse_rows.h"
#include "tidemark/host/abi.h"

namespace ssntest {

// A time-invariant model with dense matrices and its derivatives per parameter.
struct Model {
  int32_t a = 0;
  int32_t b = 0;
  int32_t p = 1;
  std::vector<double> T;   // a by a
  std::vector<double> Q;   // packed a
  std::vector<double> Z;   // p by a
  std::vector<double> H;   // p
  std::vector<double> x0;  // a
  std::vector<double> P0;  // packed a
  std::vector<double> A0;  // a by b
  std::vector<double> params;
  // Per parameter: the derivatives of T, Q, H and P0 (empty when zero) and the element kind
  // (0: only Q or H, 1: only T, 2: both).
  std::vector<std::vector<double>> dT, dQ, dH, dP0;
  std::vector<int32_t> kinds;
};

Model localLevel(double irregular, double level);
Model localLinearTrend(double irregular, double level, double slope);
// Two series y_i = mu + e_i with noise variances h1, h2 and a random-walk level.
Model commonLevel(double h1, double h2, double level);
enum class Season { Dummy, Trigonometric };
// mu' = mu + phi nu, nu' = nu + zeta (variance `slope`), no level disturbance, seen by two
// series: with noise h1 and exactly (parameters h1, slope, phi).
Model scaledSlopePair(double h1, double slope, double phi);
// Level, slope and a season of the given period (period - 1 states): a = period + 1.
Model basicStructural(int32_t period, Season season, double irregular, double level, double slope,
                      double seasonal);
// x_t+1 = phi x_t + eta (variance `innovation`), stationary start; y = x + e.
Model autoregressive(double phi, double innovation, double irregular);

// The model of the given kind at other parameter values (for finite differences).
using ModelMaker = Model (*)(const std::vector<double>& params);
Model localLevelAt(const std::vector<double>& params);
Model localLinearTrendAt(const std::vector<double>& params);
Model commonLevelAt(const std::vector<double>& params);
Model scaledSlopePairAt(const std::vector<double>& params);
Model dummyStructuralAt(const std::vector<double>& params);  // period 12
Model trigStructuralAt(const std::vector<double>& params);   // period 12
Model autoregressiveAt(const std::vector<double>& params);

// The second column of a CSV file of the examples' data folder, optionally logged.
std::vector<double> readSeries(const std::string& file, bool logged);

struct RunOptions {
  int32_t mode = kWorkspaceStates;
  int32_t fileStore = 0;
  int32_t blockCount = 0;
  int32_t h = 0;
  int32_t lagOne = 0;
  int32_t gradient = 0;
  int32_t sparseRows = 0;
  int32_t observationOps = 0;  // use the fast path (models whose rows select one element)
  // Describe T by its diagonal blocks of one or two states (block_transition.h); the model's T
  // must have that form.
  int32_t blockTransition = 0;
  int32_t collapseWhileFiltering = 1;
  // The system table as a time-varying one (setTime called, and counted in setTimeCalls):
  // kNone a time-invariant table; kStays: setTime makes the model's system current and slot 11
  // says it stays for the pass (with the scalar forms for order 1); kAsked: the same table
  // without slot 11; kVaries: setTime makes T of time t the model's T times 0.9 at odd t, and
  // slot 11 says the system does not stay; kVariesAsked: that table without slot 11.
  enum class Staying { kNone, kStays, kAsked, kVaries, kVariesAsked };
  Staying staying = Staying::kNone;
  // The table forms its transition products by the sparse kernels from T's nonzeros, its
  // transpose and their pair lists (sparse_rows.h), and slot 11 hands them over (order 2 up).
  int32_t sparseTransition = 0;
  double tolerance = 0.0;
  // The elements whose derivative filters run, 1 or 0 each (empty: all of them).
  std::vector<int32_t> activeElements;
};

// Owns the records of one model and one sample (y: p values per time, missing allowed) and
// collects what the callbacks hand out.
class FilterHarness {
 public:
  FilterHarness(HostServices* host, const Model& model, const std::vector<double>& y,
                RunOptions options);
  ~FilterHarness();
  FilterHarness(const FilterHarness&) = delete;
  FilterHarness& operator=(const FilterHarness&) = delete;

  int32_t allocStatus() const { return allocStatus_; }
  int32_t filter();
  int32_t smooth();
  const FilterTotals& totals() const { return workspace_->totals; }
  FilterWorkspace* workspace() { return workspace_; }
  // Minus twice the diffuse log likelihood without the constant, and its gradient.
  double deviance() const;
  std::vector<double> gradient() const;

  // Collected per time point (series 0 unless said otherwise).
  std::vector<std::vector<double>> predictedX, predictedP;  // pre-step hook
  std::vector<double> predictions, predictionVariances, errors, errorVariances;
  std::vector<std::vector<double>> smoothedX, smoothedV, smoothedLag, eta, etaCovariance;
  std::vector<std::vector<double>> noise, noiseVariance;  // per series
  std::vector<double> finalX;                             // end-of-data hook
  int32_t setTimeCalls = 0;
  int32_t transitionCalls = 0;  // calls of the table's four transition products
  int32_t endCollapsed = -1;

  FilterSystem system{};
  FilterData data{};
  FilterRun run{};
  FilterObsLayout layout{};
  FilterObsData observations{};
  FilterSystemData systemData{};

 private:
  struct SystemTable {
    StateSpaceSystemOps ops;  // first: the table pointer is the object
    FilterHarness* owner;
  };
  struct ElementTable {
    StateBlockOps ops;
    FilterHarness* owner;
  };
  struct ObservationTable {
    ObservationOps ops;
    FilterHarness* owner;
  };
  struct GradientState {
    FilterModelState state;  // first
    FilterHarness* owner;
  };

  static FilterHarness& of(const StateSpaceSystemOps* ops);
  static FilterHarness& of(const StateBlockOps* ops);
  static FilterHarness& of(const ObservationOps* ops);
  static void transitionTimes(const StateSpaceSystemOps*, const double*, int32_t, double*);
  static void propagate(const StateSpaceSystemOps*, const double*, double*, int32_t);
  static void propagateTransposed(const StateSpaceSystemOps*, const double*, double*, int32_t);
  static void transposedTimes(const StateSpaceSystemOps*, const double*, int32_t, double*);
  static void addQ(const StateSpaceSystemOps*, const double*, double*);
  static const double* getQ(const StateSpaceSystemOps*);
  static void setTime(const StateSpaceSystemOps*, FilterSystemStep*, int32_t);
  static void stayingSystem(const StateSpaceSystemOps*, StayingSystem*);
  static void derivativeTimes(const StateBlockOps*, int32_t, const double*, int32_t, double*,
                              int32_t);
  static void firstProduct(const StateBlockOps*, int32_t, const double*, double*, int32_t);
  static void secondProduct(const StateBlockOps*, int32_t, const double*, double*, int32_t);
  static void addDerivativeQ(const StateBlockOps*, int32_t, const double*, double*);
  static void selectPrediction(const ObservationOps*, int32_t, const double*, int32_t, double*);
  static double selectVariance(const ObservationOps*, int32_t, const double*);
  static void selectColumn(const ObservationOps*, int32_t, const double*, double*);
  static void passStart(FilterModelState* state);
  static void onPreStep(FilterRun*, const FilterStepData*, FilterStateRecord*, int32_t);
  static void onPrediction(FilterRun*, const FilterStepData*, const FilterStepOutputs*, int32_t);
  static void onEnd(FilterRun*, const FilterStateRecord*, const FilterStateRecord*, int32_t);
  static void onSmoothed(FilterRun*, const SmootherStoredState*, const SmootherCumulants*,
                         const SmoothedStateRecord*);
  static void onDisturbances(FilterRun*, const ObservationDisturbances*);

  void accumulate(double* out, const double* add, int64_t count, int32_t accumulate);

  Model model_;
  std::vector<double> baseT_;  // the model's T, which kVaries scales at odd times
  std::vector<double> y_;
  std::vector<double> Tt_;
  RunOptions options_;
  HostPool* pool_ = nullptr;
  FilterWorkspace* workspace_ = nullptr;
  int32_t allocStatus_ = 0;
  int32_t n_ = 0;
  int32_t smootherTime_ = 0;
  SystemTable systemTable_{};
  ElementTable elementTable_{};
  ObservationTable observationTable_{};
  GradientState gradientState_{};
  std::vector<int32_t> active_;
  std::vector<double> collapsedGradient_, diffuseGradient_, logDetTerms_[2], quadraticTerms_[2];
  std::vector<std::vector<double>> noiseDerivatives_;  // per parameter, p values per time
  std::vector<const double*> noiseDerivativePointers_;
  std::vector<double> scratch_;  // a by max(a, b) for the table products
  std::vector<double> scratch2_;
  // The sparse transition (RunOptions::sparseTransition): T and T' and their pair lists.
  void buildSparseTransition();
  void setSparseValues();
  std::vector<SparseRowSlot> sparseSlots_[2];
  std::vector<SparseEntry> sparseEntries_[2];
  SparseRows sparseT_{}, sparseTt_{};
  std::vector<SparsePairItem> pairs_, transposedPairs_;
  std::vector<int32_t> blockLayout_;
  std::vector<double> blockValues_;
  BlockDiagonalTransition blocks_{};
};

}  // namespace ssntest
