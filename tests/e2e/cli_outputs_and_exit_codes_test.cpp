// Every verb as a user runs it, one row per command line: an output that names an input of the
// run (directly, by a symbolic link or a hard link) or another output is refused in one
// sentence with exit code 1 before anything is written, so that the input keeps every byte;
// failures exit 1, usage errors 2, and a verb that printed an ERROR never exits 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "fit_fixture.h"

namespace {

struct CommandCase {
  const char* name;
  // The arguments; {d} stands for the test's folder, which holds the files Prepare makes.
  std::string arguments;
  std::string fragment;  // a part of the output that says what went wrong
  int exitCode;
  std::vector<std::string> unchanged = {};  // files of {d} that must keep their bytes
  std::vector<std::string> absent = {};     // files of {d} that must not be made
};

// Failures name the row, not the bytes of the record.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

std::string replaced(std::string text, const std::string& folder) {
  for (size_t at = text.find("{d}"); at != std::string::npos; at = text.find("{d}", at))
    text.replace(at, 3, folder);
  return text;
}

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program over the library EX (the test's folder) with one procedure step.
std::string program(const std::string& step) { return "libname ex '{d}';\n" + step + "\n"; }

class CommandOutputsTest : public FitCommandTest,
                           public ::testing::WithParamInterface<CommandCase> {
 protected:
  // The inputs every row may name: the example data and specification, a selection list, a
  // score document, programs, a plain file, and links to the data sets.
  void prepare() {
    namespace fs = std::filesystem;
    const std::string d = folder_.string();
    fs::copy_file(kExamples + "/data/airline.csv", folder_ / "air.csv");
    fs::copy_file(kExamples + "/data/nile.csv", folder_ / "nile.csv");
    fs::copy_file(kExamples + "/data/swisslabor.csv", folder_ / "swisslabor.csv");
    fs::copy_file(kExamples + "/specs/airline.xml", folder_ / "spec.xml");
    fs::copy_file(kExamples + "/specs/smoothing_models.xml", folder_ / "list.xml");
    for (const char* member : {"simple", "linear", "airline_winters"})
      fs::copy_file(kExamples + "/specs/" + member + ".xml",
                    folder_ / (member + std::string(".xml")));
    write("score.xml", "<?xml version=\"1.0\"?>\n<Score/>\n");
    write("prev.csv", "_NAME_,_MODEL_,Parameter,Estimate\npassengers,m,LEVEL,0.5\n");
    write("afile", "not a folder\n");
    write("empty.tm", "/* nothing yet */\n");
    fs::create_symlink(folder_ / "air.csv", folder_ / "link.csv");
    fs::create_hard_link(folder_ / "air.csv", folder_ / "hard.csv");
    fs::create_symlink(folder_ / "nile.csv", folder_ / "nlink.csv");
    fs::create_symlink(folder_ / "prev.csv", folder_ / "prevlink.csv");
    const auto step = [&](const std::string& name, const std::string& text) {
      write(name, replaced(program(text), d));
    };
    step("ucm_outfor.tm",
         "proc ucm data=ex.nile; id date interval=year; model flow; irregular; level;\n"
         "  forecast lead=5 outfor=ex.nile; run;");
    step("ucm.tm",
         "proc ucm data=ex.nile; id date interval=year; model flow; irregular; level; run;");
    step("ucm_outfor_fc.tm",
         "proc ucm data=ex.nile; id date interval=year; model flow; irregular; level;\n"
         "  forecast lead=5 outfor=ex.fc; run;");
    step("ucm_outest_link.tm",
         "proc ucm data=ex.nile; id date interval=year; model flow; irregular; level;\n"
         "  estimate outest=ex.nlink; run;");
    step("ucm_two_outputs.tm",
         "proc ucm data=ex.nile; id date interval=year; model flow; irregular; level;\n"
         "  estimate outest=ex.est; forecast lead=5 outfor=ex.est; run;");
    step("ssm_out.tm",
         "proc ssm data=ex.nile; id date interval=year; trend level(rw); irregular wn;\n"
         "  model flow = level wn; output out=ex.nile; run;");
    step("drav_out.tm",
         "proc drav data=ex.swisslabor; model participation = income education / discrete;\n"
         "  output out=ex.swisslabor xbeta; run;");
    fs::create_symlink(folder_ / "ucm_outfor.tm", folder_ / "tmlink.tm");
  }
};

TEST_P(CommandOutputsTest, SaysWhatWentWrongAndExitsWithItsCode) {
  const CommandCase& c = GetParam();
  prepare();
  const std::string d = folder_.string();
  std::vector<std::string> before;
  for (const std::string& file : c.unchanged) before.push_back(slurp(folder_ / file));
  const RunResult result = runTidemark(replaced(c.arguments, d));
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
  EXPECT_NE(result.output.find(replaced(c.fragment, d)), std::string::npos) << result.output;
  for (size_t i = 0; i < c.unchanged.size(); ++i) {
    EXPECT_FALSE(before[i].empty()) << c.unchanged[i];
    EXPECT_EQ(slurp(folder_ / c.unchanged[i]), before[i]) << c.unchanged[i] << " was changed";
  }
  for (const std::string& file : c.absent)
    EXPECT_FALSE(std::filesystem::exists(folder_ / file)) << file << " was written";
}

const CommandCase kCases[] = {
    // An output naming an input, by the same name, a symbolic link or a hard link.
    {"FitOutIsTheData",
     "fit {d}/spec.xml {d}/air.csv --out {d}/air.csv",
     "ERROR: --out names the same file as the data set ({d}/air.csv), which would be "
     "overwritten; give --out another file.",
     1,
     {"air.csv"}},
    {"FitOutestIsTheSpec",
     "fit {d}/spec.xml {d}/air.csv --outest {d}/spec.xml",
     "--outest names the same file as the specification",
     1,
     {"spec.xml"}},
    {"FitOutstatIsALinkToTheData",
     "fit {d}/spec.xml {d}/air.csv --outstat {d}/link.csv",
     "--outstat names the same file as the data set",
     1,
     {"air.csv"}},
    {"FitOutIsAHardLinkOfTheData",
     "fit - {d}/air.csv --engine esm --out {d}/hard.csv",
     "--out names the same file as the data set",
     1,
     {"air.csv"}},
    {"FitComponentsIsTheSpec",
     "fit {d}/spec.xml {d}/air.csv --out {d}/f.csv --components {d}/./spec.xml",
     "--components names the same file as the specification",
     1,
     {"spec.xml"},
     {"f.csv"}},
    {"ForecastOutestIsTheData",
     "forecast {d}/air.csv --select {d}/list.xml --outest {d}/air.csv",
     "--outest names the same file as the data set",
     1,
     {"air.csv"}},
    {"ForecastScoreIsTheList",
     "forecast {d}/air.csv --select {d}/list.xml --score {d}/list.xml",
     "--score names the same file as the selection list",
     1,
     {"list.xml"}},
    {"ForecastScoreIsAMemberOfTheList",
     "forecast {d}/air.csv --select {d}/list.xml --score {d}/simple.xml --out {d}/f.csv",
     "--score names the same file as the specification simple.xml of the list",
     1,
     {"simple.xml"},
     {"f.csv"}},
    {"ForecastOutIsTheInest",
     "forecast {d}/air.csv --select {d}/list.xml --run-mode 3 --inest {d}/prev.csv "
     "--out {d}/prevlink.csv",
     "--out names the same file as the file of --inest",
     1,
     {"prev.csv"}},
    {"ScoreOutIsTheDocument",
     "score {d}/score.xml --out {d}/score.xml",
     "--out names the same file as the score document",
     1,
     {"score.xml"}},
    {"ScoreOutIsTheData",
     "score {d}/score.xml {d}/air.csv --out {d}/hard.csv",
     "--out names the same file as the data set",
     1,
     {"air.csv"}},
    {"RunHtmlIsTheProgram",
     "run {d}/ucm_outfor.tm --html {d}/ucm_outfor.tm",
     "--html names the same file as the program",
     1,
     {"ucm_outfor.tm"}},
    {"RunListingIsALinkToTheProgram",
     "run {d}/ucm_outfor.tm --listing {d}/tmlink.tm",
     "--listing names the same file as the program",
     1,
     {"ucm_outfor.tm"}},
    // The listing and the report are put in place last, after the steps read and wrote their
    // data sets.
    {"RunHtmlIsADataSetAStepRead",
     "run {d}/ucm.tm --html {d}/nile.csv",
     "ERROR: --html names the same file as the input data set ex.nile ({d}/nile.csv), which "
     "would be overwritten; give --html another file",
     1,
     {"nile.csv"}},
    {"RunListingIsADataSetAStepRead",
     "run {d}/ucm.tm --listing {d}/nile.csv",
     "ERROR: --listing names the same file as the input data set ex.nile",
     1,
     {"nile.csv"}},
    {"RunHtmlIsADataSetAStepWrote",
     "run {d}/ucm_outfor_fc.tm --html {d}/fc.csv",
     "ERROR: --html names the same file as the output data set ex.fc",
     1,
     {"nile.csv"}},
    // Two outputs of one file: not yet made (two spellings of one path), or made before.
    {"FitOutAndOutestAreOneNewFile",
     "fit {d}/spec.xml {d}/air.csv --out {d}/o.csv "
     "--outest {d}/./o.csv",
     "--outest names the same file as --out",
     1,
     {},
     {"o.csv"}},
    {"FitOutAndOutstatAreOneFileByALink",
     "fit {d}/spec.xml {d}/air.csv --out {d}/prev.csv --outstat {d}/prevlink.csv",
     "--outstat names the same file as --out",
     1,
     {"prev.csv"}},
    {"RunListingAndHtmlAreOneFile",
     "run {d}/ucm_outfor.tm --listing {d}/l.txt --html {d}/l.txt",
     "--html names the same file as --listing",
     1,
     {},
     {"l.txt"}},
    // A procedure's output data set naming the step's input, or another output of the step.
    {"UcmOutforIsTheInput",
     "run {d}/ucm_outfor.tm",
     "the output data set ex.nile names the same file as the input data set ex.nile "
     "({d}/nile.csv), which would be overwritten; name another data set for the output",
     1,
     {"nile.csv"}},
    {"UcmOutestIsALinkToTheInput",
     "run {d}/ucm_outest_link.tm",
     "the output data set ex.nlink names the same file as the input data set ex.nile",
     1,
     {"nile.csv"}},
    {"UcmOutestAndOutforAreOneMember",
     "run {d}/ucm_two_outputs.tm",
     "the output data set ex.est names the same file as the output data set ex.est",
     1,
     {},
     {"est.csv"}},
    {"SsmOutputIsTheInput",
     "run {d}/ssm_out.tm",
     "the output data set ex.nile names the same file as the input data set ex.nile",
     1,
     {"nile.csv"}},
    {"DravOutputIsTheInput",
     "run {d}/drav_out.tm",
     "the output data set ex.swisslabor names the same file as the input data set "
     "ex.swisslabor",
     1,
     {"swisslabor.csv"}},
    // An output that cannot be written is refused before the computation, in the words its write
    // would use: the outputs that could be written are not made, nor the data sets of the steps.
    {"ForecastOutstatInAFolderThatDoesNotExist",
     "forecast {d}/air.csv --select {d}/list.xml --out {d}/f.csv --outstat {d}/no/s.csv",
     "ERROR: the file {d}/no/s.csv cannot be written: the folder {d}/no does not exist; make it "
     "first, or name a file in a folder that exists.",
     1,
     {},
     {"f.csv"}},
    {"ForecastOutestIsAFolder",
     "forecast {d}/air.csv --select {d}/list.xml --out {d}/f.csv --outest {d}",
     "ERROR: the file {d} cannot be written: it is a folder; give the name of a file in it.",
     1,
     {},
     {"f.csv"}},
    {"ForecastHtmlUnderAFile",
     "forecast {d}/air.csv --select {d}/list.xml --out {d}/f.csv --html {d}/afile/r.html",
     "ERROR: the HTML report {d}/afile/r.html cannot be written: {d}/afile is a file, not a "
     "folder.",
     1,
     {"afile"},
     {"f.csv"}},
    {"ForecastScoreInAFolderThatDoesNotExist",
     "forecast {d}/air.csv --select {d}/list.xml --out {d}/f.csv --score {d}/no/s.xml",
     "ERROR: the score file {d}/no/s.xml cannot be written: the folder {d}/no does not exist",
     1,
     {},
     {"f.csv"}},
    {"ForecastTablesUnderAFile",
     "forecast {d}/air.csv --select {d}/list.xml --out {d}/f.csv --tables {d}/afile/t",
     "ERROR: the folder {d}/afile/t of --tables cannot be made: {d}/afile is a file, not a "
     "folder.",
     1,
     {"afile"},
     {"f.csv"}},
    {"FitOutestInAFolderThatDoesNotExist",
     "fit {d}/spec.xml {d}/air.csv --out {d}/f.csv --outest {d}/no/e.csv",
     "ERROR: the file {d}/no/e.csv cannot be written: the folder {d}/no does not exist",
     1,
     {},
     {"f.csv"}},
    {"FitHtmlIsAFolder",
     "fit {d}/spec.xml {d}/air.csv --out {d}/f.csv --html {d}",
     "ERROR: the HTML report {d} cannot be written: it is a folder",
     1,
     {},
     {"f.csv"}},
    {"DiagnoseSpecsUnderAFile",
     "diagnose {d}/air.csv --specs {d}/afile/specs",
     "ERROR: the folder {d}/afile/specs of --specs cannot be made: {d}/afile is a file, not a "
     "folder.",
     1,
     {"afile"}},
    {"RunHtmlInAFolderThatDoesNotExist",
     "run {d}/ucm_outfor_fc.tm --html {d}/no/r.html",
     "ERROR: the HTML report {d}/no/r.html cannot be written: the folder {d}/no does not exist",
     1,
     {"nile.csv"},
     {"fc.csv"}},
    {"RunHtmlUnderAFileWithAListing",
     "run {d}/ucm_outfor_fc.tm --listing {d}/l.txt --html {d}/afile/r.html",
     "ERROR: the HTML report {d}/afile/r.html cannot be written: {d}/afile is a file",
     1,
     {"afile"},
     {"fc.csv", "l.txt"}},
    // Failures that printed nothing, or an ERROR, and exited 0.
    {"RunOfAFolder", "run {d}", "ERROR: the program {d} is a folder; give the program's file", 1},
    {"RunOfAMissingFile", "run {d}/none.tm", "ERROR: the program {d}/none.tm does not exist", 1},
    {"RunOfAProgramWithoutSteps", "run {d}/empty.tm",
     "WARNING: the program {d}/empty.tm has no procedure steps; nothing was run", 0},
    {"ForecastTablesIsAFile",
     "forecast {d}/air.csv --select {d}/list.xml --tables {d}/afile",
     "ERROR: --tables names the file {d}/afile, not a folder",
     1,
     {"afile"}},
    {"DiagnoseSpecsIsAFile",
     "diagnose {d}/air.csv --specs {d}/afile",
     "ERROR: --specs names the file {d}/afile, not a folder",
     1,
     {"afile"}},
    // Usage errors exit 2; a request that is met exits 0.
    {"UnknownOption", "fit {d}/spec.xml {d}/air.csv --nonsense", "--nonsense", 2},
    {"MalformedLibrary",
     "run {d}/ucm_outfor.tm --lib nonsense",
     "--lib \"nonsense\" is not of the form NAME=DIR",
     2,
     {"nile.csv"}},
    {"MalformedSetting", "--set nonsense interval describe MONTH",
     "the setting \"nonsense\" is not of the form NAME=VALUE", 2},
    {"IntervalFailure", "interval describe NOSUCHINTERVAL", "ERROR: the interval name", 1},
    {"IntervalDone", "interval describe MONTH", "MONTH", 0},
};

INSTANTIATE_TEST_SUITE_P(Verbs, CommandOutputsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                           return std::string(info.param.name);
                         });

// Makes a file refuse to be opened for writing while it lives, root included (whom the
// permission bits do not stop): the immutable attribute for root, the bits for anyone else.
class WriteLock {
 public:
  explicit WriteLock(std::filesystem::path file) : file_(std::move(file)) {
    namespace fs = std::filesystem;
    if (::geteuid() == 0) {
      locked_ = std::system(("chattr +i '" + file_.string() + "' 2>/dev/null").c_str()) == 0;
    } else {
      fs::permissions(file_,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      locked_ = ::access(file_.c_str(), W_OK) != 0;
    }
  }
  ~WriteLock() {
    if (::geteuid() == 0) {
      if (locked_) (void)std::system(("chattr -i '" + file_.string() + "'").c_str());
    } else {
      std::error_code ec;
      std::filesystem::permissions(file_, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool locked() const { return locked_; }

 private:
  std::filesystem::path file_;
  bool locked_ = false;
};

// An output that is there already and refuses writing is refused before anything is computed,
// in the words its write would use, and it keeps every byte: it was found only when the results
// were written (after the other outputs, and with no reason given).
TEST_F(CommandOutputsTest, AnExistingOutputThatRefusesWritingIsRefusedBeforeTheRun) {
  prepare();
  const std::string d = folder_.string();
  write("locked", "kept as it is\n");
  const WriteLock lock(folder_ / "locked");
  if (!lock.locked()) GTEST_SKIP() << "no way to make a file refuse writing here";
  const CommandCase cases[] = {
      {"Fit",
       "fit {d}/spec.xml {d}/air.csv --out {d}/f.csv --outstat {d}/locked",
       "ERROR: the file {d}/locked cannot be written: it cannot be opened for writing (",
       1,
       {"locked"},
       {"f.csv"}},
      {"Forecast",
       "forecast {d}/air.csv --select {d}/list.xml --out {d}/f.csv --outest {d}/locked",
       "ERROR: the file {d}/locked cannot be written: it cannot be opened for writing (",
       1,
       {"locked"},
       {"f.csv"}},
      {"Score",
       "score " + kExamples + "/scores/airline_score.xml --lead 3 --out {d}/locked",
       "ERROR: the file {d}/locked cannot be written: it cannot be opened for writing (",
       1,
       {"locked"}},
      {"RunHtml",
       "run {d}/ucm_outfor_fc.tm --html {d}/locked",
       "ERROR: the HTML report {d}/locked cannot be written: it cannot be opened for writing (",
       1,
       {"locked"},
       {"fc.csv"}},
      {"RunListing",
       "run {d}/ucm_outfor_fc.tm --listing {d}/locked",
       "ERROR: the listing {d}/locked cannot be written: it cannot be opened for writing (",
       1,
       {"locked"},
       {"fc.csv"}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = runTidemark(replaced(c.arguments, d));
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_NE(result.output.find(replaced(c.fragment, d)), std::string::npos) << result.output;
    EXPECT_EQ(slurp(folder_ / "locked"), "kept as it is\n");
    for (const std::string& file : c.absent)
      EXPECT_FALSE(std::filesystem::exists(folder_ / file)) << file << " was written";
  }
}

}  // namespace
