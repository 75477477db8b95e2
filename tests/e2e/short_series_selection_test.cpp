// The automatic forecast of short annual series chooses among the diagnosed candidates by a
// statistic in the data's own units (the RMSE over a holdout, in-sample without one), so that
// multiplying the data by a constant changes no choice and scales every forecast by it. A
// criterion in logarithms counted over different observations per family (an AIC of n_f values
// for family f changes by n_f log c^2 under a rescaling) would fail this.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"

namespace {

using ShortSeriesSelectionTest = FitCommandTest;

struct Candidate {
  double criterion = 0.0;
  bool selected = false;
};

// The rows of the "Model selection" table the command prints: candidate, criterion, selected.
std::map<std::string, Candidate> selectionTable(const std::string& output) {
  std::map<std::string, Candidate> table;
  std::istringstream in(output);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("Model selection", 0) == 0) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (line.empty() && !table.empty()) break;
    std::istringstream cells(line);
    std::vector<std::string> words;
    for (std::string w; cells >> w;) words.push_back(w);
    if (words.size() < 3 || words[0].rfind("y_", 0) != 0) continue;
    table[words[0]] = Candidate{std::stod(words[words.size() - 2]), words.back() == "YES"};
  }
  return table;
}

struct Series {
  const char* name;
  int firstYear;
  int step;  // years between the values
  std::vector<double> values;
  int lead;
};

// Public annual series (as bench/holdout_rule_series.R takes them from R): the US GNP of
// 1968-1979 (AER's USInvest; 12 values: no holdout is left, the candidates are compared
// in-sample) and the US census population of 1790-1940 (datasets' uspop; 16 decennial values: a
// holdout of 4).
const Series kSeries[] = {
    {"gnp",
     1968,
     1,
     {873.4, 944.0, 992.7, 1077.6, 1185.9, 1326.4, 1434.2, 1549.2, 1718.0, 1918.3, 2163.9, 2417.8},
     3},
    {"uspop",
     1790,
     10,
     {3.93, 5.31, 7.24, 9.64, 12.9, 17.1, 23.2, 31.4, 39.8, 50.2, 62.9, 76.0, 92.0, 105.7, 122.8,
      131.7},
     3},
};

TEST_F(ShortSeriesSelectionTest, RescalingTheDataChangesNoChoiceAndScalesTheForecasts) {
  for (const Series& s : kSeries) {
    std::string chosen;
    std::vector<double> forecasts;
    for (const double scale : {1.0, 1e-3, 1e3}) {
      std::ostringstream csv;
      csv.precision(17);
      csv << "date,y\n";
      for (size_t i = 0; i < s.values.size(); ++i)
        csv << s.firstYear + s.step * static_cast<int>(i) << "-01-01," << s.values[i] * scale
            << "\n";
      const std::string tag = std::string(s.name) + "_" + std::to_string(scale);
      const std::string data = write(tag + ".csv", csv.str());
      const std::string out = path(tag + "_forecast.csv");
      const RunResult run = runTidemark("forecast " + data + " --lead " + std::to_string(s.lead) +
                                        " --threads 1 --quiet --out " + out);
      ASSERT_EQ(run.exitCode, 0) << s.name << " x" << scale << ": " << run.output;
      const std::map<std::string, Candidate> table = selectionTable(run.output);
      ASSERT_GE(table.size(), 2u) << s.name << ": " << run.output;
      std::string selected;
      for (const auto& [model, c] : table)
        if (c.selected) selected = model;
      const host::DataSet rows = read(out);
      const host::DataColumn* column = rows.find("PREDICT");
      ASSERT_NE(column, nullptr);
      const std::vector<double>* predicted = &column->values;
      ASSERT_EQ(predicted->size(), s.values.size() + s.lead);
      std::vector<double> ahead(predicted->end() - s.lead, predicted->end());
      if (scale == 1.0) {
        chosen = selected;
        forecasts = ahead;
        continue;
      }
      EXPECT_EQ(selected, chosen) << s.name << " x" << scale;
      for (int k = 0; k < s.lead; ++k)
        EXPECT_NEAR(ahead[k] / scale, forecasts[k], 1e-7 * std::fabs(forecasts[k]))
            << s.name << " x" << scale << ", lead " << k + 1;
    }
  }
}

}  // namespace
