// The parameter dependency analysis of the stored-model path on hand-made models over small
// compiled programs: which families each parameter reaches, the slots after the executor's
// derivative objects, and the derivative values against closed forms.
#include "procs/statespace/stored/run_dependencies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "host/platform/host.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"
#include "ssm_run_fixture.h"
#include "tidemark/host/creation_records.h"

namespace {

using ssm_run_test::LoadedProgram;

class SsmRunDependenciesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    HostServices* services = host_->services();
    const HostPoolAttributes attributes = hostPoolAttributes();
    pool_ = services->createPool(services, &attributes, nullptr, "SSMPARSEPOOL");
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    if (pool_ != nullptr && pool_->release != nullptr) pool_->release(pool_);
  }

  // A model over the program: STATE block 0 of width 2 with a diagonal transition (t1, t2) and
  // a multiple-of-identity covariance v; a cycle block 1 with damping rho; an IRREG with
  // variance q; one response whose COMP loads block 0 with the programmed coefficient z.
  void build(LoadedProgram& p) {
    run_.parsePool = pool_;
    run_.program = p.program();
    ssm::SspModelPart& m = run_.model;
    blocks_[0].used = 1;
    blocks_[0].width = 2;
    blocks_[0].firstStateIndex = 0;
    blocks_[0].transition.form = ssm::kSspFormDiagonal;
    blocks_[0].transition.symbols = p.list({"t1", "t2"});
    blocks_[0].cov.form = ssm::kSspFormIdentity;
    blocks_[0].cov.symbols = p.list({"v"});
    blocks_[1].used = 1;
    blocks_[1].kind = ssm::kSspStateCycle;
    blocks_[1].width = 2;
    blocks_[1].firstStateIndex = 2;
    blocks_[1].rhoSymbol = p.symbol("rho");
    irreg_.used = 1;
    irreg_.varianceSymbol = p.symbol("q");
    comp_.coefficientCount = 1;
    comp_.coefficientSymbols = p.list({"z"});
    comp_.blockIndex = 0;
    comp_.element = 2;
    compLinks_[0] = &comp_;
    response_.comps = compLinks_;
    response_.compCount = 1;
    m.responseCount = 1;
    m.responses = &response_;
    m.stateRecords = blocks_;
    m.stateCount = 2;
    m.irregRecords = &irreg_;
    m.irregCount = 1;
    m.namedParmSymbols = p.list({"a", "b", "c"});
    m.namedParmCount = 3;
    m.parmCount = 4;  // one built-in parameter besides
    m.namedParmRecords = records_;
  }

  std::unique_ptr<host::Host> host_;
  HostPool* pool_ = nullptr;
  ssm::SspRunModel run_{};
  ssm::SspElement blocks_[2] = {};
  ssm::SspIrregular irreg_{};
  ssm::SspCompItem comp_{};
  ssm::SspCompItem* compLinks_[1] = {};
  ssm::SspResponse response_{};
  ssm::SspNamedParm records_[3] = {};
};

TEST_F(SsmRunDependenciesTest, FamiliesSlotsAndDerivatives) {
  LoadedProgram p(
      "parms a b c;\n"
      "rho = 1/(1+exp(-a)); t1 = rho*0.5; t2 = 0.9; v = exp(b); q = v*v; z = a*b;");
  build(p);
  ASSERT_EQ(ssm::sspAnalyseDependencies(run_), 0);

  // a: the transition entry (0, 0) through t1, the cycle's damping, and the response loading.
  const ssm::SspNamedParm& a = records_[0];
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(a.parameter, p.symbol("a"));
  ASSERT_EQ(a.transition.count, 2);  // t1 and rho
  EXPECT_EQ(a.transitionRows[0], 0);
  EXPECT_EQ(a.transitionColumns[0], 0);
  EXPECT_EQ(a.transitionSlots[0], 0);
  ASSERT_EQ(a.cycleCount, 1);
  EXPECT_EQ(a.cycles[0].block, 1);
  EXPECT_EQ(a.cycles[0].damping, 1);
  EXPECT_EQ(a.cycles[0].dampingSlot, 1);
  EXPECT_EQ(a.transitionBlocks[0], 1);
  EXPECT_EQ(a.transitionBlocks[1], 1);
  EXPECT_EQ(a.cov1.count, 0);
  EXPECT_EQ(a.irreg.count, 0);
  ASSERT_EQ(a.response.count, 1);
  EXPECT_EQ(a.responseCounts[0], 1);
  EXPECT_EQ(a.responsePositions[0][0], 1);  // block 0 starts at 0, element 2

  // b: the identity covariance's one symbol (position 0, standing for the whole diagonal)
  // depends on it; the IRREG variance and the loading depend on it too.
  const ssm::SspNamedParm& b = records_[1];
  EXPECT_EQ(b.transition.count, 0);
  ASSERT_EQ(b.cov1EntryCount, 1);
  const ssm::SspDependentEntry& cov = b.cov1Entries[0];
  EXPECT_EQ(cov.ownerKind, 0);
  EXPECT_EQ(cov.ownerIndex, 0);
  ASSERT_EQ(cov.count, 1);
  EXPECT_EQ(cov.positions[0], 0);
  EXPECT_EQ(cov.slots[0], 0);
  EXPECT_EQ(cov.extraSymbol, -1);
  ASSERT_EQ(b.irreg.count, 1);
  EXPECT_EQ(b.irregItems[0], 0);
  EXPECT_EQ(run_.model.irregDependence, 1);
  ASSERT_EQ(irreg_.parmCount, 1);
  EXPECT_EQ(irreg_.parms[0], 1);

  // c: referred to by nothing.
  const ssm::SspNamedParm& c = records_[2];
  EXPECT_EQ(c.transition.count + c.cov1.count + c.cov2.count + c.irreg.count + c.response.count, 0);
  EXPECT_EQ(c.transition.request, nullptr);

  // Requests were numbered from 1, one per non-empty family: a has 2, b has 3.
  EXPECT_EQ(run_.derivativeId, 6);
  EXPECT_EQ(run_.model.responseDerivative, 1);

  // The derivative objects against closed forms at a = 0.4, b = -0.3.
  p.value("a") = 0.4;
  p.value("b") = -0.3;
  ASSERT_EQ(p.run(), 0);
  const double rho = 1 / (1 + std::exp(-0.4));
  const KinbexDerivative& da = a.transition.request->result;
  ASSERT_EQ(da.outputCount, 2);
  EXPECT_NEAR(da.values[a.transitionSlots[0]], 0.5 * rho * (1 - rho), 1e-15);
  EXPECT_NEAR(da.values[a.cycles[0].dampingSlot], rho * (1 - rho), 1e-15);
  const KinbexDerivative& dv = b.cov1.request->result;
  EXPECT_NEAR(dv.values[cov.slots[0]], std::exp(-0.3), 1e-15);
  const KinbexDerivative& dq = b.irreg.request->result;
  EXPECT_NEAR(dq.values[b.irregSlots[0]], 2 * std::exp(-0.6), 1e-15);
  const KinbexDerivative& dz = a.response.request->result;
  EXPECT_NEAR(dz.values[a.responseSlots[0][0]], -0.3, 1e-15);
}

TEST_F(SsmRunDependenciesTest, NoNamedParametersLeavesEverythingAlone) {
  LoadedProgram p("parms a b c;\nt1 = 1; t2 = 2; v = 3; rho = 0.5; q = 1; z = 1;");
  build(p);
  run_.model.namedParmCount = 0;
  run_.derivativeId = 9;
  ASSERT_EQ(ssm::sspAnalyseDependencies(run_), 0);
  EXPECT_EQ(run_.derivativeId, 1);
  EXPECT_EQ(records_[0].parameter, nullptr);
  EXPECT_EQ(run_.model.responseDerivative, 0);
}

TEST(SsmRunDependencyRefsTest, SameNameAndTypeCountsWithoutTheExecutor) {
  KinbexSymbol a{}, b{}, c{};
  a.name = "THETA";
  b.name = "THETA";
  c.name = "THETA";
  a.length = b.length = c.length = 5;
  a.type = b.type = 'n';
  c.type = 'c';
  KinbexSymbol* list[1] = {&b};
  EXPECT_EQ(ssm::sspCountSymbolRefsB(&a, list, 1, nullptr), 1);
  list[0] = &c;
  EXPECT_EQ(ssm::sspCountSymbolRefsB(&a, list, 1, nullptr), 0);
}

}  // namespace
