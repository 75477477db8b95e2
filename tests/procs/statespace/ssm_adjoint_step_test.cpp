// The terms of the adjoint gradient's smoothing steps (likelihood/adjoint_step), which both run
// paths take from a view of their records: on a hand-made order-1 view with three parameters (an
// observation-noise variance, a loading, a covariance parameter traced at every step) over three
// time points, against the closed forms worked out by hand below; and which loading parameters
// the steps serve.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/likelihood/adjoint_step.h"
#include "runtime/missing.h"

namespace {

using ssm::SspAdjointStepView;

// Three time points of one response each, y = (missing, 2, 3), noise variance H = 2 and loading
// z = 1; the smoother's step records carry r = 2, N = 1 (r r' - N = 3), u = 1, D = 0.5 and the
// smoothed state a = 1, V = 0.5. Per observed value:
//   parameter 0 (dH = 0.5): 1/2 (u^2 - D) dH = 0.125,
//   parameter 1 (dz = 1): (u a - V z / H) dz = 1 - 0.25 = 0.75,
// and per disturbance step t >= 1 parameter 2 adds 1/2 tr(3 dQ) with dQ the gap before t
// (the gap table 0, 2, 3): 4.5 at t = 2, 3 at t = 1. The sum of r r' - N over t = 2, 1 is 6, the
// initial state's (t = 0) 3.
class AdjointStepView {
 public:
  explicit AdjointStepView(bool smoothedStates, bool stepTraces, int32_t activeNoise) {
    layout_.n = 3;
    layout_.constantCount = 1;
    obs_.y = y_;
    obs_.noiseVariances = &H_;
    obs_.rows = &z_;
    obs_.derivativeItemCount = 2;
    obs_.derivativeRows = dz_;
    active_[0] = activeNoise;
    rows_.parmCount = 3;
    rows_.active = active_;
    rows_.noiseDerivatives = dH_;
    rows_.loadingParmCount = 2;
    rows_.loadingWork = &loadingWork_;
    disturbances_ = {1, 0, &u_, &D_, &noise_, &noiseVariance_};
    smoothed_.scoreCumulant = &r_;
    smoothed_.scoreCumulantVariance = &N_;
    smoothed_.observationDisturbances = &disturbances_;
    smoothed_.x = &a_;
    smoothed_.V = &V_;

    v.time = &time;
    v.offset = &offset;
    v.layout = &layout_;
    v.observations = &obs_;
    v.stateDim = 1;
    v.work = work_;
    v.gradient = g;
    v.rows = rows_;
    v.smoothedStates = smoothedStates;
    v.disturbanceSum = &disturbanceSum;
    v.initialSum = &initialSum;
    v.stepTraces = stepTraces;
    v.traceRows.model = &dQ_;
    v.traceRows.last = 3;
    v.traceRows.active = active_;
    v.traceRows.traced = [](const void*, int32_t j) { return j == 2; };
    // dQ of parameter 2 over the gap (a variance in continuous time).
    v.traceRows.derive = [](void* model, int32_t, int32_t, double gap, int32_t) {
      *static_cast<double*>(model) = gap;
      return 0;
    };
    v.traceRows.derivative = &dQ_;
    v.traceRows.stateDim = 1;
    v.pointGaps = gaps_;
    v.pointCount = 3;
  }
  AdjointStepView(const AdjointStepView&) = delete;
  AdjointStepView& operator=(const AdjointStepView&) = delete;

  // The smoother's steps from the last time point down, each with the system step of the
  // transition into it (time t - 1), and one call past the first time point.
  void stepByStep() {
    for (int32_t t = 2; t >= -1; --t) {
      FilterSystemStep step{};
      step.time = t >= 1 ? t - 1 : 0;
      ssm::sspAdjointStepTerms(v, &step, smoothed_, v.disturbanceSum, v.stateDim);
    }
  }
  // The same three steps as one block.
  void asBlock() {
    const SmoothedScoreStep steps[] = {{u_, D_, 0.0, 0.0, r_, N_, 1},
                                       {u_, D_, 0.0, 0.0, r_, N_, 0},
                                       {u_, D_, 0.0, 0.0, r_, N_, 0}};
    FilterSystemStep step{};
    ssm::sspAdjointStepBlock(v, step, smoothed_, steps, 3);
  }

  SspAdjointStepView v;
  int32_t time = 2;
  int64_t offset = 3;
  double g[3] = {0.0, 0.0, 0.0};
  double disturbanceSum = 0.0, initialSum = 0.0;

 private:
  FilterObsLayout layout_{};
  FilterObsData obs_{};
  double y_[3] = {kRtMissing, 2.0, 3.0};
  double H_ = 2.0, z_ = 1.0, dzRow_ = 1.0;
  const double* dz_[2] = {nullptr, &dzRow_};
  double dHValues_[3] = {0.5, 0.5, 0.5};
  const double* dH_[3] = {dHValues_, nullptr, nullptr};
  int32_t active_[3] = {0, 0, 0};
  ssm::SspObservationScoreRows rows_;
  double loadingWork_ = 0.0;
  double u_ = 1.0, D_ = 0.5, noise_ = 0.0, noiseVariance_ = 0.0;
  ObservationDisturbances disturbances_{};
  double r_ = 2.0, N_ = 1.0, a_ = 1.0, V_ = 0.5;
  SmoothedStateRecord smoothed_{};
  double work_[2] = {0.0, 0.0};
  double dQ_ = 0.0;
  double gaps_[3] = {0.0, 2.0, 3.0};
};

struct StepCase {
  const char* name;
  bool smoothedStates, stepTraces;
  int32_t activeNoise;  // the noise parameter runs its derivative recursions instead
  double g[3];
};

// The loading score only where the pass keeps the smoothed states, the per-step traces only
// where the view has them, no noise score for a parameter that runs its recursions.
constexpr StepCase kCases[] = {
    {"every term", true, true, 0, {0.25, 1.5, 7.5}},
    {"no smoothed states: no loading score", false, true, 0, {0.25, 0.0, 7.5}},
    {"no per-step traces", true, false, 0, {0.25, 1.5, 0.0}},
    {"the noise parameter in the derivative recursions", true, true, 1, {0.0, 1.5, 7.5}},
    {"the noise score and the sums alone", false, false, 0, {0.25, 0.0, 0.0}},
};

TEST(SspAdjointStepTerms, EachTermEntersByTheViewsRecords) {
  for (const StepCase& c : kCases) {
    SCOPED_TRACE(c.name);
    AdjointStepView view(c.smoothedStates, c.stepTraces, c.activeNoise);
    view.stepByStep();
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(view.g[j], c.g[j]) << "parameter " << j;
    EXPECT_EQ(view.disturbanceSum, 6.0);
    EXPECT_EQ(view.initialSum, 3.0);
    // The call past the first time point moves the time alone.
    EXPECT_EQ(view.time, -2);
    EXPECT_EQ(view.offset, 0);
  }
}

// A block of the same steps (the order-1 block of one noise score held in values, or each step's
// terms in turn) adds the same terms.
TEST(SspAdjointStepTerms, ABlockOfStepsAddsEachStepsTerms) {
  for (const StepCase& c : kCases) {
    SCOPED_TRACE(c.name);
    AdjointStepView view(c.smoothedStates, c.stepTraces, c.activeNoise);
    view.asBlock();
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(view.g[j], c.g[j]) << "parameter " << j;
    EXPECT_EQ(view.disturbanceSum, 6.0);
    EXPECT_EQ(view.initialSum, 3.0);
    EXPECT_EQ(view.time, -1);
    EXPECT_EQ(view.offset, 0);
  }
}

// A loading parameter keeps its derivative recursions exactly when one of its loadings moves at
// an observed value whose noise variance gives no loading score (0, or at or below the floor);
// a parameter the pass would not serve keeps its mark. A parameter with loading rows left to the
// pass (its mark 0 after) asks for the smoothed states.
TEST(SspMarkAdjointLoadingRows, ALoadingAtAValueWithoutNoiseKeepsTheRecursions) {
  struct Case {
    const char* name;
    double H1;            // the noise variance of the second value (the first's is 1)
    double y1;            // the second value
    double dz1;           // the parameter's loading derivative at it
    bool served;          // the pass would serve the parameter
    int32_t before;       // its mark before
    int32_t active;       // and after
    bool recursions, left;
  } cases[] = {
      {"noise everywhere", 1.0, 2.0, 1.0, true, 1, 0, false, true},
      {"no noise at an observed value it loads", 0.0, 2.0, 1.0, true, 0, 1, true, false},
      {"noise at the floor", 1e-3, 2.0, 1.0, true, 0, 1, true, false},
      {"no noise at a missing value", 0.0, kRtMissing, 1.0, true, 1, 0, false, true},
      {"no noise where its loading does not move", 0.0, 2.0, 0.0, true, 1, 0, false, true},
      {"not served, in the derivative recursions", 0.0, 2.0, 1.0, false, 1, 1, false, false},
      {"not served, left to the pass", 0.0, 2.0, 1.0, false, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two time points of one response each, the noise varying by value, one parameter whose
    // derivative loading rows (one state) are 1 and dz1.
    const double y[2] = {1.0, c.y1};
    const double H[2] = {1.0, c.H1};
    const double dz[2] = {1.0, c.dz1};
    const double* rows[1] = {dz};
    FilterObsLayout layout{};
    layout.n = 2;
    layout.constantCount = 1;
    FilterObsData obs{};
    obs.y = y;
    obs.noiseVariances = H;
    obs.noiseVaries = 1;
    obs.rowsVary = 1;
    obs.derivativeItemCount = 1;
    obs.derivativeRows = rows;
    ssm::SspAdjointLoadingRows loading;
    loading.observations = &obs;
    loading.layout = &layout;
    loading.stateDim = 1;
    loading.floor = 1e-3;
    loading.count = 1;
    const bool served = c.served;
    loading.model = &served;
    loading.served = [](const void* model, int32_t) { return *static_cast<const bool*>(model); };
    int32_t active[1] = {c.before};
    bool left = !c.left;
    EXPECT_EQ(ssm::sspMarkAdjointLoadingRows(loading, active, &left), c.recursions);
    EXPECT_EQ(active[0], c.active);
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
