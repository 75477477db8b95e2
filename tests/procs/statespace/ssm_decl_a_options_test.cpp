// The procedure statement with its ID and BY statements: optimizer choice and its remapping,
// switches, printing and plots, the ID variable's interval and format, the BY variables, and
// the item store names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "procs/common/output_protocol.h"
#include "procs/statespace/handlers/procedure_statement.h"
#include "tidemark/host/output_abi.h"
#include "tidemark/host/procedure_services_abi.h"

namespace {

using ssm_test::endCode;
using ssm_test::Step;

// A step whose input data set has the variables date (DATE9.), t (no format), y and g.
void prepare(Step& step, const std::string& text) {
  // The host's list and the compiler's numbering describe the same data set and have to agree:
  // date is 1, t is 2, y is 3 and g is 4. The tests rely on these numbers, for example when BY g
  // is expected to give 4.
  step.host.variables = {
      {"date", "DATE9.", "Month", 9}, {"t", "", "", 0}, {"y", "", "", 0}, {"g", "", "", 0}};
  step.fake.dataVariable("date", 1);
  step.fake.dataVariable("t", 2);
  step.fake.dataVariable("y", 3);
  step.fake.dataVariable("g", 4);
  // A character variable that the compiler knows and the host's list leaves out; the ID test uses
  // it as a name of the wrong type.
  step.fake.dataVariable("name", 5, 'c');
  step.parse(text);
}

// One row: the option text and the five settings expected after it. Both pirtOff and pirtOn are
// listed because the parser sets them as a pair, one being 1 when the other is 0.
struct TechniqueCase {
  const char* options;
  int32_t technique, pirtOff, pirtOn, multiStart, msNumStarts;
};

TEST(SspProcOptionsTest, TechniqueIsRemappedWhenThePirtOptimizerIsOff) {
  // The same TECH= value can end as different numbers. QUANEW stays 2 while the pirt optimizer is
  // on and becomes 5 with NOPIRT, and with NOPIRT, DBLDOG gives 6 while NEWRAP and BFGS1 both give
  // 5. NOPIRT without a technique leaves 0. When NOPIRT and PIRT are both written, as in the
  // NLOTECH=3 row, pirt is on and the 3 is kept.
  const TechniqueCase cases[] = {
      {"tech=dbldog nopirt", 6, 1, 0, 0, 0},
      {"tech=newrap nopirt", 5, 1, 0, 0, 0},
      {"tech=bfgs1 nopirt", 5, 1, 0, 0, 0},
      {"nopirt", 0, 1, 0, 0, 0},
      {"tech=quanew", 2, 0, 1, 0, 0},
      {"tech=activeset pirt", 5, 1, 0, 0, 0},  // ACTIVESET switches pirt off despite PIRT$
      {"nlotech=3 nopirt pirt", 3, 0, 1, 0, 0},
      // MULTISTART$ is read only for the other optimizer.
      {"tech=quanew multistart msnumstarts=4", 2, 0, 1, 0, 0},
      {"tech=quanew nopirt multistart msnumstarts=4 msstop=2", 5, 1, 0, 1, 4},
      {"optimizer(tech=interiorpoint) multistart msnumstarts=3", 6, 1, 0, 1, 3},
  };
  for (const TechniqueCase& c : cases) {
    // A new step for each row, so a switch set by one row cannot satisfy the next.
    Step step;
    prepare(step, std::string("proc ssm data=a ") + c.options + "; run;");
    ssm::sspParseProcOptions(step.context);
    const ssm::SspContext& x = step.context;
    EXPECT_EQ(x.options.technique, c.technique) << c.options;
    EXPECT_EQ(x.options.pirtOff, c.pirtOff) << c.options;
    EXPECT_EQ(x.options.pirtOn, c.pirtOn) << c.options;
    EXPECT_EQ(x.options.multiStart, c.multiStart) << c.options;
    EXPECT_EQ(x.options.msNumStarts, c.msNumStarts) << c.options;
  }
}

TEST(SspProcOptionsTest, SwitchesDataSetsAndIterations) {
  Step step;
  prepare(step,
          "proc ssm data=a inparm$=p inparmstart$ outparm$=lib.q outparmdetail=3 noeffder "
          "fd$ sparsez vxcmp$ peakbreak$ nloiter=40; run;");
  ssm::sspParseProcOptions(step.context);
  const ssm::SspContext& c = step.context;
  // The order matters here: the input data set is opened first, then the INPARM$= one. The
  // OUTPARM$= name lib.q is recorded further down but is not among the data sets opened by the
  // parser.
  EXPECT_EQ(step.host.opened, (std::vector<std::string>{"a", "p"}));
  EXPECT_EQ(c.data.inputData.set, 1);
  EXPECT_NE(c.data.inputData.handle, nullptr);
  EXPECT_EQ(c.options.parmInStart, 1);
  EXPECT_STREQ(c.options.parmOutData.name->text, "lib.q");
  EXPECT_EQ(c.options.parmOutDetail, 3);
  EXPECT_EQ(c.options.noEffDer, 1);
  EXPECT_EQ(c.options.adjoint, 0);
  // FD$ is stored as -1, not 0. The plain step below shows 1 as the value without it, and 0 is
  // what DBCHECK writes for DERIVATIVE$=0.
  EXPECT_EQ(c.estimation.analyticDerivs, -1);
  EXPECT_EQ(c.options.sparseZ, 1);
  EXPECT_EQ(c.options.pathB, 1);
  EXPECT_EQ(c.options.breakPeaks, 1);
  EXPECT_EQ(c.options.maxIter, 40);
  EXPECT_EQ(c.options.optionsRead, 1);

  Step plain;
  prepare(plain, "proc ssm data=a; run;");
  ssm::sspParseProcOptions(plain.context);
  EXPECT_EQ(plain.context.options.adjoint, 1);
  // Without NLOITER= the limit is -1, which keeps "not given" apart from a written count such as
  // the 40 above.
  EXPECT_EQ(plain.context.options.maxIter, -1);
  EXPECT_EQ(plain.context.estimation.analyticDerivs, 1);

  Step noAdjoint;
  prepare(noAdjoint, "proc ssm data=a noadjoint$; run;");
  ssm::sspParseProcOptions(noAdjoint.context);
  EXPECT_EQ(noAdjoint.context.options.adjoint, 0);

  Step marginal;
  prepare(marginal, "proc ssm data=a likelihood=marginal; run;");
  ssm::sspParseProcOptions(marginal.context);
  // Marginal likelihood also turns the adjoint off, although NOADJOINT$ was not written. The host
  // is told with message 256 and the step goes on, unlike the refusals tested below.
  EXPECT_EQ(marginal.context.options.marginalLik, 1);
  EXPECT_EQ(marginal.context.options.adjoint, 0);
  EXPECT_TRUE(marginal.host.said(256));
}

// The expected plot flags, in the order of the columns. The standard and normal plots have
// separate flags for residuals and for outliers, so a row shows which of the two an option
// reaches.
struct PlotCase {
  const char* options;
  int32_t residStd, residNormal, outlierStd, outlierNormal, maxShock, none;
};

TEST(SspProcOptionsTest, PlotSelections) {
  // NORMAL works differently for the two groups only because of the residual default:
  // RESIDUAL(NORMAL) gives 1 and 1, while OUTLIER(NORMAL) gives 0 and 1. AO without a suboption
  // gives the standard outlier plot and, as the row shows, the other columns follow from it.
  // PLOTS=NONE sets the none flag yet leaves the residual default at 1.
  const PlotCase cases[] = {
      // The residual plot with standard errors is on whatever was given ...
      {"plots=(maxshock)", 1, 0, 0, 0, 1, 0},
      {"plots=residual(normal)", 1, 1, 0, 0, 0, 0},
      {"plots=(ao)", 1, 0, 1, 1, 0, 0},
      {"plots=(outlier(normal) residuals)", 1, 1, 0, 1, 0, 0},
      {"plots=all", 1, 1, 1, 1, 1, 0},
      {"plots=none", 1, 0, 0, 0, 0, 1},
      // ... except under NOPRINT, which skips the plot options.
      {"noprint plots=all", 0, 0, 0, 0, 0, 1},
  };
  for (const PlotCase& c : cases) {
    Step step;
    prepare(step, std::string("proc ssm data=a ") + c.options + "; run;");
    ssm::sspParseProcOptions(step.context);
    const ssm::SspContext& x = step.context;
    EXPECT_EQ(x.options.plotResidStd, c.residStd) << c.options;
    EXPECT_EQ(x.options.plotResidNormal, c.residNormal) << c.options;
    EXPECT_EQ(x.options.plotOutlierStd, c.outlierStd) << c.options;
    EXPECT_EQ(x.options.plotOutlierNormal, c.outlierNormal) << c.options;
    EXPECT_EQ(x.options.plotMaxShock, c.maxShock) << c.options;
    EXPECT_EQ(x.options.plotNone, c.none) << c.options;
  }
}

TEST(SspProcOptionsTest, ConflictingPrintAndPlotOptionsAreRefused) {
  Step print;
  prepare(print, "proc ssm data=a noprint printall; run;");
  // endCode runs the call and gives the code the step ended with, so a refusal is checked by both
  // its end code and its message number.
  EXPECT_EQ(endCode([&] { ssm::sspParseProcOptions(print.context); }), ssm::kSspEndStatement);
  EXPECT_TRUE(print.host.said(90));
  Step plots;
  prepare(plots, "proc ssm data=a plots=(all none); run;");
  EXPECT_EQ(endCode([&] { ssm::sspParseProcOptions(plots.context); }), ssm::kSspEndStatement);
  EXPECT_TRUE(plots.host.said(91));
  Step info;
  // PRINTALL alone is accepted, which shows that the first refusal comes from the combination with
  // NOPRINT. It also switches the state information on.
  prepare(info, "proc ssm data=a printall; run;");
  ssm::sspParseProcOptions(info.context);
  EXPECT_EQ(info.context.options.stateInfo, 1);
}

std::string formatName(const ssm::SspContext& c) {
  // The format name is taken by its stored length, so the comparison does not depend on a
  // terminator in the field.
  return std::string(c.decls.idFormatName, static_cast<size_t>(c.decls.idFormatLength));
}

TEST(SspProcOptionsTest, IdIntervalFormatAndContinuity) {
  // With an interval: its display format, and continuity only when asked for.
  Step month;
  prepare(month, "proc ssm data=a; id date interval=month align=e; run;");
  ssm::sspParseProcOptions(month.context);
  const ssm::SspContext& m = month.context;
  EXPECT_EQ(m.decls.idCount, 1);
  EXPECT_EQ(m.decls.idVar, 1);
  EXPECT_EQ(m.decls.idContinuous, 0);
  // ALIGN=E is written in lower case and kept as the capital letter. Without ALIGN= the field
  // holds a blank, as the next step checks.
  EXPECT_EQ(m.decls.idAlign, 'E');
  EXPECT_EQ(m.decls.idInterval.valid, 1);
  char name[40] = {};
  int16_t length = 0, width = 0, narrow = 0;
  // The expected name and width come from the interval service itself and are not written out, so
  // the test checks that the parser passes on the service's answer for the parsed descriptor,
  // whatever that answer is.
  procs::ucpIntervalFormat(&m.decls.idInterval.descriptor, name, &length, &width, &narrow);
  EXPECT_EQ(formatName(m), std::string(name, static_cast<size_t>(length)));
  EXPECT_EQ(m.decls.idFormatWidth, width);

  // Without an interval: continuous, the variable's own format.
  Step own;
  prepare(own, "proc ssm data=a; id date; run;");
  ssm::sspParseProcOptions(own.context);
  EXPECT_EQ(own.context.decls.idContinuous, 1);
  EXPECT_EQ(own.context.decls.idInterval.valid, 0);
  EXPECT_EQ(own.context.decls.idInterval.descriptor.domain, 'u');
  // DATE9. is split into its parts: the name DATE without the digits, and the width 9.
  EXPECT_EQ(formatName(own.context), "DATE");
  EXPECT_EQ(own.context.decls.idFormatWidth, 9);
  EXPECT_EQ(own.context.decls.idAlign, ' ');

  // No format at all: BEST9.
  Step best;
  prepare(best, "proc ssm data=a; id t; run;");
  ssm::sspParseProcOptions(best.context);
  EXPECT_EQ(formatName(best.context), "BEST");
  EXPECT_EQ(best.context.decls.idFormatWidth, 9);

  // No ID statement.
  Step none;
  prepare(none, "proc ssm data=a; run;");
  ssm::sspParseProcOptions(none.context);
  EXPECT_EQ(none.context.decls.idCount, 0);
  // With no ID statement the interval is still marked valid, with domain 'o', whereas an ID
  // without INTERVAL= is marked not valid, with domain 'u'. Code that needs to know whether there
  // is an ID has to look at idCount, not at this flag.
  EXPECT_EQ(none.context.decls.idInterval.valid, 1);
  EXPECT_EQ(none.context.decls.idInterval.descriptor.domain, 'o');
}

TEST(SspProcOptionsTest, IdMustBeANumericInputVariable) {
  // The first name is a character variable and the second is not in the data set at all. Both are
  // refused with the same message 54.
  for (const char* id : {"name", "other"}) {
    Step step;
    prepare(step, std::string("proc ssm data=a; id ") + id + "; run;");
    EXPECT_EQ(endCode([&] { ssm::sspParseProcOptions(step.context); }), ssm::kSspEndStatement)
        << id;
    EXPECT_TRUE(step.host.said(54)) << id;
  }
  Step interval;
  // Here the variable itself is acceptable, so the step ends because of the interval name.
  prepare(interval, "proc ssm data=a; id date interval=fortnightly; run;");
  EXPECT_EQ(endCode([&] { ssm::sspParseProcOptions(interval.context); }), ssm::kSspEndStatement);
}

TEST(SspProcOptionsTest, ByVariablesKeepTheirDataSetNumbers) {
  Step step;
  prepare(step, "proc ssm data=a; by g descending t; run;");
  ssm::sspParseProcOptions(step.context);
  ASSERT_EQ(step.context.decls.copyVarCount, 2);
  // The numbers follow the order of the BY list and not that of the data set: g is 4 and comes
  // first, t is 2. DESCENDING takes no entry of its own, hence the count of 2.
  EXPECT_EQ(step.context.decls.copyVarNumbers[0], 4);
  EXPECT_EQ(step.context.decls.copyVarNumbers[1], 2);

  Step missing;
  prepare(missing, "proc ssm data=a; by nosuch; run;");
  EXPECT_EQ(endCode([&] { ssm::sspParseProcOptions(missing.context); }), ssm::kSspEndStatement);
}

// An item store that opens every name; input stores report `tag`.
struct FakeStores {
  // Counts attempts, including those that fail, so a test can tell a store that was refused before
  // opening from one that was tried.
  int32_t opens = 0;
  int32_t closes = 0;
  int32_t status = 0;
  uint8_t tag[6] = {0xF0, 0x0D, 0x00, 0x05, 0x0D, 0x02};
  int32_t tagLength = 6;
  std::string lastName;
  // The opener keeps the address of this very object. A copy of FakeStores would still count into
  // the original, so the tests use each object in place and pass a pointer to its opener.
  ssm::SspStoreOpener opener{this,
                             [](void* self, const char* name, int32_t length, int32_t,
                                void** handle, uint8_t* tag, int32_t* tagLength) {
                               auto* s = static_cast<FakeStores*>(self);
                               ++s->opens;
                               s->lastName.assign(name, static_cast<size_t>(length));
                               // A failing status returns before the handle and the tag are
                               // written, as for a host that opened nothing.
                               if (s->status != 0) return s->status;
                               *handle = s;
                               // All six bytes are copied whatever tagLength says. A test that
                               // only shortens the length therefore shows that the check looks at
                               // the length and not just at the bytes.
                               std::memcpy(tag, s->tag, 6);
                               *tagLength = s->tagLength;
                               return 0;
                             },
                             [](void* self, void* handle) {
                               // Only a close with the handle given out by the open is counted; a
                               // close with another pointer would show up as a missing one.
                               if (handle == self) ++static_cast<FakeStores*>(self)->closes;
                             }};
};

struct StoreCase {
  const char* name;
  bool forOutput;
  int32_t result;
};

TEST(SspProcOptionsTest, StoreNamesFollowTheLibraryAndMemberRules) {
  // The library abcdefghi has nine characters and gives 111, while abcdefgh with eight passes.
  // Reserved members are not matched as prefixes: REGSTRY is refused but REGSTRYX is taken, and
  // PROFILES is refused but PROFIL is taken. The QORHELP row is refused for its library, since its
  // member is an ordinary word.
  const StoreCase cases[] = {
      {"abcdefghi.template", true, 111},  // the library is refused before the member is read
      {"lib.template", true, 112},       {"lib.profiles", true, 112}, {"lib.regstry", true, 112},
      {"qorhelp.anything", false, 112},  {"lib.regstryx", true, 0},   {"lib.profil", true, 0},
      {"abcdefgh.m", false, 0},
  };
  for (const StoreCase& c : cases) {
    Step step;
    prepare(step, std::string("proc ssm data=a outstore$=") + c.name + "; run;");
    FakeStores stores;
    ssm::SspStoreRecord record{};
    EXPECT_EQ(ssm::sspCheckStoreName(*step.context.statements, ssm::proc::kOutStore, c.forOutput,
                                     &record, &stores.opener),
              c.result)
        << c.name;
    // A refused name must not reach the opener at all, so no store is touched before both parts of
    // the name have passed.
    EXPECT_EQ(stores.opens, c.result == 0 ? 1 : 0) << c.name;
  }
  // A member written alone is one of the default library.
  Step step;
  prepare(step, "proc ssm data=a outstore$=mystore; run;");
  FakeStores stores;
  ssm::SspStoreRecord record{};
  ASSERT_EQ(ssm::sspCheckStoreName(*step.context.statements, ssm::proc::kOutStore, true, &record,
                                   &stores.opener),
            0);
  EXPECT_EQ(std::string(record.name, static_cast<size_t>(record.nameLength)), "WORK.MYSTORE");
  EXPECT_EQ(record.handle, &stores);
  // An absent slot leaves the record alone.
  EXPECT_EQ(ssm::sspCheckStoreName(*step.context.statements, ssm::proc::kInStore, false, &record,
                                   &stores.opener),
            0);
}

// A store the check opens and then refuses (an input store of another kind) is closed by the
// check; one it takes is left open for the step, and one that did not open is not closed.
TEST(SspProcOptionsTest, AStoreRefusedAfterItOpenedIsClosed) {
  struct Case {
    const char* what;
    bool forOutput;
    int32_t tagLength;
    int32_t status;
    int32_t result;
    int32_t closes;
  };
  // The tag is compared for input stores only: with a tag length of 0 the input store gives 155
  // and the output store gives 0. In the last row the status 7 is handed back unchanged, and since
  // nothing was opened there is nothing to close.
  const Case cases[] = {
      {"an input store of another kind", false, 0, 0, 155, 1},
      {"an input store with another tag", false, 3, 0, 155, 1},
      {"a scoring store", false, 6, 0, 0, 0},
      {"an output store", true, 0, 0, 0, 0},
      {"an input store the host could not open", false, 6, 7, 7, 0},
  };
  for (const Case& c : cases) {
    Step step;
    // Both slots are filled in one statement, so the same text serves the input rows and the
    // output row.
    prepare(step, "proc ssm data=a instore$=lib.fit outstore$=lib.fit; run;");
    FakeStores stores;
    stores.tagLength = c.tagLength;
    stores.status = c.status;
    ssm::SspStoreRecord record{};
    EXPECT_EQ(ssm::sspCheckStoreName(*step.context.statements,
                                     c.forOutput ? ssm::proc::kOutStore : ssm::proc::kInStore,
                                     c.forOutput, &record, &stores.opener),
              c.result)
        << c.what;
    EXPECT_EQ(stores.opens, 1) << c.what;
    EXPECT_EQ(stores.closes, c.closes) << c.what;
    // After a refusal the handle must be null, or the step could go on to use a store that has
    // already been closed.
    EXPECT_EQ(record.handle, c.result == 0 ? &stores : nullptr) << c.what;
  }
}

// A host whose default library is MYLIB, told the slots it was asked with.
int32_t askedSlots[2] = {0, 0};
int32_t myLibrary(void*, char* library, int32_t first, int32_t second) {
  askedSlots[0] = first;
  askedSlots[1] = second;
  // Eight characters, padded with blanks and without a terminator. The name expected below,
  // MYLIB.MYSTORE, needs the blanks cut off and the letters raised to capitals.
  std::memcpy(library, "mylib   ", 8);
  return 0;
}

TEST(SspProcOptionsTest, AMemberAloneIsOneOfTheHostsDefaultLibrary) {
  std::vector<void*> libraryNames(kSvcSlotDefaultLibrary + 1, nullptr);
  // The inner cast makes the compiler check myLibrary against the service's function type before
  // the pointer loses its type in the table.
  libraryNames[kSvcSlotDefaultLibrary] =
      reinterpret_cast<void*>(static_cast<HostDefaultLibraryFn>(&myLibrary));
  std::vector<void* const*> groups(kSvcGroupCount, nullptr);
  groups[kSvcGroupLibraryNames] = libraryNames.data();
  std::vector<uint8_t> used(kSvcGroupCount, 0);
  HostVector vector{groups.data(), used.data(), kSvcGroupCount};
  // The host vector is shared by the whole process and the replacement points into local vectors,
  // so the earlier one is saved here and put back before the first ASSERT. A failing ASSERT leaves
  // the function at once and would otherwise keep a pointer to destroyed memory.
  HostVector* kept = procs::procKeptHostVector();
  procs::procKeepHostVector(&vector);
  Step step;
  prepare(step, "proc ssm data=a outstore$=mystore; run;");
  FakeStores stores;
  ssm::SspStoreRecord record{};
  const int32_t status = ssm::sspCheckStoreName(*step.context.statements, ssm::proc::kOutStore,
                                                true, &record, &stores.opener);
  procs::procKeepHostVector(kept);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::string(record.name, static_cast<size_t>(record.nameLength)), "MYLIB.MYSTORE");
  EXPECT_EQ(askedSlots[0], ssm::proc::kOutStore);
  // The service is asked with two slots, that of the store option and the one after it.
  EXPECT_EQ(askedSlots[1], ssm::proc::kOutStore + 1);
  EXPECT_EQ(used[kSvcGroupLibraryNames], 1);
}

TEST(SspProcOptionsTest, InputStoresMustExistAndBeOfTheScoringKind) {
  Step step;
  prepare(step, "proc ssm data=a instore$=lib.m; run;");
  const ProcStatement& node = *step.context.statements;
  ssm::SspStoreRecord record{};
  FakeStores missing;
  // The not-found status is translated to message 154, while another failure such as the 77 below
  // comes back as it is.
  missing.status = ssm::kSspStoreNotFound;
  EXPECT_EQ(ssm::sspCheckStoreName(node, ssm::proc::kInStore, false, &record, &missing.opener),
            154);
  FakeStores failing;
  failing.status = 77;
  EXPECT_EQ(ssm::sspCheckStoreName(node, ssm::proc::kInStore, false, &record, &failing.opener), 77);
  FakeStores otherKind;
  // A single changed byte is enough for 155, and so is a tag with the right bytes but a length of
  // 5 instead of 6.
  otherKind.tag[4] = 0x0E;
  EXPECT_EQ(ssm::sspCheckStoreName(node, ssm::proc::kInStore, false, &record, &otherKind.opener),
            155);
  FakeStores shortTag;
  shortTag.tagLength = 5;
  EXPECT_EQ(ssm::sspCheckStoreName(node, ssm::proc::kInStore, false, &record, &shortTag.opener),
            155);
  // The record was shared by all four refused calls, and none of them may leave a handle in it.
  EXPECT_EQ(record.handle, nullptr);
  // Without a host store service nothing can be opened.
  EXPECT_EQ(ssm::sspCheckStoreName(node, ssm::proc::kInStore, false, &record, nullptr), 154);
}

TEST(SspProcOptionsTest, OnlyTheOutputStoreIsOpenedAndEitherNeedsAnId) {
  Step both;
  prepare(both, "proc ssm data=a outstore$=lib.o instore$=lib.i; id date interval=month; run;");
  FakeStores stores;
  ssm::sspParseProcOptions(both.context, &stores.opener);
  // Both stores are named, but only the output one is opened: one open, with LIB.O as the last
  // name, and the scoring flag stays 0.
  EXPECT_EQ(stores.opens, 1);
  EXPECT_EQ(stores.lastName, "LIB.O");
  EXPECT_EQ(both.context.options.outStore, 1);
  EXPECT_EQ(both.context.options.scoreInStore, 0);

  Step input;
  prepare(input, "proc ssm data=a instore$=lib.i; id date interval=month; run;");
  // The same FakeStores serves the remaining steps and its counters run on, so only the flags and
  // messages are checked from here.
  ssm::sspParseProcOptions(input.context, &stores.opener);
  EXPECT_EQ(input.context.options.scoreInStore, 1);

  Step noId;
  prepare(noId, "proc ssm data=a outstore$=lib.o; run;");
  EXPECT_EQ(endCode([&] { ssm::sspParseProcOptions(noId.context, &stores.opener); }),
            ssm::kSspEndStatement);
  // The message names the store, as the statement writes it.
  EXPECT_TRUE(noId.host.said(155, {"lib.o"}));
  Step noIdInput;
  prepare(noIdInput, "proc ssm data=a instore$=lib.i; run;");
  EXPECT_EQ(endCode([&] { ssm::sspParseProcOptions(noIdInput.context, &stores.opener); }),
            ssm::kSspEndStatement);
  EXPECT_TRUE(noIdInput.host.said(155, {"lib.i"}));

  Step reserved;
  // An ID is present this time, so the refusal can only come from the reserved member name.
  prepare(reserved, "proc ssm data=a outstore$=lib.templat; id date; run;");
  EXPECT_EQ(endCode([&] { ssm::sspParseProcOptions(reserved.context, &stores.opener); }),
            ssm::kSspEndStatement);
  EXPECT_TRUE(reserved.host.said(112, {"lib.templat"}));
}

}  // namespace
