// The readers of the ARIMAXSpec elements that build the model's parts: the input table and each
// input's symbol, the transformation and differencing of the current target (the current input
// inside a TransferFunction element, the dependent series outside), and the factor polynomials
// that Filter, Polynomial and Coefficient elements fill.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/missing.h"
#include "runtime/wide_text.h"
#include "spec/arimax_spec_reading.h"

namespace {

// The filter types, and the two kinds of polynomial and difference order.
constexpr SpecKeywordCode kFilterTypes[] = {
    {u"AR", kArimaxFilterAr},
    {u"MA", kArimaxFilterMa},
    {u"NUMERATOR", kArimaxFilterNumerator},
    {u"DENOMINATOR", kArimaxFilterDenominator},
};
constexpr SpecKeywordCode kOrderTypes[] = {
    {u"SIMPLE", kArimaxPolynomialSimple},
    {u"SEASONAL", kArimaxPolynomialSeasonal},
};

// The differencing slot of the current target: the current input inside a TransferFunction,
// the series outside; null when that target does not exist.
SpecDifferencing** differencingSlot(ArimaxReadContext* context) {
  // The result is the address of the pointer, not the pointer itself, so DelayDifference can swap
  // the record in place, and DifferenceOrder can tell a target that has no record yet (*slot is
  // null) from no target at all (slot is null).
  if (context->inTransferFunction != 0) {
    ArimaxInput* input = arimaxCurrentInput(context);
    return input == nullptr ? nullptr : &input->differencing;
  }
  ArimaxModel* model = arimaxModelOf(context);
  return model == nullptr || model->series == nullptr ? nullptr : &model->series->differencing;
}

// Whether a coefficient's text can stand for a value: a number; nothing, "." or another
// missing-value form (.A to .Z, ._) for a coefficient the fit estimates; or one of the texts
// printf's %g gives for a value that is not finite (inf, -inf, nan, -nan), which the diagnosis
// writes for an estimate that ran away and which are read as missing too. Anything else
// ("abc", "1.5x") is a mistyped number, not a coefficient to estimate.
bool coefficientText(const ArimaxReadContext* context, std::u16string_view text) {
  // The parsed number decides first, so the text matters only when the parse gave missing. From
  // here on the question is whether missing was meant or came from a typing error.
  if (!rtIsMissing(arimaxNumber(context, text))) return true;
  while (!text.empty() && rtIsWideSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && rtIsWideSpace(text.back())) text.remove_suffix(1);
  if (text.empty() || text == u".") return true;
  // Only two-character forms are taken here: "._", ".B" and ".b" pass, while ".AB" falls through
  // to the comparison at the end and is refused.
  if (text.size() == 2 && text[0] == u'.') {
    const char16_t letter = text[1];
    return letter == u'_' || (letter >= u'A' && letter <= u'Z') ||
           (letter >= u'a' && letter <= u'z');
  }
  // One sign is dropped, and only after the dot forms were tested, so "-inf" becomes "inf" and
  // passes while "-.A" is refused. A lone "-" leaves an empty text, which matches nothing below.
  if (text.front() == u'-' || text.front() == u'+') text.remove_prefix(1);
  std::u16string lower(text);
  // Only ASCII letters are folded, which is all the words below need: "-NaN" has become "nan" by
  // the return.
  for (char16_t& unit : lower)
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  return lower == u"inf" || lower == u"infinity" || lower == u"nan";
}

}  // namespace

// Declares how many inputs the TFSpec elements may fill and switches the shared readers
// (Transformation, DelayDifference, DifferenceOrder, Filter) from the series to the inputs. A
// repeated element replaces the old table. The new table is allocated before the old one is freed,
// so an error return leaves the model and the mode as they were.
int32_t specArimaxReadTransferFunction(ArimaxReadContext* context, ArimaxAttributes attributes) {
  ArimaxModel* model = arimaxModelOf(context);
  if (model == nullptr) return kSpecHandlerNoParent;
  // Without a number attribute the count stays 0: the table becomes null, and a TFSpec that
  // follows is refused with kSpecHandlerNoRecord.
  int32_t count = 0;
  bool valid = true;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    // A fraction is cut off, so "2.9" declares 2 inputs. A missing, negative or too large number
    // makes valid false.
    if (specKeywordIs(name, u"number")) valid = arimaxCount(arimaxNumber(context, value), &count);
  });
  if (!valid) return kSpecHandlerNoMemory;  // an invalid count
  ArimaxInput* inputs = nullptr;
  if (count > 0) {
    inputs = static_cast<ArimaxInput*>(arimaxAllocateArray(context, count, sizeof(ArimaxInput)));
    if (inputs == nullptr) return kSpecHandlerNoRecord;
  }
  // The current Filter array may belong to an input that is freed next. Without this call a later
  // Polynomial or Coefficient would write into released memory.
  if (model->inputs != nullptr) arimaxForgetPolynomials(context);
  // Freeing needs the old pointer together with the old count, so both fields are overwritten only
  // afterwards.
  specArimaxFreeInputs(context->common.pool, model->inputs, model->inputCount,
                       arimaxOwnsArrays(context));
  model->inputs = inputs;
  model->inputCount = count;
  context->inTransferFunction = 1;
  return kSpecHandlerOk;
}

// Fills one entry of the input table and makes it the current input, which the Transformation,
// DelayDifference, DifferenceOrder and Filter elements after it then modify. Attributes are
// gathered first and checked afterwards, so their order in the element does not matter.
int32_t specArimaxReadTfSpec(ArimaxReadContext* context, ArimaxAttributes attributes) {
  int32_t index = -1;
  double constant = kRtMissing;
  std::u16string_view symbol;
  bool event = false;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"index")) {
      // An unreadable index becomes -1, the same as one left out, and the range check below
      // refuses both.
      if (!arimaxInteger(arimaxNumber(context, value), &index)) index = -1;
    } else if (specKeywordIs(name, u"numeratorPolyConstant")) {
      constant = arimaxNumber(context, value);
    } else if (specKeywordIs(name, u"symbol")) {
      symbol = value;
    } else if (specKeywordIs(name, u"type")) {
      event = specKeywordIs(value, u"EVENT");
    }
  });
  ArimaxModel* model = arimaxModelOf(context);
  if (model == nullptr || model->inputs == nullptr) return kSpecHandlerNoRecord;
  // Indexes count from 0: with an inputCount of 3, 0 to 2 pass and 3 is refused. A refused TFSpec
  // leaves currentInput on the input before it.
  if (index < 0 || index >= model->inputCount) return kSpecHandlerNoRecord;

  ArimaxInput& input = model->inputs[index];
  input.numeratorConstant = constant;
  // A constant that was left out and one that was unreadable are both missing, and both are
  // recorded as not given.
  input.constantGiven = rtIsMissing(constant) ? 0 : 1;
  context->currentInput = index;

  // The input role is present in every case and at most one further role joins it: a trend keyword
  // with type EVENT gets input and trend only.
  uint32_t roles = kSpecRoleInput;
  if (specTrendCode(symbol.data(), static_cast<int64_t>(symbol.size())) != 0) {
    roles |= kSpecRoleTrendKeyword;  // a trend input is never an event
  } else if (event) {
    roles |= kSpecRoleEvent;
  }
  if (specAppendSymbol(&context->common, symbol, roles) == nullptr) return kSpecHandlerNoMemory;
  return kSpecHandlerOk;
}

// Sets the transformation of the current target in one assignment. The value is built from
// defaults, so a repeated element keeps nothing of the earlier one: an option left out goes back
// to the mean.
int32_t specArimaxReadTransformation(ArimaxReadContext* context, ArimaxAttributes attributes) {
  SpecTransform* target = nullptr;
  // The target is settled before the attributes are read, so an element without a target returns
  // before any keyword is looked up.
  if (context->inTransferFunction != 0) {
    ArimaxInput* input = arimaxCurrentInput(context);
    if (input == nullptr) return kSpecHandlerNoRecord;
    target = &input->transform;
  } else {
    ArimaxModel* model = arimaxModelOf(context);
    if (model == nullptr || model->series == nullptr) return kSpecHandlerNoParent;
    target = &model->series->transform;
  }
  SpecTransform transform{kSpecTransformNone, 0.0, kSpecBackMean};
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"transform")) {
      specReadTransformName(&context->common, u"Transformation", name, value, &transform.code);
    } else if (specKeywordIs(name, u"parameter")) {
      transform.parameter = arimaxNumber(context, value);
    } else if (specKeywordIs(name, u"option")) {
      // Forecasts go back as the median or, for any other back-transform, as the mean.
      int32_t option = kSpecBackMean;
      // The name is read into a local first because the result may be a code other than the two
      // that are kept.
      specReadBackTransformName(&context->common, u"Transformation", name, value, &option);
      transform.option = option == kSpecBackMedian ? kSpecBackMedian : kSpecBackMean;
    }
  });
  *target = transform;
  return kSpecHandlerOk;
}

// Gives the current target a new differencing record with room for factorCount lags, which
// DifferenceOrder elements then fill by index. The old record is freed only once the new one is
// complete, so every error return leaves it in place.
int32_t specArimaxReadDelayDifference(ArimaxReadContext* context, ArimaxAttributes attributes) {
  int32_t delay = 0;
  int32_t factorCount = 0;
  bool valid = true;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"delay")) {
      // The conversion stands to the left of && so that it runs even after an earlier failure,
      // while valid stays false once one attribute has failed.
      valid = arimaxInteger(arimaxNumber(context, value), &delay) && valid;
    } else if (specKeywordIs(name, u"numFactors")) {
      valid = arimaxCount(arimaxNumber(context, value), &factorCount) && valid;
    }
  });
  SpecDifferencing** slot = differencingSlot(context);
  // A missing target is returned ahead of a bad number, so a misplaced element gives
  // kSpecHandlerNoParent even when its attributes are invalid too.
  if (slot == nullptr) return kSpecHandlerNoParent;
  if (!valid) return kSpecHandlerNoMemory;  // an invalid delay or count

  auto* differencing =
      static_cast<SpecDifferencing*>(specAllocate(&context->common, sizeof(SpecDifferencing)));
  if (differencing == nullptr) return kSpecHandlerNoMemory;
  if (factorCount > 0) {
    differencing->orders = static_cast<int32_t*>(arimaxAllocateArray(context, factorCount, 4));
    if (differencing->orders == nullptr) {
      // No target points to the record yet, so it has to be given back here.
      specRelease(context->common.pool, differencing);
      return kSpecHandlerNoMemory;
    }
  }
  differencing->delay = delay;
  differencing->factorCount = factorCount;
  // On the first DelayDifference of a target *slot is null, which the free function ignores.
  specArimaxFreeDifferencing(context->common.pool, *slot);
  *slot = differencing;
  return kSpecHandlerOk;
}

// Stores one lag in the record that DelayDifference made for the current target. A seasonal order
// is multiplied by the season length: value 1 with type SEASONAL and a season of 12 is stored as
// 12.
int32_t specArimaxReadDifferenceOrder(ArimaxReadContext* context, ArimaxAttributes attributes) {
  int32_t index = 0;
  int32_t order = 0;
  // This is local, unlike polynomialType in the context: a DifferenceOrder without a type is
  // simple, whatever the one before it said.
  bool seasonal = false;
  bool valid = true;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"index")) {
      valid = arimaxInteger(arimaxNumber(context, value), &index) && valid;
    } else if (specKeywordIs(name, u"value")) {
      if (specKeywordIs(value, u"S")) {
        order = context->seasonLength;
      } else if (!arimaxInteger(arimaxNumber(context, value), &order) || order < 0) {
        // A lag below 0 would difference the series with its future values.
        specReportBadNumber(&context->common, u"DifferenceOrder", name, value,
                            u"a whole number from 0, or S");
        valid = false;
      }
    } else if (specKeywordIs(name, u"type")) {
      int32_t type = kArimaxPolynomialSimple;
      specReadKeyword(&context->common, u"DifferenceOrder", name, value, kOrderTypes, &type);
      seasonal = type == kArimaxPolynomialSeasonal;
    }
  });
  SpecDifferencing** slot = differencingSlot(context);
  if (slot == nullptr || *slot == nullptr) return kSpecHandlerNoDelay;
  SpecDifferencing& differencing = **slot;
  int32_t lag = 0;
  // The lag is worked out only now because type may follow value in the element. The product is
  // formed in 64 bits: a seasonal 200000000 with a season of 12 gives 2400000000, which does not
  // fit 32 bits and is refused instead of wrapping.
  if (!valid || index < 0 || index >= differencing.factorCount ||
      !arimaxLag(order, seasonal, context->seasonLength, &lag)) {
    return kSpecHandlerNoMemory;  // an invalid index or order
  }
  differencing.orders[index] = lag;
  return kSpecHandlerOk;
}

// Makes a new array of factor polynomials for one list of the current target and opens it to the
// Polynomial elements that follow. The error returns come before anything is freed or replaced, so
// the earlier arrays stay usable; only filterType may already have changed.
int32_t specArimaxReadFilter(ArimaxReadContext* context, ArimaxAttributes attributes) {
  int32_t count = 0;
  bool valid = true;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"type")) {
      // The type goes straight into the context, so a Filter without one takes the type of the
      // Filter before it. The first falls back to AR, because the context starts zeroed and AR is
      // 0.
      specReadKeyword(&context->common, u"Filter", name, value, kFilterTypes, &context->filterType);
    } else if (specKeywordIs(name, u"numPolynomials")) {
      valid = arimaxCount(arimaxNumber(context, value), &count);
    }
  });

  // The list this Filter's array becomes; null for a combination that fits no list.
  ArimaxPolynomial** list = nullptr;
  int32_t* listCount = nullptr;
  ArimaxModel* model = arimaxModelOf(context);
  if (context->inTransferFunction == 0) {
    if (model == nullptr || model->series == nullptr) return kSpecHandlerNoParent;
    ArimaxSeries& series = *model->series;
    if (context->filterType == kArimaxFilterAr) {
      list = &series.ar;
      listCount = &series.arCount;
    } else if (context->filterType == kArimaxFilterMa) {
      list = &series.ma;
      listCount = &series.maCount;
    }
  } else {
    if (model == nullptr || model->inputs == nullptr) return kSpecHandlerNoParent;
    ArimaxInput* input = arimaxCurrentInput(context);
    if (input == nullptr) return kSpecHandlerNoParent;
    // AR and MA match neither branch and leave list null. Because the type persists, this also
    // happens to an untyped Filter that follows an AR one from outside the TransferFunction.
    if (context->filterType == kArimaxFilterNumerator) {
      list = &input->numerator;
      listCount = &input->numeratorCount;
    } else if (context->filterType == kArimaxFilterDenominator) {
      list = &input->denominator;
      listCount = &input->denominatorCount;
    }
  }
  if (!valid) return kSpecHandlerNoMemory;  // an invalid count

  ArimaxPolynomial* array = nullptr;
  if (count > 0) {
    array = static_cast<ArimaxPolynomial*>(
        arimaxAllocateArray(context, count, sizeof(ArimaxPolynomial)));
    if (array == nullptr) return kSpecHandlerNoMemory;
  }
  HostPool* pool = context->common.pool;
  // A detached array is held by the context alone, so its degree and coefficient arrays go with it
  // whatever ownsArrays says. The fields are cleared next so that it is not freed a second time.
  specArimaxFreePolynomials(pool, context->detachedArray, context->detachedCount, true);
  context->detachedArray = nullptr;
  context->detachedCount = 0;
  if (list != nullptr) {
    // For a list in the model the record's flag decides whether the inner arrays are freed too.
    // The old count must be used before it is overwritten.
    specArimaxFreePolynomials(pool, *list, *listCount, arimaxOwnsArrays(context));
    *list = array;
    *listCount = count;
  } else {
    context->detachedArray = array;
    context->detachedCount = count;
  }
  // With a count of 0 this is null, and a Polynomial that follows returns kSpecHandlerNoParent.
  context->currentArray = array;
  context->currentArrayCount = count;
  // The last polynomial may lie in an array that was just freed. Clearing it makes a Coefficient
  // that comes before the next Polynomial return kSpecHandlerNoRecord.
  context->currentPolynomial = nullptr;
  return kSpecHandlerOk;
}

// Gives one entry of the last Filter's array its degree and coefficient arrays and makes it the
// entry that Coefficient elements fill. The type is only remembered here; the season length is
// applied when each Coefficient is read.
int32_t specArimaxReadPolynomial(ArimaxReadContext* context, ArimaxAttributes attributes) {
  int32_t index = 0;
  int32_t count = 0;
  bool valid = true;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"index")) {
      valid = arimaxInteger(arimaxNumber(context, value), &index) && valid;
    } else if (specKeywordIs(name, u"numCoefficients")) {
      valid = arimaxCount(arimaxNumber(context, value), &count) && valid;
    } else if (specKeywordIs(name, u"type")) {
      specReadKeyword(&context->common, u"Polynomial", name, value, kOrderTypes,
                      &context->polynomialType);
    }
  });
  if (context->currentArray == nullptr) return kSpecHandlerNoParent;  // no Filter to fill
  if (!valid || index < 0 || index >= context->currentArrayCount) return kSpecHandlerNoMemory;

  int32_t* degrees = nullptr;
  double* coefficients = nullptr;
  // A count of 0 leaves both arrays null, and any Coefficient for this entry is then refused.
  if (count > 0) {
    degrees = static_cast<int32_t*>(arimaxAllocateArray(context, count, sizeof(int32_t)));
    coefficients = static_cast<double*>(arimaxAllocateArray(context, count, sizeof(double)));
    // Either allocation may have failed, so both pointers are given back, and the entry keeps its
    // former arrays.
    if (degrees == nullptr || coefficients == nullptr) {
      specRelease(context->common.pool, degrees);
      specRelease(context->common.pool, coefficients);
      return kSpecHandlerNoMemory;
    }
  }
  // A repeated index replaces the entry's arrays (the read owns every array it made).
  ArimaxPolynomial& polynomial = context->currentArray[index];
  // An entry's first use passes through here too, so the entries of a new Filter array must start
  // with null pointers.
  specRelease(context->common.pool, polynomial.degrees);
  specRelease(context->common.pool, polynomial.coefficients);
  polynomial = {count, degrees, coefficients};
  // This points into the Filter's array, so code that frees that array must clear it as well, as
  // the Filter and TransferFunction readers do.
  context->currentPolynomial = &polynomial;
  return kSpecHandlerOk;
}

// Writes one term of the current polynomial: its lag and its value go to the same index of two
// parallel arrays. Degree 2 in a SEASONAL polynomial with a season of 12 is stored as 24. A
// coefficient left out stays missing, like one written as ".".
int32_t specArimaxReadCoefficient(ArimaxReadContext* context, ArimaxAttributes attributes) {
  ArimaxPolynomial* polynomial = context->currentPolynomial;
  if (polynomial == nullptr || polynomial->degrees == nullptr ||
      polynomial->coefficients == nullptr) {
    return kSpecHandlerNoRecord;
  }
  int32_t index = 0;
  int32_t degree = 0;
  double coefficient = kRtMissing;
  bool valid = true;
  arimaxForEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"index")) {
      valid = arimaxInteger(arimaxNumber(context, value), &index) && valid;
    } else if (specKeywordIs(name, u"degree")) {
      valid = arimaxInteger(arimaxNumber(context, value), &degree) && valid;
    } else if (specKeywordIs(name, u"coefficient")) {
      coefficient = arimaxNumber(context, value);
      // The number is missing for "." and for "1.5x" alike, so only the text can tell a
      // coefficient to estimate from a mistake.
      if (!coefficientText(context, value)) {
        specReportBadNumber(&context->common, u"Coefficient", name, value,
                            u"a number, or . for a coefficient to estimate");
        valid = false;
      }
    }
  });
  const bool seasonal = context->polynomialType == kArimaxPolynomialSeasonal;
  int32_t lag = 0;
  // Nothing is written until every check has passed, so a refused element leaves the arrays as
  // they were. With a coefficientCount of 2, indexes 0 and 1 pass.
  if (!valid || index < 0 || index >= polynomial->coefficientCount ||
      !arimaxLag(degree, seasonal, context->seasonLength, &lag)) {
    return kSpecHandlerNoMemory;  // an invalid index or degree
  }
  polynomial->degrees[index] = lag;
  polynomial->coefficients[index] = coefficient;
  return kSpecHandlerOk;
}
