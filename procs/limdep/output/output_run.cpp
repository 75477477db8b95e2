// The step's output manager and the description of one BY group's data for the class level
// tables, summed over the group's stored rows (frequency times weight as each row's weight).
#include "procs/limdep/output/output_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "procs/common/output_protocol.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/groups/group_read.h"

namespace limdep {
namespace {

// What one stored row holds of a response: its value, level and limits.
struct RowView {
  const ObservationRowLayout& layout;
  const double* row;
  // Offsets are in bytes while the row is indexed in doubles, hence the division by 8: an offset
  // of 16 is row[2]. A layout without a frequency counts each row as one observation.
  double frequency() const { return layout.hasFrequency ? row[layout.frequencyOffset / 8] : 1.0; }
  double weight() const { return layout.hasWeight ? row[layout.weightOffset / 8] : 1.0; }
  // A negative index stands for a value the rows do not store and reads as missing.
  double value(int32_t index) const {
    return index >= 0 ? row[layout.valuesOffset / 8 + index] : kRtMissing;
  }
  // Levels are 4-byte integers packed into the row of doubles, so they are copied out by bytes
  // instead of read through a cast pointer. Response 3 lies 12 bytes after levelsOffset.
  int32_t level(size_t response) const {
    int32_t level = -1;
    std::memcpy(&level,
                reinterpret_cast<const char*>(row) + layout.levelsOffset +
                    static_cast<int64_t>(response) * static_cast<int64_t>(sizeof(int32_t)),
                sizeof level);
    return level;
  }
};

// Equal when the names differ at most in case. The casts to unsigned char are needed because
// toupper is undefined for negative char values.
bool ldvSameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

int32_t responseKind(int32_t kind) {
  switch (kind) {
    case kResponseDiscrete:
      return kOutResponseDiscrete;
    case kResponseCensored:
      return kOutResponseCensored;
    case kResponseTruncated:
      return kOutResponseTruncated;
    case kResponseFrontier:
      return kOutResponseFrontier;
    default:
      return 0;
  }
}

// Whether one condition holds for a row: a discrete selection response is compared by its
// level's text (or its value), any other by its value.
bool conditionHolds(const SelectionCondition& c, const ClassLevelInput& input,
                    const OutResponse& selection, const RowView& row, size_t response,
                    int32_t valueIndex) {
  double value = kRtMissing;
  // The selection response has a class index when it is discrete by levels; the comparison then
  // needs the level's text, since the row holds only its index.
  if (selection.classIndex >= 0 &&
      static_cast<size_t>(selection.classIndex) < input.classes.size()) {
    const OutClassVariable& v = input.classes[static_cast<size_t>(selection.classIndex)];
    const int32_t level = row.level(response);
    // A row without a valid level meets no condition, whatever the relation.
    if (level < 0 || static_cast<size_t>(level) >= v.levels.size()) return false;
    std::string text = v.levels[static_cast<size_t>(level)];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A text condition can only hold as an equality. The level text has lost its trailing blanks
    // by now; valueText is compared as it stands.
    if (c.textValue) return c.relation == kSelectEq && text == c.valueText;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start when it finds no number, so a level such as "high" never
    // meets a numeric condition.
    if (end == text.c_str()) return false;
  } else {
    value = row.value(valueIndex);
    if (rtIsMissing(value)) return false;
  }
  return ldvRelationHolds(c.relation, value, c.value);
}

// With sample selection: the selection equation's response, and per selected response the
// observations in which its (single) selection condition holds.
void ldvCountSelected(const ModelSetup& setup, const GroupReading& reading,
                      ClassLevelInput& input) {
  const ObservationRowLayout& layout = reading.layout;
  const auto rowDoubles = static_cast<size_t>(layout.rowSize / 8);
  // Rows lie end to end in one vector: with a rowSize of 40 bytes a row is 5 doubles, and 200
  // doubles make 40 rows. A row size of zero gives no rows instead of a division by zero.
  const size_t rowCount = rowDoubles > 0 ? reading.rows.size() / rowDoubles : 0;
  for (size_t r = 0; r < setup.responses.size() && r < input.responses.size(); ++r) {
    const SelectionRecord* selection = setup.responses[r]->selection;
    if (selection == nullptr || selection->conditions.empty()) continue;
    // Set before the selection equation is looked up, so it stays true even when no count can be
    // made below.
    input.sampleSelection = true;
    const SelectionCondition& c = selection->conditions.front();
    // Finds the first response whose variable is the condition's, by the same entry or by the same
    // name; s ends at the response count when there is none.
    size_t s = 0;
    while (s < setup.responses.size() &&
           !(setup.responses[s]->variable != nullptr &&
             (setup.responses[s]->variable == c.variable ||
              ldvSameName(setup.responses[s]->variable->name, c.variableName))))
      ++s;
    if (s == setup.responses.size()) continue;
    // One field serves the whole step, so with several selected responses the last one found
    // decides it.
    input.selectionResponse = static_cast<int32_t>(s);
    // With several conditions no count is made, and hasSelectionCount is not set for this
    // response.
    if (selection->conditions.size() != 1) continue;
    const int32_t valueIndex = s < layout.valueIndex.size() ? layout.valueIndex[s] : -1;
    double count = 0;
    for (size_t i = 0; i < rowCount; ++i) {
      const RowView row{layout, reading.rows.data() + i * rowDoubles};
      // Frequencies are added, not rows or weights: a matching row of frequency 3 counts as three
      // observations.
      if (conditionHolds(c, input, input.responses[s], row, s, valueIndex))
        count += row.frequency();
    }
    input.responses[r].hasSelectionCount = true;
    input.responses[r].selectionCount = count;
  }
}

}  // namespace

void ldvDescribeClassEffects(const DesignRowSpec& design, ClassLevelInput& input) {
  input.effects.clear();
  // Maps each design effect to its entry in input.effects, or to -1 when it has no CLASS variable.
  // For the effects x, A, A*B, with x continuous, the result is -1, 0, 1.
  input.classEffectOf.assign(design.effects.size(), -1);
  for (size_t e = 0; e < design.effects.size(); ++e) {
    const DesignEffect& effect = design.effects[e];
    if (effect.classVariables.empty()) continue;
    OutClassEffect out;
    out.variables = effect.classVariables;
    // A column's index tuple holds its constructed members' columns, then a level index per
    // CLASS variable of the effect.
    const size_t members = effect.constructed.size();
    for (int32_t column = 0; column < effect.columnCount; ++column) {
      // Levels stay at -1 where the tuples do not reach, so each column still gets a combination
      // and positions keep matching design columns.
      std::vector<int32_t> levels(effect.classVariables.size(), -1);
      // With a tuple width of 3, one constructed member and two CLASS variables, column 2 starts
      // at 6 and its level indices are at 7 and 8.
      const size_t at = static_cast<size_t>(column) * static_cast<size_t>(effect.tupleWidth);
      if (effect.tupleWidth > 0 &&
          at + static_cast<size_t>(effect.tupleWidth) <= effect.indexTuples.size())
        for (size_t p = 0; p < levels.size() && members + p < size_t(effect.tupleWidth); ++p)
          levels[p] = effect.indexTuples[at + members + p];
      out.combinations.push_back(std::move(levels));
    }
    // Taken before the append, so the size is the position the new entry will get.
    input.classEffectOf[e] = static_cast<int32_t>(input.effects.size());
    input.effects.push_back(std::move(out));
  }
}

LdvOutputSession::LdvOutputSession(ProcedureContext& context) {
  ProcHost* host = context.host;
  // This and the two failure returns below leave the manager null; ready() then answers false, and
  // no error is raised.
  if (host == nullptr || host->hostVector == nullptr) return;
  if (hostOutputInit(&root_, host->outputContext) < 0 || root_ == nullptr) return;
  procs::OutputRecords r;
  r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
  r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, kLdvMessageSet);
  if (ucpDispatchObjectOp(root_, nullptr, kOpCreate, r.size(), r.data()) < 0) return;
  sink_.manager = r.handleOf(kKeyNewObject);
  // The callbacks hold this pointer, so the context must outlive the session and any copy of its
  // sink.
  ProcedureContext* c = &context;
  sink_.message = [c](int32_t number, const std::vector<std::string>& arguments) {
    ldvMessage(*c, kProcError, kLdvMessageSet, number, arguments);
  };
  sink_.log = [c](const std::string& line) {
    c->host->log(c->host, kProcNote, 0, 0, line.c_str());
  };
}

LdvOutputSession::~LdvOutputSession() {
  // The sink hands out the plain manager pointer, so it must not be written to after this release.
  if (sink_.manager != nullptr) ucpReleaseObject(sink_.manager);
}

// Builds the description in a fixed order: the CLASS variables first, because effects and
// responses refer to them by index, then the responses, then the selection counts, which need
// both.
ClassLevelInput ldvGroupClassLevelInput(const StepDesign& step, const ModelSetup& setup,
                                        const GroupReading& reading) {
  ClassLevelInput input;
  const DesignRowSpec& design = *step.levelize.design;
  const ObservationRowLayout& layout = reading.layout;
  input.hasWeight = layout.hasWeight;
  // Positions in the class table that serve as a response, gathered once so that each CLASS
  // variable below can be marked.
  std::set<int32_t> responseClasses;
  for (const RunResponse& r : step.responses)
    if (r.classIndex >= 0) responseClasses.insert(r.classIndex);
  for (size_t v = 0; v < design.classTable.size(); ++v) {
    const DesignVariable& variable = design.classTable[v];
    OutClassVariable out;
    out.name = variable.name;
    out.levelWidth = variable.levels.levelWidth;
    // Each text is taken at the full level width, so shorter levels may keep trailing blanks that
    // readers trim. The max keeps a negative width from turning into a huge length.
    for (int32_t k = 0; k < variable.levels.levelCount; ++k)
      out.levels.emplace_back(variable.levels.levelTexts[k],
                              static_cast<size_t>(std::max(0, variable.levels.levelWidth)));
    out.isResponse = responseClasses.count(static_cast<int32_t>(v)) != 0;
    input.classes.push_back(std::move(out));
  }

  ldvDescribeClassEffects(design, input);

  const auto rowDoubles = static_cast<size_t>(layout.rowSize / 8);
  const size_t rowCount = rowDoubles > 0 ? reading.rows.size() / rowDoubles : 0;
  for (size_t r = 0; r < setup.responses.size(); ++r) {
    const ResponseRecord& record = *setup.responses[r];
    OutResponse out;
    out.kind = responseKind(record.kind);
    out.name = record.variable != nullptr ? record.variable->name : std::string();
    // The response list is empty only in the first pass, so the direction comes from the first
    // response, and only when that is a frontier.
    if (record.kind == kResponseFrontier && input.responses.empty())
      input.frontierDirection = record.frontierSide == 1 ? 1 : 2;
    const int32_t valueIndex = r < layout.valueIndex.size() ? layout.valueIndex[r] : -1;
    const int32_t lowerIndex = r < layout.lowerLimitIndex.size() ? layout.lowerLimitIndex[r] : -1;
    const int32_t upperIndex = r < layout.upperLimitIndex.size() ? layout.upperLimitIndex[r] : -1;
    out.classIndex = r < step.responses.size() ? step.responses[r].classIndex : -1;
    // Sizing these vectors also selects the treatment below: a response with a non-empty frequency
    // vector is tallied by level, any other gets moments.
    if (out.kind == kOutResponseDiscrete && out.classIndex >= 0 &&
        static_cast<size_t>(out.classIndex) < input.classes.size()) {
      const size_t levels = input.classes[static_cast<size_t>(out.classIndex)].levels.size();
      out.frequency.assign(levels, 0.0);
      out.weight.assign(levels, 0.0);
    }
    out.lower = record.limits.lower;
    out.upper = record.limits.upper;
    out.lowerVariable = record.limits.lowerVariable != nullptr;
    out.upperVariable = record.limits.upperVariable != nullptr;
    // Weighted moments over the used rows (frequency times weight), standard deviation with
    // the number of observations less one as divisor.
    double sumWeights = 0, sum = 0, count = 0;
    for (size_t i = 0; i < rowCount; ++i) {
      const RowView row{layout, reading.rows.data() + i * rowDoubles};
      // A row with frequency 3, weight 0.5 and value 2 adds 1.5 to sumWeights, 3 to sum and 3 to
      // count.
      const double f = row.frequency(), w = row.weight() * f;
      if (!out.frequency.empty()) {
        const int32_t level = row.level(r);
        // Rows without a valid level are left out of both tallies.
        if (level >= 0 && static_cast<size_t>(level) < out.frequency.size()) {
          out.frequency[static_cast<size_t>(level)] += f;
          out.weight[static_cast<size_t>(level)] += w;
        }
        continue;
      }
      const double y = row.value(valueIndex);
      if (rtIsMissing(y)) continue;
      sumWeights += w;
      sum += w * y;
      count += f;
      if (out.kind == kOutResponseCensored) {
        // A limit stored with the row takes precedence over the constant limit of the response.
        const double lower = lowerIndex >= 0 ? row.value(lowerIndex) : record.limits.lower;
        const double upper = upperIndex >= 0 ? row.value(upperIndex) : record.limits.upper;
        // An infinite or missing limit counts nothing on its side. Values beyond the limit count
        // as at it, and the frequency is cut to a whole number, so 2.7 adds 2.
        if (std::isfinite(lower) && !rtIsMissing(lower) && y <= lower)
          out.atLower += static_cast<int32_t>(f);
        if (std::isfinite(upper) && !rtIsMissing(upper) && y >= upper)
          out.atUpper += static_cast<int32_t>(f);
      }
    }
    // Without positive weight the mean and standard deviation keep their initial values, which
    // avoids dividing by zero.
    if (out.frequency.empty() && sumWeights > 0) {
      out.mean = sum / sumWeights;
      double squares = 0;
      // The deviations need the finished mean, hence a second pass over the same rows with the
      // same missing test.
      for (size_t i = 0; i < rowCount; ++i) {
        const RowView row{layout, reading.rows.data() + i * rowDoubles};
        const double y = row.value(valueIndex);
        if (rtIsMissing(y)) continue;
        squares += row.weight() * row.frequency() * (y - out.mean) * (y - out.mean);
      }
      // The squares are weighted but the divisor counts observations: values 1 and 3 of weight 1
      // give mean 2, squares 2 and sqrt(2 / 1), about 1.414. One observation or fewer gives
      // missing.
      out.stdDev = count > 1 ? std::sqrt(squares / (count - 1)) : kRtMissing;
    }
    input.responses.push_back(std::move(out));
  }
  input.used = static_cast<double>(reading.kept());
  // Must follow the response loop, since it skips responses that input.responses does not hold
  // yet.
  ldvCountSelected(setup, reading, input);
  // The Box-Cox groups of each equation: the power, and the variables it transforms (the
  // response among them when it is transformed).
  for (const EquationRecord& equation : setup.equations) {
    OutBoxCoxEquation out;
    out.name = equation.name;
    for (const BoxCoxGroup* group : equation.boxCoxGroups) {
      if (group == nullptr || group->power == nullptr) continue;
      OutBoxCoxGroup g;
      g.parameter = group->power->name();
      g.status = group->power->state;
      for (const NameEntry* variable : group->variables)
        if (variable != nullptr) g.variables.push_back(variable->name);
      out.groups.push_back(std::move(g));
    }
    // Equations without a usable group are dropped, so positions here need not match those in
    // setup.equations.
    if (!out.groups.empty()) input.equations.push_back(std::move(out));
  }
  return input;
}

void ldvNoteDiscreteModels(ProcedureContext& context, const ModelSetup& setup,
                           const StepDesign& step) {
  for (size_t r = 0; r < setup.responses.size(); ++r) {
    const ResponseRecord* response = setup.responses[r];
    if (response == nullptr || response->kind != kResponseDiscrete) continue;
    int32_t levels = response->levelCount;
    const int32_t classIndex = r < step.responses.size() ? step.responses[r].classIndex : -1;
    // With 4 declared levels of which 3 have frequency, the note speaks of 3. Without a class
    // table entry the declared count stands.
    if (classIndex >= 0 && static_cast<size_t>(classIndex) < step.design.classTable.size())
      levels = std::min(
          levels, step.design.classTable[static_cast<size_t>(classIndex)].levels.levelsWithFrequency);
    // Fewer than two levels leave no model to name, so no note is written.
    if (levels < 2) continue;
    const std::string name = response->variable != nullptr ? response->variable->name : "";
    const std::string distribution = response->distribution == 2 ? "logit" : "probit";
    if (levels == 2)
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgBinaryModelChosen, {name, distribution});
    else
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgOrderedModelChosen,
                 {name, std::to_string(levels), distribution});
  }
}

int32_t ldvWriteGroupClassLevels(ProcedureContext& context, const LdvOutputSession& session,
                                 const StepDesign& step, const ModelSetup& setup,
                                 const GroupReading& reading) {
  // Tested first, so that the pass over the rows is spared when nothing can be written; the result
  // is then 0.
  if (!context.printEnabled || !session.ready()) return 0;
  return ldvWriteClassLevelTables(session.sink(), ldvGroupClassLevelInput(step, setup, reading));
}

}  // namespace limdep
