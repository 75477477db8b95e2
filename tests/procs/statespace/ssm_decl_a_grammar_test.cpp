// The state space procedure's grammar through the host's statement parser: hidden spellings
// land on the same record as the visible ones, options reach their flags and slots, and SUBJECT
// is accepted.
#include <gtest/gtest.h>

#include <string>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/statements/statement_grammar.h"

namespace {

using ssm_test::Step;

// One row of the flag table: the text is parsed as a complete step, the name chooses which
// statement record to look at, and the flag must be set on that record.
struct FlagCase {
  const char* text;  // a whole step
  const char* name;  // the statement record's name; "" for the procedure statement
  int16_t flag;
};

// The table proves equal spellings by giving them the same constant: zsparse and sparsez must both
// set kSparseZ, and aggregate(...) and tot$(...) must both set kAccumulate on the MODEL record. A
// new spelling needs only a new row.
TEST(SspGrammarTest, VisibleAndHiddenSpellingsSetTheSameFlags) {
  // A row checks one flag even when its text carries several options. In "noprint printall
  // stateinfo" only kStateInfo is tested; the other two words just have to parse without an error.
  const FlagCase cases[] = {
      {"proc ssm data=a noanalysis; run;", "", ssm::proc::kNoAnalysis},
      {"proc ssm nopirt; run;", "", ssm::proc::kNoPirt},
      {"proc ssm nopirt$; run;", "", ssm::proc::kNoPirt},
      {"proc ssm pirt; run;", "", ssm::proc::kPirt},
      {"proc ssm cov1_adjust; run;", "", ssm::proc::kCov1Adjust},
      {"proc ssm no_simple_sparse; run;", "", ssm::proc::kNoSimpleSparse},
      {"proc ssm like=marg; run;", "", ssm::proc::kMarginal},
      {"proc ssm l=marginal; run;", "", ssm::proc::kMarginal},
      {"proc ssm likelihood=diffuse; run;", "", ssm::proc::kDiffuse},
      {"proc ssm plots=all; run;", "", ssm::proc::kPlotsAll},
      {"proc ssm plot=none; run;", "", ssm::proc::kPlotsNone},
      {"proc ssm plots=(residuals(normal)); run;", "", ssm::proc::kResidualNormal},
      {"proc ssm plots=(ao(std) maxshock); run;", "", ssm::proc::kOutlierStd},
      {"proc ssm plots(unpack)=all; run;", "", ssm::proc::kUnpack},
      {"proc ssm zsparse; run;", "", ssm::proc::kSparseZ},
      {"proc ssm sparsez; run;", "", ssm::proc::kSparseZ},
      {"proc ssm peakbreaks; run;", "", ssm::proc::kBreakPeaks},
      {"proc ssm breakpeak; run;", "", ssm::proc::kBreakPeaks},
      {"proc ssm vxcmp$; run;", "", ssm::proc::kPathB},
      {"proc ssm fd$; run;", "", ssm::proc::kFiniteDifferences},
      {"proc ssm noprint printall stateinfo; run;", "", ssm::proc::kStateInfo},
      {"proc ssm; id t continuous; run;", "ID", ssm::id::kContinuous},
      {"proc ssm; by g notsorted; run;", "BY", ssm::by::kNotSorted},
      {"proc ssm; model y = a / print=forecasts; run;", "MODEL", ssm::model::kPrintFilter},
      {"proc ssm; model y = a / print=(smooth ao); run;", "MODEL", ssm::model::kPrintAo},
      {"proc ssm; model y = a / flow$(begin=s); run;", "MODEL", ssm::model::kDistribute},
      {"proc ssm; model y = a / aggregate(start=s); run;", "MODEL", ssm::model::kAccumulate},
      {"proc ssm; model y = a / tot$(start=s); run;", "MODEL", ssm::model::kAccumulate},
      {"proc ssm; evaluate e = a / print=smooth; run;", "EVAL", ssm::eval::kPrintSmooth},
      {"proc ssm; compute e = a / print=(filter); run;", "EVAL", ssm::eval::kPrintFilter},
      {"proc ssm; for outpdv$; run;", "OUTPUT", ssm::output::kProgramVariables},
      {"proc ssm; forecast gcv$; run;", "OUTPUT", ssm::output::kGcv},
      {"proc ssm; output dof$ pdv; run;", "OUTPUT", ssm::output::kDof},
      {"proc ssm; dbcheck$ twod$ ithist$; run;", "DBCHECK", ssm::dbcheck::kTwoD},
      {"proc ssm; dbcheck arstabcheck; run;", "DBCHECK", ssm::dbcheck::kArStabCheck},
  };
  for (const FlagCase& c : cases) {
    // A new Step for each row keeps the records and parse errors of one text from reaching the
    // next.
    Step step;
    step.parse(c.text);
    // An ASSERT leaves the whole test function, so the first text that fails to parse also stops
    // the rows after it. The EXPECT checks below let the loop go on.
    ASSERT_TRUE(step.parse_errors.empty()) << c.text;
    const ProcStatement* s = step.context.statements;
    // A named row has exactly one statement between PROC and RUN, so the record wanted is the
    // second of the step. With an empty name the head of the list, the procedure statement, is
    // kept.
    if (c.name[0] != '\0') s = step.second();
    ASSERT_NE(s, nullptr) << c.text;
    if (c.name[0] != '\0') {
      EXPECT_STREQ(s->name, c.name) << c.text;
    }
    // The flag number goes into the failure text because several rows share a statement and differ
    // only in the option they set.
    EXPECT_TRUE(procFlag(s, c.flag)) << c.text << " flag " << c.flag;
  }
}

TEST(SspGrammarTest, HiddenStatementNamesParseToTheMainRecord) {
  const char* const parmsForms[] = {"parms", "parm", "parameters", "parameter$"};
  for (const char* form : parmsForms) {
    Step step;
    // The same operands follow each spelling, so a difference in the record can only come from the
    // statement name.
    step.parse(std::string("proc ssm; ") + form + " a 1 b / lower=0 upper=5 6; run;");
    const ProcStatement* s = step.second();
    ASSERT_NE(s, nullptr) << form;
    EXPECT_STREQ(s->name, "PARMS") << form;
    EXPECT_EQ(s->values[ssm::parms::kNames].count, 3) << form;  // a, 1 and b as written
    // The bounds are a list of their own: "upper=5 6" gives two entries, although three items
    // stand before the slash.
    EXPECT_EQ(s->values[ssm::parms::kUpper].count, 2) << form;
  }
}

// One row of the value table: the slot of the statement record that the option must fill, and the
// number expected there. Character results are compared by their code, so 'M' for align=mid$ is
// converted to double like any other value.
struct SlotCase {
  const char* text;
  int16_t slot;
  double value;
};

TEST(SspGrammarTest, ValuesReachTheirSlots) {
  // Technique names are turned into numbers while parsing: activeset is stored as 5 and dbldog as
  // 1, in the same slot that nlotech=3 fills directly. Options nested in optimizer(...) or
  // opt(...) land in the slots of the procedure statement itself.
  const SlotCase cases[] = {
      {"proc ssm nlotech=3; run;", ssm::proc::kTechnique, 3},
      {"proc ssm tech=activeset; run;", ssm::proc::kTechnique, 5},
      {"proc ssm optimizer(technique=dbldog maxiter=40); run;", ssm::proc::kTechnique, 1},
      {"proc ssm opt(tech=bfgs1 maxiter=40); run;", ssm::proc::kMaxIter, 40},
      {"proc ssm nloiter=12; run;", ssm::proc::kMaxIter, 12},
      {"proc ssm outstore$(6)=lib.m; run;", ssm::proc::kOutStoreCount, 6},
      {"proc ssm multistart msnumstarts=9 msstop=2; run;", ssm::proc::kMsNumStarts, 9},
      {"proc ssm outparmdetail=4; run;", ssm::proc::kOutParmDetail, 4},
      {"proc ssm; id t align=mid$; run;", ssm::id::kAlign, 'M'},
      {"proc ssm; output alpha=0.1; run;", ssm::output::kAlpha, 0.1},
      {"proc ssm; output break(alpha=0.05 maxnum=3 maxpct=10); run;", ssm::output::kBreakMaxNum, 3},
      {"proc ssm; output ao(alpha=0.2 maxpct=7); run;", ssm::output::kAoAlpha, 0.2},
      {"proc ssm; output ao(aoalpha=0.2 maxpct=7); run;", ssm::output::kAoMaxPct, 7},
      {"proc ssm; dbcheck derivative$=0 mint$=3 maxparm$=9; run;", ssm::dbcheck::kMaxParm, 9},
  };
  for (const SlotCase& c : cases) {
    Step step;
    step.parse(c.text);
    // Tells from the text alone which statement holds the slot. "proc ssm nlotech=3; run;" has one
    // "; ", so the first and last match coincide and PROC is used; "proc ssm; id t align=mid$;
    // run;" has two, so the second statement is used. This relies on a space after each semicolon
    // except the last.
    const bool onProc = std::string(c.text).find("; ") == std::string(c.text).rfind("; ");
    const ProcStatement* s = onProc ? step.context.statements : step.second();
    ASSERT_NE(s, nullptr) << c.text;
    // Presence is checked before the number, so an option that never reached its slot is reported
    // as missing and not as a wrong value.
    ASSERT_EQ(s->values[c.slot].present, 1) << c.text;
    // The comparison is exact: 0.1 in the step text must convert to the same double as the literal
    // in the table.
    EXPECT_EQ(s->values[c.slot].number, c.value) << c.text;
  }
}

TEST(SspGrammarTest, ModelEvalAndSubjectKeepTheirNames) {
  Step step;
  // The statements are reached by following next from the second record, so their order in this
  // text must match the order of the checks below.
  step.parse(
      "proc ssm data=a outstore$=lib.m;\n"
      "subject firm;\n"
      "model y = level x1 x2 / print=smooth;\n"
      "eval e = 2*level - x1*0.5;\n"
      "run;");
  const ProcStatement* subject = step.second();
  ASSERT_NE(subject, nullptr);
  EXPECT_STREQ(subject->name, "SUBJECT");
  const ProcStatement* model = subject->next;
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->values[ssm::model::kResponse].count, 1);
  // The terms are level, x1 and x2. The response before the equals sign and the options after the
  // slash are not counted among them.
  EXPECT_EQ(model->values[ssm::model::kTerms].count, 3);
  const ProcStatement* eval = model->next;
  ASSERT_NE(eval, nullptr);
  EXPECT_EQ(eval->values[ssm::eval::kItems].count, 9);  // e = 2 * level - x1 * 0.5
  // The slot holds an untyped pointer, and the cast is valid because a data set name such as
  // outstore$= is stored as a ProcWord.
  const auto* store =
      static_cast<const ProcWord*>(step.context.statements->values[ssm::proc::kOutStore].pointer);
  EXPECT_STREQ(store->text, "lib.m");
}

// Each text is well formed and wrong only in the size of one number. The test drives the
// tokenizer, splitter and parser directly so that it can look at the errors of the parse result.
TEST(SspGrammarTest, ValuesOutOfRangeAreRefusedByTheParser) {
  const char* const texts[] = {"proc ssm nlotech=7; run;", "proc ssm outparmdetail=0; run;",
                               "proc ssm; dbcheck mode$=21; run;", "proc ssm; output alpha=2; run;",
                               "proc ssm; output break(maxpct=101); run;"};
  for (const char* text : texts) {
    std::vector<host::Token> tokens;
    std::vector<host::ProgramMessage> errors;
    // Tokenizing has to succeed first; otherwise the refusal could come from the characters of the
    // text and would say nothing about the ranges in the grammar.
    ASSERT_TRUE(host::tokenizeProgram(text, tokens, errors));
    host::StatementArena arena;
    const auto parts = host::splitProgram(tokens);
    // Each text is a single step, so the first part is the one to parse.
    const host::StatementParse parse = host::parseStep(ssm::sspGrammar(), parts[0].tokens, arena);
    EXPECT_FALSE(parse.errors.empty()) << text;
  }
}

}  // namespace
