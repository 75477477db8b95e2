// The PRESS table of the state space procedure.
#include "procs/statespace/output/press_table.h"

#include <algorithm>

#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

// Condenses leave-one-out residuals into a few sums per response and prints them as one table.
// sspTabPress checks the options and the arrays, sspPressSums folds the arrays into the sums and
// their total, and sspWritePressTable turns each set of sums into a row. The GCV is derived from
// the sums only when a row is written, so the total row's GCV comes from the pooled sums and is
// not the sum of the responses' GCVs.
double SspPressSums::gcv() const {
  return inverse > 0 ? weighted / (inverse * inverse) : sspOutMissing();
}

SspPressResult sspPressSums(const double* r, const double* w, const double* c, int32_t rows,
                            int32_t responses) {
  SspPressResult result;
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
  result.responses.assign(static_cast<size_t>(std::max(0, responses)), SspPressSums());
  for (int32_t t = 0; t < rows; ++t)
    for (int32_t i = 0; i < responses; ++i) {
      const int64_t x = int64_t{t} * responses + i;
      // The test is per cell: a response that is missing in a row does not drop the other
      // responses of that row.
      if (sspOutNotFinite(r[x]) || sspOutNotFinite(w[x]) || !(w[x] > 0)) continue;
      SspPressSums& s = result.responses[static_cast<size_t>(i)];
      ++s.count;
      s.press += r[x] * r[x];
      s.weighted += r[x] * r[x] / (w[x] * w[x]);
      s.inverse += 1 / w[x];
      // A cell without a usable c still counts in the sums above and merely adds nothing to the
      // degrees of freedom.
      if (c != nullptr && !sspOutNotFinite(c[x]) && c[x] > 0) result.dof += c[x] / w[x];
    }
  for (const SspPressSums& s : result.responses) {
    result.total.count += s.count;
    result.total.press += s.press;
    result.total.weighted += s.weighted;
    result.total.inverse += s.inverse;
  }
  return result;
}

void sspWritePressTable(void* manager, const std::vector<std::string>& names,
                        const SspPressResult& sums, bool withDof) {
  const int32_t m = static_cast<int32_t>(names.size());
  // More sums than names are accepted, but fewer would make the row loop read past the end.
  if (manager == nullptr || m <= 0 || sums.responses.size() < names.size()) return;
  int32_t width = 1;
  for (const std::string& name : names)
    width = std::max(width, static_cast<int32_t>(sspOutCutName(name).size()));
  if (m > 1) width = std::max(width, sspOutTextWidth({1413}));
  SspOutTable t(manager, "PRESS", 1410, 1606, m + 1);
  const int32_t variable = t.text("Variable", 1288, width);
  int32_t* nonMiss = t.integer("NonMiss", 1415);
  double* press = t.number("PRESS", 7141, 8, -1, 2);
  double* gcv = t.number("GCV", 7147, 10, -1, 2);
  double* dof = withDof ? t.number("DOF", 7152, 10, 2, 2) : nullptr;
  t.publish("nuv.ssm.PRESS", 1410);
  auto row = [&](const std::string& name, const SspPressSums& s) {
    t.setText(variable, name);
    *nonMiss = s.count;
    *press = s.press;
    *gcv = s.gcv();
    // The figure is pooled over the responses, so each row repeats the same value.
    if (dof != nullptr) *dof = sums.dof;
    t.row();
  };
  for (int32_t i = 0; i < m; ++i)
    row(sspOutCutName(names[static_cast<size_t>(i)]), sums.responses[static_cast<size_t>(i)]);
  if (m > 1) row(sspOutText(1413), sums.total);
  t.finish();
}

SspPressView sspPressViewOf(const SspContext& context) {
  SspPressView view;
  for (int32_t i = 0; i < context.decls.modelCount; ++i)
    view.names.push_back(sspOutSymbolName(context.decls.modelDecls[i].response));
  view.residual = context.smoothing.aoEstimate;
  view.variance = context.smoothing.aoVariance;
  view.noise = context.smoothing.obsNoiseVariance;
  view.rows = context.smoothing.obsRowCount;
  return view;
}

int32_t sspTabPress(SspContext& context, const SspPressView& view) {
  if (context.decls.pressOut == 0 || context.options.noPrint != 0) return 0;
  void* manager = sspOutManager(context);
  const int32_t m = static_cast<int32_t>(view.names.size());
  // The noise array is not required here: when it is null, the DOF stays 0.
  if (manager == nullptr || m <= 0 || view.residual == nullptr || view.variance == nullptr)
    return 0;
  const SspPressResult sums = sspPressSums(view.residual, view.variance, view.noise, view.rows, m);
  sspWritePressTable(manager, view.names, sums, context.decls.dofOut != 0);
  return 0;
}

}  // namespace ssm
