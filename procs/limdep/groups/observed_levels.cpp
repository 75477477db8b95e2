// The levels a discrete response is fitted over in a BY group, from its kept observations.
#include "procs/limdep/groups/observed_levels.h"

#include <algorithm>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {
namespace {

// Narrows each discrete response to the levels its kept observations carry.
// ldvObservedLevelTallies makes zeroed counts per level, the caller has them filled while the rows
// are read, and ldvFitObservedLevels then turns them into a level map and switches thresholds on
// or off through their parameters' state. An empty tally marks a response that is not narrowed
// here, such as the outcome of a selection model.
bool tallied(const ResponseRecord& response) {
  return response.kind == kResponseDiscrete && response.selection == nullptr;
}

std::string nameOf(const ResponseRecord& response) {
  if (response.variable == nullptr) return {};
  return std::string(response.variable->name, static_cast<size_t>(response.variable->nameLength));
}

// With L categories an equation keeps the thresholds between them: L - 1, one of which the
// intercept stands for unless the first is estimated.
void keepThresholds(EquationRecord& equation, int32_t categories) {
  // Four categories keep 3 thresholds when the first is estimated, else 2. State 0 is written as
  // well as 2, so a threshold switched off for a group with fewer levels comes back in the next
  // one.
  const int32_t kept = equation.firstLimitEstimated ? categories - 1 : categories - 2;
  for (int32_t k = 0; k < equation.limitParameters.count; ++k)
    static_cast<ParameterRecord*>(equation.limitParameters.items[k])->state = k < kept ? 0 : 2;
}

}  // namespace

ObservedLevelTallies ldvObservedLevelTallies(const ModelSetup& setup,
                                             const std::vector<int32_t>& levelCounts) {
  ObservedLevelTallies tallies(setup.responses.size());
  for (size_t r = 0; r < setup.responses.size() && r < levelCounts.size(); ++r)
    if (tallied(*setup.responses[r]) && levelCounts[r] > 0)
      tallies[r].assign(static_cast<size_t>(levelCounts[r]), 0.0);
  return tallies;
}

int32_t ldvFitObservedLevels(ProcedureContext& context, ModelSetup& setup,
                             const ObservedLevelTallies& tallies,
                             const std::vector<int32_t>& levelCounts) {
  for (size_t r = 0; r < setup.responses.size(); ++r) {
    ResponseRecord& response = *setup.responses[r];
    const int32_t e = response.equationIndex;
    EquationRecord* equation = e >= 0 && static_cast<size_t>(e) < setup.equations.size()
                                   ? &setup.equations[static_cast<size_t>(e)]
                                   : nullptr;
    const int32_t listed = r < levelCounts.size() ? levelCounts[r] : 0;
    // Without a tally the thresholds follow the listed levels, and the response's level map is
    // left alone.
    if (r >= tallies.size() || tallies[r].empty()) {
      if (equation != nullptr && equation->isDiscrete && listed > 0)
        keepThresholds(*equation, listed);
      continue;
    }
    const std::vector<double>& counts = tallies[r];
    std::vector<int32_t> map(counts.size(), -1);
    int32_t used = 0;
    // Counts {5, 0, 2} give the map {0, -1, 1} and used = 2; -1 marks a level without a place in
    // the fit.
    for (size_t level = 0; level < counts.size(); ++level)
      if (counts[level] > 0) map[level] = used++;
    if (used < 2) {
      ldvMessage(context, kProcError, kLdvMessageSet, kMsgDiscreteFewerThanTwoLevels,
                 {nameOf(response)});
      return 1;
    }
    // Both tests are needed: a group whose list is shorter than the response's levelCount stores a
    // map even when all its own levels were seen.
    if (used == static_cast<int32_t>(counts.size()) && used == response.levelCount) {
      response.usedLevelMap.clear();
      response.usedLevelCount = 0;
    } else {
      response.usedLevelMap = std::move(map);
      response.usedLevelCount = used;
    }
    if (equation != nullptr && equation->isDiscrete) keepThresholds(*equation, used);
  }
  return 0;
}

}  // namespace limdep
