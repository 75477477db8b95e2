// Tests of the design services and their cache: cross products, Cholesky factor, coefficients,
// residual, raw and model SSCP and a linear hypothesis against R's lm and crossprod
// (design_services_reference.R beside this file), the cache computing each quantity once and
// recomputing the same after it is cleared, the GLM accumulator, dependent columns and the size
// limit.
#include "procs/limdep/design/least_squares_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/limdep/design/effect_table.h"
#include "procs/limdep/statements/effect_language.h"
#include "procs/limdep/design/sweep_kernels.h"

namespace {

// clang-format off
const std::vector<double> kCrossProducts = {12, 4, 4, 4, 0, 4, 11.100000000000001, 4.4000000000000004, 2.8999999999999999, 31.050000000000001, 28.900000000000002, 11.100000000000001, 7.5, 59.010000000000005, 121.57000000000001, 18.5, 6, 7, 7.5499999999999998, 27.900000000000002, 41.25};
const std::vector<double> kCholesky = {3.4641016151377544, 1.1547005383792517, 1.6329931618554518, 1.1547005383792517, -0.81649658092772637, 1.4142135623730947, 3.2042939940024238, 0.42866070498705555, -0.31819805153394781, 4.5274164818359708, 8.3427113897900949, 0.89814623902049706, -0.9899494936611708, 6.9747283305366663, 1.2392193975278121, 5.3404899900040395, -0.10206207261596707, 0.53033008588990826, -2.0651954679920168, -1.3180254154821789, 2.5367847135948001};
const std::vector<double> kCoefficients = {1.1114739602390538, -0.031083058909623255, -0.35337541163556646, 1.5405537260641544, 1.8083455299426763, 0.19342297841200198, 0.2723655323819979, -0.4561531894133431};
const std::vector<double> kResidualSscp = {1.5356647152091725, -1.6333226613001592, 8.1724676789852388};
const std::vector<double> kRawSscp = {121.57000000000001, 27.900000000000002, 41.25};
const std::vector<double> kHypothesisEstimates = {-0.031083058909623255, -0.35337541163556646, 0.19342297841200198, 0.2723655323819979};
const std::vector<double> kHypothesisSscp = {0.30300724437220861, -0.16923357591865579, 0.15677567479798926};
const std::vector<double> kInverseFactor = {0.28867513459481292, -0.20412414523193159, 0.61237243569579458, -0.35355339059327401, 0.35355339059327401, 0.70710678118654768, -0.2098326946088146, -0.033131478096128368, 0.049697217144193111, 0.22087652064085722};
// clang-format on

const std::vector<int32_t> kLevelA = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
const std::vector<double> kX = {1.5, -0.3, 2.2, 0.7, 1.1, -1.4, 3.0, 0.2, 2.6, -0.8, 1.9, 0.4};
const std::vector<double> kY1 = {3.1, 0.4, 5.0, 1.9, 2.2, -0.7, 6.3, 1.0, 4.4, -0.2, 3.9, 1.6};
const std::vector<double> kY2 = {1.0, 2.0, 0.5, 1.5, 3.0, 2.5, 0.0, 1.0, 2.0, 3.5, 1.0, 0.5};

// Symmetric sweep of pivot k (packed, in place): a_kk <- -1/d, a_ik <- a_ik/d,
// a_ij <- a_ij - a_ik a_kj / d; refused when |d| <= |tolerance|.
int32_t sweepPivot(double* s, int32_t n, int32_t k, double tolerance) {
  const auto idx = [](int32_t i, int32_t j) {
    return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
  };
  const double d = s[idx(k, k)];
  if (!(std::fabs(d) > std::fabs(tolerance))) return 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i == k) continue;
    for (int32_t j = 0; j <= i; ++j)
      if (j != k) s[idx(i, j)] -= s[idx(i, k)] * s[idx(k, j)] / d;
  }
  for (int32_t i = 0; i < n; ++i)
    if (i != k) s[idx(i, k)] /= d;
  s[idx(k, k)] = -1 / d;
  return 1;
}

// Cholesky row step on packed storage.
double choleskyRow(int32_t i, double* a, double t) {
  const auto idx = [](int32_t r, int32_t c) { return r * (r + 1) / 2 + c; };
  for (int32_t j = 0; j < i; ++j) {
    double sum = a[idx(i, j)];
    for (int32_t q = 0; q < j; ++q) sum -= a[idx(i, q)] * a[idx(j, q)];
    a[idx(i, j)] = a[idx(j, j)] == 0 ? 0 : sum / a[idx(j, j)];
  }
  double s = a[idx(i, i)];
  for (int32_t q = 0; q < i; ++q) s -= a[idx(i, q)] * a[idx(i, q)];
  a[idx(i, i)] = s > t ? std::sqrt(s) : 0;
  return s;
}

// Inverse of the leading `rows` rows of a packed lower-triangular matrix, by forward substitution
// column by column (rows with a diagonal at most t in magnitude are left out).
void invertLowerTriangle(double* a, int32_t rows, double* work, double t) {
  const auto idx = [](int32_t r, int32_t c) { return r * (r + 1) / 2 + c; };
  std::vector<double> inverse(static_cast<size_t>(rows) * rows, 0.0);
  for (int32_t c = 0; c < rows; ++c) {
    if (std::fabs(a[idx(c, c)]) <= t) continue;
    for (int32_t r = c; r < rows; ++r) {
      if (std::fabs(a[idx(r, r)]) <= t) continue;
      double sum = r == c ? 1 : 0;
      for (int32_t q = c; q < r; ++q) sum -= a[idx(r, q)] * inverse[size_t(q) * rows + c];
      work[r] = inverse[size_t(r) * rows + c] = sum / a[idx(r, r)];
    }
  }
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c <= r; ++c) a[idx(r, c)] = inverse[size_t(r) * rows + c];
}

bool variableInfo(void*, int32_t number, DesignVariable* entry) {
  entry->name = number == 2 ? "A" : "x";
  entry->type = number == 2 ? 2 : 1;
  entry->length = number == 2 ? 4 : 8;
  return true;
}
const DesignVariableSource kVariables{nullptr, variableInfo, nullptr};

// The design Intercept, A, x (and optionally x again) over the 12 observations, with the
// observation source the services read.
struct Fixture {
  explicit Fixture(bool fullRank, bool duplicateX = false) : state(limdep::EffectHost{}) {
    const auto add = [&](const char* name, std::vector<int32_t> continuous,
                         std::vector<int32_t> crossed) {
      limdep::EffectNode* node = limdep::effAllocEffect(state);
      node->name = name;
      node->continuousItems = std::move(continuous);
      node->crossItems = std::move(crossed);
      *state.chainTail = node;
      state.chainTail = &node->next;
    };
    add("A", {}, {0});
    add("x", {0}, {});
    if (duplicateX) add("x2", {1}, {});
    DesignEffectRequest request;
    request.variables = &kVariables;
    request.continuousNumbers = duplicateX ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{1};
    request.classNumbers = {2};
    request.parseState = &state;
    EXPECT_EQ(effBuildDesignEffects(&design, request), 0);
    design.classTable[0].levels.levelCount = 3;
    design.classTable[0].levels.referenceCode = 2;
    design.classTable[0].levels.codingKind = kCodingReference;
    if (fullRank) {
      design.modelFlags |= kDesignFullRankCoding;
    } else {
      design.effects[1].classColumnCount = 3;  // every level observed
    }
    effLayoutDesignColumns(&design);
    rows.design = &design;
    effPrepareRowContext(&rows);
    context.rows = &rows;
    context.services.responseCount = 2;
    context.kernels = {sweepPivot, choleskyRow, invertLowerTriangle};
    context.observationArgument = this;
    context.rewind = [](void* self) { static_cast<Fixture*>(self)->next = 0; };
    context.nextObservation = [](void* argument) -> int32_t {
      auto* self = static_cast<Fixture*>(argument);
      if (self->next >= kX.size()) return 0;
      const size_t i = self->next++;
      ++self->reads;
      self->rows.levelIndex[0] = kLevelA[i];
      for (double& value : self->rows.continuousValues) value = kX[i];
      for (size_t e = 0; e < self->design.effects.size(); ++e) {
        const DesignEffect& effect = self->design.effects[e];
        self->design.cells[e].value = effect.continuous.empty() ? 1 : kX[i];
        // GLM: A's combination is its level; the others have one column.
        self->design.cells[e].combination = effect.crossed.empty() ? 0 : kLevelA[i];
      }
      return 1;
    };
    context.services.valuesRoutine = [](DesignServiceContext* c, double* y, void*) -> int32_t {
      const size_t i = static_cast<Fixture*>(c->observationArgument)->next - 1;
      y[0] = kY1[i];
      y[1] = kY2[i];
      return 1;
    };
  }
  const double* get(int32_t code, int64_t position = -1) {
    return static_cast<const double*>(
        effGetCachedResult(&context, code, position, nullptr, nullptr));
  }
  limdep::EffectParseState state;
  DesignRowSpec design;
  DesignRowContext rows;
  DesignServiceContext context;
  size_t next = 0;
  int32_t reads = 0;
};

void expectValues(const double* got, const std::vector<double>& want, const std::string& what,
                  double tolerance = 1e-10) {
  ASSERT_NE(got, nullptr) << what;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tolerance) << what << " #" << i;
}

TEST(DesignServices, LeastSquaresQuantitiesMatchR) {
  Fixture f(/*fullRank=*/true);
  ASSERT_EQ(f.design.columnTotal, 4);
  expectValues(f.get(kDesignCrossProducts), kCrossProducts, "cross products");
  EXPECT_EQ(f.context.observationsUsed, 12);
  expectValues(f.get(kDesignCholesky), kCholesky, "cholesky");
  // The leading four rows inverted; the response rows stay the factor's.
  std::vector<double> inverted = kInverseFactor;
  inverted.insert(inverted.end(), kCholesky.begin() + 10, kCholesky.end());
  expectValues(f.get(kDesignInverseCholesky), inverted, "inverted factor");
  expectValues(f.get(kDesignCoefficients, 0), {kCoefficients.begin(), kCoefficients.begin() + 4},
               "coefficients 1");
  expectValues(f.get(kDesignCoefficients, 1), {kCoefficients.begin() + 4, kCoefficients.end()},
               "coefficients 2");
  expectValues(f.get(kDesignResidualSscp), kResidualSscp, "residual");
  expectValues(f.get(kDesignRawSscp), kRawSscp, "raw");
  std::vector<double> model(3);
  for (size_t i = 0; i < 3; ++i) model[i] = kRawSscp[i] - kResidualSscp[i];
  expectValues(f.get(kDesignModelSscp), model, "model");
  // The data were read once for all of them.
  EXPECT_EQ(f.reads, 12);

  const std::vector<double> L = {0, 1, 0, 0, 0, 0, 1, 0};
  const HypothesisRequest request{2, L.data()};
  auto* all = static_cast<HypothesisResult*>(
      effGetCachedResult(&f.context, kDesignHypothesis, -1, &request, "dse"));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->rank, 2);
  EXPECT_EQ(all->size, 2);
  expectValues(all->estimates.data(), kHypothesisEstimates, "estimates");
  expectValues(all->sscp.data(), kHypothesisSscp, "hypothesis sscp");
  // One response, rank only: nothing else is set.
  auto* second = static_cast<HypothesisResult*>(
      effGetCachedResult(&f.context, kDesignHypothesis, 1, &request, "s"));
  expectValues(second->sscp.data(), {kHypothesisSscp[2]}, "second response");
  auto* rankOnly = static_cast<HypothesisResult*>(
      effGetCachedResult(&f.context, kDesignHypothesis, -1, &request, "d"));
  EXPECT_EQ(rankOnly->rank, 2);
  EXPECT_EQ(rankOnly->size, 0);
  EXPECT_TRUE(rankOnly->estimates.empty() && rankOnly->sscp.empty());
}

// The kernels a levelization binds give R's quantities too, dependent columns included.
TEST(DesignServices, BoundKernelsMatchR) {
  Fixture f(/*fullRank=*/true);
  f.context.kernels = limdep::ldvDesignKernels();
  expectValues(f.get(kDesignCholesky), kCholesky, "cholesky");
  std::vector<double> inverted = kInverseFactor;
  inverted.insert(inverted.end(), kCholesky.begin() + 10, kCholesky.end());
  expectValues(f.get(kDesignInverseCholesky), inverted, "inverted factor");
  expectValues(f.get(kDesignCoefficients, 1), {kCoefficients.begin() + 4, kCoefficients.end()},
               "coefficients 2");
  expectValues(f.get(kDesignResidualSscp), kResidualSscp, "residual");
  const std::vector<double> L = {0, 1, 0, 0, 0, 0, 1, 0};
  const HypothesisRequest request{2, L.data()};
  auto* all = static_cast<HypothesisResult*>(
      effGetCachedResult(&f.context, kDesignHypothesis, -1, &request, "dse"));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->rank, 2);
  expectValues(all->estimates.data(), kHypothesisEstimates, "estimates");
  expectValues(all->sscp.data(), kHypothesisSscp, "hypothesis sscp");

  Fixture d(/*fullRank=*/true, /*duplicateX=*/true);
  d.context.kernels = limdep::ldvDesignKernels();
  auto* record = static_cast<SweepRecord*>(
      effGetCachedResult(&d.context, kDesignSweepRecord, -1, nullptr, nullptr));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->swept, (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0}));
  expectValues(d.get(kDesignCoefficients, 0),
               {kCoefficients[0], kCoefficients[1], kCoefficients[2], kCoefficients[3], 0},
               "dependent coefficients");
  EXPECT_EQ(d.get(kDesignCholesky)[14], 0);
}

TEST(DesignServices, CacheComputesOnceAndRecomputesTheSame) {
  Fixture f(/*fullRank=*/true);
  const double* first = f.get(kDesignCrossProducts);
  EXPECT_EQ(f.get(kDesignCrossProducts), first);
  EXPECT_EQ(f.reads, 12);
  const std::vector<double> before(first, first + kCrossProducts.size());
  const std::vector<double> swept(f.get(kDesignSwept), f.get(kDesignSwept) + before.size());
  effGetCachedResult(&f.context, kDesignClearCache, 0, nullptr, nullptr);
  EXPECT_TRUE(f.context.cache.empty());
  expectValues(f.get(kDesignCrossProducts), before, "after clearing", 0);
  EXPECT_EQ(f.reads, 24);
  // Code 10 files a result under a code; filing the same one again keeps it.
  double own[3] = {1, 2, 3};
  EXPECT_EQ(effGetCachedResult(&f.context, kDesignStoreResult, kDesignRawSscp, own, nullptr), own);
  EXPECT_EQ(f.get(kDesignRawSscp), own);
  EXPECT_EQ(effGetCachedResult(&f.context, kDesignStoreResult, kDesignRawSscp, own, nullptr), own);
  // Sweeping in place: the same swept matrix, and code 0 is read again afterwards.
  Fixture g(/*fullRank=*/true);
  g.context.services.flags = kDesignSweepInPlace;
  expectValues(g.get(kDesignSwept), swept, "in place", 0);
  EXPECT_EQ(g.reads, 12);
  g.get(kDesignCrossProducts);
  EXPECT_EQ(g.reads, 24);
}

TEST(DesignServices, GlmAccumulatorGivesIndicatorCrossProducts) {
  // GLM coding: Intercept, A's three indicators, x. X'X by hand: n = 12, 4 per level, sums of x
  // per level (a: 4.4, b: 2.9, c: 3.8), sum of x 11.1, sum of squares 31.05.
  Fixture f(/*fullRank=*/false);
  ASSERT_EQ(f.design.columnTotal, 5);
  const double* cross = f.get(kDesignCrossProducts);
  expectValues(cross, {12, 4, 4, 4, 0, 4, 4, 0, 0, 4, 11.1, 4.4, 2.9, 3.8, 31.05}, "glm");
  // With a column map: A's level c left out, x moved to position 3.
  Fixture m(/*fullRank=*/false);
  m.context.services.columnMap = {0, 1, 2, -1, 3};
  expectValues(m.get(kDesignCrossProducts), {12, 4, 4, 4, 0, 4, 11.1, 4.4, 2.9, 31.05}, "mapped");
  EXPECT_EQ(m.context.services.designOrder, 4);
  // Full-rank rows are dense and keep their own positions: a map given anyway is not applied.
  Fixture dense(/*fullRank=*/true);
  dense.context.services.columnMap = {3, 2, 1, 0};
  expectValues(dense.get(kDesignCrossProducts), kCrossProducts, "dense ignores the map");
}

TEST(DesignServices, DependentColumnsAreMarkedNotSwept) {
  Fixture f(/*fullRank=*/true, /*duplicateX=*/true);
  ASSERT_EQ(f.design.columnTotal, 5);
  auto* record = static_cast<SweepRecord*>(
      effGetCachedResult(&f.context, kDesignSweepRecord, -1, nullptr, nullptr));
  ASSERT_NE(record, nullptr);
  const int32_t w = 7;
  EXPECT_EQ(record->swept, (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0}));
  // The copy's column of the dependency matrix names the first x (row 3).
  EXPECT_NEAR(std::fabs(record->dependency[3 * w + 4]), 1, 1e-12);
  const double* swept = f.get(kDesignSwept);
  for (int32_t j = 0; j < w; ++j) EXPECT_EQ(swept[j <= 4 ? 10 + j : j * (j + 1) / 2 + 4], 0);
  // The other coefficients are R's; the copy's is 0.
  expectValues(f.get(kDesignCoefficients, 0),
               {kCoefficients[0], kCoefficients[1], kCoefficients[2], kCoefficients[3], 0},
               "coefficients");
  // The Cholesky factor has 0 on the copy's diagonal.
  EXPECT_EQ(f.get(kDesignCholesky)[14], 0);
}

TEST(DesignServices, WeightsAndRefusedObservations) {
  // The observation evaluation refuses observation 0 (status bit 4), weights observation 1 by 2
  // and observation 2 by 0.5, at the threshold, so it adds nothing; the rest weigh 1.
  Fixture f(/*fullRank=*/true);
  f.context.evaluateArgument = &f;
  f.context.evaluate = [](void* argument, double* y, double* weight) -> int32_t {
    const size_t i = static_cast<Fixture*>(argument)->next - 1;
    if (i == 0) return 4;
    if (weight != nullptr) *weight = i == 1 ? 2 : i == 2 ? 0.5 : 1;
    if (y != nullptr) {
      y[0] = kY1[i];
      y[1] = kY2[i];
    }
    return 0;
  };
  effRegisterDesignServices(&f.context.services);
  f.context.services.valuesRoutine = effServiceGetResponses;
  f.context.services.weightRoutine = effServiceGetWeight;
  f.context.services.weightThreshold = 0.5;
  const double* cross = f.context.services.handles.crossProducts(&f.context);
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(f.context.observationsUsed, 10);
  EXPECT_DOUBLE_EQ(cross[0], 11);                                        // sum of the weights
  EXPECT_DOUBLE_EQ(cross[6], 2 * kX[1] + 11.1 - kX[0] - kX[1] - kX[2]);  // weighted sum of x
}

TEST(DesignServices, TooLargeCrossProductsEndTheStep) {
  struct Issued {
    std::vector<std::string> arguments;
  } issued;
  LevelMessageSink sink{&issued, [](void* c, int32_t, int32_t number, const char* text, int32_t n) {
                          EXPECT_EQ(number, limdep::kLevelMsgCodingMatrixTooLarge);
                          static_cast<Issued*>(c)->arguments.emplace_back(text, size_t(n));
                        }};
  Fixture f(/*fullRank=*/false);
  f.context.messages = &sink;
  int32_t ended = 0;
  f.context.stepContext = &ended;
  f.context.endStep = [](void* c, int32_t status) { *static_cast<int32_t*>(c) = status; };
  // Order 22938 (the intercept, 22934 columns of A, x, and 2 responses) is refused before any
  // storage is taken: 4 w (w + 1) = 2104699128 bytes exceed the limit, 22937 would not.
  f.design.effects[1].classColumnCount = 22938 - 2 - 2;
  effLayoutDesignColumns(&f.design);
  ASSERT_EQ(f.design.columnTotal + 2, 22938);
  EXPECT_EQ(f.get(kDesignCrossProducts), nullptr);
  EXPECT_EQ(ended, 1012);
  EXPECT_EQ(issued.arguments, std::vector<std::string>{"2"});
  EXPECT_TRUE(f.context.cache.empty());
}

}  // namespace
