// Whole steps of the unobserved components procedure through the host's program runner and
// the qorwim module: BY groups, the checks that end a step, the output data sets, and the
// host's guarantees (member names confined to their folder, no partial or temporary data set
// left behind).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/platform/host.h"
#include "host/platform/host_impl.h"
#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "host/procedure/program_runner.h"
#include "procs/common/procedure_frame.h"
#include "tests/procs/program_run_fixture.h"

namespace {

namespace fs = std::filesystem;

class ProgramRunTest : public procs_test::ProgramRunFixture {
 protected:
  ProgramRunTest() : ProgramRunFixture("tm-run-test") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    fs::copy_file(fs::path(TM_TEST_DATA_DIR) / "programs/regions.csv", folder_ / "regions.csv",
                  fs::copy_options::overwrite_existing);
  }
  static int lines(const fs::path& file) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }
};

TEST_F(ProgramRunTest, ReadsEachByGroupAndWritesTheRowsThatNeedNoEstimation) {
  const auto outcome =
      run("proc ucm data=t.regions;\n by region;\n id date interval=month;\n model sales;\n"
          " irregular;\n level variance=0.5 noest;\n estimate outest=t.est;\n"
          " forecast lead=3 outfor=t.fore;\nrun;\n");
  ASSERT_EQ(outcome.steps.size(), 1u);
  // The step's status is that of its last BY group: region b is skipped (108), a warning that
  // does not fail the program.
  EXPECT_EQ(outcome.steps[0].status, kProcStatusGroupSkipped) << log_.str();
  EXPECT_FALSE(outcome.anyFailed());
  EXPECT_NE(log_.str().find("WARNING: the PROC UCM step ended with status 108"), std::string::npos)
      << log_.str();
  // Region a: 24 months and 3 lead rows; region b misses June 2020 and is skipped.
  EXPECT_EQ(lines(folder_ / "fore.csv"), 1 + 24 + 3);
  EXPECT_NE(log_.str().find("observation 30 are not one interval apart"), std::string::npos)
      << log_.str();
  EXPECT_NE(log_.str().find("region=b is skipped"), std::string::npos);
  // Only region a has estimates; its fixed level variance has no standard error or test.
  std::ifstream est(folder_ / "est.csv");
  std::string header, irregular, level, more;
  std::getline(est, header);
  std::getline(est, irregular);
  std::getline(est, level);
  EXPECT_FALSE(std::getline(est, more));
  EXPECT_EQ(header, "region,COMPONENT,PARAMETER,TYPE,_STATUS_,ESTIMATE,STD,TVALUE,PVALUE");
  EXPECT_EQ(irregular.rfind("a,Irregular,Error Variance,Estimated,", 0), 0u) << irregular;
  EXPECT_EQ(level.rfind("a,Level,Error Variance,Fixed,", 0), 0u) << level;
  EXPECT_EQ(level.substr(level.size() - 10), ",0.5,.,.,.") << level;
  EXPECT_NE(listing_.str().find("Input Data Set"), std::string::npos);
  // The estimates' variables carry their labels, the p-value its format.
  const auto attrs = procs_test::readCsv(folder_ / "est.attrs.csv");
  ASSERT_EQ(attrs.count("NAME"), 1u);
  EXPECT_EQ(attrs.at("NAME").front(), "COMPONENT");
  EXPECT_EQ(attrs.at("NAME").back(), "PVALUE");
  EXPECT_EQ(attrs.at("FORMAT").back(), "PVALUE6.4");
  // The forecasts' ID variable keeps the interval's format; FORECAST has its label.
  const auto fore = procs_test::readCsv(folder_ / "fore.attrs.csv");
  ASSERT_EQ(fore.count("NAME"), 1u);
  EXPECT_EQ(fore.at("NAME")[0], "date");
  EXPECT_EQ(fore.at("FORMAT")[0], "MONYY7.");
  EXPECT_EQ(fore.at("NAME")[1], "FORECAST");
  EXPECT_EQ(fore.at("LABEL")[1], "Forecast");
}

// The step's status is that of its last BY group: the skipped group (a gap in its dates) comes
// first here, the last group succeeds, and the step ends with 0.
TEST_F(ProgramRunTest, ASkippedGroupBeforeTheLastLeavesTheStepStatusToTheLast) {
  std::ifstream in(folder_ / "regions.csv");
  std::string header, line, first, last;
  std::getline(in, header);
  while (std::getline(in, line))
    (line[0] == 'b' ? first : last) += (line[0] == 'b' ? "0" + line : line) + "\n";
  std::ofstream(folder_ / "reordered.csv") << header << "\n" << first << last;
  const auto outcome =
      run("proc ucm data=t.reordered; by region; id date interval=month; model sales;"
          " irregular; level variance=0.5 noest; run;");
  ASSERT_EQ(outcome.steps.size(), 1u);
  EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
  EXPECT_NE(log_.str().find("region=0b is skipped"), std::string::npos) << log_.str();
}

// The step's output starts with the opening text and the input data set's description: its
// name, its label (the first line of MEMBER.label beside the data) and the time ID variable;
// then each group's output under its group's heading (a group without output has none).
TEST_F(ProgramRunTest, OutputOpensWithTheDataSetDescriptionAndGroupsItsTables) {
  std::ofstream(folder_ / "regions.label") << "Monthly sales of two regions\n";
  const auto outcome =
      run("proc ucm data=t.regions; by region; id date interval=month; model sales;"
          " irregular; level; run;");
  const std::string listing = listing_.str();
  const size_t opening = listing.find("The UCM Procedure");
  const size_t description = listing.find("Input Data Set");
  ASSERT_NE(opening, std::string::npos) << listing;
  EXPECT_LT(opening, description);
  EXPECT_NE(listing.find("Name              t.regions\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Label             Monthly sales of two regions\n"), std::string::npos);
  EXPECT_NE(listing.find("Time ID Variable  date\n"), std::string::npos);
  // One description for the step; the groups of region a in their order.
  EXPECT_EQ(listing.find("Input Data Set", description + 1), std::string::npos);
  size_t at = description;
  for (const char* heading :
       {"\nData\n====\n", "\nIterations\n==========\n", "\nEstimates\n=========\n"}) {
    const size_t next = listing.find(heading, at);
    EXPECT_NE(next, std::string::npos) << heading;
    at = next;
  }
  // The Results group of a model without forecasts gets no table: it is not headed.
  EXPECT_EQ(listing.find("\nResults\n=======\n"), std::string::npos) << listing;
  EXPECT_LT(listing.find("Estimation Span Summary"), listing.find("\nIterations\n"));
}

// Labels and formats of output variables: by number (a negative number stands for its
// absolute value) or for the first variables; committed beside the data set as
// MEMBER.attrs.csv, and nothing of them is left when the data set is not committed.
TEST_F(ProgramRunTest, OutputVariableAttributesAreCommittedWithTheDataSet) {
  host::Libraries libraries;
  std::string message;
  ASSERT_TRUE(libraries.assign("t", folder_.string(), message)) << message;
  std::ostringstream listing, log;
  host::ProcedureStep step(
      {host::hostImplOf(host_->services()), &libraries, nullptr, &listing, &log, "", false}, {});
  ProcHost* h = step.table();
  const ProcColumnDef columns[] = {
      {"id", kProcVarNumeric}, {"p", kProcVarNumeric}, {"name", kProcVarCharacter}};
  const ProcWord kept{"t.kept", 1, 1, 0, 0}, dropped{"t.dropped", 1, 1, 0, 0};
  ProcOutputDataSet* out = nullptr;
  ProcOutputDataSet* other = nullptr;
  ASSERT_EQ(h->createOutput(h, &kept, columns, 3, 0, &out), 0);
  ASSERT_EQ(h->createOutput(h, &dropped, columns, 3, 0, &other), 0);
  const ProcVariableAttrs first[] = {{"Identifier", "Z5."}, {"Probability", nullptr}};
  EXPECT_EQ(procs::ucpSetOutputVariableAttrs(h, out, nullptr, 2, first), 0);
  // -2: the second variable again, its format now; 3: the name's label.
  const int32_t numbers[] = {-2, 3};
  const ProcVariableAttrs more[] = {{nullptr, "PVALUE6.4"}, {"Name, as given", nullptr}};
  EXPECT_EQ(procs::ucpSetOutputVariableAttrs(h, out, numbers, 2, more), 0);
  const int32_t outside[] = {4};
  EXPECT_EQ(procs::ucpSetOutputVariableAttrs(h, out, outside, 1, more), kProcStatusOutputFailed);
  EXPECT_EQ(procs::ucpSetOutputVariableAttrs(h, other, nullptr, 1, first), 0);
  const double row[] = {1, 0.5, 0};
  const char* const texts[] = {nullptr, nullptr, "a"};
  EXPECT_EQ(h->putRow(out, row, texts), 0);
  EXPECT_EQ(h->closeOutput(h, out, 1), 0);
  EXPECT_EQ(h->closeOutput(h, other, 0), 0);
  std::ifstream in(folder_ / "kept.attrs.csv");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "NAME,LABEL,FORMAT\nid,Identifier,Z5.\np,Probability,PVALUE6.4\n"
            "name,\"Name, as given\",\n");
  EXPECT_FALSE(fs::exists(folder_ / "dropped.attrs.csv"));
  EXPECT_FALSE(fs::exists(folder_ / "dropped.csv"));
}

TEST_F(ProgramRunTest, AlignedIdsAndTheLeadFollowTheInterval) {
  const auto outcome =
      run("proc ucm data=t.regions; by region; id date interval=month align=end; model sales;"
          " level; forecast lead=2 outfor=t.fore; run;");
  // Region b (a gap in its dates) is the last group and is skipped.
  EXPECT_EQ(outcome.steps[0].status, kProcStatusGroupSkipped) << log_.str();
  std::ifstream in(folder_ / "fore.csv");
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 1u + 24 + 2);
  // The data end in December 2021; aligned to the month's end, the lead is January and
  // February 2022 at their last days.
  EXPECT_EQ(rows[24].substr(0, 13), "a,2021-12-31,");
  EXPECT_EQ(rows[25].substr(0, 13), "a,2022-01-31,");
  EXPECT_EQ(rows[26].substr(0, 13), "a,2022-02-28,");
}

struct StepCase {
  const char* program;
  int32_t status;
  const char* logPiece;
};

TEST_F(ProgramRunTest, StepsEndWithTheirStatusAndTheProgramGoesOn) {
  const StepCase cases[] = {
      {"proc ucm data=t.regions;\nrun;", 3000, "MODEL statement is required"},
      {"proc ucm data=t.regions noprint printall; model sales; level; run;", 1008,
       "NOPRINT and PRINTALL"},
      {"proc ucm; model sales; level; run;", 2000, "needs an input data set"},
      {"proc ucm data=t.nothere; model sales; level; run;", 2000, "does not exist"},
      {"proc ucm data=t.regions; model sales = sales; level; run;", 3000,
       "cannot also be a regressor"},
      {"proc ucm data=t.regions; model sales; level; model sales; run;", 3000, "only one MODEL"},
      {"proc ucm data=t.regions; model sales; slope; run;", 3000, "needs a LEVEL"},
      {"proc ucm data=t.regions; model sales; level var=0 noest; run;", 3000, "no component"},
      {"proc ucm data=t.regions; model nosuch; level; run;", 3000, "nosuch is not in the data"},
      {"proc ucm data=t.regions; by region; model region; level; run;", 3000, "character"},
      {"proc ucm data=t.regions; by descending region; model sales; level; run;", 3000,
       "is not sorted by the BY variables: observation 25"},
      {"proc ucm data=t.regions; model sales; level; cycle period=2; run;", 3000,
       "PERIOD= must be greater than 2"},
      {"proc ucm data=t.regions; model sales; level; autoreg rho=1; run;", 3000, "below 1"},
      {"proc ucm data=t.regions; model sales; level; performance gridhost='evil.example';"
       " run;",
       3000, "not allowed"},
      {"proc ucm data=t.regions; model sales; level; season length=4; season length=4; run;", 3000,
       "two SEASON statements have the same LENGTH=4"},
      {"proc ucm data=t.regions; model sales; level; irregular p=1 ar=1; run;", 3000,
       "AR= starting values of the IRREGULAR component are not stationary"},
      {"proc bogus; run;", 3000, "unknown procedure BOGUS"},
  };
  for (const StepCase& c : cases) {
    log_.str("");
    // Each failing step is followed by a good one, which must still run.
    const auto outcome =
        run(std::string(c.program) + "\nproc ucm data=t.regions; model sales; level; run;");
    ASSERT_EQ(outcome.steps.size(), 2u) << c.program;
    EXPECT_EQ(outcome.steps[0].status, c.status) << c.program << "\n" << log_.str();
    EXPECT_EQ(outcome.steps[1].status, 0) << c.program << "\n" << log_.str();
    EXPECT_TRUE(outcome.anyFailed());
    EXPECT_NE(log_.str().find(c.logPiece), std::string::npos) << c.program << "\n" << log_.str();
  }
}

TEST_F(ProgramRunTest, CustomIntervalsFromTheirTables) {
  const fs::path tables = folder_ / "intervals";
  fs::create_directories(tables);
  std::ofstream(tables / "SHOPWEEK.csv") << "BEGIN,END\n2020-01-01,2020-01-05\n"
                                            "2020-01-06,2020-01-12\n2020-01-13,2020-01-19\n"
                                            "2020-01-20,2020-01-26\n2020-01-27,2020-02-02\n";
  std::ofstream(tables / "OVERLAP.csv") << "BEGIN,END\n2020-01-01,2020-01-10\n"
                                           "2020-01-05,2020-01-12\n";
  std::ofstream(folder_ / "shop.csv") << "date,y\n2020-01-01,1\n2020-01-06,2\n2020-01-13,3\n";
  host_->setText(u"INTERVALS", host::toUtf16(tables.string()));
  auto outcome =
      run("proc ucm data=t.shop; id date interval=shopweek; model y; level;"
          " forecast lead=2 outfor=t.out; run;");
  EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
  std::ifstream in(folder_ / "out.csv");
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 1u + 3 + 2);
  EXPECT_EQ(rows[4].substr(0, 11), "2020-01-20,");  // the lead follows the table's rows
  EXPECT_EQ(rows[5].substr(0, 11), "2020-01-27,");
  log_.str("");
  outcome = run("proc ucm data=t.shop;\n id date interval=overlap; model y; level; run;");
  EXPECT_EQ(outcome.steps[0].status, 3000);
  // The table's own fault (row 3 overlaps row 2) goes to the host's console journal.
  EXPECT_NE(log_.str().find("line 2, column 19: INTERVAL=OVERLAP"), std::string::npos)
      << log_.str();
}

TEST_F(ProgramRunTest, CustomIntervalsFromTheDataSetsOfIntervalds) {
  // Fiscal periods of uneven length, with a gap-free END; the series is dated at their begins.
  std::ofstream(folder_ / "fy.csv") << "BEGIN,END,SEASON\n2020-01-01,2020-01-10,1\n"
                                       "2020-01-11,2020-02-03,2\n2020-02-04,2020-02-20,1\n"
                                       "2020-02-21,2020-03-31,2\n2020-04-01,2020-04-05,1\n";
  std::ofstream(folder_ / "overlap.csv") << "BEGIN,END\n2020-01-01,2020-01-10\n"
                                            "2020-01-05,2020-01-12\n";
  std::ofstream(folder_ / "sales.csv") << "date,y\n2020-01-01,1\n2020-01-11,2\n2020-02-04,3\n";
  auto outcome =
      run("options intervalds=(fiscal=t.fy bad=t.overlap evil=../etc/x);\n"
          "proc ucm data=t.sales; id date interval=fiscal; model y; level;"
          " forecast lead=2 outfor=t.out; run;");
  EXPECT_EQ(outcome.failedStatements, 0) << log_.str();
  EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
  std::ifstream in(folder_ / "out.csv");
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 1u + 3 + 2);
  EXPECT_EQ(rows[4].substr(0, 11), "2020-02-21,");  // the lead follows the data set's rows
  EXPECT_EQ(rows[5].substr(0, 11), "2020-04-01,");
  // The data set with overlapping rows defines nothing and says why; its name stays unknown.
  EXPECT_NE(log_.str().find("custom interval BAD (data set T.OVERLAP) is not defined: its rows "
                            "overlap"),
            std::string::npos)
      << log_.str();
  // An option's data set is a member of a library like any other: no path is formed from it.
  EXPECT_NE(log_.str().find("custom interval EVIL (data set ./ETC/X) is not defined: the data "
                            "set cannot be read"),
            std::string::npos)
      << log_.str();
  log_.str("");
  outcome = run("proc ucm data=t.sales; id date interval=bad; model y; level; run;");
  EXPECT_EQ(outcome.steps[0].status, 3000);
  EXPECT_NE(log_.str().find("INTERVAL=BAD is not an interval"), std::string::npos) << log_.str();
  log_.str("");
  outcome = run("options nosuch=1; options intervalds=(x=t.y;");
  EXPECT_EQ(outcome.failedStatements, 2);
  EXPECT_NE(log_.str().find("unknown option nosuch"), std::string::npos) << log_.str();
}

TEST_F(ProgramRunTest, TheDebugOptionTracesTheStatementRecords) {
  const auto outcome =
      run("options debug='Syntax';\nproc ucm data=t.regions;\n model sales;\n level; run;");
  EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
  EXPECT_NE(log_.str().find("line 3, column 2: SYN: statement MODEL"), std::string::npos)
      << log_.str();
  log_.str("");
  run("options debug=' ';\nproc ucm data=t.regions; model sales; level; run;");
  EXPECT_EQ(log_.str().find("SYN:"), std::string::npos) << log_.str();
}

TEST_F(ProgramRunTest, NloptionsRunThroughTheOptimizerOptionsBridge) {
  const auto outcome =
      run("proc ucm data=t.regions; by region; id date interval=month; model sales; level;"
          " nloptions tech=quanew maxiter=30 fconv2=1e-9; run;");
  // Region b (a gap in its dates) is the last group and is skipped.
  EXPECT_EQ(outcome.steps[0].status, kProcStatusGroupSkipped) << log_.str();
  EXPECT_NE(log_.str().find("no use of the NLOPTIONS options FCONV2="), std::string::npos)
      << log_.str();
}

TEST_F(ProgramRunTest, ComponentDefaultsAndNotesLeaveTheStepRunning) {
  struct Case {
    const char* statements;  // after "proc ucm data=t.regions; model sales;"
    const char* piece;       // in the log; in the listing after '|'; '#N': the Lead row shows N
    int32_t status = 0;      // of the step
  } cases[] = {
      {"level; irregular p=2 ar=0.5 0.2 0.1;", "the AR= list does not have as many values as P="},
      {"level; season length=12 keeph=1 7 3.6 3;", "some harmonics listed were not kept"},
      {"level; season length=12 droph=1 2 3 4 5 6;", "no harmonic of the season is left"},
      {"level; irregular var=0 noest;", "irregular component is fixed at variance 0"},
      // A damping factor fixed at -1 is a model the engine refuses: the group fails (116).
      {"level; autoreg rho=-1 noest=rho;", "|AutoReg    Damping Factor", 116},
      {"level; cycle period=2.5;", "|Period"},
      {"level; forecast;", "#12"},
      {"level; forecast alpha=0;", "#12"},
      {"level;", "#0"},
      {"level; bseason nblocks=4 blocksize=3;", "|BlockSeason"},
  };
  for (const Case& c : cases) {
    log_.str("");
    listing_.str("");
    const auto outcome =
        run(std::string("proc ucm data=t.regions; model sales; ") + c.statements + " run;");
    EXPECT_EQ(outcome.steps[0].status, c.status) << c.statements << "\n" << log_.str();
    if (c.piece[0] == '#') {
      std::istringstream lines(listing_.str());
      std::string line, lead;
      while (std::getline(lines, line))
        if (line.rfind("Lead ", 0) == 0) lead = line.substr(line.find_last_of(' ') + 1);
      EXPECT_EQ(lead, c.piece + 1) << c.statements;
      continue;
    }
    const bool inListing = c.piece[0] == '|';
    const std::string& text = inListing ? listing_.str() : log_.str();
    EXPECT_NE(text.find(inListing ? c.piece + 1 : c.piece), std::string::npos)
        << c.statements << "\n"
        << text;
  }
}

TEST_F(ProgramRunTest, ServerNamesAreTakenOnlyFromTheHostConfiguration) {
  host_->setText(u"PROC.GRIDHOST", u"node1,node2");
  auto outcome = run("proc ucm data=t.regions; model sales; level; performance host=node2; run;");
  EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
  outcome = run("proc ucm data=t.regions; model sales; level; performance host='node'; run;");
  EXPECT_EQ(outcome.steps[0].status, 3000);
}

TEST(LibrariesTest, MemberNamesCannotLeaveTheirFolder) {
  host::Libraries libraries;
  std::string message;
  fs::path file;
  for (const char* name :
       {"../x", "work.../x", "work./etc/passwd", "work.a/b", "work.", ".x", "a.b.c", "work.1abc"}) {
    EXPECT_FALSE(libraries.memberFile(name, true, file, message)) << name;
  }
  ASSERT_TRUE(libraries.memberFile("work.ok_1", true, file, message)) << message;
  EXPECT_EQ(file.parent_path(), libraries.workFolder());
  EXPECT_FALSE(libraries.memberFile("nolib.x", true, file, message));
  EXPECT_FALSE(libraries.assign("work", libraries.workFolder(), message));
}

TEST(ProcedureStepTest, UncommittedAndTemporaryDataSetsAreGoneWhenTheStepEnds) {
  host::Libraries libraries;
  std::ostringstream log;
  const fs::path partial = libraries.workFolder() / "partial.csv";
  const fs::path dummy = libraries.workFolder() / "_UCMDUMMY_1.csv";
  {
    host::ProcedureStep step({nullptr, &libraries, nullptr, nullptr, &log, {}}, {});
    ProcHost* table = step.table();
    const ProcColumnDef columns[] = {{"x", kProcVarNumeric}};
    const ProcWord partialName{"partial", 1, 1, 0, 0}, dummyName{"_UCMDUMMY_1", 1, 1, 0, 0};
    ProcOutputDataSet* out = nullptr;
    ProcOutputDataSet* temporary = nullptr;
    ASSERT_EQ(table->createOutput(table, &partialName, columns, 1, 0, &out), 0);
    ASSERT_EQ(table->createOutput(table, &dummyName, columns, 1, 1, &temporary), 0);
    const double value = 1;
    EXPECT_EQ(table->putRow(out, &value, nullptr), 0);
    EXPECT_EQ(table->putRow(temporary, &value, nullptr), 0);
    EXPECT_EQ(table->closeOutput(table, temporary, 1), 0);
    EXPECT_TRUE(fs::exists(dummy));
    EXPECT_FALSE(fs::exists(partial));  // written under a scratch name until committed
  }
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(dummy));
  EXPECT_TRUE(fs::is_empty(libraries.workFolder()));
}

}  // namespace
