// PROC SSM through `tidemark run`: the example programs' statements are read by the host's parser,
// their programming statements compiled and run as the trial runs, the handlers fill the model's
// declarations and the step goes on to the main run path; bad statements end the step with their
// message and the run with exit status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmTest : public FitCommandTest {
 protected:
  std::string program(const std::string& body) {
    return write("p.tm", "libname ex '" + kExamples + "/data';\n" + body);
  }
};

TEST_F(RunSsmTest, TheExampleProgramsRunThroughTheRunPath) {
  for (const char* file : {"nile_ssm_level.tm", "airline_ssm_bsm.tm", "ukgas_ssm.tm",
                           "driver_deaths_ssm_law.tm", "seatbelts_ssm_bivariate.tm"}) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    ASSERT_NE(body.find(relative), std::string::npos) << file;
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    const RunResult result = runTidemark("run " + write(file, body));
    EXPECT_EQ(result.exitCode, 0) << file << "\n" << result.output;
    // Every assembly step and the per-observation evaluation are there.
    EXPECT_EQ(result.output.find("is not available; the step goes on"), std::string::npos)
        << file << "\n"
        << result.output;
    EXPECT_EQ(result.output.find("Evaluating the program per observation is not available"),
              std::string::npos)
        << file << "\n"
        << result.output;
    // The run path reaches the BY group's estimation stages (their results belong to the
    // estimation's own tests); the step ends normally.
    EXPECT_NE(result.output.find("State space model"), std::string::npos) << file;
  }
}

// Bad statements and programs: their message, the step's end status, exit status 1.
TEST_F(RunSsmTest, BadInputEndsTheStepWithItsMessage) {
  struct Case {
    const char* statements;
    const char* message;
    const char* status;
  } const cases[] = {
      // The program may not assign a parameter.
      {"parms a; a = 2; trend level(rw) variance=a; irregular wn; model flow = level wn;",
       "The program assigns a value to a", "status 3000"},
      // A programming statement that does not parse: the compiler's message names the place.
      {"v = exp(; trend level(rw); irregular wn; model flow = level wn;", "line 2, column",
       "status 1"},
      // Two OUTPUT statements.
      {"trend level(rw); irregular wn; model flow = level wn; output out=work.a;"
       " output out=work.b;",
       "OUTPUT", "status 3000"},
      // An A1= list of the wrong length: two names for a block of one element and one column.
      {"state s(1) a1(1)=(p q); comp c = s[1]; model flow = c;", "A1=", "status 3000"},
      // A symbol nothing gives a value, and one read before the program assigns it: warned
      // with their places, and the step ends.
      {"v = 2 * scale; trend level(rw) variance=v; irregular wn; model flow = level wn;",
       "line 2, column 55: the symbol scale is used in the programming statements but", "status 1"},
      {"w = u + 1; u = 2; trend level(rw); irregular wn variance=w; model flow = level wn;",
       "line 2, column 51: the symbol u is used in the programming statements before", "status 1"},
  };
  for (const auto& c : cases) {
    const RunResult result =
        runTidemark("run " + program(std::string("proc ssm data=ex.nile; id date interval=year; ") +
                                     c.statements + " run;\n"));
    EXPECT_EQ(result.exitCode, 1) << c.statements << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.statements << "\n"
                                                                << result.output;
    EXPECT_NE(result.output.find(c.status), std::string::npos) << c.statements << "\n"
                                                               << result.output;
  }
}

// Symbols with values from elsewhere are no warning: a parameter, a data-set variable, the ID's
// spacing the procedure supplies and initialised array elements.
TEST_F(RunSsmTest, SymbolsWithValuesFromElsewhereRunThrough) {
  const RunResult result = runTidemark(
      "run " + program("proc ssm data=ex.nile; id date interval=year; parms lv;\n"
                       "v = exp(lv) * _ID_DELTA_; array c[2] (1 0.5); w = c[1] * flow * 0 + c[2];\n"
                       "trend level(rw) variance=v; irregular wn variance=w;"
                       " model flow = level wn; run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
}

// The numbers of the parameter tables of a run's output (from the first "Parameter Estimates"
// title to the convergence table).
std::vector<double> estimateNumbers(const std::string& output) {
  std::vector<double> numbers;
  const size_t first = output.find("Parameter Estimates");
  const size_t last = output.find("Convergence Status", first);
  if (first == std::string::npos || last == std::string::npos) return numbers;
  std::istringstream in(output.substr(first, last - first));
  std::string token;
  while (in >> token) {
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    if (end != token.c_str() && *end == '\0') numbers.push_back(value);
  }
  return numbers;
}

// The gradient from the smoothing pass (the default) and the sensitivity gradient (NOADJOINT)
// lead the optimizer to the same estimates: variances of the examples' components and a PARMS
// parameter in a disturbance variance.
TEST_F(RunSsmTest, AdjointAndSensitivityGradientsGiveTheSameEstimates) {
  struct Case {
    const char* data;
    const char* statements;
  } const cases[] = {
      {"nile", "id date interval=year; trend level(rw); irregular wn; model flow = level wn;"},
      {"nile",
       "id date interval=year; parms lv 7; v = exp(lv); trend level(rw) variance=v;"
       " irregular wn; model flow = level wn;"},
      {"airline_log",
       "id date interval=month; trend growth(ll); state season(1) type=season(length=12) cov(i);"
       " comp seasonal = season; irregular wn; model logair = growth seasonal wn;"},
      {"ukgas_log",
       "id date interval=qtr; parms lvseason -3; vseason = exp(lvseason); trend growth(ll);"
       " state season(1) type=season(length=4) cov(i)=(vseason); comp seasonal = season;"
       " irregular wn; model loggas = growth seasonal wn;"},
  };
  for (const Case& k : cases) {
    std::vector<double> estimates[2];
    for (int sensitivity = 0; sensitivity < 2; ++sensitivity) {
      const std::string text = std::string("proc ssm data=ex.") + k.data +
                               (sensitivity != 0 ? " noadjoint" : "") + ";\n" + k.statements +
                               "\nrun;\n";
      const RunResult result = runTidemark("run " + program(text));
      ASSERT_EQ(result.exitCode, 0) << text << "\n" << result.output;
      estimates[sensitivity] = estimateNumbers(result.output);
    }
    ASSERT_GE(estimates[0].size(), 2u) << k.statements;
    ASSERT_EQ(estimates[0].size(), estimates[1].size()) << k.statements;
    for (size_t i = 0; i < estimates[0].size(); ++i)
      EXPECT_NEAR(estimates[0][i], estimates[1][i], 1e-5 * std::fabs(estimates[1][i]) + 1e-9)
          << k.statements << " number " << i;
  }
}

}  // namespace
