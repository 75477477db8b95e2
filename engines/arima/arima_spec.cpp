// The object's specification built from a parsed ARIMAXSpec record: the header with its label and
// symbols copied, the estimation options, and the model turned into the engine's records through
// a view over the reader's arrays that armCopyModel then copies.
#include "engines/arima/arima_spec.h"

#include <algorithm>
#include <vector>

#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

// The reader's polynomials as lag factors (same fields; the arrays are borrowed).
std::vector<LagFactor> factorViews(int32_t count, const ArimaxPolynomial* polynomials) {
  // A null array or a count below 1 gives an empty list. Callers take the factor count from the
  // list's size, so a count of 2 with a null array becomes 0 factors, never a count without
  // records.
  std::vector<LagFactor> views;
  for (int32_t f = 0; polynomials != nullptr && f < count; ++f) {
    views.push_back(
        {polynomials[f].coefficientCount, polynomials[f].degrees, polynomials[f].coefficients});
  }
  return views;
}

// Borrows the orders array and follows the pointer untested, so callers check for null first.
DifferenceList differencingView(const SpecDifferencing* differencing) {
  return {differencing->delay, differencing->factorCount, differencing->orders};
}

SeriesTransform transformOf(const SpecTransform& transform) {
  return {transform.code, transform.parameter, transform.option};
}

// The engine model of the reader's model, copied into the pool.
int32_t convertModel(HostPool* pool, const ArimaxModel& source, ArimaModel** out) {
  // The series pointer must not be null; armSpecFromRecord checks it before calling.
  const ArimaxSeries& series = *source.series;
  const std::vector<LagFactor> ar = factorViews(series.arCount, series.ar);
  const std::vector<LagFactor> ma = factorViews(series.maCount, series.ma);
  // Declared at function level because dependent.differencing may point at it until armCopyModel
  // has run.
  DifferenceList dependentDifferencing{};
  ArimaDependentPart dependent{};
  dependent.transform = transformOf(series.transform);
  if (series.differencing != nullptr) {
    dependentDifferencing = differencingView(series.differencing);
    dependent.differencing = &dependentDifferencing;
  }
  dependent.parmSet = series.parmSet;
  dependent.muGiven = series.muGiven;
  dependent.arGiven = series.arGiven;
  dependent.maGiven = series.maGiven;
  dependent.noIntercept = series.noIntercept;
  dependent.mu = series.mu;
  dependent.constValue = series.constValue;
  dependent.errorVariance = series.errorVariance;
  dependent.arFactorCount = static_cast<int32_t>(ar.size());
  // The cast only fits the record's non-const field; the finished view is handed on as a const
  // model.
  dependent.arFactors = const_cast<LagFactor*>(ar.data());
  dependent.maFactorCount = static_cast<int32_t>(ma.size());
  dependent.maFactors = const_cast<LagFactor*>(ma.data());

  // A null array or a negative count becomes 0, so the casts to size_t below cannot turn a
  // negative count into a huge size.
  const int32_t inputCount = source.inputs != nullptr ? std::max(source.inputCount, 0) : 0;
  std::vector<ArimaInputPart> inputs(static_cast<size_t>(inputCount));
  // Sized once before the loop, because the input parts keep addresses of these elements; growing
  // the vector inside the loop would move them and leave the earlier pointers dangling.
  std::vector<DifferenceList> inputDifferencing(static_cast<size_t>(inputCount));
  // These may grow: when the outer vector reallocates, the inner vectors are moved and keep their
  // buffers, so data() pointers taken in earlier rounds stay valid.
  std::vector<std::vector<LagFactor>> numerators, denominators;
  for (int32_t i = 0; i < inputCount; ++i) {
    const ArimaxInput& from = source.inputs[i];
    ArimaInputPart& to = inputs[static_cast<size_t>(i)];
    to.transform = transformOf(from.transform);
    if (from.differencing != nullptr) {
      inputDifferencing[static_cast<size_t>(i)] = differencingView(from.differencing);
      to.differencing = &inputDifferencing[static_cast<size_t>(i)];
    }
    to.flags[0] = from.complete;
    to.flags[1] = from.constantGiven;
    to.flags[2] = from.numeratorGiven;
    to.flags[3] = from.denominatorGiven;
    // The numerator's constant is kept apart from its factors, as the lag-0 coefficient; flags[1]
    // tells whether it was given.
    to.scale = from.numeratorConstant;
    numerators.push_back(factorViews(from.numeratorCount, from.numerator));
    denominators.push_back(factorViews(from.denominatorCount, from.denominator));
    to.numFactorCount = static_cast<int32_t>(numerators.back().size());
    to.numFactors = numerators.back().data();
    to.denFactorCount = static_cast<int32_t>(denominators.back().size());
    to.denFactors = denominators.back().data();
  }
  const ArimaModel view{&dependent, inputCount, inputs.data(), nullptr};
  // The deep copy has to happen here, since the vectors and local records behind the view end with
  // this function.
  return armCopyModel(pool, &view, out);
}

// The header's label, source, counts and symbols, copied into the pool.
int32_t copyHeader(HostPool* pool, const SpecHeader& from, SpecHeader* to) {
  // The header names the pool its own copies come from, not the pool of the parsed record.
  to->pool = pool;
  to->kind = kSpecKindArimax;
  to->encoding = from.encoding;
  to->predefinedBits = from.predefinedBits;
  to->sourceLength = from.sourceLength;
  std::copy(std::begin(from.source), std::end(from.source), to->source);
  if (from.label != nullptr && from.labelLength > 0) {
    to->label = rtPoolArray<char16_t>(pool, from.labelLength);
    if (to->label == nullptr) return kArmStatusNoMemory;
    std::copy_n(from.label, from.labelLength, to->label);
    to->labelLength = from.labelLength;
  }
  // The symbol list has to be set up before the loop links the first copy into it.
  specInitSymbols(to);
  auto* source = const_cast<SpecHeader*>(&from);  // the walk reads the list only
  for (SpecSymbol* symbol = specFirstSymbol(source); symbol != nullptr;
       symbol = specNextSymbol(source, symbol)) {
    SpecSymbol* copy = rtPoolArray<SpecSymbol>(pool, 1);
    if (copy == nullptr) return kArmStatusNoMemory;
    // Name, length and roles are carried over one by one; the source's list links are not, as
    // specLinkSymbol joins the copy to the new list.
    copy->nameLength = symbol->nameLength;
    std::copy(std::begin(symbol->name), std::end(symbol->name), copy->name);
    copy->roles = symbol->roles;
    specLinkSymbol(to, copy);
  }
  to->inputCount = from.inputCount;
  return kArmStatusOk;
}

// An empty or null list counts as present, so a model without AR or MA factors passes; one missing
// coefficient in any factor fails the list.
bool allPresent(int32_t count, const LagFactor* factors) {
  for (int32_t f = 0; factors != nullptr && f < count; ++f) {
    for (int32_t j = 0; j < factors[f].termCount; ++j) {
      if (rtIsMissing(factors[f].coefficients[j])) return false;
    }
  }
  return true;
}

}  // namespace

// The record is checked before the first allocation, so a rejected one takes nothing from the
// pool. After a later failure *out stays null, but what was allocated remains until the pool is
// emptied.
int32_t armSpecFromRecord(HostPool* pool, const ArimaxSpecRecord& record, int32_t seasonLength,
                          ArimaSpec** out) {
  *out = nullptr;
  // The body is cast before its kind is known, but the pointer is followed only once the kind test
  // has passed.
  const auto* model = static_cast<const ArimaxModel*>(record.header.body);
  if (record.header.kind != kSpecKindArimax || model == nullptr || model->series == nullptr) {
    return kArmSpecIncomplete;
  }
  ArimaSpec* spec = rtPoolArray<ArimaSpec>(pool, 1);
  if (spec == nullptr) return kArmStatusNoMemory;
  int32_t status = copyHeader(pool, record.header, &spec->header);
  // The model is converted only after the header was copied, so the first failing step decides the
  // status.
  if (status == kArmStatusOk) status = convertModel(pool, *model, &spec->model);
  if (status != kArmStatusOk) return status;
  if (record.estimation != nullptr) spec->options = *record.estimation;
  spec->seasonLength = seasonLength;
  // Set here because copyHeader leaves body alone; pointing at the converted model keeps the
  // header independent of the parsed record.
  spec->header.body = spec->model;
  *out = spec;
  return kArmStatusOk;
}

// For example, a missing mu fails the model when noIntercept is 0 and is ignored when it is 1; an
// AR factor with coefficients 0.5 and missing fails in both cases.
bool armModelComplete(const ArimaModel& model) {
  if (const ArimaDependentPart* d = model.dependent; d != nullptr) {
    if (d->noIntercept == 0 && rtIsMissing(d->mu)) return false;
    if (!allPresent(d->arFactorCount, d->arFactors)) return false;
    if (!allPresent(d->maFactorCount, d->maFactors)) return false;
  }
  for (int32_t i = 0; model.inputs != nullptr && i < model.inputCount; ++i) {
    const ArimaInputPart& input = model.inputs[i];
    // The scale is needed even for an input without any numerator or denominator factors.
    if (rtIsMissing(input.scale)) return false;
    if (!allPresent(input.numFactorCount, input.numFactors)) return false;
    if (!allPresent(input.denFactorCount, input.denFactors)) return false;
  }
  return true;
}
