// Benchmarks of the state-space numeric kernels at the filter's state sizes (13 and 50):
// packed sandwich products, the rank-revealing factorization and the pivoted sweep, the dense
// solve, the sparse transition sandwich (direct and through a pair list) and the sparse
// vector product, and the guarded and the checked BLAS scaled addition. The figure is time per
// call.
// Sections of other parts of the library keep to their own namespaces below.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/numeric_limits.h"
#include "statespace/fp_guard.h"
#include "statespace/dense_algebra.h"
#include "statespace/packed_symmetric.h"
#include "statespace/sparse_rows.h"
#include "statespace/vector_kernels.h"

namespace kernels_bench {

std::vector<double> randomValues(size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> draw(-1.0, 1.0);
  std::vector<double> values(count);
  for (double& v : values) v = draw(random);
  return values;
}

// A well-conditioned packed covariance of order n: G G' / n + I.
std::vector<double> packedCovariance(int32_t n, unsigned seed) {
  const std::vector<double> g = randomValues(static_cast<size_t>(n) * n, seed);
  std::vector<double> p(static_cast<size_t>(n) * (n + 1) / 2);
  size_t at = 0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      double s = ssnVecDot(&g[i * n], &g[j * n], n) / n;
      p[at++] = s + (i == j ? 1.0 : 0.0);
    }
  }
  return p;
}

void packedSandwich(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> t = randomValues(static_cast<size_t>(n) * n, 1);
  const std::vector<double> p = packedCovariance(n, 2);
  std::vector<double> out(p.size());
  for (auto _ : state) {
    ssnPackedSandwich(out.data(), t.data(), p.data(), t.data(), n, n);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(packedSandwich)->Arg(13)->Arg(50);

// The floating-point guard around a short kernel (a scaled addition of 13 values through the
// BLAS), with the caller's flags clear (0), with the invalid flag of a comparison with a NaN set
// (1: the guard clears and sets it back in MXCSR), and with an overflow raised through fenv.h
// (2: held in the x87 unit too, cleared and set back through fenv.h).
void guardedShortAxpy(benchmark::State& state) {
  const int32_t n = 13;
  const std::vector<double> x = randomValues(n, 3);
  std::vector<double> y = randomValues(n, 4);
  feclearexcept(FE_ALL_EXCEPT);
  if (state.range(0) == 1) {
    volatile double nan = std::numeric_limits<double>::quiet_NaN();
    volatile bool less = nan < 1.0;
    (void)less;
  } else if (state.range(0) == 2) {
    feraiseexcept(FE_OVERFLOW);
  }
  for (auto _ : state) {
    ssnVecAxpy(y.data(), y.data(), x.data(), n, 1e-3);
    benchmark::DoNotOptimize(y.data());
  }
  feclearexcept(FE_ALL_EXCEPT);
}
BENCHMARK(guardedShortAxpy)->Arg(0)->Arg(1)->Arg(2);

void packedQuadraticForm(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> t = randomValues(static_cast<size_t>(n) * n, 1);
  const std::vector<double> p = packedCovariance(n, 2);
  std::vector<double> out(p.size()), work(n);
  for (auto _ : state) {
    ssnPackedQuadraticForm(p.data(), n, t.data(), n, out.data(), work.data(), 0);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(packedQuadraticForm)->Arg(13)->Arg(50);

void symSandwichPacked(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> s = packedCovariance(n, 3);
  const std::vector<double> r = packedCovariance(n, 4);
  std::vector<double> out(s.size());
  for (auto _ : state) {
    ssnSymSandwichPacked(out.data(), s.data(), r.data(), s.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(symSandwichPacked)->Arg(13)->Arg(50);

void matTimesSym(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> a = randomValues(static_cast<size_t>(n) * n, 5);
  const std::vector<double> s = packedCovariance(n, 6);
  std::vector<double> out(a.size());
  for (auto _ : state) {
    ssnMatTimesSym(out.data(), a.data(), s.data(), n, n);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(matTimesSym)->Arg(13)->Arg(50);

void symFactorRank(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> s = packedCovariance(n, 7);
  std::vector<double> result(s.size()), work(n);
  std::string flags(n, '0');
  double logDet = 0;
  int32_t rank = 0, leading = 0;
  for (auto _ : state) {
    ssnSymFactorRank(s.data(), n, result.data(), &logDet, &rank, &leading,
                     kRtSqrtHalfEpsilonRounded, work.data(), flags.data());
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(symFactorRank)->Arg(13)->Arg(50);

void generalInverseBySize(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> s = packedCovariance(n, 8);
  std::vector<double> result(s.size()), work(2 * n);
  std::string flags(n, '0');
  double logDet = 0;
  int32_t rank = 0;
  for (auto _ : state) {
    ssnSymGeneralInverse(s.data(), n, result.data(), &logDet, &rank, kRtSqrtHalfEpsilonRounded,
                         work.data(), flags.data(), 1);
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(generalInverseBySize)->Arg(13)->Arg(50);

void solveLinear(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<double> a0 = randomValues(static_cast<size_t>(n) * n, 9);
  for (int32_t i = 0; i < n; ++i) a0[i * n + i] += n;
  const std::vector<double> b0 = randomValues(n, 10);
  std::vector<double> a(a0.size()), b(b0.size()), work(ssnSolveLinearWorkDoubles(n));
  for (auto _ : state) {
    a = a0;
    b = b0;
    benchmark::DoNotOptimize(ssnSolveLinear(a.data(), b.data(), n, 1, work.data(), 0));
  }
}
BENCHMARK(solveLinear)->Arg(13)->Arg(50);

// A sparse transition of order n: a local linear trend, a dummy seasonal of period n - 3
// (a row of -1 over a shifted identity) and one autoregressive state.
struct Transition {
  std::vector<SparseRowSlot> table;
  std::vector<SparseEntry> entries;
  SparseRows rows{};
  explicit Transition(int32_t n) {
    std::vector<std::vector<SparseEntry>> byRow(n);
    byRow[0] = {{0, 1.0}, {1, 1.0}};
    byRow[1] = {{1, 1.0}};
    const int32_t first = 2, last = n - 2;  // seasonal states
    for (int32_t c = first; c <= last; ++c) byRow[first].push_back({c, -1.0});
    for (int32_t r = first + 1; r <= last; ++r) byRow[r] = {{r - 1, 1.0}};
    byRow[n - 1] = {{n - 1, 0.7}};
    for (const auto& row : byRow) entries.insert(entries.end(), row.begin(), row.end());
    table.resize(n);
    size_t next = 0;
    for (int32_t r = 0; r < n; ++r) {
      table[r] = {entries.data() + next, static_cast<int32_t>(byRow[r].size())};
      next += byRow[r].size();
    }
    rows = {n, n, static_cast<int32_t>(entries.size()), table.data(), entries.data()};
  }
};

void sparseSandwich(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Transition t(n);
  const std::vector<double> p = packedCovariance(n, 11);
  std::vector<double> out(p.size());
  for (auto _ : state) {
    ssnSparseSandwichPacked(out.data(), &t.rows, p.data(), &t.rows, 0);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(sparseSandwich)->Arg(13)->Arg(50);

void sparseSandwichPairList(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Transition t(n);
  const std::vector<double> p = packedCovariance(n, 11);
  std::vector<double> out(p.size());
  const int32_t count = ssnSparseSamePattern(&t.rows, &t.rows);
  std::vector<SparsePairItem> items(count);
  int32_t written = 0;
  ssnSparsePairList(&t.rows, &t.rows, items.data(), &written, count);
  for (auto _ : state) {
    ssnPackedAddPairs(out.data(), p.data(), n, items.data(), written, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["items"] = written;
}
BENCHMARK(sparseSandwichPairList)->Arg(13)->Arg(50);

void sparseRowProduct(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Transition t(n);
  const std::vector<double> x = randomValues(n, 12);
  std::vector<double> y(n);
  for (auto _ : state) {
    ssnSparseMulVec(y.data(), &t.rows, x.data(), n, 0, 1, 0, 0);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(sparseRowProduct)->Arg(13)->Arg(50);

// The in-place scaled addition goes through the BLAS and its floating-point guard from three
// elements on; the loop form (separate output) shows what the guard costs.
void guardedAxpyInPlace(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> x = randomValues(n, 13);
  std::vector<double> y = randomValues(n, 14);
  for (auto _ : state) {
    ssnVecAxpy(y.data(), y.data(), x.data(), n, 1e-9);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(guardedAxpyInPlace)->Arg(13)->Arg(50);

// The checked in-place scaled addition: the same BLAS call, its trap found from the finiteness
// of the operands and the result, the flags left to the caller's scope.
void checkedAxpyInPlace(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> x = randomValues(n, 13);
  std::vector<double> y = randomValues(n, 14);
  for (auto _ : state) {
    ssnAxpyContiguousChecked(y.data(), x.data(), n, 1e-9);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(checkedAxpyInPlace)->Arg(13)->Arg(50);

void loopAxpy(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> x = randomValues(n, 13);
  const std::vector<double> y = randomValues(n, 14);
  std::vector<double> z(n);
  for (auto _ : state) {
    ssnVecAxpy(z.data(), y.data(), x.data(), n, 1e-9);
    benchmark::DoNotOptimize(z.data());
  }
}
BENCHMARK(loopAxpy)->Arg(13)->Arg(50);

}  // namespace kernels_bench

// ---- Diffuse filter: passes over a basic structural model ----
//
// Basic structural model, monthly (level, slope and a trigonometric season: state size 13, all
// diffuse), n = 10,000 simulated observations; the transition is kept as sparse rows with pair
// lists for the covariance sandwiches, as the engines keep theirs. One filter pass, filter plus
// smoother, filter plus gradient (four variance parameters), the gradient pass again with an
// exception flag left raised by its caller; per-step store in memory and in a temporary file.
// Figures: time per step, and bytes allocated per pass (operator new and the host pool, counted
// inside the timed loop; zero in steady state).

#include <fenv.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "host/platform/host.h"
#include "runtime/host_binding.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_workspace.h"
#include "statespace/gradient_filter.h"
#include "statespace/smoother.h"

namespace filter_bench {
std::atomic<int64_t> allocatedBytes{0};
}  // namespace filter_bench

// Every heap allocation of the program is counted, so that a pass that allocates shows it. The
// replacements stay out of line so that the compiler pairs them as the library's own.
__attribute__((noinline)) void* operator new(size_t size) {
  filter_bench::allocatedBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace filter_bench {

constexpr int32_t kPeriod = 12;
constexpr int32_t kStates = kPeriod + 1;
constexpr int32_t kSteps = 10000;
constexpr int64_t kPacked = kStates * (kStates + 1) / 2;

// The host pool of the run, wrapped so that its allocations are counted too.
struct CountingPool {
  HostPool table;  // first
  HostPool* inner;
  static void* allocate(HostPool* pool, int64_t size, uint32_t flags) {
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    HostPool* inner = reinterpret_cast<CountingPool*>(pool)->inner;
    return inner->allocate(inner, size, flags);
  }
};

// A sparse matrix in one block of the pool, from a dense one.
SparseRows* sparseFrom(HostPool* pool, const std::vector<double>& dense, int32_t rows,
                       int32_t columns) {
  int32_t entries = 0;
  for (double v : dense) entries += v != 0.0;
  void* block = pool->allocate(pool, ssnSparseRowsBlockBytes(rows, entries), 0);
  SparseRows* m = ssnLayoutSparseRows(block, rows, columns, entries);
  int32_t k = 0;
  for (int32_t i = 0; i < rows; ++i) {
    m->rowTable[i].first = m->entries + k;
    m->rowTable[i].count = 0;
    for (int32_t j = 0; j < columns; ++j) {
      const double v = dense[static_cast<size_t>(i) * columns + j];
      if (v == 0.0) continue;
      m->entries[k++] = SparseEntry{j, v};
      ++m->rowTable[i].count;
    }
  }
  return m;
}

// The model behind the system and element operation tables.
struct StructuralModel {
  StateSpaceSystemOps ops{};  // first: the table pointer is the model
  StateBlockOps elementOps{};
  SparseRows* T = nullptr;
  SparseRows* Tt = nullptr;
  std::vector<SparsePairItem> forward, backward;  // pair lists of T P T' and T'N T
  std::vector<double> Q, Z, H, x0, P0, A0;
  std::vector<std::vector<double>> dQ;  // per parameter (irregular: none)
};

StructuralModel& modelOf(const void* ops) {
  return *const_cast<StructuralModel*>(static_cast<const StructuralModel*>(ops));
}

void transition(const StateSpaceSystemOps* ops, const double* in, int32_t k, double* out) {
  ssnSparseMulBlock(out, modelOf(ops).T, in, k, 0);
}
void propagate(const StateSpaceSystemOps* ops, const double* P, double* out, int32_t add) {
  const StructuralModel& m = modelOf(ops);
  ssnPackedAddPairs(out, P, kStates, m.forward.data(), static_cast<int32_t>(m.forward.size()), add);
}
void propagateTransposed(const StateSpaceSystemOps* ops, const double* N, double* out,
                         int32_t add) {
  const StructuralModel& m = modelOf(ops);
  ssnPackedAddPairs(out, N, kStates, m.backward.data(), static_cast<int32_t>(m.backward.size()),
                    add);
}
void transposed(const StateSpaceSystemOps* ops, const double* in, int32_t k, double* out) {
  ssnSparseMulBlock(out, modelOf(ops).Tt, in, k, 0);
}
const double* disturbance(const StateSpaceSystemOps* ops) { return modelOf(ops).Q.data(); }
void addDerivativeQ(const StateBlockOps* ops, int32_t j, const double* in, double* out) {
  const StructuralModel& m = *reinterpret_cast<const StructuralModel*>(
      reinterpret_cast<const char*>(ops) - offsetof(StructuralModel, elementOps));
  for (int64_t i = 0; i < kPacked; ++i) out[i] = in[i] + (m.dQ[j].empty() ? 0.0 : m.dQ[j][i]);
}

// The pair list of lower(A P A'), built once for the fixed pattern.
void pairListOf(const SparseRows* A, std::vector<SparsePairItem>& items) {
  const int32_t count = ssnSparseSamePattern(A, A);
  items.resize(static_cast<size_t>(count));
  int32_t written = 0;
  ssnSparsePairList(A, A, items.data(), &written, count);
  items.resize(static_cast<size_t>(written));
}

void buildModel(StructuralModel& m, HostPool* pool) {
  std::vector<double> T(kStates * kStates, 0.0);
  auto at = [&](int32_t i, int32_t j) -> double& { return T[i * kStates + j]; };
  at(0, 0) = at(0, 1) = at(1, 1) = 1.0;
  m.Z.assign(kStates, 0.0);
  m.Z[0] = 1.0;
  std::vector<double> season(kStates, 0.0);
  for (int32_t j = 1, s = 2; 2 * j <= kPeriod; ++j) {
    const double lambda = 2.0 * std::numbers::pi * j / kPeriod;
    m.Z[s] = 1.0;
    at(s, s) = std::cos(lambda);
    season[s] = 1.0;
    if (2 * j == kPeriod) {
      s += 1;
      continue;
    }
    at(s, s + 1) = std::sin(lambda);
    at(s + 1, s) = -std::sin(lambda);
    at(s + 1, s + 1) = std::cos(lambda);
    season[s + 1] = 1.0;
    s += 2;
  }
  std::vector<double> Tt(T.size());
  for (int32_t i = 0; i < kStates; ++i)
    for (int32_t j = 0; j < kStates; ++j) Tt[j * kStates + i] = T[i * kStates + j];
  m.T = sparseFrom(pool, T, kStates, kStates);
  m.Tt = sparseFrom(pool, Tt, kStates, kStates);
  pairListOf(m.T, m.forward);
  pairListOf(m.Tt, m.backward);
  const double variances[] = {7e-4, 1e-6, 6.4e-5};
  auto packedDiagonal = [](const std::vector<double>& d) {
    std::vector<double> p(kPacked, 0.0);
    for (int32_t i = 0; i < kStates; ++i) p[i * (i + 1) / 2 + i] = d[i];
    return p;
  };
  std::vector<double> diagonal(kStates, 0.0);
  diagonal[0] = variances[0];
  diagonal[1] = variances[1];
  for (int32_t i = 2; i < kStates; ++i) diagonal[i] = variances[2] * season[i];
  m.Q = packedDiagonal(diagonal);
  m.H = {1.3e-4};
  m.x0.assign(kStates, 0.0);
  m.P0.assign(kPacked, 0.0);
  m.A0.assign(kStates * kStates, 0.0);
  for (int32_t i = 0; i < kStates; ++i) m.A0[i * kStates + i] = 1.0;
  std::vector<double> unit(kStates, 0.0);
  m.dQ.assign(4, {});
  unit[0] = 1.0;
  m.dQ[1] = packedDiagonal(unit);
  unit[0] = 0.0;
  unit[1] = 1.0;
  m.dQ[2] = packedDiagonal(unit);
  m.dQ[3] = packedDiagonal(season);
  m.ops.transitionTimesColumns = transition;
  m.ops.propagateCovariance = propagate;
  m.ops.propagateTransposed = propagateTransposed;
  m.ops.transposedTimesColumns = transposed;
  m.ops.disturbanceCovariance = disturbance;
  m.elementOps.addDerivativeCovariance = addDerivativeQ;
}

// A series simulated from the model: level and slope random walks, a seasonal pattern, noise.
std::vector<double> simulate() {
  std::mt19937_64 random(2024);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> y(kSteps);
  double level = 5.0, slope = 0.01;
  for (int32_t t = 0; t < kSteps; ++t) {
    y[t] = level + 0.1 * std::sin(2 * std::numbers::pi * t / kPeriod) + 0.01 * normal(random);
    slope += 0.001 * normal(random);
    level += slope + 0.02 * normal(random);
  }
  return y;
}

// Gradient runs: element records and accumulators for the four variance parameters.
struct GradientState {
  FilterModelState state{};  // first
  std::vector<double> sums[6];
  std::vector<double> irregularDerivative;
  const double* noiseDerivatives[4] = {};
  std::vector<int32_t> active, kinds;
};

void passStart(FilterModelState* s) {
  auto* g = reinterpret_cast<GradientState*>(s);
  for (ElementFilterRecord* array : {s->currentRecords, s->previousRecords}) {
    for (int32_t j = 0; j < s->elementCount; ++j) {
      std::fill(array[j].dx, array[j].dx + kStates, 0.0);
      std::fill(array[j].dP, array[j].dP + kPacked, 0.0);
      std::fill(array[j].dA, array[j].dA + kStates * kStates, 0.0);
      std::fill(array[j].dS, array[j].dS + kPacked, 0.0);
      std::fill(array[j].ds, array[j].ds + kStates, 0.0);
    }
  }
  for (auto& sum : g->sums) std::fill(sum.begin(), sum.end(), 0.0);
  g->noiseDerivatives[0] = g->irregularDerivative.data();
}

// One run's records over a workspace of the pool.
class Run {
 public:
  // `likelihoodOnly`: a workspace that keeps nothing for the smoother, whose passes may take
  // the steady state (unless `fullRecursion`).
  Run(HostPool* pool, StructuralModel& model, const std::vector<double>& y, bool fileStore,
      bool gradient, bool likelihoodOnly = false, bool fullRecursion = false)
      : y_(y) {
    layout_.n = kSteps;
    layout_.constantCount = 1;
    status_ = ssnAllocFilterWorkspace(pool, &layout_, kStates, kStates,
                                      likelihoodOnly ? kWorkspaceLikelihood : kWorkspaceStates,
                                      fileStore, 256, &workspace_);
    system_.stateDimension = system_.diffuseCount = kStates;
    system_.ops = &model.ops;
    system_.sparseObservationRows = 1;
    observations_.y = y_.data();
    observations_.noiseVariances = model.H.data();
    observations_.rows = model.Z.data();
    data_.stateDimension = data_.diffuseCount = kStates;
    data_.layout = &layout_;
    data_.observations = &observations_;
    data_.system = &systemData_;
    data_.initialState = model.x0.data();
    data_.initialCovariance = model.P0.data();
    data_.initialDiffuse = model.A0.data();
    run_.workspace = workspace_;
    run_.collapseWhileFiltering = 1;
    run_.fullRecursion = fullRecursion ? 1 : 0;
    if (!likelihoodOnly) {
      run_.keepSmoothingErrors = 1;
      run_.smoothedState = 1;
      run_.smoothedDisturbances = 1;
    }
    if (!gradient || status_ != kSsnOk) return;
    ElementFilterRecord* records = nullptr;
    status_ = ssnAllocRunRecords(pool, kStates, kStates, 1, 0, 10, &records);
    if (status_ != kSsnOk) return;
    for (int32_t j = 0; j < 4; ++j) {
      records[5 + j].dS = records[j].dS;
      records[5 + j].ds = records[j].ds;
    }
    FilterModelState& s = gradient_.state;
    for (auto& sum : gradient_.sums) sum.assign(4, 0.0);
    gradient_.irregularDerivative.assign(kSteps, 1.0);
    gradient_.active.assign(4, 1);
    gradient_.kinds.assign(4, 0);
    s.elementCount = 4;
    s.elementActive = gradient_.active.data();
    s.elementKinds = gradient_.kinds.data();
    s.collapsedGradient = gradient_.sums[0].data();
    s.diffuseGradient = gradient_.sums[1].data();
    s.diffuseLogDetTerms = gradient_.sums[2].data();
    s.collapsedLogDetTerms = gradient_.sums[3].data();
    s.diffuseQuadraticTerms = gradient_.sums[4].data();
    s.collapsedQuadraticTerms = gradient_.sums[5].data();
    s.noiseVarianceDerivatives = gradient_.noiseDerivatives;
    s.elementOps = &model.elementOps;
    s.currentRecords = records;
    s.previousRecords = records + 5;
    s.gradientStep = ssnGradientStep;
    s.elementTransition = ssnGradientTransition;
    s.elementSwap = ssnElementSwap;
    s.passStart = passStart;
    system_.modelState = &s;
    run_.gradientRun = 1;
  }
  ~Run() {
    if (workspace_ != nullptr) ssnCloseRunStore(workspace_);
  }
  int32_t status() const { return status_; }
  int32_t filter() { return ssnDiffuseFilter(&system_, &data_, &run_); }
  int32_t smooth() { return ssnSmoother(&system_, &data_, &run_); }
  int64_t steadySteps() const { return workspace_->steadySteps; }

 private:
  std::vector<double> y_;
  FilterObsLayout layout_{};
  FilterObsData observations_{};
  FilterSystemData systemData_{};
  FilterSystem system_{};
  FilterData data_{};
  FilterRun run_{};
  FilterWorkspace* workspace_ = nullptr;
  GradientState gradient_;
  int32_t status_ = 0;
};

enum Pass : int64_t {
  kFilterOnly = 0,
  kFilterAndSmoother = 1,
  kFilterAndGradient = 2,
  // The gradient pass run with an invalid-operation flag already raised by the caller (as a
  // comparison with a missing value leaves it): every floating-point guard then has to save,
  // clear and restore the caller's flags, the dearest path of the guard.
  kGradientAfterFlag = 3,
  // The likelihood and its gradient alone, as an optimizer asks for them: once the covariance
  // and its derivatives have settled the pass keeps the gains (the steady state); the same pass
  // with the full recursion at every step beside it.
  kSteadyGradient = 4,
  kFullRecursionGradient = 5,
};

// range(0): the pass; range(1): 0 memory store, 1 temporary-file store.
void structuralModelPass(benchmark::State& state) {
  const auto pass = static_cast<Pass>(state.range(0));
  const bool fileStore = state.range(1) != 0;
  host::HostOptions options;
  options.readEnvironment = false;
  auto host = host::Host::create(options);
  rtBindHost(host->services());
  const char poolRecord[24] = {};
  HostPool* inner = host->services()->createPool(host->services(), poolRecord, nullptr, "bench");
  CountingPool pool{};
  pool.table = *inner;
  pool.table.allocate = CountingPool::allocate;
  pool.inner = inner;
  StructuralModel model;
  buildModel(model, &pool.table);
  const std::vector<double> y = simulate();
  {
    const bool likelihoodOnly = pass == kSteadyGradient || pass == kFullRecursionGradient;
    Run run(&pool.table, model, y, fileStore,
            pass == kFilterAndGradient || pass == kGradientAfterFlag || likelihoodOnly,
            likelihoodOnly, pass == kFullRecursionGradient);
    if (run.status() != kSsnOk) {
      state.SkipWithError("the workspace could not be made");
    } else {
      int64_t bytes = 0;
      for (auto _ : state) {
        const int64_t before = allocatedBytes.load(std::memory_order_relaxed);
        if (pass == kGradientAfterFlag) feraiseexcept(FE_INVALID);
        int32_t status = run.filter();
        if (status == kSsnOk && pass == kFilterAndSmoother) status = run.smooth();
        bytes += allocatedBytes.load(std::memory_order_relaxed) - before;
        if (status != kSsnOk) {
          state.SkipWithError("the pass failed");
          break;
        }
      }
      if (pass == kGradientAfterFlag) feclearexcept(FE_ALL_EXCEPT);
      state.counters["per_step"] =
          benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
      state.counters["bytes_per_pass"] =
          static_cast<double>(bytes) / std::max<int64_t>(1, state.iterations());
      state.counters["steady_steps"] = static_cast<double>(run.steadySteps());
    }
  }
  inner->release(inner);
  rtBindHost(nullptr);
}
BENCHMARK(structuralModelPass)
    ->ArgNames({"pass", "file"})
    ->Args({kFilterOnly, 0})
    ->Args({kFilterOnly, 1})
    ->Args({kFilterAndSmoother, 0})
    ->Args({kFilterAndSmoother, 1})
    ->Args({kFilterAndGradient, 0})
    ->Args({kFilterAndGradient, 1})
    ->Args({kGradientAfterFlag, 0})
    ->Args({kSteadyGradient, 0})
    ->Args({kFullRecursionGradient, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace filter_bench

// ---- Special functions and the real FFT: the incomplete gamma in tight loops (series and
// continued-fraction forms, near the mode of large shapes), and the FFT of length 2^16 and of
// lengths with large prime factors (23^2 19^2 through the general odd radix). Figures are
// nanoseconds per call / per transform. ----
#include <cmath>

#include "statespace/fft.h"
#include "statespace/special_functions.h"

namespace numerics_bench {

void incompleteGamma(benchmark::State& state) {
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> logUnit(std::log(0.01), std::log(500.0));
  std::vector<std::pair<double, double>> cases(4096);
  for (auto& c : cases) {
    const double a = std::exp(logUnit(random));
    // range 0: anywhere; range 1: within 20% of the mode of shapes 10-500 (Stirling prefactor).
    const double x =
        state.range(0) == 0
            ? std::exp(logUnit(random))
            : a * (0.8 + 0.4 * std::uniform_real_distribution<double>(0.0, 1.0)(random));
    c = {x, state.range(0) == 0 ? a : 10.0 + a};
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto& c = cases[i++ & 4095];
    double lower = 0.0;
    double upper = 0.0;
    double density = 0.0;
    benchmark::DoNotOptimize(ssnIncompleteGamma(c.first, c.second, &lower, &upper, &density));
    benchmark::DoNotOptimize(upper);
  }
  state.SetLabel(state.range(0) == 0 ? "x, shape 0.01-500" : "near the mode");
}
BENCHMARK(incompleteGamma)->Arg(0)->Arg(1);

void realFft(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> draw(-1.0, 1.0);
  std::vector<double> input(n);
  for (double& v : input) v = draw(random);
  std::vector<double> data(n);
  std::vector<double> work(n);
  for (auto _ : state) {
    state.PauseTiming();
    data = input;
    state.ResumeTiming();
    benchmark::DoNotOptimize(ssnFftReal(data.data(), work.data(), n, 1));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// 2^16; 2^16 + 2^15 (radix 3 in the middle); 23^2 19^2 (general radix, whole sequence);
// 2 17^2 23 (general radix on the half length).
BENCHMARK(realFft)
    ->Arg(65536)
    ->Arg(98304)
    ->Arg(190969)
    ->Arg(2 * 289 * 23)
    ->Unit(benchmark::kMicrosecond);

}  // namespace numerics_bench
