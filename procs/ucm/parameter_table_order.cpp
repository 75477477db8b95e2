// Each table's order as a stage per kind of row: rows of one stage follow their component,
// regressor or input (instance), then their kind, then the catalogue's own order (the
// coefficients of one kind in index order).
#include "procs/ucm/parameter_table_order.h"

#include <algorithm>
#include <tuple>

namespace ucm {
namespace {

using G = UcpParameterGroup;

// Positions from stageIn start at 0, so -1 cannot be mistaken for a stage.
constexpr int32_t kNotListed = -1;

// Kinds whose rows must stay together per component share the stage of one of them. Any other kind
// is its own stage, so the order of the estimates follows the numeric values of UcpParameterGroup:
// renumbering that enum reorders this table, while the other tables follow the arrays below.
int32_t estimatesStage(G g) {
  switch (g) {
    case G::kCycleDamping:
    case G::kCyclePeriod:
    case G::kCycleVariance:
      return static_cast<int32_t>(G::kCycleDamping);
    case G::kRandomGroupVariance:
    case G::kGroupMemberCoefficient:
      return static_cast<int32_t>(G::kRandomGroupVariance);
    case G::kSplineCoefficient:
    case G::kSplineVariance:
      return static_cast<int32_t>(G::kSplineCoefficient);
    case G::kInputNumerator:
    case G::kInputDenominator:
    case G::kInputSeasonalDenominator:
      return static_cast<int32_t>(G::kInputNumerator);
    default:
      return static_cast<int32_t>(g);
  }
}

// The stages of the fixed values and of the start values, in table order (unused places of a
// stage hold 0, which is no kind of row).
constexpr G kFixedOrder[][3] = {
    {G::kIrregularVariance},
    {G::kIrregularMa},
    {G::kIrregularSeasonalMa},
    {G::kIrregularAr},
    {G::kIrregularSeasonalAr},
    {G::kLevelVariance},
    {G::kSlopeVariance},
    {G::kSeasonVariance},
    {G::kBlockSeasonVariance},
    {G::kAutoregDamping},
    {G::kAutoregVariance},
    {G::kSplineSeasonVariance},
    {G::kRandomGroupVariance},
    {G::kSplineVariance},
    {G::kCycleDamping, G::kCyclePeriod, G::kCycleVariance},
    {G::kInputDenominator, G::kInputSeasonalDenominator},
    {G::kDependentLag},
};
// A kind absent from this array gets no start-value row even when it is estimated: kInputNumerator
// is one, though the estimates list it.
constexpr G kInitialOrder[][3] = {
    {G::kIrregularVariance},
    {G::kIrregularMa},
    {G::kIrregularSeasonalMa},
    {G::kIrregularAr},
    {G::kIrregularSeasonalAr},
    {G::kLevelVariance},
    {G::kSlopeVariance},
    {G::kSeasonVariance},
    {G::kBlockSeasonVariance},
    {G::kSplineSeasonVariance},
    {G::kRandomGroupVariance},
    {G::kSplineVariance},
    {G::kAutoregDamping},
    {G::kAutoregVariance},
    {G::kCycleDamping, G::kCyclePeriod, G::kCycleVariance},
    {G::kDependentLag},
    {G::kInputDenominator, G::kInputSeasonalDenominator},
};

// Unlike the two arrays above, this one also places the coefficients of regressors, group members,
// splines and input numerators. A kind left out here would vanish from OUTEST= without a message,
// because stageIn then returns kNotListed.
constexpr G kOutestOrder[][3] = {
    {G::kRegressionCoefficient},
    {G::kRandomGroupVariance, G::kGroupMemberCoefficient},
    {G::kSplineCoefficient, G::kSplineVariance},
    {G::kIrregularVariance},
    {G::kIrregularMa},
    {G::kIrregularSeasonalMa},
    {G::kIrregularAr},
    {G::kIrregularSeasonalAr},
    {G::kLevelVariance},
    {G::kSlopeVariance},
    {G::kAutoregDamping},
    {G::kAutoregVariance},
    {G::kSeasonVariance},
    {G::kCycleDamping, G::kCyclePeriod, G::kCycleVariance},
    {G::kDependentLag},
    {G::kBlockSeasonVariance},
    {G::kSplineSeasonVariance},
    {G::kInputNumerator, G::kInputDenominator, G::kInputSeasonalDenominator},
};

// N is deduced from the array, so stages can be added or moved without a count to maintain.
template <size_t N>
int32_t stageIn(const G (&order)[N][3], G g) {
  for (size_t s = 0; s < N; ++s)
    for (G member : order[s])
      if (member == g) return static_cast<int32_t>(s);
  return kNotListed;
}

// The estimated flag splits the catalogue: a parameter can be a row of the estimates or of the
// fixed values, not of both. The start values take the estimated ones whose kind has a place in
// kInitialOrder.
int32_t stageOf(UcpParameterTable table, const UcpParameterOut& p) {
  switch (table) {
    case UcpParameterTable::kEstimates:
      return p.estimated ? estimatesStage(p.group) : kNotListed;
    case UcpParameterTable::kFixed:
      return p.estimated ? kNotListed : stageIn(kFixedOrder, p.group);
    case UcpParameterTable::kInitial:
      return p.estimated ? stageIn(kInitialOrder, p.group) : kNotListed;
    case UcpParameterTable::kOutest:
      return stageIn(kOutestOrder, p.group);
  }
  return kNotListed;
}

}  // namespace

std::vector<size_t> ucpParameterTableRows(const std::vector<UcpParameterOut>& parameters,
                                          UcpParameterTable table) {
  std::vector<size_t> rows;
  // Rows without a stage are dropped before the sort, so the key never holds kNotListed.
  for (size_t i = 0; i < parameters.size(); ++i)
    if (stageOf(table, parameters[i]) != kNotListed) rows.push_back(i);
  // The instance is compared before the kind, which keeps each component's rows together. Two
  // cycles give damping, period and variance of instance 0, then those of instance 1, as long as
  // the enum numbers the three kinds in that order.
  auto key = [&](size_t i) {
    const UcpParameterOut& p = parameters[i];
    return std::make_tuple(stageOf(table, p), p.instance, static_cast<int32_t>(p.group));
  };
  // Coefficients of one kind and instance have equal keys, so only a stable sort keeps them in
  // catalogue order.
  std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  return rows;
}

}  // namespace ucm
