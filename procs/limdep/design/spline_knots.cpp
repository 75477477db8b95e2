// Knot placement of spline effects from each variable's range or sorted sample: equally spaced,
// listed, range-fraction and percentile knots, and for B-spline bases the full knot vector with
// its boundary knots just outside the data (so that the largest value stays inside the range).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "procs/limdep/design/spline_effect.h"
#include "procs/limdep/frame/message_numbers.h"

namespace limdep {
namespace {

// Builds one knot vector per variable and derives from its length the column count that
// effSplineBlock fills. effPlaceSplineKnots sends B-spline bases through bsplineKnotVector, which
// wraps boundary knots around the result of interiorKnots; the other bases use the interior knots
// directly. Percentile knots read the sample through a SortedSampleReader, either the caller's or
// one made over the spans in memory. Work arrays are sized last, so the spec is ready for
// evaluation only after a return of 0.
constexpr double kKnotOffset = 1.110223024625157e-13;
// Absolute slack for treating p N as whole: 0.29 * 100 comes out just below 29 in binary and still
// has to count as 29.
constexpr double kWholeTolerance = 1.110223024625157e-13;

// The smallest offset of the form 1.11e-13 x 100^a x 10^b that moves `end` outwards, large
// enough that its power 2d stays a normal double.
double endOffset(double end, int32_t degree, double direction) {
  double offset = kKnotOffset;
  if (degree > 0) {
    // The offset must exceed DBL_MIN^(1 / 2d). The starting offset already does so up to degree
    // 11; from degree 12 on it is raised.
    const double floorLog = std::log(DBL_MIN) / (2.0 * degree);
    if (floorLog > std::log(kKnotOffset)) {
      while (std::log(offset) < floorLog) offset *= 100.0;
    }
  }
  // An offset below the spacing of doubles near `end` would vanish in the sum. At 1e6 it takes
  // three steps, up to about 1.11e-10, to move the end. The guard stops the loop for an infinite
  // end.
  for (int32_t guard = 0; guard < 400 && end + direction * offset == end; ++guard) offset *= 10.0;
  return offset;
}

void issue(ConstructedMessageSink* messages, int32_t number, std::vector<std::string> arguments) {
  if (messages != nullptr) messages->issue(kConstructedMessageSet, number, arguments);
}

// Interior knots of one variable by the spec's method, `count` of them (methods 1, 2, 4, 5).
// Returns false after a listed knot outside the data's range (message 63).
bool interiorKnots(const SplineSpec& spec, const KnotVariableData& data, int32_t count,
                   std::vector<double>& knots, ConstructedMessageSink* messages, int32_t& status) {
  const double low = data.centre - data.halfRange;
  const double high = data.centre + data.halfRange;
  const double range = high - low;
  switch (spec.knotMethod) {
    case 3:
    case 6:
      // Testing just the first and last entries relies on the list being in ascending order.
      // Method 6 comes here only for bases other than B-splines, where its list is used like that
      // of method 3.
      if (!spec.knotList.empty() && (low > spec.knotList.front() || high < spec.knotList.back())) {
        issue(messages, kEffectMsgKnotsOutsideValues, {data.name});
        raiseStatus(status, kConstructedStatusKnotRange);
        return false;
      }
      knots.insert(knots.end(), spec.knotList.begin(), spec.knotList.end());
      return true;
    case 4:
      // A fraction of 0.25 on data from 10 to 30 puts a knot at 15.
      for (double fraction : spec.knotList) knots.push_back(low + fraction * range);
      return true;
    case 5:
      for (int32_t k = 1; k <= count; ++k) {
        // In count form three knots fall at p = 0.25, 0.5 and 0.75. Otherwise `percentages` must
        // hold at least `count` entries, ascending if a forward-reading sample is to be walked
        // once.
        const double p = spec.percentileCountForm
                             ? static_cast<double>(k) / (count + 1)
                             : spec.percentages[static_cast<size_t>(k - 1)] / 100.0;
        if (data.sample != nullptr) {
          knots.push_back(effPercentileKnot(*data.sample, p));
        } else {
          knots.push_back(effPercentileKnot(data.sorted, data.frequencies, p));
        }
      }
      return true;
    default:
      // Three knots on 0 to 8 fall at 2, 4 and 6; neither end of the range gets one.
      for (int32_t k = 1; k <= count; ++k) knots.push_back(low + k * range / (count + 1));
      return true;
  }
}

// The B-spline knot vector of one variable: degree left boundary knots, the interior knots and
// max(degree, 1) right boundary knots (method 6: the list as given).
bool bsplineKnotVector(const SplineSpec& spec, const KnotVariableData& data,
                       std::vector<double>& knots, ConstructedMessageSink* messages,
                       int32_t& status) {
  const int32_t d = spec.degree;
  const int32_t r = std::max(d, 1);
  const double low = data.centre - data.halfRange;
  const double high = data.centre + data.halfRange;
  const double range = high - low;
  const double lowEnd = low - endOffset(low, d, -1.0);
  const double highEnd = high + endOffset(high, d, 1.0);
  knots.clear();
  if (spec.knotMethod == 6) {
    const int64_t count = static_cast<int64_t>(spec.knotList.size());
    // Position of the last knot before the r right boundary ones. Eight listed knots at degree 3
    // make entries 3 and 4 the interior, and these are checked against the data. The size tests
    // come first so that both subscripts are in range.
    const int64_t lastInterior = count - r - 1;
    if (count <= d || lastInterior < 0 || spec.knotList[d] < low ||
        spec.knotList[lastInterior] > high) {
      issue(messages, kEffectMsgInteriorKnotsOutsideValues, {data.name});
      raiseStatus(status, kConstructedStatusKnotRange);
      return false;
    }
    knots = spec.knotList;
    return true;
  }
  // Method 2 doubles the knots with each scale, so scale 3 has 8. The cap at 30 keeps the shift
  // within int32_t.
  const int32_t c = spec.knotMethod == 2 ? (1 << std::min(spec.scaleNumber, 30)) : spec.knotCount;
  std::vector<double> interior;
  if (!interiorKnots(spec, data, c, interior, messages, status)) return false;
  const bool equalSpacing = (spec.knotMethod == 1 || spec.knotMethod == 2) && !spec.boundaryOption;
  const double step = range / (c + 1);

  // A lower bound counts only if it lies beyond the offset end; otherwise the knots are placed as
  // if none were given.
  const bool lowerBelow = !effIsMissingValue(spec.lowerBound) && spec.lowerBound < lowEnd;
  for (int32_t i = 0; i < d; ++i) {
    if (lowerBelow) {
      // Spreads the left knots evenly from the bound to lowEnd. A single knot takes the bound
      // itself, which also avoids dividing by d - 1 = 0.
      knots.push_back(d == 1 ? spec.lowerBound
                             : spec.lowerBound + i * (lowEnd - spec.lowerBound) / (d - 1));
    } else if (equalSpacing) {
      // Continues the interior spacing outwards: on 0 to 8 with three interior knots and degree 3,
      // the left knots are -4, -2 and lowEnd. The innermost is lowEnd rather than 0, so the
      // smallest value lies strictly inside.
      knots.push_back(i == d - 1 ? lowEnd : low - (d - 1 - i) * step);
    } else {
      knots.push_back(lowEnd);
    }
  }
  knots.insert(knots.end(), interior.begin(), interior.end());
  const bool upperAbove = !effIsMissingValue(spec.upperBound) && spec.upperBound > highEnd;
  for (int32_t i = 0; i < r; ++i) {
    if (upperAbove) {
      // Mirrors the left side, running from highEnd out to the bound. Below degree 2 there is one
      // right knot, and r - 1 would be zero.
      knots.push_back(d < 2 ? spec.upperBound
                            : highEnd + i * (spec.upperBound - highEnd) / (r - 1));
    } else if (equalSpacing) {
      knots.push_back(i == 0 ? highEnd : high + i * step);
    } else {
      knots.push_back(highEnd);
    }
  }
  return true;
}

}  // namespace

// Keeps views and not copies, so the arrays must outlive the reader. Frequencies, when given, need
// one entry per sorted value.
SpanSampleReader::SpanSampleReader(std::span<const double> sorted,
                                   std::span<const double> frequencies)
    : sorted_(sorted), frequencies_(frequencies), size_(static_cast<double>(sorted.size())) {
  if (!frequencies_.empty()) {
    size_ = 0.0;
    for (double f : frequencies_) size_ += f;
  }
}

double SpanSampleReader::valueAt(double position) {
  if (sorted_.empty()) return kRtMissing;
  if (frequencies_.empty()) {
    const auto at =
        static_cast<size_t>(std::clamp(position, 1.0, static_cast<double>(sorted_.size())));
    return sorted_[at - 1];
  }
  // Values 2, 5, 9 with frequencies 1, 3, 1 reach cumulative counts 1, 4, 5, so position 4 gives 5
  // and position 5 gives 9.
  double cumulative = 0.0;
  for (size_t k = 0; k < sorted_.size(); ++k) {
    cumulative += frequencies_[k];
    if (cumulative >= position) return sorted_[k];
  }
  return sorted_.back();
}

double effPercentileKnot(SortedSampleReader& sample, double p) {
  const double n = sample.size();
  // Written as a negation so that a NaN size also gives a missing knot.
  if (!(n > 0)) return kRtMissing;
  const double position = p * n;
  const double j = std::floor(position + kWholeTolerance);
  // Beyond the last value the largest one.
  auto at = [&](double i) { return sample.valueAt(i > n ? n : i); };
  if (j < 1.0) return sample.valueAt(1.0);
  // With N = 4 and p = 0.5 the position is 2, giving the mean of the second and third values. With
  // N = 5 it is 2.5, giving the third value. At p = 1 both reads are capped at N, giving the
  // largest value.
  if (std::fabs(position - j) <= kWholeTolerance) {
    const double below = at(j);  // read before the value above it: the walk goes forwards
    return (below + at(j + 1.0)) / 2.0;
  }
  return at(j + 1.0);
}

double effPercentileKnot(std::span<const double> sorted, std::span<const double> frequencies,
                         double p) {
  SpanSampleReader reader(sorted, frequencies);
  return effPercentileKnot(reader, p);
}

int32_t effPlaceSplineKnots(SplineSpec& spec, std::span<const KnotVariableData> variables,
                            ConstructedMessageSink* messages, int32_t& status) {
  spec.knots.assign(variables.size(), {});
  spec.totalKnots = 0;
  for (size_t v = 0; v < variables.size(); ++v) {
    std::vector<double>& knots = spec.knots[v];
    if (spec.basis == 1) {
      if (!bsplineKnotVector(spec, variables[v], knots, messages, status)) return 3;
    } else if (!interiorKnots(spec, variables[v], spec.knotCount, knots, messages, status)) {
      return 3;
    }
    spec.totalKnots += static_cast<int32_t>(knots.size());
  }
  // The first variable stands for all, since the knot count follows from the shared spec and not
  // from the data.
  const int32_t K = variables.empty() ? 0 : static_cast<int32_t>(spec.knots.front().size());
  if (spec.basis == 1) {
    // Degree 3 with three interior knots has K = 3 + 3 + 3 = 9 and 7 columns, one per B-spline.
    spec.columnsPerVariable = spec.degree > 0 ? K - spec.degree + 1 : K;
  } else if (spec.natural) {
    spec.columnsPerVariable = std::max(K - 2, 0) + (spec.polynomialPart != 0 ? 1 : 0) +
                              (spec.polynomialPart == 2 ? 1 : 0);
    // The natural basis divides by differences from the last knot, which equal knots could make
    // zero. With fewer than three knots it has no such columns.
    if (K >= 3) {
      for (const auto& knots : spec.knots) {
        for (size_t i = 1; i < knots.size(); ++i) {
          if (knots[i] == knots[i - 1]) {
            issue(messages, kEffectMsgNaturalSplineKnotsEqual, {std::to_string(variables.size())});
            return 3;
          }
        }
      }
    }
  } else {
    spec.columnsPerVariable =
        K + (spec.polynomialPart != 0 ? spec.degree : 0) + (spec.polynomialPart == 2 ? 1 : 0);
  }
  // One entry for each of the degree + 1 nonzero B-splines. The scratch array is passed on as two
  // halves, the second starting at `degree`.
  spec.work.assign(static_cast<size_t>(spec.degree) + 1, 0.0);
  spec.scratch.assign(static_cast<size_t>(2 * std::max(spec.degree, 1)), 0.0);
  return 0;
}

}  // namespace limdep
