// The elements of ModelCombination settings: weight method, encompassing test, missing-value
// and standard-error modes, user weights and the one method options record. A keyword that
// matches nothing is refused by name; numbers follow the session locale (selection_values.cpp).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "runtime/missing.h"
#include "spec/selection_reader.h"

namespace selection {
namespace {

// A larger weight table than any list could use is refused before it is allocated and filled.
constexpr int32_t kMaxUserWeights = 1 << 20;
// A failed allocation has the same status value as kSelectionHandlerNotAllowed, so a caller cannot
// tell the two apart by the number.
constexpr int32_t kNoMemory = kSelectionHandlerNotAllowed;

constexpr SpecKeywordCode kEncompassTests[] = {{u"NONE", kSpecEncompassNone},
                                               {u"HLN", kSpecEncompassHln},
                                               {u"OLS", kSpecEncompassOls},
                                               {u"DSEP", kSpecEncompassDsep}};
constexpr SpecKeywordCode kMissingModes[] = {{u"DEFAULT", kSpecMissingModeDefault},
                                             {u"MISSING", kSpecMissingModeMissing},
                                             {u"RESCALE", kSpecMissingModeRescale}};
constexpr SpecKeywordCode kStderrModes[] = {{u"DIAG", kSpecStderrDiagonal},
                                            {u"ESTCORR", kSpecStderrEstimatedCorrelation}};
constexpr SpecKeywordCode kAiccSelections[] = {{u"ALL", kSpecAiccSelectAll},
                                               {u"ABSWGT", kSpecAiccSelectAbsoluteWeight},
                                               {u"BESTPCT", kSpecAiccSelectBestPercent},
                                               {u"BESTN", kSpecAiccSelectBestN}};
constexpr SpecKeywordCode kLadObjectives[] = {{u"L1", kSpecLadObjectiveL1},
                                              {u"LINF", kSpecLadObjectiveLInfinity}};
constexpr SpecKeywordCode kLadErrors[] = {{u"ABS", kSpecLadErrorAbsolute},
                                          {u"APE", kSpecLadErrorPercent},
                                          {u"RAE", kSpecLadErrorRelative}};
constexpr SpecKeywordCode kNlpHessians[] = {{u"EXACT", kSpecNlpHessianExact},
                                            {u"FIDI", kSpecNlpHessianFiniteDifference}};

// The method options record of a combination: one per list.
template <class Options>
Options* newOptions(SelectionReadContext& context, SpecCombineOptions kind, int32_t& status) {
  // Callers test the returned pointer and pass status on, so each null return below sets it first.
  status = 0;
  // A second options element, of the same or another kind, is refused, so methodOptions is not
  // overwritten while it points to the first record. An LADOpts after an AICCOpts gives
  // kSelectionHandlerBadValue.
  if (context.optionsKind != SpecCombineOptions::kNone) {
    status = kSelectionHandlerBadValue;
    return nullptr;
  }
  auto* options = static_cast<Options*>(specAllocate(&context.common, sizeof(Options)));
  if (options == nullptr) {
    status = kNoMemory;
    return nullptr;
  }
  // Pointer and kind are set together, and only after the allocation succeeded, so the kind always
  // matches the record. The record is attached before its attributes are read, so the combination
  // already holds it if one of them is refused.
  context.list.combination->methodOptions = options;
  context.optionsKind = kind;
  return options;
}

}  // namespace

// specReadKeyword gets the address of the setting, and the status returned here is 0 whatever the
// keyword was. The other keyword attributes below work the same way.
int32_t readWeightMethod(SelectionReadContext& context, Attributes attributes) {
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"name"))
      specReadKeyword(&context.common, u"WeightMethod", name, value, specCombineMethods(),
                      &context.list.combination->weightMethod);
    return 0;
  });
}

// The two attributes differ in how they report: the keyword leaves the status at 0, while the
// result of setNumber for alpha becomes the status. Each is handled on its own, so their order
// does not matter.
int32_t readEncompassTest(SelectionReadContext& context, Attributes attributes) {
  CombinationSettings& settings = *context.list.combination;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"name"))
      specReadKeyword(&context.common, u"EncompassTest", name, value, kEncompassTests,
                      &settings.encompassTest);
    if (specKeywordIs(name, u"alpha"))
      return setNumber(context, u"EncompassTest", name, settings.encompassAlpha, value);
    return 0;
  });
}

// Without a name attribute the mode keeps the value the settings already hold.
int32_t readMissingMode(SelectionReadContext& context, Attributes attributes) {
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"name"))
      specReadKeyword(&context.common, u"MissingMode", name, value, kMissingModes,
                      &context.list.combination->missingMode);
    return 0;
  });
}

// Attributes other than value are passed over with status 0, and if value is left out the setting
// stays as it was.
int32_t readMissPct(SelectionReadContext& context, Attributes attributes) {
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    return specKeywordIs(name, u"value")
               ? setNumber(context, u"MissPct", name, context.list.combination->missPct, value)
               : 0;
  });
}

// Works like readMissPct but on a field of its own, so neither element changes the other's
// setting.
int32_t readHorizonMissPct(SelectionReadContext& context, Attributes attributes) {
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    return specKeywordIs(name, u"value")
               ? setNumber(context, u"HorizonMissPct", name,
                           context.list.combination->horizonMissPct, value)
               : 0;
  });
}

// tau must be an integer, so it goes through setInteger. It is stored whatever mode is named,
// before or after it.
int32_t readStderrMode(SelectionReadContext& context, Attributes attributes) {
  CombinationSettings& settings = *context.list.combination;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"name"))
      specReadKeyword(&context.common, u"STDERRMode", name, value, kStderrModes,
                      &settings.stderrMode);
    if (specKeywordIs(name, u"tau"))
      return setInteger(context, u"STDERRMode", name, settings.tau, value);
    return 0;
  });
}

// Creates the table that WeightValue elements fill by index. A second UserWeights element is
// refused, which keeps weights already filled in from being dropped.
int32_t readUserWeights(SelectionReadContext& context, Attributes attributes) {
  if (context.userWeightsSeen) return kSelectionHandlerBadValue;
  // The flag is set before the attributes are read, so readWeightValue passes its first test even
  // when n was left out. Its indexes are then checked against the count already in the settings.
  context.userWeightsSeen = true;
  CombinationSettings& settings = *context.list.combination;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (!specKeywordIs(name, u"n")) return 0;
    int32_t count = 0;
    // The limit is 1048576 weights, which take 8388608 bytes at 8 bytes each; 1048577 is refused.
    // A count of 0 is allowed and gives a null table.
    if (!readInteger(value, count) || count < 0 || count > kMaxUserWeights)
      return kSelectionHandlerBadValue;
    double* weights = nullptr;
    if (count > 0) {
      weights = static_cast<double*>(
          specAllocate(&context.common, int64_t{count} * int64_t{sizeof(double)}));
      if (weights == nullptr) return kNoMemory;
      std::fill_n(weights, count, kRtMissing);  // a weight no WeightValue sets stays missing
    }
    // The new table is finished before the old one goes back, so a refused count or a failed
    // allocation leaves the settings unchanged. Pointer and count must change together, because
    // readWeightValue checks its index against the count alone.
    specRelease(context.common.pool, settings.userWeights);
    settings.userWeights = weights;
    settings.userWeightCount = count;
    return 0;
  });
}

// Stores one weight in the table. Attribute order matters here: index must come before value,
// because value is written at once to the slot that index chose. With a table of 3, index 2
// followed by value 0.5 fills the last slot, while a value that comes first is refused with
// kSelectionHandlerBadIndex.
int32_t readWeightValue(SelectionReadContext& context, Attributes attributes) {
  if (!context.userWeightsSeen) return kSelectionHandlerBadValue;
  CombinationSettings& settings = *context.list.combination;
  int32_t index = -1;  // each value takes the last index, then forgets it
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"index")) {
      if (!readInteger(value, index))
        return refuseNumber(context, u"WeightValue", name, value, u"a whole number");
      // Testing here as well as at value means that a wrong index is refused even when no value
      // follows it.
      if (index < 0 || index >= settings.userWeightCount) return kSelectionHandlerBadIndex;
    }
    if (specKeywordIs(name, u"value")) {
      // index is still -1 when none came first. For an empty table the count is 0, so no index
      // passes and the null pointer is not used.
      if (index < 0 || index >= settings.userWeightCount) return kSelectionHandlerBadIndex;
      if (!readNumber(value, settings.userWeights[index]))
        return refuseNumber(context, u"WeightValue", name, value, u"a number");
      index = -1;
    }
    return 0;
  });
}

int32_t readAiccOptions(SelectionReadContext& context, Attributes attributes) {
  int32_t status = 0;
  auto* options = newOptions<AiccOptions>(context, SpecCombineOptions::kAicc, status);
  if (options == nullptr) return status;
  // These defaults must be in place before the attributes are read, or they would overwrite what
  // was given. An AICCOpts with only select BESTN ends up with lambda 1.0 and a missing value.
  options->value = kRtMissing;
  options->lambda = 1.0;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"lambda"))
      return setNumber(context, u"AICCOpts", name, options->lambda, value);
    if (specKeywordIs(name, u"select"))
      specReadKeyword(&context.common, u"AICCOpts", name, value, kAiccSelections, &options->select);
    if (specKeywordIs(name, u"value"))
      return setNumber(context, u"AICCOpts", name, options->value, value);
    return 0;
  });
}

// Both attributes are keywords, so once the record exists the callback returns 0 in every case. An
// attribute left out keeps the value the new record started with.
int32_t readLadOptions(SelectionReadContext& context, Attributes attributes) {
  int32_t status = 0;
  auto* options = newOptions<LadOptions>(context, SpecCombineOptions::kLad, status);
  if (options == nullptr) return status;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"objType"))
      specReadKeyword(&context.common, u"LADOpts", name, value, kLadObjectives,
                      &options->objectiveType);
    if (specKeywordIs(name, u"errType"))
      specReadKeyword(&context.common, u"LADOpts", name, value, kLadErrors, &options->errorType);
    return 0;
  });
}

// The rule of one record per combination applies here too: an NLPOpts after an LADOpts returns
// before its attributes are looked at.
int32_t readNlpOptions(SelectionReadContext& context, Attributes attributes) {
  int32_t status = 0;
  auto* options = newOptions<NlpOptions>(context, SpecCombineOptions::kNlp, status);
  if (options == nullptr) return status;
  return forEachAttribute(attributes, [&](std::u16string_view name, std::u16string_view value) {
    if (specKeywordIs(name, u"hessType"))
      specReadKeyword(&context.common, u"NLPOpts", name, value, kNlpHessians,
                      &options->hessianType);
    return 0;
  });
}

}  // namespace selection
