// Starting values from one weighted pass over a BY group's stored rows: the design's cross
// products are formed once, each equation's moment matrix is copied out of them and swept for
// its least-squares coefficients and residual sum of squares; the other parameter kinds start
// from fixed rules.
#include "procs/limdep/start_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "interval/packed_index.h"
#include "procs/limdep/ldv_sweep.h"
#include "procs/limdep/proc_context.h"
#include "procs/limdep/proc_messages.h"

namespace limdep {
namespace {

constexpr int32_t kNoUsableWeight = 2026;         // (688, 2026) the total weight
constexpr int32_t kCollinearRegressors = 380;     // (688, 380) the running count
constexpr int32_t kHeteroConstantDropped = 2062;  // (688, 2062) the response's name

int64_t packedSize(int32_t order) { return static_cast<int64_t>(order) * (order + 1) / 2; }

ParameterRecord* parameterOf(const PtrVector& list, int32_t k) {
  return static_cast<ParameterRecord*>(list.items[k]);
}

void setValue(ParameterRecord& parameter, double value) {
  parameter.value = value;
  parameter.valuePointer = &parameter.value;
}

bool continuousType(const ResponseRecord& response) {
  return response.kind != kResponseDiscrete && response.kind != kResponseUnset;
}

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

// Mean and standard deviation from the weighted sum and square sum over total weight t.
void meanAndDeviation(double sum, double squares, double t, double& mean, double& deviation) {
  mean = sum / t;
  const double v = squares - t * mean * mean;
  if (t * mean * mean * 1.110223024625157e-13 > v)
    deviation = 0;
  else
    deviation = t > 1.0000000000000002 ? std::sqrt(v / (t - 1)) : std::sqrt(v / t);
}

// The heteroscedasticity terms of one equation swept over their cross products: a collinear
// term leaves the fit (a collinear constant of the linear link is cleared with message 2062).
void heteroStart(ProcedureContext& context, EquationRecord& equation, const double* crossProducts) {
  const bool extra = equation.heteroConstant && equation.heteroLink == 3;
  std::vector<ParameterRecord*> terms;
  std::vector<int32_t> columns;
  if (extra) columns.push_back(0);
  for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
    ParameterRecord* p = parameterOf(equation.scaleParameters, k);
    if (p->kind != kParamHetero || p->state != 0) continue;
    p->activeIndex = static_cast<int32_t>(columns.size());
    terms.push_back(p);
    columns.push_back(p->designColumn);
  }
  const auto m = static_cast<int32_t>(columns.size());
  if (m == 0) return;
  std::vector<double> matrix(static_cast<size_t>(packedSize(m)));
  for (int32_t a = 0; a < m; ++a)
    for (int32_t b = 0; b <= a; ++b)
      matrix[static_cast<size_t>(ivlPackedIndex(a, b))] = crossProducts[ivlPackedIndex(
          std::max(columns[static_cast<size_t>(a)], columns[static_cast<size_t>(b)]),
          std::min(columns[static_cast<size_t>(a)], columns[static_cast<size_t>(b)]))];
  LocalSweep sweep(m);
  sweep.sweep(context, matrix.data(), m, m);
  if (extra && sweep.flags[0] == '0') {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kHeteroConstantDropped, {equation.name});
    equation.heteroConstant = false;
  }
  const size_t first = extra ? 1 : 0;
  for (size_t t = 0; t < terms.size(); ++t)
    if (sweep.flags[first + t] == '0') terms[t]->state = 1;
}

}  // namespace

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
      ldvMessage(context, kProcWarning, kLdvMessageSet, kCollinearRegressors,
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
  const ObservationRowLayout& layout = *rows.layout;
  const int32_t P = layout.designCount;
  const auto R = static_cast<int32_t>(setup.responses.size());
  const auto responses = static_cast<size_t>(R);
  std::vector<double> cross(static_cast<size_t>(packedSize(P)), 0.0);
  std::vector<double> crossResponse(static_cast<size_t>(P) * responses, 0.0);
  std::vector<double> squares(responses, 0.0), sums(responses, 0.0), sumSquares(responses, 0.0);
  std::vector<double> y(responses, 0.0);
  result.lowerCensored.assign(responses, 0);
  result.upperCensored.assign(responses, 0);
  result.levelWeights.assign(responses, {});
  result.levelFrequencies.assign(responses, {});
  result.levelScaledWeights.assign(responses, {});

  const GroupTotals& totals = *rows.totals;
  const auto n = static_cast<double>(totals.kept);
  double total = 0;
  const auto rowDoubles = layout.rowSize / 8;
  const int32_t levelCount = std::max<int32_t>(layout.responseCount, 0);
  std::vector<int32_t> levels(static_cast<size_t>(levelCount), 0);
  for (int64_t i = 0; i < rows.count; ++i) {
    const double* row = rows.rows + i * rowDoubles;
    const double f = layout.hasFrequency ? row[layout.frequencyOffset / 8] : 1.0;
    const double g = layout.hasWeight ? row[layout.weightOffset / 8] : 1.0;
    double w;
    if (layout.hasWeight && rows.weightNotNormalised)
      w = g * f;
    else if (layout.hasWeight)
      w = g * totals.frequencySum * f / totals.weightFrequencySum;
    else
      w = f * (n / totals.weightSum) * g;
    const double* values = row + layout.valuesOffset / 8;
    if (levelCount > 0)
      std::memcpy(levels.data(), reinterpret_cast<const char*>(row) + layout.levelsOffset,
                  levels.size() * sizeof(int32_t));
    for (size_t r = 0; r < responses; ++r) {
      const ResponseRecord& response = *setup.responses[r];
      const int32_t index = r < layout.valueIndex.size() ? layout.valueIndex[r] : -1;
      if (continuousType(response) && index >= 0) {
        y[r] = values[index];
        sums[r] += w * y[r];
        sumSquares[r] += w * y[r] * y[r];
      } else {
        y[r] = static_cast<int32_t>(r) < levelCount ? levels[r] : 0;
      }
      squares[r] += w * y[r] * y[r];
      if (response.kind == kResponseDiscrete && static_cast<int32_t>(r) < levelCount &&
          levels[r] >= 0) {
        const auto level = static_cast<size_t>(levels[r]);
        for (auto* sums :
             {&result.levelWeights[r], &result.levelFrequencies[r], &result.levelScaledWeights[r]})
          if (sums->size() <= level) sums->resize(level + 1, 0.0);
        result.levelWeights[r][level] += w;
        result.levelFrequencies[r][level] += f;
        if (layout.hasWeight)
          result.levelScaledWeights[r][level] +=
              rows.weightNotNormalised ? g : g * n / totals.weightSum;
      }
      if (response.kind == kResponseCensored && static_cast<int32_t>(r) < levelCount) {
        // The count is kept whole after every addition.
        if (levels[r] == -2)
          result.lowerCensored[r] = static_cast<int64_t>(result.lowerCensored[r] + w);
        else if (levels[r] == -1)
          result.upperCensored[r] = static_cast<int64_t>(result.upperCensored[r] + w);
      }
    }
    // One rank-one update of the design row; zero design values are skipped.
    for (int32_t a = 0; a < P; ++a) {
      const double xa = row[a];
      if (xa == 0) continue;
      const double wx = w * xa;
      for (int32_t b = 0; b <= a; ++b)
        if (row[b] != 0) cross[static_cast<size_t>(ivlPackedIndex(a, b))] += wx * row[b];
      for (size_t r = 0; r < responses; ++r)
        if (y[r] != 0)
          crossResponse[r * static_cast<size_t>(P) + static_cast<size_t>(a)] += wx * y[r];
    }
    total += w;
  }
  if (!(total >= kStartTiny)) {
    ldvMessage(context, kProcError, kLdvMessageSet, kNoUsableWeight, {ldvNumberText(total)});
    return 1;
  }
  result.observationCount = total;
  result.means.assign(responses, std::nan(""));
  result.stdDevs.assign(responses, std::nan(""));
  for (size_t r = 0; r < responses; ++r)
    if (continuousType(*setup.responses[r]))
      meanAndDeviation(sums[r], sumSquares[r], total, result.means[r], result.stdDevs[r]);

  result.summaries.resize(setup.equations.size());
  for (size_t e = 0; e < setup.equations.size(); ++e) {
    EquationRecord& equation = setup.equations[e];
    const auto at = std::find(setup.responses.begin(), setup.responses.end(), equation.response);
    if (at == setup.responses.end()) continue;
    const auto r = static_cast<size_t>(at - setup.responses.begin());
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
            cross[static_cast<size_t>(ivlPackedIndex(std::max(ca, cb), std::min(ca, cb)))];
      }
      matrix[static_cast<size_t>(ivlPackedIndex(d, a))] =
          crossResponse[r * static_cast<size_t>(P) + static_cast<size_t>(ca)];
    }
    matrix[static_cast<size_t>(ivlPackedIndex(d, d))] = squares[r];
    ldvRegressionStart(context, equation, matrix.data(), d, total, result.summaries[e],
                       result.droppedRegressorCount);
    if (equation.hasHetero) heteroStart(context, equation, cross.data());
  }

  // The fixed starts: limits 1, 2, 3, ...; correlations 0; the frontier's parameters 0.5.
  for (EquationRecord& equation : setup.equations)
    for (int32_t k = 0; k < equation.limitParameters.count; ++k)
      setValue(*parameterOf(equation.limitParameters, k), k + 1);
  for (int32_t k = 0; k < setup.correlationParameters.count; ++k)
    setValue(*parameterOf(setup.correlationParameters, k), 0);
  if (!setup.equations.empty()) {
    EquationRecord& first = setup.equations.front();
    for (int32_t k = 0; k < first.frontierParameters.count; ++k)
      setValue(*parameterOf(first.frontierParameters, k), 0.5);
  }
  return 0;
}

int32_t ldvApplyInitAndBounds(const RestrictionStore* store, ModelSetup& setup) {
  if (store == nullptr) return 0;
  std::vector<std::string> upper(static_cast<size_t>(setup.parameters.count));
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    std::string name = setup.parameterAt(k)->name();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper[static_cast<size_t>(k)] = name;
  }
  const auto find = [&](const RestrictName* item) -> ParameterRecord* {
    if (item == nullptr || item->kind != 1) return nullptr;
    for (int32_t k = 0; k < setup.parameters.count; ++k)
      if (upper[static_cast<size_t>(k)] == item->text) return setup.parameterAt(k);
    return nullptr;
  };
  for (const RestrictName* item : store->inits) {
    ParameterRecord* p = find(item);
    if (p != nullptr && !std::isnan(item->value)) setValue(*p, item->value);
  }
  // Each item sets a bound on every name of one side from every number of the other.
  int32_t moved = 0;
  const auto clip = [&](const std::vector<RestrictName*>& names,
                        const std::vector<RestrictName*>& numbers, int32_t side) {
    for (const RestrictName* name : names) {
      ParameterRecord* p = find(name);
      if (p == nullptr) continue;
      for (const RestrictName* number : numbers) {
        if (number->kind != 0 || std::isnan(number->value)) continue;
        const double before = p->value;
        if (side <= 0 && p->value > number->value) setValue(*p, number->value);
        if (side >= 0 && p->value < number->value) setValue(*p, number->value);
        if (p->value != before) ++moved;
      }
    }
  };
  for (const BoundItem& item : store->bounds) {
    // side of the left names: -1 at most the right numbers, +1 at least them, 0 equal.
    const int32_t side = item.relation == 1 || item.relation == 3   ? -1
                         : item.relation == 2 || item.relation == 4 ? 1
                         : item.relation == 0                       ? 0
                                                                    : 2;
    if (side == 2) continue;
    clip(item.left, item.right, side);
    clip(item.right, item.left, -side);
  }
  return moved;
}

}  // namespace limdep
