// Where the assembly puts a VARMA block's parameters: the first AR and MA parameter numbers
// and the first angle of each orthogonal factor, counted in creation order (k factors, then
// the k(k-1)/2 angles of each factor).
#include <gtest/gtest.h>

#include "procs/statespace/statements/component_records.h"
#include "ssm_matrices_fixture.h"

namespace ssm_matrices_test {
namespace {

using namespace ssm;

SspLowerPattern* pattern(Model& m) {
  SspLowerPattern* p = m.arena.make<SspLowerPattern>();
  p->order = 2;
  p->values = m.arena.make<double>(4);
  return p;
}

// A random walk block with a free variance (parameter 0) before a VARMA(1,1) block of two
// series with full AR and MA matrices: AR parameters 1..4 (factors 1-2, U angle 3, V angle 4),
// MA parameters 5..8 (angles 7 and 8). With the AR matrix given, the MA side starts where the
// AR side would have.
TEST(SspVarmaLayout, ParameterNumbers) {
  for (const bool given : {false, true}) {
    Model m;
    SspStateDecl& rw = m.states.emplace_back();
    rw.name = m.fake.symbol("rw");
    rw.kind = kSspStateRandomWalk;
    rw.seriesCount = rw.width = rw.diffuseCount = 1;
    rw.used = 1;
    rw.cov.form = kSspFormDiagonal;
    rw.cov.elementCount = 1;
    rw.cov.freeElements = 1;
    SspStateDecl& d = m.states.emplace_back();
    d.name = m.fake.symbol("v");
    d.kind = kSspStateVarma;
    d.seriesCount = 2;
    d.width = 4;
    d.used = 1;
    SspVarmaSpec* v = m.arena.make<SspVarmaSpec>();
    v->seriesCount = 2;
    v->width = 4;
    v->p = v->q = 1;
    v->subKind = 5;
    v->arPattern = pattern(m);
    v->arPattern2 = pattern(m);
    v->maPattern = pattern(m);
    v->maPattern2 = pattern(m);
    if (given) {
      v->arValuesGiven = 1;
      v->arValues = m.numbers({0.5, 0.1, 0.2, 0.3});
    }
    d.varma = v;
    m.c.model.stateDim = 5;
    m.c.model.augDim = 1;
    m.c.model.transNonzeroCount = 7;
    ASSERT_EQ(m.assemble(given ? 5 : 9), 0) << given;
    EXPECT_EQ(v->arFirstParm, 1);
    EXPECT_EQ(v->maFirstParm, given ? 1 : 5);
    EXPECT_EQ(v->maPattern->firstAngle, v->maFirstParm + 2);
    EXPECT_EQ(v->maPattern2->firstAngle, v->maFirstParm + 3);
    if (!given) {
      EXPECT_EQ(v->arPattern->firstAngle, 3);
      EXPECT_EQ(v->arPattern2->firstAngle, 4);
      EXPECT_EQ(m.parms[3].role, kSspRoleVarmaAr);
      EXPECT_EQ(m.parms[5].role, kSspRoleVarmaMa);
    }
  }
}

}  // namespace
}  // namespace ssm_matrices_test
