// The run objects of the stored-model path from a real host: pools, journal and optimizer, the
// executor loaded by name with the run's program, the input and parameter layouts and the run
// wrappers, the program handed over through an item of the item store; the response check and the
// programmed-parameter marks on hand-made models.
#include "procs/statespace/stored/run_pools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "fake_compiler_decl_a.h"
#include "host/platform/host.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/stored/program_item.h"
#include "procs/statespace/stored/run_values.h"
#include "runtime/missing.h"
#include "ssm_run_fixture.h"
#include "tidemark/host/kinbex_abi.h"
#include "tidemark/host/procedure_services_abi.h"

namespace {

using ssm_run_test::kMemoryAccess;
using ssm_run_test::MemoryItem;

class SsmRunPoolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    services_ = host_->services();
  }
  std::unique_ptr<host::Host> host_;
  HostServices* services_ = nullptr;
};

TEST_F(SsmRunPoolsTest, PoolsJournalOptimizerAndExecutor) {
  ssm::SspRunModel run{};
  ASSERT_EQ(ssm::sspCreateRunPools(run, services_), 0);
  EXPECT_NE(run.byPool, nullptr);
  EXPECT_NE(run.parsePool, nullptr);
  EXPECT_NE(run.journal, nullptr);
  EXPECT_NE(run.optimizer, nullptr);
  EXPECT_EQ(run.optimizerLive, 1);
  ASSERT_EQ(ssm::sspLoadProgramExecutor(run, services_), 0);
  ASSERT_NE(run.program, nullptr);
  ssm::sspReleaseRunPools(run);
  EXPECT_EQ(run.program, nullptr);
  EXPECT_EQ(run.optimizerLive, 0);
  run.byPool->release(run.byPool);
  run.parsePool->release(run.parsePool);
  // Without a host nothing can be had.
  ssm::SspRunModel none{};
  EXPECT_EQ(ssm::sspCreateRunPools(none, nullptr), -1);
  EXPECT_EQ(none.optimizerLive, 0);
  EXPECT_EQ(ssm::sspLoadProgramExecutor(none, nullptr), 1);
}

// An executor of the test's own that keeps the creation record it is handed.
KinbexCreation keptCreation{};
KinbexProgram* keepCreation(KinbexExtension*, const KinbexCreation* creation) {
  keptCreation = *creation;
  static KinbexProgram program{};
  return &program;
}
KinbexExtension recordingExecutor{};
void* loadRecordingExecutor(HostServices*, const char16_t*, int64_t, HostMessageSink*) {
  recordingExecutor.createProgram = keepCreation;
  return &recordingExecutor;
}

// The program object is created with the run's journal, version 1 and the compiler's holder
// of the saved program, which the host readied before the executor was loaded.
TEST_F(SsmRunPoolsTest, TheCreationRecordCarriesTheJournalAndTheProgramHolder) {
  HostServices services = *services_;
  services.loadExtension = loadRecordingExecutor;
  ssm::SspRunModel run{};
  int journal = 0;
  run.journal = &journal;
  run.programHolder.tag = kHostProgramHolderTag;
  run.programHolder.state = 3;
  run.programHolder.program = &journal;
  run.programHolder.size = 4096;
  keptCreation = KinbexCreation{};
  ASSERT_EQ(ssm::sspLoadProgramExecutor(run, &services), 0);
  EXPECT_EQ(keptCreation.journal, &journal);
  EXPECT_EQ(keptCreation.version, 1u);
  HostProgramHolder holder{};
  std::memcpy(&holder, keptCreation.holder, sizeof holder);
  EXPECT_EQ(holder.tag, kHostProgramHolderTag);
  EXPECT_EQ(holder.state, 3);
  EXPECT_EQ(holder.program, &journal);
  EXPECT_EQ(holder.size, 4096);
}

TEST_F(SsmRunPoolsTest, LayoutsWithTheSpacingSlotAndWithoutParameters) {
  compiler_test::CompiledStep step("y = x1 + 10*x2 + 100*_ID_DELTA_;");
  ASSERT_TRUE(step.compiled()) << step.log();
  MemoryItem item;
  ASSERT_EQ(step.ops->saveProgram(&step.compiler, &kMemoryAccess, &item), 0);
  ssm::SspRunModel run{};
  ASSERT_EQ(ssm::sspLoadProgramExecutor(run, services_), 0);
  ASSERT_EQ(ssm::sspLoadProgram(run, &kMemoryAccess, &item), 0);
  KinbexProgram* p = run.program;
  auto find = [&](const char* name) {
    return p->ops->findSymbol(p, name, static_cast<uint16_t>(std::strlen(name)), 0);
  };
  p->ops->listAppend(p, &run.inputVars, find("x1"));
  p->ops->listAppend(p, &run.inputVars, find("x2"));
  run.idDeltaUsed = 1;
  run.idDeltaSymbol = find("_ID_DELTA_");
  ASSERT_EQ(ssm::sspListInputVariables(run), 0);
  // The data row and, after it, the spacing; no parameter buffer at all.
  double input[3] = {1, 2, 3};
  EXPECT_EQ(ssm::sspProgramAttachBuffers(input, nullptr, p, 0), 0);
  ssm::SspRunOnceResult result;
  ASSERT_EQ(ssm::sspProgramRunOnce(input, nullptr, p, 0, 1, result), 0);
  EXPECT_EQ(*p->ops->valueAddress(p, find("y"), nullptr, 0), 321);
  EXPECT_EQ(p->ops->valueAddress(p, find("_ID_DELTA_"), nullptr, 0), &input[2]);
  EXPECT_EQ(result.stopped, 0);
  EXPECT_EQ(ssm::sspProgramReset(p), 0);
  // A spacing flag without its symbol is refused.
  ssm::SspRunModel broken = run;
  broken.idDeltaSymbol = nullptr;
  EXPECT_EQ(ssm::sspListInputVariables(broken), -1);
  ssm::sspReleaseRunPools(run);
}

TEST(SsmRunChecksTest, ResponseCheckByMode) {
  ssm::SspElement blocks[1] = {};
  blocks[0].kind = ssm::kSspStateSeason;
  ssm::SspRunModel run{};
  run.model.stateRecords = blocks;
  run.model.stateCount = 1;
  ssm_test::TestHost host;
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 0);  // a regular ID: nothing checked
  run.idInfo.continuous = 2;
  run.idInfo.minSpacing = run.idInfo.maxSpacing = 5;
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 0);  // equal spacings skip the kinds
  run.idInfo.maxSpacing = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 1);  // a seasonal block
  EXPECT_TRUE(host.said(1201, {ssm::sspMessageText(1204)}));
  blocks[0].kind = ssm::kSspStateCycle;
  blocks[0].periodFixed = 1;
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 1);  // a cycle in whole steps
  blocks[0].continuousTime = 1;
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 0);  // a continuous-time cycle passes
  // A used random walk trend is refused, as on the main path.
  ssm::SspTrend trend{};
  trend.kind = ssm::kSspTrendRandomWalk;
  trend.used = 1;
  run.model.trendRecords = &trend;
  run.model.trendCount = 1;
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 1);
  EXPECT_TRUE(host.said(1200, {ssm::sspMessageText(1121)}));
  run.model.trendCount = 0;
  blocks[0].kind = ssm::kSspStateGeneral;
  // Several rows per time point: the run model's DEPLAG item is refused by its name, a
  // response carried in the state without one; a regular ID takes both.
  run.idInfo.continuous = 1;
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 0);
  const char lagName[] = "lg";
  ssm::SspExeSymbol lagSymbol{};
  lagSymbol.name = lagName;
  lagSymbol.length = 2;
  ssm::SspDeplagItem deplag{};
  deplag.name = &lagSymbol;
  run.model.deplagRecords = &deplag;
  run.model.deplagCount = 1;
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 1);
  EXPECT_TRUE(host.said(1207, {"lg"}));
  run.model.deplagCount = 0;
  ssm::SspResponse responses[2] = {};
  responses[1].accumulate = 1;
  run.model.responses = responses;
  run.model.responseCount = 2;
  host.log.clear();
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 1);
  EXPECT_TRUE(host.said(1208));
  run.idInfo.continuous = 0;
  run.model.deplagCount = 1;
  EXPECT_EQ(ssm::sspCheckResponsesB(run, &host.table), 0);
}

TEST(SsmRunChecksTest, ProgrammedParameterMarks) {
  ssm::SspNamedParm named[3] = {};
  named[0].transition.count = 1;
  named[1].response.count = 2;  // a loading only: active when some response lacks an IRREG
  ssm::SspBuiltinParm builtin[2] = {};
  builtin[1].derivativeSwitch = 1;
  ssm::SspModelPart model{};
  model.namedParmRecords = named;
  model.namedParmCount = 3;
  model.unnamedParmRecords = builtin;
  model.unnamedParmCount = 2;
  model.parmCount = 5;
  model.responseCount = 1;
  model.irregResponseCount = 1;
  ssm::sspMarkProgrammedBlocks(model);
  EXPECT_EQ(named[0].active, 1);
  EXPECT_EQ(named[1].active, 0);
  EXPECT_EQ(named[2].active, 0);
  EXPECT_EQ(builtin[0].active, 0);
  EXPECT_EQ(builtin[1].active, 1);
  EXPECT_EQ(model.derivMode, ssm::SspDerivMode::kNoLoadingParameters);
  model.irregResponseCount = 0;
  model.derivModeCount = 1;
  ssm::sspMarkProgrammedBlocks(model);
  EXPECT_EQ(named[1].active, 1);
  EXPECT_EQ(model.derivMode, ssm::SspDerivMode::kLoadingParameters);
  model.parmCount = 0;
  ssm::sspMarkProgrammedBlocks(model);
  EXPECT_EQ(model.derivMode, ssm::SspDerivMode::kNoParameters);
}

}  // namespace

namespace {

TEST_F(SsmRunPoolsTest, ProgramCrossesThroughAnItemOfTheItemStore) {
  compiler_test::CompiledStep step("parms a; y = a * x + 1;");
  ASSERT_TRUE(step.compiled()) << step.log();
  ssm::SspRunModel run{};
  ASSERT_EQ(ssm::sspLoadProgramExecutor(run, services_), 0);
  // The program is saved through the host's program-saving service, which marks its group.
  HostVector* vector = step.compiler.host->hostVector;
  vector->used[kSvcGroupCompilerServices] = 0;
  ASSERT_EQ(ssm::sspHandProgramOver(run, services_, vector, &step.compiler, u"SSMCMPFile"), 0);
  EXPECT_EQ(vector->used[kSvcGroupCompilerServices], 1);
  KinbexProgram* p = run.program;
  KinbexSymbol* x = p->ops->findSymbol(p, "x", 1, 0);
  KinbexSymbol* a = p->ops->findSymbol(p, "a", 1, 0);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(a, nullptr);
  p->ops->listAppend(p, &run.inputVars, x);
  p->ops->listAppend(p, &run.model.namedParmSymbols, a);
  ASSERT_EQ(ssm::sspListInputVariables(run), 0);
  double input[1] = {3}, parms[1] = {2};
  ssm::SspRunOnceResult result;
  ASSERT_EQ(ssm::sspProgramRunOnce(input, parms, p, 1, 1, result), 0);
  EXPECT_EQ(*p->ops->valueAddress(p, p->ops->findSymbol(p, "y", 1, 0), nullptr, 0), 7);
  // Without a compiler program nothing is handed over.
  EXPECT_EQ(ssm::sspHandProgramOver(run, services_, vector, nullptr, u"SSMCMPFile"),
            ssm::kSspRunSetupFailed);
  // Nor without the host's service.
  EXPECT_EQ(ssm::sspHandProgramOver(run, services_, nullptr, &step.compiler, u"SSMCMPFile"),
            ssm::kSspRunSetupFailed);
  ssm::sspReleaseRunPools(run);
}

}  // namespace
