/*
 * Writes smoothing models and intermittent-demand models as XML, the second kind by nesting
 * documents of the first. One append function produces a whole ESMSpec into a SpecText it is
 * given, so it serves both the standalone writer and the components inside an IDMSpec. The
 * standalone writers leave opening, handing over and releasing the buffer to dgWriteStandalone.
 * Model codes become keywords through small lookups that fall back to a fixed word, so an unknown
 * code does not stop the writing.
 */
#include "diagnose/spec_writer_esm.h"

#include "runtime/missing.h"

namespace {

// The code is the position in the table: 6 gives ADDWINTERS, 7 gives WINTERS. The unsigned cast
// lets one comparison reject both ends, since -1 becomes 4294967295 and falls through to UNKNOWN.
std::u16string_view esmModelName(int32_t code) {
  static constexpr std::u16string_view kNames[] = {
      u"NONE",       u"SIMPLE",  u"LINEAR", u"DAMPTREND", u"DOUBLE", u"SEASONAL",
      u"ADDWINTERS", u"WINTERS", u"BEST",   u"BESTN",     u"BESTS",  u"MULTSEASONAL"};
  const auto index = static_cast<uint32_t>(code);
  return index < std::size(kNames) ? kNames[index] : u"UNKNOWN";
}

std::u16string_view idmMethodName(int32_t code) {
  switch (code) {
    case kIdmSpecModelNone:
      return u"NONE";
    case kIdmSpecModelCroston:
      return u"CROSTON";
    case kIdmSpecModelAdem:
      return u"ADEM";
    case kIdmSpecModelBest:
      return u"BEST";
    default:
      return u"UNKNOWN";
  }
}

std::u16string_view statisticName(int32_t code) {
  const char16_t* name = nullptr;
  const int32_t length = dgStatisticName(code, &name);
  // The sign must be tested before the view is built: for an unknown code the name is null and the
  // length is -1, which would turn into a huge size.
  return length < 0 ? std::u16string_view(u"UNKNOWN") : std::u16string_view(name, length);
}

// Any code but PREDICT reads as ALL, so the caller has to filter out the no-bounds code first, as
// dgAppendEsmSpec does.
std::u16string_view boundsName(int32_t code) {
  return code == kEsmSpecBoundsPredict ? u"PREDICT" : u"ALL";
}

void extendedDescription(SpecText& out, const SpecWriterNames& names) {
  out.raw("<ExtendedDescription")
      .attribute("type", dgModelTypeName(names.modelType))
      .attribute("source", names.source)
      .raw("/>\n");
}

}  // namespace

int32_t dgAppendEsmSpec(SpecText& out, const SpecWriterNames& names, const EsmModel& model,
                        std::u16string_view component) {
  out.raw("<ESMSpec version=\"1.0\">\n");
  extendedDescription(out, names);
  out.raw("<ESMSpecTable")
      .attribute("component", component)
      .attribute("modelCode", esmModelName(model.modelCode))
      .attribute("selectionCode", statisticName(model.selectionCode))
      .raw(" noEstimate=\"")
      .integer(model.noEstimate)
      .raw("\" stability=\"")
      .integer(model.stability)
      .raw("\"");
  // Optional numbers are left out when missing; without the test, number() would write them as
  // ".".
  if (!rtIsMissing(model.variance)) out.raw(" variance=\"").number("%f", model.variance).raw("\"");
  // Name and label are empty for the components nested in an IDMSpec, so those tables carry
  // neither attribute.
  if (!names.name.empty()) out.attribute("name", names.name);
  if (!names.label.empty()) out.attribute("label", names.label);
  out.attribute("systemLabel", names.systemLabel).raw(">\n");

  static constexpr const char* kComponents[] = {"LEVEL", "TREND", "SEASON", "DAMPING"};
  // The words are matched to model.parameters by position, so kEsmSpecParameterCount must not
  // exceed the four words and both orders must agree.
  for (int32_t k = 0; k < kEsmSpecParameterCount; ++k) {
    const EsmParameter& parameter = model.parameters[k];
    out.raw("<ESMParameter component=\"")
        .raw(kComponents[k])
        .raw("\" lower=\"")
        .number("%g", parameter.lower)
        .raw("\" upper=\"")
        .number("%g", parameter.upper)
        .raw("\" noEstimate=\"")
        .integer(parameter.noEstimate)
        .raw("\"");
    if (!rtIsMissing(parameter.value))
      out.raw(" parameter=\"").number("%g", parameter.value).raw("\"");
    out.raw("/>\n");
  }
  // This element is written even for no transform, unlike in the ARIMAX writer, and a missing
  // parameter appears as ".".
  out.raw("<ESMTransform code=\"")
      .wide(dgTransformName(model.transformCode))
      .raw("\" parameter=\"")
      .number("%f", model.transformParameter)
      .raw("\" option=\"")
      .wide(dgTransformOptionName(model.backTransform))
      .raw("\"/>\n");
  if (model.boundsCode != kEsmSpecBoundsNone) {
    out.raw("<ESMForecastBounds code=\"")
        .wide(boundsName(model.boundsCode))
        .raw("\" lower=\"")
        .number("%f", model.boundsLower)
        .raw("\" upper=\"")
        .number("%f", model.boundsUpper)
        .raw("\"/>");
  }
  out.raw("</ESMSpecTable>\n</ESMSpec>\n");
  return out.status();
}

int32_t dgWriteEsmSpec(HostPool* pool, const SpecWriterNames& names, const EsmModel& model,
                       std::u16string_view component, char16_t** text, int64_t* length) {
  return dgWriteStandalone(pool, text, length, [&](SpecText& out) {
    return dgAppendEsmSpec(out, names, model, component);
  });
}

// The head goes into the buffer before it is known whether any component exists. That is harmless,
// because a nonzero status from the lambda discards the whole buffer.
int32_t dgWriteIdmSpec(HostPool* pool, const SpecWriterNames& names, const IdmModel& model,
                       double base, char16_t** text, int64_t* length) {
  return dgWriteStandalone(pool, text, length, [&](SpecText& out) {
    out.raw("<IDMSpec version=\"1.0\"");
    if (!names.name.empty()) out.attribute("name", names.name);
    if (!names.label.empty()) out.attribute("label", names.label);
    out.attribute("systemLabel", names.systemLabel).raw(" >\n");
    extendedDescription(out, names);
    out.raw("<IDMSpecTable")
        .attribute("modelCode", idmMethodName(model.modelCode))
        .attribute("selectionCode", statisticName(model.selectionCode))
        .raw(" noEstimate=\"")
        .integer(model.noEstimate)
        .raw("\" specified=\"")
        .integer(model.specified)
        .raw("\" base=\"")
        .number("%f", base)
        .raw("\">\n");
    // The components carry type ESM, source IDM, no name and the document's system label.
    SpecWriterNames nested{4, u"IDM", {}, {}, names.systemLabel};
    bool written = false;
    // Code 0 (NONE) counts as present; only negative codes mean absent. With interval code 1 and
    // size code -1 neither is written, and the document then depends on the ADEM component alone.
    if (model.interval.modelCode >= 0 && model.size.modelCode >= 0) {
      // The returned status can be dropped here: out keeps the first failure, later appends do
      // nothing, and out.status() reports it at the end.
      dgAppendEsmSpec(out, nested, model.interval, u"INTERVAL");
      dgAppendEsmSpec(out, nested, model.size, u"SIZE");
      written = true;
    }
    if (model.adem.modelCode >= 0) {
      dgAppendEsmSpec(out, nested, model.adem, u"ADEM");
      written = true;
    }
    // The cast gives this return the same type as out.status(); a lambda without a declared return
    // type needs all its returns to agree.
    if (!written) return static_cast<int32_t>(kDgWriterNoComponent);
    out.raw("</IDMSpecTable>\n</IDMSpec>\n");
    return out.status();
  });
}
