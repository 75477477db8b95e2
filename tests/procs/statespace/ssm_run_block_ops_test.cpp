// The stored-model derivative table: a random-walk level whose disturbance variance is a
// built-in parameter, laid out as a stored-model run, built by the system builder and pulled
// through the system and derivative tables by the shared gradient filter over the Nile series
// (observation variance 15099). The gradient of the diffuse deviance by the level variance must
// equal central differences of the deviance itself (step 1e-3 relative), at several values,
// and vanish near the maximum-likelihood value 1469.1 of the Nile level model.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/ssm_run_block_ops.h"
#include "ssm_final_runs_reference.h"
#include "ssm_run_layout_fixture.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/filter_workspace.h"

namespace {

using namespace ssm;

class LevelRun {
 public:
  LevelRun() {
    SspElement& level = c_.element(kSspStateRandomWalk, 1, 1);
    level.cov.form = kSspFormIdentity;
    level.cov.elementCount = 1;
    level.cov.freeElements = 1;
    status = c_.layOut(1, 1, 1, 1);
    if (status != 0) return;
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

    state_.elementCount = 1;
    state_.collapsedGradient = &accumulators_[0];
    state_.diffuseGradient = &accumulators_[1];
    state_.gradientWork = &accumulators_[2];
    state_.diffuseLogDetTerms = &accumulators_[3];
    state_.collapsedLogDetTerms = &accumulators_[4];
    state_.diffuseQuadraticTerms = &accumulators_[5];
    state_.collapsedQuadraticTerms = &accumulators_[6];
    state_.s2Terms = &accumulators_[7];
    state_.elementActive = flags_;
    state_.elementKinds = flags_ + 1;
    state_.elementOps = &blockOps_;
    status = sspSetUpDerivRecordsB(state_, c_.pool, blocks_, 0);
    if (status != 0) return;

    y_.assign(std::begin(ssm_ref::kNile), std::end(ssm_ref::kNile));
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

  // The diffuse deviance at level variance q and, with `gradient`, its derivative by q.
  double deviance(double q, double* gradient) {
    c_.values[0] = q;
    EXPECT_EQ(sspBuildSystem(0, 0.0, 1, 0, c_.run, builder_), 0);
    FilterRun run{};
    run.workspace = workspace_;
    run.collapseWhileFiltering = 1;
    run.gradientRun = gradient != nullptr ? 1 : 0;
    EXPECT_EQ(ssnDiffuseFilter(&filterSystem_, &data_, &run), 0);
    EXPECT_EQ(system_.status, 0);
    EXPECT_EQ(blocks_.status, 0);
    if (gradient != nullptr) *gradient = state_.collapsedGradient[0] + state_.diffuseGradient[0];
    int32_t warning = 0;
    const double value =
        ssnProfileLogLikelihood(&workspace_->totals, kDevianceDiffuse, 0, 0, &warning);
    EXPECT_EQ(warning, 0);
    return value;
  }

  int32_t status = 0;

 private:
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
  double accumulators_[8] = {};
  int32_t flags_[2] = {1, 2};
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

}  // namespace
