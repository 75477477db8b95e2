// Model and transform texts of the proposals' labels.
#include "diagnose/family_labels.h"

namespace {

// Codes become display text by direct indexing into two constant tables, and the label function
// joins both lookups into a string of its own.
constexpr std::u16string_view kModelTexts[] = {
    u"",
    u"Simple Exponential Smoothing",
    u"Linear (Holt) Exponential Smoothing",
    u"Damped Trend Exponential Smoothing",
    u"Double (Brown) Exponential Smoothing",
    u"Seasonal Exponential Smoothing",
    u"Additive Winters Method",
    u"Multiplicative Winters Method",
    u"Best Exponential Smoothing",
    u"Best Nonseasonal Exponential Smoothing",
    u"Best Seasonal Exponential Smoothing",
    u"Multiplicative Seasonal Exponential Smoothing",
};
constexpr std::u16string_view kTransformTexts[] = {u"", u"Log", u"Square Root", u"Logistic",
                                                   u"Box-Cox"};

}  // namespace

std::u16string_view dgModelText(int32_t modelCode) {
  // The bound follows the table, so with 12 entries codes 1 to 11 pass; 0, negatives and 12 upward
  // give an empty view.
  if (modelCode < 1 || modelCode >= static_cast<int32_t>(std::size(kModelTexts))) return {};
  return kModelTexts[modelCode];
}

std::u16string_view dgTransformText(int32_t transformCode) {
  // This bound is a literal and must change together with kTransformTexts.
  if (transformCode < 1 || transformCode > 4) return {};
  return kTransformTexts[transformCode];
}

std::u16string dgModelLabel(int32_t modelCode, int32_t transformCode) {
  std::u16string label(dgTransformText(transformCode));
  // Codes 1 and 1 give "Log Simple Exponential Smoothing"; transform code 0 adds no leading blank.
  if (!label.empty()) label += u' ';
  label += dgModelText(modelCode);
  if (label.size() > 256) label.resize(256);
  return label;
}
