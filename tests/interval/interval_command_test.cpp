// The `tidemark interval` verb run as a user runs it: descriptors, steps, counts, alignments and
// inference print their results; bad names, dates, counts and custom tables fail in words with
// exit code 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_command.h"

namespace {

// Each expected text is searched for anywhere in the output, so a trailing newline pins where a
// printed value ends: a date result followed by a time of day would not match.
TEST(IntervalCommand, PrintsResults) {
  struct Case {
    std::string arguments;
    std::string expected;  // a piece of the output
  };
  // The shift is stored zero-based, so QTR4.2 prints 1. In WEEKDAY67W2 the digits before W are
  // weekend days counted from Sunday as 1, and the 2 after it is the multiplier. Aligning
  // 2024-01-31 with S one month on keeps the day of the month but stops at the end of February,
  // the 29th. A count takes the starts after the first date: March 2024 has 21 working days, and
  // Friday the 1st is left out, which gives 20. OBS3 starts at 3, 6 and 9 between 1 and 10.
  const Case cases[] = {
      {"interval describe QTR4.2", "multiplier  4"},
      {"interval describe qtr4.2", "shift       1 (written .2)"},
      {"interval describe WEEKDAY67W2", "Friday, Saturday (5 working days a week)"},
      {"interval describe MONTH", "season      YEAR, 12 intervals per cycle"},
      {"interval increment MONTH 2024-01-31 1", "2024-02-01\n"},
      {"interval increment WEEKDAY 2024-03-08 1", "2024-03-11\n"},
      {"interval increment DTHOUR 2024-03-08T10:30:00 0", "2024-03-08T10:00:00\n"},
      {"interval align MONTH 2024-01-31 S 1", "2024-02-29\n"},
      {"interval align DTMONTH 2024-01-15T08:00 E", "2024-01-31T23:59:59\n"},
      {"interval count WEEKDAY 2024-03-01 2024-03-31", "20\n"},
      {"interval count OBS3 1 10", "3\n"},
      {"interval infer 2024-02-01 2024-05-01", "interval    QTR.2"},
      {"interval infer 2024-02-01T10:00:00 2024-02-01T11:00:00", "interval    DTHOUR"},
      {"interval infer 4 7", "interval    OBS3.2"},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark(c.arguments);
    EXPECT_EQ(result.exitCode, 0) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.arguments << "\n"
                                                                 << result.output;
  }
}

TEST(IntervalCommand, FailsInWords) {
  // The process id in the folder name keeps test processes running at the same time from
  // overwriting or removing each other's tables.
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("tm_interval_cli_" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/unsorted.csv") << "BEGIN\n2024-02-01\n2024-01-01\n";
  // Two consecutive terms cover January to June 2024, so five steps from May run past the last row
  // and give no result.
  std::ofstream(folder + "/terms.csv")
      << "BEGIN,END\n2024-01-01,2024-03-31\n2024-04-01,2024-06-30\n";
  struct Case {
    std::string arguments;
    std::string expected;
  };
  // FORTNIGHT is no built-in name, so it is looked up as a custom table, and the message depends
  // on whether INTERVALS is set. QTR.4 fails because a single quarter has only three months to
  // shift by. 2147483648 is one more than a signed 32-bit integer holds.
  const Case cases[] = {
      {"interval describe QTR.4", "status 2"},
      {"interval describe QTR0", "status 1"},
      {"interval describe ABCDEFGHIJKLMNOPQRSTUVW", "status 101"},
      {"interval describe MONTH1.2.3", "status 102"},
      {"interval describe FORTNIGHT", "no folder of interval tables is set"},
      {"--set INTERVALS=" + folder + " interval describe FORTNIGHT",
       "there is no interval table FORTNIGHT.csv"},
      {"--set INTERVALS=" + folder + " interval describe UNSORTED", "not in ascending order"},
      {"--set INTERVALS=" + folder + " interval increment TERMS 2024-05-01 5", "no result"},
      {"interval increment DAY 2024-01-01 2147483648", "beyond the largest step"},
      {"interval increment DAY 2024-01-01 -99999999999999999999", "beyond the largest step"},
      {"interval increment DAY 2024-01-01 1.5", "not a whole number"},
      {"interval increment DAY 2024-01-01 +-1", "not a whole number"},
      {"interval increment DAY 2024-01-01 ++1", "not a whole number"},
      {"interval increment DAY 1500-01-01 1", "outside the supported range"},
      {"interval increment DAY 2024-02-30 1", "not a calendar date"},
      {"interval increment DAY yesterday 1", "is not a date"},
      {"interval increment DAY 2024-01-01T10:00:00 1", "give a date, not the datetime"},
      {"interval increment YEAR 20000-06-01 1", "no result"},
      {"interval align MONTH 2024-01-31 X", "not one of B (beginning)"},
      {"interval infer 5 5", "at least one unit after"},
      {"interval infer 1e-5 2e-5", "at least one unit after"},  // numbers, not dates
      {"interval infer 1 2 --domain weeks", "not one of date, datetime or obs"},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark(c.arguments);
    EXPECT_EQ(result.exitCode, 1) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.arguments << "\n"
                                                                 << result.output;
  }
  // The custom table works once it is there.
  const RunResult ok =
      runTidemark("--set INTERVALS=" + folder + " interval increment terms 2024-02-01 1");
  // 2024-02-01 lies in the term that begins on 2024-01-01, so one step gives the next BEGIN.
  EXPECT_EQ(ok.exitCode, 0) << ok.output;
  EXPECT_EQ(ok.output, "2024-04-01\n");
  // Values of a table far outside the calendar are shown as the numbers they are.
  std::ofstream(folder + "/far.csv") << "BEGIN\n1e15\n2e15\n";
  // 0 lies before the first BEGIN, so one step forward lands on the first row, 1e15.
  const RunResult far = runTidemark("--set INTERVALS=" + folder + " interval increment far 0 1");
  EXPECT_EQ(far.exitCode, 0) << far.output;
  EXPECT_EQ(far.output, "1000000000000000\n");
  // The checks above are EXPECT and not ASSERT, so a failed one still lets the test reach this
  // removal.
  std::filesystem::remove_all(folder);
}

}  // namespace
