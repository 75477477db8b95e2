// A series of more than 100,000 observations is identified on its most recent 50,000 and its
// chosen models are estimated on all of it: the diagnosis of the long series chooses what the
// diagnosis of a file holding only those 50,000 rows chooses, and the forecast's fit counts
// every observation. The verbs take --quiet, and no progress line reaches a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "fit_fixture.h"

namespace {

using LongSeriesTest = FitCommandTest;

// A random walk (steps of sd 0.1) about 100 plus noise of sd 1, from a fixed linear congruential
// generator (Box-Muller normals), as CSV rows from `from` to `to` (the header first). With
// `multiplicative`, exp(4 + a walk of steps of sd 0.05 + noise of sd 0.2) instead, whose first
// value is set to zero.
std::string randomWalkCsv(int64_t length, int64_t from, int64_t to, bool multiplicative = false) {
  uint64_t state = 12345;
  auto uniform = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  };
  auto normal = [&uniform] {
    const double u = uniform(), v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  };
  std::string text = "y\n";
  double level = 100.0;
  for (int64_t t = 0; t < length; ++t) {
    double y = 0.0;
    if (multiplicative) {
      level += 0.05 * normal();
      y = t == 0 ? 0.0 : std::exp(level - 96.0 + 0.2 * normal());
    } else {
      level += 0.1 * normal();
      y = level + normal();
    }
    if (t >= from && t < to) text += std::to_string(y) + "\n";
  }
  return text;
}

// The lines of the table that starts at `title`, up to the next blank line after its header.
std::string tableText(const std::string& output, const std::string& title) {
  const size_t at = output.find("\n" + title + "\n");
  if (at == std::string::npos) return {};
  const size_t end = output.find("\n\n", at + title.size() + 3);
  return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(LongSeriesTest, IdentifiedOnTheLastFiftyThousandEstimatedOnAll) {
  constexpr int64_t kLength = 100001;
  const std::string whole = write("long.csv", randomWalkCsv(kLength, 0, kLength));
  const std::string last = write("last.csv", randomWalkCsv(kLength, kLength - 50000, kLength));

  const RunResult longRun = runTidemark("diagnose " + whole + " --threads 2");
  ASSERT_EQ(longRun.exitCode, 0) << longRun.output;
  EXPECT_NE(longRun.output.find("NOTE: y has 100001 observations: its models are identified on "
                                "the most recent 50000."),
            std::string::npos)
      << longRun.output;
  const RunResult lastRun = runTidemark("diagnose " + last + " --threads 2 --quiet");
  ASSERT_EQ(lastRun.exitCode, 0) << lastRun.output;
  EXPECT_EQ(lastRun.output.find("NOTE:"), std::string::npos);
  // The same observations, the same tests: every decision and statistic alike.
  for (const char* table : {"Summary", "Chosen models", "ARIMASpec", "UCMSpec", "ESMSpec"}) {
    const std::string chosen = tableText(longRun.output, table);
    EXPECT_FALSE(chosen.empty()) << table << "\n" << longRun.output;
    EXPECT_EQ(chosen, tableText(lastRun.output, table)) << table;
  }

  // The forecast fits the chosen model to every observation (a difference takes one).
  const RunResult forecast = runTidemark("forecast " + whole + " --threads 2 --quiet");
  ASSERT_EQ(forecast.exitCode, 0) << forecast.output;
  EXPECT_NE(forecast.output.find("identified on the most recent 50000 and estimated on all"),
            std::string::npos)
      << forecast.output;
  const size_t nobs = forecast.output.find("\nNOBS ");
  ASSERT_NE(nobs, std::string::npos) << forecast.output;
  EXPECT_GE(std::stod(forecast.output.substr(nobs + 6)), static_cast<double>(kLength - 1));
  // Standard error is a file here, not a terminal: no progress line, quiet or not.
  for (const RunResult* run : {&longRun, &lastRun, &forecast})
    EXPECT_EQ(run->output.find('\r'), std::string::npos);
}

// The log transform that the most recent span alone calls for cannot be fitted to a series with
// a zero in it: the long series' models keep no transform, and its forecast is made.
TEST_F(LongSeriesTest, NoLogTransformIsChosenForASeriesWithAZero) {
  constexpr int64_t kLength = 100001;
  const std::string whole = write("long.csv", randomWalkCsv(kLength, 0, kLength, true));
  const std::string last =
      write("last.csv", randomWalkCsv(kLength, kLength - 50000, kLength, true));
  const RunResult lastRun = runTidemark("diagnose " + last + " --threads 2");
  ASSERT_EQ(lastRun.exitCode, 0) << lastRun.output;
  EXPECT_NE(tableText(lastRun.output, "Transform").find("LOG"), std::string::npos)
      << lastRun.output;
  const RunResult longRun = runTidemark("diagnose " + whole + " --threads 2");
  ASSERT_EQ(longRun.exitCode, 0) << longRun.output;
  EXPECT_EQ(longRun.output.find("LOG"), std::string::npos) << longRun.output;
  const RunResult forecast = runTidemark("forecast " + whole + " --threads 2");
  EXPECT_EQ(forecast.exitCode, 0) << forecast.output;
}

TEST_F(LongSeriesTest, EveryLongRunningVerbTakesQuiet) {
  const std::string data = write("short.csv", randomWalkCsv(200, 0, 200));
  for (const std::string& arguments :
       {"fit - " + data + " --engine esm --quiet", "diagnose " + data + " --quiet",
        "forecast " + data + " --quiet"}) {
    const RunResult run = runTidemark(arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments << "\n" << run.output;
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << arguments;
  }
}

}  // namespace
