// Maximum-likelihood estimation benchmarks: the one-equation likelihood kernels minimised by the
// optimizer server's techniques (quasi-Newton, the default, and Newton-Raphson), for a probit
// of 10^6 observations on an intercept and 20 regressors and for the Tobit model of affairs
// (examples/data/affairs.csv: affairs censored at 0 on age, yearsmarried, religiousness,
// occupation and rating). R's counterparts are in limdep_estimation_r.R: glm's probit on the
// same data (written as CSV with TM_LIMDEP_PROBIT_DATA=FILE) and optim (BFGS, analytic
// gradient) on the Tobit likelihood from the same start. The counters report the log
// likelihood reached, to compare with R's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/optimizer/minimisation_techniques.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace {

using namespace limdep;
namespace opt = host::optserver;

// Observations as flat rows: the design row (columns), the response and its code.
struct Rows {
  int32_t columns = 0;
  std::vector<double> design, response;
  std::vector<int32_t> codes;
  size_t next = 0, count = 0;
};

void firstRow(LdvLikelihoodContext& c, int32_t) { static_cast<Rows*>(c.source.state)->next = 0; }

int32_t nextRow(LdvLikelihoodContext& c) {
  Rows& r = *static_cast<Rows*>(c.source.state);
  if (r.next >= r.count) return 0;
  const size_t i = r.next++;
  c.designRow = r.design.data() + i * size_t(r.columns);
  c.responseRow = r.response.data() + i;
  c.responseCodes = r.codes.data() + i;
  return 1;
}

PtrVector view(std::vector<void*>& v) {
  return PtrVector{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data()};
}

// One equation over the rows: a regression parameter per design column, and a scale for a
// continuous response; the kernels as the optimizer's objective and gradient.
struct Model {
  Rows rows;
  std::vector<double> theta, buffer;
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regressors, scales, none;
  ResponseRecord response;
  EquationRecord equation;
  LdvLikelihoodContext context;

  void build(int32_t kind, bool scale) {
    const int32_t n = rows.columns + (scale ? 1 : 0);
    theta.assign(size_t(n), 0.0);
    buffer.assign(size_t(n), 0.0);
    int32_t index = 0;
    auto add = [&](int32_t parameterKind, int32_t column, std::vector<void*>& list) {
      ParameterRecord& p = parameters.emplace_back();
      p.kind = parameterKind;
      p.designColumn = column;
      p.activeIndex = index;
      p.valuePointer = &theta[size_t(index++)];
      list.push_back(&p);
    };
    for (int32_t k = 0; k < rows.columns; ++k) add(kParamRegression, k, regressors);
    if (scale) add(kParamScale, -1, scales);
    response.kind = kind;
    response.designPosition = 0;
    if (kind == kResponseDiscrete) {
      response.levelCount = 2;
      response.distribution = 1;  // normal: probit
    }
    equation.regressionParameters = view(regressors);
    equation.scaleParameters = view(scales);
    equation.limitParameters = view(none);
    equation.frontierParameters = view(none);
    equation.response = &response;
    ldvSetTailGuard(1e-10, context.tailGuard);
    context.source = {&rows, firstRow, nextRow};
    const auto count = static_cast<double>(rows.count);
    context.usedObservationCount = static_cast<int32_t>(rows.count);
    context.sumWeight = context.sumFrequency = context.sumWeightFrequency = count;
    context.parameterCount = n;
    context.gradientBuffer = buffer.data();
    context.mainEquation = &equation;
  }

  opt::Problem problem() {
    opt::Problem p;
    p.n = static_cast<int32_t>(theta.size());
    p.objective = [this](const double* x, double* f) {
      theta.assign(x, x + theta.size());
      LdvKernelCall call{&context};
      const int32_t status = ldvUniObjective(call);
      *f = call.objective;
      return status;
    };
    p.gradient = [this](const double* x, double* f, double* g) {
      theta.assign(x, x + theta.size());
      LdvKernelCall call{&context};
      call.gradient = g;
      const int32_t status = ldvUniGradient(call);
      *f = call.objective;
      return status;
    };
    p.lower.assign(theta.size(), -INFINITY);
    p.upper.assign(theta.size(), INFINITY);
    return p;
  }
};

// The probit data: x_ij standard normal (xorshift and Box-Muller), y = 1 when
// x·beta + e > 0 with beta_0 = 0.2 and beta_j = 0.1 (j mod 5 − 2), e standard normal.
constexpr int64_t kProbitRows = 1000000;
constexpr int32_t kProbitRegressors = 20;

Model& probit() {
  static Model* m = [] {
    auto* model = new Model;
    Rows& r = model->rows;
    r.columns = kProbitRegressors + 1;
    r.count = size_t(kProbitRows);
    r.design.resize(r.count * size_t(r.columns));
    r.response.resize(r.count);
    r.codes.resize(r.count);
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto uniform = [&state] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    auto normal = [&uniform] {
      return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    };
    for (size_t i = 0; i < r.count; ++i) {
      double* row = r.design.data() + i * size_t(r.columns);
      row[0] = 1.0;
      double index = 0.2;
      for (int32_t j = 1; j <= kProbitRegressors; ++j) {
        row[j] = normal();
        index += 0.1 * ((j % 5) - 2) * row[j];
      }
      const int32_t y = index + normal() > 0 ? 1 : 0;
      r.response[i] = y;
      r.codes[i] = y;
    }
    model->build(kResponseDiscrete, false);
    if (const char* path = std::getenv("TM_LIMDEP_PROBIT_DATA")) {
      std::ofstream out(path);
      out.precision(17);
      out << "y";
      for (int32_t j = 1; j <= kProbitRegressors; ++j) out << ",x" << j;
      out << '\n';
      for (size_t i = 0; i < r.count; ++i) {
        out << r.codes[i];
        for (int32_t j = 1; j <= kProbitRegressors; ++j)
          out << ',' << r.design[i * size_t(r.columns) + size_t(j)];
        out << '\n';
      }
    }
    return model;
  }();
  return *m;
}

// The Tobit model of affairs: the censored observations (affairs 0) are coded as below their
// upper limit 0.
Model& tobit() {
  static Model* m = [] {
    auto* model = new Model;
    Rows& r = model->rows;
    r.columns = 6;
    std::ifstream in(std::string(TM_EXAMPLES_DIR) + "/data/affairs.csv");
    std::string line;
    std::getline(in, line);  // affairs,gender,age,yearsmarried,children,religiousness,
                             // education,occupation,rating
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream s(line);
      for (std::string cell; std::getline(s, cell, ',');) f.push_back(cell);
      if (f.size() < 9) continue;
      const double y = std::stod(f[0]);
      r.design.insert(r.design.end(), {1.0, std::stod(f[2]), std::stod(f[3]), std::stod(f[5]),
                                       std::stod(f[7]), std::stod(f[8])});
      r.response.push_back(y);
      r.codes.push_back(y <= 0 ? kLdvBelowUpper : 0);
    }
    r.count = r.response.size();
    model->build(kResponseCensored, true);
    return model;
  }();
  return *m;
}

// The start of both programs: the intercept at the mean response (the probit: 0), the other
// coefficients 0, the scale at the response's standard deviation.
std::vector<double> startOf(Model& m, bool probitModel) {
  std::vector<double> start(m.theta.size(), 0.0);
  if (probitModel) return start;
  double sum = 0.0, squares = 0.0;
  for (double y : m.rows.response) {
    sum += y;
    squares += y * y;
  }
  const auto n = static_cast<double>(m.rows.count);
  start[0] = sum / n;
  start.back() = std::sqrt(squares / n - start[0] * start[0]);
  return start;
}

void fit(benchmark::State& state, Model& m, bool probitModel) {
  const auto technique = static_cast<int32_t>(state.range(0));
  const opt::Problem p = m.problem();
  opt::Outcome out;
  for (auto _ : state) {
    out = opt::minimise(p, technique, opt::Criteria{}, startOf(m, probitModel));
    benchmark::DoNotOptimize(out.objective);
  }
  state.SetLabel(opt::techniqueName(technique));
  state.counters["logL"] = -out.objective;
  state.counters["status"] = out.status;
  state.counters["iterations"] = out.iterations;
  state.counters["calls"] = out.functionCalls;
}

void BM_ProbitMillionRowsTwentyRegressors(benchmark::State& state) { fit(state, probit(), true); }
BENCHMARK(BM_ProbitMillionRowsTwentyRegressors)
    ->Arg(opt::kTechQuasiNewton)
    ->Arg(opt::kTechNewtonRaphson)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One gradient pass of the model at 0.05 in every coefficient, once per iteration.
void gradientOnce(benchmark::State& state, Model& m) {
  const opt::Problem p = m.problem();
  std::vector<double> x(m.theta.size(), 0.05), g(m.theta.size());
  double f = 0.0;
  for (auto _ : state) {
    p.gradient(x.data(), &f, g.data());
    benchmark::DoNotOptimize(f);
  }
}

void BM_ProbitGradientOnce(benchmark::State& state) { gradientOnce(state, probit()); }
BENCHMARK(BM_ProbitGradientOnce)->Unit(benchmark::kMillisecond);

// One gradient pass at the coefficients that generated the data, where x'b spreads as at a fit's
// estimates (standard deviation 0.63): about two thirds of the observations have |x'b| below
// 0.663 and take erf's first range, the rest erfc's second, at random (at 0.05 nearly all take
// the first; in the 10^6-row run's data half take each).
void BM_ProbitGradientOnceAtTheTruth(benchmark::State& state) {
  Model& m = probit();
  const opt::Problem p = m.problem();
  std::vector<double> x(m.theta.size()), g(m.theta.size());
  x[0] = 0.2;
  for (int32_t j = 1; j <= kProbitRegressors; ++j) x[size_t(j)] = 0.1 * ((j % 5) - 2);
  double f = 0.0;
  for (auto _ : state) {
    p.gradient(x.data(), &f, g.data());
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_ProbitGradientOnceAtTheTruth)->Unit(benchmark::kMillisecond);

// The probit's objective alone, and the gradient of a logit on the same rows, which takes the
// general per-observation path (evaluator, predictor and scores through the parameter records):
// the binary probit's own pass against it.
void BM_ProbitObjectiveOnce(benchmark::State& state) {
  Model& m = probit();
  const opt::Problem p = m.problem();
  std::vector<double> x(m.theta.size(), 0.05);
  double f = 0.0;
  for (auto _ : state) {
    p.objective(x.data(), &f);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_ProbitObjectiveOnce)->Unit(benchmark::kMillisecond);

void BM_LogitGradientOnceGeneralPath(benchmark::State& state) {
  Model& m = probit();
  m.response.distribution = 2;
  gradientOnce(state, m);
  m.response.distribution = 1;
}
BENCHMARK(BM_LogitGradientOnceGeneralPath)->Unit(benchmark::kMillisecond);

void BM_TobitAffairs(benchmark::State& state) { fit(state, tobit(), false); }
BENCHMARK(BM_TobitAffairs)
    ->Arg(opt::kTechQuasiNewton)
    ->Arg(opt::kTechNewtonRaphson)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
