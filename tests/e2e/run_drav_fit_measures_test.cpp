// The fit summary and goodness-of-fit measures of discrete models whose observations carry a
// frequency or a weight: a row with frequency f counts f times in the null model, in N and in
// the information criteria, and a weighted model's null model weighs its levels as the
// likelihood weighs the observations.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravFitMeasuresTest : public FitCommandTest {
 protected:
  RunResult runModel(const std::string& libname, const std::string& data,
                     const std::string& statements) {
    return runTidemark("run " +
                       write("p.tm", "libname ex '" + libname + "';\nproc drav data=ex." + data +
                                         " method=nra;\n" + statements +
                                         "  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
  }
};

// The rows of the listed Goodness-of-Fit table in order, and the value column of each.
const char* const kMeasures[] = {"Likelihood Ratio (R)", "Upper Bound of R (U)", "Aldrich-Nelson",
                                 "Cragg-Uhler 1",        "Cragg-Uhler 2",        "Estrella",
                                 "Adjusted Estrella",    "McFadden's LRI",       "Veall-Zimmermann",
                                 "McKelvey-Zavoina"};

std::vector<double> listedMeasures(const std::string& output) {
  std::vector<double> values;
  for (const char* measure : kMeasures) {
    const std::string cell = listedCell(output, "Goodness-of-Fit", measure, "Value");
    values.push_back(cell.empty() || cell == "." ? NAN : std::stod(cell));
  }
  return values;
}

// Every measure, the log likelihood and the Schwarz criterion against R
// (run_drav_fit_measures_reference.R: MASS::polr and glm with weights=). Before the counts
// counted, the ordered probit with FREQ listed R = -1333.67 and McFadden's LRI -5.19.
TEST_F(RunDravFitMeasuresTest, FrequencyAndWeightCountInEveryMeasure) {
  struct Case {
    const char* name;
    const char* statements;
    double logLikelihood, schwarz;
    double measures[10];
  } const cases[] = {
      {"ordered FREQ",
       "  freq count;\n  model rating = religiousness yearsmarried male / discrete;\n",
       -795.435784988,
       1635.66173452,
       {44.2036643795, 1635.07523436, 0.0685111799885, 0.0709104866744, 0.0759079494706,
        0.0718507056254, 0.049460582605, 0.0270346363585, 0.0936936415095, 0.0822265772488}},
      {"ordered WEIGHT",
       "  weight count;\n  model rating = religiousness yearsmarried male / discrete;\n",
       -252.792404214,
       542.350722425,
       {14.0480863502, 519.632894779, 0.0685111799885, 0.0709104866744, 0.0759079494707,
        0.0718507056255, 0.000251740953561, 0.0270346363585, 0.0936936415095, 0.082226603052}},
      // The weights as given: the null model's levels weigh as much as the likelihood's rows.
      {"ordered WEIGHT NONORMALIZE",
       "  weight count / nonormalize;\n  model rating = religiousness yearsmarried male / "
       "discrete;\n",
       -795.435784988,
       1627.63748397,
       {44.2036643795, 1635.07523436, 0.187937821871, 0.20660398833, 0.206643561341, 0.209127647928,
        0.147526507242, 0.0270346363585, 0.209891627557, 0.219916941388}},
      {"probit FREQ",
       "  freq count;\n  model happy = religiousness yearsmarried male / discrete;\n",
       -354.471587293,
       734.537554323,
       {16.1105228313, 725.053697417, 0.0261063816533, 0.02645009733, 0.0377464401399,
        0.0267443570708, 0.0134794203028, 0.0222197650859, 0.0477460690716, 0.0459329173764}},
      {"logit FREQ",
       "  freq count;\n  model happy = religiousness yearsmarried male / discrete(d=logit);\n",
       -354.510821508,
       734.616022753,
       {16.0320544012, 725.053697417, 0.02598253087, 0.0263229793272, 0.0375650324111,
        0.0266143966441, 0.0133491585302, 0.0221115407843, 0.0475195578633, 0.116955331074}},
  };
  for (const Case& c : cases) {
    const RunResult result = runModel(kExamples + "/data", "affairs_rating_counts", c.statements);
    ASSERT_EQ(result.exitCode, 0) << c.name << "\n" << result.output;
    EXPECT_NEAR(listedLogLikelihood(result.output), c.logLikelihood, 1e-8 * -c.logLikelihood)
        << c.name;
    EXPECT_NEAR(cellValue(listedRow(result.output, "Model Fit Summary", "Schwarz"), 2), c.schwarz,
                1e-8 * c.schwarz)
        << c.name;
    const std::vector<double> listed = listedMeasures(result.output);
    for (size_t k = 0; k < 10; ++k)
      EXPECT_NEAR(listed[k], c.measures[k], 1e-6 * c.measures[k])
          << c.name << ": " << kMeasures[k] << "\n"
          << result.output;
  }
}

// The collapsed data with FREQ and the same data with every row repeated its frequency times
// are one sample: the two runs list the same fit summary and measures.
TEST_F(RunDravFitMeasuresTest, FrequenciesListWhatTheRepeatedRowsList) {
  std::ifstream in(kExamples + "/data/affairs_rating_counts.csv");
  std::string line;
  std::getline(in, line);
  std::string expanded = line.substr(0, line.rfind(',')) + "\n";
  while (std::getline(in, line)) {
    const size_t comma = line.rfind(',');
    for (int k = std::stoi(line.substr(comma + 1)); k > 0; --k)
      expanded += line.substr(0, comma) + "\n";
  }
  write("expanded.csv", expanded);
  const char* const model = "  model rating = religiousness yearsmarried male / discrete;\n";
  const RunResult counted = runModel(kExamples + "/data", "affairs_rating_counts",
                                     std::string("  freq count;\n") + model);
  const RunResult repeated = runModel(folder_.string(), "expanded", model);
  ASSERT_EQ(counted.exitCode, 0) << counted.output;
  ASSERT_EQ(repeated.exitCode, 0) << repeated.output;
  EXPECT_NE(repeated.output.find("Number of Observations          601"), std::string::npos)
      << repeated.output;
  EXPECT_NEAR(listedLogLikelihood(counted.output), listedLogLikelihood(repeated.output), 1e-9);
  for (const char* row : {"AIC", "Schwarz"}) {
    const auto at = std::string(row) == "AIC" ? 1 : 2;
    EXPECT_NEAR(cellValue(listedRow(counted.output, "Model Fit Summary", row), at),
                cellValue(listedRow(repeated.output, "Model Fit Summary", row), at), 1e-7)
        << row;
  }
  const std::vector<double> a = listedMeasures(counted.output), b = listedMeasures(repeated.output);
  for (size_t k = 0; k < 10; ++k)
    EXPECT_NEAR(a[k], b[k], 1e-9 * (1 + std::fabs(b[k]))) << kMeasures[k] << "\n" << counted.output;
}

}  // namespace
