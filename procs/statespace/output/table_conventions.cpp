// Conventions shared by the estimation tables of the state space procedure.
#include "procs/statespace/output/table_conventions.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "interval/probability.h"
#include "procs/statespace/frame/output_manager.h"

namespace ssm {

// Holds what the estimation tables have in common: the missing cell value, the statistics derived
// from an estimate, message texts and widths, and a thin table object over the output writer. The
// missing value is a NaN bit pattern, so it can't be found with ==; the code tests exponent bits
// instead. A table's columns are defined first, then it is published, then its rows are written,
// and finish comes last.
double sspOutMissing() { return std::bit_cast<double>(uint64_t{0xFFFFD10000000000ull}); }

bool sspOutNotFinite(double value) {
  // The mask leaves out the sign and the mantissa, so infinities of either sign count as not
  // finite along with the missing value.
  return (std::bit_cast<uint64_t>(value) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

SspEstimateStats sspEstimateStats(double estimate, double variance) {
  // All three start as missing, so a failed guard below simply leaves its cell missing. Estimate 3
  // with variance 4 gives standard error 2 and t 1.5; variance 0 leaves the standard error
  // missing, and with it t.
  SspEstimateStats s{sspOutMissing(), sspOutMissing(), sspOutMissing()};
  // A missing variance has all exponent bits set and fails the test as NaN does.
  if (!sspOutNotFinite(variance) && variance > 0) s.stdErr = std::sqrt(variance);
  if (!sspOutNotFinite(s.stdErr) && s.stdErr > 0 && !sspOutNotFinite(estimate))
    s.tValue = estimate / s.stdErr;
  // Called without a guard even when t is missing, so a missing p-value relies on the called
  // function passing that through.
  s.probT = ivlTwoSidedPValue(s.tValue, IvlTestReference::kNormal, 0);
  return s;
}

std::string sspOutText(int32_t number, const std::vector<std::string>& arguments) {
  return sspMessageText(number, arguments);
}

int32_t sspOutTextWidth(std::initializer_list<int32_t> numbers) {
  // Starting from 0 keeps the result non-negative for an empty list or a negative returned length.
  int32_t width = 0;
  for (int32_t number : numbers) {
    char buffer[256];
    const int32_t length = hostCopyMessageText(buffer, 256, kSspMessageGroup, number, nullptr);
    width = std::max(width, length);
  }
  return width;
}

std::string sspOutCutName(const std::string& name) { return name.substr(0, 32); }

std::string sspOutSymbolName(const HostProgramSymbol* symbol) {
  return symbol != nullptr ? sspOutCutName(sspSymbolName(symbol)) : std::string();
}

void* sspOutManager(const SspContext& context) {
  const auto* output = static_cast<const SspOutputManager*>(context.output.outputRecord);
  return output != nullptr ? output->manager : nullptr;
}

SspOutTable::SspOutTable(void* manager, const char* name, int32_t label, int32_t secondLabel,
                         int32_t hint)
    : writer_(manager, name, hostOutputCatalogLabel(kSspMessageGroup, label, nullptr),
              hostOutputCatalogLabel(kSspMessageGroup, secondLabel, nullptr), hint) {}

SspOutTable::SspOutTable(void* manager, const char* name, OutputTextObject* label)
    : writer_(manager, name, label) {}

namespace {
OutputTextObject* header(int32_t label) {
  // A label number of 0 or less gives the column a null header instead of a catalogue lookup.
  return label > 0 ? hostOutputCatalogText(kSspMessageGroup, label) : nullptr;
}
}  // namespace

int32_t SspOutTable::text(const char* name, int32_t label, int32_t width) {
  // A width of 0, which sspOutTextWidth can return, is raised to one character.
  return writer_.textColumn(name, header(label), std::max(1, width));
}
double* SspOutTable::estimate(const char* name, int32_t label) {
  return writer_.doubleColumn(name, header(label), -1, -1, 5);
}
double* SspOutTable::tValue(const char* name, int32_t label) {
  return writer_.doubleColumn(name, header(label), 10, 2, 5);
}
double* SspOutTable::pValue(const char* name, int32_t label) {
  return writer_.formatColumn(name, header(label), "PVALUE6.");
}
int32_t* SspOutTable::integer(const char* name, int32_t label) {
  return writer_.integerColumn(name, header(label), kColInteger);
}
double* SspOutTable::number(const char* name, int32_t label, int32_t width, int32_t decimals,
                            int32_t style) {
  return writer_.doubleColumn(name, header(label), width, decimals, style);
}

void SspOutTable::publish(const char* templateName, int32_t labelMessage,
                          procs::OutputRecords more) {
  char buffer[256];
  std::fill(buffer, buffer + 256, ' ');
  // The text is passed on with its length, so a negative result is raised to 0 and gives an empty
  // label.
  const int32_t length =
      std::max(0, hostCopyMessageText(buffer, 256, kSspMessageGroup, labelMessage, nullptr));
  procs::OutputRecords dynamics;
  dynamics.dynamicText("Label", hostOutputName(buffer, length));
  dynamics.append(more);
  writer_.publish(templateName, std::move(dynamics));
}

}  // namespace ssm
