// The two passes over the EFFECT statements: the first checks what can be checked before any
// variable table changes (no variables, spline option conflicts), the second adds the variables
// to the design's CLASS and continuous tables and makes the records of each kind.
#include "procs/limdep/design/constructed_build.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "procs/limdep/design/polynomial_effect.h"
#include "procs/limdep/design/spline_effect.h"
#include "procs/limdep/frame/message_numbers.h"

namespace limdep {
namespace {

// CLASS coding kind given to a lag's period and grouping variables that were not CLASS variables.
constexpr int32_t kLagAddedCodingKind = 2;

// Carries the design, the variable tables and the optional message sink through the second pass,
// with one method per effect kind. Each method returns 0 or a nonzero result that ends the build.
// Multi-member, collection and lag methods fill a record the caller appends, while spline and
// polynomial append their own, since one statement may give several. The references are borrowed
// and must outlive the builder. Variables added to the tables before a failure stay there.
struct Builder {
  ConstructedDesign& design;
  ConstructedVariableTables& tables;
  ConstructedMessageSink* messages;

  // Without a sink the message is dropped; failures still show through the status and the return
  // value.
  void issue(int32_t number, std::vector<std::string> arguments) {
    if (messages != nullptr) messages->issue(kConstructedMessageSet, number, arguments);
  }
  // Always gives 1, so that a caller can raise the status and leave in one statement.
  int32_t fail(int32_t statusValue) {
    raiseStatus(design.status, statusValue);
    return 1;
  }

  // Continuous indices of numeric variables; each non-numeric one gets message 25.
  bool continuousMembers(const EffectStatementOptions& s, const std::vector<uint32_t>& variables,
                         std::vector<int32_t>& indices) {
    // All variables are checked before any is added, so every non-numeric one is reported and a
    // failed list adds nothing to the continuous table.
    bool numeric = true;
    for (uint32_t v : variables) {
      if (!tables.isNumeric(v)) {
        issue(kEffectMsgVariableNotNumeric, {tables.variableName(v), s.name});
        numeric = false;
      }
    }
    if (!numeric) return false;
    for (uint32_t v : variables) indices.push_back(tables.addContinuousVariable(v));
    return true;
  }

  std::vector<std::string> namesOf(const std::vector<uint32_t>& variables) const {
    std::vector<std::string> names;
    for (uint32_t v : variables) names.push_back(tables.variableName(v));
    return names;
  }

  // Builds two parallel lists, CLASS members and their weights, which the basis evaluation pairs
  // by position. The columns are not set here, because they depend on the union of the members'
  // levels.
  int32_t multiMember(const EffectStatementOptions& s, ConstructedEffect& record) {
    record.name = s.name;
    record.memberFlag1 = s.memberFlag1;
    record.memberFlag2 = s.normalizeWeights;
    // Weights are optional, but when given there must be one for each variable.
    if (!s.weights.empty() && s.weights.size() != s.variables.size()) {
      issue(kEffectMsgWeightCountDiffers, {s.name});
      return fail(kConstructedStatusBadStatement);
    }
    // Every variable is checked first, so that all offenders are reported and no CLASS entry is
    // flagged for a statement that fails.
    bool allClass = true;
    for (uint32_t v : s.variables) {
      if (tables.findClassVariable(v) < 0) {
        issue(kEffectMsgMultiMemberNotClass, {tables.variableName(v), s.name});
        allClass = false;
      }
    }
    if (!allClass) return fail(kConstructedStatusBadStatement);
    for (uint32_t v : s.variables) {
      const int32_t classIndex = tables.findClassVariable(v);
      record.classList.push_back(classIndex);
      tables.setClassMemberFlag(classIndex);
    }
    // An empty weight list passes and leaves continuousList empty, which the evaluation reads as
    // unit weights.
    if (!continuousMembers(s, s.weights, record.continuousList)) {
      return fail(kConstructedStatusBadStatement);
    }
    return 0;
  }

  // Splits the variables into CLASS members and the rest, which must be numeric. Statement order
  // survives only within each list: CLASS a, numeric x, CLASS b, numeric y become continuous x, y
  // and CLASS a, b.
  int32_t collection(const EffectStatementOptions& s, ConstructedEffect& record) {
    record.name = s.name;
    std::vector<uint32_t> others;
    for (uint32_t v : s.variables) {
      const int32_t classIndex = tables.findClassVariable(v);
      if (classIndex >= 0) {
        record.classList.push_back(classIndex);
      } else {
        others.push_back(v);
      }
    }
    if (!continuousMembers(s, others, record.continuousList)) {
      return fail(kConstructedStatusBadStatement);
    }
    return 0;
  }

  // Resolves the period, grouping, effect and indicator variables to table indices. Period and
  // grouping variables are added to the CLASS table when needed, but the effect variable must be
  // found there already.
  int32_t lag(const EffectStatementOptions& s, ConstructedEffect& record, int32_t recordIndex) {
    record.name = s.name;
    auto spec = std::make_shared<LagSpec>();
    const double count = s.lagCount.value_or(1.0);
    // Clamping comes before the cast because converting an out-of-range double to int32 is
    // undefined. A count of 2.7 becomes 2, -3 becomes 0, and a non-finite count becomes 1.
    spec->lagCount = std::isfinite(count) ? static_cast<int32_t>(std::clamp(count, 0.0, 1e9)) : 1;
    if (s.periodVariables.empty()) {
      issue(kEffectMsgLagNoPeriod, {s.name});
      return fail(kConstructedStatusBadStatement);
    }
    if (s.groupVariables.empty()) {
      issue(kEffectMsgLagNoGroups, {s.name});
      return fail(kConstructedStatusBadStatement);
    }
    auto addClass = [&](uint32_t v) {
      // Must be read before the variable is added, since afterwards it would always be found. A
      // variable that was already CLASS thus keeps its own coding.
      const bool wasClass = tables.findClassVariable(v) >= 0;
      const int32_t index = tables.addClassVariable(v);
      if (!wasClass) tables.setClassCodingKind(index, kLagAddedCodingKind);
      return index;
    };
    spec->periodClass = addClass(s.periodVariables.front());
    for (uint32_t v : s.groupVariables) spec->groupClass.push_back(addClass(v));
    spec->key.assign(spec->groupClass.size(), 0);
    // Lists the lags with several grouping variables or an indicator. The index is the position
    // the caller is about to append this record at.
    if (spec->groupClass.size() >= 2 || !s.numericVariables.empty()) {
      design.lagList.push_back(recordIndex);
    }
    // Taking the front is valid because the first pass rejects statements without variables.
    const uint32_t effectVariable = s.variables.front();
    spec->effectClass = tables.findClassVariable(effectVariable);
    if (spec->effectClass < 0) {
      issue(kEffectMsgLagGroupNotClass, {tables.variableName(effectVariable), s.name});
      return fail(kConstructedStatusBadStatement);
    }
    if (!s.numericVariables.empty()) {
      std::vector<int32_t> index;
      // Only the first numeric variable serves as the indicator.
      if (!continuousMembers(s, {s.numericVariables.front()}, index)) {
        return fail(kConstructedStatusBadStatement);
      }
      spec->numericContinuous = index.front();
    }
    spec->lagFlag = s.naturalOrLagFlag;
    // Only the effect variable counts as a member; the period and grouping variables stay in the
    // lag spec and give no columns.
    record.classList = {spec->effectClass};
    record.lag = std::move(spec);
    return 0;
  }

  // Checks and adds the variables, sets up one spec for the statement, and passes it on to make
  // the records. A set-up failure is returned as it is, before any record is made.
  int32_t spline(EffectStatementOptions& s) {
    std::vector<int32_t> continuous;
    if (!continuousMembers(s, s.variables, continuous)) {
      return fail(kConstructedStatusBadStatement);
    }
    auto spec = std::make_shared<SplineSpec>();
    const int32_t result = effSetUpSpline(*spec, static_cast<int32_t>(continuous.size()),
                                          design.perColumn, s, messages, design.status);
    if (result != 0) return result;
    effMakeSplineRecords(design.records, spec, design.keepWhole, s.name, continuous,
                         namesOf(s.variables));
    return 0;
  }

  // Makes one record for the whole polynomial or one per term, all sharing one spec. With 5 terms,
  // splitting gives five records of 1 column at offsets 0 to 4, each with basis length 5; keeping
  // it whole gives one record of 5 columns.
  int32_t polynomial(EffectStatementOptions& s) {
    // CLASS variables are refused here, before the continuous table is touched.
    for (uint32_t v : s.variables) {
      if (tables.findClassVariable(v) >= 0) {
        issue(kEffectMsgPolynomialWithClass, {s.name});
        return fail(kConstructedStatusBadStatement);
      }
    }
    std::vector<int32_t> continuous;
    if (!continuousMembers(s, s.variables, continuous)) {
      return fail(kConstructedStatusBadStatement);
    }
    const std::vector<std::string> names = namesOf(s.variables);
    auto spec = std::make_shared<PolynomialSpec>();
    if (effSetUpPolynomial(s, continuous, *spec, messages, design.status) != 0) return 1;
    // Sources 1 and 2 map to slots 0 and 1, which later decide whether a standardization list is
    // made.
    if (spec->standardization != 0 && (spec->statisticSource == 1 || spec->statisticSource == 2)) {
      design.standardizeSource[spec->statisticSource - 1] = true;
    }
    const int32_t first = static_cast<int32_t>(design.records.size());
    const bool whole = spec->keepWhole || design.keepWhole;
    const int32_t records = whole ? 1 : spec->termCount;
    for (int32_t t = 0; t < records; ++t) {
      ConstructedEffect record;
      record.kind = ConstructedKind::kPolynomial;
      // A split record lists only the variables of its own term, while the whole record lists all
      // of the statement's.
      record.continuousList = whole ? continuous : spec->terms[static_cast<size_t>(t)];
      record.variableCount = spec->variableCount;
      record.columnCount = whole ? spec->termCount : 1;
      record.basisLength = spec->termCount;
      record.columnOffset = whole ? 0 : t;
      record.recordTotal = spec->termCount;
      record.groupFirst = first;
      record.split = !whole;
      // Terms after the first point to record `first` through groupFirst and read their column
      // from its basis.
      record.continuation = t > 0;
      record.polynomial = spec;
      effNamePolynomialTerms(record, s.name, continuous, names);
      design.records.push_back(std::move(record));
    }
    return 0;
  }
};

}  // namespace

// Stops at the first failing statement with a nonzero result. Records of earlier statements remain
// in the design, so callers must go by the result or by `built`, which turns true only at the very
// end.
int32_t effBuildConstructedEffects(ConstructedDesign& design,
                                   std::vector<EffectStatementOptions>& statements,
                                   ConstructedVariableTables& tables,
                                   ConstructedMessageSink* messages) {
  Builder builder{design, tables, messages};
  design.built = false;

  // First pass: variables present, repeats removed, spline counting checks.
  for (EffectStatementOptions& s : statements) {
    if (s.variables.empty()) {
      builder.issue(kEffectMsgEffectNamesNoVariables, {s.name});
      return builder.fail(kConstructedStatusNoVariables);
    }
    // Keeps the first occurrence of each variable in statement order: x, y, x becomes x, y.
    std::vector<uint32_t> distinct;
    for (uint32_t v : s.variables) {
      if (std::find(distinct.begin(), distinct.end(), v) == distinct.end()) distinct.push_back(v);
    }
    s.variables = std::move(distinct);
    if (s.kind == ConstructedKind::kSpline &&
        effCheckSplineCounting(s, messages, design.status) != 0) {
      return 1;
    }
  }

  // Second pass: the records of every statement.
  design.statementRanges.clear();
  for (EffectStatementOptions& s : statements) {
    const int32_t first = static_cast<int32_t>(design.records.size());
    int32_t result = 0;
    switch (s.kind) {
      case ConstructedKind::kSpline:
        result = builder.spline(s);
        break;
      case ConstructedKind::kPolynomial:
        result = builder.polynomial(s);
        break;
      default: {
        ConstructedEffect record;
        record.kind = s.kind;
        record.groupFirst = first;
        if (s.kind == ConstructedKind::kMultiMember) {
          result = builder.multiMember(s, record);
        } else if (s.kind == ConstructedKind::kLag) {
          result = builder.lag(s, record, first);
        } else {
          record.kind = ConstructedKind::kCollection;
          result = builder.collection(s, record);
        }
        // Appended even when the method failed; the result is tested just below.
        design.records.push_back(std::move(record));
        break;
      }
    }
    // Has to come before the head record is taken, because a failed spline or polynomial may have
    // appended none.
    if (result != 0) return result;
    const int32_t count = static_cast<int32_t>(design.records.size()) - first;
    // The reference stays valid because nothing is appended to the records until the next
    // statement.
    ConstructedEffect& head = design.records[static_cast<size_t>(first)];
    head.first = true;
    head.statementCount = count;
    head.optionFlag = s.characterOptionGiven;
    head.statementName = s.name;
    if (s.characterOptionGiven) {
      // An empty or overlong text only issues a message and the build goes on; an overlong one
      // still supplies its first character.
      if (s.characterText.empty()) {
        builder.issue(kEffectMsgCharacterOptionEmpty, {head.name});
      } else {
        head.characterOption = s.characterText.front();
        if (s.characterText.size() >= 2)
          builder.issue(kEffectMsgCharacterOptionTooLong, {head.name});
      }
    }
    for (int32_t r = first + 1; r < first + count; ++r) {
      design.records[static_cast<size_t>(r)].statementName = s.name;
    }
    design.statementRanges.push_back({first, count});
  }

  // Standardization lists: every continuous index used by a record, in increasing order.
  for (int32_t source = 0; source < 2; ++source) {
    // Cleared even when the source is unused, so no list from an earlier build survives.
    design.standardizeLists[source].clear();
    if (!design.standardizeSource[source]) continue;
    // The set both sorts and removes repeats: records using {3, 1} and {1, 4} give 1, 3, 4.
    // Records of all kinds contribute, not just the polynomials that asked for the source.
    std::set<int32_t> used;
    for (const auto& record : design.records) {
      used.insert(record.continuousList.begin(), record.continuousList.end());
    }
    design.standardizeLists[source].assign(used.begin(), used.end());
  }
  design.built = true;
  return 0;
}

}  // namespace limdep
