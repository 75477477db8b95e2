// Likelihood grid plots shared by the procedures.
#include "procs/common/likelihood_grid.h"

#include <cmath>

#include "procs/common/output_protocol.h"
#include "runtime/missing.h"

namespace procs {
namespace {

// Evaluates a model at points around its estimates and hands each grid to the host as a plot table
// followed by a graph. The grid routine asks for the single-parameter lines first and then the
// pairs, each through the slice routine. A slice moves the model's own `theta` from point to
// point, then puts the saved vector back before creating the graph, so the next slice starts from
// the estimates.
bool usable(double v) { return !rtIsMissing(v) && std::isfinite(v); }

}  // namespace

// A model with one parameter is drawn as a line whatever the kind. Bounds whose count differs from
// that of theta give no output.
void procPlotLikelihoodSlice(void* manager, LikelihoodGridModel& model, int32_t kind, int32_t b,
                             int32_t c) {
  const int32_t n = static_cast<int32_t>(model.theta.size());
  const bool single = kind == 1 || n == 1;
  if (n < 1 || b < 1 || b > n || (!single && (c < b || c > n))) return;
  if (model.lower.size() != model.theta.size() || model.upper.size() != model.theta.size()) return;
  // Grid points are computed from this copy because theta is overwritten at each one.
  const std::vector<double> saved = model.theta;
  const int32_t bi = b - 1, ci = c - 1;
  auto objective = [&]() {
    const double v = model.objective ? model.objective(model.theta) : kRtMissing;
    return usable(v) ? v : kRtMissing;
  };
  auto inside = [&](int32_t k, double x) { return x > model.lower[k] && x < model.upper[k]; };
  void* slot[1] = {nullptr};
  // Must be evaluated before the grid moves theta; it becomes MaxObj in the graph.
  const double atEstimate = objective();
  {
    OutputTableWriter t(manager, "LikelihoodGrid", nullptr);
    double* y = t.doubleColumn("Y", nullptr, 11, -1);
    double* x1 = t.doubleColumn("X1", nullptr, 11, -1);
    double* x2 = single ? nullptr : t.doubleColumn("X2", nullptr, 11, -1);
    OutputRecords dyn;
    dyn.dynamicInteger("NParm", n);
    t.publish("NUV.UCM.ObjGrid", dyn, true, true, slot);
    // The objective is minus the log likelihood, so its sign is turned for plotting; a point that
    // cannot be evaluated still gets a row, with Y missing.
    auto row = [&]() {
      const double v = objective();
      *y = usable(v) ? 0 - v : kRtMissing;
      t.row();
    };
    if (single) {
      // An estimate of 5 gives steps of 0.2, from 0.2 to 9.8, so the line stays on the estimate's
      // side of zero.
      const double g = std::fabs(saved[bi]) / 25;
      for (int32_t i = -24; i <= 24; ++i) {
        const double x = saved[bi] + i * g;
        if (!inside(bi, x)) continue;
        model.theta[bi] = x;
        *x1 = x;
        row();
      }
    } else {
      // An estimate of 5 again gives steps of 0.2, but 9 each way: 3.2 to 6.8.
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
  // Follows the last evaluation, since each one may change the model's state.
  model.theta = saved;
  if (model.restore) model.restore(saved);
  OutputRecords dyn;
  const char* label = "Plot of Likelihood Values Around MLE";
  dyn.dynamicText("title", hostOutputName(label, -1))
      .dynamicNumber("MaxObj", usable(atEstimate) ? 0 - atEstimate : kRtMissing)
      .dynamicNumber("x1star", saved[bi])
      .dynamicNumber("x2star", single ? kRtMissing : saved[ci]);
  procCreateGraph(
      manager, "LikelihoodPlot", hostOutputName(label, -1), hostOutputName(label, -1),
      single ? "nuv.UCM.Graphics.LikelihoodPlot2d" : "nuv.UCM.Graphics.LikelihoodPlot3d", dyn, slot,
      false, 1);
}

void procPlotLikelihoodGrid(void* manager, LikelihoodGridModel& model) {
  const int32_t n = static_cast<int32_t>(model.theta.size());
  for (int32_t b = 1; b <= n; ++b) procPlotLikelihoodSlice(manager, model, 1, b, n);
  // Starting c above b takes each pair once: three parameters give (1,2), (1,3), (2,3).
  for (int32_t b = 1; b < n; ++b)
    for (int32_t c = b + 1; c <= n; ++c) procPlotLikelihoodSlice(manager, model, 0, b, c);
}

}  // namespace procs
