// The parameters of the described model, component by component in the order the output
// shows them: irregular (variance, ARMA coefficients), level, slope, autoregression, seasons,
// cycles, block and spline seasons, regressors, transfer functions, dependent lags.
#include "procs/ucm/ucm_description.h"

#include <cmath>

#include "procs/ucm/transfer_parameter_rows.h"

namespace ucm {
namespace {

// Infinities and NaN count as not given, just like a missing value, so they never reach a row as a
// fixed value.
bool given(double value) { return !rtIsMissing(value) && std::isfinite(value); }

// A label of the catalogue as text (numbered when `index` > 0).
std::string label(int32_t number, int32_t index = 0) { return ucpLabelText(number, index); }

// The row is flagged fixed only when a usable variance came with the request; a fixed component
// without one still gets a missing value and an unset flag.
void addVariance(std::vector<UcpParameter>& out, const std::string& component,
                 const UcpComponent& c) {
  out.push_back({component, label(9), ucpStartingVariance(c.variance, c.fixed),
                 c.fixed && given(c.variance)});
}

// Emits exactly `order` rows whatever the length of `values`: with order 3 and values {0.5}, AR_1
// holds 0.5 while AR_2 and AR_3 are missing and stay unflagged even if `fixed` is set. Values
// beyond the order are ignored.
void addList(std::vector<UcpParameter>& out, const std::string& component, const char* name,
             int32_t order, const std::vector<double>& values, bool fixed) {
  for (int32_t k = 0; k < order; ++k) {
    const double value = k < static_cast<int32_t>(values.size()) ? values[k] : kRtMissing;
    out.push_back(
        {component, std::string(name) + "_" + std::to_string(k + 1), value, fixed && given(value)});
  }
}

// The label of one component of a kind: plain when it is the only one, else numbered.
std::string numbered(int32_t single, int32_t numberedLabel, size_t index, size_t count) {
  // The index is shifted to start at 1, since 0 would ask for the unnumbered label.
  return count == 1 ? label(single) : label(numberedLabel, static_cast<int32_t>(index + 1));
}

}  // namespace

double ucpStartingVariance(double value, bool fixed) {
  if (!given(value)) return kRtMissing;
  // A fixed variance is kept exactly, so a fixed 0 stays 0; an estimated one is raised to at least
  // 1e-6, so a given 0 starts at 0.000001.
  return fixed ? value : std::max(value, 1e-6);
}

// Row order follows the order of the blocks below, so moving a block moves its rows.
std::vector<UcpParameter> ucpDescribeModel(const UcpContext& context) {
  std::vector<UcpParameter> out;
  // Entry 0 of the variables is the dependent, hence the offset of 1; the list must hold at least
  // regressorCount + 1 entries.
  for (int32_t r = 0; r < context.regressorCount; ++r)
    out.push_back({context.variables[1 + r].name, label(30), kRtMissing, false});
  const UcpIrregular& irregular = context.irregular;
  if (irregular.present) {
    addVariance(out, label(3), irregular);
    addList(out, label(3), "AR", irregular.p, irregular.ar, irregular.fixAr);
    addList(out, label(3), "SAR", irregular.sp, irregular.sar, irregular.fixSar);
    addList(out, label(3), "MA", irregular.q, irregular.ma, irregular.fixMa);
    addList(out, label(3), "SMA", irregular.sq, irregular.sma, irregular.fixSma);
  }
  if (context.level.present) addVariance(out, label(4), context.level);
  if (context.slope.present) addVariance(out, label(5), context.slope);
  if (context.autoreg.present) {
    out.push_back({label(23), label(10), context.autoreg.rho,
                   context.autoreg.rhoFixed && given(context.autoreg.rho)});
    addVariance(out, label(23), context.autoreg);
  }
  for (size_t i = 0; i < context.seasons.size(); ++i)
    addVariance(out, numbered(26, 6, i, context.seasons.size()), context.seasons[i]);
  for (size_t i = 0; i < context.cycles.size(); ++i) {
    const UcpCycle& cycle = context.cycles[i];
    const std::string name = numbered(27, 7, i, context.cycles.size());
    // Damping and period carry their own fixed flags, independent of the one for the cycle's
    // variance.
    out.push_back({name, label(10), cycle.rho, cycle.rhoFixed && given(cycle.rho)});
    out.push_back({name, label(11), cycle.period, cycle.periodFixed && given(cycle.period)});
    addVariance(out, name, cycle);
  }
  for (size_t i = 0; i < context.blockSeasons.size(); ++i)
    addVariance(out, numbered(29, 28, i, context.blockSeasons.size()), context.blockSeasons[i]);
  for (size_t i = 0; i < context.splineSeasons.size(); ++i)
    addVariance(out, numbered(32, 31, i, context.splineSeasons.size()), context.splineSeasons[i]);
  // One statement may list several variables; each gets its own row with the same variance and
  // flag.
  for (const UcpRandomReg& reg : context.randomRegs)
    for (int32_t v : reg.variables) addVariance(out, context.variables[v].name, reg);
  for (const UcpSplineReg& reg : context.splineRegs)
    addVariance(out, context.variables[reg.variable].name, reg);
  for (const UcpTransfer& tf : context.transfers)
    for (int32_t lag : tf.lags) {
      // The name shows delay plus lag: delay 2 with lags 0 and 1 gives _lag_2 and _lag_3, and a
      // total of 0 leaves the bare variable name.
      const int32_t total = tf.delay + lag;
      const std::string name = context.variables[tf.variable].name +
                               (total > 0 ? "_lag_" + std::to_string(total) : std::string());
      out.push_back({name, label(30), kRtMissing, false});
    }
  // Called once after the loop, so rows appended here follow the numerator rows of all transfer
  // functions.
  ucpAddTransferDenominatorRows(context, out);
  if (context.depLag.present) {
    // k runs on across the groups, matching the flat phi list: groups {1, 2} and {12} give Phi_1,
    // Phi_2 and Phi_3, numbered by position and not by lag.
    size_t k = 0;
    for (const auto& group : context.depLag.lagGroups)
      for (size_t j = 0; j < group.size(); ++j, ++k) {
        const double phi = k < context.depLag.phi.size() ? context.depLag.phi[k] : kRtMissing;
        out.push_back(
            {label(24), "Phi_" + std::to_string(k + 1), phi, context.depLag.fixed && given(phi)});
      }
  }
  return out;
}

}  // namespace ucm
