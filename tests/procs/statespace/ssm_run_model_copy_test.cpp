// The copy of the procedure context's model into the run model: names re-bound to the
// executor's symbols, arrays copied, parameters with their bounds, responses linked to their
// components by name, and a name the program does not know failing the copy.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/common/proc_interval.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_model_copy.h"
#include "runtime/missing.h"
#include "ssm_run_fixture.h"
#include "ssm_varma_fixture.h"

namespace {

using namespace ssm;
using ssm_run_test::LoadedProgram;

SspSymbolList listOf(std::vector<HostProgramSymbol*>& symbols) {
  SspSymbolList list{};
  list.count = static_cast<int32_t>(symbols.size());
  list.items = symbols.data();
  return list;
}

struct CopyCase {
  LoadedProgram program{"parms a lv; rho = 1/(1+exp(-a)); v = exp(lv); cyc = 0; cc = 0; y = 0;"};
  compiler_test::CompiledStep& step = program.step();
  SspContext context{};
  std::vector<HostProgramSymbol*> parms = {step.symbol("a"), step.symbol("lv")};
  std::vector<HostProgramSymbol*> variance = {step.symbol("v")};
  std::vector<HostProgramSymbol*> terms = {step.symbol("cc")};
  std::vector<HostProgramSymbol*> responses = {step.symbol("y")};
  SspStateDecl cycle{};
  SspCompDecl comp{};
  SspModelDecl model{};
  double period = 12.0;
  double coefficients[1] = {1.5};
  double values[2] = {0.3, -0.2};
  double lower[2] = {kRtMissing, -1.0};
  double upper[2] = {1.0, kRtMissing};
  HostPool* pool = host::createPool("run-model-copy-test");
  SspRunModel run{};

  CopyCase() {
    context.decls.parmSymbols = listOf(parms);
    context.estimation.parmCount = 2;
    context.estimation.parmValue = values;
    context.estimation.parmInitial = values;
    context.estimation.parmLower = lower;
    context.estimation.parmUpper = upper;
    cycle.name = step.symbol("cyc");
    cycle.kind = kSspStateCycle;
    cycle.width = cycle.seriesCount = 1;
    cycle.used = 1;
    cycle.rhoSymbol = step.symbol("rho");
    cycle.periodValue = &period;
    cycle.periodFixed = 1;
    cycle.cov.form = kSspFormIdentity;
    cycle.cov.elementCount = 1;
    cycle.cov.symbols = listOf(variance);
    comp.name = step.symbol("cc");
    comp.stateSymbol = cycle.name;
    comp.coefficientCount = 1;
    comp.coefficientValues = coefficients;
    model.response = step.symbol("y");
    model.terms = listOf(terms);
    context.decls.modelCount = 1;
    context.decls.modelDecls = &model;
    context.decls.responseSymbols = listOf(responses);
    context.decls.stateDeclCount = 1;
    context.decls.stateDecls = &cycle;
    context.decls.compDeclCount = 1;
    context.decls.compDecls = &comp;
    context.model.stateDim = 2;
    run.parsePool = pool;
    run.program = program.program();
  }
  ~CopyCase() {
    if (pool != nullptr) pool->release(pool);
  }
};

TEST(SsmRunModelCopyTest, NamesBecomeExecutorSymbols) {
  CopyCase c;
  ASSERT_EQ(sspCopyProcModel(c.context, c.run), 0);
  const SspModelPart& m = c.run.model;
  ASSERT_EQ(m.stateCount, 1);
  EXPECT_EQ(m.stateRecords[0].name, c.program.symbol("cyc"));
  EXPECT_EQ(m.stateRecords[0].rhoSymbol, c.program.symbol("rho"));
  EXPECT_EQ(m.stateRecords[0].periodValue, 12.0);
  EXPECT_TRUE(rtIsMissing(m.stateRecords[0].rhoValue));
  ASSERT_EQ(m.stateRecords[0].cov.symbols.count, 1);
  EXPECT_EQ(m.stateRecords[0].cov.symbols.entries[0], c.program.symbol("v"));
  EXPECT_EQ(m.cycleCount, 1);
  // Arrays are the run model's own copies.
  ASSERT_NE(m.compRecords[0].coefficientValues, nullptr);
  EXPECT_NE(m.compRecords[0].coefficientValues, c.coefficients);
  EXPECT_EQ(m.compRecords[0].coefficientValues[0], 1.5);
  // The response links its COMP by name.
  ASSERT_EQ(m.responseCount, 1);
  EXPECT_EQ(m.responses[0].name, c.program.symbol("y"));
  ASSERT_EQ(m.responses[0].compCount, 1);
  EXPECT_EQ(m.responses[0].comps[0], &m.compRecords[0]);
  EXPECT_EQ(m.stateDim, 2);
}

// A STATE's initial covariance (COV1) is copied from its own description, beside the
// disturbance covariance: form, order, rank, factor flag and its own numbers, into the run
// model's arrays. The statement counts the elements of the lower triangle (3) but gives the
// whole matrix by rows: the copy keeps all four numbers.
TEST(SsmRunModelCopyTest, InitialCovarianceKeepsItsOwnDescription) {
  CopyCase c;
  double initial[4] = {5, 1, 1, 6};
  c.cycle.kind = kSspStateGeneral;
  c.cycle.width = c.cycle.seriesCount = 2;
  c.cycle.cov1.form = kSspFormFull;
  c.cycle.cov1.elementCount = 3;
  c.cycle.cov1.order = 2;
  c.cycle.cov1.rank = 2;
  c.cycle.cov1.values = initial;
  c.cycle.cov1.valuesFixed = 1;
  ASSERT_EQ(sspCopyProcModel(c.context, c.run), 0);
  const SspElement& e = c.run.model.stateRecords[0];
  EXPECT_EQ(e.cov1.form, kSspFormFull);
  EXPECT_EQ(e.cov1.elementCount, 4);
  EXPECT_EQ(e.cov1.order, 2);
  EXPECT_EQ(e.cov1.rank, 2);
  EXPECT_EQ(e.cov1.asFactor, 0);
  EXPECT_EQ(e.cov1.valuesFixed, 1);
  EXPECT_EQ(e.cov1.symbols.count, 0);
  ASSERT_NE(e.cov1.values, nullptr);
  EXPECT_NE(e.cov1.values, initial);
  EXPECT_EQ(std::vector<double>(e.cov1.values, e.cov1.values + 4),
            (std::vector<double>{5, 1, 1, 6}));
  // The disturbance covariance stays the program's variance symbol.
  EXPECT_EQ(e.cov.form, kSspFormIdentity);
  ASSERT_EQ(e.cov.symbols.count, 1);
  EXPECT_EQ(e.cov.symbols.entries[0], c.program.symbol("v"));
}

// The run's layout numbers a VARMA block's angle records among all parameters, the
// declaration's count from the first component parameter (the parameter tables read those):
// the copy has records of its own with the same contents, and shares their values and the
// coefficient matrices.
TEST(SsmRunModelCopyTest, VarmaBlockGetsAngleRecordsOfItsOwn) {
  CopyCase c;
  ssm_varma_test::VarmaBlock block{ssm_varma_test::options(2, 1, 1), std::vector<double>(10)};
  c.cycle.kind = kSspStateVarma;
  c.cycle.width = 4;
  c.cycle.seriesCount = 2;
  c.cycle.varma = &block.spec;
  c.cycle.rhoSymbol = nullptr;
  ASSERT_EQ(sspCopyProcModel(c.context, c.run), 0);
  const SspElement& e = c.run.model.stateRecords[0];
  ASSERT_NE(e.arma, nullptr);
  const SspVarmaSpec& own = block.spec;
  const SspVarmaSpec& copy = e.arma->spec;
  EXPECT_EQ(copy.arValues, own.arValues);
  EXPECT_EQ(copy.transition, own.transition);
  const SspLowerPattern* mine[] = {own.arPattern, own.arPattern2, own.maPattern, own.maPattern2};
  const SspLowerPattern* theirs[] = {copy.arPattern, copy.arPattern2, copy.maPattern,
                                     copy.maPattern2};
  for (int k = 0; k < 4; ++k) {
    ASSERT_NE(mine[k], nullptr) << k;
    ASSERT_NE(theirs[k], nullptr) << k;
    EXPECT_NE(theirs[k], mine[k]) << k;
    EXPECT_EQ(theirs[k]->firstAngle, mine[k]->firstAngle) << k;
    EXPECT_EQ(theirs[k]->order, mine[k]->order) << k;
    EXPECT_EQ(theirs[k]->values, mine[k]->values) << k;
  }
}

TEST(SsmRunModelCopyTest, ParametersWithBoundsAndTheirRecords) {
  CopyCase c;
  ASSERT_EQ(sspCopyProcModel(c.context, c.run), 0);
  const SspModelPart& m = c.run.model;
  ASSERT_EQ(m.parmCount, 2);
  EXPECT_EQ(m.namedParmCount, 2);
  EXPECT_EQ(m.unnamedParmCount, 0);
  EXPECT_EQ(m.parmValues[1], -0.2);
  EXPECT_EQ(m.parmStart[0], 0.3);
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(m.parmLower[0], -big);  // an unbounded side
  EXPECT_EQ(m.parmUpper[0], 1.0);
  EXPECT_EQ(m.parmLower[1], -1.0);
  EXPECT_EQ(m.parmUpper[1], big);
  ASSERT_NE(m.namedParmRecords, nullptr);
  EXPECT_EQ(m.namedParmRecords[1].parameter, nullptr);  // zero-filled for the analysis
  EXPECT_EQ(m.namedParmSymbols.entries[0], c.program.symbol("a"));
  EXPECT_NE(m.namedParmSymbols.entries[0]->marks25 & kKinbexMarkBound, 0);
  ASSERT_NE(c.run.parmBuffer, nullptr);
  EXPECT_EQ(c.run.parmBuffer[0], 0.3);
}

TEST(SsmRunModelCopyTest, ModelWithoutParametersGetsNoBlock) {
  CopyCase c;
  c.context.decls.parmSymbols = SspSymbolList{};
  c.context.estimation.parmCount = 0;
  ASSERT_EQ(sspCopyProcModel(c.context, c.run), 0);
  EXPECT_EQ(c.run.model.parmCount, 0);
  EXPECT_EQ(c.run.model.parmValues, nullptr);
  EXPECT_EQ(c.run.model.namedParmRecords, nullptr);
  EXPECT_EQ(c.run.model.unnamedParmRecords, nullptr);
}

TEST(SsmRunModelCopyTest, NameUnknownToTheProgramFails) {
  CopyCase c;
  // A symbol of another program: its name is nowhere in this one.
  compiler_test::CompiledStep other("elsewhere = 1;");
  c.cycle.rhoSymbol = other.symbol("elsewhere");
  EXPECT_EQ(sspCopyProcModel(c.context, c.run), -1);
}

}  // namespace

namespace {

TEST(SsmRunModelCopyTest, IdDescriptionAndOptionWords) {
  CopyCase c;
  c.context.decls.idVar = 3;
  c.context.decls.idSymbol = c.step.symbol("cc");
  const std::string label = "Month of the observation";
  std::memcpy(c.context.decls.idLabel, label.data(), label.size());
  c.context.decls.idLabelLength = static_cast<int16_t>(label.size());
  ASSERT_EQ(procs::ucpParseInterval("month", -1, &c.context.decls.idInterval.descriptor), 0);
  c.context.decls.idInterval.valid = 1;
  // A name length past the name's room is settled within it.
  c.context.decls.idInterval.descriptor.nameLength = 40;
  c.context.estimation.fullSensitivity = 1;
  ASSERT_EQ(sspCopyProcModel(c.context, c.run), 0);
  const SspIdInfo& id = c.run.idInfo;
  EXPECT_EQ(id.variable, 3);
  EXPECT_EQ(id.symbol, c.program.symbol("cc"));
  EXPECT_EQ(id.name.length, 2);
  EXPECT_EQ(std::string(id.name.text, 2), "cc");
  EXPECT_EQ(id.label.length, static_cast<int16_t>(label.size()));
  EXPECT_EQ(std::string(id.label.text, label.size()), label);
  EXPECT_EQ(id.label.text[label.size()], ' ');
  EXPECT_EQ(id.interval.nameLength, 21);
  EXPECT_EQ(std::string(id.interval.name, 5), "month");
  EXPECT_EQ(id.intervalValid, 1);
  EXPECT_EQ(c.run.perGroupOption, 1);
}

TEST(SsmRunModelCopyTest, WithoutIdOrOptionsNothingIsCopied) {
  CopyCase c;
  ASSERT_EQ(sspCopyProcModel(c.context, c.run), 0);
  EXPECT_EQ(c.run.idInfo.variable, 0);
  EXPECT_EQ(c.run.idInfo.symbol, nullptr);
  EXPECT_EQ(c.run.idInfo.label.length, 0);
  EXPECT_EQ(c.run.perGroupOption, 0);
}

}  // namespace
