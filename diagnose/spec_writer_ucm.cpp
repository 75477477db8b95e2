/*
 * Turns an unobserved components model into XML text. dgWriteUcmSpec hands dgWriteStandalone a
 * lambda that appends the document from top to bottom: header, description, tolerances, dependent,
 * components, inputs and predefined curves. The helpers append to the one shared SpecText and
 * return nothing, so a failure shows only in the status read once at the end. The call order is
 * the element order of the document. Symbols, kinds and transforms hold the dependent at index 0,
 * while the differencing records begin with the first regressor.
 */
#include "diagnose/spec_writer_ucm.h"

#include "diagnose/spec_writer_arimax.h"
#include "runtime/missing.h"

namespace {

// ` name="%g"` when the value is not missing.
void optionalNumber(SpecText& out, std::string_view name, double value) {
  if (!rtIsMissing(value)) out.raw(" ").raw(name).raw("=\"").number("%g", value).raw("\"");
}

// Writes the attribute whatever the value, zero included. Besides 0/1 flags it serves lengths,
// counts, indexes and degrees, so the value must not be narrowed to a bool.
void flag(SpecText& out, std::string_view name, int32_t value) {
  out.raw(" ").raw(name).raw("=\"").integer(value).raw("\"");
}

void appendTransformation(SpecText& out, const SpecTransform& transform) {
  // Without a transform no child element is written, and the enclosing Dependent or Input stays
  // empty.
  if (transform.code == kSpecTransformNone) return;
  out.raw("<Transformation transform=\"")
      .wide(dgTransformName(transform.code))
      .raw("\" parameter=\"")
      .number("%g", transform.parameter)
      .raw("\" option=\"")
      .wide(dgTransformOptionName(transform.option))
      .raw("\"/>\n");
}

void appendVarianceElement(SpecText& out, std::string_view element, double variance,
                           int32_t fixed) {
  // A free variance with no starting value yields only the flag: Level with a missing variance
  // becomes <Level fixedVariance="0"/>.
  out.raw("<").raw(element);
  optionalNumber(out, "initialVariance", variance);
  flag(out, "fixedVariance", fixed);
  out.raw("/>\n");
}

void appendComponents(SpecText& out, const UcmComponents& c) {
  // Level and slope share one Trend element, opened when either is present, so an empty Trend is
  // not written.
  if (c.levelPresent || c.slopePresent) {
    out.raw("<Trend>\n");
    if (c.levelPresent) appendVarianceElement(out, "Level", c.levelVariance, c.levelFixed);
    if (c.slopePresent) appendVarianceElement(out, "Slope", c.slopeVariance, c.slopeFixed);
    out.raw("</Trend>\n");
  }
  if (c.irregularPresent)
    appendVarianceElement(out, "Irregular", c.irregularVariance, c.irregularFixed);
  if (c.autoregPresent) {
    out.raw("<Autoregression");
    optionalNumber(out, "initialVariance", c.autoregVariance);
    optionalNumber(out, "dampingFactor", c.autoregDamping);
    flag(out, "fixedDampFactor", c.autoregFixedDamping);
    flag(out, "fixedVariance", c.autoregFixedVariance);
    out.raw("/>\n");
  }
  // Two nested levels: one Filter per factor, one FilterTerm per term in it. A single factor with
  // one term of degree 1 and a missing coefficient gives <FilterTerm index="0" degree="1"/>, the
  // coefficient being left out by optionalNumber.
  if (c.lagsPresent) {
    out.raw("<DependentLags");
    flag(out, "numFactors", c.lagFactorCount);
    flag(out, "fixedCoefficients", c.lagsFixed);
    out.raw(">\n");
    for (int32_t i = 0; i < c.lagFactorCount; ++i) {
      const UcmLagFactor& factor = c.lagFactors[i];
      out.raw("<Filter");
      flag(out, "index", i);
      flag(out, "df", factor.termCount);
      out.raw(">\n");
      for (int32_t j = 0; j < factor.termCount; ++j) {
        out.raw("<FilterTerm");
        flag(out, "index", j);
        optionalNumber(out, "coefficient", factor.coefficients[j]);
        flag(out, "degree", factor.degrees[j]);
        out.raw("/>\n");
      }
      out.raw("</Filter>\n");
    }
    out.raw("</DependentLags>\n");
  }
  // Seasons have no wrapper element. The array is read only below seasonCount, so with a count of
  // 0 the pointer is not touched; block seasons work the same way.
  for (int32_t i = 0; i < c.seasonCount; ++i) {
    const UcmSeason& season = c.seasons[i];
    out.raw("<Season");
    flag(out, "length", season.length);
    out.raw(season.nonDummy ? " type=\"TRIG\"" : " type=\"DUMMY\"");
    optionalNumber(out, "initialVariance", season.variance);
    flag(out, "fixedVariance", season.fixed);
    out.raw("/>\n");
  }
  for (int32_t i = 0; i < c.blockSeasonCount; ++i) {
    const UcmBlockSeason& season = c.blockSeasons[i];
    out.raw("<BlockSeason");
    flag(out, "length", season.length);
    out.raw(season.nonDummy ? " type=\"TRIG\"" : " type=\"DUMMY\"");
    flag(out, "blocksize", season.blockSize);
    flag(out, "offset", season.offset);
    optionalNumber(out, "initialVariance", season.variance);
    flag(out, "fixedVariance", season.fixed);
    out.raw("/>\n");
  }
  // Cycles, unlike seasons, sit in a wrapper that states their number, so it is skipped when there
  // are none.
  if (c.cycleCount > 0) {
    out.raw("<Cycle nCycles=\"").integer(c.cycleCount).raw("\">\n");
    for (int32_t i = 0; i < c.cycleCount; ++i) {
      const UcmCycle& cycle = c.cycles[i];
      // Period, damping factor and variance are written for each term without the missing check of
      // optionalNumber, so a CycleTerm has the same attributes every time.
      out.raw("<CycleTerm index=\"")
          .integer(i)
          .raw("\" period=\"")
          .number("%g", cycle.period)
          .raw("\" dampingFactor=\"")
          .number("%g", cycle.damping)
          .raw("\" initialVariance=\"")
          .number("%g", cycle.variance)
          .raw("\"");
      flag(out, "fixedPeriod", cycle.fixedPeriod);
      flag(out, "fixedDampFactor", cycle.fixedDamping);
      flag(out, "fixedVariance", cycle.fixedVariance);
      out.raw("/>\n");
    }
    out.raw("</Cycle>\n");
  }
}

void appendInput(SpecText& out, const UcmWriterInput& input, int32_t j) {
  const UcmModel& model = *input.model;
  // Position of regressor j in the arrays that start with the dependent. For j = 0 the code reads
  // symbols[1], kinds[1] and transforms[1], but differencing[0].
  const auto entry = static_cast<size_t>(j) + 1;
  out.raw("<Input");
  // Without symbols neither the symbol nor the event mark is written. A list that is too short for
  // this regressor passes an empty text instead of reading past its end.
  if (!input.symbols.empty()) {
    out.attribute("symbol", entry < input.symbols.size() ? input.symbols[entry] : u"");
    if (entry < input.kinds.size() && input.kinds[entry] == 1) out.raw(" type=\"EVENT\"");
  }
  out.raw(">\n");
  if (static_cast<int32_t>(entry) < model.transformCount && model.transforms != nullptr)
    appendTransformation(out, model.transforms[entry]);
  if (j < model.differencingCount && model.differencing != nullptr) {
    const SpecDifferencing& d = model.differencing[j];
    // A delay alone is enough for the element: delay 2 with no factors gives a DelayDifference
    // without DifferenceOrder children, and the orders pointer, which may then be null, is not
    // read. With neither delay nor factors the element is left out.
    if (d.delay != 0 || d.factorCount != 0) {
      out.raw("<DelayDifference type=\"SIMPLE\"");
      flag(out, "delay", d.delay);
      flag(out, "numFactors", d.factorCount);
      out.raw(">\n");
      // Lags 1 and 12 become index 0 with value 1 and index 1 with value 12.
      for (int32_t i = 0; i < d.factorCount; ++i) {
        out.raw("<DifferenceOrder index=\"")
            .integer(i)
            .raw("\" value=\"")
            .integer(d.orders[i])
            .raw("\"/>\n");
      }
      out.raw("</DelayDifference>\n");
    }
  }
  out.raw("</Input>\n");
}

}  // namespace

int32_t dgWriteUcmSpec(HostPool* pool, const SpecWriterNames& names, const UcmWriterInput& input,
                       char16_t** text, int64_t* length) {
  // The lambda below dereferences both pointers unchecked, so this test must come first. As the
  // status is 0 here too, a caller has to look at *text to tell whether there is a document.
  if (input.model == nullptr || input.model->components == nullptr) {
    *text = nullptr;
    *length = 0;
    return 0;
  }
  return dgWriteStandalone(pool, text, length, [&](SpecText& out) {
    const UcmModel& model = *input.model;
    const UcmComponents& c = *model.components;
    // Trailing blanks are cut from the view only; names.label keeps its text. A label made of
    // blanks ends up empty, and its attribute is then omitted.
    std::u16string_view label = names.label;
    while (!label.empty() && label.back() == u' ') label.remove_suffix(1);
    out.raw("<UCMSpec version=\"1.0\"").attribute("name", names.name);
    if (!label.empty()) out.attribute("label", label);
    out.attribute("systemLabel", names.systemLabel).raw(">\n");
    out.raw("<ExtendedDescription")
        .attribute("type", dgModelTypeName(names.modelType))
        .attribute("source", names.source)
        .raw("/>\n");
    out.raw("<UCMSpecTable numIndependent=\"").integer(c.numIndependent).raw("\">\n");
    const auto positive = [](double v) { return !rtIsMissing(v) && v > 0; };
    // One positive tolerance is enough to write both attributes. When both are missing, as in a
    // candidate model of the diagnosis, the element is absent.
    if (positive(c.dtolEstimate) || positive(c.dtolForecast)) {
      out.raw("<Tolerance dtolEstimate=\"")
          .number("%g", c.dtolEstimate)
          .raw("\" dtolForecast=\"")
          .number("%g", c.dtolForecast)
          .raw("\"/>\n");
    }
    out.raw("<Dependent");
    if (!input.symbols.empty()) out.attribute("symbol", input.symbols[0]);
    out.raw(">\n");
    if (model.transformCount > 0 && model.transforms != nullptr)
      appendTransformation(out, model.transforms[0]);
    out.raw("</Dependent>\n");
    appendComponents(out, c);
    // The loop runs to the same count that the numIndependent attribute announced, so the two
    // agree.
    for (int32_t j = 0; j < c.numIndependent; ++j) appendInput(out, input, j);
    dgAppendPredefinedCurves(out, input.curveMask);
    out.raw("</UCMSpecTable>\n</UCMSpec>\n");
    return out.status();
  });
}
