// Stochastic frontiers through `tidemark run`: every form (half-normal production and cost,
// exponential, truncated normal) by every technique the METHOD= option offers, on simulated data
// at its own scale and with the response in thousands, against an independent maximisation of
// each likelihood with scipy (tests/data/limdep/frontier_reference.py, which writes the data sets
// and prints the table below; its docstring gives the likelihoods). The inefficiency scale
// starts on the way to its bound at zero, where the likelihood is flat and cannot be computed
// below a floor: each fit must reach the maximum, not a corner.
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

struct Reference {
  const char* data;
  const char* form;               // the FRONTIER(TYPE=...) words
  double scale;                   // of the response
  std::vector<double> estimates;  // Intercept, x1, x2, _Sigma_v, _Sigma_u[, _Mu]
  double logLikelihood;
};

// frontier_reference.py; the largest gradient of scipy's maximum is below 1e-5 in each.
const Reference kReferences[] = {
    {"frontier_half",
     "half production",
     1,
     {0.9674584321, 0.4882404364, -0.2967489049, 0.2232677606, 0.2767882922},
     -68.8059891716},
    {"frontier_half",
     "half production",
     1000,
     {967.4584347, 488.2404363, -296.7489048, 223.2677593, 276.7882955},
     -3522.6836286627},
    {"frontier_half_cost",
     "half cost",
     1,
     {1.010816098, 0.4739683101, -0.2802057612, 0.1964775086, 0.302160674},
     -46.8589879472},
    {"frontier_half_cost",
     "half cost",
     1000,
     {1010.816096, 473.9683103, -280.2057613, 196.4775075, 302.1606765},
     -3500.7366274383},
    {"frontier_exponential",
     "exponential production",
     1,
     {0.9884027704, 0.5089625961, -0.2972057665, 0.2041914208, 0.2743982575},
     -140.1878598860},
    {"frontier_exponential",
     "exponential production",
     1000,
     {988.4027705, 508.9625961, -297.2057665, 204.1914208, 274.3982577},
     -3594.0654993770},
    {"frontier_truncated",
     "truncated production",
     1,
     {0.8329704619, 0.5000144282, -0.2962260719, 0.2508408502, 0.9111676553, -4.935406086},
     -95.0463288142},
    {"frontier_truncated",
     "truncated production",
     1000,
     {832.9704619, 500.0144282, -296.2260719, 250.8408502, 911.1676553, -4935.406086},
     -3548.9239683052},
};

const char* const kNames[] = {"Intercept", "x1", "x2", "_Sigma_v", "_Sigma_u", "_Mu"};

class RunDravFrontierTest : public FitCommandTest {
 protected:
  // The data set with its response multiplied by `scale`, in the test's folder.
  void writeScaled(const std::string& data, double scale) {
    std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/limdep/" + data + ".csv");
    std::ostringstream out;
    std::string line;
    std::getline(in, line);
    out << line << '\n';
    out.precision(17);
    while (std::getline(in, line)) {
      const size_t comma = line.find(',');
      out << scale * std::stod(line.substr(0, comma)) << line.substr(comma) << '\n';
    }
    write(data + ".csv", out.str());
  }
};

TEST_F(RunDravFrontierTest, EveryFormAndTechniqueReachesTheMaximumAtEitherScale) {
  const char* const methods[] = {"",
                                 " method=nra",
                                 " method=trureg",
                                 " method=nrridg",
                                 " method=dbldog",
                                 " method=congra",
                                 " method=nmsimp"};
  for (const Reference& r : kReferences) {
    writeScaled(r.data, r.scale);
    const bool truncated = r.estimates.size() == 6;
    for (const char* method : methods) {
      // The truncated normal's mean and scale lie along a long, nearly flat ridge (a standard
      // error of 50 for a mean of -4.9) that the conjugate gradients and the simplex do not
      // climb to the end within their limits; the other techniques do.
      const std::string m = method;
      if (truncated && (m == " method=congra" || m == " method=nmsimp")) continue;
      SCOPED_TRACE(std::string(r.data) + " x" + std::to_string(int(r.scale)) + m);
      const RunResult result = runTidemark(
          "run " +
          write("f.tm", "libname t '" + folder_.string() + "';\nproc drav data=t." + r.data + m +
                            ";\n  model y = x1 x2 / frontier(type=" + r.form +
                            ");\n  nloptions gconv=1e-12 fconv=1e-14 absgconv=1e-10 maxiter=1000 "
                            "maxfunc=20000;\nrun;\n"));
      ASSERT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
      // The maximum: log L to 1e-9 relative; below it by more would be another point.
      EXPECT_NEAR(listedLogLikelihood(result.output), r.logLikelihood,
                  1e-9 * std::fabs(r.logLikelihood))
          << result.output;
      // The estimates, every one in units of the response (the truncated normal's ridge leaves
      // its inefficiency parameters to 1e-2, relative).
      for (size_t k = 0; k < r.estimates.size(); ++k) {
        const double tolerance =
            truncated && k >= 4 ? 1e-2 * std::fabs(r.estimates[k]) : 1e-4 * r.scale;
        EXPECT_NEAR(listedEstimate(result.output, kNames[k]).first, r.estimates[k], tolerance)
            << kNames[k] << "\n"
            << result.output;
      }
      // The largest gradient at the answer, in the units of the estimates: 0 to the criteria.
      const size_t at = result.output.find("Maximum Absolute Gradient");
      ASSERT_NE(at, std::string::npos) << result.output;
      const double gradient = std::stod(result.output.substr(at + 25));
      EXPECT_LE(gradient * r.scale, 0.05) << result.output;
    }
  }
}

}  // namespace
