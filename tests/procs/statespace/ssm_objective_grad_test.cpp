// The sensitivity gradient of the objective against central differences of the objective,
// on models read through the whole front end and assembled by the module's own steps: a model
// of regressors alone, an ARMA(1,1) TREND with and without a diffuse regressor, an ARIMA(1,1,0)
// TREND, a damped local linear TREND and a bivariate VARMA(1,1) STATE block. Each is checked at the starting values
// and at points moved away from them. The data are the example data sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "procs/statespace/likelihood/adjoint_gradient.h"
#include "procs/statespace/model/constancy.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/state_layout.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/model/system_assembly.h"
#include "runtime/pool_array.h"
#include "ssm_front_step.h"

namespace {

using front_step::FrontStep;

// The numeric columns of an example CSV file, by name.
std::vector<double> csvColumn(const std::string& file, const std::string& name) {
  std::ifstream in(std::string(TM_EXAMPLES_DIR) + "/data/" + file);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> header;
  std::stringstream h(line);
  for (std::string cell; std::getline(h, cell, ',');) header.push_back(cell);
  const auto at = std::find(header.begin(), header.end(), name) - header.begin();
  std::vector<double> values;
  while (std::getline(in, line)) {
    std::stringstream cells(line);
    std::string cell;
    for (ptrdiff_t k = 0; k <= at; ++k) std::getline(cells, cell, ',');
    values.push_back(std::stod(cell));
  }
  return values;
}

// A step whose data set serves the columns below, and whose per-observation evaluation, once
// done, binds the filter and compares the gradient with differences (the group then stops).
struct GradStep : FrontStep {
  std::vector<std::vector<double>> columns;
  // Each point: the starting values moved by these fractions of (1 + |value|).
  std::vector<std::vector<double>> moves;
  // Further points, every parameter given; the gradient at each is kept in `gradients`.
  std::vector<std::vector<double>> points;
  std::vector<std::vector<double>> gradients;
  // The parameters' lower bounds as the step set them up (the step's pools are gone after run).
  std::vector<double> lowerBounds;
  int32_t checked = 0;
  bool loaded = false;  // the trial runs of the front end see no data

  explicit GradStep(const std::string& text) : FrontStep(text) {
    fake.ops.newObs = [](HostCompiler*) {};
    fake.ops.reportRunError = [](HostCompiler*, int32_t) {};
    // The program reads the observation's data values as the host compiler binds them.
    program = [this](int32_t) {
      if (!loaded || context.data.inputValues == nullptr) return;
      for (int32_t j = 0; j < context.data.inputVarList.count; ++j)
        if (context.data.inputVarList.items[j] != nullptr &&
            context.data.inputVarList.items[j]->value != nullptr)
          *context.data.inputVarList.items[j]->value = context.data.inputValues[j];
    };
    host.table.numericColumn = [](ProcDataSet* set, int32_t variable) -> const double* {
      auto* step = static_cast<GradStep*>(FrontStep::self(reinterpret_cast<ProcHost*>(set)));
      return variable >= 0 && variable < static_cast<int32_t>(step->columns.size())
                 ? step->columns[variable].data()
                 : nullptr;
    };
  }
  void column(const std::string& name, std::vector<double> values) {
    columns.push_back(std::move(values));
    fake.dataVariable(name, static_cast<int32_t>(columns.size()));
    rows = static_cast<int64_t>(columns.back().size());
  }

  static GradStep& of(ssm::SspContext& c) { return *static_cast<GradStep*>(front_step::stepOf(c)); }

  // Central differences with a relative step of 1e-4: the objective's own rounding (about 1e-9
  // relative where diffuse elements collapse) stays far below the tolerance. The gradient goes
  // to `gradient` when it is given.
  void checkHere(ssm::SspContext& c, std::vector<double>* gradient = nullptr) {
    const int32_t p = c.estimation.parmCount;
    std::vector<double> g(static_cast<size_t>(p));
    double f = 0.0;
    // The gradient of the mode the engine was set up in: the adjoint pass, or the sensitivity
    // recursions (NOADJOINT).
    ASSERT_EQ(c.estimation.useAdjoint != 0 ? ssm::sspObjectiveAdjoint(c, &f, g.data())
                                           : ssm::sspObjectiveGrad(c, &f, g.data()),
              0);
    for (int32_t j = 0; j < p; ++j) {
      const double x = c.estimation.parmValue[j], h = 1e-4 * std::max(1.0, std::fabs(x));
      double up = 0.0, down = 0.0;
      c.estimation.parmValue[j] = x + h;
      ASSERT_EQ(ssm::sspObjective(c, &up), 0);
      c.estimation.parmValue[j] = x - h;
      ASSERT_EQ(ssm::sspObjective(c, &down), 0);
      c.estimation.parmValue[j] = x;
      const double difference = (up - down) / (2 * h);
      EXPECT_NEAR(g[j], difference, 1e-4 * std::max(1.0, std::fabs(difference)))
          << "parameter " << j << " at " << x;
      ++checked;
    }
    if (gradient != nullptr) *gradient = g;
  }

  void compare(ssm::SspContext& c) {
    const int32_t p = c.estimation.parmCount;
    const std::vector<double> start(c.estimation.parmValue, c.estimation.parmValue + p);
    lowerBounds.assign(c.estimation.parmLower, c.estimation.parmLower + p);
    for (const std::vector<double>& move : moves) {
      for (int32_t j = 0; j < p; ++j) {
        double x =
            start[j] + move[static_cast<size_t>(j) % move.size()] * (1 + std::fabs(start[j]));
        c.estimation.parmValue[j] =
            std::clamp(x, c.estimation.parmLower[j] + 1e-3, c.estimation.parmUpper[j] - 1e-3);
      }
      checkHere(c);
    }
    for (const std::vector<double>& point : points) {
      if (point.size() != static_cast<size_t>(p)) {
        ADD_FAILURE() << "a point of " << point.size() << " values for " << p << " parameters";
        continue;
      }
      std::copy(point.begin(), point.end(), c.estimation.parmValue);
      gradients.emplace_back();
      checkHere(c, &gradients.back());
    }
  }

  int32_t run() {
    ssm::SspAssemblySteps steps;
    using ContextStep = int32_t (*)(ssm::SspContext&);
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
      of(c).loaded = true;
      return ssm::sspLoadInputData(c, {c.data.byFirstRow, c.data.byRowCount}, *setup->timePattern);
    };
    steps.evalProgramPerObs = [](ssm::SspContext& c) {
      int32_t status = ssm::sspEvalProgramPerObs(c, ssm::sspFilterRecordsOf(c));
      if (status == 0) status = ssm::sspEngineSetup(c);
      if (status != 0) return status;
      of(c).compare(c);
      return 1;  // nothing further of the group
    };
    return FrontStep::run(steps);
  }
};

struct Case {
  const char* what;
  const char* statements;
  const char* file;
  std::vector<const char*> names;  // data columns, bound in this order
  std::vector<std::vector<double>> moves;
};

TEST(SspObjectiveGrad, BothGradientsEqualDifferencesOfTheObjective) {
  const std::vector<std::vector<double>> moves = {{0.0}, {0.3, -0.2, 0.1}, {-0.15, 0.25}};
  const Case cases[] = {
      {"regressors alone",
       "irregular wn; model dist = one speed wn;",
       "cars.csv",
       {"dist", "one", "speed"},
       moves},
      {"ARMA(1,1) trend",
       "trend a(arma(p=1 q=1)); model centred = a;",
       "lakehuron.csv",
       {"centred"},
       moves},
      {"ARMA(1,1) trend and a diffuse intercept",
       "trend a(arma(p=1 q=1)); model level = one a;",
       "lakehuron.csv",
       {"level", "one"},
       moves},
      // The difference carried in a state of its own, diffuse, beside the AR state, which starts
      // from its stationary variance: the trend's variance reaches the initial covariance.
      {"ARIMA(1,1,0) trend with its difference in a state of its own",
       "trend a(arma(p=1 d=1 ar=0.5)); irregular wn; model centred = a wn;",
       "lakehuron.csv",
       {"centred"},
       moves},
      // Its slope starts from the stationary q2 / (1 - phi^2): the slope variance reaches the
      // initial covariance too.
      {"damped local linear trend with a stationary slope",
       "trend dl(dll); irregular wn; model centred = dl wn;",
       "lakehuron.csv",
       {"centred"},
       moves},
      {"VARMA(1,1) block",
       "state v(2) type=varma(p=1 q=1) cov(g); comp c1 = v[1]; comp c2 = v[2];"
       " model y1 = c1; model y2 = c2;",
       "varma_pair.csv",
       {"y1", "y2"},
       moves},
  };
  for (const char* mode : {" noadjoint", ""})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + mode);
      GradStep step(std::string("proc ssm data=a") + mode + "; " + k.statements + " run;");
      for (const char* name : k.names) {
        if (std::string(name) == "one") {
          const size_t n = step.columns.empty() ? 0 : step.columns[0].size();
          step.column(name, std::vector<double>(n, 1.0));
        } else {
          step.column(name, csvColumn(k.file, name));
        }
      }
      step.moves = k.moves;
      step.run();
      EXPECT_GT(step.checked, 0) << (step.host.log.empty() ? "" : step.host.log.back().text);
    }
}

// A VARMA(1,1) block whose MA side has its first factor at 0, so that Theta = 0, with the AR
// side and the covariance factor at the VAR(1) maximum (where a search whose factors could not
// go below 0 used to stop). Theta is 0 for every value of the MA side's second factor and
// angles, so their derivatives vanish; only the first factor's is left, and it is positive:
// the objective falls as the factor goes below 0. Parameters: AR factors and angles, MA factors
// and angles, covariance factor. Reference gradient, central differences of the exact Gaussian
// likelihood with step 1e-6 (minus_loglik_angles of tests/e2e/run_ssm_estimates_reference.py):
//   x = [0.770401031, 0.858979, 3.376950023, 3.5014938609, 0, 0.1, 2.8628577134,
//        2.6649747297, 0.9809906094, 0.3485147371, 0.6866044302]
//   gradient: 11.018923594 for the MA first factor, 0 for the MA second factor and angles,
//   below 1e-4 for the others.
TEST(SspObjectiveGrad, VarmaMaSideAtZero) {
  const std::vector<double> point = {0.770401031,  0.858979,     3.376950023,  3.5014938609,
                                     0.0,          0.1,          2.8628577134, 2.6649747297,
                                     0.9809906094, 0.3485147371, 0.6866044302};
  for (const char* mode : {" noadjoint", ""}) {
    SCOPED_TRACE(mode);
    GradStep step(std::string("proc ssm data=a") + mode +
                  "; state v(2) type=varma(p=1 q=1) cov(g); comp c1 = v[1]; comp c2 = v[2];"
                  " model y1 = c1; model y2 = c2; run;");
    step.column("y1", csvColumn("varma_pair.csv", "y1"));
    step.column("y2", csvColumn("varma_pair.csv", "y2"));
    step.points = {point};
    step.run();
    ASSERT_EQ(step.gradients.size(), 1u);
    const std::vector<double>& g = step.gradients[0];
    ASSERT_EQ(g.size(), point.size());
    EXPECT_NEAR(g[4], 11.018923594, 1e-5);
    for (size_t j : {5u, 6u, 7u}) EXPECT_NEAR(g[j], 0.0, 1e-9) << j;
    for (size_t j : {0u, 1u, 2u, 3u, 8u, 9u, 10u}) EXPECT_NEAR(g[j], 0.0, 2e-4) << j;
    // The search may take the first factor below 0.
    ASSERT_EQ(step.lowerBounds.size(), point.size());
    EXPECT_LT(step.lowerBounds[4], -0.99);
  }
}

}  // namespace
