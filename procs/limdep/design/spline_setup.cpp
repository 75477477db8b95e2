// Spline statements before the data are read: the counting checks, the option set-up with its
// corrections (each one reported), and the records of a statement split by variable, by scale
// or by column, with their composed names.
#include <algorithm>
#include <cmath>
#include <string>

#include "procs/limdep/design/spline_effect.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {
namespace {

// Largest spline degree and number of basis columns per variable a statement may ask for.
constexpr int32_t kLargestDegree = 1000;
// Compared as a 64-bit total of knots, scale knots and degree, so a huge requested count is
// refused rather than wrapped.
constexpr int64_t kLargestBasis = 1000000;

// A null sink drops the text only. Callers raise the status themselves, so a refusal still counts
// when nobody listens.
void issue(ConstructedMessageSink* messages, int32_t number, std::vector<std::string> arguments) {
  if (messages != nullptr) messages->issue(kConstructedMessageSet, number, arguments);
}

// Whole values print without decimals and others lose their trailing zeros: 25.0 gives "25", and
// 12.5 becomes "12.500000" and then "12.5".
std::string numberText(double value) {
  // The 1e15 limit keeps the cast to int64_t within range.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<int64_t>(value));
  }
  std::string text = std::to_string(value);
  while (!text.empty() && text.back() == '0') text.pop_back();
  return text;
}

// Sorts a list ascending and keeps each value at most `keep` times; true when any was dropped.
bool sortAndReduce(std::vector<double>& values, int32_t keep) {
  std::sort(values.begin(), values.end());
  std::vector<double> kept;
  // Length of the current run of equal values, which stand together after the sort. With keep = 2,
  // {5, 1, 5, 5} sorts to {1, 5, 5, 5} and leaves {1, 5, 5}, so the result is true.
  int32_t run = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    run = (i > 0 && values[i] == values[i - 1]) ? run + 1 : 1;
    if (run <= keep) kept.push_back(values[i]);
  }
  // Must be taken before the move below, which empties `kept`.
  const bool dropped = kept.size() != values.size();
  values = std::move(kept);
  return dropped;
}

}  // namespace

// Returns 0 when the statement can go on and 1 when it is refused, with the status raised. It also
// edits `options`: an empty percentage list is turned into the count form and a given one is
// sorted and reduced, and effSetUpSpline later reads those edited values.
int32_t effCheckSplineCounting(EffectStatementOptions& options, ConstructedMessageSink* messages,
                               int32_t& status) {
  const int32_t method = effOptionInt(options.knotMethod, 1);
  const int32_t degree = effOptionInt(options.splineDegree, 3);
  if (degree < 0) {
    issue(messages, kEffectMsgSplineNoColumns, {options.name});
    raiseStatus(status, kConstructedStatusBadStatement);
    return 1;
  }
  // 64 bits wide, so the sums below cannot overflow whatever 32-bit count the statement gives.
  int64_t knots = 0;
  bool fromDefault = false;
  if (method == 2) {
    const int32_t first = effOptionInt(options.firstScale, 0);
    const int32_t last = effOptionInt(options.lastScale, 7);
    if (last < first) {
      issue(messages, kEffectMsgLastScaleBelowFirst,
            {std::to_string(first), std::to_string(last), options.name});
      raiseStatus(status, kConstructedStatusBadStatement);
      return 1;
    }
  } else if (method == 1) {
    fromDefault = !options.knotNumber.has_value();
    knots = effOptionInt(options.knotNumber, 3);
  } else if (method == 3 || method == 4 || method == 6) {
    knots = static_cast<int64_t>(options.knotList.size());
  } else if (method == 5) {
    if (!options.percentileCountForm) {
      for (double p : options.percentages) {
        // Written as a negation so that a NaN percentage is refused too; p < 0 || p > 100 would
        // let it pass.
        if (!(p >= 0.0 && p <= 100.0)) {
          issue(messages, kEffectMsgPercentageOutside, {numberText(p)});
          raiseStatus(status, kConstructedStatusBadStatement);
          return 1;
        }
      }
      // An empty list is only a warning: the statement falls back to the count form with 3 knots.
      // The test of percentileCountForm after this block must therefore come second, so that it
      // sees the changed flag.
      if (options.percentages.empty()) {
        issue(messages, kEffectMsgNoPercentages, {options.name});
        raiseStatus(status, kConstructedStatusWarning);
        options.percentileCountForm = true;
        // A knot may occur at most degree + 1 times, so a cubic spline keeps up to four equal
        // percentages.
        options.percentileCount = 3.0;
      } else if (sortAndReduce(options.percentages, degree + 1)) {
        issue(messages, kEffectMsgKnotRepeatsDropped, {options.name, std::to_string(degree + 1)});
        raiseStatus(status, kConstructedStatusWarning);
      }
    }
    if (options.percentileCountForm) {
      fromDefault = !options.percentileCount.has_value();
      knots = effOptionInt(options.percentileCount, 3);
    } else {
      knots = static_cast<int64_t>(options.percentages.size());
    }
  }
  // Sizes the step cannot allocate (or evaluate) are refused like a failed allocation.
  const int64_t scaleKnots =
      method == 2 ? (int64_t{1} << std::clamp(effOptionInt(options.lastScale, 7), 0, 40)) : 0;
  // For the multi-scale method the finest scale counts: last scale 7 and degree 3 give 128 + 3 + 1
  // = 132. The exponent is clamped to 40 to keep the shift defined, and 2^40 is already far over
  // the limit, so the clamp never lets a larger scale through.
  const int64_t size = knots + scaleKnots + degree + 1;
  if (degree > kLargestDegree || size > kLargestBasis) {
    // Issued directly because this message belongs to another set than the one `issue` uses. The
    // argument is the size in bytes, at 8 bytes a column.
    if (messages != nullptr)
      messages->issue(kLdvMessageSet, kMsgOutOfMemory, {std::to_string(size * 8)});
    raiseStatus(status, kConstructedStatusOutOfMemory);
    return 1;
  }
  // The full basis: 3 knots and degree 3 give 3 + 3 + 1 = 7 columns, of which degree + 1 = 4 are
  // the polynomial part.
  int64_t columns = knots + degree + 1;
  if (options.naturalOrLagFlag) {
    columns = knots;
    if (knots < 3 && !fromDefault) {
      issue(messages, kEffectMsgNaturalSplineFewKnots, {options.name});
      columns = 2;
    }
  }
  // Dropping the whole polynomial part takes precedence over dropping the constant, as it does in
  // effSetUpSpline. From 7 columns the first leaves 3, the second 6.
  if (options.noPolynomialPart) {
    columns -= degree + 1;
  } else if (options.noConstant) {
    columns -= 1;
  }
  // Reached, for example, with no knots, degree 3 and no polynomial part: 0 + 4 - 4 = 0 columns.
  if (columns < 1) {
    issue(messages, kEffectMsgSplineNoColumns, {options.name});
    raiseStatus(status, kConstructedStatusBadStatement);
    return 1;
  }
  return 0;
}

// Fills `spec` from the options and returns 0, or nonzero with the status raised. The order
// matters: the basis is settled first, since it decides which knot methods and bounds are allowed,
// then the degree, which sets how often a knot may repeat, and only then are the knots read.
int32_t effSetUpSpline(SplineSpec& spec, int32_t variableCount, bool designPerColumn,
                       EffectStatementOptions& options, ConstructedMessageSink* messages,
                       int32_t& status) {
  const std::string& name = options.name;
  spec = SplineSpec{};
  spec.natural = options.naturalOrLagFlag;
  // Splitting by column implies splitting by variable, so `split` is true whenever `perColumn` is.
  spec.perColumn = options.perColumn || designPerColumn;
  spec.split = options.perVariable || spec.perColumn;
  spec.degree = effOptionInt(options.splineDegree, 3);
  // Here 1 is the B-spline basis and 2 the truncated power basis. The default 3, like other
  // values, leaves the choice to the code below.
  int32_t basis = effOptionInt(options.basis, 3);
  const bool lowerGiven = options.lowerBound.has_value();
  const bool upperGiven = options.upperBound.has_value();
  spec.lowerBound = options.lowerBound.value_or(kRtMissing);
  spec.upperBound = options.upperBound.value_or(kRtMissing);
  spec.knotMethod = effOptionInt(options.knotMethod, 1);

  // Together with the choice below this ensures that a natural spline has basis 2 from here on.
  // The warning is given only when the B-spline basis was asked for.
  if (basis == 1 && spec.natural) {
    issue(messages, kEffectMsgNaturalSplineUsesTpf, {name});
    raiseStatus(status, kConstructedStatusWarning);
    basis = 2;
  }
  if (basis != 1 && basis != 2) basis = spec.natural ? 2 : 1;
  spec.basis = basis;

  // 2 keeps the whole polynomial part, 1 drops the constant, 0 drops all of it. The last
  // assignment wins when both options are set.
  spec.polynomialPart = 2;
  if (options.noConstant) spec.polynomialPart = 1;
  if (options.noPolynomialPart) spec.polynomialPart = 0;
  spec.boundaryOption = options.boundaryOption;

  const bool boundGiven = lowerGiven || upperGiven;
  if (basis == 2) {
    if (spec.knotMethod == 2) {
      issue(messages, kEffectMsgMultiScaleNeedsBSpline, {name});
      raiseStatus(status, kConstructedStatusWarning);
      // Falls back to the knot-number method, so the count comes from the knotNumber option or its
      // default of 3, and the scales are not read.
      spec.knotMethod = 1;
    }
    if (boundGiven) {
      issue(messages, kEffectMsgKnotBoundsIgnoredByTpf, {name});
      raiseStatus(status, kConstructedStatusWarning);
    }
    if (spec.boundaryOption) {
      issue(messages, kEffectMsgBoundaryIgnoredByTpf, {name});
      raiseStatus(status, kConstructedStatusWarning);
    }
    if (spec.knotMethod == 6) {
      issue(messages, kEffectMsgBoundaryKnotsNeedBSpline, {name});
      raiseStatus(status, kConstructedStatusWarning);
      // Method 3 reads the same knot list, so the values given are kept.
      spec.knotMethod = 3;
    }
  } else {
    // The boundary option wins over explicit bounds, which go back to missing as if they had not
    // been given.
    if (spec.boundaryOption && boundGiven) {
      issue(messages, kEffectMsgBoundaryAndBoundsConflict, {name});
      raiseStatus(status, kConstructedStatusWarning);
      spec.lowerBound = spec.upperBound = kRtMissing;
    } else if (spec.knotMethod == 6 && boundGiven) {
      issue(messages, kEffectMsgKnotBoundsIgnoredWithList, {name});
      raiseStatus(status, kConstructedStatusWarning);
      spec.lowerBound = spec.upperBound = kRtMissing;
    }
  }
  // Has to precede the knot switch, where degree + 1 limits the repeats: a natural spline given
  // degree 5 keeps at most 4 equal knots, not 6.
  if (spec.natural && spec.degree != 3) {
    issue(messages, kEffectMsgNaturalSplineCubic, {name});
    raiseStatus(status, kConstructedStatusWarning);
    spec.degree = 3;
  }
  if (spec.degree < 0) {  // the counting checks refuse it first
    raiseStatus(status, kConstructedStatusBadStatement);
    return 1;
  }

  // A split spline keeps one knot vector because each of its records gets its own specification.
  // An unsplit one serves several variables and needs a vector for each, with at least one.
  const size_t entries = spec.split ? 1 : static_cast<size_t>(std::max(variableCount, 1));
  spec.knots.assign(entries, {});

  switch (spec.knotMethod) {
    case 1:
      spec.knotCount = effOptionInt(options.knotNumber, 3);
      break;
    case 2:
      // Raising both scales to 0 keeps their order, so once the counting check has accepted last
      // >= first, the unsigned difference taken in effSplineGroupColumns cannot wrap.
      spec.firstScale = static_cast<uint32_t>(std::max(effOptionInt(options.firstScale, 0), 0));
      spec.lastScale = static_cast<uint32_t>(std::max(effOptionInt(options.lastScale, 7), 0));
      // The multi-scale method is split whatever the options say, so the knot vectors sized above
      // are cut back to one.
      spec.split = true;
      spec.knots.assign(1, {});
      break;
    case 3:
    case 4:
    case 6:
      spec.knotList = options.knotList;
      if (sortAndReduce(spec.knotList, spec.degree + 1)) {
        issue(messages, kEffectMsgKnotRepeatsDropped, {name, std::to_string(spec.degree + 1)});
        raiseStatus(status, kConstructedStatusWarning);
      }
      // Writes the sorted, reduced list back so that the options and the specification agree.
      options.knotList = spec.knotList;
      spec.knotCount = static_cast<int32_t>(spec.knotList.size());
      break;
    case 5:
      spec.percentileCountForm = options.percentileCountForm;
      if (spec.percentileCountForm) {
        spec.knotCount = effOptionInt(options.percentileCount, 3);
      } else {
        for (double p : options.percentages) {
          if (!(p >= 0.0 && p <= 100.0)) {
            raiseStatus(status, kConstructedStatusBadStatement);
            return 3;
          }
        }
        spec.percentages = options.percentages;
        // Works on the copy in `spec` and ignores the result, so knots dropped here are not
        // reported.
        sortAndReduce(spec.percentages, spec.degree + 1);
        spec.knotCount = static_cast<int32_t>(spec.percentages.size());
      }
      break;
    default:
      // An unknown method is treated as the knot-number method.
      spec.knotMethod = 1;
      spec.knotCount = effOptionInt(options.knotNumber, 3);
      break;
  }
  if (spec.knotCount < 0) spec.knotCount = 0;
  // A list that includes the boundary knots needs at least 2 * degree of them: degree 3 needs 6,
  // and 5 are refused.
  if (spec.knotMethod == 6 && spec.basis == 1 && spec.knotCount < 2 * spec.degree) {
    issue(messages, kEffectMsgTooFewBoundaryKnots,
          {std::to_string(spec.degree), std::to_string(2 * spec.degree)});
    raiseStatus(status, kConstructedStatusBadStatement);
    return 1;
  }
  // Comparing neighbours is enough because sortAndReduce has left the list in ascending order. A
  // plain spline may repeat a knot, a natural one may not.
  if (spec.natural && (spec.knotMethod == 3 || spec.knotMethod == 4 || spec.knotMethod == 6)) {
    for (size_t i = 1; i < spec.knotList.size(); ++i) {
      if (spec.knotList[i] == spec.knotList[i - 1]) {
        issue(messages, kEffectMsgNaturalSplineTwoEqualKnots, {name});
        raiseStatus(status, kConstructedStatusBadStatement);
        return 1;
      }
    }
  }
  return 0;
}

// Gives one entry per scale, or a single entry for the other methods, with the number of records
// each variable gets for it. Without a split by column each entry is 1.
std::vector<int32_t> effSplineGroupColumns(const SplineSpec& spec) {
  const int32_t d = spec.natural ? 3 : spec.degree;
  const int32_t k = spec.knotCount;
  const int32_t scales =
      spec.knotMethod == 2 ? static_cast<int32_t>(spec.lastScale - spec.firstScale) + 1 : 1;
  std::vector<int32_t> columns;
  for (int32_t j = 0; j < scales; ++j) {
    int64_t c = 1;
    if (spec.perColumn) {
      if (spec.knotMethod == 2) {
        // At scale s the count is d + 2^s + 1, so degree 3 at scale 2 has 3 + 4 + 1 = 8 columns.
        // The cap of 30 keeps the result within int32_t.
        c = d + (int64_t{1} << std::min<uint32_t>(spec.firstScale + j, 30)) + 1;
      } else if (spec.knotMethod == 6 && spec.basis == 1) {
        // The list already holds the boundary knots, so 6 knots at degree 3 give 4 columns. Degree
        // 0 is separate because the formula would give k + 1.
        c = d == 0 ? k : k - d + 1;
      } else if (spec.basis == 2) {
        // A natural spline with 5 knots has 3 knot columns, 1 linear column and 1 constant, 5 in
        // all. A plain cubic with 3 knots has 3 + 3 + 1 = 7.
        c = spec.natural ? std::max(k - 2, 0) : k;
        if (spec.polynomialPart >= 1) c += spec.natural ? 1 : d;
        if (spec.polynomialPart == 2) c += 1;
      } else {
        c = int64_t{k} + d + 1;
      }
    }
    // At least one record per group, so that no variable or scale vanishes from the record list.
    columns.push_back(static_cast<int32_t>(std::max<int64_t>(c, 1)));
  }
  return columns;
}

void effMakeSplineRecords(std::vector<ConstructedEffect>& records, std::shared_ptr<SplineSpec> spec,
                          bool keepWhole, const std::string& effectName,
                          std::span<const int32_t> continuous, std::span<const std::string> names) {
  const int32_t u = static_cast<int32_t>(continuous.size());
  // `keepWhole` overrides the split: one record then covers all the variables and shares the
  // caller's specification.
  if (!spec->split || keepWhole) {
    ConstructedEffect record;
    record.name = effectName;
    record.kind = ConstructedKind::kSpline;
    record.continuousList.assign(continuous.begin(), continuous.end());
    record.variableCount = u;
    // Index of the record itself, since it is alone in its group.
    record.groupFirst = static_cast<int32_t>(records.size());
    record.spline = spec;
    records.push_back(std::move(record));
    return;
  }
  const std::vector<int32_t> groups = effSplineGroupColumns(*spec);
  int32_t perVariable = 0;
  for (int32_t c : groups) perVariable += c;
  const bool manyScales = groups.size() >= 2;
  bool firstRecord = true;
  // Records run by variable, then scale, then column, and the fields set below count in that
  // order. With no variables nothing is appended.
  for (int32_t v = 0; v < u; ++v) {
    for (size_t j = 0; j < groups.size(); ++j) {
      const int32_t groupFirst = static_cast<int32_t>(records.size());
      for (int32_t column = 0; column < groups[j]; ++column) {
        ConstructedEffect record;
        // Each part is added only when it tells records apart: effect "s" with two variables,
        // several scales and several columns gives "s_x_S2:3" for the third column of variable x
        // at scale 2.
        record.name = effectName;
        if (u >= 2) record.name.append("_").append(names[v]);
        if (manyScales) record.name.append("_S").append(std::to_string(spec->firstScale + j));
        if (groups[j] >= 2) record.name.append(":").append(std::to_string(column + 1));
        record.kind = ConstructedKind::kSpline;
        record.continuousList = {continuous[v]};
        record.variableCount = u;
        record.groupFirst = groupFirst;
        record.split = true;
        // Records of the whole effect: 2 variables with 7 columns each give 14.
        record.recordTotal = u * perVariable;
        record.continuation = column > 0;
        record.columnOffset = column;
        // The first record takes the caller's specification itself. The later ones get copies with
        // a single empty knot vector, so knots filled in for one record do not show up in another.
        if (firstRecord) {
          record.spline = spec;
        } else {
          record.spline = std::make_shared<SplineSpec>(*spec);
          record.spline->knots.assign(1, {});
        }
        // Set after the copy, so that each record carries its own scale and not the one copied
        // from the first.
        if (spec->knotMethod == 2) {
          record.spline->scaleNumber = static_cast<int32_t>(spec->firstScale + j);
        }
        firstRecord = false;
        records.push_back(std::move(record));
      }
    }
  }
}

}  // namespace limdep
