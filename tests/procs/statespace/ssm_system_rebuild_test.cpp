// The system of a time point is kept, not rebuilt, while nothing it is made of can change
// between time points (the program's values do not vary with the data, no response is carried
// in the state, no DEPLAG, the same spacing). The objective and its gradient must then be
// those of the rebuild at every time point, which the probe gets by taking the state side as
// varying: on models with and without time-varying parts, with missing values, gaps in the
// time ID and a DEPLAG, in both gradient modes (the adjoint pass with its smoothing pass, and
// the sensitivity recursions).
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

// What one step found: the objective and its gradient with the system of every time point
// kept while it cannot change, and the same with the rebuild at every time point.
struct StepResult {
  int32_t status = -1;
  int32_t stateConstant = -1;
  double kept = 0.0, rebuilt = 0.0, keptValue = 0.0, rebuiltValue = 0.0;
  std::vector<double> keptGradient, rebuiltGradient;
  std::string log;
};

StepResult*& currentResult() {
  static StepResult* result = nullptr;
  return result;
}

// The objective and gradient at the starting values moved by a few per cent (away from any
// special point), in the mode the group was bound in, then again after the state side is taken
// as varying, which runs the program and rebuilds the system at every time point as a model
// with time-varying parts does.
void probeGroup(ssm::SspContext& c) {
  StepResult& r = *currentResult();
  r.stateConstant = c.model.stateConstant;
  for (int32_t j = 0; j < c.estimation.parmCount; ++j)
    c.estimation.parmValue[j] *= 1.0 + 0.03 * (j + 1);
  const std::vector<double> point(c.estimation.parmValue,
                                  c.estimation.parmValue + c.estimation.parmCount);
  auto evaluate = [&](double& f, double& value, std::vector<double>& g) {
    g.assign(static_cast<size_t>(c.estimation.parmCount), 0.0);
    std::copy(point.begin(), point.end(), c.estimation.parmValue);
    const int32_t status = c.estimation.useAdjoint != 0 ? ssm::sspObjectiveAdjoint(c, &f, g.data())
                                                        : ssm::sspObjectiveGrad(c, &f, g.data());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ssm::sspObjective(c, &value), 0);
  };
  evaluate(r.kept, r.keptValue, r.keptGradient);
  c.model.stateConstant = 0;
  evaluate(r.rebuilt, r.rebuiltValue, r.rebuiltGradient);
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
StepResult runStep(const std::string& program, const fs::path& folder) {
  StepResult result;
  currentResult() = &result;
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
                                                   "IMAGE=  rebuild probe"};
    // The process keeps the first image a test made (another test's probe may be its main):
    // this step's own main runs directly.
    const ImageInfoBlock* image = procs::procModuleMain(step.table(), nullptr, identity);
    EXPECT_NE(image, nullptr);
    if (image != nullptr) probingMain(nullptr, nullptr, nullptr, nullptr);
    result.status = step.status();
  }
  result.log = log.str();
  currentResult() = nullptr;
  return result;
}

// Nile flows as T.D: with `gaps`, years left out (the spacing changes there); with `blanks`,
// every ninth flow missing.
void writeNile(const fs::path& folder, bool gaps, bool blanks) {
  std::ifstream in(std::string(TM_EXAMPLES_DIR) + "/data/nile.csv");
  std::ofstream out(folder / "d.csv");
  std::string line;
  std::getline(in, line);
  out << line << "\n";
  for (int row = 0; std::getline(in, line); ++row) {
    const std::string year = line.substr(0, 4);
    if (gaps && (year == "1880" || year == "1881" || year == "1930")) continue;
    if (blanks && row % 9 == 4)
      out << line.substr(0, line.find(',')) << ",\n";
    else
      out << line << "\n";
  }
}

struct Model {
  const char* what;
  bool nile;               // the Nile flows above, else the seat-belt series as they are
  bool gaps;               // with years left out
  bool blanks;             // with missing flows
  std::string statements;  // after PROC SSM DATA=T.D
  int32_t stateConstant;   // the model's own flag: 1 when the state side does not vary
};

class SspSystemRebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tm-ssm-rebuild-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(SspSystemRebuild, KeptSystemsGiveTheRebuiltLikelihoodAndGradient) {
  // A random walk as a STATE block takes unequal spacing (its variance does not grow with the
  // gap unless the program makes it); the TREND's random walk needs equal spacing.
  const char* const stateWalk =
      " state lv(1) t(g)=(1) cov(d)=(q) a1(1); comp level = lv[1];"
      " irregular wn variance=w; model flow = level wn;";
  const Model models[] = {
      {"variances the program computes from parameters", true, false, true,
       "id date interval=year; parms lq lw; q = exp(lq + 7); w = exp(lw + 9.6);"
       " trend level(rw) variance=q; irregular wn variance=w; model flow = level wn;",
       1},
      {"a STATE random walk over gaps", true, true, true,
       (std::string("id date interval=year; parms lq lw; q = exp(lq + 7); w = exp(lw + 9.6);") +
        stateWalk),
       1},
      {"a level variance that grows with the spacing", true, true, true,
       (std::string("id date interval=year; parms lq lw; q = exp(lq + 7) * _ID_DELTA_;"
                    " w = exp(lw + 9.6);") +
        stateWalk),
       0},
      {"a level variance computed from the data", true, false, false,
       "id date interval=year; parms lq; q = exp(lq + 7) * (1 + (flow > 1000));"
       " trend level(rw) variance=q; irregular wn; model flow = level wn;",
       0},
      {"a local linear trend", true, false, true,
       "id date interval=year; trend t(ll); irregular wn; model flow = t wn;", 1},
      {"a DEPLAG", true, false, false,
       "id date interval=year; irregular wn; deplag lg(flow) flow(lags=(1 2));"
       " trend level(rw); model flow = lg level wn;",
       1},
      {"a transition parameter beside loadings", false, false, false,
       "id date interval=month; parms l1 l2 phi lv2; v2 = exp(lv2) * l2 * l2;"
       " state f(1) t(g)=(phi) cov(d)=(1) a1(1);"
       " comp c1 = (l1) * f[1]; comp c2 = (l2) * f[1];"
       " irregular e1; irregular e2 variance=v2;"
       " model logfront = c1 e1; model logrear = c2 e2;",
       1},
  };
  for (const Model& m : models) {
    if (m.nile) {
      writeNile(folder_, m.gaps, m.blanks);
    } else {
      fs::copy_file(std::string(TM_EXAMPLES_DIR) + "/data/seatbelts.csv", folder_ / "d.csv",
                    fs::copy_options::overwrite_existing);
    }
    for (const bool adjoint : {true, false}) {
      SCOPED_TRACE(std::string(m.what) + (adjoint ? ", adjoint" : ", sensitivity"));
      const StepResult r =
          runStep(std::string("proc ssm data=t.d") + (adjoint ? "" : " noadjoint$") + ";\n" +
                      m.statements + "\nrun;\n",
                  folder_);
      ASSERT_FALSE(r.keptGradient.empty()) << r.log << "\nstatus " << r.status;
      EXPECT_EQ(r.stateConstant, m.stateConstant);
      EXPECT_TRUE(std::isfinite(r.kept));
      EXPECT_NEAR(r.kept, r.rebuilt, 1e-12 * std::fabs(r.rebuilt));
      EXPECT_NEAR(r.keptValue, r.rebuiltValue, 1e-12 * std::fabs(r.rebuiltValue));
      ASSERT_EQ(r.keptGradient.size(), r.rebuiltGradient.size());
      for (size_t j = 0; j < r.keptGradient.size(); ++j)
        EXPECT_NEAR(r.keptGradient[j], r.rebuiltGradient[j],
                    1e-12 * std::max(std::fabs(r.rebuiltGradient[j]), 1.0))
            << "parameter " << j;
    }
  }
}

}  // namespace
