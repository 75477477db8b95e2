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
};

std::string readText(const std::string& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DiagnoseUcmUnitsTest : public FitCommandTest {
 protected:
  void expectSameUcmSpecAtEveryScale(const Series& s);
};

void DiagnoseUcmUnitsTest::expectSameUcmSpecAtEveryScale(const Series& s) {
  std::string plain;
  for (const double scale : {1.0, 1e3, 1e-3}) {
    std::ostringstream csv;
    csv.precision(17);
    csv << "date,y\n";
    for (size_t i = 0; i < s.values.size(); ++i)
      csv << s.firstYear + s.step * static_cast<int>(i) << "-01-01," << s.values[i] * scale << "\n";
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

}  // namespace
