// A BY group bound to the filter for the likelihood tests: one MODEL of a TREND and an
// IRREGULAR over one response series, declaration records set as the layout leaves them, the
// system assembled, the data loaded and evaluated per observation, and the filter binding made.
// The variances are fixed values, or estimated (component parameters) when not given.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "procs/statespace/ssm_constancy.h"
#include "procs/statespace/ssm_decl_components.h"
#include "procs/statespace/ssm_engine.h"
#include "procs/statespace/ssm_eval_obs.h"
#include "procs/statespace/ssm_filter_records.h"
#include "procs/statespace/ssm_load_data.h"
#include "procs/statespace/ssm_system.h"
#include "ssm_data_fixture.h"

namespace ssm_engine_test {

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
    c.nObs = n;
    c.loadedNumCount = 1;
    c.loadedValues = g.arena.copy(y.data(), n);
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
    c.trendDeclCount = 1;
    c.trendDecls = g.arena.make<ssm::SspTrendDecl>(1);
    ssm::SspTrendDecl& t = c.trendDecls[0];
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
    c.irregDeclCount = 1;
    c.irregDecls = g.arena.make<ssm::SspIrregDecl>(1);
    ssm::SspIrregDecl& irreg = c.irregDecls[0];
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
    c.modelCount = 1;
    c.modelDecls = g.arena.make<ssm::SspModelDecl>(1);
    c.modelDecls[0].trendTermCount = 1;
    c.modelDecls[0].trendTerms = g.arena.make<int32_t>(1);
    c.modelDecls[0].irregTermCount = 1;
    c.modelDecls[0].irregTerm = 0;

    c.stateDim = width;
    c.augDim = width;
    c.transNonzeroCount = ll ? 3 : 1;
    c.elementParmCount = estimated;
    c.totalParmCount = estimated + parmsParms;
    c.elementParms = g.arena.make<ssm::SspElementParm>(estimated);
    c.elementValues = g.arena.make<double>(estimated);

    int32_t status = ssm::sspAllocFilterRecords(c);
    if (status == 0) status = ssm::sspAssembleSystem(c, {&g.fake.compiler, &g.fake.ops});
    if (status != 0) return status;
    // What each component parameter enters, as the front end leaves it after the assembly.
    ssm::sspClassifyElementParms(c);
    const ssm::SspFilterRecords records = ssm::sspFilterRecordsOf(c);
    status =
        ssm::sspTimePattern(g.byPool, nullptr, c.nObs, nullptr, 1, nullptr, records.timePattern);
    if (status == 0) status = ssm::sspEvalProgramPerObs(c, records);
    if (status != 0) return status;

    c.parmsParmCount = parmsParms;
    c.componentParmCount = estimated;
    c.parmCount = estimated + parmsParms;
    c.parmValue = c.elementValues;
    c.adjointStorage = adjointStorage;
    // The program computes nothing of the system: it does not run inside the filter.
    c.stateConstant = 1;
    if (beforeSetup) beforeSetup(c);
    return ssm::sspEngineSetup(c);
  }

  ssm::SspContext& context() { return g.context; }
};

}  // namespace ssm_engine_test
