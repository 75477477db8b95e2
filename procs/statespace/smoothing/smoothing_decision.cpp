// sspNeedsSmoothing: whether any output the step asks for reads the results of the smoothing
// stage. The first rule that applies decides.
#include "procs/statespace/smoothing/smoothing_stage.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

bool named(const SspDataSetSpec& data) { return data.handle != nullptr || data.name != nullptr; }

// A statement asks for printed filtered, smoothed or outlier values of its item.
bool itemRequests(const SspStatementDecls& decls) {
  for (int32_t i = 0; i < decls.trendDeclCount && decls.trendDecls != nullptr; ++i) {
    const SspTrendDecl& t = decls.trendDecls[i];
    if (t.used != 0 && (t.printSmooth != 0 || t.printFilter != 0)) return true;
  }
  for (int32_t i = 0; i < decls.compDeclCount && decls.compDecls != nullptr; ++i)
    if (decls.compDecls[i].printSmooth != 0 || decls.compDecls[i].printFilter != 0) return true;
  for (int32_t i = 0; i < decls.modelCount && decls.modelDecls != nullptr; ++i) {
    const SspModelDecl& m = decls.modelDecls[i];
    if (m.printFilter != 0 || m.printSmooth != 0 || m.printAo != 0) return true;
  }
  for (int32_t i = 0; i < decls.irregDeclCount && decls.irregDecls != nullptr; ++i)
    if (decls.irregDecls[i].used != 0 && decls.irregDecls[i].printSmooth != 0) return true;
  for (int32_t i = 0; i < decls.evalDeclCount && decls.evalDecls != nullptr; ++i)
    if (decls.evalDecls[i].printSmooth != 0 || decls.evalDecls[i].printFilter != 0) return true;
  return false;
}

}  // namespace

int32_t sspNeedsSmoothing(const SspContext& context) {
  const SspContext& c = context;
  // Data sets are written whether or not anything is printed.
  if ((c.decls.outputDecl != nullptr && named(c.decls.outputDecl->out)) ||
      named(c.options.outStateData))
    return 1;
  // So is the aggregate of a DISTRIBUTEd response.
  if (c.decls.stateFormResponseCount > 0) return 1;
  if (c.options.noPrint != 0) return 0;
  // Tables and plots of the Diagnostics group: the outlier summary (its count is 5 unless the
  // OUTPUT statement sets it), the maximal-shock summary and plot, the PRESS table, everything
  // that PRINTALL and PLOTS=ALL turn on.
  if (c.options.printAll != 0 || c.options.plotAll != 0 || c.options.plotMaxShock != 0 ||
      c.decls.maxShockOut != 0 || c.decls.aoMaxNum > 0 || c.decls.pressOut != 0)
    return 1;
  // The residual diagnostics asked for by name (the standardized residual plot, shown by
  // default, does not by itself call for the pass).
  if (c.options.plotNone == 0 &&
      (c.options.plotResidNormal != 0 || c.options.plotOutlierNormal != 0 ||
       c.options.plotOutlierStd != 0))
    return 1;
  return itemRequests(c.decls) ? 1 : 0;
}

}  // namespace ssm
