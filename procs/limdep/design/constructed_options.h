// The option list of the EFFECT statement: the kind keyword and the options of each kind, as
// the statement parser hands them over (keyword with numbers, variables, a word or a text), read
// into an EffectStatementOptions record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "procs/limdep/design/constructed_effect.h"

namespace limdep {

// One option item of an EFFECT statement. `word` holds a keyword value (BASIS=BSPLINE), `text`
// a quoted text (`textGiven` tells an empty text from none).
struct EffectOptionItem {
  std::string keyword;
  std::vector<double> numbers;
  std::vector<uint32_t> variables;
  std::string word;
  std::string text;
  bool textGiven = false;
};

// Why an option item was refused.
enum class EffectOptionError : int32_t {
  kNone = 0,
  kUnknownKind = 1,    // the kind keyword is none of the five
  kUnknownOption = 2,  // no such option
  kWrongKind = 3,      // the option belongs to another kind
  kBadValue = 4,       // wrong number of values, not a whole number, or out of bounds
  kUnknownWord = 5     // the keyword value is not one of the option's words
};

struct EffectOptionResult {
  EffectOptionError error = EffectOptionError::kNone;
  std::string keyword;  // the refused kind or option
};

// Reads the kind keyword (MULTIMEMBER, COLLECTION, SPLINE, POLYNOMIAL, LAG; case-insensitive)
// and the option items into `options`, after the name and variables. Stops at the first item
// it refuses.
EffectOptionResult effReadEffectOptions(const std::string& name, const std::string& kindKeyword,
                                        std::span<const uint32_t> variables,
                                        std::span<const EffectOptionItem> items,
                                        EffectStatementOptions& options);

// A one-sentence English text for a refused item.
std::string effOptionErrorText(const EffectOptionResult& result);

}  // namespace limdep
