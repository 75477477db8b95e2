// A BY group bound to the filter for the likelihood tests: one MODEL of a TREND and an
// IRREGULAR over one response series, declaration records set as the layout leaves them, the
// system assembled, the data loaded and evaluated per observation, and the filter binding made.
// The variances are fixed values, or estimated (component parameters) when not given.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/constancy.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "ssm_data_fixture.h"

namespace ssm_engine_test {

// The Nile annual flow, 1871-1970 (100 values).
inline const std::vector<double> kNile = {
    1120, 1160, 963, 1210, 1160, 1160, 813,  1230, 1370, 1140, 995,  935,  1110, 994,  1020,
    960,  1180, 799, 958,  1140, 1100, 1210, 1150, 1250, 1260, 1220, 1030, 1100, 774,  840,
    874,  694,  940, 833,  701,  916,  692,  1020, 1050, 969,  831,  726,  456,  824,  702,
    1120, 1100, 832, 764,  821,  768,  845,  864,  862,  698,  845,  744,  796,  1040, 759,
    781,  865,  845, 944,  984,  897,  822,  1010, 771,  676,  649,  846,  812,  742,  801,
    1040, 860,  874, 848,  890,  744,  749,  838,  1050, 918,  986,  797,  923,  975,  815,
    1020, 906,  901, 1170, 912,  746,  919,  718,  714,  740};

struct TrendModel {
  ssm_test::DataGroup g;
  // The TREND: kind, its variances (nullopt: estimated), and the IRREGULAR's variance (nullopt:
  // estimated; or given by the program symbol "v" when `varianceSymbol`).
  int32_t trendKind = ssm::kSspTrendRandomWalk;
  std::optional<double> levelVariance, slopeVariance, irregularVariance;
  bool varianceSymbol = false;
  int32_t adjointStorage = 1;
  double levelValue = 0, slopeValue = 0, irregularValue = 0;
  // PARMS parameters ahead of the component parameters (their symbols, blocks and values set
  // by beforeSetup), and what runs after the data are evaluated, before the filter binding.
  int32_t parmsParms = 0;
  std::function<void(ssm::SspContext&)> beforeSetup;

  explicit TrendModel(std::vector<double> y) {
    ssm::SspContext& c = g.context;
    const auto n = static_cast<int32_t>(y.size());
    g.bind("y", y);
    c.data.nObs = n;
    c.data.loadedNumCount = 1;
    c.data.loadedValues = g.arena.copy(y.data(), n);
    // The references the assembly walks: none of the symbols here is computed from another.
    g.fake.ops.hasRefs = [](HostProgram*, HostProgramSymbol*) { return 0; };
    g.fake.ops.nextRef = [](HostProgram*, HostProgramSymbol*,
                            HostProgramSymbol*) -> HostProgramSymbol* { return nullptr; };
    g.fake.ops.sameExpr = [](HostProgram*, void*, void*) { return 0; };
  }

  // Declarations, assembly, data and binding; the first nonzero status of the steps.
  int32_t build() {
    ssm::SspContext& c = g.context;
    const bool ll = trendKind == ssm::kSspTrendLocalLinear;
    const int32_t width = ll ? 2 : 1;
    c.decls.trendDeclCount = 1;
    c.decls.trendDecls = g.arena.make<ssm::SspTrendDecl>(1);
    ssm::SspTrendDecl& t = c.decls.trendDecls[0];
    t.name = g.fake.symbol("trend");
    t.kind = trendKind;
    t.seriesCount = 1;
    t.width = width;
    t.diffuseCount = width;
    t.used = 1;
    int32_t estimated = 0;
    if (levelVariance) {
      levelValue = *levelVariance;
      t.varianceFixed = 1;
      t.varianceValue = &levelValue;
    } else {
      ++estimated;
    }
    if (ll) {
      if (slopeVariance) {
        slopeValue = *slopeVariance;
        t.slopeVarianceFixed = 1;
        t.slopeVarianceValue = &slopeValue;
      } else {
        ++estimated;
      }
    }
    c.decls.irregDeclCount = 1;
    c.decls.irregDecls = g.arena.make<ssm::SspIrregDecl>(1);
    ssm::SspIrregDecl& irreg = c.decls.irregDecls[0];
    irreg.name = g.fake.symbol("e");
    irreg.used = 1;
    if (varianceSymbol) {
      irreg.varianceSymbol = g.fake.symbol("v");
    } else if (irregularVariance) {
      irregularValue = *irregularVariance;
      irreg.varianceFixed = 1;
      irreg.varianceValue = &irregularValue;
    } else {
      ++estimated;
    }
    c.decls.modelCount = 1;
    c.decls.modelDecls = g.arena.make<ssm::SspModelDecl>(1);
    c.decls.modelDecls[0].trendTermCount = 1;
    c.decls.modelDecls[0].trendTerms = g.arena.make<int32_t>(1);
    c.decls.modelDecls[0].irregTermCount = 1;
    c.decls.modelDecls[0].irregTerm = 0;

    c.model.stateDim = width;
    c.model.augDim = width;
    c.model.transNonzeroCount = ll ? 3 : 1;
    c.model.elementParmCount = estimated;
    c.model.totalParmCount = estimated + parmsParms;
    c.model.elementParms = g.arena.make<ssm::SspElementParm>(estimated);
    c.model.elementValues = g.arena.make<double>(estimated);

    int32_t status = ssm::sspAllocFilterRecords(c);
    if (status == 0) status = ssm::sspAssembleSystem(c, {&g.fake.compiler, &g.fake.ops});
    if (status != 0) return status;
    // What each component parameter enters, as the front end leaves it after the assembly.
    ssm::sspClassifyElementParms(c);
    const ssm::SspFilterRecords records = ssm::sspFilterRecordsOf(c);
    status = ssm::sspTimePattern(g.byPool, nullptr, c.data.nObs, nullptr, 1, nullptr,
                                 records.timePattern);
    if (status == 0) status = ssm::sspEvalProgramPerObs(c, records);
    if (status != 0) return status;

    c.estimation.parmsParmCount = parmsParms;
    c.estimation.componentParmCount = estimated;
    c.estimation.parmCount = estimated + parmsParms;
    c.estimation.parmValue = c.model.elementValues;
    c.estimation.adjointStorage = adjointStorage;
    // The program computes nothing of the system: it does not run inside the filter.
    c.model.stateConstant = 1;
    if (beforeSetup) beforeSetup(c);
    return ssm::sspEngineSetup(c);
  }

  ssm::SspContext& context() { return g.context; }
};

// Central differences of the objective in the parameter values, at `x` (steps 1e-4 |x_j|).
inline std::vector<double> centralDifferences(ssm::SspContext& c, const std::vector<double>& x) {
  std::vector<double> g(x.size());
  for (size_t j = 0; j < x.size(); ++j) {
    const double h = 1e-4 * std::fabs(x[j]);
    double up = 0.0, down = 0.0;
    std::vector<double> moved = x;
    moved[j] = x[j] + h;
    EXPECT_EQ(ssm::sspOptCallback(&c, moved.data(), &up, nullptr), 0);
    moved[j] = x[j] - h;
    EXPECT_EQ(ssm::sspOptCallback(&c, moved.data(), &down, nullptr), 0);
    g[j] = (up - down) / (2 * h);
  }
  return g;
}

}  // namespace ssm_engine_test
