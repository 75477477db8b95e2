// `tidemark forecast DATA` of many series without a selection list, as a user runs it: each
// series is diagnosed and forecast by itself on whichever worker takes it, so what the command
// prints and writes must not depend on the number of workers; and a long data set split with
// --by gives each group's series the forecasts it gets as a column of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"

namespace {

namespace fs = std::filesystem;

using ForecastManySeries = FitCommandTest;

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Uniform numbers on [0, 1) from a 64-bit linear congruential generator (Knuth's MMIX
// constants): the same series on every platform.
class Uniform {
 public:
  explicit Uniform(uint64_t seed) : state_(seed) {}
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }

 private:
  uint64_t state_;
};

// A monthly series like the airline passengers: a level growing by a trend of its own, a
// multiplicative season of the first harmonic and AR(1) noise in the logs.
std::vector<double> seasonalSeries(Uniform& u, int length) {
  const double level = std::exp(3.0 + 4.0 * u.next());
  const double growth = -0.002 + 0.014 * u.next();
  const double a = 0.5 * u.next() - 0.25, b = 0.5 * u.next() - 0.25;
  const double phi = 0.6 * u.next(), sd = 0.01 + 0.05 * u.next();
  std::vector<double> values;
  double e = 0.0;
  for (int t = 0; t < length; ++t) {
    const double w = 2.0 * M_PI * (t % 12) / 12.0;
    // The sum of four uniforms less 2, scaled to unit variance: near enough normal noise.
    const double z = (u.next() + u.next() + u.next() + u.next() - 2.0) * std::sqrt(3.0);
    e = phi * e + sd * z;
    values.push_back(
        std::round(1000.0 * level * std::exp(growth * t + a * std::cos(w) + b * std::sin(w) + e)) /
        1000.0);
  }
  return values;
}

std::string monthText(int month) {  // months from January 2000
  const int m = month % 12 + 1;
  return std::to_string(2000 + month / 12) + (m < 10 ? "-0" : "-") + std::to_string(m) + "-01";
}

std::string number(double v) {
  std::ostringstream text;
  text << v;
  return text.str();
}

TEST_F(ForecastManySeries, OutputIsTheSameForAnyNumberOfWorkers) {
  // 30 series as the columns of one data set; s07 ends two years early (missing values after)
  // and s19 has a gap, so the series differ in length and take the workers different times.
  constexpr int kSeries = 30, kLength = 72;
  Uniform u(71);
  std::vector<std::vector<double>> columns;
  for (int s = 0; s < kSeries; ++s) columns.push_back(seasonalSeries(u, kLength));
  std::ostringstream data;
  data << "date";
  for (int s = 0; s < kSeries; ++s) data << (s < 9 ? ",s0" : ",s") << s + 1;
  data << "\n";
  for (int t = 0; t < kLength; ++t) {
    data << monthText(t);
    for (int s = 0; s < kSeries; ++s) {
      const bool missing = (s == 6 && t >= kLength - 24) || (s == 18 && t >= 30 && t < 33);
      data << "," << (missing ? "" : number(columns[s][t]));
    }
    data << "\n";
  }
  const std::string file = write("many.csv", data.str());
  std::map<std::string, std::string> printed;
  for (const std::string threads : {"1", "8", "15"}) {
    fs::create_directories(path("tables" + threads));  // no note that it was made
    const RunResult r = runTidemark(
        "forecast " + file + " --quiet --threads " + threads + " --out " +
        path("out" + threads + ".csv") + " --outest " + path("est" + threads + ".csv") +
        " --outstat " + path("stat" + threads + ".csv") + " --tables " + path("tables" + threads));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    printed[threads] = r.output;
  }
  // The series in the data set's order, each once.
  size_t at = 0;
  for (int s = 1; s <= kSeries; ++s) {
    const std::string head =
        std::string(s < 10 ? "Series s0" : "Series s") + std::to_string(s) + "\n";
    const size_t found = printed["1"].find(head, at);
    ASSERT_NE(found, std::string::npos) << head;
    at = found + head.size();
  }
  for (const std::string threads : {"8", "15"}) {
    EXPECT_EQ(printed[threads], printed["1"]) << threads << " threads";
    for (const char* file : {"out", "est", "stat"}) {
      const std::string one = slurp(path(std::string(file) + "1.csv"));
      EXPECT_FALSE(one.empty()) << file;
      EXPECT_EQ(slurp(path(file + threads + ".csv")), one) << file << ", " << threads;
    }
    for (const auto& entry : fs::directory_iterator(path("tables1"))) {
      const fs::path name = entry.path().filename();
      // The sessions' timings are measured, not computed: only their rows must be there.
      if (name == "OUTTIME.csv") continue;
      EXPECT_EQ(slurp(path("tables" + threads) + "/" + name.string()), slurp(entry.path().string()))
          << name << ", " << threads;
    }
  }
  EXPECT_TRUE(fs::exists(path("tables15/OUTTIME.csv")));
}

TEST_F(ForecastManySeries, ByGroupsAreForecastAsTheirOwnColumns) {
  // Six stores of a long data set with two variables each (sales and units), the stores
  // starting in different months and running for different lengths; the rows of each store
  // lie together. `--by store` must give each store's series the forecasts the store's own
  // columns get in a data set of their own (named as --by names them, STORE_VARIABLE).
  constexpr int kStores = 6;
  Uniform u(65);
  std::ostringstream whole;
  whole << "store,date,sales,units\n";
  std::vector<std::string> labels;
  for (int g = 0; g < kStores; ++g) {
    const std::string label = "st" + std::to_string(g + 1);
    labels.push_back(label);
    const int start = 3 * g, length = 60 + 12 * (g % 3);
    const std::vector<double> sales = seasonalSeries(u, length);
    const std::vector<double> units = seasonalSeries(u, length);
    std::ostringstream own;
    own << "date," << label << "_sales," << label << "_units\n";
    for (int t = 0; t < length; ++t) {
      const std::string row =
          monthText(start + t) + "," + number(sales[t]) + "," + number(units[t]) + "\n";
      whole << label << "," << row;
      own << row;
    }
    write(label + ".csv", own.str());
  }
  const RunResult by =
      runTidemark("forecast " + write("long.csv", whole.str()) + " --by store --quiet --out " +
                  path("by.csv") + " --outest " + path("by_est.csv"));
  ASSERT_EQ(by.exitCode, 0) << by.output;
  EXPECT_EQ(by.output.find("--select"), std::string::npos) << by.output;
  // The rows of each series in the file of the long data set, by _NAME_ (the first cell).
  const auto rowsByName = [](const std::string& file) {
    std::map<std::string, std::string> rows;
    std::istringstream in(slurp(file));
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) rows[line.substr(0, line.find(','))] += line + "\n";
    return rows;
  };
  const auto forecasts = rowsByName(path("by.csv"));
  const auto estimates = rowsByName(path("by_est.csv"));
  ASSERT_EQ(forecasts.size(), 2u * kStores);
  for (const std::string& label : labels) {
    const RunResult own =
        runTidemark("forecast " + path(label + ".csv") + " --quiet --out " +
                    path(label + "_out.csv") + " --outest " + path(label + "_est.csv"));
    ASSERT_EQ(own.exitCode, 0) << own.output;
    EXPECT_NE(by.output.find("Series " + label + "_units\n"), std::string::npos);
    const auto ownForecasts = rowsByName(path(label + "_out.csv"));
    const auto ownEstimates = rowsByName(path(label + "_est.csv"));
    for (const std::string variable : {"_sales", "_units"}) {
      const std::string name = label + variable;
      ASSERT_TRUE(ownForecasts.count(name) == 1 && forecasts.count(name) == 1) << name;
      EXPECT_EQ(forecasts.at(name), ownForecasts.at(name)) << name;
      EXPECT_EQ(estimates.at(name), ownEstimates.at(name)) << name;
    }
  }
}

}  // namespace
