// sspNeedsSmoothing: whether any output the step asks for reads the results of the smoothing
// stage. The first rule that applies decides.
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/smoothing/smoothing_stage.h"

namespace ssm {
namespace {

bool named(const SspDataSetSpec& data) { return data.handle != nullptr || data.name != nullptr; }

// A statement asks for printed filtered, smoothed or outlier values of its item.
bool itemRequests(const SspContext& c) {
  for (int32_t i = 0; i < c.trendDeclCount && c.trendDecls != nullptr; ++i) {
    const SspTrendDecl& t = c.trendDecls[i];
    if (t.used != 0 && (t.printSmooth != 0 || t.printFilter != 0)) return true;
  }
  for (int32_t i = 0; i < c.compDeclCount && c.compDecls != nullptr; ++i)
    if (c.compDecls[i].printSmooth != 0 || c.compDecls[i].printFilter != 0) return true;
  for (int32_t i = 0; i < c.modelCount && c.modelDecls != nullptr; ++i) {
    const SspModelDecl& m = c.modelDecls[i];
    if (m.printFilter != 0 || m.printSmooth != 0 || m.printAo != 0) return true;
  }
  for (int32_t i = 0; i < c.irregDeclCount && c.irregDecls != nullptr; ++i)
    if (c.irregDecls[i].used != 0 && c.irregDecls[i].printSmooth != 0) return true;
  for (int32_t i = 0; i < c.evalDeclCount && c.evalDecls != nullptr; ++i)
    if (c.evalDecls[i].printSmooth != 0 || c.evalDecls[i].printFilter != 0) return true;
  return false;
}

}  // namespace

int32_t sspNeedsSmoothing(const SspContext& context) {
  const SspContext& c = context;
  // Data sets are written whether or not anything is printed.
  if ((c.outputDecl != nullptr && named(c.outputDecl->out)) || named(c.outStateData)) return 1;
  // So is the aggregate of a DISTRIBUTEd response.
  if (c.stateFormResponseCount > 0) return 1;
  if (c.noPrint != 0) return 0;
  // Tables and plots of the Diagnostics group: the outlier summary (its count is 5 unless the
  // OUTPUT statement sets it), the maximal-shock summary and plot, the PRESS table, everything
  // that PRINTALL and PLOTS=ALL turn on.
  if (c.printAll != 0 || c.plotAll != 0 || c.plotMaxShock != 0 || c.maxShockOut != 0 ||
      c.aoMaxNum > 0 || c.pressOut != 0)
    return 1;
  // The residual diagnostics asked for by name (the standardized residual plot, shown by
  // default, does not by itself call for the pass).
  if (c.plotNone == 0 &&
      (c.plotResidNormal != 0 || c.plotOutlierNormal != 0 || c.plotOutlierStd != 0))
    return 1;
  return itemRequests(c) ? 1 : 0;
}

}  // namespace ssm
