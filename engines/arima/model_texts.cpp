// The model label and the parameter names. The label is assembled piece by piece; a piece
// that would take it past its capacity ends the assembly.
#include "engines/arima/model_texts.h"

#include <algorithm>
#include <string>

#include "runtime/wide_text.h"

namespace {

// Copying char by char into 16-bit units is enough because to_string yields only ASCII digits and
// a possible minus sign.
std::u16string decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Appends the pieces in order (one append each: no temporaries of concatenated strings).
template <typename... Pieces>
void appendAll(std::u16string& text, const Pieces&... pieces) {
  (text.append(pieces), ...);
}

// The label under assembly: appending fails once the text would pass the capacity.
class LabelText {
 public:
  // A piece goes in whole or not at all, and a refusal is sticky: later pieces are refused too,
  // even ones short enough to fit, so the text never has a gap in its middle. Callers can
  // therefore ignore each return value and ask fits() once at the end.
  bool append(std::u16string_view piece) {
    if (!fits_ || text_.size() + piece.size() > static_cast<size_t>(kArmLabelCapacity)) {
      fits_ = false;
      return false;
    }
    text_ += piece;
    return true;
  }
  bool fits() const { return fits_; }
  const std::u16string& text() const { return text_; }

 private:
  std::u16string text_;
  bool fits_ = true;
};

// True when every lag is a multiple of the season length: with 12, lags 12 and 24 qualify, while
// 12 and 13 do not. The first test also keeps a season length of 0 away from the modulo and makes
// a factor without terms non-seasonal.
bool seasonalFactor(const LagFactor& factor, int32_t seasonLength) {
  if (seasonLength <= 1 || factor.termCount < 1) return false;
  for (int32_t j = 0; j < factor.termCount; ++j) {
    if (factor.lags[j] % seasonLength != 0) return false;
  }
  return true;
}

// The lags of a factor joined by ",", in seasons when it is seasonal.
std::u16string lagList(const LagFactor& factor, bool seasonal, int32_t seasonLength) {
  // The division is exact because the caller passes seasonal only after seasonalFactor accepted
  // the factor; lags 12 and 24 in a season of 12 become "1,2".
  std::u16string text;
  for (int32_t j = 0; j < factor.termCount; ++j) {
    if (j > 0) text += u',';
    text.append(decimal(seasonal ? factor.lags[j] / seasonLength : factor.lags[j]));
  }
  return text;
}

// "((1)(1)s) ", "2 " (lags 1, 2) or "(1,4) "; empty without factors.
std::u16string factorListText(int32_t count, const LagFactor* factors, int32_t seasonLength) {
  std::u16string text;
  if (factors == nullptr || count < 1) return text;
  // With several factors each one lists its lags in its own parentheses, without the count
  // shorthand used below for a single factor. Lag 1 and lag 12 in a season of 12 give "((1)(1)s)
  // ".
  if (count > 1) {
    text.append(u"(");
    for (int32_t f = 0; f < count; ++f) {
      const bool seasonal = seasonalFactor(factors[f], seasonLength);
      appendAll(text, u"(", lagList(factors[f], seasonal, seasonLength), u")");
      if (seasonal) text.append(u"s");
    }
    text.append(u") ");
    return text;
  }
  const LagFactor& factor = factors[0];
  const bool seasonal = seasonalFactor(factor, seasonLength);
  // The bare count stands only for lags 1 to termCount without a gap, so "2 " and "(2) " mean
  // different things: lags 1 and 2 against lag 2 alone. A seasonal factor starts as false and
  // keeps its parentheses and the "s" mark, as in "(1)s " for lag 12 in a season of 12.
  bool consecutive = !seasonal;
  for (int32_t j = 0; consecutive && j < factor.termCount; ++j)
    consecutive = factor.lags[j] == j + 1;
  if (consecutive) {
    appendAll(text, decimal(factor.termCount), u" ");
  } else {
    appendAll(text, u"(", lagList(factor, seasonal, seasonLength), seasonal ? u")s " : u") ");
  }
  return text;
}

std::u16string differenceLags(const DifferenceList& list, int32_t seasonLength) {
  std::u16string text;
  for (int32_t j = 0; j < list.lagCount; ++j) {
    if (j > 0) text += u',';
    // Only a lag equal to the season becomes "s". Multiples are not reduced as they are in
    // factors: with a season of 12, lag 24 stays "24".
    const bool seasonal = seasonLength > 1 && list.lags[j] == seasonLength;
    text.append(seasonal ? std::u16string(u"s") : decimal(list.lags[j]));
  }
  return text;
}

// "D = (1,s) " for the dependent; "Lag(2)Dif(1)" for an input; empty without differencing.
std::u16string differenceText(const DifferenceList* list, bool forInput, int32_t seasonLength) {
  std::u16string text;
  if (list == nullptr || (list->lagCount <= 0 && list->delay == 0)) return text;
  // A null lag array counts as no lags, so differenceLags never reads through it, whatever
  // lagCount says.
  const int32_t lags = list->lags != nullptr ? std::max(list->lagCount, 0) : 0;
  const DifferenceList bounded{list->delay, lags, list->lags};
  if (!forInput) {
    appendAll(text, u"D = (", differenceLags(bounded, seasonLength), u") ");
    return text;
  }
  if (list->delay >= 1) appendAll(text, u"Lag(", decimal(list->delay), u")");
  if (lags > 0) appendAll(text, u"Dif(", differenceLags(bounded, seasonLength), u")");
  return text;
}

// The "%.*s" goes into the label as literal text; no variable name is filled in here. The views
// stay valid because they point at string literals.
std::u16string_view transformTemplate(int32_t code) {
  switch (code) {
    case kArmTransformNone:
      return u" %.*s ";
    case kArmTransformLog:
      return u"Log( %.*s )";
    case kArmTransformSqrt:
      return u"Sqrt( %.*s )";
    case kArmTransformLogit:
      return u"Logit( %.*s )";
    case kArmTransformBoxCox:
      return u"BoxCox( %.*s )";
    default:
      return u"***( %.*s )";
  }
}

// An input's pieces: its differencing, its transform, then its NUM and DEN factors.
void appendInput(LabelText& label, const ArimaInputPart& input, int32_t seasonLength,
                 bool blankAfterTemplate) {
  label.append(differenceText(input.differencing, true, seasonLength));
  label.append(transformTemplate(input.transform.code));
  if (blankAfterTemplate) label.append(u" ");
  if (input.numFactorCount > 0 && input.numFactors != nullptr) {
    label.append(u"NUM = ");
    label.append(factorListText(input.numFactorCount, input.numFactors, seasonLength));
  }
  if (input.denFactorCount > 0 && input.denFactors != nullptr) {
    label.append(u"DEN = ");
    label.append(factorListText(input.denFactorCount, input.denFactors, seasonLength));
  }
}

}  // namespace

int32_t armModelLabel(const ArimaModel& model, int32_t seasonLength, ArimaModelLabel* out) {
  // Clearing comes before any return, so a result of -1 leaves an empty label and not a stale or
  // partial one.
  std::fill(std::begin(out->text), std::end(out->text), u'\0');
  out->length = 0;
  if (model.dependent == nullptr) return -1;
  const ArimaDependentPart& dependent = *model.dependent;
  LabelText label;
  label.append(u"ARIMA: ");
  label.append(transformTemplate(dependent.transform.code));
  label.append(u" ~ ");
  bool written = false;
  if (dependent.arFactorCount > 0 && dependent.arFactors != nullptr) {
    label.append(u"P = ");
    label.append(factorListText(dependent.arFactorCount, dependent.arFactors, seasonLength));
    label.append(u" ");
    written = true;
  }
  // Kept in a variable because its emptiness also helps decide below whether CONST is written.
  const std::u16string difference = differenceText(dependent.differencing, false, seasonLength);
  label.append(difference);
  label.append(u" ");
  written = written || !difference.empty();
  if (dependent.maFactorCount > 0 && dependent.maFactors != nullptr) {
    label.append(u"Q = ");
    label.append(factorListText(dependent.maFactorCount, dependent.maFactors, seasonLength));
    label.append(u" ");
    written = true;
  }
  // CONST appears only for a model with an intercept and no AR, differencing or MA text; NOINT is
  // written whatever else is present.
  if (dependent.noIntercept != 0) {
    label.append(u" NOINT ");
  } else if (!written) {
    label.append(u"CONST");
  }
  const int32_t inputs = model.inputs != nullptr ? model.inputCount : 0;
  if (inputs == 1) {
    label.append(u" +  INPUT: ");
    appendInput(label, model.inputs[0], seasonLength, true);
  } else if (inputs == 2) {
    label.append(u" +  INPUT1: ");
    appendInput(label, model.inputs[0], seasonLength, true);
    label.append(u" +  INPUT2: ");
    appendInput(label, model.inputs[1], seasonLength, true);
  } else if (inputs > 2) {
    label.append(u" +  INPUT1:  ");
    appendInput(label, model.inputs[0], seasonLength, true);
    label.append(u" + ... +  INPUT");
    label.append(decimal(inputs));
    label.append(u": ");
    appendInput(label, model.inputs[inputs - 1], seasonLength, false);
  }
  // One refused piece rejects the whole label, so the copy below never writes more than
  // kArmLabelCapacity units.
  if (!label.fits()) return -1;
  const std::u16string& text = label.text();
  std::copy(text.begin(), text.end(), out->text);
  // The text is copied untrimmed and only the length leaves out the trimmed blanks, so readers
  // must go by length.
  out->length = static_cast<int32_t>(
      rtWideTrimLen(text.data(), static_cast<int64_t>(text.size()), kMoTrimBlanks));
  return 0;
}

// Base "AR", factor 1 and lag 12 give "AR1_12". A name that is too long comes back empty with
// length 0 instead of being cut, since a cut could drop lag digits and make two parameters share a
// name.
void armParameterName(std::u16string_view base, int32_t factor, int32_t lag, MoCountedName* out) {
  std::fill(std::begin(out->units), std::end(out->units), u'\0');
  out->length = 0;
  std::u16string name(base);
  appendAll(name, decimal(factor), u"_", decimal(lag));
  if (name.size() > static_cast<size_t>(kMoNameUnits)) return;
  std::copy(name.begin(), name.end(), out->units);
  out->length = static_cast<int16_t>(name.size());
}
