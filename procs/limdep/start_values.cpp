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

// Entries in the lower triangle of a symmetric matrix, diagonal included: order 4 gives 4 * 5 / 2
// = 10. The cast comes before the multiplication, so large orders do not overflow 32 bits.
int64_t packedSize(int32_t order) { return static_cast<int64_t>(order) * (order + 1) / 2; }

ParameterRecord* parameterOf(const PtrVector& list, int32_t k) {
  return static_cast<ParameterRecord*>(list.items[k]);
}

// Stores the number and aims the record's pointer at its own copy, so later reads through
// `valuePointer` see the start. The pointer refers into the record itself, which must therefore
// stay at its address.
void setValue(ParameterRecord& parameter, double value) {
  parameter.value = value;
  parameter.valuePointer = &parameter.value;
}

bool continuousType(const ResponseRecord& response) {
  return response.kind != kResponseDiscrete && response.kind != kResponseUnset;
}

// A local sweep workspace of order `order` (the pivoted sweep path).
struct LocalSweep {
  // One flag per pivot, '0' until the sweep accepts it. A pivot still at '0' afterwards is read by
  // the callers as collinear with the others.
  std::vector<char> flags;
  std::vector<double> work;
  // Points into `flags` and `work`, so neither vector may be resized once the constructor has run.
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
  // Sweeps the first `pivots` rows of the packed matrix in place. The flags are reset first,
  // because otherwise marks from an earlier sweep would pass for accepted pivots. A nonzero status
  // is logged as a note and handed back.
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
  // The callers have checked that t reaches kStartTiny before this division. Values 1, 2, 3 with
  // unit weights give sum 6, squares 14 and t 3, so the mean is 2, v is 14 - 12 = 2 and the
  // deviation is sqrt(2 / 2) = 1.
  mean = sum / t;
  const double v = squares - t * mean * mean;
  // When the corrected sum of squares is negligible beside the part subtracted from it, what
  // remains is rounding error and may even be negative. The deviation is then 0, which also keeps
  // a negative number out of the square root. The divisor is t - 1 only when t exceeds 1.
  if (t * mean * mean * 1.110223024625157e-13 > v)
    deviation = 0;
  else
    deviation = t > 1.0000000000000002 ? std::sqrt(v / (t - 1)) : std::sqrt(v / t);
}

// The heteroscedasticity terms of one equation swept over their cross products: a collinear
// term leaves the fit (a collinear constant of the linear link is cleared with message 2062).
void heteroStart(ProcedureContext& context, EquationRecord& equation, const double* crossProducts) {
  // Only link 3 with its constant puts the constant into the sweep. It takes design column 0 and
  // goes first, so a collinear later term is the one rejected rather than the constant.
  const bool extra = equation.heteroConstant && equation.heteroLink == 3;
  std::vector<ParameterRecord*> terms;
  std::vector<int32_t> columns;
  if (extra) columns.push_back(0);
  for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
    ParameterRecord* p = parameterOf(equation.scaleParameters, k);
    if (p->kind != kParamHetero || p->state != 0) continue;
    // The index is the term's position in the swept matrix. With the constant present the first
    // term therefore gets 1, not 0.
    p->activeIndex = static_cast<int32_t>(columns.size());
    terms.push_back(p);
    columns.push_back(p->designColumn);
  }
  const auto m = static_cast<int32_t>(columns.size());
  if (m == 0) return;
  std::vector<double> matrix(static_cast<size_t>(packedSize(m)));
  // Copies the wanted rows and columns out of the full cross products. Terms may name design
  // columns in any order while only the lower triangle is stored, so the larger column must be the
  // row: columns 2 and 5 are read at (5, 2) whichever comes first.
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
  // The flags follow `columns`, which is one longer than `terms` when the constant leads, hence
  // the shift. State 1 takes a term out of the fit, since later steps look only at parameters in
  // state 0.
  const size_t first = extra ? 1 : 0;
  for (size_t t = 0; t < terms.size(); ++t)
    if (sweep.flags[first + t] == '0') terms[t]->state = 1;
}

}  // namespace

// Expects a packed matrix of order d + 1: the cross products of the active regressors in list
// order, then the response as last row. Sweeping d pivots leaves the inverse in the leading
// triangle, the coefficients in row d and the residual sum of squares in the corner. For a lone
// constant and responses 1, 2, 3 the entries 3, 6, 14 become 1/3, 2 and 14 - 12 = 2. The matrix is
// overwritten, so callers pass a copy.
void ldvRegressionStart(ProcedureContext& context, EquationRecord& equation, double* matrix,
                        int32_t d, double total, RegressionSummary& summary, int32_t& dropped) {
  std::vector<ParameterRecord*> active;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    ParameterRecord* p = parameterOf(equation.regressionParameters, k);
    if (p->state == 0) active.push_back(p);
  }
  d = std::min<int32_t>(d, static_cast<int32_t>(active.size()));
  // NaN stands for "no regression was run"; the scale rule below tests for it.
  double rss = std::nan("");
  if (d >= 1) {
    LocalSweep sweep(d + 1);
    sweep.sweep(context, matrix, d, d + 1);
    summary.count = d;
    // Packed storage runs row by row, so the first packedSize(d) entries are exactly the
    // regressors' triangle, without the response row.
    summary.inverse.assign(matrix, matrix + packedSize(d));
    summary.pivotStatus.assign(sweep.flags.data(), static_cast<size_t>(d));
    summary.names.clear();
    // Names are taken from every active parameter before collinear ones change state, so names,
    // pivot flags and inverse rows keep the same order and length.
    for (int32_t a = 0; a < d; ++a) summary.names.push_back(active[static_cast<size_t>(a)]->name());
    for (int32_t a = 0; a < d; ++a)
      if (sweep.flags[static_cast<size_t>(a)] == '0') ++dropped;
    if (dropped > 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kCollinearRegressors,
                 {std::to_string(dropped)});
    // Row d: the coefficients, then the residual sum of squares.
    for (int32_t a = 0; a < d; ++a) {
      // A rejected pivot has no usable coefficient, so its parameter leaves the fit instead of
      // receiving a start value.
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
  // Heteroscedasticity terms start at 0 and the scale at the root mean square residual: a residual
  // sum of squares of 2 over total weight 3 gives sqrt(2 / 3), about 0.816. With too little weight
  // the scale leaves the fit, which can happen for an outcome that few or no rows selected. A
  // missing or vanishing residual sum gives 1e-8, so the scale never starts at zero.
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
  // These rules overwrite the values just set, so they must come after the loop above.
  if (equation.hasHetero) {
    // A linear-link variance without its constant starts small and positive.
    if (!equation.heteroConstant && (equation.heteroLink == 2 || equation.heteroLink == 3))
      for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
        ParameterRecord& p = *parameterOf(equation.scaleParameters, k);
        if (p.state == 0) setValue(p, 0.001);
      }
    // Link 2 moves its terms off 0 even when the constant is present; in that case the scale keeps
    // its least-squares value. Under link 3 with a constant the terms stay at 0.
    if (equation.heteroLink == 2)
      for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
        ParameterRecord& p = *parameterOf(equation.scaleParameters, k);
        if (p.state == 0 && p.kind == kParamHetero) setValue(p, 0.001);
      }
  }
}

namespace {

// Weighted sums of one pass: the design's packed cross products, per response slot the design
// column's products with the response, and the response's squares.
struct Moments {
  int32_t P = 0;
  size_t R = 0;
  // `cross` is the packed lower triangle over P design columns. `crossResponse` keeps P entries
  // per response slot, one slot after another: with P = 4, slot 1 and column 2 are at 1 * 4 + 2 =
  // 6.
  std::vector<double> cross, crossResponse, squares;
  Moments(int32_t p, size_t r)
      : P(p),
        R(r),
        cross(static_cast<size_t>(packedSize(p)), 0.0),
        crossResponse(static_cast<size_t>(p) * r, 0.0),
        squares(r, 0.0) {}
  // One rank-one update of the design row; zero design values are skipped.
  void add(const double* x, const double* y, double w) {
    // Only b <= a is visited, as the triangle is symmetric. Skipping zeros saves most of the work
    // for rows with many zero dummy columns and does not change the sums.
    for (int32_t a = 0; a < P; ++a) {
      const double xa = x[a];
      if (xa == 0) continue;
      const double wx = w * xa;
      for (int32_t b = 0; b <= a; ++b)
        if (x[b] != 0) cross[static_cast<size_t>(ivlPackedIndex(a, b))] += wx * x[b];
      for (size_t r = 0; r < R; ++r)
        if (y[r] != 0)
          crossResponse[r * static_cast<size_t>(P) + static_cast<size_t>(a)] += wx * y[r];
    }
    for (size_t r = 0; r < R; ++r) squares[r] += w * y[r] * y[r];
  }
};

// One stored row as the pass reads it.
struct RowReader {
  // Both references must outlive the reader; `row` points into the stored rows and is replaced by
  // the next `read`.
  const StartRows& rows;
  const ObservationRowLayout& layout;
  std::vector<int32_t> levels;
  explicit RowReader(const StartRows& r)
      : rows(r),
        layout(*r.layout),
        levels(static_cast<size_t>(std::max(layout.responseCount, 0))) {}
  const double* row = nullptr;
  double f = 1, g = 1;
  // Sizes and offsets in the layout are in bytes while rows are addressed as doubles, hence the
  // divisions by 8. The levels are 32-bit integers packed inside that storage, so they are copied
  // out as bytes. An absent frequency or weight counts as 1.
  void read(int64_t i) {
    row = rows.rows + i * (layout.rowSize / 8);
    f = layout.hasFrequency ? row[layout.frequencyOffset / 8] : 1.0;
    g = layout.hasWeight ? row[layout.weightOffset / 8] : 1.0;
    if (!levels.empty())
      std::memcpy(levels.data(), reinterpret_cast<const char*>(row) + layout.levelsOffset,
                  levels.size() * sizeof(int32_t));
  }
  // The analysis weight: selection models do not rescale a WEIGHT variable by the frequencies.
  double weight(bool selection) const {
    // A WEIGHT that is not normalised is used as g * f. Otherwise, outside selection models, it is
    // rescaled by the frequency totals: g = 2, f = 3, frequencySum 10 and weightFrequencySum 20
    // give 2 * 10 * 3 / 20 = 3. The last form serves selection models and rows without a WEIGHT,
    // where g is 1.
    const GroupTotals& totals = *rows.totals;
    const auto n = static_cast<double>(totals.kept);
    if (layout.hasWeight && rows.weightNotNormalised) return g * f;
    if (layout.hasWeight && !selection)
      return g * totals.frequencySum * f / totals.weightFrequencySum;
    return f * (n / totals.weightSum) * g;
  }
  int32_t level(size_t r) const { return r < levels.size() ? levels[r] : 0; }
  // A response's regression value: its number, or a discrete response's level code.
  double value(const ResponseRecord& response, size_t r) const {
    // An index of -1 means the row stores no number for this response, and the level code is used
    // instead, as it is for discrete responses.
    const int32_t index = r < layout.valueIndex.size() ? layout.valueIndex[r] : -1;
    if (continuousType(response) && index >= 0) return row[layout.valuesOffset / 8 + index];
    return level(r);
  }
};

// The running sums of a continuous-type response and its censoring counts.
struct ResponseSums {
  double sum = 0, squares = 0;
  void add(double y, double w) {
    sum += w * y;
    squares += w * y * y;
  }
};

// For a censored response the level field carries the side: -2 lower, -1 upper. Because the sum is
// cut to an integer at each step, two rows of weight 1.5 count as 1 and then 2, not 3.
void countCensored(const ResponseRecord& response, int32_t level, double w, size_t r,
                   StartResult& result) {
  if (response.kind != kResponseCensored) return;
  // The count is kept whole after every addition.
  if (level == -2) result.lowerCensored[r] = static_cast<int64_t>(result.lowerCensored[r] + w);
  if (level == -1) result.upperCensored[r] = static_cast<int64_t>(result.upperCensored[r] + w);
}

// A response that is not in the list yields the list's size, which callers compare with the number
// of responses.
size_t responseIndex(const ModelSetup& setup, const ResponseRecord* response) {
  const auto at = std::find(setup.responses.begin(), setup.responses.end(), response);
  return static_cast<size_t>(at - setup.responses.begin());
}

// Returns the first equation with this response, or null. The pointer refers into
// `setup.equations`, so that vector must not grow while it is held.
EquationRecord* equationOf(ModelSetup& setup, const ResponseRecord* response) {
  for (EquationRecord& equation : setup.equations)
    if (equation.response == response) return &equation;
  return nullptr;
}

// One equation's moment matrix copied out of the pass's moments (response slot `slot`), swept,
// and its variance terms checked for collinearity.
void equationStart(ProcedureContext& context, EquationRecord& equation, const Moments& moments,
                   size_t slot, double total, RegressionSummary& summary, int32_t& dropped) {
  // The moments are only read: the sweep destroys its input, and other equations, as well as the
  // variance terms below, still need the same sums.
  const int32_t P = moments.P;
  std::vector<ParameterRecord*> active;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    ParameterRecord* p = parameterOf(equation.regressionParameters, k);
    if (p->state != 0) continue;
    if (p->designColumn < 0 || p->designColumn >= P) {
      p->state = 1;  // no column of this group's design
      continue;
    }
    // Positions count only the parameters kept so far, so `activeIndex` equals the parameter's row
    // in the matrix built next.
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
  // The corner holds the response's squares, which the sweep turns into the residual sum of
  // squares. With d = 0 it is the matrix's only entry.
  matrix[static_cast<size_t>(ivlPackedIndex(d, d))] = moments.squares[slot];
  ldvRegressionStart(context, equation, matrix.data(), d, total, summary, dropped);
  if (equation.hasHetero) heteroStart(context, equation, moments.cross.data());
}

// Limits 1, 2, 3, ...; correlations 0; the frontier's parameters 0.5.
void fixedStarts(ModelSetup& setup) {
  // Limits start strictly increasing. These values do not depend on the data and are set whatever
  // the parameter's state; frontier parameters are looked up in the first equation only.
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
}

bool totalUsable(ProcedureContext& context, double total) {
  // Written as a "reaches" test so that a NaN total also fails and ends in the message.
  if (total >= kStartTiny) return true;
  ldvMessage(context, kProcError, kLdvMessageSet, kNoUsableWeight, {ldvNumberText(total)});
  return false;
}

std::string trimmed(const std::string& text) {
  // Only trailing blanks go; leading ones stay significant in comparisons.
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

bool conditionHolds(const SelectionCondition& condition, double value, const std::string* text) {
  int32_t order;
  // Both kinds of value are reduced to -1, 0 or 1, so one switch serves text and numbers. A
  // missing value, null text or NaN, satisfies no relation, and neither does an unknown relation
  // code.
  if (condition.textValue) {
    if (text == nullptr) return false;
    const int32_t c = trimmed(*text).compare(trimmed(condition.valueText));
    order = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    if (std::isnan(value)) return false;
    order = value < condition.value ? -1 : value > condition.value ? 1 : 0;
  }
  switch (condition.relation) {
    case kSelectEq:
      return order == 0;
    case kSelectGt:
      return order > 0;
    case kSelectGe:
      return order >= 0;
    case kSelectLt:
      return order < 0;
    case kSelectLe:
      return order <= 0;
    default:
      return false;
  }
}

}  // namespace

// Conditions are joined strictly left to right, without AND binding tighter; each condition's
// joiner links it to the next. For the value 5, "= 5 or = 6 and > 7" is (true or false) and false,
// hence false. A record without conditions selects nothing.
bool ldvRecordSelects(const SelectionRecord& record, double value, const std::string* text) {
  bool holds = false;
  int32_t joiner = 0;
  for (size_t i = 0; i < record.conditions.size(); ++i) {
    const bool h = conditionHolds(record.conditions[i], value, text);
    holds = i == 0 ? h : joiner == kSelectOr ? (holds || h) : (holds && h);
    joiner = record.conditions[i].joiner;
  }
  return holds;
}

// One pass feeds every equation: each row enters the selection equation's moments, and at most one
// outcome's. The result's per-response vectors must already be sized, as they are written by
// index. Without an equation for the selection response it returns 0 and computes nothing.
int32_t ldvSelectionStartingValues(ProcedureContext& context, ModelSetup& setup,
                                   const StartRows& rows, StartResult& result) {
  const ResponseRecord* selection = setup.selectionResponse;
  EquationRecord* selectionEquation = equationOf(setup, selection);
  if (selectionEquation == nullptr) return 0;
  const size_t responses = setup.responses.size();
  const size_t rs = responseIndex(setup, selection);
  const size_t records = setup.selectRecords.size();
  const int32_t P = rows.layout->designCount;
  // In two-step mode no outcome moments are gathered, so only the selection equation is swept; the
  // outcomes' weights, means and censoring counts are still collected.
  const bool outcomes = !context.twoStep;
  Moments selectionMoments(P, 1);
  std::vector<Moments> outcomeMoments(outcomes ? records : 0, Moments(P, 1));
  std::vector<double> outcomeTotals(records, 0.0);
  std::vector<ResponseSums> outcomeSums(records), sums(responses);
  RowReader reader(rows);
  double total = 0;
  for (int64_t i = 0; i < rows.count; ++i) {
    reader.read(i);
    const double w = reader.weight(true);
    // The selection value: a discrete variable's level as a number (its code when the level is
    // not a number), which its conditions also see as the level's text.
    const std::string* text = nullptr;
    double s;
    if (selection->kind == kResponseDiscrete) {
      const int32_t level = reader.level(rs);
      s = level;
      if (rows.levelTexts != nullptr && rs < rows.levelTexts->size() && level >= 0 &&
          static_cast<size_t>(level) < (*rows.levelTexts)[rs].size()) {
        text = &(*rows.levelTexts)[rs][static_cast<size_t>(level)];
        // The whole text must be a number, apart from trailing blanks: "1 " gives s = 1, while
        // "yes" keeps the level code. The text stays available to text conditions in both cases.
        char* end = nullptr;
        const double number = std::strtod(text->c_str(), &end);
        if (!text->empty() && end != nullptr && trimmed(end).empty()) s = number;
      }
    } else {
      s = reader.value(*selection, rs);
      sums[rs].add(s, w);
      countCensored(*selection, reader.level(rs), w, rs, result);
    }
    selectionMoments.add(reader.row, &s, w);
    total += w;
    for (size_t k = 0; k < records; ++k) {
      const SelectionRecord& record = *setup.selectRecords[k];
      // The first matching record takes the row, and the `break` below keeps it from counting for
      // two outcomes. A record without a response is passed over, so its rows may still match a
      // later one.
      if (record.response == nullptr || !ldvRecordSelects(record, s, text)) continue;
      const size_t ro = responseIndex(setup, record.response);
      const double y = reader.value(*record.response, ro);
      outcomeTotals[k] += w;
      if (continuousType(*record.response)) {
        outcomeSums[k].add(y, w);
        countCensored(*record.response, reader.level(ro), w, ro, result);
      }
      if (outcomes) outcomeMoments[k].add(reader.row, &y, w);
      break;
    }
  }
  if (!totalUsable(context, total)) return 1;
  result.observationCount = total;
  for (size_t k = 0; k < records; ++k) {
    const ResponseRecord* outcome = setup.selectRecords[k]->response;
    if (outcome == nullptr || !continuousType(*outcome)) continue;
    const size_t ro = responseIndex(setup, outcome);
    // The mean and deviation keep the NaN they were given before the pass.
    if (ro >= responses || outcomeTotals[k] < kStartTiny) continue;  // stays missing
    meanAndDeviation(outcomeSums[k].sum, outcomeSums[k].squares, outcomeTotals[k], result.means[ro],
                     result.stdDevs[ro]);
  }
  if (continuousType(*selection))
    meanAndDeviation(sums[rs].sum, sums[rs].squares, total, result.means[rs], result.stdDevs[rs]);
  // Summary 0 belongs to the selection equation and summary k + 1 to record k; entries for
  // outcomes that are not swept stay empty.
  result.summaries.resize(records + 1);
  equationStart(context, *selectionEquation, selectionMoments, 0, total, result.summaries[0],
                result.droppedRegressorCount);
  for (size_t k = 0; k < outcomeMoments.size(); ++k) {
    EquationRecord* equation = equationOf(setup, setup.selectRecords[k]->response);
    if (equation == nullptr) continue;
    equationStart(context, *equation, outcomeMoments[k], 0, outcomeTotals[k],
                  result.summaries[k + 1], result.droppedRegressorCount);
  }
  return 0;
}

int32_t ldvStartingValues(ProcedureContext& context, ModelSetup& setup, const StartRows& rows,
                          StartResult& result) {
  // Everything is reset and sized here, before the branch, because both paths write by response
  // index. Means and deviations start as NaN, which marks those never computed.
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
    fixedStarts(setup);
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
      // Negative levels are not categories and are left out of the level sums. The three vectors
      // grow together: if level 4 comes first, each gets five entries, with zeros for levels 0 to
      // 3.
      if (response.kind == kResponseDiscrete && reader.level(r) >= 0) {
        const auto level = static_cast<size_t>(reader.level(r));
        for (auto* levelSums :
             {&result.levelWeights[r], &result.levelFrequencies[r], &result.levelScaledWeights[r]})
          if (levelSums->size() <= level) levelSums->resize(level + 1, 0.0);
        result.levelWeights[r][level] += w;
        result.levelFrequencies[r][level] += reader.f;
        // Without a WEIGHT variable these entries stay 0, though the vector keeps the same length
        // as the other two.
        if (layout.hasWeight)
          result.levelScaledWeights[r][level] +=
              rows.weightNotNormalised ? reader.g : reader.g * n / totals.weightSum;
      }
    }
    // All responses of the row go in together, so equations share the design's cross products and
    // differ only in the response slot they read.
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
  fixedStarts(setup);
  return 0;
}

// Applies the INIT values first and the bounds after them, so a bound can still move an initial
// value. Returns how many changes the bounds made; initial values are not counted, and a parameter
// moved twice counts twice.
int32_t ldvApplyInitAndBounds(const RestrictionStore* store, ModelSetup& setup) {
  if (store == nullptr) return 0;
  std::vector<std::string> upper(static_cast<size_t>(setup.parameters.count));
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    std::string name = setup.parameterAt(k)->name();
    // Only the parameter names are folded to upper case. The items' text is compared as it stands,
    // so it matches only if it is already in upper case.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper[static_cast<size_t>(k)] = name;
  }
  const auto find = [&](const RestrictName* item) -> ParameterRecord* {
    // Kind 1 is a name; numbers, of kind 0, never resolve to a parameter.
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
        // A value outside the bound is put exactly on it: 5 with an upper bound of 3 becomes 3 and
        // counts as one move. Side 0 passes both tests and so pins the value to the number. A NaN
        // value fails every comparison and stays.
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
    // Seen from the right-hand names the relation is reversed. An item with number 0 on the left,
    // a name on the right and relation 1 has side -1, so here it becomes +1 and the parameter is
    // raised to at least 0.
    clip(item.right, item.left, -side);
  }
  return moved;
}

}  // namespace limdep
