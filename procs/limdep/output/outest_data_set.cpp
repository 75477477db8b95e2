// The OUTEST= data set: the BY variables, _NAME_, _TYPE_, _STATUS_ and one variable per
// parameter; per BY group the estimates (PARM), their standard errors (STD) and, when asked,
// the rows of their covariance (COV) and correlation (CORR) matrices.
#include <cmath>
#include <string>
#include <vector>

#include "interval/packed_index.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/output/output_data_sets.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/host_thunks.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Lays out the OUTEST= columns once, then turns each group's fit into labelled rows.
// ldvDefineOutestVariables fills sets.outest and creates the data set; ldvWriteOutest must come
// after it, because it walks the same variables list and needs the handle. For each call the
// writer maps columns to positions in the fit's vector, and one lambda builds each row, with the
// row types differing only in the function that turns a position into a number. Whatever cannot be
// computed is written as missing rather than stopping the row.
constexpr int32_t kKindType = 21, kKindName = 22, kKindParameter = 23, kKindStatus = 24;
// Lower bound on a standard error used as a divisor: below it a correlation is written as missing
// instead of a quotient blown up by rounding.
constexpr double kTinyStdErr = kRtHalfEpsilonRounded;

// The fit's estimates by parameter: position in the fit's vector, or -1 when not estimated.
std::vector<int32_t> positionsOf(const OutputDataSetDefinition& outest,
                                 const std::vector<ParameterRecord*>& active) {
  // Parameters are matched by address, not by name. Columns that find no match, such as a
  // parameter the fit left out, keep -1 and are written as missing.
  std::vector<int32_t> out(outest.variables.size(), -1);
  for (size_t k = 0; k < outest.variables.size(); ++k)
    for (size_t a = 0; a < active.size(); ++a)
      if (outest.variables[k].parameter == active[a]) out[k] = static_cast<int32_t>(a);
  return out;
}

// Reads one element of the packed matrix. An empty vector puts each index out of range, so a fit
// without a covariance gives missing values here and needs no separate case in the callers.
double covarianceAt(const std::vector<double>& covariance, int32_t i, int32_t j) {
  const auto index = static_cast<size_t>(ivlPackedIndex(i, j));
  if (i < 0 || j < 0 || index >= covariance.size()) return kRtMissing;
  const double value = covariance[index];
  return std::isfinite(value) ? value : kRtMissing;
}

// A negative variance yields missing, so sqrt is never given a value that would produce NaN.
double stdErrorAt(const std::vector<double>& covariance, int32_t i) {
  const double variance = covarianceAt(covariance, i, i);
  return !rtIsMissing(variance) && variance >= 0 ? std::sqrt(variance) : kRtMissing;
}

}  // namespace

int32_t ldvDefineOutestVariables(ProcedureContext& context, const ModelSetup& setup,
                                 LdvOutputDataSets& sets) {
  ProcHost* host = context.host;
  OutputDataSetDefinition& outest = sets.outest;
  for (int32_t i = 0; i < context.byVariableCount; ++i) {
    const int32_t column = host->findVariable(context.dataSet, context.byVariables[i].text);
    // A BY variable that the data set does not have is skipped, and the remaining columns close
    // up.
    if (column < 0) continue;
    OutputVariable v;
    // BY columns are pushed directly and keep their names as they are. Later names go through the
    // uniqueness check, so a BY variable called _NAME_ makes the text column _NAME__1.
    v.kind = -1;
    v.column = column;
    v.character = host->variableKind(context.dataSet, column) == kProcVarCharacter;
    outest.names.emplace_back(host->variableName(context.dataSet, column));
    outest.labels.emplace_back();
    outest.variables.push_back(v);
  }
  // One template serves the three text columns; it is passed by value, so only its kind has to
  // change between calls.
  OutputVariable text;
  text.character = true;
  text.kind = kKindName;
  ldvAddOutputVariable(context, outest, "_NAME_",
                       ldvMessageText(kLdvMessageSet, kMsgParameterNameLabel, {}), text, "OUTEST");
  text.kind = kKindType;
  ldvAddOutputVariable(context, outest, "_TYPE_",
                       ldvMessageText(kLdvMessageSet, kMsgStatisticsTypeLabel, {}), text, "OUTEST");
  text.kind = kKindStatus;
  ldvAddOutputVariable(context, outest, "_STATUS_",
                       ldvMessageText(kLdvMessageSet, kMsgEstimationStatusLabel, {}), text,
                       "OUTEST");
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    const ParameterRecord* p = setup.parameterAt(k);
    if (p == nullptr || p->state != 0) continue;  // dropped from the model: no variable
    OutputVariable v;
    v.kind = kKindParameter;
    v.parameter = p;
    const std::string name = p->name();
    // A parameter without a label of its own is labelled with its text.
    ldvAddOutputVariable(context, outest, name, p->labelText.empty() ? p->text : p->labelText, v,
                         "OUTEST");
  }
  return ldvCreateOutputDataSet(context, context.outestDataSet, outest);
}

void ldvWriteOutest(ProcedureContext& context, const ModelSetup&, const OutputGroupRows& rows,
                    const GroupFitOutputs& fit, LdvOutputDataSets& sets) {
  OutputDataSetDefinition& outest = sets.outest;
  // Nothing is written when the data set was not created or the fit left no list of active
  // parameters.
  if (outest.handle == nullptr || fit.active == nullptr) return;
  ProcHost* host = context.host;
  static const std::vector<double> kNone;
  // The empty vector is static so that the reference stays valid when the fit has no covariance.
  const std::vector<double>& covariance = fit.covariance != nullptr ? *fit.covariance : kNone;
  const std::vector<int32_t> position = positionsOf(outest, *fit.active);
  const size_t n = outest.variables.size();
  std::vector<double> numbers(n, kRtMissing);
  std::vector<std::string> texts(n);
  std::vector<const char*> pointers(n);
  // The status selects the message by offset, so the status messages must be numbered
  // consecutively from the first one; the text is cut to 14 characters.
  const std::string status =
      ldvMessageText(kLdvMessageSet, kMsgConvergenceStatusFirst + fit.convergenceStatus, {})
          .substr(0, 14);

  // One row: `value` gives each parameter column's number from its position in the fit.
  auto emit = [&](const char* type, const std::string& name, auto value) {
    for (size_t k = 0; k < n; ++k) {
      const OutputVariable& v = outest.variables[k];
      // The buffers are reused from row to row, so both are cleared first; otherwise a column
      // could repeat the value of the row before.
      numbers[k] = kRtMissing;
      texts[k].clear();
      if (v.kind == -1) {
        if (v.character) {
          // BY values are the same throughout a group, so the group's first row supplies them.
          const char* t = hostGetCharacterValue(host, context.dataSet, v.column, rows.first);
          texts[k] = t != nullptr ? t : "";
        } else {
          const double* column = hostGetNumericValue(host, context.dataSet, v.column);
          numbers[k] = column != nullptr ? column[rows.first] : kRtMissing;
        }
      } else if (v.kind == kKindName) {
        texts[k] = name;
      } else if (v.kind == kKindType) {
        texts[k] = type;
      } else if (v.kind == kKindStatus) {
        texts[k] = status;
      } else if (v.kind == kKindParameter) {
        numbers[k] = position[k] >= 0 ? value(position[k]) : kRtMissing;
        if (!std::isfinite(numbers[k])) numbers[k] = kRtMissing;
      }
      // Taken after the text is assigned, since an assignment may move the string's buffer.
      pointers[k] = texts[k].c_str();
    }
    // A failed row gives a warning only, and the remaining rows are still attempted.
    if (host->putRow(outest.handle, numbers.data(), pointers.data()) != 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgOutputRowNotWritten,
                 {context.outestDataSet->text});
  };

  const auto& active = *fit.active;
  emit("PARM", "", [&](int32_t a) { return ldvParameterValue(active[static_cast<size_t>(a)]); });
  emit("STD", "", [&](int32_t a) { return stdErrorAt(covariance, a); });
  if (context.covOut)
    for (size_t k = 0; k < n; ++k) {
      // Rows are written in column order, one for each estimated parameter, so the matrix has no
      // rows for BY or text columns or for parameters the fit left out.
      if (position[k] < 0) continue;
      const int32_t row = position[k];
      emit("COV", outest.variables[k].parameter->name(),
           [&](int32_t a) { return covarianceAt(covariance, row, a); });
    }
  if (context.corrOut)
    for (size_t k = 0; k < n; ++k) {
      if (position[k] < 0) continue;
      const int32_t row = position[k];
      emit("CORR", outest.variables[k].parameter->name(), [&](int32_t a) {
        // The diagonal is set to exactly 1 rather than divided, which could give a value slightly
        // off through rounding.
        if (a == row) return rtIsMissing(covarianceAt(covariance, a, a)) ? kRtMissing : 1.0;
        const double si = stdErrorAt(covariance, row), sj = stdErrorAt(covariance, a);
        const double c = covarianceAt(covariance, row, a);
        if (rtIsMissing(si) || rtIsMissing(sj) || rtIsMissing(c) || si < kTinyStdErr ||
            sj < kTinyStdErr)
          return kRtMissing;
        // For example, a covariance of 6 with standard errors 2 and 4 gives 6 / (2 * 4) = 0.75.
        return c / (si * sj);
      });
    }
}

}  // namespace limdep
