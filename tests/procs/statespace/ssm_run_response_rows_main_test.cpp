// The stored-model path's response rows against the main path's carried rows of the same
// model: a random walk (variance 0.25) with a response lagged once by itself, its coefficient
// from a program symbol, loading 2. The main path's per-time system writes the whole system;
// the lag row and its Q entries are then spoiled and written again by the stored-model step,
// which must give back the main path's values exactly.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/model/transition_entries.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_response_rows.h"
#include "runtime/missing.h"
#include "ssm_matrices_fixture.h"

namespace ssm_matrices_test {
namespace {

using namespace ssm;

double symbolValue(void* user, const SspExeSymbol*) { return *static_cast<double*>(user); }

TEST(SsmRunResponseRowsMainTest, DeplagRowMatchesTheMainPath) {
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendRandomWalk, 1, 1);
  t.varianceFixed = 1;
  t.varianceValue = m.numbers({0.25});
  t.transitionConstant = t.covariancesConstant = t.transitionKnown = t.allFixed = 1;
  SspModelDecl& model = m.models.emplace_back();
  model.response = m.fake.symbol("y");
  HostProgramSymbol* phi = m.symbol("phi", 0.4);
  SspDeplagIndex index{};
  index.n = 1;
  index.takesPart = m.ints({1});
  index.firstLagState = m.ints({-1});
  index.largestLagUsed = m.ints({1});
  index.lagCount = m.ints({1});
  index.largestLag = m.ints({1});
  index.valuesGiven = m.ints({0});
  index.estimated = m.ints({0});
  index.symbolsGiven = m.ints({1});
  index.estimatedCount = m.ints({0});
  index.firstElementParameter = m.ints({0});
  int32_t* lagStates = m.ints({1});
  index.lagStateIndices = &lagStates;
  HostProgramSymbol* symbols[] = {phi};
  HostProgramSymbol** cell = symbols;
  index.coefficientSymbols = &cell;
  m.c.decls.deplagIndex = &index;
  m.c.decls.deplagIndexedCount = 1;
  m.c.model.baseStateDim = 1;
  sizes(m, 2, 2, 3);
  ASSERT_EQ(m.assemble(0), 0);
  m.c.data.nObs = 10;
  std::vector<double> loadings(10, 2.0);
  m.c.model.respStateLoading = loadings.data();
  ASSERT_EQ(sspSystemAtTime(5, 1.0, 0, 1, m.c), 0);
  const Dense T = m.T(), Tt = m.sparse(m.c.model.transitionTransposed), Q = m.Q();

  // The same model as the stored-model path sees it, over the main path's matrices.
  SspResponse response{};
  response.responseStateIndex = response.responseLagStateIndex = -1;
  SspModelPart part{};
  part.responseCount = 1;
  part.responses = &response;
  int32_t takesPart = 1, largest = 1, firstLag = index.firstLagState[0], count = 1, given = 0,
          estimated = 0, fromSymbols = 1, firstParm = -1;
  int32_t* stateList = lagStates;
  SspExeSymbol runSymbol{};
  SspExeSymbol* runSymbols[1] = {&runSymbol};
  SspExeSymbol** runCell = runSymbols;
  SspLagTable table{};
  table.n = 1;
  table.takesPart = &takesPart;
  table.largestLagUsed = &largest;
  table.firstLagState = &firstLag;
  table.lagCount = &count;
  table.valuesGiven = &given;
  table.estimated = &estimated;
  table.symbolsGiven = &fromSymbols;
  table.firstParm = &firstParm;
  table.lagStateIndices = &stateList;
  table.coefficientSymbols = &runCell;
  part.deplagStructure = &table;
  SspRunBuildTarget target;
  target.transition = m.c.model.transition;
  target.transitionT = m.c.model.transitionTransposed;
  target.disturbanceCov = m.c.model.disturbanceCov;
  target.initialCov = m.c.model.initialCov;
  target.stateDim = 2;
  SspResponseTimeRows time;
  time.timeCount = 10;
  time.responseCount = 1;
  time.signalStates = 1;
  time.loadings = loadings.data();
  std::vector<double> work(2);
  SspResponseRowInputs in;
  in.time = &time;
  in.signalStates = 1;
  in.work = work.data();
  in.program.user = phi->value;
  in.program.symbolValue = symbolValue;

  // Spoil what the step writes, then write it again.
  const SparseRowSlot& row = m.c.model.transition->rowTable[firstLag];
  for (int32_t k = 0; k < row.count; ++k) row.first[k].value = -9.0;
  for (int32_t j = 0; j <= firstLag; ++j) {
    sspPackedAt(m.c.model.disturbanceCov, firstLag, j) = -9.0;
    if (double* entry = sspEntryAt(m.c.model.transitionTransposed, j, firstLag)) *entry = -9.0;
  }
  ASSERT_EQ(sspRunResponseRows(part, target, SspRunBuildStep{5, 1.0, 0, 1}, in), 0);
  EXPECT_EQ(m.T(), T);
  EXPECT_EQ(m.sparse(m.c.model.transitionTransposed), Tt);
  EXPECT_EQ(m.Q(), Q);
}

}  // namespace
}  // namespace ssm_matrices_test
