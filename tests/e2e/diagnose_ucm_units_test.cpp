// The UCM family of the diagnosis chooses its components whatever the data's units: the
// specification it writes for c * y is the one it writes for y (the same components, and the
// same variances fixed at zero; every other variance is left to the fit, so there is no number
// to scale). Short series are where this breaks: a template of many parameters on a dozen values
// drives variances to the engine's absolute limits, where the component tests decide by the
// units. bench/diagnosis_units_check.py measures the same over a collection of short series.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"

namespace {

struct Series {
  const char* name;
  int firstYear;
  int step;  // years between the values
  std::vector<double> values;
  std::vector<std::string> dates = {};  // when given, the dates of the values
};

std::string readText(const std::string& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DiagnoseUcmUnitsTest : public FitCommandTest {
 protected:
  // The UCMSpec written for the data as they are goes to *plain when given.
  void expectSameUcmSpecAtEveryScale(const Series& s, std::string* plain = nullptr);
};

void DiagnoseUcmUnitsTest::expectSameUcmSpecAtEveryScale(const Series& s, std::string* plainOut) {
  std::string plain;
  for (const double scale : {1.0, 1e3, 1e-3}) {
    std::ostringstream csv;
    csv.precision(17);
    csv << "date,y\n";
    for (size_t i = 0; i < s.values.size(); ++i) {
      if (s.dates.empty())
        csv << s.firstYear + s.step * static_cast<int>(i) << "-01-01";
      else
        csv << s.dates[i];
      csv << "," << s.values[i] * scale << "\n";
    }
    const std::string tag = std::string(s.name) + "_" + std::to_string(scale);
    const std::string data = write(tag + ".csv", csv.str());
    const std::string specs = path(tag + "_specs");
    const RunResult run =
        runTidemark("diagnose " + data + " --specs " + specs + " --threads 1 --quiet");
    ASSERT_EQ(run.exitCode, 0) << s.name << " x" << scale << ": " << run.output;
    const std::string spec = readText(specs + "/y_ucm.xml");
    ASSERT_NE(spec.find("<UCMSpec"), std::string::npos) << s.name << " x" << scale;
    if (scale == 1.0)
      plain = spec;
    else
      EXPECT_EQ(spec, plain) << s.name << " x" << scale;
  }
  if (plainOut != nullptr) *plainOut = plain;
}

// Klein's capital stock 1926-1937 (12 annual values; R's AER::KleinI as
// bench/holdout_rule_series.R takes it): before the choice worked in the series' own units it
// kept LEVEL + ERROR at x1 and x0.001 (the level fixed at zero at x0.001) and ERROR alone at
// x1000.
TEST_F(DiagnoseUcmUnitsTest, KleinCapitalKeepsTheSameComponentsInOtherUnits) {
  expectSameUcmSpecAtEveryScale(
      {"klein_capital",
       1926,
       1,
       {197.8, 203.4, 207.6, 210.6, 215.7, 216.7, 213.3, 207.1, 202.0, 199.0, 197.7, 199.8}});
}

// The US census population 1790-1940 (16 decennial values, datasets' uspop), chosen in logs:
// the logarithm removes the units but not the shift log c, and the template's search on 16
// values ended elsewhere for the inputs' last bits (LEVEL at x1, TREND + ERROR at x1000).
TEST_F(DiagnoseUcmUnitsTest, UspopKeepsTheSameComponentsInOtherUnits) {
  expectSameUcmSpecAtEveryScale({"uspop",
                                 1790,
                                 10,
                                 {3.93, 5.31, 7.24, 9.64, 12.9, 17.1, 23.2, 31.4, 39.8, 50.2, 62.9,
                                  76.0, 92.0, 105.7, 122.8, 131.7}});
}

// The front-seat casualties of the UK seat-belt data (192 monthly values, R's Seatbelts): a
// strong, fixed seasonal pattern whose variance the template estimates at 1e-30 of the largest
// and whose final state's test gives p = 1.5e-61. Whether the standard error of a variance on
// its zero bound can be had depends on the data's last digits (with the values rounded to 40
// bits it could not, and the season was dropped as untestable); on its bound the variance is
// not significant and the season stays with its variance fixed at zero.
TEST_F(DiagnoseUcmUnitsTest, SeatbeltFrontSeatsKeepTheirSeasonInEveryUnit) {
  std::ifstream in(kExamples + "/data/seatbelts.csv");
  Series s{"seatbelts_front", 0, 0, {}};
  std::string line;
  std::getline(in, line);  // date,front,rear,logfront,logrear,law
  while (std::getline(in, line)) {
    const size_t first = line.find(',');
    const size_t second = line.find(',', first + 1);
    s.dates.push_back(line.substr(0, first));
    s.values.push_back(std::stod(line.substr(first + 1, second - first - 1)));
  }
  ASSERT_EQ(s.values.size(), 192u);
  std::string plain;
  expectSameUcmSpecAtEveryScale(s, &plain);
  EXPECT_NE(plain.find("<Season"), std::string::npos) << plain;
}

}  // namespace
