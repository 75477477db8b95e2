// `tidemark fit` with intermittent demand specifications: Croston's method of the spare-parts
// example (the chosen method, both components' weights, per-period forecasts with limits and the
// --out data set), the engine's built-in IDMBEST spec, and bad input that ends in one sentence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

// Each test runs the command through runTidemark and judges it by its exit code, its printed text
// and, for the Croston example, the CSV files read back from the test's folder. The class adds
// nothing to FitCommandTest but a suite name of its own; path, write and read are inherited. Where
// a run should succeed, its exit code is asserted first, so a failed run stops the test before its
// output is examined.
class FitIdmTest : public FitCommandTest {};

TEST_F(FitIdmTest, CrostonExampleOnSpareParts) {
  const RunResult result = runTidemark("fit " + kExamples + "/specs/spare_parts_croston.xml " +
                                       kExamples + "/data/spare_parts.csv --lead 6 --out " +
                                       path("out.csv") + " --outest " + path("est.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Croston's method"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Forecasts of demand"), std::string::npos) << result.output;
  const host::DataSet estimates = read(path("est.csv"));
  // Fatal on a mismatch, because the lines below index rows 0 and 1 directly.
  ASSERT_EQ(estimates.rowCount, 2);
  EXPECT_EQ(estimates.find("Component")->texts[0], "INTERVAL");
  EXPECT_EQ(estimates.find("Component")->texts[1], "SIZE");
  for (int64_t r = 0; r < 2; ++r) {
    const double w = estimates.find("Estimate")->values[r];
    EXPECT_GE(w, 0.01);  // within the spec's bounds
    EXPECT_LE(w, 0.5);
  }
  const host::DataSet out = read(path("out.csv"));
  // Rows 0 to 179 hold the data and rows 180 to 185 leads 1 to 6, which the loops below rely on.
  ASSERT_EQ(out.rowCount, 186);  // 180 months and 6 forecasts
  // These references point into the columns of out, so out has to outlive them.
  const std::vector<double>& predicted = out.find("PREDICT")->values;
  const std::vector<double>& lower = out.find("LOWER")->values;
  const std::vector<double>& upper = out.find("UPPER")->values;
  const std::vector<double>& actual = out.find("ACTUAL")->values;
  const std::vector<double>& error = out.find("ERROR")->values;
  for (int64_t row = 180; row < 186; ++row) {
    EXPECT_DOUBLE_EQ(predicted[row], predicted[180]);  // one rate per period beyond the data
    EXPECT_GT(predicted[row], 0.0);
    EXPECT_LT(lower[row], predicted[row]);
    EXPECT_GT(upper[row], predicted[row]);
    EXPECT_TRUE(rtIsMissing(actual[row]));
  }
  // Row 0 is not compared, and rows without a prediction are passed over.
  for (int64_t row = 1; row < 180; ++row) {
    if (!rtIsMissing(predicted[row])) {
      EXPECT_NEAR(error[row], actual[row] - predicted[row], 1e-12);
    }
  }
}

TEST_F(FitIdmTest, BuiltInSpecificationNamesTheChosenMethod) {
  const RunResult result =
      runTidemark("fit - " + kExamples + "/data/spare_parts.csv --engine idm --lead 3");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // Either method's name will do, so the test does not depend on which one the selection prefers.
  const bool named = result.output.find("Croston's method") != std::string::npos ||
                     result.output.find("average demand (ADEM)") != std::string::npos;
  EXPECT_TRUE(named) << result.output;
}

TEST_F(FitIdmTest, BadInputEndsInOneSentence) {
  std::string zeros = "date,demand\n";
  // The month is padded to two digits: m = 9 gives 2000-09 and m = 10 gives 2000-10.
  for (int m = 1; m <= 12; ++m)
    zeros += "2000-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + ",0\n";
  const std::string zeroData = write("zeros.csv", zeros);
  const std::string esm =
      write("esm.xml", R"(<ESMSpec><ESMSpecTable modelCode="SIMPLE"/></ESMSpec>)");
  struct Case {
    std::string arguments;
    std::string says;
  };
  // Both cases read the same all-zero data and expect exit status 1, so only the message tells a
  // refused specification from unusable data.
  const Case cases[] = {
      {"fit - " + zeroData + " --engine idm", "no value differs from the base"},
      {"fit " + esm + " " + zeroData + " --engine idm", "does not take"},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark(c.arguments);
    EXPECT_EQ(result.exitCode, 1) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << c.arguments << "\n"
                                                             << result.output;
  }
}

}  // namespace
