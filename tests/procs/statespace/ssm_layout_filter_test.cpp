// Filter record allocation and parameter classification: the records hung on the context with
// the dimensions they carry, the parameter record's arrays, and the counts and flags of the
// derivative matrices the parameters enter (each case's expected values worked out from the
// classification table in the comment).
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/filter_handoff.h"
#include "ssm_layout_fixture.h"

namespace {

using layout_test::LayoutModel;
using namespace ssm;

// The records carry stateDim, augDim and sparseZ; the observation and input records lead to the
// set-up record's time pattern, and the observation record holds totalParmCount. Without
// parameters the system has no parameter record; with p = 3 the eight gradient arrays lie p
// apart in one block, and so do the two int arrays. The evaluation's view of the records is the
// same records, with each parameter's COMP coefficient count from its derivative block.
TEST(SsmLayoutFilter, AllocatesRecords) {
  for (const int32_t p : {0, 3}) {
    LayoutModel m;
    m.context.model.stateDim = 5;
    m.context.model.augDim = 2;
    m.context.options.sparseZ = 1;
    m.context.model.totalParmCount = p;
    ASSERT_EQ(sspAllocFilterRecords(m.context), 0);
    const auto* setup = static_cast<const SspFilterSetup*>(m.context.model.filterData);
    const auto* system = static_cast<const SspFilterSystemRecord*>(m.context.model.filterSystem);
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_NE(m.context.model.filterWork, nullptr);
    EXPECT_NE(system->work, nullptr);
    EXPECT_EQ(system->system.stateDimension, 5);
    EXPECT_EQ(system->system.diffuseCount, 2);
    EXPECT_EQ(system->system.sparseObservationRows, 1);
    ASSERT_NE(setup->timePattern, nullptr);
    ASSERT_NE(setup->observations, nullptr);
    ASSERT_NE(setup->inputs, nullptr);
    EXPECT_EQ(setup->observations->timePattern, setup->timePattern);
    EXPECT_EQ(setup->observations->stateDim, 5);
    EXPECT_EQ(setup->observations->augDim, 2);
    EXPECT_EQ(setup->observations->parmCount, p);
    EXPECT_EQ(setup->inputs->timePattern, setup->timePattern);
    EXPECT_EQ(setup->inputs->stateDim, 5);
    EXPECT_EQ(setup->inputs->augDim, 2);
    const SspFilterRecords records = sspFilterRecordsOf(m.context);
    EXPECT_EQ(records.timePattern, setup->timePattern);
    EXPECT_EQ(records.observation, setup->observations);
    EXPECT_EQ(records.input, setup->inputs);
    if (p == 0) {
      EXPECT_EQ(system->parms, nullptr);
      EXPECT_EQ(system->system.modelState, nullptr);
      continue;
    }
    ASSERT_NE(system->parms, nullptr);
    const FilterModelState& state = system->parms->state;
    EXPECT_EQ(system->system.modelState, &state);
    EXPECT_EQ(state.elementCount, 3);
    const double* arrays[] = {state.collapsedGradient,
                              state.diffuseGradient,
                              state.gradientWork,
                              state.diffuseLogDetTerms,
                              state.collapsedLogDetTerms,
                              state.diffuseQuadraticTerms,
                              state.collapsedQuadraticTerms,
                              state.s2Terms};
    for (int32_t k = 1; k < 8; ++k) EXPECT_EQ(arrays[k] - arrays[k - 1], 3) << k;
    EXPECT_EQ(state.elementKinds - state.elementActive, 3);
    EXPECT_EQ(system->parms->parmWork[1] - system->parms->parmWork[0], 3);

    std::vector<SspBlock> blocks(3);
    blocks[1].compCoefCount = 2;
    m.context.model.parmBlocks = blocks.data();
    m.context.model.parmBlockCount = 3;
    EXPECT_EQ(records.parmCompCoefCount(m.context, 1), 2);
    EXPECT_EQ(records.parmCompCoefCount(m.context, 0), 0);
    EXPECT_EQ(records.parmCompCoefCount(m.context, 3), 0);  // beyond the blocks
  }
}

struct Elements {
  std::vector<SspElementParmFacts> facts;
  std::vector<int32_t> marked;
};
Elements* elements = nullptr;

SspElementParmAccess elementAccess() {
  SspElementParmAccess access;
  access.facts = [](const SspContext&, int32_t index) {
    return elements->facts[static_cast<size_t>(index)];
  };
  access.markTransition = [](SspContext&, int32_t index) { elements->marked.push_back(index); };
  return access;
}

// No parameters: every result 0, derivMode included.
TEST(SsmLayoutFilter, ClassifyWithoutParameters) {
  LayoutModel m;
  m.context.model.derivMode = ssm::SspDerivMode::kLoadingParameters;
  m.context.model.fixedCovDeriv = 0;
  Elements none;
  elements = &none;
  sspClassifyParms(m.context, elementAccess());
  EXPECT_EQ(m.context.model.derivMode, ssm::SspDerivMode::kNoParameters);
  EXPECT_EQ(m.context.model.transParmCount + m.context.model.covParmCount +
                m.context.model.loadingParmCount,
            0);
}

// Four PARMS parameters and two element parameters, by the classification table:
//   A: transition entries, fixed per point      -> transParm, fixedTrans, perPoint 1
//   B: disturbance covariance, not varying      -> covParm, fixedCov, perPoint 0
//   C: COMP coefficients (irregUsed 1 != models 2) -> loading, perPoint 1
//   D: initial covariance only                  -> covParm, initCov, perPoint 0
//   e0: transition in a model whose covariances vary -> transElem, varyingCov (not
//       varyingTrans), marked
//   e1: irregular variance                      -> irregElem
// derivMode 2 (a loading parameter). With DEPLAG statements indexed both varying flags become
// 1 and both fixed flags 0.
TEST(SsmLayoutFilter, ClassifyParameters) {
  for (const int32_t deplag : {0, 1}) {
    LayoutModel m;
    std::vector<SspBlock> blocks(4);
    blocks[0].transCount = 2;
    blocks[1].covCount = 1;
    blocks[2].compCoefCount = 1;
    blocks[3].initCovCount = 1;
    m.context.model.parmBlocks = blocks.data();
    m.context.model.parmBlockCount = 4;
    m.context.model.elementParmCount = 2;
    m.context.model.totalParmCount = 6;
    m.context.decls.modelCount = 2;
    m.context.decls.irregUsedCount = 1;
    m.context.decls.deplagIndexedCount = deplag;
    Elements two;
    two.facts.resize(2);
    two.facts[0].affectsTransition = 1;
    two.facts[0].varyingModelTransition = 1;
    two.facts[1].affectsIrregular = 1;
    elements = &two;
    sspClassifyParms(m.context, elementAccess());
    const SspContext& c = m.context;
    EXPECT_EQ(c.model.loadingParmCount, 1);
    EXPECT_EQ(c.model.transParmCount, 1);
    EXPECT_EQ(c.model.transElemCount, 1);
    EXPECT_EQ(c.model.covParmCount, 2);
    EXPECT_EQ(c.model.covElemCount, 0);
    EXPECT_EQ(c.model.irregParmCount, 0);
    EXPECT_EQ(c.model.irregElemCount, 1);
    EXPECT_EQ(c.model.initCovDeriv, 1);
    EXPECT_EQ(c.model.derivMode, ssm::SspDerivMode::kLoadingParameters);
    EXPECT_EQ(c.model.fixedTransDeriv, deplag != 0 ? 0 : 1);
    EXPECT_EQ(c.model.varyingTransDeriv, deplag != 0 ? 1 : 0);
    EXPECT_EQ(c.model.fixedCovDeriv, deplag != 0 ? 0 : 1);
    EXPECT_EQ(c.model.varyingCovDeriv, 1);  // from e0 alone without DEPLAG
    EXPECT_EQ(blocks[0].perPointDerivative, 1);
    EXPECT_EQ(blocks[1].perPointDerivative, 0);
    EXPECT_EQ(blocks[2].perPointDerivative, 1);
    EXPECT_EQ(blocks[3].perPointDerivative, 0);
    EXPECT_EQ(two.marked, std::vector<int32_t>{0});
  }
}

}  // namespace
