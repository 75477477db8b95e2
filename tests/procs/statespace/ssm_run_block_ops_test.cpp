// The stored-model derivative table: a random-walk level whose disturbance variance is a
// built-in parameter, laid out as a stored-model run, built by the system builder and pulled
// through the system and derivative tables by the shared gradient filter over the Nile series
// (observation variance 15099). The gradient of the diffuse deviance by the level variance must
// equal central differences of the deviance itself (step 1e-3 relative), at several values,
// and vanish near the maximum-likelihood value 1469.1 of the Nile level model. With a second
// parameter, the observation variance (an irregular outside the state, whose derivative comes
// from the observation-variance rows, one per time point), the gradient by each of the two must
// equal central differences in that parameter alone; a parameter left out of the derivative
// passes gets no gradient and leaves the other's unchanged; and the rows are rewound at the
// start of every pass, so a repeated pass gives the same gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "procs/statespace/stored/run_active_parms.h"
#include "procs/statespace/stored/run_block_ops.h"
#include "ssm_final_runs_reference.h"
#include "ssm_run_layout_fixture.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/filter_workspace.h"

namespace {

using namespace ssm;

class LevelRun {
 public:
  // With `parms` 2 the second parameter is the observation variance.
  explicit LevelRun(int32_t parms = 1) : parms_(parms) {
    SspElement& level = c_.element(kSspStateRandomWalk, 1, 1);
    level.cov.form = kSspFormIdentity;
    level.cov.elementCount = 1;
    level.cov.freeElements = 1;
    status = c_.layOut(1, 1, 1, parms);
    if (status != 0) return;
    if (parms > 1) {
      // An irregular outside the state: no system derivative.
      c_.builtin[1].place.ownerKind = 2;
      c_.builtin[1].place.row = -1;
    }
    accumulators_.assign(static_cast<size_t>(8 * parms), 0.0);
    flags_.assign(static_cast<size_t>(2 * parms), 2);
    std::fill(flags_.begin(), flags_.begin() + parms, 1);
    scratch_.assign(static_cast<size_t>(sspBuildSystemScratch(c_.run.model)), 0.0);
    sspPrepareSystemBuilder(c_.run, c_.layout, c_.inputs, scratch_.data(),
                            static_cast<int64_t>(scratch_.size()), builder_);
    system_.run = &c_.run;
    system_.builder = &builder_;
    sspFillRunSystemOps(ops_, system_);
    targets_.stateDim = 1;
    targets_.covDeriv = c_.layout.derivCov;
    targets_.initialDeriv = c_.layout.derivInitialCov;
    targets_.transition = c_.layout.derivTransition;
    targets_.transitionCapacity = 1;
    targets_.disturbanceCov = c_.layout.system.disturbanceCov;
    targets_.work = work_;
    blocks_.system = &system_;
    blocks_.targets = &targets_;
    blocks_.augmentedCount = 1;
    sspFillRunBlockOps(blockOps_, blocks_);

    state_.elementCount = parms;
    double* sums = accumulators_.data();
    state_.collapsedGradient = sums;
    state_.diffuseGradient = sums + parms;
    state_.gradientWork = sums + 2 * parms;
    state_.diffuseLogDetTerms = sums + 3 * parms;
    state_.collapsedLogDetTerms = sums + 4 * parms;
    state_.diffuseQuadraticTerms = sums + 5 * parms;
    state_.collapsedQuadraticTerms = sums + 6 * parms;
    state_.s2Terms = sums + 7 * parms;
    state_.elementActive = flags_.data();
    state_.elementKinds = flags_.data() + parms;
    state_.elementOps = &blockOps_;
    status = sspSetUpDerivRecordsB(state_, c_.pool, blocks_, 0);
    if (status != 0) return;

    y_.assign(std::begin(ssm_ref::kNile), std::end(ssm_ref::kNile));
    if (parms > 1) {
      // dH/dH = 1 at every time point; a second pass that read on past the first n rows
      // would find zeros.
      noiseRows_.assign(2 * y_.size(), 0.0);
      std::fill(noiseRows_.begin(), noiseRows_.begin() + static_cast<int64_t>(y_.size()), 1.0);
      moving_[0] = nullptr;
      moving_[1] = noiseRows_.data();
      blocks_.obsDerivs.varianceRows = moving_;
      blocks_.obsDerivs.context = this;
      blocks_.obsDerivs.rewind = [](void* self) {
        auto* run = static_cast<LevelRun*>(self);
        run->moving_[1] = run->noiseRows_.data();
      };
      state_.noiseVarianceDerivatives = moving_;
    }
    layout_.n = static_cast<int32_t>(y_.size());
    layout_.constantCount = 1;
    observations_.y = y_.data();
    observations_.noiseVariances = &H_;
    observations_.rows = &Z_;
    filterSystem_.stateDimension = 1;
    filterSystem_.diffuseCount = 1;
    filterSystem_.ops = &ops_;
    filterSystem_.modelState = &state_;
    c_.run.model.filterSystem = &filterSystem_;
    data_.stateDimension = 1;
    data_.diffuseCount = 1;
    data_.layout = &layout_;
    data_.observations = &observations_;
    data_.system = &systemData_;
    data_.initialState = c_.layout.system.initialState;
    data_.initialCovariance = c_.layout.system.initialCov;
    data_.initialDiffuse = c_.layout.system.diffuseLoading;
    status = ssnAllocFilterWorkspace(c_.pool, &layout_, 1, 1, kWorkspaceLikelihood, 0, 0,
                                     &workspace_);
  }

  // The diffuse deviance at level variance q and, with `gradient`, its derivatives by the
  // parameters (q, and H with two parameters).
  double deviance(double q, double* gradient) {
    c_.values[0] = q;
    if (parms_ > 1) c_.values[1] = H_;
    EXPECT_EQ(sspBuildSystem(0, 0.0, 1, 0, c_.run, builder_), 0);
    FilterRun run{};
    run.workspace = workspace_;
    run.collapseWhileFiltering = 1;
    run.gradientRun = gradient != nullptr ? 1 : 0;
    EXPECT_EQ(ssnDiffuseFilter(&filterSystem_, &data_, &run), 0);
    EXPECT_EQ(system_.status, 0);
    EXPECT_EQ(blocks_.status, 0);
    for (int32_t j = 0; gradient != nullptr && j < parms_; ++j)
      gradient[j] = state_.collapsedGradient[j] + state_.diffuseGradient[j];
    int32_t warning = 0;
    const double value =
        ssnProfileLogLikelihood(&workspace_->totals, kDevianceDiffuse, 0, 0, &warning);
    EXPECT_EQ(warning, 0);
    return value;
  }

  void setNoise(double H) { H_ = H; }
  // Applies the active flags of `request` with the run's inactive list `cleared`.
  int32_t activate(const SspActiveParmsRequest& request, std::vector<int32_t> cleared) {
    cleared_ = std::move(cleared);
    c_.run.model.clearedParms = cleared_.data();
    c_.run.model.clearedParmCount = static_cast<int32_t>(cleared_.size());
    return sspSetActiveParmsB(c_.run.model, state_, flags_.data(), request);
  }
  SspModelPart& model() { return c_.run.model; }
  const FilterModelState& state() const { return state_; }

  int32_t status = 0;

 private:
  int32_t parms_ = 1;
  run_layout_test::RunCase c_;
  std::vector<double> scratch_, y_;
  SspSystemBuilder builder_;
  SspRunSystemOpsContext system_;
  StateSpaceSystemOps ops_{};
  SspRunDerivTargets targets_{};
  double work_[4] = {};
  SspRunBlockOpsContext blocks_;
  StateBlockOps blockOps_{};
  FilterModelState state_{};
  std::vector<double> accumulators_, noiseRows_;
  std::vector<int32_t> flags_, cleared_;
  const double* moving_[2] = {};
  double H_ = 15099.0, Z_ = 1.0;
  FilterObsLayout layout_{};
  FilterObsData observations_{};
  FilterSystemData systemData_{};
  FilterSystem filterSystem_{};
  FilterData data_{};
  FilterWorkspace* workspace_ = nullptr;
};

TEST(SsmRunBlockOpsTest, LevelVarianceGradientEqualsCentralDifferences) {
  LevelRun run;
  ASSERT_EQ(run.status, 0);
  for (const double q : {400.0, 1469.1, 5000.0}) {
    SCOPED_TRACE(q);
    double gradient = 0.0;
    const double value = run.deviance(q, &gradient);
    // The same pass without derivatives gives the same deviance.
    EXPECT_NEAR(run.deviance(q, nullptr), value, 1e-9 * std::fabs(value));
    const double step = 1e-3 * q;
    const double numeric =
        (run.deviance(q + step, nullptr) - run.deviance(q - step, nullptr)) / (2 * step);
    // 1469.1 is near the maximum, where the gradient is close to zero: the tolerance follows the
    // deviance's own scale there (the differences' truncation error is of that order).
    EXPECT_NEAR(gradient, numeric, 1e-6 * (std::fabs(numeric) + std::fabs(value) / q));
    if (q != 1469.1) {
      EXPECT_GT(std::fabs(gradient), 1e-3);
    }
  }
}

// Central differences of the deviance in one parameter, the other held.
double numericGradient(LevelRun& run, int32_t j, double q, double H) {
  const double step = 1e-3 * (j == 0 ? q : H);
  auto at = [&](double delta) {
    run.setNoise(j == 1 ? H + delta : H);
    return run.deviance(j == 0 ? q + delta : q, nullptr);
  };
  const double value = (at(step) - at(-step)) / (2 * step);
  run.setNoise(H);
  return value;
}

TEST(SsmRunBlockOpsTest, ObservationVarianceRowsJoinTheGradientAndRewindEachPass) {
  LevelRun run(2);
  ASSERT_EQ(run.status, 0);
  for (const auto& [q, H] : {std::pair{400.0, 15099.0}, std::pair{3000.0, 9000.0}}) {
    SCOPED_TRACE(q);
    run.setNoise(H);
    double gradient[2] = {};
    const double value = run.deviance(q, gradient);
    for (int32_t j = 0; j < 2; ++j) {
      const double numeric = numericGradient(run, j, q, H);
      EXPECT_NEAR(gradient[j], numeric, 1e-6 * (std::fabs(numeric) + std::fabs(value) / q));
      EXPECT_GT(std::fabs(gradient[j]), 1e-5);
    }
    // A second pass starts the rows again at the first time point.
    double again[2] = {};
    run.deviance(q, again);
    EXPECT_DOUBLE_EQ(again[0], gradient[0]);
    EXPECT_DOUBLE_EQ(again[1], gradient[1]);
  }
}

TEST(SsmRunBlockOpsTest, InactiveParametersGetNoGradientAndLeaveTheOthers) {
  LevelRun run(2);
  ASSERT_EQ(run.status, 0);
  const double q = 1000.0, H = 12000.0;
  run.setNoise(H);
  double full[2] = {};
  const double value = run.deviance(q, full);
  struct Case {
    int32_t adjoint;
    std::vector<int32_t> cleared;
    int32_t expectActive[2];
  };
  // With the adjoint gradient only the level variance's derivative switch makes it run.
  run.model().unnamedParmRecords[0].active = 1;
  const Case cases[] = {
      {0, {1}, {1, 0}}, {0, {0}, {0, 1}}, {0, {7, -1}, {1, 1}}, {1, {}, {1, 0}},
  };
  for (const Case& k : cases) {
    SspActiveParmsRequest request;
    request.adjoint = k.adjoint;
    run.activate(request, k.cleared);
    double gradient[2] = {};
    EXPECT_NEAR(run.deviance(q, gradient), value, 1e-10 * std::fabs(value));
    for (int32_t j = 0; j < 2; ++j)
      EXPECT_DOUBLE_EQ(gradient[j], k.expectActive[j] != 0 ? full[j] : 0.0) << j;
  }
}

}  // namespace
