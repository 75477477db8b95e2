// The matrix helpers of the system matrix tables and the confidence limits of the series
// tables: packed and diagonal storage expanded to full, covariance blocks turned into
// correlations, and the percentage and normal quantile of the limits.
#include "procs/statespace/output/system_matrix_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/response_tables.h"
#include "ssm_out_fixture.h"
#include "tidemark/host/program_compiler_abi.h"

namespace {

TEST(SspMatrixStorage, PackedAndDiagonalExpandToFull) {
  const double packed[] = {1, 2, 3, 4, 5, 6};  // [[1 2 4] [2 3 5] [4 5 6]]
  std::vector<double> full(9);
  ssm::sspExpandMatrix({packed, 3, 3, ssm::kSspMatrixPacked, "", "", ""}, full.data());
  EXPECT_EQ(full, (std::vector<double>{1, 2, 4, 2, 3, 5, 4, 5, 6}));
  const double diagonal[] = {7, 8};
  std::vector<double> square(4);
  ssm::sspExpandMatrix({diagonal, 2, 2, ssm::kSspMatrixDiagonal, "", "", ""}, square.data());
  EXPECT_EQ(square, (std::vector<double>{7, 0, 0, 8}));
}

// c = [[4 2 1] [2 9 0] [1 0 0]]: r21 = 2 / (3 * 2); the zero variance of the third element
// makes its row and column missing, its diagonal included.
TEST(SspMatrixStorage, CorrelationOfPackedCovariance) {
  double c[] = {4, 2, 9, 1, 0, 0};
  ssm::sspPackedCorrelation(c, 3);
  EXPECT_DOUBLE_EQ(c[0], 1);
  EXPECT_DOUBLE_EQ(c[1], 2.0 / 6.0);
  EXPECT_DOUBLE_EQ(c[2], 1);
  for (int k : {3, 4, 5}) EXPECT_TRUE(ssm::sspOutNotFinite(c[k])) << k;
}

TEST(SspConfidenceLimits, LabelsAndQuantilesFollowAlpha) {
  struct Case {
    double alpha;
    const char* label;
    double z;  // scipy.stats.norm.ppf(1 - a / 2) with a the clamped alpha
  };
  const Case cases[] = {{0.05, "95", 1.959963984540054},
                        {0.1, "90", 1.6448536269514722},
                        {0.95, " 5", 0.06270677794321385},
                        {0.001, "99", 3.2905267314919255},
                        {1e-8, "99", 1.959963984540054}};
  for (const Case& c : cases) {
    const ssm::SspConfidence limits = ssm::sspConfidence(c.alpha);
    EXPECT_EQ(limits.percentText(), c.label) << c.alpha;
    EXPECT_NEAR(limits.z, c.z, 1e-9) << c.alpha;
  }
  const ssm::SspLimits none = ssm::sspLimits(1.0, 0.0, 1.96);
  EXPECT_TRUE(ssm::sspOutNotFinite(none.stdErr));
  EXPECT_TRUE(ssm::sspOutNotFinite(none.lower));
  const ssm::SspLimits some = ssm::sspLimits(1.0, 4.0, 1.5);
  EXPECT_DOUBLE_EQ(some.lower, -2.0);
  EXPECT_DOUBLE_EQ(some.upper, 4.0);
}

// A two-element STATE block asking for its disturbance covariance and correlation.
struct BlockFixture : ssm_test::OutFixture {
  ssm::SspStateDecl state{};
  double covariance[3] = {4, 2, 9};
  BlockFixture() {
    state.name = symbol("s");
    state.used = 1;
    state.width = 2;
    state.printCov = 1;
    state.printCorr = 1;
    context.decls.stateDecls = &state;
    context.decls.stateDeclCount = 1;
    context.model.stateDim = 2;
    context.model.stateConstant = 1;
    context.model.disturbanceCov = covariance;
  }
};

// One time point: the matrices are shown as estimation left them, without a rebuild.
TEST(SspSystemMatrices, SingleTimePointShowsTheMatricesInHand) {
  BlockFixture f;
  f.context.data.nObs = 1;
  ssm::sspWriteSystemMatrices(f.context, ssm::sspSystemListingOf(f.context));
  ASSERT_TRUE(f.has("DisturbanceCovariance"));
  const auto& covariance = f.table("DisturbanceCovariance").rows;
  ASSERT_EQ(covariance.size(), 2u);
  EXPECT_EQ(covariance[1], (std::vector<std::string>{"Row2", "2", "9"}));
  // 2 / (sqrt(4) sqrt(9)).
  const auto& correlation = f.table("DisturbanceCorrelation").rows;
  ASSERT_EQ(correlation.size(), 2u);
  EXPECT_NEAR(std::stod(correlation[1][1]), 1.0 / 3.0, 1e-9);
  EXPECT_EQ(correlation[1][2], "1");
  // The block's own covariance is left as it was.
  EXPECT_EQ(f.covariance[1], 2);
}

// A program that fails for the second time point leaves matrices of another time point: they
// are not shown.
TEST(SspSystemMatrices, ProgramFailureAtTheSecondTimePointShowsNoMatrices) {
  BlockFixture f;
  f.context.data.nObs = 2;
  f.context.model.stateConstant = 0;
  HostCompilerOps ops{};
  ops.run = [](HostCompiler*, HostRunResult* result) { result->errorFlag = 1; };
  int compiler = 0;
  f.context.compilerOps = &ops;
  f.context.compiler = reinterpret_cast<HostCompiler*>(&compiler);
  ssm::sspWriteSystemMatrices(f.context, ssm::sspSystemListingOf(f.context));
  EXPECT_FALSE(f.has("DisturbanceCovariance"));
  EXPECT_FALSE(f.has("DisturbanceCorrelation"));
}

}  // namespace
