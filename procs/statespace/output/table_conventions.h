// Conventions shared by the estimation tables of the state space procedure: the missing value
// of a cell, the standard error, t value and p-value of an estimate, catalogue texts and their
// widths, names cut to the cell width, and the table object with its usual column kinds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The missing value the table writers store in a numeric cell.
double sspOutMissing();
// Whether the exponent bits are all ones (missing value, infinity, NaN).
bool sspOutNotFinite(double value);

// Standard error, t value and two-sided p-value of an estimate with variance v.
struct SspEstimateStats {
  double stdErr;
  double tValue;
  double probT;
};
// The standard error is sqrt(v) when v > 0, else missing; the t value estimate / stdErr when the
// standard error is finite and positive, else missing; the p-value the upper chi-square(1) tail
// of t^2 (the two-sided normal probability of t), missing when t is not finite.
SspEstimateStats sspEstimateStats(double estimate, double variance);

// Diagonal element k (0-based) of a packed lower triangle stored row by row.
inline double sspPackedDiagonal(const double* packed, int64_t k) {
  return packed[k * (k + 1) / 2 + k];
}

// The text of catalogue message `number` of the procedure with its arguments.
std::string sspOutText(int32_t number, const std::vector<std::string>& arguments = {});
// The largest text length of the listed messages (without arguments).
int32_t sspOutTextWidth(std::initializer_list<int32_t> numbers);
// A name cut to the 32 characters a text cell holds.
std::string sspOutCutName(const std::string& name);
// The name of a program symbol, cut to 32 characters ("" for none).
std::string sspOutSymbolName(const HostProgramSymbol* symbol);

// The output manager of the step, or null when the step has no output.
void* sspOutManager(const SspContext& context);

// One estimation table: created with its name, label (message), second label (message) and
// size hint, then columns in display order, publishing, rows and the release.
class SspOutTable {
 public:
  SspOutTable(void* manager, const char* name, int32_t label, int32_t secondLabel, int32_t hint);
  // A table created without a second label and size hint.
  SspOutTable(void* manager, const char* name, OutputTextObject* label);

  int32_t text(const char* name, int32_t label, int32_t width);  // cell index
  double* estimate(const char* name, int32_t label);
  double* tValue(const char* name, int32_t label);
  double* pValue(const char* name, int32_t label);
  int32_t* integer(const char* name, int32_t label);
  double* number(const char* name, int32_t label, int32_t width, int32_t decimals, int32_t style);
  void setText(int32_t cell, const std::string& value) { writer_.setText(cell, value); }

  // Publishes with the "Label" variable (the text of message `labelMessage`) and the further
  // template variables in `more`.
  void publish(const char* templateName, int32_t labelMessage,
               procs::OutputRecords more = procs::OutputRecords());
  void row() { writer_.row(); }
  void finish() { writer_.finish(); }
  procs::OutputTableWriter& writer() { return writer_; }

 private:
  procs::OutputTableWriter writer_;
};

}  // namespace ssm
