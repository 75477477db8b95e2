// The display labels of the model's components and parameters, taken from the procedure's
// catalogue once per run: a component that occurs once has its plain label, several of one
// kind are numbered.
#include <algorithm>
#include <cstring>
#include <string>

#include "procs/ucm/ucm_context.h"

namespace ucm {
namespace {

// Catalogue numbers of the labels.
enum : int32_t {
  kIrregularLabel = 3,
  kLevelLabel = 4,
  kSlopeLabel = 5,
  kSeasonNumbered = 6,
  kCycleNumbered = 7,
  kVarianceLabel = 9,
  kDampingLabel = 10,
  kPeriodLabel = 11,
  kFrequencyLabel = 12,
  kAutoregLabel = 23,
  kDepLagLabel = 24,
  kSeasonLabel = 26,
  kCycleLabel = 27,
  kBlockSeasonNumbered = 28,
  kBlockSeasonLabel = 29,
  kCoefficientLabel = 30,
  kSplineSeasonNumbered = 31,
  kSplineSeasonLabel = 32,
  kSplineNumbered = 33,
  kAdditiveOutlierLabel = 5313,
};

// The parameter labels are fetched without an index, so they read the same for every component of
// a kind; only the component label carries a number. An empty list still adds an entry, with just
// the component.
void add(UcpComponentLabels& labels, const UcpLabel& component,
         std::initializer_list<int32_t> parameters) {
  UcpComponentLabels::Entry entry{component, {}};
  for (int32_t number : parameters) entry.parameters.push_back(ucpLabel(number));
  labels.entries.push_back(std::move(entry));
}

// The components of one kind: the plain label for one, numbered labels for several.
void addKind(UcpComponentLabels& labels, size_t count, int32_t single, int32_t numbered,
             std::initializer_list<int32_t> parameters) {
  // A count of zero adds nothing. Numbering starts at 1 because ucpLabel takes an index of 0 as
  // "no number": three cycles give indexes 1, 2 and 3, each with its own set of parameter labels.
  for (size_t i = 0; i < count; ++i)
    add(labels, count == 1 ? ucpLabel(single) : ucpLabel(numbered, static_cast<int32_t>(i + 1)),
        parameters);
}

}  // namespace

// The text field has a fixed size, is padded with blanks and has no terminator, so readers must go
// by length. A five-character message gives length 5 and blanks after it.
UcpLabel ucpLabel(int32_t number, int32_t index) {
  UcpLabel label{};
  std::memset(label.text, ' ', sizeof label.text);
  const std::string text =
      ucpMessageText(number, index > 0 ? std::vector<std::string>{std::to_string(index)}
                                       : std::vector<std::string>{});
  // A message longer than the field is cut here; without the limit the copy would run past the
  // label.
  const size_t n = std::min(text.size(), sizeof label.text);
  std::memcpy(label.text, text.data(), n);
  label.length = static_cast<int16_t>(n);
  return label;
}

std::string ucpLabelText(int32_t number, int32_t index) {
  const UcpLabel label = ucpLabel(number, index);
  return std::string(label.text, static_cast<size_t>(label.length));
}

void ucpPrepareComponentLabels(UcpContext& context) {
  UcpComponentLabels labels;
  // Zero length marks an entry without a component name: it adds parameter labels but cannot widen
  // the component column.
  const UcpLabel none{};
  // One entry serves all regressors, however many there are.
  if (context.regressorCount > 0 || !context.randomRegs.empty())
    add(labels, none, {kCoefficientLabel});
  if (context.irregular.present) add(labels, ucpLabel(kIrregularLabel), {kVarianceLabel});
  if (context.level.present) add(labels, ucpLabel(kLevelLabel), {kVarianceLabel});
  if (context.slope.present) add(labels, ucpLabel(kSlopeLabel), {kVarianceLabel});
  if (context.autoreg.present)
    add(labels, ucpLabel(kAutoregLabel), {kDampingLabel, kVarianceLabel});
  if (context.depLag.present) add(labels, ucpLabel(kDepLagLabel), {});
  addKind(labels, context.cycles.size(), kCycleLabel, kCycleNumbered,
          {kDampingLabel, kPeriodLabel, kFrequencyLabel, kVarianceLabel});
  addKind(labels, context.seasons.size(), kSeasonLabel, kSeasonNumbered, {kVarianceLabel});
  addKind(labels, context.blockSeasons.size(), kBlockSeasonLabel, kBlockSeasonNumbered,
          {kVarianceLabel});
  addKind(labels, context.splineSeasons.size(), kSplineSeasonLabel, kSplineSeasonNumbered,
          {kVarianceLabel});
  // Unlike the kinds above, spline regressors share one nameless entry, and the number goes on the
  // parameter label, even when there is only one.
  if (!context.splineRegs.empty()) {
    UcpComponentLabels::Entry entry{none, {}};
    for (size_t i = 0; i < context.splineRegs.size(); ++i)
      entry.parameters.push_back(ucpLabel(kSplineNumbered, static_cast<int32_t>(i + 1)));
    labels.entries.push_back(std::move(entry));
  }
  // The outlier summary names an additive outlier with this label: its width counts too.
  if (!context.noAdditiveOutlierLabel) add(labels, none, {kAdditiveOutlierLabel});
  // Lengths leave out the blank padding, so the widths follow the real text. This must come after
  // the last entry is added, or a later label would not count.
  for (const auto& entry : labels.entries) {
    labels.widestComponent = std::max(labels.widestComponent, entry.component.length);
    for (const UcpLabel& parameter : entry.parameters)
      labels.widestParameter = std::max(labels.widestParameter, parameter.length);
  }
  // The finished set replaces the old one whole, so entries do not pile up if this is called
  // again.
  context.labels = std::move(labels);
}

}  // namespace ucm
