// The transition rows of the predefined STATE kinds.
#include "procs/statespace/model/kind_rows.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "statespace/damped_rotation.h"
#include "statespace/rotation_block.h"
#include "statespace/row_writers.h"
#include "statespace/season_block.h"
#include "statespace/trend_block.h"

namespace ssm {
namespace {

// The component blocks' rows go to the sink whole.
struct ToSink {
  // Held by reference, so the sink passed to the constructor has to outlive the writer; the
  // functions below build the writer on the stack within the call that receives the sink.
  const SspTransitionRowSink& sink;
  void operator()(int32_t row, const SparseEntry* entries, int32_t count) const {
    sink.put(row, entries, count);
  }
};
using SinkRows = WholeRowWriter<ToSink>;

// The harmonics of a SEASON block (none without a list).
SeasonHarmonics harmonicsOf(int32_t count, const int32_t* harmonics) {
  // Without a list the count is forced to 0, so a count left set beside a null pointer can't lead
  // to a read through it.
  return {harmonics != nullptr ? count : 0, harmonics};
}

}  // namespace

// The series count is 64-bit so that the doubling is done in 64 bits. A cycle of 3 series gives 6
// states. The -1 for another kind must be tested before the result is used as a size.
int64_t sspPredefinedStates(int32_t kind, int64_t k, int32_t seasonLength, int32_t harmonicCount,
                            const int32_t* harmonics) {
  switch (kind) {
    case kSspStateWhiteNoise:
    case kSspStateRandomWalk:
      return k;
    case kSspStateLocalLinear:
    case kSspStateCycle:
      return 2 * k;
    case kSspStateSeason:
      return k * ssnTrigSeasonStates(seasonLength, harmonicsOf(harmonicCount, harmonics));
    default:
      return -1;
  }
}

// Relies on the numeric order of the kinds: what lies strictly between the random walk and the
// ARMA kind gets two states. The polynomial trend is tested first because it lies inside that
// range too, and its size follows the order instead.
int32_t sspTrendSeriesStateCount(int32_t kind, int32_t order) {
  if (kind == kSspTrendRandomWalk) return 1;
  if (kind == kSspTrendPolySpline) return order > 0 ? order : 0;
  return kind > kSspTrendRandomWalk && kind < kSspTrendArma ? 2 : 0;
}

void sspLayKindRows(const SspKindRowsShape& d, const SspTransitionRowSink& sink) {
  const int32_t b = d.first, k = d.k;
  SinkRows rows(ToSink{sink});
  switch (d.kind) {
    case kSspStateRandomWalk:
      ssnRandomWalkRows(rows, b, k);
      break;
    case kSspStateLocalLinear:
      ssnLevelSlopeRows(rows, b, k);
      break;
    case kSspStateCycle:
      ssnRotationRows(rows, b, k, {d.cosine, d.sine});
      break;
    case kSspStateSeason:
      ssnTrigSeasonRows(rows, b, k, d.seasonLength, harmonicsOf(d.harmonicCount, d.harmonics));
      break;
    // A white noise block ends here with no call to the sink, so whatever the store holds for its
    // rows stays.
    default:
      break;
  }
}

void sspLayTrendSeriesRows(int32_t kind, int32_t s, int32_t per, double damping,
                           const SspTransitionRowSink& sink) {
  switch (kind) {
    case kSspTrendRandomWalk: {
      SinkRows rows(ToSink{sink});
      ssnRandomWalkRows(rows, s, 1);
      break;
    }
    case kSspTrendLocalLinear:
    case kSspTrendDampedLocalLinear: {
      SinkRows rows(ToSink{sink});
      // The damping argument is read for the damped kind only; the plain local linear trend gets
      // 1.0 whatever the caller passes.
      ssnLevelSlopeRows(rows, s, 1, kind == kSspTrendLocalLinear ? 1.0 : damping);
      break;
    }
    case kSspTrendPolySpline: {
      std::vector<SparseEntry> row;
      for (int32_t r = 0; r < per; ++r) {
        row.clear();
        // Starting at the diagonal gives the upper triangle with ascending columns, as the sink
        // expects. With s = 5 and per = 3, row 5 has columns 5, 6, 7, row 6 has 6, 7 and row 7 has
        // 7.
        for (int32_t c = r; c < per; ++c) row.push_back({s + c, 1.0});
        sink.put(s + r, row.data(), static_cast<int32_t>(row.size()));
      }
      break;
    }
    // Writes two rows without looking at `per`, and takes every kind not listed above, so callers
    // must pass only the trend kinds the header names. The zero is stored explicitly to keep the
    // rate's place in the row.
    default: {  // 105 to 108: the second row's value depends on the rate and the spacing
      const SparseEntry level{s, 1.0}, rate{s + 1, 0.0};
      sink.put(s, &level, 1);
      sink.put(s + 1, &rate, 1);
      break;
    }
  }
}

void sspCycleLayoutPair(const double* rho, const double* period, SspKindRowsShape& shape) {
  shape.cosine = 1.0;
  shape.sine = 0.0;
  // Both values are needed for the rotation; with only one known the pair stays (1, 0). For rho
  // 0.9 and period 4 the angle is pi / 2, giving about (0, 0.9).
  if (rho == nullptr || period == nullptr) return;
  const DampedRotation turn = ssnDampedRotation(*rho, 2.0 * std::numbers::pi / *period);
  shape.cosine = turn.c;
  shape.sine = turn.s;
}

void sspLayGeneralRows(const SspGeneralRowsShape& t, const SspTransitionRowSink& sink) {
  const int32_t b = t.first, n = t.width;
  // Fixed values take precedence over a position list. A fixed flag without values counts as not
  // fixed, so the pattern then comes from the list or, failing that, from the whole form.
  const bool fixed = t.fixed && t.values != nullptr;
  const bool listed = !fixed && t.listed > 0 && t.positions != nullptr;
  const auto entry = [&](int32_t row, int32_t column, double value) {
    const SparseEntry e{column, value};
    sink.put(row, &e, 1);
  };
  // The identity form ignores both flags and writes its entries even when the value is 0, unlike
  // the fixed diagonal below, which sends no row for a zero.
  if (t.form == kSspFormIdentity) {
    const double v = t.values != nullptr ? t.values[0] : 0.0;
    for (int32_t i = 0; i < n; ++i) entry(b + i, b + i, v);
  } else if (t.form == kSspFormDiagonal) {
    if (fixed) {
      for (int32_t i = 0; i < n; ++i)
        if (!(t.values[i] == 0.0)) entry(b + i, b + i, t.values[i]);
    } else if (listed) {
      for (int32_t k = 0; k < t.listed; ++k) entry(b + t.positions[k], b + t.positions[k], 0.0);
    } else {
      for (int32_t i = 0; i < n; ++i) entry(b + i, b + i, 0.0);
    }
  } else if (t.form == kSspFormFull) {
    std::vector<SparseEntry> row;
    for (int32_t i = 0; i < n; ++i) {
      row.clear();
      if (fixed) {
        for (int32_t j = 0; j < n; ++j) {
          const double v = t.values[static_cast<int64_t>(i) * n + j];
          if (!(v == 0.0)) row.push_back({b + j, v});
        }
      } else if (listed) {
        // Positions are row-major here: with n = 3, position 5 is row 1, column 2. Ascending
        // positions keep the columns of each row ascending.
        for (int32_t k = 0; k < t.listed; ++k)
          if (t.positions[k] / n == i) row.push_back({b + t.positions[k] % n, 1.0});
      } else {
        for (int32_t j = 0; j < n; ++j) row.push_back({b + j, 0.0});
      }
      // Each row is sent, even with a count of 0, where the data pointer may be null; a sink has
      // to go by the count.
      sink.put(b + i, row.data(), static_cast<int32_t>(row.size()));
    }
  }
}

}  // namespace ssm
