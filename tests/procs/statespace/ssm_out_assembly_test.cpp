// The rows of ParameterEstimates against the element parameters the system assembly numbers:
// every free parameter of an assembled model gets exactly one row, and the row's labels name
// the matrix element or the variance that the assembly's record of that parameter describes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/model/system_assembly.h"
#include "ssm_matrices_fixture.h"

namespace {

using namespace ssm;
using ssm_matrices_test::Model;

std::string label(int32_t number, const std::vector<std::string>& arguments = {}) {
  return sspMessageText(number, arguments);
}

// A general STATE block of width 4 with a free diagonal T and a free full COV of rank 2 (a 4 x 2
// factor: 1 + 2 + 2 + 2 = 7 parameters; row 4 lies beyond the rank, where the factor's layout
// and a packed lower triangle part), a local linear TREND with both variances free (width 2,
// diffuse) and an irregular with a free variance: 4 + 7 + 2 + 1 = 14 element parameters.
TEST(SsmOutAssemblyTest, EveryAssembledParameterHasTheRowOfItsElement) {
  Model m;
  SspStateDecl& s = m.states.emplace_back();
  s.name = m.fake.symbol("A");
  s.kind = kSspStateGeneral;
  s.seriesCount = s.width = 4;
  s.used = 1;
  s.tForm = kSspFormDiagonal;
  s.tElementCount = s.tFreeElements = 4;
  s.cov.form = kSspFormFull;
  s.cov.rank = 2;
  s.cov.elementCount = s.cov.freeElements = 7;
  s.elementParameterCount = 11;
  SspTrendDecl& t = m.trends.emplace_back();
  t.name = m.fake.symbol("trend");
  t.kind = kSspTrendLocalLinear;
  t.seriesCount = 1;
  t.width = t.diffuseCount = 2;
  t.used = 1;
  SspIrregDecl& irreg = m.irregs.emplace_back();
  irreg.name = m.fake.symbol("wn");
  irreg.used = 1;
  m.c.model.stateDim = 6;
  m.c.model.augDim = 2;
  m.c.model.transNonzeroCount = 7;
  ASSERT_EQ(m.assemble(14), 0);

  const std::vector<SspParmRow> rows = sspComponentParmRows(m.c);
  ASSERT_EQ(rows.size(), 14u);
  std::set<int32_t> positions;
  for (const SspParmRow& row : rows) {
    ASSERT_GE(row.position, 0);
    ASSERT_LT(row.position, 14);
    positions.insert(row.position);
    const SspElementParm& p = m.parms[static_cast<size_t>(row.position)];
    SCOPED_TRACE(row.component + " / " + row.parameter);
    if (p.ownerKind == kSspOwnerState) {
      const int32_t b = m.states[0].firstStateIndex;
      const std::vector<std::string> at{std::to_string(p.row - b + 1),
                                        std::to_string(p.column - b + 1)};
      EXPECT_EQ(row.component, "A");
      EXPECT_EQ(row.parameter, label(p.role == kSspRoleTransition ? 1110 : 1133, at));
      EXPECT_EQ(row.type, label(p.role == kSspRoleTransition ? 1115 : 1117));
    } else if (p.ownerKind == kSspOwnerTrend) {
      EXPECT_EQ(row.component, "trend");
      EXPECT_EQ(row.parameter, label(p.role == kSspRoleTrendVariance ? 1126 : 1127));
      EXPECT_EQ(row.type, label(1122));
    } else {
      EXPECT_EQ(p.ownerKind, kSspOwnerIrreg);
      EXPECT_EQ(row.component, "wn");
      EXPECT_EQ(row.parameter, label(1113));
    }
  }
  EXPECT_EQ(positions.size(), 14u);  // no parameter shown twice
}

}  // namespace
