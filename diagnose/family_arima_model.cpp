// The proposal of an ARIMA family diagnosis (see family_arima_model.h).
#include "diagnose/family_arima_model.h"

#include <algorithm>
#include <new>

#include "engines/arima/model_texts.h"
#include "runtime/missing.h"

namespace {

// Every lag 1..order when the list is empty, else the list.
std::vector<int32_t> lagsOrEvery(const std::vector<int32_t>& lags, int32_t order) {
  if (!lags.empty()) return lags;
  // A negative order is raised to 0 first, since converting it to size_t would ask for a huge
  // vector. Order 3 gives {1, 2, 3}; order 0 or below gives an empty list.
  std::vector<int32_t> every(static_cast<size_t>(std::max(order, 0)));
  for (int32_t k = 0; k < order; ++k) every[static_cast<size_t>(k)] = k + 1;
  return every;
}

// Expands both lag lists, then passes each with its own length beside the order. With order 2,
// seasonal order 1, season 12 and no explicit lags, the call receives {1, 2} and {1}; seasonal
// lags are handed over unmultiplied, with the season as a separate argument. Callers treat a
// nonzero result as failure.
int32_t factorsOf(int32_t order, const std::vector<int32_t>& lags, int32_t seasonalOrder,
                  const std::vector<int32_t>& seasonalLags, int32_t season, DiagFactorList* out) {
  const std::vector<int32_t> simple = lagsOrEvery(lags, order);
  const std::vector<int32_t> seasonal = lagsOrEvery(seasonalLags, seasonalOrder);
  return dgsCreateFactorList(order, static_cast<int32_t>(simple.size()), simple.data(),
                             seasonalOrder, static_cast<int32_t>(seasonal.size()), seasonal.data(),
                             season, out);
}

// The reader's form of a factor list (the same lags and coefficients).
std::vector<ArimaxPolynomial> polynomialsOf(DiagFactorList& list) {
  // The view owns nothing: its entries point into the vectors of the list, so the list must
  // outlive it and must not be resized or rebuilt afterwards.
  std::vector<ArimaxPolynomial> view;
  for (int32_t f = 0; f < list.count(); ++f) {
    auto& lags = list.lags[static_cast<size_t>(f)];
    auto& coefficients = list.coefficients[static_cast<size_t>(f)];
    view.push_back({static_cast<int32_t>(lags.size()), lags.data(), coefficients.data()});
  }
  return view;
}

// Points the spec and engine differencing records at the list; false when there is none.
bool pointDifferencing(DiagLagList& list, SpecDifferencing* spec, DifferenceList* engine) {
  // A delay alone is enough: delay 2 without lags gives a spec record with count 0 and a null lag
  // pointer. On false neither record is written, and the callers store a null pointer in place of
  // its address.
  if (list.lags.empty() && list.delay == 0) return false;
  *engine = list.view();
  *spec = {list.delay, static_cast<int32_t>(list.lags.size()),
           list.lags.empty() ? nullptr : list.lags.data()};
  return true;
}

// Fills one regressor's storage. Seasonal order 0 with no seasonal lags leaves only the simple
// part of numerator and denominator. The views point into the lists of the same object, so they
// are taken after both lists are built.
int32_t buildInput(const DiagRegressorEntry& entry, int32_t season, ArimaFinalInput* in) {
  in->differencing.lags = entry.differencing.lags;
  // A negative delay becomes 0, which pointDifferencing reads as no delay.
  in->differencing.delay = std::max(entry.delay, 0);
  if (factorsOf(entry.numerator, entry.numeratorLags, 0, {}, season, &in->numerator) != 0 ||
      factorsOf(entry.denominator, entry.denominatorLags, 0, {}, season, &in->denominator) != 0)
    return -991;
  in->numeratorView = polynomialsOf(in->numerator);
  in->denominatorView = polynomialsOf(in->denominator);
  return 0;
}

}  // namespace

// Builds two parallel descriptions of one model, spec and engine, over storage held in the output
// object. Both contain raw pointers into that object, so it must stay in place and its lists
// unchanged while either is used. A result of -991 can leave the output partly filled.
int32_t dgArimaBuildFinalModel(const ArimaFinalModelParts& parts, ArimaFinalModel* out) {
  try {
    out->season = parts.season;
    const ArimaFinalOrders& o = parts.orders;
    // With the delay fixed at 0, the dependent has a differencing record only when its lag list is
    // not empty.
    out->differencing.delay = 0;
    out->differencing.lags = parts.differencing;
    if (factorsOf(o.p, o.arLags, o.seasonalP, o.seasonalArLags, parts.season, &out->ar) != 0 ||
        factorsOf(o.q, o.maLags, o.seasonalQ, o.seasonalMaLags, parts.season, &out->ma) != 0)
      return -991;
    out->arView = polynomialsOf(out->ar);
    out->maView = polynomialsOf(out->ma);

    ArimaxSeries& s = out->series;
    s = ArimaxSeries{};
    if (parts.transform.code != 0)
      s.transform = {parts.transform.code, parts.transform.parameter, parts.transform.option};
    // One flag decides the pointer in both descriptions, so they cannot disagree on whether the
    // series is differenced.
    const bool differenced =
        pointDifferencing(out->differencing, &out->specDifferencing, &out->engineDifferencing);
    s.differencing = differenced ? &out->specDifferencing : nullptr;
    s.noIntercept = static_cast<uint8_t>(o.noIntercept != 0 ? 1 : 0);
    s.mu = kRtMissing;
    s.errorVariance = kRtMissing;
    s.constValue = 0.0;
    s.arCount = out->ar.count();
    s.ar = out->arView.empty() ? nullptr : out->arView.data();
    s.maCount = out->ma.count();
    s.ma = out->maView.empty() ? nullptr : out->maView.data();

    ArimaDependentPart& d = out->dependent;
    d = ArimaDependentPart{};
    // Copied from the spec side, so a transform code of 0 gives the engine the same default
    // transform.
    d.transform = {s.transform.code, s.transform.parameter, s.transform.option};
    d.differencing = differenced ? &out->engineDifferencing : nullptr;
    d.noIntercept = s.noIntercept;
    d.mu = kRtMissing;
    d.errorVariance = kRtMissing;
    d.arFactorCount = out->ar.count();
    d.arFactors = const_cast<LagFactor*>(out->ar.factors());
    d.maFactorCount = out->ma.count();
    d.maFactors = const_cast<LagFactor*>(out->ma.factors());

    const size_t count = parts.regressors.size();
    out->inputStore.clear();
    out->inputs.assign(count, ArimaxInput{});
    out->engineInputs.assign(count, ArimaInputPart{});
    for (size_t i = 0; i < count; ++i) {
      // Each store is allocated separately because the inputs keep pointers into it; growing
      // inputStore moves only the owning pointers, not the stores.
      out->inputStore.push_back(std::make_unique<ArimaFinalInput>());
      ArimaFinalInput& store = *out->inputStore.back();
      const DiagRegressorEntry& entry = *parts.regressors[i];
      if (buildInput(entry, parts.season, &store) != 0) return -991;
      const bool hasDifferencing =
          pointDifferencing(store.differencing, &store.specDifferencing, &store.engineDifferencing);
      ArimaxInput& x = out->inputs[i];
      x.transform = {entry.transform.code, entry.transform.parameter, entry.transform.option};
      // Code 0 discards any parameter or option left in the entry. This must come before the
      // engine's transform is copied from x.
      if (entry.transform.code == 0) x.transform = SpecTransform{};
      x.differencing = hasDifferencing ? &store.specDifferencing : nullptr;
      x.numeratorConstant = kRtMissing;
      x.numeratorCount = store.numerator.count();
      x.numerator = store.numeratorView.empty() ? nullptr : store.numeratorView.data();
      x.denominatorCount = store.denominator.count();
      x.denominator = store.denominatorView.empty() ? nullptr : store.denominatorView.data();
      ArimaInputPart& e = out->engineInputs[i];
      e.transform = {x.transform.code, x.transform.parameter, x.transform.option};
      e.differencing = hasDifferencing ? &store.engineDifferencing : nullptr;
      e.scale = kRtMissing;
      e.numFactorCount = store.numerator.count();
      e.numFactors = const_cast<LagFactor*>(store.numerator.factors());
      e.denFactorCount = store.denominator.count();
      e.denFactors = const_cast<LagFactor*>(store.denominator.factors());
    }
    // Each outlier as the fit had it: its column differenced as the dependent, no transform,
    // its coefficient (the numerator's constant) to be estimated.
    const int32_t outliers = parts.outliers != nullptr ? parts.outliers->count() : 0;
    for (int32_t k = 0; k < outliers; ++k) {
      out->inputStore.push_back(std::make_unique<ArimaFinalInput>());
      ArimaFinalInput& store = *out->inputStore.back();
      // Each outlier holds its own copy of the dependent's lags, as its differencing records point
      // into its own store.
      store.differencing.lags = parts.differencing;
      const bool hasDifferencing =
          pointDifferencing(store.differencing, &store.specDifferencing, &store.engineDifferencing);
      ArimaxInput& x = out->inputs.emplace_back();
      x.differencing = hasDifferencing ? &store.specDifferencing : nullptr;
      x.numeratorConstant = kRtMissing;
      ArimaInputPart& e = out->engineInputs.emplace_back();
      e.differencing = hasDifferencing ? &store.engineDifferencing : nullptr;
      e.scale = kRtMissing;
    }
    // Outliers come after all regressors in both input arrays, so this count is enough to cut them
    // off the end later.
    out->outlierInputs = outliers;
    const auto inputCount = static_cast<int32_t>(out->inputs.size());
    // The array addresses are taken only now, because appending the outliers may have reallocated
    // both vectors.
    out->spec = {&out->series, inputCount, inputCount > 0 ? out->inputs.data() : nullptr};
    out->engine = {&out->dependent, inputCount, inputCount > 0 ? out->engineInputs.data() : nullptr,
                   nullptr};
  } catch (const std::bad_alloc&) {
    return -991;
  }
  return 0;
}

// Shortens the input count without copying any input: 2 regressors and 3 outliers go from 5 inputs
// to 2. The result still points into the model and is valid only as long as the model is.
ArimaxModel dgArimaWithoutOutliers(const ArimaFinalModel& model) {
  ArimaxModel spec = model.spec;
  spec.inputCount = std::max(spec.inputCount - model.outlierInputs, 0);
  if (spec.inputCount == 0) spec.inputs = nullptr;
  return spec;
}

// Gets a label format from the engine description with the outliers cut off, then substitutes the
// names. An empty text means the label could not be made.
std::u16string dgArimaModelLabel(const ArimaFinalModel& model,
                                 const std::vector<std::u16string>& names) {
  auto label = std::make_unique<ArimaModelLabel>();
  ArimaModel engine = model.engine;
  engine.inputCount = std::max(engine.inputCount - model.outlierInputs, 0);
  if (engine.inputCount == 0) engine.inputs = nullptr;
  if (armModelLabel(engine, model.season, label.get()) != 0) return {};
  const std::u16string_view format(label->text, static_cast<size_t>(std::max(label->length, 0)));
  // The names for the placeholders in turn: the dependent, the first and the last regressor.
  std::vector<std::u16string_view> fill;
  if (!names.empty()) fill.push_back(names.front());
  if (names.size() > 1) fill.push_back(names[1]);
  // Names Y, A, B, C fill as Y, A, C. With a single regressor this is skipped, so it is not listed
  // twice.
  if (names.size() > 2) fill.push_back(names.back());
  static constexpr std::u16string_view kPlaceholder = u"%.*s";
  std::u16string text;
  size_t next = 0;
  for (size_t at = 0; at < format.size();) {
    if (format.substr(at, kPlaceholder.size()) == kPlaceholder) {
      // A placeholder with no name left is dropped from the text, yet still counted.
      if (next < fill.size()) text.append(fill[next]);
      ++next;
      at += kPlaceholder.size();
    } else {
      text.push_back(format[at++]);
    }
  }
  // The limit is applied after substitution, since names can make the text longer than the format.
  if (text.size() > static_cast<size_t>(kArmLabelCapacity)) text.resize(kArmLabelCapacity);
  return text;
}
