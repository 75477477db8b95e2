// The host's statement parser over the procedure's grammar: every statement and option, with
// its synonyms and hidden forms, reaches its flag or slot; statement bodies arrive as item
// lists; bad values are reported at their place.
#include "procs/limdep/statements/procedure_grammar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ldv_test_support.h"

namespace {

using ldvtest::Parsed;
using ldvtest::parseProgram;
using ldvtest::statementAt;

// Put in front of a case that holds just a later statement, so that the parser gets a whole
// program. The case's own statement is then the first one after PROC, which is what
// statementAt(parsed, 0) returns.
constexpr const char* kHead = "proc drav data=a; ";

// One program and the one flag it must set. A row may name several options, but just this flag is
// looked up; the other options only have to parse without an error.
struct FlagCase {
  const char* text;  // PROC options, or a statement after the PROC statement
  const char* name;  // the record's main name ("DRAV" for the PROC statement)
  int flag;
};

// Each row is parsed on its own. Suboptions nested in brackets, such as plots=(density(fringe)
// bayessum), set flags on the enclosing statement's record, so one lookup by flag number is enough
// at any depth.
TEST(LdvGrammarTest, FlagsOfEveryStatement) {
  using namespace limdep::pos;
  // The NLOPTIONS and BAYES rows give their flag as a bare number, while the others use the
  // constants of limdep::pos. Renumbering those two statements' flags therefore means editing the
  // rows by hand.
  const FlagCase cases[] = {
      {"proc drav data=a noprint;", "DRAV", procflag::kNoPrint},
      {"proc drav data=a itprint printall corrb covb;", "DRAV", procflag::kCovB},
      {"proc drav data=a covout corrout;", "DRAV", procflag::kCorrOut},
      {"proc drav data=a debug details debug1 debug2 keep_missing;", "DRAV",
       procflag::kKeepMissing},
      {"proc drav data=a inmemcut=4 m;", "DRAV", procflag::kUnitM},
      {"proc drav data=a plots;", "DRAV", procflag::kPlots},
      {"proc drav data=a plots(unpack only prior)=all;", "DRAV", procflag::kOnly},
      {"proc drav data=a plots=(pred resid expct cexpct te2);", "DRAV", procflag::kPlotConditional},
      {"proc drav data=a plots=trace(smooth);", "DRAV", procflag::kPlotSmooth},
      {"proc drav data=a plots=(density(fringe) bayessum);", "DRAV", procflag::kPlotFringe},
      {"proc drav data=a heckman;", "DRAV", procflag::kHeckit},
      {"proc drav data=a heckit(uncorrected);", "DRAV", procflag::kUncorrected},
      {"by descending g notsorted;", "BY", byflag::kNotSorted},
      {"weight w / nonormalize;", "WEIGHT", weightflag::kNoNormalize},
      {"model y = x / noint limit1=varying;", "MODEL", modelflag::kLimit1Varying},
      {"model y = x / discrete;", "MODEL", modelflag::kDiscrete},
      {"model y = x / censored(lb=0 ub=ceiling);", "MODEL", modelflag::kCensored},
      {"model y = x / truncated(lb=0);", "MODEL", modelflag::kTruncated},
      {"model y = x / select(z = 1);", "MODEL", modelflag::kSelect},
      {"model y = x / frontier(type=half cost);", "MODEL", modelflag::kCost},
      {"model y = x / endotest(x) overid(z);", "MODEL", modelflag::kOverId},
      {"model y = x / boxcox(x = 0.5, y);", "MODEL", modelflag::kBoxCox},
      {"model y = x / selectvar;", "MODEL", modelflag::kSelectVar},
      {"model y = x / selectvar=(mleinit);", "MODEL", modelflag::kMleInit},
      {"endo z ~ discrete(dist=logit);", "ENDOGENOUS", modelflag::kDiscrete},
      {"hetero y ~ x / noconst square;", "HETERO", heteroflag::kSquare},
      {"output out=o p r xbeta estd meff prob mills expct cexpct proball teest1 te2;", "OUTPUT",
       outputflag::kTe2},
      {"output out=o teest1;", "OUTPUT", outputflag::kTe1},
      {"test a = 0 / lm;", "TEST", testflag::kLagrange},
      {"test a = 0 / type=wald;", "TEST", testflag::kWald},
      {"random int x / subject=id nocorr;", "RANDOM", randomflag::kNoCorrelation},
      {"random x / s=id m=halt(ndraw=50 start=3 prime=(2 3));", "RANDOM", randomflag::kHalton},
      {"random x / sub=id method=quad(qp=5);", "RANDOM", randomflag::kHermite},
      {"nloptions tech=quanew dampstep diahes nomiss pall phistparms;", "NLOPTIONS", 17},
      {"nloptions inhess;", "NLOPTIONS", 6},
      {"bayes nbi=100 ntu=50 simtime;", "BAYES", 56},
      {"bayes sampling=multihamiltonian(alg=nuts);", "BAYES", 84},
      {"bayes diag=(gelman(nchain=3) geweke(f1=0.1) ess mcse autosum);", "BAYES", 52},
      {"bayes stats=(sum intervals corr cov prior);", "BAYES", 54},
      {"bayes automcmc=(accuracy=(tol=0.1 targetstats=(rllimits=(ub=5 lb=2))) randinit);", "BAYES",
       69},
      {"bayes marginlike(nsim=20) propcov=nmsimp debughmc;", "BAYES", 86},
      {"prior a b ~ igamma(shape=2, scale=3);", "PRIOR", priorflag::kFirstDistribution + 1},
  };
  for (const FlagCase& c : cases) {
    // A text that starts with lower-case "proc" is taken as the whole program, and anything else
    // gets kHead first. The comparison is case-sensitive, so a row written "PROC ..." would end up
    // with two PROC statements.
    const std::string text =
        std::strncmp(c.text, "proc", 4) == 0 ? std::string(c.text) : std::string(kHead) + c.text;
    // Declared inside the loop so that each row starts with an empty error list and no statements
    // left from the row before.
    Parsed parsed;
    parseProgram(text, parsed);
    // The message after << is evaluated only when the assertion fails, so errors[0] is not read
    // while the list is empty. A failure here leaves the whole test, and the rows after it do not
    // run.
    ASSERT_TRUE(parsed.parse.errors.empty()) << text << ": " << parsed.parse.errors[0].text;
    const ProcStatement* s =
        std::strcmp(c.name, "DRAV") == 0 ? parsed.parse.first : statementAt(parsed, 0);
    ASSERT_NE(s, nullptr) << text;
    // The record carries the main name whatever spelling the program used: "endo z ~ ..." must
    // come back as ENDOGENOUS.
    EXPECT_STREQ(s->name, c.name) << text;
    EXPECT_TRUE(procFlag(s, c.flag)) << text << " flag " << c.flag;
  }
}

// One program and the number expected in one value slot. To check two slots of the same program,
// the row is repeated with another slot, as the PLOTS and HECKIT pair does.
struct SlotCase {
  const char* text;
  int statement;  // -1 the PROC statement, else its index after it
  int slot;
  double value;
};

// Covers plain numbers and also keywords that the grammar turns into codes. Synonyms must meet in
// one slot: covbest=cross stores 1 and covest=qml stores 2, both in kCovEst.
TEST(LdvGrammarTest, ValuesReachTheirSlots) {
  using namespace limdep::pos;
  // Expected values are all held as double, so a character code is compared as a number:
  // order=freq expects 'F', which is 70 in ASCII. For a list, the expected value is its first
  // element.
  const SlotCase cases[] = {
      {"proc drav data=a seed=17;", -1, procslot::kSeed, 17},
      {"proc drav data=a ranseed=5 ndraw=40;", -1, procslot::kNDraw, 40},
      {"proc drav data=a covbest=cross;", -1, procslot::kCovEst, 1},
      {"proc drav data=a covest=qml;", -1, procslot::kCovEst, 2},
      {"proc drav data=a limiteps=1e-4;", -1, procslot::kLimitEps, 1e-4},
      {"proc drav data=a limitlog=1e-12;", -1, procslot::kLimitLog, 1e-12},
      {"proc drav data=a derepsilon=1e-7 rhoeps=1e-6 sigmaeps=1e-4;", -1, procslot::kSigmaEps,
       1e-4},
      {"proc drav data=a tech=dd;", -1, procslot::kMethod, 9},
      {"proc drav data=a omethod=nmsimp;", -1, procslot::kMethod, 14},
      {"proc drav data=a inmemcut=4 g;", -1, procslot::kInMemCut, 4},
      // PLOTS=AUTOCORR(LAGS=) and HECKIT(SECONDSTAGE=) keep separate slots
      {"proc drav data=a plots=acf(lags=12) heckit(secondstage=ml);", -1, procslot::kPlotLags, 12},
      {"proc drav data=a plots=acf(lags=12) heckit(secondstage=ml);", -1, procslot::kSecondStage,
       1},
      {"proc drav data=a heckit(secondstage=ols uncorrected);", -1, procslot::kSecondStage, 2},
      {"model y = x / discrete(order=freq, d=probit);", 0, modelslot::kOrder, 'F'},
      {"model y = x / discrete(order=internal dist=logistic);", 0, modelslot::kDistribution, 2},
      {"model y = x / frontier(type=expo production);", 0, modelslot::kFrontierType, 1},
      {"model y = x / selectvar=(direction=backward criter=sbc maxsteps=5 lstop=0.1);", 0,
       modelslot::kMaxSteps, 5},
      {"model y = x / selectvar=(direction=backward);", 0, modelslot::kDirection, 2},
      {"hetero y ~ x / link=linear;", 0, heteroslot::kLink, 2},
      {"random x / subject=id method=sim(ndraw=80 ranseed=9);", 0, randomslot::kSimSeed, 9},
      {"random x / subject=id method=halton(hdraw=30);", 0, randomslot::kHaltonDraws, 30},
      {"nloptions maxit=200 maxfu=900 gtol=1e-9;", 0, 30, 900},
      {"nloptions technique=levmar update=pb;", 0, 41, 8},
      {"nloptions update=cd;", 0, 42, 14},
      {"bayes nmc=5000 thin=2 seed=4 sampling=unimetropolis;", 0, 11, 1},
      {"bayes aggregation=unweighted;", 0, 73, -1},
      {"bayes stats(alpha=0.1 percent=5 95)=summary;", 0, 31, 5},
      {"bayes stats(alpha=0.1)=summary;", 0, 16, 0.1},
      {"bayes nstep=10 stepsize=0.5 delta=0.6 maxheight=8;", 0, 79, 8},
      {"prior x ~ normal(mean=0, var=1e6);", 0, priorslot::kVar, 1e6},
      {"prior _regressors ~ beta(shape1=2 shape2=3 min=0 max=1);", 0, priorslot::kShape2, 3},
      {"prior s ~ sqigamma(shape=2, scale=3);", 0, priorslot::kScale, 3},
  };
  for (const SlotCase& c : cases) {
    // The statement index decides here, not the text as in the flag test: a row with -1 must spell
    // out its own PROC statement, and a row with 0 or more must leave it out.
    const std::string text = c.statement < 0 ? std::string(c.text) : std::string(kHead) + c.text;
    Parsed parsed;
    parseProgram(text, parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << text << ": " << parsed.parse.errors[0].text;
    const ProcStatement* s =
        c.statement < 0 ? parsed.parse.first : statementAt(parsed, c.statement);
    ASSERT_NE(s, nullptr) << text;
    const ProcValue& v = s->values[c.slot];
    EXPECT_EQ(v.present, 1) << text;
    // A number list keeps its values in an array behind pointer, and a single number sits in the
    // record itself. Only element 0 of a list is compared, so percent=5 95 is checked for the 5
    // and not for the 95.
    const double got =
        v.kind == kProcNumberList ? static_cast<const double*>(v.pointer)[0] : v.number;
    EXPECT_DOUBLE_EQ(got, c.value) << text;
  }
}

// Flattens an item list into one string of kind:text pairs with single blanks between them, so a
// whole body can be compared at once. For "init a = 1 b .;" it gives "0:a 3:= 1:1 0:b 3:.". A
// count of zero gives an empty string and never touches pointer.
std::string itemsText(const ProcValue& v) {
  std::string out;
  const auto* items = static_cast<const ProcWord*>(v.pointer);
  for (int32_t i = 0; i < v.count; ++i) {
    if (i > 0) out += " ";
    out += std::to_string(items[i].itemKind) + ":" + items[i].text;
  }
  return out;
}

// Pins down how bodies are cut up. A minus is a symbol of its own, so -2 arrives as "3:- 1:2" and
// x1-x3 is not expanded, while <= stays one symbol. A quoted 'r1' is a text, but 'my var'n is a
// name. Options after the slash are left out of the MODEL and HETERO items, yet a slash inside
// EFFECT's brackets is kept. ENDOGENOUS stops before its ~, whereas HETERO keeps it.
TEST(LdvGrammarTest, StatementBodiesArriveAsItems) {
  using namespace limdep::pos;
  struct Case {
    const char* statement;
    int slot;
    const char* items;  // kind:text, kinds 0 name, 1 number, 2 text, 3 symbol
  } const cases[] = {
      {"model y1 y2 = a*b c(d) e|f|g@2 / discrete;", modelslot::kItems,
       "0:y1 0:y2 3:= 0:a 3:* 0:b 0:c 3:( 0:d 3:) 0:e 3:| 0:f 3:| 0:g 3:@ 1:2"},
      {"restrict 'r1' 2*a - b <= 1, c = 0;", itemslot::kItems,
       "2:r1 1:2 3:* 0:a 3:- 0:b 3:<= 1:1 3:, 0:c 3:= 1:0"},
      {"bounds 0 <= x1-x3 < 1, 'my var'n >= -2;", itemslot::kItems,
       "1:0 3:<= 0:x1 3:- 0:x3 3:< 1:1 3:, 0:my var 3:>= 3:- 1:2"},
      {"init a = 1 b .;", itemslot::kItems, "0:a 3:= 1:1 0:b 3:."},
      {"hetero y ~ x z / link=exp;", heteroslot::kItems, "0:y 3:~ 0:x 0:z"},
      {"endogenous z1 z2 ~ discrete;", modelslot::kItems, "0:z1 0:z2"},
      {"effect sp = spline(x / degree=2 knotmethod=equal(4));", itemslot::kItems,
       "0:sp 3:= 0:spline 3:( 0:x 3:/ 0:degree 3:= 1:2 0:knotmethod 3:= 0:equal 3:( 1:4 3:) "
       "3:)"},
  };
  for (const Case& c : cases) {
    Parsed parsed;
    parseProgram(std::string(kHead) + c.statement, parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << c.statement << ": " << parsed.parse.errors[0].text;
    const ProcStatement* s = statementAt(parsed, 0);
    ASSERT_NE(s, nullptr);
    // itemsText reads pointer as an array of ProcWord, which holds only for this kind of value.
    EXPECT_EQ(s->values[c.slot].kind, kProcItemList) << c.statement;
    EXPECT_EQ(itemsText(s->values[c.slot]), c.items) << c.statement;
  }
  // Bracketed option values as items: CENSORED's bounds, SELECTVAR's RETAIN names.
  Parsed parsed;
  // Both options sit in one statement to show that each list lands in its own slot. The
  // surrounding brackets are dropped, the = signs inside CENSORED are kept as symbols, and RETAIN
  // is found although it is nested one level deeper.
  parseProgram(std::string(kHead) + "model y = x / censored(lb=0 ub=top) selectvar=(retain(x z));",
               parsed);
  ASSERT_TRUE(parsed.parse.errors.empty()) << parsed.parse.errors[0].text;
  const ProcStatement* model = statementAt(parsed, 0);
  EXPECT_EQ(itemsText(model->values[modelslot::kCensored]), "0:lb 3:= 1:0 0:ub 3:= 0:top");
  EXPECT_EQ(itemsText(model->values[modelslot::kRetain]), "0:x 0:z");
}

// Columns count from 1, and "proc drav data=a; " is 18 characters long, so a second statement
// starts at column 19. A bad value is reported where the value starts (ndraw=0 at 24) and an
// unknown option at its name (nosuch at 18). A missing bracket is reported at the token found
// instead, here the semicolon at 41 or 31. For nmc=-1 the column is that of the digit, 30, not of
// the minus sign. Changing the text before the error shifts the expected column.
TEST(LdvGrammarTest, BadStatementsAndValuesAreReportedAtTheirPlace) {
  struct Case {
    const char* program;
    // Matched as a substring, so the wording around it may change freely.
    const char* error;  // a piece of the message
    int column;
  } const cases[] = {
      {"proc drav data=a ndraw=0; model y = x;", "out of range", 24},
      {"proc drav data=a ndraw=2.5; model y = x;", "must be an integer", 24},
      {"proc drav data=a covest=bogus; model y = x;", "unknown value bogus", 25},
      {"proc drav data=a heckit(secondstage=gls); model y = x;", "unknown value gls", 37},
      {"proc drav data=a plots=acf(lags=0); model y = x;", "out of range", 33},
      {"proc drav data=a nosuch; model y = x;", "unknown option nosuch", 18},
      {"proc drav data=a; model y = x / discrete(order=bogus);", "unknown value bogus", 48},
      {"proc drav data=a; model y = x / censored;", "a bracketed list", 41},
      {"proc drav data=a; model y = x / maxiter=5;", "unknown option maxiter", 33},
      {"proc drav data=a; hetero y ~ x / link=square;", "unknown value square", 39},
      {"proc drav data=a; random x / method=sim(qp=3);", "unknown option qp", 41},
      {"proc drav data=a; model y = (x;", "closing ')'", 31},
      {"proc drav data=a; bayes nmc=-1;", "out of range", 30},
      {"proc drav data=a; prior a ~ normal(shape=1);", "unknown option shape", 36},
      {"proc drav data=a; bogus x;", "unknown statement bogus", 19},
  };
  for (const Case& c : cases) {
    Parsed parsed;
    parseProgram(c.program, parsed);
    // Must be fatal, because the checks below read errors[0]. Only that first error is compared;
    // any further ones are not looked at.
    ASSERT_FALSE(parsed.parse.errors.empty()) << c.program;
    EXPECT_NE(parsed.parse.errors[0].text.find(c.error), std::string::npos)
        << c.program << ": " << parsed.parse.errors[0].text;
    EXPECT_EQ(parsed.parse.errors[0].column, c.column) << c.program;
  }
}

// Hidden forms are stored with a trailing $ that the user does not type: the flag test writes
// plain heckman, and the list holds HECKMAN$.
TEST(LdvGrammarTest, KeywordListHoldsTheHiddenFormsInByteOrder) {
  procs::GrammarImage image;
  limdep::ldvBuildGrammarDescriptor(image);
  const auto has = [&image](const char* word) {
    return std::find(image.keywords.begin(), image.keywords.end(), word) != image.keywords.end();
  };
  // A sample of the list, not all of it: main names, suboption names, hidden forms with their $,
  // and the ~ symbol, which is a keyword here too.
  for (const char* word : {"DRAV", "XDRAV$", "HECKMAN$", "SECONDSTAGE", "QPOINTS", "NMSIM2$",
                           "MULTIHAMILTONIAN$", "RLLIMITS", "SQIGAMMA", "~"})
    EXPECT_TRUE(has(word)) << word;
  // The sorted range leaves out the fixed tokens at the front and the closing entry at the back.
  // The latter has to be excluded because $ sorts below the letters in ASCII, so "$$$" after the
  // words would break the order.
  EXPECT_TRUE(std::is_sorted(image.keywords.begin() + procs::kGrammarFixedTokens,
                             image.keywords.end() - 1));
  // The closing entry must stay last, since the range above drops exactly one element from the
  // end.
  EXPECT_EQ(image.keywords.back(), "$$$");
}

}  // namespace
