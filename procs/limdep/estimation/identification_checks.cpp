// Identification checks of a group's responses before its fit: all observations at one censoring
// limit, and an exact least-squares fit of a continuous response; a selected outcome is checked
// over the observations its SELECT condition selects.
#include "procs/limdep/estimation/identification_checks.h"

#include <cmath>
#include <cstring>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/name_table.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/groups/group_read.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/statements/restrict_items.h"

namespace limdep {
namespace {

// Residuals this small next to the response's root mean square are rounding: about 4500 units in
// the last place of the values.
constexpr double kExactFitRatio = 1e-12;

struct RowView {
  const ObservationRowLayout& layout;
  const double* row;
  double weight() const {
    const double f = layout.hasFrequency ? row[layout.frequencyOffset / 8] : 1.0;
    const double w = layout.hasWeight ? row[layout.weightOffset / 8] : 1.0;
    return f * w;
  }
  int32_t code(size_t r) const {
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(row) + layout.levelsOffset + 4 * r,
                sizeof value);
    return value;
  }
  double value(size_t r) const {
    const int32_t index = layout.valueIndex[r];
    return index >= 0 ? row[layout.valuesOffset / 8 + index] : std::nan("");
  }
};

// The rows of a response's likelihood terms with a positive weight: every kept row, or in a
// sample-selection model only those that SELECT record `record` selects (-1: every row).
template <typename Visit>
void forEachRow(const GroupReading& reading, int32_t record, Visit visit) {
  const ObservationRowLayout& layout = reading.layout;
  const auto doubles = static_cast<size_t>(layout.rowSize / 8);
  if (doubles == 0) return;
  size_t index = 0;
  for (size_t at = 0; at + doubles <= reading.rows.size(); at += doubles, ++index) {
    if (record >= 0 &&
        (index >= reading.selectedRecords.size() || reading.selectedRecords[index] != record))
      continue;
    const RowView view{layout, reading.rows.data() + at};
    if (view.weight() > 0) visit(view);
  }
}

// The index of the SELECT record whose outcome is `response`, -1 when it is none's.
int32_t selectingRecord(const ModelSetup& setup, const ResponseRecord& response) {
  for (size_t k = 0; k < setup.selectRecords.size(); ++k)
    if (setup.selectRecords[k]->response == &response) return static_cast<int32_t>(k);
  return -1;
}

// The censoring codes of the kept rows: -2 at the lower limit, -1 at the upper, 0 neither.
struct CensoringCounts {
  int64_t lower = 0, upper = 0, inside = 0;
};

CensoringCounts censoringCounts(const GroupReading& reading, int32_t record, size_t r) {
  CensoringCounts counts;
  forEachRow(reading, record, [&](const RowView& view) {
    const int32_t code = view.code(r);
    (code == -2 ? counts.lower : code == -1 ? counts.upper : counts.inside) += 1;
  });
  return counts;
}

// Whether the least-squares start of the equation leaves residuals that are 0 to rounding: the
// weighted root mean square of y - x'b against that of y (both 0 for a response that is 0). An
// outcome that no row of the group selects is out of the group's model, not fitted exactly.
bool fitsExactly(const GroupReading& reading, int32_t record, const EquationRecord& equation,
                 size_t r) {
  double residuals = 0, squares = 0;
  bool formed = true, rows = false;
  forEachRow(reading, record, [&](const RowView& view) {
    rows = true;
    const double y = view.value(r);
    double fitted = 0;
    for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
      const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
      if (p->state != 0 || p->designColumn < 0) continue;
      fitted += p->value * view.row[p->designColumn];
    }
    if (!std::isfinite(y) || !std::isfinite(fitted)) formed = false;
    const double w = view.weight();
    residuals += w * (y - fitted) * (y - fitted);
    squares += w * y * y;
  });
  return rows && formed && ldvResidualsVanish(residuals, squares);
}

std::string responseName(const ResponseRecord& response) {
  return std::string(response.variable->name, static_cast<size_t>(response.variable->nameLength));
}

}  // namespace

bool ldvResidualsVanish(double residualSquares, double responseSquares) {
  return std::sqrt(residualSquares) <= kExactFitRatio * std::sqrt(responseSquares);
}

int32_t ldvCheckGroupIdentified(ProcedureContext& context, const ModelSetup& setup,
                                const GroupReading& reading) {
  const RestrictionStore* store = context.restrictions;
  const bool restricted = store != nullptr && (!store->restricts.empty() || !store->bounds.empty());
  for (size_t r = 0; r < setup.responses.size(); ++r) {
    const ResponseRecord& response = *setup.responses[r];
    const int32_t e = response.equationIndex;
    if (e < 0 || static_cast<size_t>(e) >= setup.equations.size() ||
        r >= reading.layout.valueIndex.size())
      continue;
    // A selected outcome's terms are its selected rows; the two-step estimator checks its
    // second stage's regression itself.
    const int32_t record = setup.sampleSelection ? selectingRecord(setup, response) : -1;
    if (record >= 0 && context.twoStep) continue;
    CensoringCounts counts;
    if (response.kind == kResponseCensored) {
      counts = censoringCounts(reading, record, r);
      // Every observation at one limit: the likelihood climbs towards 1 as the predictor moves
      // past that limit without end.
      if (counts.inside == 0 && (counts.lower == 0) != (counts.upper == 0)) {
        ldvMessage(context, kProcError, kLdvMessageSet, kMsgAllCensoredAtOneLimit,
                   {responseName(response), counts.lower > 0 ? "lower" : "upper"});
        return 1;
      }
    }
    // An exact fit: the likelihood grows without bound as the scale goes to 0. So it does for a
    // frontier, whose composed error's density at 0 grows without bound as both its scales go
    // to 0 (for the half-normal at sigma_u = sigma_v = s, each observation adds
    // log(2 phi(0) Phi(0) / (sqrt(2) s)), which tends to infinity).
    const bool continuous =
        response.kind == kResponseContinuous || response.kind == kResponseTruncated ||
        response.kind == kResponseFrontier ||
        (response.kind == kResponseCensored && counts.lower == 0 && counts.upper == 0);
    if (!continuous || restricted || setup.boxCoxPresent) continue;
    if (fitsExactly(reading, record, setup.equations[static_cast<size_t>(e)], r)) {
      ldvMessage(context, kProcError, kLdvMessageSet, kMsgExactFit, {responseName(response)});
      return 1;
    }
  }
  return 0;
}

}  // namespace limdep
