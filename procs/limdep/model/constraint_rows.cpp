// Active-parameter marks of the restriction names, the checks before a fit, restriction labels,
// simple bounds and the linear constraint rows with their right-hand sides.
#include "procs/limdep/model/constraint_rows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/name_table.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

constexpr size_t kLabelLimit = 256;
// A strict inequality's right-hand side is moved outward by these.
constexpr double kStrictScale = 1.0000000105367122;
constexpr double kStrictShift = kRtSqrtHalfEpsilonRounded;
constexpr double kBoundAbove = 1.0000000000000002;  // a ">" bound's constant
constexpr double kBoundBelow = 0.9999999999999999;  // a "<" bound's constant
// This is an absolute tolerance: between 1 and 2 neighbouring doubles still count as coinciding,
// while from 2 upward only equal bounds do.
constexpr double kCoincide = 2.220446049250314e-16;

// Indexed by the relation code: 0 is "=", 1 "<=", 2 ">=", 3 "<" and 4 ">". The row and bound code
// below tests the same numbers, so the order here must not change.
const char* const kRelationText[] = {" = ", " <= ", " >= ", " < ", " > "};

// Kind 0 marks a numeric constant, whose number is in value. A null item, such as the second
// factor of a one-factor term, is not a name either.
bool isName(const RestrictName* item) { return item != nullptr && item->kind != 0; }

// Checks one restriction's terms; 1 after a message.
int32_t checkTerms(ProcedureContext& context, const RestrictionRecord& record,
                   const RestrictionActivity& activity) {
  // A term that passes holds at most one name, and that name is active: two names fail either as a
  // product or as a non-parameter. addSide relies on this when it reads the other factor's value
  // as a number.
  for (const auto* side : {&record.left, &record.right}) {
    for (const RestrictTerm& term : *side) {
      if (isName(term.first) && !activity.isActive(term.first)) {
        ldvMessage(context, kProcError, kRestrictMessageSet, kRestrictMsgNotAParameter,
                   {term.first->text});
        return 1;
      }
      if (isName(term.first) && isName(term.second) && activity.isActive(term.second)) {
        ldvMessage(context, kProcError, kRestrictMessageSet, kRestrictMsgProductOfParameters,
                   {term.first->text, term.second->text});
        return 1;
      }
      if (isName(term.second) && !activity.isActive(term.second)) {
        ldvMessage(context, kProcError, kRestrictMessageSet, kRestrictMsgNotAParameter,
                   {term.second->text});
        return 1;
      }
    }
  }
  return 0;
}

// %g keeps six significant digits, so 0.12345678 shows as 0.123457. The text serves labels only;
// the rows are computed from the full value.
std::string numberText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The blanks on both sides belong to the term, so appendSide can add bare signs: A - 2*B becomes "
// A - 2 * B ".
std::string termText(const RestrictTerm& term) {
  const RestrictName* a = term.first;
  const RestrictName* b = term.second;
  const auto text = [](const RestrictName* item) {
    return isName(item) ? item->text : numberText(item->value);
  };
  std::string out(1, ' ');
  out.append(text(a));
  if (b != nullptr) out.append(" * ").append(text(b));
  out.push_back(' ');
  return out;
}

void appendSide(std::string& out, const std::vector<RestrictTerm>& terms) {
  for (size_t k = 0; k < terms.size(); ++k) {
    // A minus is written by the term that carries it, and a plus only ahead of a following term
    // that is not negative, so no two signs meet.
    if (terms[k].negative) out += "-";
    out += termText(terms[k]);
    if (k + 1 < terms.size() && !terms[k + 1].negative) out += "+";
  }
}

// Adds one side to a row read as "row times parameters, relation, rhs". Parameter terms go into
// the row with the given sign, while constants cross the relation and are therefore subtracted
// from rhs.
void addSide(double* row, double* rhs, const std::vector<RestrictTerm>& terms, double sign,
             const RestrictionActivity& activity) {
  for (const RestrictTerm& term : terms) {
    const double s = term.negative ? -sign : sign;
    const RestrictName* a = term.first;
    const RestrictName* b = term.second;
    if (isName(a)) {
      // Accumulates instead of assigning, so a parameter named several times, or on both sides,
      // gets its net coefficient: x + x gives 2.
      row[activity.indexOf(a)] += s * (b != nullptr ? b->value : 1.0);
    } else if (isName(b)) {
      row[activity.indexOf(b)] += s * a->value;
    } else {
      *rhs -= s * a->value * (b != nullptr ? b->value : 1.0);
    }
  }
}

std::string upperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

void ldvMarkRestrictParameter(RestrictionStore& store, RestrictionActivity& activity,
                              const std::string& name, int32_t index) {
  // Counts calls, not matches: a parameter that no restriction mentions is counted as well.
  ++activity.markedCount;
  const std::string upper = upperCase(name);
  // The table size of 101 and the upper-case spelling must agree with those used when the names
  // were put into the buckets, or the lookup finds nothing.
  const uint32_t bucket = effNameHash(upper.data(), 101, static_cast<int64_t>(upper.size()));
  for (RestrictName* entry = store.buckets[bucket]; entry != nullptr; entry = entry->next)
    if (entry->kind != 0 && entry->text == upper) activity.active[entry] = index;
}

// Only the marks are dropped. The store and its names are untouched, so the same restrictions can
// be marked again with other parameter indices.
void ldvResetRestrictNames(RestrictionActivity& activity) {
  activity.active.clear();
  activity.markedCount = 0;
}

// Stops at the first bad term with one message and returns 1, leaving out partly filled; its lists
// are complete only after a 0.
int32_t ldvPrepareRestrictions(ProcedureContext& context, RestrictionStore& store,
                               const RestrictionActivity& activity, PreparedRestrictions& out) {
  out = PreparedRestrictions{};
  out.boundsAreSimple = true;
  for (const RestrictionRecord& record : store.restricts)
    if (checkTerms(context, record, activity) != 0) return 1;
  out.testFailed.assign(store.tests.size(), false);
  for (size_t t = 0; t < store.tests.size(); ++t) {
    TestRecord& test = store.tests[t];
    // This changes the stored test itself, not a copy, so the default remains set after the call.
    if ((test.kindBits & (0x40 | 0x20 | 0x10)) == 0) test.kindBits |= 0x80;  // Wald by default
    for (const RestrictionRecord& record : test.equations)
      if (checkTerms(context, record, activity) != 0) {
        // Marks just the test that stopped the check; later tests stay false because they were not
        // reached.
        out.testFailed[t] = true;
        return 1;
      }
    out.testLabels.push_back(ldvFormatRestriction(test.equations));
  }
  for (const BoundItem& item : store.bounds)
    for (const auto* side : {&item.left, &item.right})
      for (const RestrictName* name : *side)
        if (isName(name) && !activity.isActive(name)) {
          ldvMessage(context, kProcError, kRestrictMessageSet, kRestrictMsgBoundNotAParameter,
                     {name->text});
          return 1;
        }
  // The equality and inequality lists point into store.restricts, so that container must stay
  // unchanged while out is in use. Labels follow the stored order, not the split into two lists.
  for (const RestrictionRecord& record : store.restricts) {
    (record.relation == 0 ? out.equalities : out.inequalities).push_back(&record);
    out.restrictLabels.push_back(ldvFormatRestriction({record}));
  }
  return 0;
}

// Joins the chain's restrictions with ", ". An empty right side is written as 0, and a label over
// 256 characters is cut without any mark.
std::string ldvFormatRestriction(const std::vector<RestrictionRecord>& chain) {
  std::string out;
  for (size_t k = 0; k < chain.size(); ++k) {
    if (k > 0) out += ", ";
    appendSide(out, chain[k].left);
    // The clamp keeps a relation code outside 0 to 4 from reading past the table.
    out += kRelationText[std::clamp(chain[k].relation, 0, 4)];
    if (chain[k].right.empty())
      out += "0";
    else
      appendSide(out, chain[k].right);
  }
  if (out.size() > kLabelLimit) out.resize(kLabelLimit);
  return out;
}

// Brings inequalities to the form row >= rhs by negating "<=" and "<". For 2*x + 3 <= y + 5 the
// left side gives -2 for x and rhs 3, then the right side gives +1 for y and rhs -2, that is -2x +
// y >= -2. It only adds, so row and rhs must be zeroed beforehand.
void ldvRestrictionRow(double* row, double* rhs, const RestrictionRecord& record,
                       const RestrictionActivity& activity) {
  const double sign = record.relation == 1 || record.relation == 3 ? -1.0 : 1.0;
  addSide(row, rhs, record.left, sign, activity);
  addSide(row, rhs, record.right, -sign, activity);
}

int32_t ConstraintSources::equalityCount() const {
  // While a test is current, its equations are imposed as further equalities after the stored
  // ones.
  int32_t count = static_cast<int32_t>(restrictions->equalities.size());
  if (restrictions->currentTest != nullptr)
    count += static_cast<int32_t>(restrictions->currentTest->equations.size());
  return count;
}

int32_t ConstraintSources::inequalityCount() const {
  return static_cast<int32_t>(restrictions->inequalities.size()) +
         (ordering != nullptr ? static_cast<int32_t>(ordering->size()) : 0);
}

// The index runs through stored equalities, the current test's equations, inequalities and
// ordering constraints. With 2, 1, 1 and 2 of them, index 2 is the test's equation, 3 the
// inequality, and 4 and 5 the orderings.
int32_t ldvConstraintRow(const ConstraintSources& sources, int32_t index, double* row,
                         double* rhs) {
  // Clearing is required because the terms are accumulated, and because an ordering constraint
  // sets only one or two entries.
  std::fill(row, row + sources.activeParameterCount, 0.0);
  *rhs = 0;
  const PreparedRestrictions& r = *sources.restrictions;
  const auto stored = static_cast<int32_t>(r.equalities.size());
  const int32_t equalities = sources.equalityCount();
  if (index < equalities) {
    const RestrictionRecord& record =
        index < stored ? *r.equalities[static_cast<size_t>(index)]
                       : r.currentTest->equations[static_cast<size_t>(index - stored)];
    ldvRestrictionRow(row, rhs, record, *sources.activity);
    return 0;
  }
  index -= equalities;
  if (index < static_cast<int32_t>(r.inequalities.size())) {
    const RestrictionRecord& record = *r.inequalities[static_cast<size_t>(index)];
    ldvRestrictionRow(row, rhs, record, *sources.activity);
    // Applied once the row is complete, since constants from both sides contribute to rhs.
    if (record.relation == 3 || record.relation == 4) *rhs = kStrictScale * *rhs + kStrictShift;
    return 0;
  }
  index -= static_cast<int32_t>(r.inequalities.size());
  // An index beyond the last constraint leaves an all-zero row with rhs 0 and still returns 0.
  if (sources.ordering == nullptr || index >= static_cast<int32_t>(sources.ordering->size()))
    return 0;
  const OrderingConstraint& ordering = (*sources.ordering)[static_cast<size_t>(index)];
  // Kind 2 requires second - first >= thresholdGap; any other kind requires the first parameter
  // alone to be at least the gap.
  if (ordering.kind == 2) {
    row[ordering.first] = -1;
    row[ordering.second] = 1;
  } else {
    row[ordering.first] = 1;
  }
  *rhs = sources.thresholdGap;
  return 0;
}

ConstraintMatrix ldvAssembleConstraints(const ConstraintSources& sources) {
  ConstraintMatrix matrix;
  matrix.equalityCount = sources.equalityCount();
  matrix.rowCount = matrix.equalityCount + sources.inequalityCount();
  matrix.columnCount = sources.activeParameterCount;
  // Rows are stored one after another. The cast makes the product a size_t, so a large matrix does
  // not overflow int32_t.
  matrix.rows.assign(static_cast<size_t>(matrix.rowCount) * matrix.columnCount, 0.0);
  matrix.rhs.assign(static_cast<size_t>(matrix.rowCount), 0.0);
  for (int32_t i = 0; i < matrix.rowCount; ++i)
    ldvConstraintRow(sources, i, matrix.rows.data() + static_cast<size_t>(i) * matrix.columnCount,
                     &matrix.rhs[static_cast<size_t>(i)]);
  return matrix;
}

// Returns 0, -1 when a parameter got the same kind of bound more than once, -2 when two bounds
// coincide, and -3 when they cross. The -3 loop covers all parameters first, so a crossing
// anywhere outranks a coincidence, and both outrank -1.
int32_t ldvInitBounds(const RestrictionStore& store, const RestrictionActivity& activity,
                      int32_t count, std::vector<double>& lower, std::vector<double>& upper) {
  constexpr double kHuge = std::numeric_limits<double>::max();
  lower.assign(static_cast<size_t>(count), -kHuge);
  upper.assign(static_cast<size_t>(count), kHuge);
  // These flags tell a bound that was given from the default extremes, so the first one does not
  // count as a repeat.
  std::vector<bool> lowerSet(static_cast<size_t>(count)), upperSet(static_cast<size_t>(count));
  int32_t result = 0;
  for (const BoundItem& item : store.bounds) {
    if (item.relation < 1 || item.left.empty() || item.right.empty()) continue;
    // The first entry decides for its whole side. A name that is not active would pass as a
    // constant here, so the check in ldvPrepareRestrictions should come first.
    const bool constantRight = !activity.isActive(item.right.front());
    const bool constantLeft = !activity.isActive(item.left.front());
    if (constantRight == constantLeft) continue;  // no side is a constant
    const auto& parameters = constantRight ? item.left : item.right;
    double constant = (constantRight ? item.right : item.left).front()->value;
    const bool lessThan = item.relation == 1 || item.relation == 3;
    if (item.relation == 4) constant *= kBoundAbove;
    if (item.relation == 3) constant *= kBoundBelow;
    // Parameters on the left of "<=" get an upper bound, on the right a lower one.
    const bool isUpper = lessThan == constantRight;
    for (const RestrictName* name : parameters) {
      if (!activity.isActive(name)) continue;
      const auto k = static_cast<size_t>(activity.indexOf(name));
      // The cast turns a negative index into a very large one, so this single test rejects both
      // ends of the range.
      if (k >= static_cast<size_t>(count)) continue;
      if (isUpper) {
        // A repeated bound keeps the tighter value: x <= 5 followed by x <= 3 leaves 3 and sets
        // the result to -1.
        if (upperSet[k]) result = -1;
        upper[k] = upperSet[k] ? std::min(upper[k], constant) : constant;
        upperSet[k] = true;
      } else {
        if (lowerSet[k]) result = -1;
        lower[k] = lowerSet[k] ? std::max(lower[k], constant) : constant;
        lowerSet[k] = true;
      }
    }
  }
  for (int32_t k = 0; k < count; ++k)
    if (lower[static_cast<size_t>(k)] > upper[static_cast<size_t>(k)]) return -3;
  for (int32_t k = 0; k < count; ++k)
    if (std::fabs(lower[static_cast<size_t>(k)] - upper[static_cast<size_t>(k)]) <= kCoincide)
      return -2;
  return result;
}

int32_t ldvReportUnusedRestrictNames(ProcedureContext& context, const RestrictionStore& store,
                                     const RestrictionActivity& activity) {
  // Walks the stored names rather than the list of initial values, so a name listed there several
  // times is warned about once. These are warnings only, and the result is 0 in every case.
  for (const RestrictName& name : store.nameStorage)
    if (name.kind != 0 && !activity.isActive(&name) && std::isfinite(name.value) &&
        std::find(store.inits.begin(), store.inits.end(), &name) != store.inits.end())
      ldvMessage(context, kProcWarning, kRestrictMessageSet, kRestrictMsgInitNotAParameter,
                 {name.text});
  return 0;
}

}  // namespace limdep
