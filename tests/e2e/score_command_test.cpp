// `tidemark score` run as a user runs it: the example score document against forecasts worked
// out from the model's own recursion, an input bound from a data set by name and date, and the
// bad inputs that must end in one sentence and a non-zero exit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

// The first forecast of examples/scores/airline_score.xml (R's CSS airline estimates): the
// conditional MA recursion over the doubly differenced logged series, integrated, gives the
// log forecast m = 6.109507818387271 for January 1961 with standard error sqrt(sigma2); the
// MEDIAN inverse gives exp(m) and the limits exp(m -+ z s). Worked out in python3 with the
// arithmetic of examples/scores/make_airline_score.py:
//   w0 = sum(ma[j] * e[T - j] for j in 1..13); m = y[-1] + y[-12] - y[-13] + w0
constexpr double kFirstForecast = 450.1171212692096;
constexpr double kFirstLower = 418.41255863473003;
constexpr double kFirstUpper = 484.2240479606465;

using ScoreCommandTest = FitCommandTest;

TEST_F(ScoreCommandTest, ExampleDocumentForecastsWithoutTheData) {
  const RunResult run = runTidemark("score " + kExamples + "/scores/airline_score.xml --out " +
                                    path("forecasts.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Forecasts of airline_score"), std::string::npos);
  const host::DataSet out = read(path("forecasts.csv"));
  ASSERT_EQ(out.rowCount, 12);
  const host::DataColumn* date = out.find("DATE");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(host::formatValue(date->values[0], date->kind), "1961-01-01");
  EXPECT_EQ(host::formatValue(date->values[11], date->kind), "1961-12-01");
  EXPECT_NEAR(out.find("PREDICT")->values[0], kFirstForecast, 1e-9 * kFirstForecast);
  EXPECT_NEAR(out.find("LOWER")->values[0], kFirstLower, 1e-9 * kFirstLower);
  EXPECT_NEAR(out.find("UPPER")->values[0], kFirstUpper, 1e-9 * kFirstUpper);
}

// examples/scores/nile_ucm_score.xml: the Nile local level (variances 15099 and 1469.1) from its
// final filtered state. R's forecasts from the same state:
//   mod <- list(T = matrix(1), Z = 1, h = 15099, V = matrix(1469.1), a = Nile[1],
//               P = matrix(15099 + 1469.1), Pn = matrix(15099 + 1469.1))
//   f <- KalmanForecast(10, attr(KalmanRun(Nile[-1], mod, update = TRUE), "mod"))
//   f$pred; sqrt(f$var)
TEST_F(ScoreCommandTest, UcmExampleContinuesTheNileLevel) {
  const RunResult run = runTidemark(
      "score " + kExamples + "/scores/nile_ucm_score.xml --lead 10 --out " + path("nile.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const host::DataSet out = read(path("nile.csv"));
  ASSERT_EQ(out.rowCount, 10);
  const double se[10] = {143.5278995, 148.5575913, 153.4224819, 158.1377815, 162.7164956,
                         167.1698476, 171.5076032, 175.7383223, 179.8695581, 183.9080149};
  for (int h = 0; h < 10; ++h) {
    EXPECT_NEAR(out.find("PREDICT")->values[h], 798.3702926, 1e-6) << h + 1;
    EXPECT_NEAR(out.find("STD")->values[h], se[h], 1e-6) << h + 1;
  }
}

// y = 1 + 2 x with white noise of variance 4; x is bound from the data set's column by name.
const char* kInputScore =
    "<ARIMAXScore Method=\"CLS\" NumInputs=\"1\" lead=\"3\">"
    "<ResponseState ErrorVariance=\"4\" Mu=\"1\"/>"
    "<InputState Index=\"0\"><NumPolynomial MaxDegree=\"0\"><Coefficient Index=\"0\" Value=\"2\"/>"
    "</NumPolynomial></InputState>"
    "<FutureInput numInputs=\"1\" lead=\"3\"><InputSymbol TF=\"0\" symbol=\"Price\"/></FutureInput>"
    "</ARIMAXScore>";

TEST_F(ScoreCommandTest, BindsInputsFromTheDataSet) {
  const std::string score = write("score.xml", kInputScore);
  const std::string data = write("future.csv", "obs,price\n1,1\n2,2\n3,.\n");
  const RunResult run = runTidemark("score " + score + " " + data + " --out " + path("f.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("WARNING: the input Price has no value for period 3"),
            std::string::npos)
      << run.output;
  const host::DataSet out = read(path("f.csv"));
  ASSERT_EQ(out.rowCount, 3);
  EXPECT_EQ(out.find("PREDICT")->values[0], 3.0);
  EXPECT_EQ(out.find("PREDICT")->values[1], 5.0);
  EXPECT_EQ(out.find("STD")->values[1], 2.0);
  EXPECT_TRUE(rtIsMissing(out.find("PREDICT")->values[2]));
}

// A data set that gives none of the document's inputs changes nothing: the forecasts are the
// document's own (here from its stored values of x, 1 2 3: y = 3 5 7), and a warning says so;
// so it does for a document without inputs.
TEST_F(ScoreCommandTest, ADataSetThatGivesNoInputIsSaidToBeUnused) {
  std::string stored = kInputScore;
  stored.insert(stored.find("</FutureInput>"),
                "<FutureValue TF=\"0\" index=\"0\" value=\"1\"/>"
                "<FutureValue TF=\"0\" index=\"1\" value=\"2\"/>"
                "<FutureValue TF=\"0\" index=\"2\" value=\"3\"/>");
  const std::string data = write("other.csv", "obs,cost\n1,10\n2,20\n3,30\n");
  struct Case {
    std::string score, warning;
  };
  const Case cases[] = {
      {write("stored.xml", stored),
       "WARNING: the data set " + data +
           " has no column for an input of the score document (Price): the document's own "
           "values are used"},
      {kExamples + "/scores/nile_ucm_score.xml",
       "WARNING: the score document has no inputs: the data set " + data + " is not used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    const RunResult run =
        runTidemark("score " + c.score + " " + data + " --lead 3 --out " + path("f.csv"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(c.warning), std::string::npos) << run.output;
  }
  const host::DataSet out = read(path("f.csv"));  // the Nile's, from the last case
  EXPECT_EQ(out.rowCount, 3);
  const RunResult own =
      runTidemark("score " + path("stored.xml") + " " + data + " --out " + path("own.csv"));
  ASSERT_EQ(own.exitCode, 0) << own.output;
  const host::DataSet forecasts = read(path("own.csv"));
  ASSERT_EQ(forecasts.rowCount, 3);
  for (int h = 0; h < 3; ++h) EXPECT_EQ(forecasts.find("PREDICT")->values[h], 3.0 + 2.0 * h);
}

TEST_F(ScoreCommandTest, BadInputEndsInOneSentence) {
  const std::string score = write("score.xml", kInputScore);
  struct Case {
    std::string arguments;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {"score " + path("absent.xml"), 1, "does not exist"},
      {"score " + score, 1, "needs the future values of the input Price"},
      {"score " + kExamples + "/specs/airline.xml", 1, "no kind that can be scored"},
      {"score " + write("bad.xml", "<ESMScore lead=\"2\"><Predicted index=\"5\"/></ESMScore>"), 1,
       "stored-forecast score cannot be read"},
      {"score " + score + " --lead 0", 2, ""},
      {"score " + score + " --alpha 1.5", 2, ""},
      // A value that is no number is said to be none, not to be out of range.
      {"score " + score + " --lead abc", 2, "abc is not a whole number"},
      {"score " + score + " --alpha abc", 2, "abc is not a number"},
      // The longest lead the help states is the longest the engine forecasts.
      {"score " + score + " --lead 65537", 2, "65537 is not from 1 to 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run = runTidemark(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    if (!c.message.empty()) {
      if (c.exitCode == 1) {
        EXPECT_NE(run.output.find("ERROR: "), std::string::npos) << run.output;
      }
      EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
  }
  EXPECT_NE(runTidemark("score --help").output.find("[1 - 65536]"), std::string::npos);
}

}  // namespace
