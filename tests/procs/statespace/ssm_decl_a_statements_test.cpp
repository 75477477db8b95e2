// The OUTPUT, PARMS and DBCHECK statements: the context settings they write, their defaults and
// their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/handlers/dbcheck_statement.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/handlers/output_statement.h"
#include "procs/statespace/handlers/parms_statement.h"

namespace {

using ssm_test::endCode;
using ssm_test::names;
using ssm_test::Step;

TEST(SspOutputTest, ReadsDataSetsSwitchesAndSummaryLimits) {
  Step step;
  // Settings come from three places in one statement: options with a value, plain switches, and
  // the limits in the brackets of BREAK and AO. Each lands in its own field, so BREAK and AO must
  // not share their limits.
  step.parse(
      "proc ssm data=a;\n"
      "output out=lib.f alpha=0.1 outstate$=st outdelta$=dl pdv maxshock plikelihood$ dof$\n"
      "       break(maxalpha=0.05 maxnum=3 maxpct=10) ao(alpha=0.02 maxnum=7);\n"
      "run;");
  ASSERT_EQ(ssm::sspHandleOutput(step.context), 0);
  const ssm::SspContext& c = step.context;
  ASSERT_NE(c.decls.outputDecl, nullptr);
  EXPECT_STREQ(c.decls.outputDecl->out.name->text, "lib.f");
  EXPECT_EQ(c.decls.outputDecl->alpha, 0.1);
  EXPECT_EQ(c.decls.outputDecl->programVariables, 1);
  EXPECT_STREQ(c.options.outStateData.name->text, "st");
  EXPECT_STREQ(c.options.outDeltaData.name->text, "dl");
  EXPECT_EQ(c.decls.maxShockOut, 1);
  // The two switches that were not written must read 0, which shows that the handler does not turn
  // on the whole group when some are given.
  EXPECT_EQ(c.decls.pressOut, 0);
  EXPECT_EQ(c.decls.gcvOut, 0);
  EXPECT_EQ(c.decls.pLikelihoodOut, 1);
  EXPECT_EQ(c.decls.dofOut, 1);
  EXPECT_EQ(c.decls.breakMaxAlpha, 0.05);
  EXPECT_EQ(c.decls.breakMaxNum, 3);
  EXPECT_EQ(c.decls.breakMaxPct, 10.0);
  EXPECT_EQ(c.decls.aoAlpha, 0.02);
  EXPECT_EQ(c.decls.aoMaxNum, 7);
  EXPECT_EQ(c.decls.aoMaxPct, 1.0);  // default
}

TEST(SspOutputTest, DefaultsGcvAndPrintAll) {
  Step step;
  // FOR and, further down, FORECAST are other spellings of the OUTPUT statement and reach the same
  // handler.
  step.parse("proc ssm; for gcv$; run;");
  step.context.decls.maxShockOut = 1;  // an earlier value is replaced
  ASSERT_EQ(ssm::sspHandleOutput(step.context), 0);
  const ssm::SspContext& c = step.context;
  EXPECT_EQ(c.decls.gcvOut, 1);
  // GCV$ brings PRESS with it although only GCV$ was written.
  EXPECT_EQ(c.decls.pressOut, 1);
  EXPECT_EQ(c.decls.maxShockOut, 0);
  EXPECT_EQ(c.decls.outputDecl->alpha, 0.05);
  // The record exists without OUT=, so a set value of 0, not a null record, is the sign that no
  // data set was named.
  EXPECT_EQ(c.decls.outputDecl->out.set, 0);
  EXPECT_EQ(c.decls.breakMaxAlpha, 0.01);
  EXPECT_EQ(c.decls.breakMaxNum, 5);
  EXPECT_EQ(c.decls.aoMaxPct, 1.0);
  EXPECT_EQ(c.options.outStateData.set, 0);

  Step all;
  all.parse("proc ssm; forecast; run;");
  // With PRINTALL the handler turns on PRESS and MAXSHOCK for a statement that names neither. The
  // flag is set by hand because the procedure options are not parsed in this test.
  all.context.options.printAll = 1;
  ASSERT_EQ(ssm::sspHandleOutput(all.context), 0);
  EXPECT_EQ(all.context.decls.pressOut, 1);
  EXPECT_EQ(all.context.decls.maxShockOut, 1);
}

TEST(SspOutputTest, TwoOutputStatementsRecordNothingAndEndTheStep) {
  Step step;
  step.parse("proc ssm; output outstate$=st press; for out=f; run;");
  EXPECT_EQ(ssm_test::endCode([&] { ssm::sspHandleOutput(step.context); }), ssm::kSspEndStatement);
  EXPECT_TRUE(step.host.said(110));
  // The first statement is valid by itself, yet neither its OUTSTATE$= nor its PRESS is kept. The
  // count of statements therefore has to be checked before any field is written.
  EXPECT_EQ(step.context.decls.outputDecl, nullptr);
  EXPECT_EQ(step.context.options.outStateData.set, 0);
  EXPECT_EQ(step.context.decls.pressOut, 0);

  Step none;
  none.parse("proc ssm; run;");
  EXPECT_EQ(ssm::sspHandleOutput(none.context), 0);
  EXPECT_EQ(none.context.decls.outputDecl, nullptr);
}

TEST(SspParmsTest, CollectsNamesInOrderAndMarksThemDeclared) {
  Step step;
  step.parse("proc ssm; parms a 0.5 b -1 c / lower=0; parameters d / lower=0 upper=2; run;");
  ASSERT_EQ(ssm::sspCollectParms(step.context), 0);
  // The list runs on over both statements, and the starting values 0.5 and -1 add no entries.
  EXPECT_EQ(names(step.context.decls.parmSymbols), (std::vector<std::string>{"a", "b", "c", "d"}));
  for (int32_t k = 0; k < step.context.decls.parmSymbols.count; ++k)
    EXPECT_NE(step.context.decls.parmSymbols.items[k]->attribute28 & 0x80, 0) << k;
}

TEST(SspParmsTest, BoundCountsDuplicatesAndDataVariablesAreRefused) {
  struct Case {
    const char* statements;
    int32_t message;
    std::string argument;
  };
  // Three names with two lower bounds give 223, and with four upper bounds 224; both messages name
  // the first parameter of the statement. The duplicate b is found across two statements, so names
  // are compared over the whole step.
  const Case cases[] = {
      {"parms a b c / lower=0 0;", 223, "a"},
      {"parms a b c / upper=1 2 3 4;", 224, "a"},
      {"parms a b; parm c b;", 210, "b"},
      {"parms a x;", 88, "x"},
  };
  for (const Case& c : cases) {
    Step step;
    // x is made a data variable before parsing in every row, but only the last row uses it as a
    // parameter.
    step.fake.dataVariable("x", 1);
    step.parse(std::string("proc ssm data=d; ") + c.statements + " run;");
    EXPECT_EQ(endCode([&] { ssm::sspCollectParms(step.context); }), ssm::kSspEndStatement)
        << c.statements;
    EXPECT_TRUE(step.host.said(c.message, {c.argument})) << c.statements;
  }
  // One bound for all passes the count check.
  Step single;
  single.parse("proc ssm; parms a b c / lower=0 upper=9; run;");
  EXPECT_EQ(ssm::sspCollectParms(single.context), 0);
}

TEST(SspDbcheckTest, SettingsDefaultsAndTheDerivativeSwitch) {
  Step step;
  step.parse(
      "proc ssm; dbcheck$ derivative$=0 mint$=3 mode$=4 maxparm$=7 liksurface$ twod$ dplcheck;\n"
      "dbcheck transcheck; run;");
  // Only the DBCHECK handler runs here, so the value that FD$ would have left is put in by hand.
  // DERIVATIVE$=0 must then replace the -1 with 0.
  step.context.estimation.analyticDerivs = -1;
  ASSERT_EQ(ssm::sspHandleDbcheck(step.context), 0);
  const ssm::SspContext& c = step.context;
  EXPECT_EQ(c.decls.dbCheck, 1);
  EXPECT_EQ(c.decls.dbDerivative, 0);
  EXPECT_EQ(c.estimation.analyticDerivs, 0);
  EXPECT_EQ(c.decls.dbMinT, 3);
  EXPECT_EQ(c.decls.dbMaxT, 2);
  EXPECT_EQ(c.decls.dbMode, 4);
  EXPECT_EQ(c.decls.dbMinParm, 0);
  EXPECT_EQ(c.decls.dbMaxParm, 7);
  // LIKSURFACE$ together with TWOD$ gives 2; without TWOD$ it gives 1, as the next step shows.
  EXPECT_EQ(c.decls.likSurface, 2);
  EXPECT_EQ(c.decls.dplCheck, 1);
  EXPECT_EQ(c.decls.transCheck, 0);  // only the first DBCHECK statement is read
  EXPECT_EQ(c.estimation.itHist, 0);

  // Without DERIVATIVE$= the analytic derivatives are back on, also after FD$.
  Step plain;
  plain.parse("proc ssm fd$; dbcheck liksurface$; run;");
  plain.context.estimation.analyticDerivs = -1;
  ASSERT_EQ(ssm::sspHandleDbcheck(plain.context), 0);
  EXPECT_EQ(plain.context.estimation.analyticDerivs, 1);
  EXPECT_EQ(plain.context.decls.likSurface, 1);
  // -1 stands for a MAXPARM$= that was not given, so it cannot be mistaken for a parameter number
  // such as the 7 above.
  EXPECT_EQ(plain.context.decls.dbMaxParm, -1);

  Step none;
  none.parse("proc ssm; run;");
  // A leftover flag from before must be cleared even when the step has no DBCHECK statement, so
  // the handler writes its defaults first and cannot simply return early.
  none.context.decls.dbCheck = 1;
  ASSERT_EQ(ssm::sspHandleDbcheck(none.context), 0);
  EXPECT_EQ(none.context.decls.dbCheck, 0);
  EXPECT_EQ(none.context.estimation.analyticDerivs, 1);
}

}  // namespace
