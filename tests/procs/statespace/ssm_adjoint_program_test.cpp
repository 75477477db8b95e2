// The gradient of models whose PARMS parameters enter the loadings, the irregular variances and
// the transition, through the whole step: the statements and the programming statements are
// read and compiled by the host's own parser and compiler, the model is assembled by the
// module's steps, and once the BY group is bound to the filter the gradient is compared at
// given points with central differences of the objective, in both modes: the adjoint pass (the
// loading and irregular-variance rows served by the smoothing pass, the transition rows by their
// derivative recursions) and the sensitivity recursions (NOADJOINT$) of every row. Each model
// runs on the data as they are and on the same data times 1000.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "host/platform/host_impl.h"
#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "host/output/listing_report.h"
#include "host/compiler/program_text.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/likelihood/adjoint_gradient.h"
#include "procs/statespace/model/constancy.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/state_layout.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/step/step_main.h"
#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/model/system_assembly.h"
#include "runtime/host_binding.h"

namespace {

namespace fs = std::filesystem;

// What one step found at its points.
struct PointResult {
  std::vector<double> gradient, differences;
};

struct StepResult {
  int32_t status = -1;
  int32_t parmCount = 0;
  int32_t anyActiveRow = -1;
  std::vector<int32_t> active;  // the rows' flags after the set-up
  std::vector<PointResult> points;
  std::string log;
};

// The step being run: its points and what it found (the steps run one at a time).
struct Probe {
  std::vector<std::vector<double>> points;
  StepResult result;
};
Probe*& currentProbe() {
  static Probe* probe = nullptr;
  return probe;
}

// The scale of a parameter value: the relative steps of the differences are taken of it.
double stepScale(double x) { return x != 0.0 ? std::fabs(x) : 0.01; }

// Central differences with the step 1e-4 |x|, beside the gradient of the mode the group was
// bound in.
void probeGroup(ssm::SspContext& c) {
  Probe& probe = *currentProbe();
  StepResult& r = probe.result;
  r.parmCount = c.estimation.parmCount;
  r.anyActiveRow = c.estimation.anyActiveRow;
  if (const FilterModelState* state = ssm::sspModelStateOf(c); state != nullptr)
    r.active.assign(state->elementActive, state->elementActive + c.estimation.parmCount);
  for (const std::vector<double>& point : probe.points) {
    if (point.size() != static_cast<size_t>(c.estimation.parmCount)) {
      ADD_FAILURE() << "a point of " << point.size() << " values for " << c.estimation.parmCount;
      return;
    }
    PointResult p;
    p.gradient.resize(point.size());
    std::copy(point.begin(), point.end(), c.estimation.parmValue);
    double f = 0.0;
    const int32_t status = c.estimation.useAdjoint != 0
                               ? ssm::sspObjectiveAdjoint(c, &f, p.gradient.data())
                               : ssm::sspObjectiveGrad(c, &f, p.gradient.data());
    EXPECT_EQ(status, 0);
    for (size_t j = 0; j < point.size(); ++j) {
      const double x = point[j], h = 1e-4 * stepScale(x);
      double up = 0.0, down = 0.0;
      c.estimation.parmValue[j] = x + h;
      EXPECT_EQ(ssm::sspObjective(c, &up), 0);
      c.estimation.parmValue[j] = x - h;
      EXPECT_EQ(ssm::sspObjective(c, &down), 0);
      c.estimation.parmValue[j] = x;
      p.differences.push_back((up - down) / (2 * h));
    }
    r.points.push_back(p);
  }
}

ssm::SspAssemblySteps probingSteps() {
  using ContextStep = int32_t (*)(ssm::SspContext&);
  ssm::SspAssemblySteps steps;
  steps.layoutStateVector = ssm::sspLayoutStateVector;
  steps.buildDerivBlocks = ssm::sspBuildDerivBlocks;
  steps.allocFilterRecords = ssm::sspAllocFilterRecords;
  steps.assembleSystem = static_cast<ContextStep>(ssm::sspAssembleSystem);
  steps.expandCompLoadings = static_cast<ContextStep>(ssm::sspExpandCompLoadings);
  steps.observationConstant = ssm::sspObservationConstant;
  steps.stateConstant = ssm::sspStateConstant;
  steps.listVarianceParms = ssm::sspListVarianceParms;
  steps.classifyElementParms = [](ssm::SspContext& c) {
    return ssm::sspClassifyElementParms(c), 0;
  };
  steps.markParmDeps = [](ssm::SspContext& c) { return ssm::sspMarkParmDeps(c), 0; };
  steps.markVaryingParms = [](ssm::SspContext& c) { return ssm::sspMarkVaryingParms(c), 0; };
  steps.classifyParms = [](ssm::SspContext& c) {
    return ssm::sspClassifyParms(c, ssm::sspElementParmAccess()), 0;
  };
  steps.loadInputData = [](ssm::SspContext& c) {
    auto* setup = static_cast<ssm::SspFilterSetup*>(c.model.filterData);
    if (setup == nullptr || setup->timePattern == nullptr) return 1;
    return ssm::sspLoadInputData(c, {c.data.byFirstRow, c.data.byRowCount}, *setup->timePattern);
  };
  steps.evalProgramPerObs = [](ssm::SspContext& c) {
    int32_t status = ssm::sspEvalProgramPerObs(c, ssm::sspFilterRecordsOf(c));
    if (status == 0) status = ssm::sspEngineSetup(c);
    if (status != 0) return status;
    probeGroup(c);
    return 1;  // nothing further of the group
  };
  return steps;
}

void probingMain(void*, void*, void*, void*) { ssm::sspProcMain(probingSteps()); }

// Runs one step (a PROC SSM ... RUN; over library T in `folder`) through the host's parser,
// compiler and data sets, with the module's assembly steps and the probe at the binding.
StepResult runStep(const std::string& program, const fs::path& folder,
                   const std::vector<std::vector<double>>& points) {
  Probe probe;
  probe.points = points;
  currentProbe() = &probe;
  host::HostOptions options;
  options.moduleDir = TM_MODULE_DIR;
  options.readEnvironment = false;
  std::unique_ptr<host::Host> h = host::Host::create(options);
  host::Libraries libraries;
  std::string message;
  EXPECT_TRUE(libraries.assign("t", folder, message)) << message;
  host::Report report;
  std::ostringstream listing, log;
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  EXPECT_TRUE(host::tokenizeProgram(program, tokens, errors));
  const std::vector<host::ProgramPart> parts = host::splitProgram(tokens);
  {
    host::ProcedureStep step(
        {host::hostImplOf(h->services()), &libraries, &report, &listing, &log, "", false, nullptr},
        parts.at(0).tokens);
    rtBindHost(step.table()->services);
    static const procs::ProcedureIdentity identity{"qorlun", probingMain, 0x51,
                                                   "IMAGE=  gradient probe"};
    const ImageInfoBlock* image = procs::procModuleMain(step.table(), nullptr, identity);
    EXPECT_NE(image, nullptr);
    if (image != nullptr) image->descriptor->main(nullptr, nullptr, nullptr, nullptr);
    probe.result.status = step.status();
  }
  probe.result.log = log.str();
  currentProbe() = nullptr;
  return probe.result;
}

// An example data set with its numeric columns (all but `keep`) times `factor`, as T.<name>.
void writeScaled(const std::string& example, const fs::path& folder, const std::string& name,
                 double factor, const std::vector<std::string>& keep) {
  std::ifstream in(std::string(TM_EXAMPLES_DIR) + "/data/" + example);
  std::ofstream out(folder / (name + ".csv"));
  std::string line;
  std::getline(in, line);
  out << line << "\n";
  std::vector<std::string> header;
  std::stringstream h(line);
  for (std::string cell; std::getline(h, cell, ',');) header.push_back(cell);
  while (std::getline(in, line)) {
    std::stringstream cells(line);
    std::string cell;
    for (size_t k = 0; k < header.size() && std::getline(cells, cell, ','); ++k) {
      const bool scaled = k > 0 && std::find(keep.begin(), keep.end(), header[k]) == keep.end();
      if (k > 0) out << ",";
      char* end = nullptr;
      const double value = std::strtod(cell.c_str(), &end);
      if (scaled && !cell.empty() && end != nullptr && *end == '\0') {
        std::ostringstream v;
        v.precision(17);
        v << value * factor;
        out << v.str();
      } else {
        out << cell;
      }
    }
    out << "\n";
  }
}

struct Model {
  const char* what;
  const char* example;
  std::vector<std::string> unscaled;  // data columns the scale leaves as they are
  const char* statements;             // after PROC SSM DATA=T.D
  // The points, on the data as they are; on the data times 1000 each parameter is taken times
  // its scale power (1 for a loading or a regression coefficient, 2 for a variance, 0 for a
  // transition coefficient or a log variance, whose shift the statements carry).
  std::vector<std::vector<double>> points;
  std::vector<int> powers;
  // The rows the adjoint pass must leave to their derivative recursions (1) or serve (0).
  std::vector<int32_t> active;
};

// The scale's multiplier of a parameter of scale power `power`.
double scaled(double value, int power, double factor) {
  return power == 0 ? value : value * std::pow(factor, power);
}

class SspAdjointProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tm-ssm-adjoint-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// Every model in both modes and at both scales: the gradient equals central differences, and the
// adjoint gradient equals the sensitivity gradient.
void checkModel(const Model& m, const fs::path& folder) {
  for (const double factor : {1.0, 1000.0}) {
    SCOPED_TRACE(std::string(m.what) + (factor == 1.0 ? "" : ", data times 1000"));
    writeScaled(m.example, folder, "d", factor, m.unscaled);
    std::vector<std::vector<double>> points;
    for (const std::vector<double>& p : m.points) {
      std::vector<double> q(p.size());
      for (size_t j = 0; j < p.size(); ++j) q[j] = scaled(p[j], m.powers[j], factor);
      points.push_back(q);
    }
    std::string statements = m.statements;
    // Log variances move by 2 log 1000 with the scale: the statements add `shift`.
    const std::string shift = factor == 1.0 ? "0" : std::to_string(2.0 * std::log(factor));
    for (size_t at; (at = statements.find("SHIFT")) != std::string::npos;)
      statements.replace(at, 5, shift);
    StepResult modes[2];
    for (const int adjoint : {1, 0}) {
      SCOPED_TRACE(adjoint != 0 ? "adjoint" : "sensitivity");
      StepResult& r = modes[adjoint];
      r = runStep(std::string("proc ssm data=t.d") + (adjoint != 0 ? "" : " noadjoint$") + ";\n" +
                      statements + "\nrun;\n",
                  folder, points);
      ASSERT_EQ(r.points.size(), points.size()) << r.log << "\nstatus " << r.status;
      if (adjoint != 0) {
        EXPECT_EQ(r.active, m.active);
        EXPECT_EQ(r.anyActiveRow,
                  std::any_of(m.active.begin(), m.active.end(), [](int32_t a) { return a != 0; })
                      ? 1
                      : 0);
      }
      for (size_t k = 0; k < points.size(); ++k) {
        const PointResult& p = r.points[k];
        for (size_t j = 0; j < p.gradient.size(); ++j) {
          // The differences' rounding: the objective's (about 1e-12 of it) over the step 2h,
          // about 1e-6 / |x| here; their truncation h^2 f''' / 6 is about 1e-8 of f'.
          const double s = stepScale(points[k][j]);
          EXPECT_NEAR(p.gradient[j], p.differences[j],
                      1e-5 * std::max(std::fabs(p.differences[j]), 1.0 / s))
              << "point " << k << " parameter " << j;
        }
      }
    }
    for (size_t k = 0; k < points.size(); ++k)
      for (size_t j = 0; j < points[k].size(); ++j) {
        const double a = modes[1].points[k].gradient[j], b = modes[0].points[k].gradient[j];
        const double s = stepScale(points[k][j]);
        EXPECT_NEAR(a, b, 1e-7 * std::max(std::fabs(b), 1.0 / s))
            << "point " << k << " parameter " << j;
      }
  }
}

// y = law beta + level + (b month / 12) s + e: a random walk level, a diffuse regression on the
// seat-belt law (its coefficient is a diffuse column, so the loading score has its C x term),
// and a coefficient s (a unit-variance random walk) whose loading is the PARMS parameter b times
// the month. Parameters: b, then the level and irregular variances.
TEST_F(SspAdjointProgram, ARegressionInTheObservation) {
  const Model m{"regression in the observation",
                "ukdriverdeaths_month.csv",
                {"law", "month"},
                "id date interval=month; parms b; cb = b * month / 12;"
                " trend level(rw); state s(1) t(g)=(1) cov(d)=(1) a1(1);"
                " comp c = (cb) * s[1]; irregular wn; model logdeaths = law level c wn;",
                {{0.02, 0.001, 0.006}, {0.05, 0.0004, 0.01}, {-0.01, 0.003, 0.002}},
                {1, 2, 2},
                {0, 0, 0}};
  checkModel(m, folder_);
}

}  // namespace

namespace {

// Front and rear seat casualties (logs) on a common factor f, an autoregression whose
// coefficient phi is a PARMS parameter (a transition row: its derivative recursions run), with
// the loadings l1 and l2 and the rear seats' irregular variance exp(lv2) l2^2 (l2 enters both its
// loading and a noise variance). Parameters: l1, l2, phi, lv2, then the front seats' irregular
// variance.
TEST_F(SspAdjointProgram, AFactorLoadingBesideATransitionAndAnIrregularVariance) {
  const Model m{"factor loading",
                "seatbelts.csv",
                {"law"},
                "id date interval=month; parms l1 l2 phi lv2; v2 = exp(lv2) * l2 * l2;"
                " state f(1) t(g)=(phi) cov(d)=(1) a1(1);"
                " comp c1 = (l1) * f[1]; comp c2 = (l2) * f[1];"
                " irregular e1; irregular e2 variance=v2;"
                " model logfront = c1 e1; model logrear = c2 e2;",
                {{0.08, 0.07, 0.95, -1.0, 0.004},
                 {0.12, 0.05, 0.8, 0.5, 0.01},
                 {-0.05, 0.1, 0.99, -2.0, 0.002}},
                {1, 1, 0, 0, 2},
                {0, 0, 1, 0, 0}};
  checkModel(m, folder_);
}

// A loading in an equation without an irregular: the loading score needs the noise variance,
// so the parameter keeps its derivative recursions; and an irregular whose variance is 0 on
// every observation leaves the loading to its recursions in every evaluation (its score would
// divide by H = 0). Parameters: b, then the level variance.
TEST_F(SspAdjointProgram, LoadingsOfObservationsWithoutNoise) {
  const Model none{"no irregular",
                   "nile.csv",
                   {},
                   "id date interval=year; parms b; trend level(rw);"
                   " state s(1) t(g)=(1) cov(d)=(1) a1(1); comp c = (b) * s[1];"
                   " model flow = level c;",
                   {{30.0, 1500.0}, {10.0, 400.0}},
                   {1, 2},
                   {1, 0}};
  checkModel(none, folder_);
  const Model zero{"irregular variance 0",
                   "nile.csv",
                   {},
                   "id date interval=year; parms b; trend level(rw);"
                   " state s(1) t(g)=(1) cov(d)=(1) a1(1); comp c = (b) * s[1];"
                   " w0 = 0; irregular wn variance=w0; model flow = level c wn;",
                   {{30.0, 1500.0}, {10.0, 400.0}},
                   {1, 2},
                   {0, 0}};
  checkModel(zero, folder_);
}

}  // namespace

namespace {

// Variances the program computes from each observation: the level's exp(a) (1 + month / 12) (a
// disturbance covariance that varies with time: its trace is taken at every smoothing step) and
// the irregular's exp(b) (1 + law) (a PARMS parameter in the observation-noise variance), beside
// a trigonometric monthly season whose variance is a component parameter. Parameters: a, b, the
// season variance.
TEST_F(SspAdjointProgram, VariancesComputedFromEachObservation) {
  const Model m{"variances from the data",
                "ukdriverdeaths_month.csv",
                {"law", "month"},
                "id date interval=month; parms a b;"
                " v = exp(a + SHIFT) * (1 + month / 12); w = exp(b + SHIFT) * (1 + law);"
                " trend level(rw) variance=v; state season(1) type=season(length=12) cov(d);"
                " comp seasonal = season[1]; irregular wn variance=w;"
                " model logdeaths = level seasonal wn;",
                {{-5.0, -6.0, 1e-5}, {-4.0, -5.5, 1e-4}, {-6.5, -4.0, 3e-6}},
                {0, 0, 2},
                {0, 0, 0}};
  checkModel(m, folder_);
}

}  // namespace
