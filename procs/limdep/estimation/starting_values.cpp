// Starting values from one weighted pass over a BY group's stored rows: the design's cross
// products are formed once, each equation's moment matrix is copied out of them and swept for
// its least-squares coefficients and residual sum of squares; the other parameter kinds start
// from fixed rules.
#include "procs/limdep/estimation/starting_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "procs/limdep/estimation/optimizer_units.h"
#include "procs/limdep/estimation/start_pass.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/numeric/sweep.h"

namespace limdep {
namespace {

using namespace startpass;

// A local sweep workspace of order `order` (the pivoted sweep path).
struct LocalSweep {
  std::vector<char> flags;
  std::vector<double> work;
  SweepWorkspace workspace{};
  explicit LocalSweep(int32_t order)
      : flags(static_cast<size_t>(std::max(order, 1)), '0'),
        work(3 * static_cast<size_t>(std::max(order, 1)), 0.0) {
    workspace.capacity = std::max(order, 1);
    workspace.pivotFlags = flags.data();
    workspace.work = work.data();
    workspace.tolerance = 1e-10;
    std::memcpy(workspace.mode, "  ", 3);
  }
  int32_t sweep(ProcedureContext& context, double* matrix, int32_t pivots, int32_t order) {
    std::fill(flags.begin(), flags.end(), '0');
    const int32_t status = zswpn(matrix, pivots, order, &workspace);
    if (status != 0 && context.host != nullptr && context.host->log != nullptr)
      context.host->log(context.host, kProcNote, 0, 0, "ERROR from zswpn");
    return status;
  }
};

// The design column of the equation's intercept, -1 without one.
int32_t interceptColumn(const EquationRecord& equation) {
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = parameterOf(equation.regressionParameters, k);
    if (p->isIntercept && p->designColumn >= 0) return p->designColumn;
  }
  return -1;
}

// Whether design column `column` is constant over the rows: (Σ w x)² = Σ w · Σ w x², with the
// intercept's column of ones, to rounding.
bool constantColumn(const double* crossProducts, int32_t ones, int32_t column) {
  const auto at = [&](int32_t a, int32_t b) {
    return crossProducts[ivlPackedIndex(std::max(a, b), std::min(a, b))];
  };
  const double total = at(ones, ones), sum = at(ones, column), squares = at(column, column);
  return total > 0 && squares - sum * sum / total <= 1e-12 * squares;
}

// The heteroscedasticity terms of one equation swept over their cross products: a collinear
// term leaves the fit (a collinear constant of the linear link is cleared with message 3201).
// A term that moves the variance only by a constant factor is not identified, since the scale
// (the coefficients' scale for a discrete response) takes that factor: under the linear link
// and the exponential link without its constant, a term collinear with the intercept; under
// the other links, the terms when every one of them is constant over the group.
void heteroStart(ProcedureContext& context, EquationRecord& equation, const double* crossProducts) {
  const int32_t ones = interceptColumn(equation);
  const bool extra = equation.heteroConstant && equation.heteroLink == 3;
  const bool factorOnly =
      !extra && ones >= 0 && equation.heteroLink == 1 && !equation.heteroConstant;
  std::vector<ParameterRecord*> terms;
  std::vector<int32_t> columns;
  if (extra) columns.push_back(0);
  if (factorOnly) columns.push_back(ones);
  for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
    ParameterRecord* p = parameterOf(equation.scaleParameters, k);
    if (p->kind != kParamHetero || p->state != 0) continue;
    p->activeIndex = static_cast<int32_t>(columns.size());
    terms.push_back(p);
    columns.push_back(p->designColumn);
  }
  const auto m = static_cast<int32_t>(columns.size());
  if (terms.empty()) return;
  std::vector<double> matrix(static_cast<size_t>(packedSize(m)));
  for (int32_t a = 0; a < m; ++a)
    for (int32_t b = 0; b <= a; ++b)
      matrix[static_cast<size_t>(ivlPackedIndex(a, b))] = crossProducts[ivlPackedIndex(
          std::max(columns[static_cast<size_t>(a)], columns[static_cast<size_t>(b)]),
          std::min(columns[static_cast<size_t>(a)], columns[static_cast<size_t>(b)]))];
  LocalSweep sweep(m);
  sweep.sweep(context, matrix.data(), m, m);
  if (extra && sweep.flags[0] == '0') {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgHeteroConstantDropped, {equation.name});
    equation.heteroConstant = false;
  }
  const size_t first = extra || factorOnly ? 1 : 0;
  bool everyKeptConstant = ones >= 0 && !extra && !factorOnly;
  for (size_t t = 0; t < terms.size(); ++t) {
    if (sweep.flags[first + t] == '0')
      terms[t]->state = 1;
    else if (everyKeptConstant)
      everyKeptConstant = constantColumn(crossProducts, ones, terms[t]->designColumn);
  }
  if (everyKeptConstant)
    for (ParameterRecord* p : terms) p->state = 1;
}

}  // namespace

namespace startpass {

void meanAndDeviation(double sum, double squares, double t, double& mean, double& deviation) {
  mean = sum / t;
  const double v = squares - t * mean * mean;
  if (t * mean * mean * 1.110223024625157e-13 > v)
    deviation = 0;
  else
    deviation = t > 1.0000000000000002 ? std::sqrt(v / (t - 1)) : std::sqrt(v / t);
}

void countCensored(const ResponseRecord& response, int32_t level, double w, size_t r,
                   StartResult& result) {
  if (response.kind != kResponseCensored) return;
  // The count is kept whole after every addition.
  if (level == -2) result.lowerCensored[r] = static_cast<int64_t>(result.lowerCensored[r] + w);
  if (level == -1) result.upperCensored[r] = static_cast<int64_t>(result.upperCensored[r] + w);
}

size_t responseIndex(const ModelSetup& setup, const ResponseRecord* response) {
  const auto at = std::find(setup.responses.begin(), setup.responses.end(), response);
  return static_cast<size_t>(at - setup.responses.begin());
}

EquationRecord* equationOf(ModelSetup& setup, const ResponseRecord* response) {
  for (EquationRecord& equation : setup.equations)
    if (equation.response == response) return &equation;
  return nullptr;
}

// One equation's moment matrix copied out of the pass's moments (response slot `slot`), swept,
// and its variance terms checked for collinearity.
void equationStart(ProcedureContext& context, EquationRecord& equation, const Moments& moments,
                   size_t slot, double total, RegressionSummary& summary, int32_t& dropped) {
  const int32_t P = moments.P;
  std::vector<ParameterRecord*> active;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    ParameterRecord* p = parameterOf(equation.regressionParameters, k);
    if (p->state != 0) continue;
    if (p->designColumn < 0 || p->designColumn >= P) {
      p->state = 1;  // no column of this group's design
      continue;
    }
    p->activeIndex = static_cast<int32_t>(active.size());
    active.push_back(p);
  }
  const auto d = static_cast<int32_t>(active.size());
  std::vector<double> matrix(static_cast<size_t>(packedSize(d + 1)), 0.0);
  for (int32_t a = 0; a < d; ++a) {
    const int32_t ca = active[static_cast<size_t>(a)]->designColumn;
    for (int32_t b = 0; b <= a; ++b) {
      const int32_t cb = active[static_cast<size_t>(b)]->designColumn;
      matrix[static_cast<size_t>(ivlPackedIndex(a, b))] =
          moments.cross[static_cast<size_t>(ivlPackedIndex(std::max(ca, cb), std::min(ca, cb)))];
    }
    matrix[static_cast<size_t>(ivlPackedIndex(d, a))] =
        moments.crossResponse[slot * static_cast<size_t>(P) + static_cast<size_t>(ca)];
  }
  matrix[static_cast<size_t>(ivlPackedIndex(d, d))] = moments.squares[slot];
  ldvRegressionStart(context, equation, matrix.data(), d, total, summary, dropped);
  if (equation.hasHetero) heteroStart(context, equation, moments.cross.data());
}

// Limits 1, 2, 3, ...; correlations 0; the frontier's parameters 0.5 in the unit of the
// response's magnitude (ldvMagnitudeUnit of its standard deviation: 1 for data of ordinary
// magnitudes), the unit the inefficiency shares: a fixed 0.5 in a response a million times
// larger starts the frontier at the stationary point of no inefficiency, where no search moves.
void fixedStarts(ModelSetup& setup, double frontierUnit) {
  for (EquationRecord& equation : setup.equations)
    for (int32_t k = 0; k < equation.limitParameters.count; ++k)
      setValue(*parameterOf(equation.limitParameters, k), k + 1);
  for (int32_t k = 0; k < setup.correlationParameters.count; ++k)
    setValue(*parameterOf(setup.correlationParameters, k), 0);
  if (!setup.equations.empty()) {
    EquationRecord& first = setup.equations.front();
    for (int32_t k = 0; k < first.frontierParameters.count; ++k)
      setValue(*parameterOf(first.frontierParameters, k), 0.5 * frontierUnit);
  }
}

bool totalUsable(ProcedureContext& context, double total) {
  if (total >= kStartTiny) return true;
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgNoUsableWeight, {ldvNumberText(total)});
  return false;
}

}  // namespace startpass

using namespace startpass;

void ldvRegressionStart(ProcedureContext& context, EquationRecord& equation, double* matrix,
                        int32_t d, double total, RegressionSummary& summary, int32_t& dropped) {
  std::vector<ParameterRecord*> active;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    ParameterRecord* p = parameterOf(equation.regressionParameters, k);
    if (p->state == 0) active.push_back(p);
  }
  d = std::min<int32_t>(d, static_cast<int32_t>(active.size()));
  double rss = std::nan("");
  if (d >= 1) {
    LocalSweep sweep(d + 1);
    sweep.sweep(context, matrix, d, d + 1);
    summary.count = d;
    summary.inverse.assign(matrix, matrix + packedSize(d));
    summary.pivotStatus.assign(sweep.flags.data(), static_cast<size_t>(d));
    summary.names.clear();
    for (int32_t a = 0; a < d; ++a) summary.names.push_back(active[static_cast<size_t>(a)]->name());
    for (int32_t a = 0; a < d; ++a)
      if (sweep.flags[static_cast<size_t>(a)] == '0') ++dropped;
    if (dropped > 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgCollinearRegressors,
                 {std::to_string(dropped)});
    // Row d: the coefficients, then the residual sum of squares.
    for (int32_t a = 0; a < d; ++a) {
      ParameterRecord& p = *active[static_cast<size_t>(a)];
      if (sweep.flags[static_cast<size_t>(a)] == '0')
        p.state = 1;
      else
        setValue(p, matrix[ivlPackedIndex(d, a)]);
    }
    rss = matrix[ivlPackedIndex(d, d)];
  } else {
    summary = RegressionSummary{};
  }
  for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
    ParameterRecord& p = *parameterOf(equation.scaleParameters, k);
    if (p.state != 0) continue;
    if (p.kind != kParamScale) {
      setValue(p, 0);
    } else if (total < kStartTiny) {
      p.state = 1;
    } else if (d < 1 || !std::isfinite(rss) || rss < kStartTiny) {
      setValue(p, 1e-8);
    } else {
      setValue(p, std::sqrt(rss / total));
    }
  }
  if (equation.hasHetero) {
    // A linear-link variance without its constant starts small and positive.
    if (!equation.heteroConstant && (equation.heteroLink == 2 || equation.heteroLink == 3))
      for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
        ParameterRecord& p = *parameterOf(equation.scaleParameters, k);
        if (p.state == 0) setValue(p, 0.001);
      }
    if (equation.heteroLink == 2)
      for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
        ParameterRecord& p = *parameterOf(equation.scaleParameters, k);
        if (p.state == 0 && p.kind == kParamHetero) setValue(p, 0.001);
      }
  }
}

int32_t ldvStartingValues(ProcedureContext& context, ModelSetup& setup, const StartRows& rows,
                          StartResult& result) {
  result = StartResult{};
  const size_t responses = setup.responses.size();
  result.lowerCensored.assign(responses, 0);
  result.upperCensored.assign(responses, 0);
  result.levelWeights.assign(responses, {});
  result.levelFrequencies.assign(responses, {});
  result.levelScaledWeights.assign(responses, {});
  result.means.assign(responses, std::nan(""));
  result.stdDevs.assign(responses, std::nan(""));
  if (setup.sampleSelection && setup.selectionResponse != nullptr) {
    if (ldvSelectionStartingValues(context, setup, rows, result) != 0) return 1;
    fixedStarts(setup, 1.0);
    return 0;
  }

  const ObservationRowLayout& layout = *rows.layout;
  Moments moments(layout.designCount, responses);
  std::vector<ResponseSums> sums(responses);
  std::vector<double> y(responses, 0.0);
  const GroupTotals& totals = *rows.totals;
  const auto n = static_cast<double>(totals.kept);
  RowReader reader(rows);
  double total = 0;
  for (int64_t i = 0; i < rows.count; ++i) {
    reader.read(i);
    const double w = reader.weight(false);
    for (size_t r = 0; r < responses; ++r) {
      const ResponseRecord& response = *setup.responses[r];
      y[r] = reader.value(response, r);
      if (continuousType(response)) sums[r].add(y[r], w);
      countCensored(response, reader.level(r), w, r, result);
      if (response.kind == kResponseDiscrete && reader.level(r) >= 0) {
        const auto level = static_cast<size_t>(reader.level(r));
        for (auto* levelSums :
             {&result.levelWeights[r], &result.levelFrequencies[r], &result.levelScaledWeights[r]})
          if (levelSums->size() <= level) levelSums->resize(level + 1, 0.0);
        result.levelWeights[r][level] += w;
        result.levelFrequencies[r][level] += reader.f;
        if (layout.hasWeight)
          result.levelScaledWeights[r][level] +=
              rows.weightNotNormalised ? reader.g : reader.g * n / totals.weightSum;
      }
    }
    moments.add(reader.row, y.data(), w);
    total += w;
  }
  if (!totalUsable(context, total)) return 1;
  result.observationCount = total;
  for (size_t r = 0; r < responses; ++r)
    if (continuousType(*setup.responses[r]))
      meanAndDeviation(sums[r].sum, sums[r].squares, total, result.means[r], result.stdDevs[r]);

  result.summaries.resize(setup.equations.size());
  for (size_t e = 0; e < setup.equations.size(); ++e) {
    EquationRecord& equation = setup.equations[e];
    const size_t r = responseIndex(setup, equation.response);
    if (r >= responses) continue;
    equationStart(context, equation, moments, r, total, result.summaries[e],
                  result.droppedRegressorCount);
  }
  const size_t first =
      setup.equations.empty() ? responses : responseIndex(setup, setup.equations.front().response);
  fixedStarts(setup, first < responses && std::isfinite(result.stdDevs[first])
                         ? ldvMagnitudeUnit(result.stdDevs[first])
                         : 1.0);
  return 0;
}

}  // namespace limdep
