/*
 * Turns an ARIMA model and its transfer-function inputs into one XML document, built strictly
 * front to back. The entry point checks the model, then fills a buffer from a lambda: the head,
 * the estimation options, the series' own transform, differencing and polynomials, and after them
 * the inputs and curves. The series and its inputs go through the same helpers, so both get the
 * same element shapes. The pieces share one SpecText that remembers the first failure, so appends
 * go unchecked and the status is read once at the end.
 */
#include "diagnose/spec_writer_arimax.h"

#include "runtime/missing.h"
#include "spec/keyword_tables.h"

namespace {

// An unknown option is written as no option.
std::u16string_view optionWord(int32_t code) {
  // dgTransformOptionName gives UNKNOWN for the same unnamed codes, so the two are not
  // interchangeable: swapping them changes the text written for such a code.
  const std::u16string_view name = specBackTransformName(code);
  return name.empty() ? u"NONE" : name;
}

// Any code other than ML and ULS, an unknown one included, comes out as CLS.
std::string_view methodWord(int32_t method) {
  switch (method) {
    case kArimaxMethodMl:
      return "ML";
    case kArimaxMethodUls:
      return "ULS";
    default:
      return "CLS";
  }
}

void appendTransformation(SpecText& out, const SpecTransform& transform) {
  if (transform.code == kSpecTransformNone) return;
  out.raw("<Transformation transform=\"")
      .wide(specTransformName(transform.code))
      .raw("\" parameter=\"")
      .number("%g", transform.parameter)
      .raw("\" option=\"")
      .wide(optionWord(transform.option))
      .raw("\"/>\n");
}

// A null record means no differencing and gives no element, while a record with factorCount 0
// still gives an empty DelayDifference. The orders array must hold at least factorCount entries.
void appendDifferencing(SpecText& out, const SpecDifferencing* differencing) {
  if (differencing == nullptr) return;
  out.raw("<DelayDifference delay=\"")
      .integer(differencing->delay)
      .raw("\" numFactors=\"")
      .integer(differencing->factorCount)
      .raw("\">\n");
  for (int32_t k = 0; k < differencing->factorCount; ++k) {
    out.raw("<DifferenceOrder index=\"")
        .integer(k)
        .raw("\" value=\"")
        .integer(differencing->orders[k])
        .raw("\"/>\n");
  }
  out.raw("</DelayDifference>\n");
}

// The symbol of entry i, or empty.
std::u16string_view symbolOf(const ArimaxWriterInput& input, size_t i) {
  return i < input.symbols.size() ? input.symbols[i] : std::u16string_view{};
}

// The caller must have checked that inputs is not null and that i is below inputCount. Symbols and
// event flags are shifted by one because slot 0 belongs to the dependent series: input 0 reads
// symbols[1] and eventFlags[1].
void appendInput(SpecText& out, const ArimaxWriterInput& input, int32_t i) {
  const ArimaxInput& tf = input.model->inputs[i];
  out.raw("<TFSpec index=\"").integer(i).raw("\"");
  const std::u16string_view symbol = symbolOf(input, static_cast<size_t>(i) + 1);
  if (!symbol.empty()) {
    out.attribute("symbol", symbol);
    const size_t flag = static_cast<size_t>(i) + 1;
    // The flag is looked at only for an input with a symbol, so an input without one gets neither
    // attribute. The flags may be shorter than the input list; an input past their end counts as
    // no event.
    if (flag < input.eventFlags.size() && input.eventFlags[flag] == 1) out.raw(" type=\"EVENT\"");
  }
  // The test is needed because number() would write a missing constant as "." instead of leaving
  // the attribute out.
  if (!rtIsMissing(tf.numeratorConstant))
    out.raw(" numeratorPolyConstant=\"").number("%g", tf.numeratorConstant).raw("\"");
  out.raw(">\n");
  appendTransformation(out, tf.transform);
  appendDifferencing(out, tf.differencing);
  dgAppendFilter(out, tf.numerator, "NUMERATOR", tf.numeratorCount);
  dgAppendFilter(out, tf.denominator, "DENOMINATOR", tf.denominatorCount);
  out.raw("</TFSpec>\n");
}

}  // namespace

int32_t dgAppendFilter(SpecText& out, const ArimaxPolynomial* factors, std::string_view type,
                       int32_t count) {
  // Returns the running status, not 0, so a failure from an earlier append still reaches a caller
  // that checks here. A null array counts as no factors, whatever the count says.
  if (count <= 0 || factors == nullptr) return out.status();
  out.raw("<Filter numPolynomials=\"").integer(count).raw("\" type=\"").raw(type).raw("\">\n");
  for (int32_t i = 0; i < count; ++i) {
    const ArimaxPolynomial& factor = factors[i];
    out.raw("<Polynomial index=\"")
        .integer(i)
        .raw("\" type=\"SIMPLE\" numCoefficients=\"")
        .integer(factor.coefficientCount)
        .raw("\">\n");
    // Degrees and coefficients are parallel arrays of coefficientCount entries. A factor with lags
    // 1 and 12 gives two elements: index 0 with degree 1 and index 1 with degree 12.
    for (int32_t j = 0; j < factor.coefficientCount; ++j) {
      out.raw("<Coefficient index=\"")
          .integer(j)
          .raw("\" degree=\"")
          .integer(factor.degrees[j])
          .raw("\" coefficient=\"")
          .number("%g", factor.coefficients[j])
          .raw("\"/>\n");
    }
    out.raw("</Polynomial>\n");
  }
  out.raw("</Filter>\n");
  return out.status();
}

int32_t dgAppendPredefinedCurves(SpecText& out, uint32_t mask) {
  static constexpr std::string_view kCurves[] = {"LINEAR",     "QUADRATIC",   "CUBIC",
                                                 "LOGISTIC",   "LOGARITHMIC", "EXPONENTIAL",
                                                 "HYPERBOLIC", "POWERCURVE",  "SEASONAL"};
  // The position in kCurves is the bit number, so reordering the words changes what a mask means.
  // Mask 5 has bits 0 and 2 set and writes LINEAR and CUBIC; bits above 256 write nothing.
  for (size_t bit = 0; bit < std::size(kCurves); ++bit) {
    if ((mask & (1u << bit)) != 0) out.raw("<Predefined type=\"").raw(kCurves[bit]).raw("\"/>\n");
  }
  return out.status();
}

int32_t dgWriteArimaxSpec(HostPool* pool, const SpecWriterNames& names,
                          const ArimaxWriterInput& input, char16_t** text, int64_t* length) {
  // This runs before dgWriteStandalone, so the outputs must be cleared here, and no buffer has
  // been opened that would need releasing. The lambda below dereferences both pointers without a
  // further test.
  if (input.model == nullptr || input.model->series == nullptr) {
    *text = nullptr;
    *length = 0;
    return kDgWriterBadPiece;
  }
  return dgWriteStandalone(pool, text, length, [&](SpecText& out) {
    const ArimaxModel& model = *input.model;
    const ArimaxSeries& series = *model.series;
    // A label of blanks only is no label.
    std::u16string_view label = names.label;
    while (!label.empty() && label.back() == u' ') label.remove_suffix(1);
    out.raw("<ARIMAXSpec version=\"1.0\"").attribute("name", names.name);
    // Only trailing blanks were cut, so leading ones stay in the label. The name above has no such
    // test and is written even when empty.
    if (!label.empty()) out.attribute("label", label);
    out.attribute("systemLabel", names.systemLabel).raw(">\n");
    out.raw("<ExtendedDescription")
        .attribute("type", dgModelTypeName(names.modelType))
        .attribute("source", names.source)
        .raw("/>\n");

    out.raw("<ARIMAXTable constValue=\"")
        .number("%g", series.constValue)
        .raw("\" parmSet=\"")
        .integer(series.parmSet)
        .raw("\" noIntercept=\"")
        .integer(series.noIntercept)
        .raw("\"");
    if (!rtIsMissing(series.errorVariance))
      out.raw(" errorVariance=\"").number("%g", series.errorVariance).raw("\"");
    if (!rtIsMissing(series.mu)) out.raw(" mu=\"").number("%g", series.mu).raw("\"");
    out.raw(">\n");

    if (const ArimaxEstimation* e = input.estimation; e != nullptr) {
      // The three switches are reduced to 0 or 1 by the != 0 tests, so a stored 5 is written as 1.
      // In contrast, parmSet and noIntercept above go out as stored.
      out.raw("<EstimationOptions method=\"")
          .raw(methodWord(e->method))
          .raw("\" noest=\"")
          .integer(e->noEst != 0)
          .raw("\" converge=\"")
          .number("%g", e->converge)
          .raw("\" delta=\"")
          .number("%g", e->delta)
          .raw("\" gridval=\"")
          .number("%g", e->gridVal)
          .raw("\" maxiter=\"")
          .integer(e->maxIter)
          .raw("\" nols=\"")
          .integer(e->noLs != 0)
          .raw("\" nostable=\"")
          .integer(e->noStable != 0)
          .raw("\" singular=\"")
          .number("%g", e->singular)
          .raw("\"/>\n");
    }
    // The test guards symbols[0], which does not exist in an empty span.
    if (!input.symbols.empty())
      out.raw("<DependentInfo").attribute("symbol", input.symbols[0]).raw("/>\n");
    appendTransformation(out, series.transform);
    appendDifferencing(out, series.differencing);
    dgAppendFilter(out, series.ar, "AR", series.arCount);
    dgAppendFilter(out, series.ma, "MA", series.maCount);

    // Count and array are tested together, because appendInput indexes the array directly.
    if (model.inputCount > 0 && model.inputs != nullptr) {
      out.raw("<TransferFunction number=\"").integer(model.inputCount).raw("\">\n");
      for (int32_t i = 0; i < model.inputCount; ++i) appendInput(out, input, i);
      out.raw("</TransferFunction>\n");
    }
    dgAppendPredefinedCurves(out, input.curveMask);
    out.raw("</ARIMAXTable>\n</ARIMAXSpec>\n");
    // The first failure of any append above arrives here; a nonzero value makes dgWriteStandalone
    // release the buffer and return that status.
    return out.status();
  });
}
