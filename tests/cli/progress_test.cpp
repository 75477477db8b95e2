// The progress line: its text for many series and for one, that it stays off a stream that is
// not a terminal and under --quiet, and that it is rewritten in place and erased at the end.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using cli::Progress;
using cli::ProgressDisplay;
using cli::ProgressSettings;
using cli::ProgressState;

TEST(ProgressLineTest, ManySeriesShowDoneTotalAndRateOneSeriesItsPhase) {
  struct Case {
    ProgressState state;
    std::string line;
  };
  const Case cases[] = {
      {{"forecast", 1000, 12, "", 4.0}, "forecast: 12 of 1000 series done, 3 a second, 4 s"},
      {{"forecast", 1000, 0, "", 2.5}, "forecast: 0 of 1000 series done, 2 s"},
      {{"diagnose", 40, 35, "", 2.0}, "diagnose: 35 of 40 series done, 18 a second, 2 s"},
      {{"forecast", 3, 1, "b: diagnosis", 3.2},
       "forecast: 1 of 3 series done, 0.31 a second; b: diagnosis, 3 s"},
      {{"forecast", 1, 0, "y: model selection", 75.9}, "forecast: y: model selection, 75 s"},
      {{"fit", 1, 0, "", 2.0}, "fit: working, 2 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::progressLine(c.state), c.line);
}

// The carriage returns written to the file so far, read through its descriptor so that the
// stream's own position is left alone.
long refreshesSoFar(std::FILE* file) {
  char buffer[4096];
  long returns = 0;
  off_t offset = 0;
  for (ssize_t n; (n = pread(fileno(file), buffer, sizeof buffer, offset)) > 0; offset += n)
    returns += std::count(buffer, buffer + n, '\r');
  return returns;
}

// What a reporter wrote to a file by the time it went away. It lives 60 ms and, on a loaded
// machine, as long as it takes the ticker to draw `refreshes` lines (at most 10 s).
std::string written(ProgressDisplay display, bool pauseAtEnd, long refreshes = 0) {
  std::FILE* file = std::tmpfile();
  {
    ProgressSettings settings{"fit", display, file, std::chrono::milliseconds(0),
                              std::chrono::milliseconds(5)};
    Progress progress(settings);
    progress.setTotal(1);
    progress.phase("y: fit");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    for (int wait = 0; wait < 1000 && refreshesSoFar(file) < refreshes; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pauseAtEnd) {
      progress.pause();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  std::string text;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(ProgressTest, ShownOnlyOnATerminalAndNeverWhenQuiet) {
  // A temporary file is no terminal: the automatic display keeps off it.
  EXPECT_EQ(written(ProgressDisplay::kAuto, false), "");
  EXPECT_EQ(written(ProgressDisplay::kQuiet, false), "");
  // The ticker may draw once before the phase is named ("fit: working"); every later refresh
  // names it.
  const std::string shown = written(ProgressDisplay::kAlways, false, 2);
  EXPECT_EQ(shown.rfind("\rfit: ", 0), 0u) << shown;
  EXPECT_NE(shown.find("\rfit: y: fit, 0 s"), std::string::npos) << shown;
}

TEST(ProgressTest, TheLineIsRewrittenInPlaceAndErasedAtTheEnd) {
  for (const bool pauseAtEnd : {false, true}) {
    const std::string shown = written(ProgressDisplay::kAlways, pauseAtEnd, 4);
    // Several refreshes, each from the start of the line, and no new line ever.
    EXPECT_GT(std::count(shown.begin(), shown.end(), '\r'), 3) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    // The end blanks the line and returns to its start; nothing is drawn after a pause.
    const std::string blank =
        "\r" + std::string(std::string("fit: y: fit, 0 s").size(), ' ') + "\r";
    ASSERT_GE(shown.size(), blank.size());
    EXPECT_EQ(shown.substr(shown.size() - blank.size()), blank) << shown;
  }
}

}  // namespace
