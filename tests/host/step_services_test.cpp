// What a procedure step reaches beyond data sets and output: system options and macro
// variables by name, utility files in a folder of the host's own, sort jobs over them
// (checked against an in-memory stable sort of the same records), the description of
// input variables (character CLASS-style variables, formats from MEMBER.attrs.csv, fractional
// weights as doubles) and the value-format service `vxteasel`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "host/platform/host_impl.h"
#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "host/procedure/program_runner.h"
#include "host/compiler/program_text.h"
#include "host/data/sort_service.h"
#include "host/platform/system_options.h"
#include "host/data/utility_files.h"
#include "host_fixture.h"
#include "runtime/missing.h"
#include "runtime/processors.h"
#include "tidemark/host/output_abi.h"
#include "tidemark/host/procedure_services_abi.h"
#include "tidemark/host/step_services_abi.h"

namespace {

// Exercises the services a procedure step offers, mostly through its table of function pointers,
// where each call takes the table or object it belongs to as its first argument. The fixture
// builds one step on first use and keeps it for the test; the step points at the fixture's
// libraries and log. Tests put CSV files in the WORK folder before opening them as data sets, then
// check status codes, output buffers and the log. Settings live in the host, so a change made
// through the host or by a program is seen by later calls. Utility files, sort jobs, formats and
// variable lists are checked the same way.
class StepServicesTest : public HostTest {
 protected:
  host::HostImpl& impl() { return *host::hostImplOf(services_); }

  // A step over "PROC X; RUN;" whose WORK library holds the files given.
  host::ProcedureStep& step() {
    // Built only once, so every call in a test reaches the same step, and a test that needs no
    // step never makes one.
    if (!step_) {
      std::vector<host::Token> tokens;
      std::vector<host::ProgramMessage> errors;
      EXPECT_TRUE(host::tokenizeProgram("proc x; run;", tokens, errors));
      step_ = std::make_unique<host::ProcedureStep>(
          host::StepEnvironment{&impl(), &libraries_, nullptr, nullptr, &log_, {}},
          host::splitProgram(tokens).at(0).tokens);
    }
    return *step_;
  }
  // Binary mode writes each '\n' as one byte on every platform. The temporary stream closes at the
  // end of the statement, so the file is complete before a data set is opened on it.
  void writeWork(const std::string& file, const std::string& text) {
    std::ofstream(libraries_.workFolder() / file, std::ios::binary) << text;
  }

  host::Libraries libraries_;
  std::ostringstream log_;
  // Declared last so that it is destroyed first, while the libraries and the log it points to
  // still exist.
  std::unique_ptr<host::ProcedureStep> step_;
};

TEST_F(StepServicesTest, SystemOptionsHaveDefaultsThatSettingsReplace) {
  ProcHost* proc = step().table();
  // Starts at a value that no option is expected to have, so a call that leaves it unwritten fails
  // the next check.
  double value = -1;
  EXPECT_EQ(proc->systemOptionNumber(proc, "THREADS", &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(proc->systemOptionNumber(proc, "cpucount", &value), 0);
  EXPECT_EQ(value, rtAvailableProcessors());
  char buffer[8];
  // The result is the length of the text without its terminator, 2 for "V7". An unknown name gives
  // -1 here, whereas the number call gives 1 for an unknown name and for a text that is no number.
  EXPECT_EQ(proc->systemOptionText(proc, "VALIDVARNAME", buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "V7");
  EXPECT_EQ(proc->systemOptionNumber(proc, "VALIDVARNAME", &value), 1);  // not a number
  EXPECT_EQ(proc->systemOptionNumber(proc, "NOSUCHOPTION", &value), 1);
  EXPECT_EQ(proc->systemOptionText(proc, "NOSUCHOPTION", buffer, sizeof buffer), -1);

  // What --set NAME=VALUE does.
  host_->setText(u"threads", u"0");
  host_->setText(u"CPUCOUNT", u"4");
  host_->setText(u"VALIDVARNAME", u"ANYTHING");
  EXPECT_EQ(proc->systemOptionNumber(proc, "THREADS", &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(proc->systemOptionNumber(proc, "CPUCOUNT", &value), 0);
  EXPECT_EQ(value, 4);
  // With room for 4 bytes the buffer gets three characters and the terminator. The result is still
  // 8, the length of ANYTHING, so a caller can tell that the text was cut.
  EXPECT_EQ(proc->systemOptionText(proc, "VALIDVARNAME", buffer, 4), 8);  // cut, full length
  EXPECT_STREQ(buffer, "ANY");
  // Words work as well as numbers: `yes` reads as 1, and `actual` gives the processor count again.
  host_->setText(u"THREADS", u"yes");
  host_->setText(u"CPUCOUNT", u"actual");
  EXPECT_EQ(proc->systemOptionNumber(proc, "THREADS", &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(proc->systemOptionNumber(proc, "CPUCOUNT", &value), 0);
  EXPECT_EQ(value, rtAvailableProcessors());
}

// The program's OPTIONS statement sets the same system options.
TEST_F(StepServicesTest, TheOptionsStatementSetsSystemOptions) {
  // Runs one program on the fixture's host and gives back the number of failed statements and the
  // log text. The text is copied out before the local streams end.
  auto runOptions = [&](const std::string& program) {
    std::ostringstream log, listing;
    host::RunOptions options;
    options.log = &log;
    options.listing = &listing;
    host::RunOutcome outcome;
    std::string message;
    // A refused statement does not make runProgram return false. It is counted in
    // failedStatements, which is why this also holds for the bad programs below.
    EXPECT_TRUE(host::runProgram(*host_, program, options, outcome, message)) << message;
    return std::make_pair(outcome.failedStatements, log.str());
  };
  // Each run has its own outcome, but the options stay in the host, so they can be read back after
  // the program has ended.
  EXPECT_EQ(runOptions("options nothreads cpucount=4 validvarname=any;").first, 0);
  double value = -1;
  EXPECT_EQ(host::systemOptionNumber(impl(), "THREADS", &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(host::systemOptionNumber(impl(), "CPUCOUNT", &value), 0);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(host::systemOptionText(impl(), "VALIDVARNAME"), "ANY");
  EXPECT_EQ(runOptions("options threads cpucount=actual;").first, 0);
  EXPECT_EQ(host::systemOptionNumber(impl(), "THREADS", &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(host::systemOptionNumber(impl(), "CPUCOUNT", &value), 0);
  EXPECT_EQ(value, rtAvailableProcessors());
  // A count of zero, a fraction, a value the option does not know and an option that does not
  // exist: each has to fail one statement and leave an ERROR in the log.
  for (const char* bad : {"options cpucount=0;", "options cpucount=2.5;",
                          "options validvarname=v8;", "options nosuch=1;"}) {
    const auto [failed, log] = runOptions(bad);
    EXPECT_EQ(failed, 1) << bad;
    EXPECT_NE(log.find("ERROR"), std::string::npos) << bad;
  }
  EXPECT_EQ(host::systemOptionText(impl(), "VALIDVARNAME"), "ANY");  // unchanged by the refusals
}

// %LET sets macro variables from the program.
TEST_F(StepServicesTest, LetStatementsSetMacroVariables) {
  std::ostringstream log, listing;
  host::RunOptions options;
  options.log = &log;
  options.listing = &listing;
  host::RunOutcome outcome;
  std::string message;
  ASSERT_TRUE(host::runProgram(*host_,
                               "%let _testthread = 1;\n%LET label =  two  words ;\n"
                               "%let quoted = 'a; b';\n%let empty =;\n%let 1bad = 2;\n"
                               "%let nothing;\n",
                               options, outcome, message))
      << message;
  EXPECT_EQ(outcome.failedStatements, 2) << log.str();  // 1bad and the one without '='
  double value = 0;
  EXPECT_EQ(host::macroVariableNumber(impl(), "_TESTTHREAD", &value), 0);
  EXPECT_EQ(value, 1);
  // Blanks around the value are dropped, while the two between the words stay.
  EXPECT_EQ(host::macroVariableText(impl(), "label"), "two  words");
  // The quotes are removed, and the ';' between them did not end the statement.
  EXPECT_EQ(host::macroVariableText(impl(), "quoted"), "a; b");
  EXPECT_EQ(host::macroVariableText(impl(), "empty"), "");
  // An empty value counts as set: the status is 0 and the number is a missing value.
  EXPECT_EQ(host::macroVariableNumber(impl(), "empty", &value), 0);
  EXPECT_TRUE(rtIsMissing(value));
}

TEST_F(StepServicesTest, MacroVariablesAreReadAsNumbersOrTexts) {
  ProcHost* proc = step().table();
  double value = 0;
  EXPECT_EQ(proc->macroVariableNumber(proc, "_testthread", &value), -1);  // not set
  // The MACRO. prefix keeps macro variables apart from system options in the host's settings.
  // Blanks around the number do not matter when it is read.
  host_->setText(u"MACRO._TESTTHREAD", u" 1 ");                           // --set MACRO.x=...
  EXPECT_EQ(proc->macroVariableNumber(proc, "_testthread", &value), 0);
  EXPECT_EQ(value, 1);
  // A single '.' reads as a missing value with status 0, not as a text that fails to convert.
  host_->setText(u"MACRO._testthreadzlev", u".");
  EXPECT_EQ(proc->macroVariableNumber(proc, "_TESTTHREADZLEV", &value), 0);
  EXPECT_TRUE(rtIsMissing(value));
  EXPECT_EQ(proc->setMacroVariable(proc, "SYSRANDOM", "12345"), 0);
  EXPECT_EQ(proc->macroVariableNumber(proc, "sysrandom", &value), 0);
  EXPECT_EQ(value, 12345);
  EXPECT_EQ(proc->setMacroVariable(proc, "label", "two words"), 0);
  // The variable exists but its text is no number, which gives -2; -1 is kept for a variable that
  // is not set.
  EXPECT_EQ(proc->macroVariableNumber(proc, "label", &value), -2);
  char buffer[16];
  EXPECT_EQ(proc->macroVariableText(proc, "LABEL", buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "two words");
  // Refused are an empty name, a leading digit, a '-', a '.', and a name of 34 characters.
  for (const char* bad : {"", "1abc", "a-b", "a.b", "x123456789012345678901234567890123"})
    EXPECT_EQ(proc->setMacroVariable(proc, bad, "1"), kProcStatusStatementError) << bad;
  // Macro variables and system options do not share names.
  EXPECT_EQ(proc->macroVariableNumber(proc, "THREADS", &value), -1);
}

TEST_F(StepServicesTest, UtilityFilesLiveInAPrivateFolderThatGoesWithTheStep) {
  std::filesystem::path folder;
  {
    host::ProcedureStep& s = step();
    ProcHost* proc = s.table();
    HostUtilityFile* a = nullptr;
    HostUtilityFile* b = nullptr;
    ASSERT_EQ(proc->openUtilityFile(proc, &a), 0);
    ASSERT_EQ(proc->openUtilityFile(proc, &b), 0);
    const double values[3] = {1.5, -2, 1e300};
    // Takes the item size and the number of items, so three doubles move the position to byte 24.
    ASSERT_EQ(a->write(a, values, 8, 3), 0);
    EXPECT_EQ(a->size(a), 24);
    EXPECT_EQ(a->position(a), 24);
    double back[3] = {};
    // Reads 16 bytes from byte 8, the second and third values. The position stays at 24, which is
    // why the plain read below finds nothing.
    EXPECT_EQ(a->readAt(a, 8, back, 16), 16);
    EXPECT_EQ(back[0], -2);
    EXPECT_EQ(back[1], 1e300);
    EXPECT_EQ(a->read(a, back, 8), 0);  // at the end
    ASSERT_EQ(a->seek(a, 0), 0);
    // Asking for more than is left is no error: the result is the number of bytes there were.
    EXPECT_EQ(a->read(a, back, 100), 24);
    EXPECT_EQ(back[0], 1.5);
    EXPECT_EQ(a->seek(a, -1), kProcStatusUtilityFailed);
    EXPECT_EQ(a->write(a, nullptr, 8, 1), kProcStatusUtilityFailed);
    // The folder is the host's own: not the data's library, and private.
    std::string error;
    // A second utility folder, opened directly because the step does not show where its own is.
    host::UtilityFolder probe;
    HostUtilityFile* c = probe.open(error);
    ASSERT_NE(c, nullptr);
    folder = probe.folder();
    EXPECT_NE(folder.parent_path(), libraries_.workFolder());
    // Masking with perms::all compares only the read, write and execute bits: the owner has all of
    // them, group and others none.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(probe.openCount(), 1);
    // Releasing the file removes it but leaves the folder, which goes when `probe` is destroyed at
    // the end of the block.
    c->release(c);  // closes and deletes
    EXPECT_EQ(probe.openCount(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    b->release(b);
    // `a` stays open: the step's end removes it with the folder.
  }
  EXPECT_FALSE(std::filesystem::exists(folder));  // the probe's folder went with it
  step_.reset();
  // Every utility folder this test made is gone.
  for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(folder.filename().string()), std::string::npos);
}

// Goes to the utility file as raw bytes, with the key at offset 0 as the sort job states.
// `sequence` is the record's place in the input and shows whether ties kept their order.
struct Record {
  double key;
  int64_t sequence;
};

// The reference order: std::stable_sort of the records in memory by the same rule.
std::vector<Record> referenceSort(std::vector<Record> records, bool descending) {
  std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
    // Descending turns the comparison round instead of reversing the sorted result, so equal keys
    // keep their input order in both directions.
    const int order = host::compareDataValues(a.key, b.key);
    return descending ? order > 0 : order < 0;
  });
  return records;
}

TEST_F(StepServicesTest, SortJobsMatchAnInMemoryStableSortWhateverTheBuffer) {
  // A fixed seed gives the same records on every run, so a failure can be repeated.
  std::mt19937_64 random(20261218);
  std::vector<Record> records(25000);
  for (size_t i = 0; i < records.size(); ++i) {
    // Of 1000 possible draws, 30 give missing values. The others give quarters from -37.5 to
    // 37.25: a draw of 734 leaves 134, and (134 - 150) / 4 is -4.
    const auto draw = random() % 1000;
    // Many ties (300 distinct values) and missing values of three kinds.
    records[i].key = draw < 20   ? kRtMissing
                     : draw < 25 ? rtMissingWithCode(kRtMissingCodeLetterA)
                     : draw < 30 ? rtMissingWithCode(kRtMissingCodeUnderscore)
                                 : static_cast<double>(static_cast<int>(draw % 300) - 150) / 4;
    records[i].sequence = static_cast<int64_t>(i);
  }
  ProcHost* proc = step().table();
  struct Case {
    int64_t buffer;
    bool descending;
  };
  // One buffer for all, 25 runs, 250 runs (merged in two passes), the default buffer.
  for (const Case c : {Case{30000, false}, Case{1000, false}, Case{100, true}, Case{0, false}}) {
    HostUtilityFile* in = nullptr;
    HostUtilityFile* out = nullptr;
    ASSERT_EQ(proc->openUtilityFile(proc, &in), 0);
    ASSERT_EQ(proc->openUtilityFile(proc, &out), 0);
    ASSERT_EQ(in->write(in, records.data(), sizeof(Record), static_cast<int64_t>(records.size())),
              0);
    // Writing left the position at the end, so the file is rewound before the job reads it.
    ASSERT_EQ(in->seek(in, 0), 0);
    // Value-initialized, so fields not set here, such as keyLength, are zero.
    HostSortJob job{};
    job.input = in;
    job.output = out;
    job.recordWidth = sizeof(Record);
    job.keyKind = kSortKeyDouble;
    job.keyOffset = 0;
    job.bufferRecords = c.buffer;
    job.descending = c.descending ? 1 : 0;
    ASSERT_EQ(proc->runSortJob(proc, &job), 0) << c.buffer;
    std::vector<Record> sorted(records.size());
    // readAt names its own offset, so it does not matter where the job left the output's position.
    ASSERT_EQ(
        out->readAt(out, 0, sorted.data(), static_cast<int64_t>(sorted.size() * sizeof(Record))),
        static_cast<int64_t>(sorted.size() * sizeof(Record)));
    const std::vector<Record> expected = referenceSort(records, c.descending);
    for (size_t i = 0; i < sorted.size(); ++i) {
      // The sequence identifies one record, so comparing it alone checks the key order and the
      // order among ties.
      ASSERT_EQ(sorted[i].sequence, expected[i].sequence) << "buffer " << c.buffer << " at " << i;
    }
    in->release(in);
    out->release(out);
  }
}

TEST_F(StepServicesTest, SortJobsByBytesAndBadJobs) {
  ProcHost* proc = step().table();
  HostUtilityFile* in = nullptr;
  HostUtilityFile* out = nullptr;
  ASSERT_EQ(proc->openUtilityFile(proc, &in), 0);
  ASSERT_EQ(proc->openUtilityFile(proc, &out), 0);
  // Records of 4 bytes keyed by bytes 1-2 as unsigned bytes: 0xE9 sorts after 'z'.
  const char data[] = "1bz_2ab_3\xE9z_4ab_5bb_";
  ASSERT_EQ(in->write(in, data, 4, 5), 0);
  ASSERT_EQ(in->seek(in, 0), 0);
  HostSortJob job{};
  job.input = in;
  job.output = out;
  job.recordWidth = 4;
  job.keyKind = kSortKeyBytes;
  job.keyOffset = 1;
  job.keyLength = 2;
  // Two records at a time for five, so the result has to be merged from several runs. The keys bz,
  // ab, E9 z, ab, bb come out as records 2, 4, 5, 1, 3, with the tie between 2 and 4 in input
  // order.
  job.bufferRecords = 2;
  ASSERT_EQ(proc->runSortJob(proc, &job), 0);
  // One byte more than the records and all zero, so the text ends with a terminator for the string
  // comparison.
  char sorted[21] = {};
  ASSERT_EQ(out->readAt(out, 0, sorted, 20), 20);
  EXPECT_STREQ(sorted, "2ab_4ab_5bb_1bz_3\xE9z_");

  HostSortJob bad = job;
  // The key starts at byte 1, so a length of 4 would end at byte 5 of a 4-byte record.
  bad.keyLength = 4;  // past the record
  EXPECT_EQ(proc->runSortJob(proc, &bad), kSortBadJob);
  bad = job;
  bad.output = bad.input;
  EXPECT_EQ(proc->runSortJob(proc, &bad), kSortBadJob);
  EXPECT_EQ(proc->runSortJob(proc, nullptr), kSortBadJob);
  // Five records of 4 bytes and 3 bytes more. The job description is the one that worked before;
  // only the length of the input makes it fail.
  ASSERT_EQ(in->write(in, "xyz", 3, 1), 0);  // 23 bytes: not whole records
  ASSERT_EQ(in->seek(in, 0), 0);
  EXPECT_EQ(proc->runSortJob(proc, &job), kSortPartialRecord);
  in->release(in);
  out->release(out);
}

// Attribute 70 of the step's data-set variables (numbers from 1) through group 39's query: the
// width their values print in: the format's width, else a character variable's longest value,
// else 12 for a number. Another attribute or a number outside the data set is refused.
TEST_F(StepServicesTest, TheAttributeQueryGivesTheWidthsValuesPrintIn) {
  writeWork("cls.csv",
            "region,when,w,n,grade\n"
            "north,2001-01-25,0.5,3,A\n"
            "south-east,1960-01-01,1.25,4,\n");
  writeWork("cls.attrs.csv",
            "NAME,LABEL,FORMAT\n"
            "n,Count,8.2\n"
            "grade,,$1.\n"
            "when,Visit,mmddyy10.\n");
  ProcHost* proc = step().table();
  ProcWord name{"cls", 1, 1, 0, 0};
  ProcDataSet* data = nullptr;
  ASSERT_EQ(proc->openDataSet(proc, &name, &data), 0);
  ASSERT_NE(proc->hostVector, nullptr);
  // The table stores its entries under a general type, so the entry has to be cast back to the
  // query's own signature before the call.
  auto query = reinterpret_cast<HostQueryAttributeFn>(
      proc->hostVector->groups[kSvcGroupSteps][kSvcSlotQueryAttribute]);
  ASSERT_NE(query, nullptr);
  const int32_t variables[5] = {1, 2, 3, 4, 5};
  int32_t widths[5] = {};
  ASSERT_EQ(query(data, kHostAttributeValueWidth, variables, widths, 5), 0);
  // In column order: `south-east` has 10 characters, mmddyy10. gives 10, w has no format and gets
  // 12, 8.2 gives 8 and $1. gives 1.
  EXPECT_EQ(std::vector<int32_t>(widths, widths + 5), (std::vector<int32_t>{10, 10, 12, 8, 1}));
  const auto refused = static_cast<int32_t>(kHostServiceBadArgument);
  EXPECT_EQ(query(data, 71, variables, widths, 1), refused);
  // The numbers just outside both ends, as the five variables are 1 to 5 here.
  for (const int32_t outside : {0, 6}) EXPECT_EQ(query(data, 70, &outside, widths, 1), refused);
}

TEST_F(StepServicesTest, InputVariablesCarryTypesLengthsAndFormats) {
  writeWork("cls.csv",
            "region,when,w,n,grade\n"
            "north,2001-01-25,0.5,3,A\n"
            "south-east,1960-01-01,1.25,4,\n"
            "east,2020-03-26,2,5,BB\n");
  writeWork("cls.attrs.csv",
            "NAME,LABEL,FORMAT\n"
            "n,Count,8.2\n"
            "grade,,$1.\n"
            "when,Visit,mmddyy10.\n"
            "w,Weight,NOSUCH9.\n");
  ProcHost* proc = step().table();
  ProcWord name{"cls", 1, 1, 0, 0};
  ProcDataSet* data = nullptr;
  ASSERT_EQ(proc->openDataSet(proc, &name, &data), 0);
  struct Expected {
    const char* name;
    const char* label;
    const char* format;
    // Type 1 is a number and 2 a character variable. `length` is the stored length and `width`
    // comes from the format, so grade has length 2 for "BB" but width 1 from $1.
    int32_t type, length, width, decimals;
  };
  const Expected expected[] = {
      {"region", "", "", 2, 10, 0, 0},  // "south-east" is the longest value
      {"when", "Visit", "MMDDYY10.", 1, 8, 10, 0},
      {"w", "Weight", "", 1, 8, 0, 0},  // an unknown format is reported and left out
      {"n", "Count", "8.2", 1, 8, 8, 2},
      {"grade", "", "$1.", 2, 2, 1, 0},
  };
  // variableInfo counts variables from 0, unlike the attribute query, so 5 is the first index that
  // is refused.
  for (int32_t v = 0; v < 5; ++v) {
    ProcVariableInfo info{};
    ASSERT_EQ(proc->variableInfo(data, v, &info), 0);
    EXPECT_STREQ(info.name, expected[v].name);
    EXPECT_STREQ(info.label, expected[v].label) << info.name;
    EXPECT_STREQ(info.format, expected[v].format) << info.name;
    EXPECT_EQ(info.type, expected[v].type) << info.name;
    EXPECT_EQ(info.length, expected[v].length) << info.name;
    EXPECT_EQ(info.formatWidth, expected[v].width) << info.name;
    EXPECT_EQ(info.formatDecimals, expected[v].decimals) << info.name;
  }
  ProcVariableInfo info{};
  EXPECT_EQ(proc->variableInfo(data, 5, &info), 1);
  // The format that could not be used is named in the step's log, while the data set still opens.
  EXPECT_NE(log_.str().find("NOSUCH9."), std::string::npos);
  // Weights keep their fractions; character values are there as written.
  const double* weights = proc->numericColumn(data, 2);
  ASSERT_NE(weights, nullptr);
  EXPECT_EQ(weights[0], 0.5);
  EXPECT_EQ(weights[1], 1.25);
  // The variable comes before the row, both from 0. An empty character field in the CSV file is an
  // empty string.
  EXPECT_STREQ(proc->textValue(data, 0, 1), "south-east");
  EXPECT_STREQ(proc->textValue(data, 4, 1), "");

  // Values under the variables' formats (dates checked with Python's datetime: 2001-01-25 is
  // day 15000), or BEST12. and the text itself without one; a width of 0 is the format's.
  struct Shown {
    int32_t variable;
    int64_t row;
    int32_t width;
    const char* field;
  };
  // A width above 0 replaces the format's: 0.5 in 4 columns is " 0.5", and the date in 8 columns
  // keeps only two digits of the year. Without a format, numbers are set right in 12 columns and
  // texts are filled with blanks to the variable's length.
  const Shown shown[] = {
      {1, 0, 0, "01/25/2001"}, {3, 1, 0, "    4.00"},   {2, 1, 0, "        1.25"},
      {0, 1, 0, "south-east"}, {0, 0, 0, "north     "}, {4, 2, 0, "B"},  // $1. cuts "BB"
      {2, 0, 4, " 0.5"},       {1, 2, 8, "03/26/20"},
  };
  for (const Shown& s : shown) {
    char field[32];
    const int64_t length = proc->formattedValue(data, s.variable, s.row, s.width, field, 32);
    // A failure is -1, which would turn into a huge size in the cast below, so the test has to
    // stop here first.
    ASSERT_GE(length, 0) << s.variable << " " << s.row;
    EXPECT_EQ(std::string(field, static_cast<size_t>(length)), s.field);
  }
  char small[4];
  // The ten characters of the date do not fit into 4 bytes. The same -1 stands for a row or
  // variable that does not exist.
  EXPECT_EQ(proc->formattedValue(data, 1, 0, 0, small, 4), -1);  // does not fit
  EXPECT_EQ(proc->formattedValue(data, 1, 3, 0, small, 4), -1);  // no row 3
  EXPECT_EQ(proc->formattedValue(data, 7, 0, 0, small, 4), -1);  // no variable 7

  // A date column without attributes shows as DATE9.
  writeWork("plain.csv", "d\n2001-01-25\n");
  ProcWord plain{"plain", 1, 1, 0, 0};
  ASSERT_EQ(proc->openDataSet(proc, &plain, &data), 0);
  ASSERT_EQ(proc->variableInfo(data, 0, &info), 0);
  EXPECT_STREQ(info.format, "DATE9.");
  EXPECT_EQ(info.formatWidth, 9);
}

TEST_F(StepServicesTest, TheFormatServiceLoadsFormatsByName) {
  auto* service = static_cast<HostFormatService*>(
      services_->loadExtension(services_, u"vxteasel", 8, host_->consoleSink()));
  ASSERT_NE(service, nullptr);
  EXPECT_STREQ(service->name, "vxteasel");
  HostLoadedFormat* date = service->loadFormat(service, "DATE9.", 6, host_->consoleSink());
  ASSERT_NE(date, nullptr);
  char field[32];
  // Width 0 means the format's own width. The result is the number of characters written, and the
  // string is built from that count instead of relying on a terminator.
  ASSERT_EQ(date->formatNumber(date, 15000, 0, field, sizeof field), 9);
  EXPECT_EQ(std::string(field, 9), "25JAN2001");                // date(1960,1,1) + 15000 days
  EXPECT_EQ(date->formatNumber(date, 15000, 0, field, 8), -1);  // does not fit the buffer
  EXPECT_EQ(date->width(date), 9);
  EXPECT_EQ(date->isCharacter(date), 0);
  HostLoadedFormat* text = service->loadFormat(service, "$3.", 3, host_->consoleSink());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->isCharacter(text), 1);
  // $3. cuts the text to three characters. The call after it asks for a width of 5, which replaces
  // the 3 and fills "ab" with blanks.
  ASSERT_EQ(text->formatText(text, "abcdef", 6, 0, field, sizeof field), 3);
  EXPECT_EQ(std::string(field, 3), "abc");
  ASSERT_EQ(text->formatText(text, "ab", 2, 5, field, sizeof field), 5);
  EXPECT_EQ(std::string(field, 5), "ab   ");
  // A format the service does not know gives a null pointer, so there is nothing to release for
  // it.
  EXPECT_EQ(service->loadFormat(service, "DOLLAR8.", 8, host_->consoleSink()), nullptr);
  // The loaded formats are released before the service they came from.
  date->release(date);
  text->release(text);
  service->release(service);
}

}  // namespace

namespace {

// Variable lists over the columns id, x1, x2, c, x3, d, x10 (c and d character).
class VariableListsTest : public StepServicesTest {
 protected:
  // Writes one row of data, whose letters make c and d character variables. They stand between
  // numeric columns, so the kinds of range give different results.
  ProcDataSet* open() {
    writeWork("lists.csv", "id,x1,x2,c,x3,d,x10\n1,1,2,a,3,b,4\n");
    ProcWord name{"lists", 1, 1, 0, 0};
    ProcDataSet* data = nullptr;
    EXPECT_EQ(step().table()->openDataSet(step().table(), &name, &data), 0);
    return data;
  }
  // The names of a list joined by blanks, or "refused: <message>".
  std::string expand(ProcDataSet* data, int32_t kind, const char* first, const char* second,
                     int64_t maxCount = 0) {
    ProcHost* proc = step().table();
    // The list carries both outcomes: names and variable indexes when the status is 0, a message
    // when it is not.
    ProcNameList list{};
    if (proc->expandVariableList(proc, data, kind, first, second, maxCount, &list) != 0)
      return std::string("refused: ") + list.message;
    std::string joined;
    for (int32_t i = 0; i < list.count; ++i) {
      joined += (i ? " " : "") + std::string(list.names[i]);
      // Without a data set there are no variables to point to, so the indexes are compared with
      // the names only when there is one.
      if (data != nullptr) {
        EXPECT_STREQ(proc->variableName(data, list.variables[i]), list.names[i]);
      }
    }
    return joined;
  }
};

TEST_F(VariableListsTest, EveryFormExpandsInDataSetOrder) {
  ProcDataSet* data = open();
  struct Case {
    int32_t kind;
    const char* first;
    const char* second;
    const char* expected;
  };
  // Numbered ranges go by the number in the name, so x1-x3 passes over c, while positional ranges
  // take every column in between and the numeric and character kinds filter those. Names match in
  // any case and come back as the data set spells them: X1 gives x1. The prefix X puts x10 last
  // because it is the last column.
  const Case cases[] = {
      {kProcListNumberedRange, "X1", "x3", "x1 x2 x3"},
      {kProcListPositionalRange, "x2", "d", "x2 c x3 d"},
      {kProcListNumericRange, "x2", "d", "x2 x3"},
      {kProcListCharacterRange, "id", "x10", "c d"},
      {kProcListPrefix, "X", "", "x1 x2 x3 x10"},
      {kProcListAllNumeric, "", "", "id x1 x2 x3 x10"},
      {kProcListAllCharacter, "", "", "c d"},
      {kProcListNumberedRange, "x1", "x4",
       "refused: the variable x4 of the range x1-x4 is not on the data set"},
      {kProcListNumberedRange, "x3", "x1",
       "refused: the range x3-x1 runs backwards: 1 is smaller than 3"},
      {kProcListNumberedRange, "x1", "y3",
       "refused: the range x1-y3 does not join two names of one prefix ending in numbers"},
      {kProcListPositionalRange, "d", "x2",
       "refused: the range d--x2 runs backwards: x2 comes before d on the data set"},
      {kProcListPrefix, "zz", "", "refused: no variable of the data set begins with zz"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expand(data, c.kind, c.first, c.second), c.expected) << c.first << " " << c.second;
}

TEST_F(VariableListsTest, NumberedRangesMakeNamesAloneAndAreCapped) {
  // With no data set the names are made up from the prefix and the numbers. Leading zeros in the
  // first name set the number of digits: b08 goes on to b09 and b10, while b8 goes on to b9.
  EXPECT_EQ(expand(nullptr, kProcListNumberedRange, "b8", "b11"), "b8 b9 b10 b11");
  EXPECT_EQ(expand(nullptr, kProcListNumberedRange, "b08", "b11"), "b08 b09 b10 b11");
  // A maxCount of 0 applies the general limit of 100000. The size comes from the two end numbers:
  // 100000000 - 1 + 1 names.
  EXPECT_EQ(expand(nullptr, kProcListNumberedRange, "x1", "x100000000"),
            "refused: the range x1-x100000000 names 100000000 variables, more than the 100000 "
            "a list may hold");
  // A limit given by the caller replaces the general one: x1 to x5 is five names, one more than 4.
  EXPECT_EQ(expand(nullptr, kProcListNumberedRange, "x1", "x5", 4),
            "refused: the range x1-x5 names 5 variables, more than the 4 a list may hold");
  // A prefix can only be matched against existing names, so unlike a numbered range it is refused
  // without a data set.
  EXPECT_EQ(expand(nullptr, kProcListPrefix, "x", ""),
            "refused: this variable list needs a data set");
}

}  // namespace
