// A system table that says its system stays for the pass (slot 11) against the same table
// asked at every time point: the filter then sets the time once, moves an order-1 state by the
// scalar forms of the products and runs its steps in a loop of their own, the smoother moves
// back by the same forms. The products and sums are those of the general loop, so every
// output of both passes agrees to the last bit (a zero may differ in sign only). A table whose
// system varies with time, and that says so, takes the general loop at every step.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "statespace/test_models.h"

namespace {

using ssntest::FilterHarness;
using ssntest::Model;
using ssntest::RunOptions;
using Staying = RunOptions::Staying;

class StayingSystemTest : public HostTest {};

int64_t packed(int32_t n) { return int64_t{n} * (n + 1) / 2; }

// A random walk seen with noise, with missing values at `missing`.
std::vector<double> series(int32_t n, const std::vector<int32_t>& missing) {
  std::vector<double> y(static_cast<size_t>(n));
  double level = 10.0;
  for (int32_t t = 0; t < n; ++t) {
    level += std::sin(0.7 * t) * 0.8;
    y[static_cast<size_t>(t)] = level + std::cos(1.3 * t + 0.2) * 1.5;
  }
  for (int32_t t : missing) y[static_cast<size_t>(t)] = kRtMissing;
  return y;
}

struct Outputs {
  std::vector<double> values;
  int32_t setTimeCalls = 0;
  int32_t transitionCalls = 0;
};

void add(std::vector<double>& to, const double* from, int64_t count) {
  if (from != nullptr) to.insert(to.end(), from, from + count);
}

// Everything the two passes leave: the per-observation arrays, the stored predicted records,
// the totals and the diffuse estimates, and the smoother's outputs at every time.
Outputs runPasses(HostServices* host, const Model& model, const std::vector<double>& y,
                  RunOptions options, bool hooks) {
  FilterHarness h(host, model, y, options);
  EXPECT_EQ(h.allocStatus(), kSsnOk);
  if (!hooks) {
    h.run.preStep = nullptr;
    h.run.predictionOutput = nullptr;
  }
  Outputs out;
  EXPECT_EQ(h.filter(), kSsnOk);
  const FilterWorkspace& w = *h.workspace();
  const int32_t n = static_cast<int32_t>(y.size()) / model.p;
  const int64_t values = int64_t{n} * model.p;
  add(out.values, w.errors, values);
  add(out.values, w.errorVariances, values);
  add(out.values, w.gains, values * model.a);
  add(out.values, w.diffuseRows, values * model.b);
  for (int32_t t = 0; t <= n; ++t) add(out.values, ssnStoreRecord(h.workspace(), t), w.recordSize);
  const FilterTotals& s = h.totals();
  out.values.insert(
      out.values.end(),
      {s.logDetAfter, s.logDetBefore, s.logDetS, s.sumSquaresAfter, s.sumSquaresBefore,
       s.diffuseAdjustment, double(s.observations), double(s.collapseIndex), double(s.deficiency),
       double(w.singularObservations), double(w.pinnedObservations), h.deviance()});
  add(out.values, s.s, model.b);
  add(out.values, s.S, packed(model.b));
  add(out.values, w.betaHat, model.b);
  add(out.values, w.betaCovariance, packed(model.b));
  EXPECT_EQ(h.smooth(), kSsnOk);
  for (const auto* rows :
       {&h.smoothedX, &h.smoothedV, &h.eta, &h.etaCovariance, &h.noise, &h.noiseVariance})
    for (const std::vector<double>& row : *rows)
      out.values.insert(out.values.end(), row.begin(), row.end());
  out.setTimeCalls = h.setTimeCalls;
  out.transitionCalls = h.transitionCalls;
  return out;
}

// Equal to the last bit; a zero of either sign equals a zero, a NaN (a missing error) its bits.
void expectSameBits(const std::vector<double>& a, const std::vector<double>& b,
                    const std::string& label) {
  ASSERT_EQ(a.size(), b.size()) << label;
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE(a[i] == b[i] || std::bit_cast<uint64_t>(a[i]) == std::bit_cast<uint64_t>(b[i]))
        << label << ": value " << i << " is " << a[i] << " and " << b[i];
}

TEST_F(StayingSystemTest, StayingSystemGivesTheGeneralLoopsBitsAndSetsTheTimeOnce) {
  struct Case {
    std::string label;
    Model model;
    std::vector<int32_t> missing;
    int32_t collapseWhileFiltering;
    int32_t sparseRows;
    bool hooks;  // the filter's step hooks, called from the loops of their own as well
  };
  const std::vector<Case> cases = {
      {"local level, collapsed while filtering", ssntest::localLevel(2.25, 0.64), {}, 1, 0, false},
      {"local level, collapsed at the end", ssntest::localLevel(2.25, 0.64), {}, 0, 0, false},
      {"local level with missing values",
       ssntest::localLevel(2.25, 0.64),
       {0, 5, 6, 38},
       0,
       1,
       false},
      {"local level, missing, collapsing", ssntest::localLevel(0.5, 1.5), {3, 4, 20}, 1, 1, false},
      {"local level with the step hooks", ssntest::localLevel(2.25, 0.64), {7}, 0, 0, true},
      {"local linear trend", ssntest::localLinearTrend(2.0, 0.5, 0.01), {9}, 0, 0, false},
  };
  const int32_t n = 40;
  for (const Case& c : cases) {
    const std::vector<double> y = series(n, c.missing);
    RunOptions options;
    options.collapseWhileFiltering = c.collapseWhileFiltering;
    options.sparseRows = c.sparseRows;
    options.staying = Staying::kStays;
    const Outputs stays = runPasses(services_, c.model, y, options, c.hooks);
    options.staying = Staying::kAsked;
    const Outputs asked = runPasses(services_, c.model, y, options, c.hooks);
    expectSameBits(stays.values, asked.values, c.label);
    // Once after the first step of the filter, once as the smoother starts; else at every step
    // but the last of each pass.
    EXPECT_EQ(stays.setTimeCalls, 2) << c.label;
    EXPECT_EQ(asked.setTimeCalls, 2 * (n - 1)) << c.label;
  }
}

// What the smoother hands to the hooks of a pass with no per-step state output (the passes
// of a likelihood's gradient by the smoothed scores): the observations' smoothing errors and
// noise, and, in a gradient pass, the score cumulants r*, N* and the time of the system.
struct HookRecorder {
  FilterModelState state{};
  int32_t a = 1;
  std::vector<double> values;
};

void recordDisturbances(FilterRun* run, const ObservationDisturbances* d) {
  auto& r = *static_cast<HookRecorder*>(run->userContext);
  r.values.insert(r.values.end(), {d->u[0], d->D[0], d->noise[0], d->noiseVariance[0]});
}

void recordScores(FilterModelState* state, const StateSpaceSystemOps*, FilterSystemStep* step,
                  const SmoothedStateRecord* s, double*) {
  auto& r = *static_cast<HookRecorder*>(state->modelValues);
  add(r.values, s->scoreCumulant, r.a);
  add(r.values, s->scoreCumulantVariance, packed(r.a));
  r.values.push_back(double(step != nullptr ? step->time : -1));
}

// Rows and offsets of every observation (one series), as the procedure hands them over.
struct ObservationArrays {
  std::vector<double> rows, offsets;
};

// `smoothedStates` false: the smoother keeps no smoothed states, as in the passes of the
// likelihood's gradient (its order-1 runs then take the loop of the diffuse steps).
Outputs runHookPasses(HostServices* host, const Model& model, const std::vector<double>& y,
                      RunOptions options, bool gradient, const ObservationArrays* arrays = nullptr,
                      bool smoothedStates = true) {
  FilterHarness h(host, model, y, options);
  EXPECT_EQ(h.allocStatus(), kSsnOk);
  if (!smoothedStates) h.run.smoothedState = 0;
  if (arrays != nullptr) {
    h.observations.rows = arrays->rows.data();
    h.observations.rowsVary = 1;
    h.observations.offsets = arrays->offsets.data();
  }
  HookRecorder recorder;
  recorder.a = model.a;
  recorder.state.modelValues = &recorder;
  recorder.state.smootherGradient = recordScores;
  h.run.userContext = &recorder;
  h.run.preStep = nullptr;
  h.run.predictionOutput = nullptr;
  h.run.endOfData = nullptr;
  h.run.smootherPreStep = nullptr;
  h.run.smootherOutput = nullptr;
  h.run.disturbanceOutput = recordDisturbances;
  if (gradient) {
    h.system.modelState = &recorder.state;
    h.run.smootherGradientRun = 1;
  }
  EXPECT_EQ(h.filter(), kSsnOk);
  const FilterWorkspace& w = *h.workspace();
  const int32_t n = static_cast<int32_t>(y.size());
  Outputs out;
  add(out.values, w.errors, n);
  add(out.values, w.errorVariances, n);
  add(out.values, w.gains, int64_t{n} * model.a);
  add(out.values, w.diffuseRows, int64_t{n} * model.b);
  for (int32_t t = 0; t <= n; ++t) add(out.values, ssnStoreRecord(h.workspace(), t), w.recordSize);
  const FilterTotals& s = h.totals();
  out.values.insert(out.values.end(),
                    {s.logDetBefore, s.sumSquaresBefore, s.logDetAfter, s.sumSquaresAfter,
                     s.diffuseAdjustment, double(s.collapseIndex), h.deviance()});
  EXPECT_EQ(h.smooth(), kSsnOk);
  out.values.insert(out.values.end(), recorder.values.begin(), recorder.values.end());
  for (int k = 0; k < 2; ++k) {
    add(out.values, w.r[k], model.a);
    add(out.values, w.N[k], packed(model.a));
    add(out.values, w.R[k], int64_t{model.a} * model.b);
  }
  out.setTimeCalls = h.setTimeCalls;
  out.transitionCalls = h.transitionCalls;
  return out;
}

// A long series, whose diffuse column decays to an exact zero long before the end of the data
// (the filter collapses at the end), with missing values, a collapse while filtering, a
// transition other than 1, and observations without noise (the first fixes the level).
TEST_F(StayingSystemTest, StayingOrderOneLoopsWithTheHooksGiveTheGeneralLoopsBits) {
  Model damped = ssntest::localLevel(2.25, 0.64);
  damped.T = {0.8};
  struct Case {
    std::string label;
    Model model;
    std::vector<int32_t> missing;
    int32_t collapseWhileFiltering;
    int32_t sparseRows;
    bool gradient;
  };
  const std::vector<Case> cases = {
      {"collapsed at the end", ssntest::localLevel(2.25, 0.64), {}, 0, 0, true},
      {"collapsed at the end, missing", ssntest::localLevel(2.25, 0.64), {0, 5, 1700}, 0, 1, false},
      {"collapsed while filtering", ssntest::localLevel(0.5, 1.5), {3, 4, 20}, 1, 0, true},
      {"transition 0.8", damped, {9, 1999}, 0, 1, true},
      {"no noise", ssntest::localLevel(0.0, 0.64), {7}, 0, 0, true},
  };
  const int32_t n = 2000;
  for (const Case& c : cases) {
    const std::vector<double> y = series(n, c.missing);
    RunOptions options;
    options.collapseWhileFiltering = c.collapseWhileFiltering;
    options.sparseRows = c.sparseRows;
    options.staying = Staying::kStays;
    const Outputs stays = runHookPasses(services_, c.model, y, options, c.gradient);
    options.staying = Staying::kAsked;
    const Outputs asked = runHookPasses(services_, c.model, y, options, c.gradient);
    expectSameBits(stays.values, asked.values, c.label);
    EXPECT_EQ(stays.setTimeCalls, 2) << c.label;
    EXPECT_EQ(asked.setTimeCalls, 2 * (n - 1)) << c.label;
    // The same passes over a system that varies, whether or not its table says so.
    options.staying = Staying::kVaries;
    const Outputs varies = runHookPasses(services_, c.model, y, options, c.gradient);
    options.staying = Staying::kVariesAsked;
    const Outputs variesAsked = runHookPasses(services_, c.model, y, options, c.gradient);
    expectSameBits(varies.values, variesAsked.values, c.label + ", varying");
    EXPECT_EQ(varies.setTimeCalls, 2 * (n - 1)) << c.label;
    EXPECT_NE(varies.values, stays.values) << c.label;
  }
}

// The diffuse column of a local level whose steady gain is below 1/2 (here 0.41) shrinks by
// A + K (-A) at each step; at the smallest subnormal K A rounds to 0, so without a floor it stayed
// there to the end of the data, and every later step of both passes computed on subnormals, at
// about a hundred times the cost. Entries that shrink into the subnormal range are 0, in both
// loops alike: the column is an exact 0 at the end, and at most a couple of the passes' outputs
// are subnormal (a transition below 1, 0.9 at odd times in the varying system, can carry the
// column just below the smallest normal in a predicted record before the next update sets it to
// 0), where before every step after the column reached the smallest subnormal left some.
TEST_F(StayingSystemTest, ADiffuseColumnThatDecaysBecomesZeroInsteadOfSubnormal) {
  const Model model = ssntest::localLevel(2.25, 0.64);
  const int32_t n = 4000;
  const std::vector<double> y = series(n, {});
  for (const Staying staying : {Staying::kStays, Staying::kAsked, Staying::kVaries}) {
    RunOptions options;
    options.staying = staying;
    options.collapseWhileFiltering = 0;  // as the estimation passes: the column is kept to the end
    FilterHarness h(services_, model, y, options);
    ASSERT_EQ(h.allocStatus(), kSsnOk);
    ASSERT_EQ(h.filter(), kSsnOk);
    EXPECT_EQ(ssnStoreRecord(h.workspace(), n - 1)[2], 0.0) << int(staying);
    const Outputs out = runHookPasses(services_, model, y, options, true);
    int64_t subnormal = 0;
    for (const double v : out.values) subnormal += std::fpclassify(v) == FP_SUBNORMAL ? 1 : 0;
    EXPECT_LE(subnormal, 2) << int(staying);
  }
}

// After some tens of steps the predicted variance of a staying order-1 system is at a fixed
// point, bit for bit, and the diffuse column decays to an exact zero some thousand steps later;
// the smoother's N reaches a fixed point or a short cycle back from the end. The order-1 loops
// then take the kept results of the covariance side of a step (gain, F, 1 / F, the next P; in
// the smoother 1 / F, D and N) and skip the diffuse terms, which are zeros added. Every output
// of both passes and the smoother's hook values (the scores the gradient sums) stay the general
// loop's to the last bit: with a transition of 1 and a row of 1 (the prediction is the state
// itself) or not, with missing values early and after the fixed point (P moves and returns),
// and with a diffuse column that does not vanish (a tiny gain, and a state no observation sees).
TEST_F(StayingSystemTest, StepsAfterTheFixedPointAndTheZeroColumnGiveTheGeneralLoopsBits) {
  Model damped = ssntest::localLevel(2.25, 0.64);
  damped.T = {0.8};
  Model halfRow = ssntest::localLevel(2.25, 0.64);
  halfRow.Z = {0.5};
  Model unseen = ssntest::localLevel(2.25, 0.64);
  unseen.Z = {0.0};
  struct Case {
    std::string label;
    Model model;
    std::vector<int32_t> missing;
    int32_t sparseRows;
    // The predicted variance reaches its fixed point and the diffuse column an exact zero
    // (not so for the tiny gain, whose P still moves at the end, and the unseen state, whose P
    // grows without bound and whose column stays).
    bool settles;
    ObservationArrays arrays;  // rows and offsets per observation, when not empty
  };
  const int32_t n = 6000;
  // Rows of 1 and offsets of 0 at every observation, as the procedure gives them; then with a
  // row of 0.5 and offsets other than 0 at a few late times, where the steps leave the settled
  // run and come back to it.
  const ObservationArrays plain{std::vector<double>(n, 1.0), std::vector<double>(n, 0.0)};
  ObservationArrays mixed = plain;
  for (int32_t t : {2500, 4000, 4001}) mixed.rows[t] = 0.5;
  for (int32_t t : {3500, 5000}) mixed.offsets[t] = 0.3;
  mixed.offsets[5500] = -0.0;
  const std::vector<Case> cases = {
      {"local level", ssntest::localLevel(2.25, 0.64), {}, 0, true, {}},
      {"missing early", ssntest::localLevel(2.25, 0.64), {0, 1, 2, 40}, 1, true, {}},
      {"missing after the fixed point",
       ssntest::localLevel(2.25, 0.64),
       {3000, 3001, 5990},
       0,
       true,
       {}},
      {"transition 0.8", damped, {9}, 1, true, {}},
      {"row 0.5", halfRow, {}, 0, true, {}},
      {"tiny gain", ssntest::localLevel(1e4, 1e-4), {100}, 0, false, {}},
      {"state unseen", unseen, {}, 0, false, {}},
      {"rows and offsets per observation", ssntest::localLevel(2.25, 0.64), {}, 0, true, plain},
      {"rows and offsets that change", ssntest::localLevel(2.25, 0.64), {}, 0, true, mixed},
  };
  for (const Case& c : cases) {
    const std::vector<double> y = series(n, c.missing);
    RunOptions options;
    options.collapseWhileFiltering = 0;  // as the estimation passes
    options.sparseRows = c.sparseRows;
    options.staying = Staying::kStays;
    {
      // The premise: the predicted variance repeats its bits over the second half when it
      // settles.
      FilterHarness h(services_, c.model, y, options);
      ASSERT_EQ(h.allocStatus(), kSsnOk);
      ASSERT_EQ(h.filter(), kSsnOk);
      const double Pmid = ssnStoreRecord(h.workspace(), n / 2)[1];
      int32_t repeats = 0;
      for (int32_t t = n / 2; t < 5900; ++t)
        repeats += std::bit_cast<uint64_t>(ssnStoreRecord(h.workspace(), t)[1]) ==
                           std::bit_cast<uint64_t>(Pmid)
                       ? 1
                       : 0;
      if (c.label == "missing after the fixed point")
        EXPECT_GT(repeats, 2800) << c.label;
      else if (c.settles)
        EXPECT_EQ(repeats, 5900 - n / 2) << c.label;
      else
        EXPECT_LT(repeats, 10) << c.label;
      EXPECT_EQ(ssnStoreRecord(h.workspace(), n - 1)[2] == 0.0, c.settles) << c.label;
    }
    const ObservationArrays* arrays = c.arrays.rows.empty() ? nullptr : &c.arrays;
    for (const bool states : {true, false}) {
      const std::string label = c.label + (states ? ", smoothed states" : ", no smoothed states");
      options.staying = Staying::kStays;
      Outputs stays = runHookPasses(services_, c.model, y, options, true, arrays, states);
      options.staying = Staying::kAsked;
      Outputs asked = runHookPasses(services_, c.model, y, options, true, arrays, states);
      if (!states) {
        // The loop of the diffuse steps leaves the last cumulants r, N and R in the copy it
        // stepped into only, the general loop the one before in the other copy too (scratch
        // that nothing reads after the pass): the two copies, the last six values, are left out.
        stays.values.resize(stays.values.size() - 6);
        asked.values.resize(asked.values.size() - 6);
      }
      expectSameBits(stays.values, asked.values, label);
      // Zeros of the same sign too: a sign that the skipped terms would have set differently
      // would show here.
      ASSERT_EQ(stays.values.size(), asked.values.size());
      int64_t signs = 0;
      for (size_t i = 0; i < stays.values.size(); ++i)
        signs += std::signbit(stays.values[i]) != std::signbit(asked.values[i]) ? 1 : 0;
      EXPECT_EQ(signs, 0) << label;
    }
  }
}

// What the model's smoothing hook is handed at each step: the step's smoothing error, its
// variance, the noise and its variance, r*, N* and the system step's time; by the step hook
// or by the hook for a block of steps, which the order-1 runs then call a block at a time.
void recordStepValues(FilterModelState* state, const StateSpaceSystemOps*, FilterSystemStep* step,
                      const SmoothedStateRecord* s, double*) {
  auto& r = *static_cast<HookRecorder*>(state->modelValues);
  const ObservationDisturbances& d = *s->observationDisturbances;
  r.values.insert(r.values.end(),
                  {d.u[0], d.D[0], d.noise[0], d.noiseVariance[0], s->scoreCumulant[0],
                   s->scoreCumulantVariance[0], double(step->time)});
}

void recordBlockValues(FilterModelState* state, const StateSpaceSystemOps*, const FilterSystemStep*,
                       const SmoothedStateRecord*, const SmoothedScoreStep* steps, int32_t count) {
  auto& r = *static_cast<HookRecorder*>(state->modelValues);
  for (int32_t i = 0; i < count; ++i)
    r.values.insert(r.values.end(), {steps[i].u, steps[i].D, steps[i].noise, steps[i].noiseVariance,
                                     steps[i].r, steps[i].N, double(steps[i].time)});
  r.values.push_back(-1.0);  // the end of a block
}

std::vector<double> hookValues(HostServices* host, const Model& model, const std::vector<double>& y,
                               RunOptions options, bool blocks, int32_t* blockCount) {
  FilterHarness h(host, model, y, options);
  EXPECT_EQ(h.allocStatus(), kSsnOk);
  HookRecorder recorder;
  recorder.state.modelValues = &recorder;
  recorder.state.smootherGradient = recordStepValues;
  if (blocks) recorder.state.smootherGradientSteps = recordBlockValues;
  h.run.preStep = nullptr;
  h.run.predictionOutput = nullptr;
  h.run.endOfData = nullptr;
  h.run.smootherPreStep = nullptr;
  h.run.smootherOutput = nullptr;
  h.run.disturbanceOutput = nullptr;
  h.run.smoothedState = 0;  // as in the passes of the likelihood's gradient
  h.system.modelState = &recorder.state;
  h.run.smootherGradientRun = 1;
  EXPECT_EQ(h.filter(), kSsnOk);
  EXPECT_EQ(h.smooth(), kSsnOk);
  std::vector<double> values;
  *blockCount = 0;
  for (const double v : recorder.values) {
    if (v == -1.0) {
      ++*blockCount;
      continue;
    }
    values.push_back(v);
  }
  return values;
}

// The hook for a block of steps gets, step by step and in the same order, the values the step
// hook gets from the general loop, in blocks of 256 steps (and the rest), and the block before
// the diffuse part starts or an estimate is unpinned is handed over first.
TEST_F(StayingSystemTest, TheBlockHookGetsTheStepHooksValuesInOrder) {
  Model damped = ssntest::localLevel(2.25, 0.64);
  damped.T = {0.8};
  struct Case {
    std::string label;
    Model model;
    std::vector<int32_t> missing;
    int32_t collapseWhileFiltering;
  };
  const std::vector<Case> cases = {
      {"collapsed at the end", ssntest::localLevel(2.25, 0.64), {}, 0},
      {"missing values", ssntest::localLevel(2.25, 0.64), {0, 5, 1700}, 0},
      {"collapsed while filtering", ssntest::localLevel(0.5, 1.5), {3, 4, 20}, 1},
      {"transition 0.8", damped, {9, 1999}, 0},
      {"no noise", ssntest::localLevel(0.0, 0.64), {7}, 0},
  };
  const int32_t n = 2000;
  for (const Case& c : cases) {
    const std::vector<double> y = series(n, c.missing);
    RunOptions options;
    options.collapseWhileFiltering = c.collapseWhileFiltering;
    options.staying = Staying::kStays;
    int32_t blocks = 0, none = 0;
    const std::vector<double> inBlocks = hookValues(services_, c.model, y, options, true, &blocks);
    const std::vector<double> stepwise = hookValues(services_, c.model, y, options, false, &none);
    options.staying = Staying::kAsked;
    const std::vector<double> general = hookValues(services_, c.model, y, options, true, &none);
    EXPECT_EQ(inBlocks.size(), size_t{7} * n) << c.label;
    expectSameBits(inBlocks, general, c.label + ", blocks against the general loop");
    expectSameBits(stepwise, general, c.label + ", steps against the general loop");
    EXPECT_GE(blocks, (n + 255) / 256) << c.label;
    EXPECT_EQ(none, 0) << c.label;  // the general loop calls the step hook
  }
}

// Staying systems of order 2 and up that hand over their sparse rows and pair lists: the
// passes form the transition products themselves (the order as a constant), and every output,
// the smoother's hook values included, is the table's to the last bit, the products being the
// same sums in the same order. The table is not called for them. The same tables over a system
// that varies take the table's products at every step.
TEST_F(StayingSystemTest, StayingSparseTransitionGivesTheTablesBitsAtOrdersTwoToEight) {
  using ssntest::Season;
  struct Case {
    std::string label;
    Model model;
    std::vector<int32_t> missing;
    int32_t collapseWhileFiltering;
    int32_t sparseRows;
  };
  const auto structural = [](int32_t period, Season season, double irregular) {
    return ssntest::basicStructural(period, season, irregular, 0.8, 0.05, 0.3);
  };
  const std::vector<Case> cases = {
      {"order 2, collapsed at the end", ssntest::localLinearTrend(2.0, 0.5, 0.01), {9}, 0, 0},
      {"order 2, collapsing, missing", ssntest::localLinearTrend(2.0, 0.5, 0.01), {0, 3, 4}, 1, 1},
      {"order 2, no noise", ssntest::localLinearTrend(0.0, 0.5, 0.01), {7}, 1, 0},
      {"order 3, collapsing", structural(2, Season::Dummy, 1.5), {5, 6, 30}, 1, 1},
      {"order 3, no noise, at the end", structural(2, Season::Dummy, 0.0), {}, 0, 0},
      {"order 5, collapsing", structural(4, Season::Trigonometric, 1.5), {2, 11}, 1, 0},
      {"order 5, missing, at the end", structural(4, Season::Dummy, 1.5), {0, 17, 59}, 0, 1},
      {"order 8, collapsing", structural(7, Season::Dummy, 1.5), {3, 40}, 1, 1},
      {"order 8, no noise, at the end", structural(7, Season::Trigonometric, 0.0), {12}, 0, 0},
  };
  const int32_t n = 60;
  for (const Case& c : cases) {
    const std::vector<double> y = series(n, c.missing);
    RunOptions options;
    options.collapseWhileFiltering = c.collapseWhileFiltering;
    options.sparseRows = c.sparseRows;
    options.sparseTransition = 1;
    const auto both = [&](Staying fast, Staying general, const std::string& label, auto run) {
      options.staying = fast;
      const Outputs a = run();
      options.staying = general;
      const Outputs b = run();
      expectSameBits(a.values, b.values, label);
      return std::pair{a, b};
    };
    // Every output of the two passes, with and without the step hooks.
    for (const bool hooks : {false, true}) {
      const std::string label = c.label + (hooks ? ", hooks" : "");
      const auto [stays, asked] = both(Staying::kStays, Staying::kAsked, label, [&] {
        return runPasses(services_, c.model, y, options, hooks);
      });
      EXPECT_EQ(stays.setTimeCalls, 2) << label;
      EXPECT_EQ(stays.transitionCalls, 0) << label;
      EXPECT_GT(asked.transitionCalls, 0) << label;
    }
    // The smoother's disturbance and score hooks.
    for (const bool gradient : {false, true}) {
      const std::string label = c.label + (gradient ? ", score hooks" : ", disturbance hooks");
      const auto [stays, asked] = both(Staying::kStays, Staying::kAsked, label, [&] {
        return runHookPasses(services_, c.model, y, options, gradient);
      });
      EXPECT_EQ(stays.transitionCalls, 0) << label;
      const auto [varies, variesAsked] =
          both(Staying::kVaries, Staying::kVariesAsked, label + ", varying",
               [&] { return runHookPasses(services_, c.model, y, options, gradient); });
      EXPECT_EQ(varies.setTimeCalls, 2 * (n - 1)) << label;
      EXPECT_NE(varies.values, stays.values) << label;
    }
  }
}

TEST_F(StayingSystemTest, VaryingSystemIsSetAtEveryStep) {
  const Model model = ssntest::localLevel(2.25, 0.64);
  const int32_t n = 40;
  const std::vector<double> y = series(n, {12});
  for (const int32_t collapse : {0, 1}) {
    RunOptions options;
    options.collapseWhileFiltering = collapse;
    options.staying = Staying::kVaries;
    const Outputs varies = runPasses(services_, model, y, options, false);
    options.staying = Staying::kVariesAsked;
    const Outputs asked = runPasses(services_, model, y, options, false);
    expectSameBits(varies.values, asked.values, "varying level");
    EXPECT_EQ(varies.setTimeCalls, 2 * (n - 1));
    // The system did vary: the outputs are not those of the constant one.
    options.staying = Staying::kStays;
    const Outputs constant = runPasses(services_, model, y, options, false);
    ASSERT_EQ(constant.values.size(), varies.values.size());
    EXPECT_NE(constant.values, varies.values);
  }
}

}  // namespace
