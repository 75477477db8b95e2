// Likelihood grid plots of the unobserved components procedure.
#include "procs/ucm/output_likelihood_grid.h"

#include <algorithm>
#include <cmath>

#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/system_update.h"
#include "engines/ucm/work_model.h"
#include "procs/common/output_protocol.h"
#include "procs/ucm/output_format.h"

namespace ucm {

void ucpPlotLikelihoodSlice(void* manager, UcpLikelihoodModel& model, int32_t kind, int32_t b,
                            int32_t c) {
  const int32_t n = static_cast<int32_t>(model.theta.size());
  const bool single = kind == 1 || n == 1;
  if (n < 1 || b < 1 || b > n || (!single && (c < b || c > n))) return;
  const std::vector<double> saved = model.theta;
  const int32_t bi = b - 1, ci = c - 1;
  auto objective = [&]() {
    const double v = model.objective(model.theta);
    return ucpIsNotFinite(v) ? ucpMissing() : v;
  };
  auto inside = [&](int32_t k, double x) { return x > model.lower[k] && x < model.upper[k]; };
  void* slot[1] = {nullptr};
  const double atEstimate = objective();
  {
    procs::OutputTableWriter t(manager, "LikelihoodGrid", nullptr);
    double* y = t.doubleColumn("Y", nullptr, 11, -1);
    double* x1 = t.doubleColumn("X1", nullptr, 11, -1);
    double* x2 = single ? nullptr : t.doubleColumn("X2", nullptr, 11, -1);
    procs::OutputRecords dyn;
    dyn.dynamicInteger("NParm", n);
    t.publish("NUV.UCM.ObjGrid", dyn, true, true, slot);
    auto row = [&]() {
      const double v = objective();
      *y = ucpIsNotFinite(v) ? ucpMissing() : 0 - v;
      t.row();
    };
    if (single) {
      const double g = std::fabs(saved[bi]) / 25;
      for (int32_t i = -24; i <= 24; ++i) {
        const double x = saved[bi] + i * g;
        if (!inside(bi, x)) continue;
        model.theta[bi] = x;
        *x1 = x;
        row();
      }
    } else {
      const double g = 4 * std::fabs(saved[bi]) / 100, h = 4 * std::fabs(saved[ci]) / 100;
      for (int32_t e = -9; e <= 9; ++e)
        for (int32_t i = -9; i <= 9; ++i) {
          const double u = saved[bi] + e * g, v = saved[ci] + i * h;
          if (!inside(bi, u) || !inside(ci, v)) continue;
          model.theta[bi] = u;
          model.theta[ci] = v;
          *x1 = u;
          *x2 = v;
          row();
        }
    }
    t.finish();
  }
  model.theta = saved;
  procs::OutputRecords dyn;
  const char* label = "Plot of Likelihood Values Around MLE";
  dyn.dynamicText("title", hostOutputName(label, -1))
      .dynamicNumber("MaxObj", ucpIsNotFinite(atEstimate) ? ucpMissing() : 0 - atEstimate)
      .dynamicNumber("x1star", saved[bi])
      .dynamicNumber("x2star", single ? ucpMissing() : saved[ci]);
  procs::procCreateGraph(
      manager, "LikelihoodPlot", hostOutputName(label, -1), hostOutputName(label, -1),
      single ? "nuv.UCM.Graphics.LikelihoodPlot2d" : "nuv.UCM.Graphics.LikelihoodPlot3d", dyn, slot,
      false, 1);
}

void ucpPlotLikelihoodGrid(void* manager, UcpLikelihoodModel& model) {
  const int32_t n = static_cast<int32_t>(model.theta.size());
  for (int32_t b = 1; b <= n; ++b) ucpPlotLikelihoodSlice(manager, model, 1, b, n);
  for (int32_t b = 1; b < n; ++b)
    for (int32_t c = b + 1; c <= n; ++c) ucpPlotLikelihoodSlice(manager, model, 0, b, c);
}

void ucpPlotFittedLikelihoodGrid(void* manager, WorkModel& m) {
  const int32_t k = m.paramCount;
  if (k < 1 || m.freeParams == nullptr) return;
  UcpLikelihoodModel grid;
  grid.theta.assign(m.freeParams, m.freeParams + k);
  grid.lower.assign(m.freeLower, m.freeLower + k);
  grid.upper.assign(m.freeUpper, m.freeUpper + k);
  const std::vector<double> estimates = grid.theta;
  grid.objective = [&m, k](const std::vector<double>& theta) {
    std::copy_n(theta.begin(), k, m.freeParams);
    double objective = ucpMissing();
    return ucmLikelihood(m, &objective) == 0 ? objective : ucpMissing();
  };
  ucpPlotLikelihoodGrid(manager, grid);
  std::copy_n(estimates.begin(), k, m.freeParams);
  ucmRefreshSystem(m);
}

}  // namespace ucm
