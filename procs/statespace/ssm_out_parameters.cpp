// The parameter estimates tables of the state space procedure.
#include "procs/statespace/ssm_out_parameters.h"

#include <algorithm>

#include "procs/statespace/ssm_decl_components.h"
#include "procs/statespace/ssm_out_conventions.h"
#include "procs/statespace/ssm_out_regression.h"
#include "procs/statespace/ssm_out_transformed.h"

namespace ssm {
namespace {

// Turns the free parameters of the declarations into labelled rows and writes them, with standard
// errors and t values, beside the table of the PARMS parameters. Both tables read one estimate
// vector and its packed covariance, split at q: the first q entries belong to namedTable, the rest
// to componentTable. The row builders settle only labels and positions counted from q, and
// componentTable looks the numbers up when it writes; derived rows bring their own numbers
// instead. Row order is the order in which the builders append, so moving a call reorders the
// printed table.
std::string indexText(int32_t number, int32_t i, int32_t j) {
  return sspOutText(number, {std::to_string(i), std::to_string(j)});
}

// The rows of one covariance option: its free elements in the order the assembly numbers them
// (a lower trapezoid row by row, row r holding min(r + 1, k) elements for a factor of k
// columns; the diagonal for the scalar and diagonal forms).
void covarianceRows(const SspCovarianceSpec& spec, int32_t columns, const std::string& component,
                    int32_t type, int32_t diagonalLabel, int32_t generalLabel,
                    std::vector<SspParmRow>& rows) {
  // A negative first position means the option has no place in the parameter vector, so it adds no
  // rows.
  if (spec.freeElements <= 0 || spec.firstElementParameter < 0) return;
  const std::string typeText = sspOutText(type);
  const int32_t k = std::max(1, columns);
  int32_t row = 0, column = 0;
  for (int32_t e = 0; e < spec.freeElements; ++e) {
    const int32_t position = spec.firstElementParameter + e;
    if (spec.form == kSspFormFull) {
      rows.push_back({component, typeText, indexText(generalLabel, row + 1, column + 1), position});
      // The row ends after min(row + 1, k) elements. With k = 2 and five free elements the labels
      // run (1,1), (2,1), (2,2), (3,1), (3,2).
      if (++column >= std::min(row + 1, k)) {
        column = 0;
        ++row;
      }
    } else {
      // Forms other than full count along the diagonal, so a form with a single free element is
      // labelled (1,1).
      rows.push_back({component, typeText, indexText(diagonalLabel, e + 1, e + 1), position});
    }
  }
}

void stateRows(const SspContext& context, std::vector<SspParmRow>& rows) {
  for (int32_t b = 0; b < context.stateDeclCount; ++b) {
    const SspStateDecl& d = context.stateDecls[b];
    // Blocks that are not in use, or whose parameters are all fixed, leave no trace in the table.
    if (d.used == 0 || d.elementParameterCount <= 0) continue;
    const std::string name = sspOutSymbolName(d.name);
    if (d.kind == kSspStateCycle) {
      // A fixed value is not estimated and gets no row; rho and the period are tested separately,
      // so a cycle can show one, both or neither.
      if (d.rhoFixed == 0 && d.rhoElementParameter >= 0)
        rows.push_back({name, sspOutText(1136), sspOutText(1134), d.rhoElementParameter});
      if (d.periodFixed == 0 && d.periodElementParameter >= 0)
        rows.push_back({name, sspOutText(1137), sspOutText(1135), d.periodElementParameter});
    }
    if (d.kind == kSspStateVarma) sspVarmaParmRows(context, b, name, rows);
    const bool general = d.kind == kSspStateGeneral;
    if (general && d.tFreeElements > 0 && d.tFirstElementParameter >= 0) {
      // Kept at 1 or more because the element number is divided by n for a full matrix.
      const int32_t n = std::max(1, d.width);
      for (int32_t e = 0; e < d.tFreeElements; ++e) {
        const bool full = d.tForm == kSspFormFull;
        // A full matrix is numbered row by row: with n = 3, element e = 4 is labelled (2,2). Other
        // forms put element e at (e + 1, e + 1).
        rows.push_back({name, sspOutText(1115),
                        indexText(1110, full ? e / n + 1 : e + 1, full ? e % n + 1 : e + 1),
                        d.tFirstElementParameter + e});
      }
    }
    // Ordinary blocks have covariances of their whole width; the special kinds of one series
    // count each (cycle, season, local linear).
    const int32_t width = general ? d.width : std::max(1, d.seriesCount);
    // The factor has as many columns as the order when one is given, otherwise the full width.
    if (general)
      covarianceRows(d.cov1, d.cov1.order >= 1 ? d.cov1.order : d.width, name, 1116, 1111, 1132,
                     rows);
    // A rank of 1 or more narrows the factor: rank 1 on a width of 3 gives the labels (1,1),
    // (2,1), (3,1) in the full form.
    covarianceRows(d.cov, d.cov.rank >= 1 ? d.cov.rank : width, name, 1117, 1112, 1133, rows);
    // The element labels match those of the covariance before it; only the type text 1142 tells
    // the two sets apart.
    covarianceRows(d.slopeCov, d.slopeCov.rank >= 1 ? d.slopeCov.rank : width, name, 1142, 1112,
                   1133, rows);
  }
}

// Type messages of the TREND kinds 101 to 109.
int32_t trendType(int32_t kind) {
  // Indexed by kind minus kSspTrendRandomWalk, so the entries must stay in the order of the kinds.
  // The numbers are not ascending: kind 104 takes 1125 and kind 105 takes 1124.
  constexpr int32_t types[] = {1121, 1122, 1123, 1125, 1124, 1129, 1143, 1144, 1168};
  // A kind outside the range gives 0, which trendRows takes as a reason to skip the declaration.
  return kind >= kSspTrendRandomWalk && kind <= kSspTrendArma ? types[kind - kSspTrendRandomWalk]
                                                              : 0;
}

// The element label appended to a TREND's name when it has several elements.
std::string elementName(const SspTrendDecl& t, int32_t element, int32_t elements) {
  const std::string name = sspOutSymbolName(t.name);
  // The plain name also serves when the list holds no symbol for this element, which keeps the
  // lookup below in bounds.
  if (elements <= 1 || element >= t.crossSymbols.count) return name;
  const std::string full = name + sspOutText(1145, {sspSymbolName(t.crossSymbols.items[element])});
  // The cut applies to name and suffix together: a 30-character name leaves room for two
  // characters of the suffix.
  return full.substr(0, 32);
}

void trendRows(const SspContext& context, std::vector<SspParmRow>& rows) {
  for (int32_t k = 0; k < context.trendDeclCount; ++k) {
    const SspTrendDecl& t = context.trendDecls[k];
    const int32_t type = trendType(t.kind);
    if (t.used == 0 || type == 0) continue;
    // Matched elements share one set of parameters and so give one row per label instead of one
    // per series.
    const int32_t elements = t.match != 0 ? 1 : std::max(1, t.seriesCount);
    const std::string typeText = sspOutText(type);
    // Adds one row per element for one kind of parameter, at consecutive positions from first.
    // With two elements a local linear trend therefore lists both variances before both slope
    // variances.
    auto family = [&](int32_t label, int32_t first, bool present) {
      if (!present || first < 0) return;
      for (int32_t e = 0; e < elements; ++e)
        rows.push_back({elementName(t, e, elements), typeText, sspOutText(label), first + e});
    };
    // Only a value that is neither tied to a symbol nor fixed is a component parameter; the same
    // test serves the slope variance and the damping.
    const bool variance = t.varianceSymbol == nullptr && t.varianceFixed == 0;
    const bool slope = t.slopeVarianceSymbol == nullptr && t.slopeVarianceFixed == 0;
    const bool damping = t.dampingSymbol == nullptr && t.dampingFixed == 0;
    // The initial-state parameters of a trend without diffuse initial state.
    const bool fourth = t.noDiffuse != 0 && t.kind != kSspTrendArma;
    switch (t.kind) {
      case kSspTrendRandomWalk:
        family(1126, t.varianceElementParameter, variance);
        family(1169, t.fourthElementParameter, fourth);
        break;
      case kSspTrendLocalLinear:
        family(1126, t.varianceElementParameter, variance);
        family(1127, t.slopeVarianceElementParameter, slope);
        family(1169, t.fourthElementParameter, fourth);
        family(1170, t.fifthElementParameter, fourth);
        break;
      case kSspTrendDampedLocalLinear:
        family(1126, t.varianceElementParameter, variance);
        family(1127, t.slopeVarianceElementParameter, slope);
        family(1114, t.dampingElementParameter, damping);
        family(1169, t.fourthElementParameter, fourth);
        break;
      case kSspTrendPolySpline:
        family(1126, t.varianceElementParameter, variance);
        family(1169, t.fourthElementParameter, fourth);
        // The fifth parameter needs an order above 1 here, besides the condition it shares with
        // the fourth.
        family(1170, t.fifthElementParameter, fourth && t.order > 1);
        break;
      case kSspTrendArma:
        family(1165, t.varianceElementParameter, variance);
        // Each element its own coefficients; with shared coefficients there is one element.
        for (int32_t e = 0; e < elements && t.armaTerms != nullptr; ++e)
          sspArmaTrendParmRows(context, t.armaTerms[e], elementName(t, e, elements), typeText,
                               rows);
        break;
      // Unknown kinds cannot arrive here, since a type of 0 has already skipped them.
      default:  // the decay and growth kinds
        family(1126, t.varianceElementParameter, variance);
        family(1114, t.dampingElementParameter, damping);
        family(1169, t.fourthElementParameter, fourth);
        break;
    }
  }
}

void irregRows(const SspContext& context, std::vector<SspParmRow>& rows) {
  for (int32_t k = 0; k < context.irregDeclCount; ++k) {
    const SspIrregDecl& irreg = context.irregDecls[k];
    // The same rule as for trends: a variance given by a symbol, fixed, or without a position has
    // no row.
    if (irreg.used == 0 || irreg.varianceSymbol != nullptr || irreg.varianceFixed != 0 ||
        irreg.varianceElementParameter < 0)
      continue;
    rows.push_back({sspOutSymbolName(irreg.name), sspOutText(1128), sspOutText(1113),
                    irreg.varianceElementParameter});
  }
}

void deplagRows(const SspContext& context, std::vector<SspParmRow>& rows) {
  const SspDeplagIndex* x = context.deplagIndex;
  if (x == nullptr) return;
  // Bounded by both counts, because r and s index the arrays of the lag index and s also indexes
  // modelDecls.
  for (int32_t r = 0; r < x->n && r < context.modelCount; ++r) {
    if (x->takesPart[r] == 0 || x->estimatedCount[r] <= 0) continue;
    const std::string component = sspOutSymbolName(x->deplagName[r]);
    for (int32_t s = 0; s < x->n && s < context.modelCount; ++s) {
      // The cells form an n by n matrix stored by rows, r being the response with the lags and s
      // the lagged one: with n = 3, r = 1 and s = 2 the cell is 5. The product is taken in 64 bits
      // so that it cannot overflow.
      const int64_t cell = int64_t{r} * x->n + s;
      if (x->estimated[cell] == 0) continue;
      const std::string type = sspOutText(1173, {sspSymbolName(context.modelDecls[s].response)});
      // The label shows the lag itself, while the position follows its place in the list: lags 1
      // and 4 with first position 7 take positions 7 and 8.
      for (int32_t l = 0; l < x->lagCount[cell]; ++l)
        rows.push_back({component, type, sspOutText(1172, {std::to_string(x->lagLists[cell][l])}),
                        x->firstElementParameter[cell] + l});
    }
  }
}

void namedTable(SspContext& context, void* manager, int32_t q, const double* covariance) {
  SspOutTable t(manager, "NamedParameterEstimates", 1101, 1602, q);
  const int32_t name = t.text("Parameter", 1103, std::clamp(context.maxParmNameLen, 1, 32));
  // The column calls return pointers to the cells of the current row; each pass of the loop must
  // fill them before t.row().
  double* estimate = t.estimate("Estimate", 1104);
  double* stdErr = t.estimate("StdErr", 1105);
  double* tValue = t.tValue("tValue", 1106);
  t.publish("nuv.ssm.ParameterEstimates", 1100);
  for (int32_t i = 0; i < q && i < context.parmSymbols.count; ++i) {
    t.setText(name, sspOutSymbolName(context.parmSymbols.items[i]));
    *estimate = context.parmValue[i];
    // The named parameters come first in the vector, so i serves both the estimate and the
    // covariance diagonal.
    const SspEstimateStats s = sspEstimateStats(*estimate, sspPackedDiagonal(covariance, i));
    *stdErr = s.stdErr;
    *tValue = s.tValue;
    t.row();
  }
  t.finish();
}

void componentTable(SspContext& context, void* manager, int32_t q, int32_t c,
                    const double* covariance) {
  // The rows are collected before the table is opened because the text columns need their widths
  // when they are declared.
  const std::vector<SspParmRow> rows = sspComponentParmRows(context);
  if (rows.empty()) return;
  size_t component = 1, type = 24, parameter = 20;
  for (const SspParmRow& row : rows) {
    component = std::max(component, row.component.size());
    type = std::max(type, row.type.size());
    parameter = std::max(parameter, row.parameter.size());
  }
  SspOutTable t(manager, "ParameterEstimates", 1108, 1603, c);
  const int32_t componentCell = t.text("Component", 1102, static_cast<int32_t>(component));
  const int32_t typeCell = t.text("Type", 1109, static_cast<int32_t>(type));
  const int32_t parameterCell = t.text("Parameter", 1103, static_cast<int32_t>(parameter));
  double* estimate = t.estimate("Estimate", 1104);
  double* stdErr = t.estimate("StdErr", 1105);
  double* tValue = t.tValue("tValue", 1106);
  t.publish("nuv.ssm.ParameterEstimates1", 1108);
  for (const SspParmRow& row : rows) {
    // Derived rows carry position -1 and must be exempt from the range test. For the others it
    // keeps q + position inside the parameter vector.
    if (!row.derived && (row.position < 0 || row.position >= c)) continue;
    t.setText(componentCell, row.component);
    t.setText(typeCell, row.type);
    t.setText(parameterCell, row.parameter);
    *estimate = row.derived ? row.estimate : context.parmValue[q + row.position];
    // A derived row uses its own variance, having no diagonal element to look up.
    const SspEstimateStats s = sspEstimateStats(
        *estimate, row.derived ? row.variance : sspPackedDiagonal(covariance, q + row.position));
    *stdErr = s.stdErr;
    *tValue = s.tValue;
    t.row();
  }
  t.finish();
}

}  // namespace

std::vector<SspParmRow> sspComponentParmRows(const SspContext& context) {
  std::vector<SspParmRow> rows;
  stateRows(context, rows);
  trendRows(context, rows);
  irregRows(context, rows);
  deplagRows(context, rows);
  return rows;
}

int32_t sspTabParameterEstimates(SspContext& context) {
  if (context.noPrint != 0) return 0;
  // Comes before the checks on the parameter vector, so a model without estimated parameters still
  // gets its regression tables.
  sspTabRegressionEstimates(context);
  void* manager = sspOutManager(context);
  const int32_t p = context.parmCount;
  if (manager == nullptr || p <= 0 || context.parmValue == nullptr ||
      context.parmCovariance == nullptr)
    return 0;
  // The clamp keeps both parts non-negative. With p = 7 and three PARMS parameters, q = 3 and c =
  // 4, and component position 0 is parmValue[3].
  const int32_t q = std::clamp(context.parmsParmCount, 0, p);
  const int32_t c = p - q;
  if (q > 0) namedTable(context, manager, q, context.parmCovariance);
  // Must precede componentTable, which collects the VARMA rows as it starts.
  if (c > 0) sspVarmaAtEstimates(context);
  if (c > 0) componentTable(context, manager, q, c, context.parmCovariance);
  return 0;
}

}  // namespace ssm
