// Tests of the result record's sizing and layout: the parameter capacity (none laid out when
// nothing is free), the regression capacity, the ARMA groups' estimated flags, per-time arrays
// of n + L values that do not overlap, and the final-state arrays only with their option.
#include "engines/ucm/run_results.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ucm_model_fixture.h"

namespace {

class RunResultsTest : public ucmtest::ModelTest {
 protected:
  uv_ucm& description(const std::string& body) {
    UcmDescription* d = describe(R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>");
    return d->ucm;
  }
};

TEST_F(RunResultsTest, NothingFreeLaysOutNoParameterVectors) {
  uv_ucm& u = description(R"(<Irregular initialVariance="1" fixedVariance="1"/>
      <Level initialVariance="2" fixedVariance="1"/>)");
  UcmRunResults* r = ucmAllocWorkModel(pool_, u, 1, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->paramCount, 0);
  EXPECT_EQ(r->coordinates, nullptr);
  EXPECT_EQ(r->covariance, nullptr);
  // The fit driver's call: per-time arrays of one element.
  ASSERT_NE(r->predicted, nullptr);
  EXPECT_EQ(r->residual - r->predicted, 1);
  EXPECT_EQ(r->finalState, nullptr);
}

TEST_F(RunResultsTest, CapacitiesAndFlags) {
  uv_ucm& u = description(R"(<UCMSpecTable numIndependent="3"><Irregular/><Level/><Slope/>
      <Season length="12"/><Cycle nCycles="1"><CycleTerm index="0" period="20"/></Cycle>
      </UCMSpecTable>)");
  // The seasonal MA group free while the nonseasonal one is fixed.
  u.Irregular.q = 1;
  u.Irregular.sq = 1;
  u.Irregular.smult = 12;
  u.Irregular.noestma = 1;
  u.Irregular.nmafact = 2;
  UcmRunResults* r = ucmAllocWorkModel(pool_, u, 40, 6);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->regressionCapacity, 6);
  // Irregular, level, slope, season: 4 variances; the cycle 3; the seasonal MA 1; 3 inputs.
  EXPECT_EQ(r->paramCount, 4 + 3 + 1 + 3);
  EXPECT_EQ(r->irregular.arma[2].estimated, 0);
  EXPECT_EQ(r->irregular.arma[3].estimated, 1);
  EXPECT_EQ(r->seasonCount, 1);
  EXPECT_EQ(r->seasons[0].length, 12);
  EXPECT_EQ(r->inputCount, 3);
  EXPECT_EQ(r->inputs[0].coefficientCount, 1);
  // Every per-time array has n + L values of its own.
  std::set<const double*> starts;
  for (const double* a : {r->predicted, r->residual, r->smoothed, r->irregular.series.filtered,
                          r->level.series.smoothedVariance, r->seasons[0].series.filtered,
                          r->cycles[0].series.smoothed, r->decomposition[3].smoothedVariance,
                          r->inputs[2].effectVariance})
    starts.insert(a);
  EXPECT_EQ(starts.size(), 9u);
  EXPECT_EQ(r->residual - r->predicted, 46);

  u.output.finalState = 1;
  UcmRunResults* withState = ucmAllocWorkModel(pool_, u, 40, 6);
  ASSERT_NE(withState, nullptr);
  EXPECT_NE(withState->finalState, nullptr);
  EXPECT_EQ(withState->finalStateCovariance - withState->finalState, 6);
}

}  // namespace
