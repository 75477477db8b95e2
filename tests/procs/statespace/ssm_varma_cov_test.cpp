// VARMA block covariances against scipy.linalg.solve_discrete_lyapunov on the same T and Q
// (the matrices built in numpy from the same parameters, with phi() of the script in
// ssm_varma_coef_test.cpp):
//
//   F=phi(np.array([0.7,-0.6,0.4,-1.2]),2); Th=phi(np.array([-0.5,0.5,0.8,0.2]),2)
//   S=np.array([[1.0,0.3],[0.3,2.0]]); J=F-Th
//   T=np.zeros((4,4)); T[0:2,2:4]=np.eye(2); T[2:4,2:4]=F
//   Q=np.block([[S,S@J.T],[J@S,J@S@J.T]])
//   solve_discrete_lyapunov(F,S)[np.tril_indices(2)]      # AR only
//   Q[np.tril_indices(4)]; solve_discrete_lyapunov(T,Q)[np.tril_indices(4)]   # AR and MA
//   Q2=np.block([[S,-S@Th.T],[-Th@S,Th@S@Th.T]]); Q2[:2,:2]+=Th@S@Th.T       # MA only: P0
// The diagonal cases are closed forms: P0[i, j] = S[i, j] / (1 - phi_i phi_j).
#include "procs/statespace/model/varma_covariance.h"

#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/varma_coefficients.h"
#include "ssm_varma_fixture.h"

namespace ssm_varma_test {
namespace {

using namespace ssm;

const std::vector<double> kSigma = {1.0, 0.3, 2.0};
const std::vector<double> kAr = {0.7, -0.6, 0.4, -1.2};
const std::vector<double> kMa = {-0.5, 0.5, 0.8, 0.2};

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void expectAll(const std::vector<double>& actual, const std::vector<double>& expected,
               double tolerance, const char* what) {
  ASSERT_GE(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

struct Covariances {
  int32_t status;
  std::vector<double> q, p0;
};

Covariances covariances(VarmaBlock& b, const std::vector<double>& sigma) {
  const size_t packed = static_cast<size_t>(b.e()) * (b.e() + 1) / 2;
  Covariances c{0, std::vector<double>(packed, -9.0), std::vector<double>(packed, -9.0)};
  c.status = sspArmaTransitionPart(b.spec, b.values.data(), b.work.data());
  if (c.status == 0)
    c.status =
        sspArmaCovariancePart(b.spec, sigma.data(), c.q.data(), 1, c.p0.data(), b.work.data());
  return c;
}

// The stationary covariance of full AR-only, AR-and-MA and MA-only blocks of two series; the
// block covariance routine gives the same Q and P0 again from the kept operator.
TEST(SspVarmaCov, StationaryCovarianceOfFullBlocks) {
  struct Case {
    VarmaOptions options;
    std::vector<double> values, q, p0;
  };
  const Case cases[] = {
      {options(2), kAr, {}, {2.076672991198816, 1.0160309398432645, 2.872149305902184}},
      {options(2, 1, 1),
       concat(kAr, kMa),
       {1.0, 0.3, 2.0, -0.30394483712082226, -1.5329476631900196, 1.1806987169752496,
        -0.03712770232839735, 0.12205650177892112, -0.0892573804171494, 0.01066687364714969},
       {2.378082286003522, 0.40346195453264766, 2.489614354266119, -0.5793387461299133,
        -1.8155212859337655, 1.3780822860035218, -0.8435945418757185, 0.00345164308404798,
        0.10346195453264767, 0.489614354266119}},
      {options(2, 0, 1),
       kMa,
       {},
       {1.0856232032185635, 0.23365777696166756, 2.399950472189803, 0.01814609113518486,
        -0.39817900669711037, 0.08562320321856347, 0.5751828987713759, 0.5358864686397451,
        -0.06634222303833244, 0.39995047218980284}},
  };
  for (const Case& c : cases) {
    VarmaBlock b(c.options, c.values);
    const Covariances result = covariances(b, kSigma);
    ASSERT_EQ(result.status, 0) << b.spec.subKind;
    expectAll(result.p0, c.p0, 1e-12, "P0");
    if (!c.q.empty()) expectAll(result.q, c.q, 1e-13, "Q");
    std::vector<double> q(result.q.size()), p0(result.p0.size());
    ASSERT_EQ(sspVarmaBlockCovariance(b.spec, 1, kSigma.data(), q.data(), p0.data(), b.work.data()),
              0);
    expectAll(q, c.q.empty() ? kSigma : c.q, 1e-13, "block Q");
    expectAll(p0, c.p0, 1e-12, "block P0");
  }
}

// A diagonal AR-only block: P0 element by element (phi = (0.9, 0.8): P0[1, 0] = 0.3 / 0.28);
// a coefficient pair whose product reaches 1 fails with 1 in both routines.
// sspVarmaBlockCovariance with phi = (0.5, 0.9): P0[1, 0] = Q[1, 0] / 0.55.
TEST(SspVarmaCov, DiagonalAutoregression) {
  VarmaBlock b(options(2, 1, 0, 1), {0.9, 0.8});
  Covariances result = covariances(b, kSigma);
  ASSERT_EQ(result.status, 0);
  expectAll(result.p0, {1.0 / 0.19, 0.3 / 0.28, 2.0 / 0.36}, 1e-13, "P0");
  EXPECT_EQ(result.q[0], -9.0);  // without an MA part the caller places the innovation

  b.values = {0.5, 0.9};
  ASSERT_EQ(sspArmaTransitionPart(b.spec, b.values.data(), b.work.data()), 0);
  std::vector<double> q(3), p0(3);
  ASSERT_EQ(sspVarmaBlockCovariance(b.spec, 1, kSigma.data(), q.data(), p0.data(), b.work.data()),
            0);
  EXPECT_NEAR(p0[1], 0.3 / 0.55, 1e-15);

  b.values = {0.5, 1.0};
  EXPECT_EQ(covariances(b, kSigma).status, 1);
  EXPECT_EQ(sspVarmaBlockCovariance(b.spec, 1, kSigma.data(), q.data(), p0.data(), b.work.data()),
            1);
}

// No stationary covariance: a diffuse block and an identity AR give P0 = 0 with status 0; a
// given AR matrix with a unit root makes I - T kron T singular (one pivot, G diagonal here).
TEST(SspVarmaCov, DiffuseAndSingularBlocks) {
  VarmaBlock diffuse(options(2, 1, 1, 0, 0, 0, 1), concat(kAr, kMa));
  Covariances result = covariances(diffuse, kSigma);
  EXPECT_EQ(result.status, 0);
  expectAll(result.p0, std::vector<double>(10, 0.0), 0.0, "diffuse P0");

  VarmaBlock identity(options(2, 1, 1, 0, 0, 1), kMa);
  result = covariances(identity, kSigma);
  EXPECT_EQ(result.status, 0);
  expectAll(result.p0, std::vector<double>(10, 0.0), 0.0, "identity P0");

  VarmaBlock unitRoot(options(2, 1, 0, 0, 0, 0, 0, {1.0, 0.0, 0.0, 0.5}), {});
  EXPECT_EQ(covariances(unitRoot, kSigma).status, 1);
}

// The block covariances are linear in the innovation covariance: given the derivative of S
// with respect to one of its elements, sspVarmaBlockCovariance returns the derivatives of Q
// and P0, here against central differences of the covariance routine in that element, for a
// VARMA(1,1), a full AR-only and an MA-only block.
TEST(SspVarmaCov, BlockCovarianceOfInnovationDerivative) {
  const VarmaOptions blocks[] = {options(2, 1, 1), options(2), options(2, 0, 1)};
  for (const VarmaOptions& o : blocks) {
    VarmaBlock b(o, o.p == 1 ? concat(kAr, kMa) : kMa);
    for (size_t element = 0; element < kSigma.size(); ++element) {
      const double h = 1e-4;
      std::vector<double> moved = kSigma;
      moved[element] += h;
      const Covariances up = covariances(b, moved);
      moved[element] -= 2 * h;
      const Covariances down = covariances(b, moved);
      ASSERT_EQ(covariances(b, kSigma).status, 0);
      std::vector<double> dSigma(3, 0.0), dQ(up.q.size()), dP0(up.p0.size());
      dSigma[element] = 1.0;
      ASSERT_EQ(
          sspVarmaBlockCovariance(b.spec, 1, dSigma.data(), dQ.data(), dP0.data(), b.work.data()),
          0);
      for (size_t i = 0; i < dP0.size(); ++i) {
        EXPECT_NEAR(dP0[i], (up.p0[i] - down.p0[i]) / (2 * h), 1e-9) << b.spec.subKind << i;
        if (o.q == 1) {
          EXPECT_NEAR(dQ[i], (up.q[i] - down.q[i]) / (2 * h), 1e-9) << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ssm_varma_test
