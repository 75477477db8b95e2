// `tidemark forecast DATA` under mpirun: the processes share the series (process k of K takes
// the series k, k + K, ...), the others send theirs to process 0, which prints and writes every
// output as one process does, byte for byte, wide and long (--by); a process that cannot run
// its share makes process 0 name that share's series and the launch fail. Skipped when mpirun
// is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "fit_fixture.h"

namespace {

bool haveMpirun() { return std::system("command -v mpirun >/dev/null 2>&1") == 0; }

// LeakSanitizer would report Open MPI's own memory in the sanitizer build (as in the grid run's
// tests); leak checking stays on for every other test.
const std::string kMpirun =
    "mpirun --allow-run-as-root --oversubscribe -x LSAN_OPTIONS=detect_leaks=0";

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file of a folder (and its subfolders) by its path below the folder, but the timings of
// --tables (wall-clock seconds differ from run to run).
std::map<std::string, std::string> folderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != "OUTTIME.csv")
      files[std::filesystem::relative(entry.path(), folder).string()] = fileText(entry.path());
  return files;
}

class ForecastGridTest : public FitCommandTest {
 protected:
  void SetUp() override {
    if (!haveMpirun()) GTEST_SKIP() << "mpirun is not installed";
    FitCommandTest::SetUp();
  }

  // Runs the forecast into folder `name` (made here) and gives what it printed on standard
  // output; the exit status and standard error go to `status` and `errors`.
  std::string forecast(const std::string& launcher, const std::string& name,
                       const std::string& arguments, int* status, std::string* errors) {
    const std::filesystem::path out = folder_ / name;
    std::filesystem::create_directories(out / "tables");
    const std::string files = " --out " + (out / "for.csv").string() + " --outest " +
                              (out / "est.csv").string() + " --outstat " +
                              (out / "stat.csv").string() + " --score " +
                              (out / "score.xml").string() + " --tables " +
                              (out / "tables").string();
    const std::string command = (launcher.empty() ? "" : launcher + " ") + TM_TIDEMARK_EXE +
                                " forecast " + arguments + files + " > " +
                                (folder_ / (name + ".out")).string() + " 2> " +
                                (folder_ / (name + ".err")).string();
    const int raw = std::system(command.c_str());
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    *errors = fileText(folder_ / (name + ".err"));
    return fileText(folder_ / (name + ".out"));
  }
};

TEST_F(ForecastGridTest, TwoAndFourProcessesWriteWhatOneProcessWritesWideAndLong) {
  // The long layout: the seat-belt series front and rear stacked under a column naming them.
  std::ifstream wide(kExamples + "/data/seatbelts.csv");
  std::string header, line;
  std::getline(wide, header);
  std::stringstream front, rear;
  while (std::getline(wide, line)) {
    std::stringstream cells(line);
    std::string date, f, r;
    std::getline(cells, date, ',');
    std::getline(cells, f, ',');
    std::getline(cells, r, ',');
    front << "front," << date << ',' << f << '\n';
    rear << "rear," << date << ',' << r << '\n';
  }
  const std::string longData =
      write("long.csv", "series,date,deaths\n" + front.str() + rear.str());
  const std::pair<std::string, std::string> layouts[] = {
      {"wide", kExamples + "/data/seatbelts.csv --threads 2"},
      {"long", longData + " --by series"}};
  for (const auto& [layout, arguments] : layouts) {
    int status = 0;
    std::string errors;
    const std::string expected = forecast("", layout + "1", arguments, &status, &errors);
    ASSERT_EQ(status, 0) << errors;
    ASSERT_NE(expected.find("Series"), std::string::npos);
    const auto expectedFiles = folderFiles(folder_ / (layout + "1"));
    ASSERT_GE(expectedFiles.size(), 5u);  // the three data sets, scores and tables
    for (const int processes : {2, 4}) {
      const std::string name = layout + std::to_string(processes);
      std::string gridErrors;
      const std::string printed =
          forecast(kMpirun + " -n " + std::to_string(processes), name, arguments, &status,
                   &gridErrors);
      ASSERT_EQ(status, 0) << gridErrors;
      EXPECT_EQ(printed, expected) << layout << " on " << processes << " processes";
      EXPECT_EQ(folderFiles(folder_ / name), expectedFiles) << layout << " " << processes;
    }
  }
}

// Process 1 is given a data set that does not exist (a launch of two programs): its series
// (the second and fourth of five) fail with the reason, process 0's are forecast and written,
// and the command fails.
TEST_F(ForecastGridTest, AProcessThatCannotRunItsShareNamesItsSeriesAndFailsTheLaunch) {
  const std::string data = kExamples + "/data/seatbelts.csv";
  const std::string out = path("for.csv");
  const std::string command = kMpirun + " -n 1 " + TM_TIDEMARK_EXE + " forecast " + data +
                              " --out " + out + " : -n 1 " + TM_TIDEMARK_EXE + " forecast " +
                              path("missing.csv") + " --out " + out + " > " + path("out.txt") +
                              " 2> " + path("err.txt");
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_NE(WEXITSTATUS(raw), 0);
  const std::string errors = fileText(path("err.txt"));
  for (const char* series : {"rear", "logrear"})
    EXPECT_NE(errors.find(std::string("ERROR: ") + series +
                          ": process 1 of the launch did not run it (the data set " +
                          path("missing.csv") + " does not exist)"),
              std::string::npos)
        << errors;
  EXPECT_EQ(errors.find("ERROR: front:"), std::string::npos) << errors;
  // The series process 0 ran are in the forecasts; the failed ones are not.
  const std::string forecasts = fileText(out);
  EXPECT_NE(forecasts.find("\nfront,"), std::string::npos);
  EXPECT_NE(forecasts.find("\nlaw,"), std::string::npos);
  EXPECT_EQ(forecasts.find("\nrear,"), std::string::npos);
}

}  // namespace
