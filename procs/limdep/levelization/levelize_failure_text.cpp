// The variables of a model with no value in the rows read, for the message that names them.
#include "procs/limdep/levelization/levelize_failure_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "procs/limdep/levelization/levelize_context.h"

namespace limdep {

namespace {

// Whether the 1-based data set variable `number` has a value in one of the rows.
bool hasValue(ProcHost* host, ProcDataSet* data, int32_t number, int64_t first, int64_t count) {
  // The subtraction turns the 1-based number into the host's 0-based column index, so a number of
  // 0 or less must be screened out by the caller, as `check` below does.
  const int32_t column = number - 1;
  if (host->variableKind(data, column) == kProcVarCharacter) {
    for (int64_t row = first; row < first + count; ++row) {
      const char* text = host->textValue(data, column, row);
      // A null, empty or all-blank text counts as missing: strspn skips the leading blanks and
      // stops at the terminator, so only a text with some other character passes.
      if (text != nullptr && text[std::strspn(text, " ")] != '\0') return true;
    }
    return false;
  }
  const double* values = host->numericColumn(data, column);
  if (values == nullptr) return true;  // not ours to judge
  // With a count of 0 the range is empty and the answer is false, so a numeric variable then
  // counts as having no value.
  return std::any_of(values + first, values + first + count,
                     [](double value) { return !effLevelizeIsMissing(value); });
}

}  // namespace

std::string ldvNoUsableObservationText(const ProcedureContext& context, const DesignRowSpec& design,
                                       int64_t first, int64_t count) {
  ProcHost* host = context.host;
  ProcDataSet* data = context.readDataSet;
  std::vector<std::string> empty;
  // If the host, the data set or one of these routines is absent, no variable is examined, `empty`
  // stays empty and the general sentence below is given.
  const bool readable = host != nullptr && data != nullptr && host->variableKind != nullptr &&
                        host->textValue != nullptr && host->numericColumn != nullptr &&
                        host->rowCount != nullptr;
  if (readable) {
    // Keeps the pointer range in hasValue inside the column: with 40 rows, first 10 and count 50,
    // 30 rows are left and count becomes 30; a first past the end gives 0.
    count = std::clamp<int64_t>(count, 0, std::max<int64_t>(host->rowCount(data) - first, 0));
    // The search by name keeps a variable that stands in both tables, or twice in one, from being
    // named twice.
    const auto check = [&](const DesignVariable& variable) {
      if (variable.variableNumber > 0 &&
          !hasValue(host, data, variable.variableNumber, first, count) &&
          std::find(empty.begin(), empty.end(), variable.name) == empty.end())
        empty.push_back(variable.name);
    };
    for (const DesignVariable& variable : design.classTable) check(variable);
    for (const DesignVariable& variable : design.continuousTable) check(variable);
  }
  if (empty.empty())
    return "No observation has a value of every variable of the model, so none can be used: "
           "check the variables for missing values.";
  std::string names = empty[0];
  // Three names A, B and C join as "A, B and C": only the last one takes " and ".
  for (size_t k = 1; k < empty.size(); ++k)
    names += (k + 1 == empty.size() ? " and " : ", ") + empty[k];
  const bool one = empty.size() == 1;
  return std::string(one ? "The variable " : "The variables ") + names + (one ? " has" : " have") +
         " no value in the observations read (every value is missing), so no observation can "
         "be used: give " +
         (one ? "it" : "them") + " values, or leave " + (one ? "it" : "them") +
         " out of the model.";
}

std::string ldvLevelizeFailureText(const ProcedureContext& context, const DesignRowSpec& design,
                                   int64_t first, int64_t count, int32_t status) {
  switch (status) {
    case kLevelizeNoLevels:
      return ldvNoUsableObservationText(context, design, first, count);
    case kLevelizeReferenceNotFound:
      return "a reference level named for a CLASS variable is not among the levels the data hold; "
             "name one of them";
    case kLevelizeConstructedFailed:
      return "the constructed effects of the EFFECT statements could not be built from the data "
             "(the message above says why)";
    // Takes the statuses without a sentence of their own, such as the 1012 of unreadable thread
    // options, and shows the number.
    default:
      return "the CLASS levels and the design columns could not be set up (levelization status " +
             std::to_string(status) + ")";
  }
}

}  // namespace limdep
