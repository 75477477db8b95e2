// The three parameter tables on one catalogue: their columns, rows and derived columns.
#include "procs/ucm/output_parameter_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interval/probability.h"
#include "procs/common/output_protocol.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_text.h"
#include "procs/ucm/parameter_table_order.h"

namespace ucm {
namespace {

using procs::OutputRecords;
using procs::OutputTableWriter;
using G = UcpParameterGroup;

// Writes the estimates, fixed values and starting values from the single list g.parameters. For
// each table ucpParameterTableRows picks the rows and their order as indexes into that list, while
// label widths are measured over the whole list. The fixed and initial tables share
// writeValueTable and differ only in names and messages. The estimates table also derives its
// standard error, t value and p value through ucpParameterTests.
OutputRecords labelled(int32_t number) {
  OutputRecords r;
  r.dynamicText("Label", ucpName(ucpMessageString(number)));
  return r;
}

// Constant regression coefficients: their t value needs only a finite standard error.
bool isConstantCoefficient(G group) {
  return group == G::kRegressionCoefficient || group == G::kGroupMemberCoefficient ||
         group == G::kSplineCoefficient;
}

// The variance below or at which a kept variance gives no standard error.
double varianceThreshold(G group) {
  // For these three groups a variance so small that it is subnormal, such as 1e-310, counts as
  // none. The other groups accept anything above zero.
  switch (group) {
    case G::kRegressionCoefficient:
    case G::kGroupMemberCoefficient:
    case G::kInputNumerator:
      return std::numeric_limits<double>::min();
    default:
      return 0.0;
  }
}

// Zero and negative values count as one digit; 9 gives 1, 10 gives 2 and 120 gives 3.
int32_t decimalDigits(int32_t value) {
  int32_t digits = 1;
  for (int32_t v = std::max(value, 0); v >= 10; v /= 10) ++digits;
  return digits;
}

// Both widths start at 1, so a model with empty labels still gets columns of a usable width.
struct ParameterWidths {
  int32_t component = 1, parameter = 1;
};

// The widest component and parameter labels of the model; an input's numerator terms are
// sized by the estimates' own rule (ucpWriteParameterEstimates), not by their labels.
ParameterWidths labelWidths(const UcpOutputGroup& g) {
  ParameterWidths w;
  for (const UcpParameterOut& p : g.parameters) {
    if (p.group != G::kInputNumerator)
      w.component = std::max(w.component, static_cast<int32_t>(p.component.size()));
    w.parameter = std::max(w.parameter, static_cast<int32_t>(p.parameter.size()));
  }
  return w;
}

// Column indexes for setText, not pointers to cells.
struct ParameterColumns {
  int32_t component, parameter;
};

ParameterColumns labelColumns(OutputTableWriter& t, int32_t componentWidth, int32_t parameterWidth,
                              int32_t componentHeader, int32_t parameterHeader) {
  // A braced list is evaluated left to right, so Component is declared before Parameter. Function
  // arguments would not guarantee that order.
  return {t.textColumn("Component", ucpText(componentHeader), componentWidth),
          t.textColumn("Parameter", ucpText(parameterHeader), parameterWidth)};
}

// FixedParameters and InitialParameters: the labels and one value per row.
void writeValueTable(void* manager, const UcpOutputGroup& g, const std::vector<size_t>& rows,
                     const char* name, int32_t labelMessage, int32_t valueHeader,
                     int32_t publishMessage) {
  const ParameterWidths w = labelWidths(g);
  OutputTableWriter t(manager, name, ucpText(labelMessage));
  const ParameterColumns labels = labelColumns(t, w.component, w.parameter, 3211, 3212);
  double* value = t.doubleColumn("InitialValue", ucpText(valueHeader), 10, kDecimalsBest);
  // Both tables are published under the InitialParameters path; only the label tells them apart
  // there.
  t.publish("nuv.UCM.InitialParameters", labelled(publishMessage));
  for (size_t k : rows) {
    // The initial field holds the starting value of an estimated parameter and the given value of
    // a fixed one, so one column serves both tables.
    const UcpParameterOut& p = g.parameters[k];
    t.setText(labels.component, p.component);
    t.setText(labels.parameter, p.parameter);
    *value = ucpIsNotFinite(p.initial) ? ucpMissing() : p.initial;
    t.row();
  }
  t.finish();
}

}  // namespace

// Decides how ucpParameterTests reads the uncertainty field: as a variance whose root is taken, or
// as a finished standard error. A group added to the wrong side would print wrong standard errors
// and t values without any failure.
bool ucpParameterKeepsVariance(UcpParameterGroup group) {
  switch (group) {
    case G::kIrregularMa:
    case G::kIrregularSeasonalMa:
    case G::kIrregularAr:
    case G::kIrregularSeasonalAr:
    case G::kRegressionCoefficient:
    case G::kGroupMemberCoefficient:
    case G::kSplineCoefficient:
    case G::kInputNumerator:
      return true;
    default:
      return false;
  }
}

UcpParameterTests ucpParameterTests(const UcpParameterOut& p) {
  // All three start as missing and each step needs the one before it, so an unknown uncertainty
  // leaves the whole set missing.
  UcpParameterTests out{ucpMissing(), ucpMissing(), ucpMissing()};
  // For a regression coefficient of 0.5 with a kept variance of 0.04, the standard error is 0.2,
  // the t value 2.5 and the two-sided normal p value about 0.012.
  if (ucpParameterKeepsVariance(p.group)) {
    if (!ucpIsNotFinite(p.uncertainty) && p.uncertainty > varianceThreshold(p.group))
      out.standardError = std::sqrt(p.uncertainty);
  } else if (!ucpIsNotFinite(p.uncertainty)) {
    out.standardError = p.uncertainty;
  }
  // The limit of 1e-30 also keeps a zero standard error, possible in groups that store it
  // directly, from being divided by. Constant coefficients can skip it because their root was
  // taken from a variance above zero.
  const bool finite = !ucpIsNotFinite(out.standardError);
  // Other estimates need a standard error that is not vanishingly small.
  if (finite && (isConstantCoefficient(p.group) || out.standardError > 1e-30))
    out.tValue = p.estimate / out.standardError;
  // A quotient that overflows to infinity gets no p value.
  if (!ucpIsNotFinite(out.tValue))
    out.pValue = ivlTwoSidedPValue(out.tValue, IvlTestReference::kNormal, 0);
  return out;
}

void ucpWriteParameterEstimates(void* manager, const UcpOutputGroup& g) {
  // A model with regressors but no other estimated parameters still gets the table; it is left out
  // only when all three counts are zero.
  if (g.fit.parameterCount + g.regressionTermCount + static_cast<int32_t>(g.inputNames.size()) == 0)
    return;
  const ParameterWidths w = labelWidths(g);
  // The component column fits every input's name with "_lag_" and the largest lag's digits.
  int32_t componentWidth = w.component;
  // The 5 is the length of "_lag_". An input named Price with a largest lag of 12 needs 5 + 5 + 2
  // = 12 characters. This makes up for labelWidths passing over the numerator terms' component
  // labels.
  for (const std::string& input : g.inputNames)
    componentWidth = std::max(
        componentWidth, static_cast<int32_t>(input.size()) + 5 + decimalDigits(g.maxInputLag));
  OutputTableWriter t(manager, "ParameterEstimates", ucpText(5101));
  const ParameterColumns labels = labelColumns(t, componentWidth, w.parameter, 5111, 5112);
  double* estimate = t.doubleColumn("Estimate", ucpText(5120), 10, kDecimalsBest);
  double* stdErr = t.doubleColumn("StdErr", ucpText(5121), 10, kDecimalsBest);
  double* tValue = t.doubleColumn("tValue", ucpText(5122), 10, 2);
  double* probt = t.formatColumn("Probt", ucpText(5123), "PVALUE6.");
  t.publish("nuv.UCM.ParameterEstimates", labelled(5100));
  for (size_t k : ucpParameterTableRows(g.parameters, UcpParameterTable::kEstimates)) {
    const UcpParameterOut& p = g.parameters[k];
    const UcpParameterTests tests = ucpParameterTests(p);
    t.setText(labels.component, p.component);
    t.setText(labels.parameter, p.parameter);
    *estimate = p.estimate;
    *stdErr = tests.standardError;
    *tValue = tests.tValue;
    *probt = tests.pValue;
    t.row();
  }
  t.finish();
}

void ucpWriteFixedParameters(void* manager, const UcpOutputGroup& g) {
  const std::vector<size_t> rows = ucpParameterTableRows(g.parameters, UcpParameterTable::kFixed);
  // Checked before the writer is created, so a model without fixed parameters leaves no empty
  // table.
  if (rows.empty()) return;
  writeValueTable(manager, g, rows, "FixedParameters", 3241, 3221, 3240);
}

void ucpWriteInitialParameters(void* manager, const UcpOutputGroup& g) {
  if (g.fit.parameterCount < 1) return;
  writeValueTable(manager, g, ucpParameterTableRows(g.parameters, UcpParameterTable::kInitial),
                  "InitialParameters", 3201, 3220, 3200);
}

}  // namespace ucm
