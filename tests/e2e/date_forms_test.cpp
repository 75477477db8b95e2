// `tidemark forecast` on data sets whose dates are written in forms other than YYYY-MM-DD: the
// readable forms forecast as the ISO dates do; forms that name no one day, or a date column
// that holds none, end the run with exit code 1 and a message naming the column and value.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "fit_fixture.h"

namespace {

using DateFormsTest = FitCommandTest;

// The airline data set with each YYYY-MM-DD date rewritten by `form` (given year and month).
std::string airlineWith(const std::function<std::string(int, int)>& form) {
  std::ifstream in(kExamples + "/data/airline.csv");
  std::ostringstream out;
  std::string line;
  std::getline(in, line);
  out << line << "\n";
  while (std::getline(in, line)) {
    const int year = std::stoi(line.substr(0, 4));
    const int month = std::stoi(line.substr(5, 2));
    out << form(year, month) << line.substr(10) << "\n";
  }
  return out.str();
}

std::string twoDigits(int value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text;
}

TEST_F(DateFormsTest, OtherReadableFormsForecastAsTheIsoDates) {
  const RunResult iso = runTidemark("forecast " + kExamples + "/data/airline.csv");
  ASSERT_EQ(iso.exitCode, 0) << iso.output;
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::pair<const char*, std::function<std::string(int, int)>> forms[] = {
      {"month", [](int y, int m) { return std::to_string(y) + "M" + twoDigits(m); }},
      {"name", [](int y, int m) { return kMonths[m - 1] + std::to_string(y); }},
      {"zulu",
       [](int y, int m) { return std::to_string(y) + "-" + twoDigits(m) + "-01T00:00:00Z"; }},
  };
  for (const auto& [name, form] : forms) {
    const RunResult run =
        runTidemark("forecast " + write(std::string(name) + ".csv", airlineWith(form)));
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output;
    if (std::string(name) != "zulu") {
      EXPECT_EQ(run.output, iso.output) << name;
    } else {
      // Datetimes: the same forecasts, with the dates shown with their time of day.
      EXPECT_NE(run.output.find("1961-01-01T00:00:00"), std::string::npos) << run.output;
    }
  }
}

TEST_F(DateFormsTest, DatesThatCannotBeReadEndTheRunNamingColumnAndValue) {
  const std::string usDates = write(
      "m.csv", airlineWith([](int y, int m) { return twoDigits(m) + "/01/" + std::to_string(y); }));
  const std::string shortYears = write("short.csv", airlineWith([](int y, int m) {
                                         return twoDigits(y % 100) + "-" + twoDigits(m) + "-01";
                                       }));
  const struct {
    std::string arguments;
    std::string says;
  } cases[] = {
      {"forecast " + usDates, "column date does not hold dates that can be read: \"01/01/1949\""},
      {"forecast " + usDates + " --date Date",
       "column date does not hold dates that can be read: \"01/01/1949\""},
      {"forecast " + shortYears, "column date does not hold dates that can be read: \"49-01-01\""},
      {"score " + kExamples + "/scores/airline_score.xml " + usDates + " --out " + path("s.csv"),
       "column date does not hold dates that can be read: \"01/01/1949\""},
      {"forecast " + kExamples + "/data/airline.csv --date passengers",
       "column passengers does not hold dates that can be read: \"112\""},
  };
  for (const auto& c : cases) {
    const RunResult run = runTidemark(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

}  // namespace
