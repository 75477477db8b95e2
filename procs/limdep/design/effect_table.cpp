// The design effect table: variable tables from the statement's rows and the provider's added
// variables, the constructed effects built once, chain effects turned into design effects (with
// the mixed-radix expansion over constructed records), the intercept, and effect labels.
#include "procs/limdep/design/effect_table.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "procs/limdep/statements/effect_language.h"

namespace {

// The number is set on both sides of the call because the host receives the whole entry and could
// overwrite it. When the host fills nothing, the entry keeps its defaults but still carries the
// number that later searches compare.
void fillFromHost(const DesignVariableSource* variables, int32_t number, DesignVariable* entry) {
  entry->variableNumber = number;
  if (variables != nullptr && variables->variableInfo != nullptr)
    variables->variableInfo(variables->context, number, entry);
  entry->variableNumber = number;
}

// Offsets are the running sum of the widths, so this must run once per entry, in table order,
// after type, length and format are filled in. Widths 16 and then 8 give offsets 0 and 16, a total
// of 24 and a widest level of 16.
void placeLevelWidth(DesignRowSpec* design, DesignVariable* entry) {
  entry->levelWidth = effClassLevelWidth(*design, *entry);
  entry->levels.levelWidth = entry->levelWidth;
  entry->levelOffset = design->levelWidthTotal;
  design->levelWidthTotal += entry->levelWidth;
  design->widestLevel = std::max(design->widestLevel, entry->levelWidth);
}

// Callers run this over a whole table after it has grown, since push_back can move the entries to
// new storage.
void linkLevelList(DesignVariable* entry) { entry->relink(); }

bool isIntercept(const limdep::EffectParseState* state, const std::string& name) {
  static constexpr std::string_view kIntercept = "Intercept";
  // The procedure's name comparison when the statement's host gives one; names are otherwise
  // compared without regard to case, trailing blanks removed.
  if (state != nullptr && state->host.compareNames)
    return limdep::effNamesEqual(*state, name, kIntercept);
  // Only trailing blanks are dropped: "INTERCEPT  " matches, while a leading blank prevents a
  // match.
  std::string_view trimmed = name;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  return trimmed.size() == kIntercept.size() &&
         std::equal(trimmed.begin(), trimmed.end(), kIntercept.begin(), [](char a, char b) {
           // The cast is needed because tolower is undefined for negative values other than EOF,
           // and plain char may be signed.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

int32_t recordCount(const DesignRowSpec& design, int32_t statement) {
  // A statementRanges entry holds the first record and the record count. A statement outside the
  // table counts as having no records, which the expansion in effBuildDesignEffects raises to 1.
  if (statement < 0 || static_cast<size_t>(statement) >= design.statementRanges.size()) return 0;
  return design.statementRanges[static_cast<size_t>(statement)].second;
}

int32_t firstRecord(const DesignRowSpec& design, int32_t statement) {
  if (statement < 0 || static_cast<size_t>(statement) >= design.statementRanges.size()) return 0;
  return design.statementRanges[static_cast<size_t>(statement)].first;
}

// The design effect of one chain effect before its expansion over constructed records; the
// constructed list holds EFFECT statement indices.
DesignEffect effectFromChain(DesignRowSpec* design, const limdep::EffectParseState* state,
                             const limdep::EffectNode& node, int32_t dataSetContinuous) {
  DesignEffect effect;
  effect.owner = design;
  // This points into the parse state's chain, so the parse state must live as long as the pointer
  // is used.
  effect.chainEffect = &node;
  effect.continuous = node.continuousItems;
  effect.crossed = node.crossItems;
  effect.nested = node.nestItems;
  effect.label = isIntercept(state, node.name) ? std::string("Intercept") : node.name;
  effect.writtenName = effect.label;
  // Added variables sit behind the data set's own continuous entries, and their codes run downward
  // from -2. With 5 data-set entries, code -2 becomes index 5 and code -4 becomes index 7.
  if (design->addedVariables != nullptr && design->addedVariables->continuousCount > 0) {
    for (auto* list : {&effect.continuous, &effect.crossed, &effect.nested})
      for (int32_t& code : *list)
        if (limdep::effIsNewNameCode(code)) code = dataSetContinuous + (-2 - code);
  }
  // Constructed references leave the crossed list for the constructed list.
  std::vector<int32_t> crossed;
  // Constructed codes count down from kEffConstructedBase: the base itself is statement 0 and the
  // base minus 1 is statement 1. Only the crossed list is searched for them.
  for (int32_t code : effect.crossed) {
    if (limdep::effIsConstructedCode(code)) {
      effect.constructed.push_back(limdep::kEffConstructedBase - code);
    } else {
      crossed.push_back(code);
    }
  }
  effect.crossed = std::move(crossed);
  // Built after the constructed references are gone, so that they do not appear among the combined
  // indices. Crossed entries come first, then nested ones, and secondCombined gets one zero for
  // each.
  effect.combined = effect.crossed;
  effect.combined.insert(effect.combined.end(), effect.nested.begin(), effect.nested.end());
  effect.secondCombined.assign(effect.combined.size(), 0);
  return effect;
}

// Lists the CLASS members of the constructed records that the effect does not already name, then
// the effect's own variables. With combined {2, 0} and members {0, 3, 3} the result is {3, 2, 0}.
// It must run after the expansion, when effect.constructed holds record indices instead of
// statement indices; clearing first makes a rebuild give the same list.
void buildClassVariableLists(DesignRowSpec* design) {
  const ConstructedBasisSource& source = design->constructed;
  for (DesignEffect& effect : design->effects) {
    effect.classVariables.clear();
    if (source.classMembers != nullptr) {
      for (int32_t k : effect.constructed) {
        const int32_t* members = nullptr;
        const int32_t count = source.classMembers(source.context, k, &members);
        for (int32_t i = 0; i < count; ++i) {
          const int32_t member = members[i];
          if (std::find(effect.combined.begin(), effect.combined.end(), member) !=
                  effect.combined.end() ||
              std::find(effect.classVariables.begin(), effect.classVariables.end(), member) !=
                  effect.classVariables.end())
            continue;
          effect.classVariables.push_back(member);
        }
      }
    }
    effect.classVariables.insert(effect.classVariables.end(), effect.combined.begin(),
                                 effect.combined.end());
  }
}

}  // namespace

int32_t effClassLevelWidth(const DesignRowSpec& design, const DesignVariable& entry) {
  if (design.levelWidthOption == 0) return 16;
  if (design.levelWidthOption != -1) return design.levelWidthOption;
  // One set flag is enough for the format width to win over the variable's own length.
  if (entry.formatFlags[0] != 0 || entry.formatFlags[1] != 0) return entry.formatWidth;
  return entry.type == 2 ? entry.length : 12;
}

// The order of the stages matters: defaults are copied into the CLASS entries, the constructed
// build receives the design with both variable tables filled, and the effect expansion then reads
// the record ranges. Cells and CLASS-variable lists come last because they follow the final effect
// list.
int32_t effBuildDesignEffects(DesignRowSpec* design, const DesignEffectRequest& request) {
  const limdep::EffectParseState* state = request.parseState;
  design->labelLengthLimit = state != nullptr ? state->maxNameLength : kDesignDefaultLabelLimit;
  design->classDefaults[0] = kDesignDefaultOrder;
  design->classDefaults[1] = kCodingDeviation;
  design->classDefaults[2] = 0;
  design->classDefaults[3] = kDesignDefaultReferenceCode;
  design->levelSeparator = ' ';
  design->classOption4Default = 0;
  design->status = 0;
  const AddedVariableProvider* added = design->addedVariables;

  // Continuous table: the row's variables, then the provider's.
  design->continuousTable.clear();
  if (request.hasContinuousRow) {
    for (int32_t number : request.continuousNumbers) {
      DesignVariable entry;
      fillFromHost(request.variables, number, &entry);
      design->continuousTable.push_back(std::move(entry));
    }
  }
  // Taken between the two loops: it is the table index of the first added variable, which
  // effectFromChain needs to translate new-name codes.
  const auto dataSetContinuous = static_cast<int32_t>(design->continuousTable.size());
  if (added != nullptr) {
    // An entry is appended even without a fill callback, so the table positions still agree with
    // the provider's count. The callback also gets the status and can change it.
    for (int32_t i = 0; i < added->continuousCount; ++i) {
      DesignVariable entry;
      if (added->fill != nullptr) added->fill(added->continuousContext, i, &entry, &design->status);
      design->continuousTable.push_back(std::move(entry));
    }
  }

  // CLASS table with level widths and offsets.
  design->classTable.clear();
  if (request.hasClassRow && request.variables != nullptr &&
      request.variables->queryClassAttributes != nullptr)
    request.variables->queryClassAttributes(request.variables->context, request.classNumbers.data(),
                                            static_cast<int32_t>(request.classNumbers.size()));
  // Both totals must be cleared before the first entry, since placeLevelWidth adds to them.
  design->widestLevel = 0;
  design->levelWidthTotal = 0;
  // Expects an entry already filled by the host or the provider, because the level width depends
  // on those fields. The design's defaults then replace whatever the filling put into the coding
  // fields.
  const auto classEntry = [&](DesignVariable entry) {
    entry.classCode = kDesignClassCode;
    entry.levels.codingKind = design->classDefaults[1];
    entry.classOption2 = design->classDefaults[2];
    entry.levels.referenceCode = design->classDefaults[3];
    entry.classOption4 = design->classOption4Default;
    entry.markers[0] = entry.markers[1] = -1;
    placeLevelWidth(design, &entry);
    design->classTable.push_back(std::move(entry));
  };
  if (request.hasClassRow) {
    for (int32_t number : request.classNumbers) {
      DesignVariable entry;
      fillFromHost(request.variables, number, &entry);
      classEntry(std::move(entry));
    }
  }
  if (added != nullptr) {
    for (int32_t i = 0; i < added->classCount; ++i) {
      DesignVariable entry;
      if (added->fill != nullptr) added->fill(added->classContext, i, &entry, &design->status);
      classEntry(std::move(entry));
    }
  }
  for (DesignVariable& entry : design->classTable) linkLevelList(&entry);
  for (DesignVariable& entry : design->continuousTable) linkLevelList(&entry);

  // The flag keeps the build from running twice on one design, so a later call refreshes the
  // tables and effects over the same constructed records. A nonzero result returns before the
  // effects, cells and flags are touched.
  if (!design->constructedBuilt && design->constructed.build != nullptr) {
    const int32_t result = design->constructed.build(design->constructed.context, design);
    design->constructedBuilt = 1;
    if (result != 0) {
      design->status = std::max(design->status, result);
      return result;
    }
  }
  if (design->constructed.count != nullptr)
    design->constructedCount = design->constructed.count(design->constructed.context);

  // Without an effect row the effects, multiplicity and modelEffectCount keep their earlier
  // values. With a row but no parse state the chain is empty, leaving at most the intercept.
  if (request.hasEffectRow) {
    std::vector<const limdep::EffectNode*> chain;
    if (state != nullptr) chain = limdep::effChain(*state);
    // Counts effects as written, without the intercept and before expansion; multiplicity tells
    // how many design effects each of them became.
    design->modelEffectCount = static_cast<int32_t>(chain.size());
    design->multiplicity.assign(chain.size(), 1);
    design->effects.clear();
    if (!request.noIntercept) {
      DesignEffect intercept;
      intercept.owner = design;
      intercept.label = intercept.writtenName = "Intercept";
      design->effects.push_back(std::move(intercept));
    }
    for (size_t c = 0; c < chain.size(); ++c) {
      DesignEffect base = effectFromChain(design, state, *chain[c], dataSetContinuous);
      // Mixed radix over the references' records, the last reference fastest. A statement
      // with no records still gives one design effect (its count is taken as 1).
      std::vector<int32_t> radix;
      // An effect without constructed references keeps m at 1 and passes through the loop as a
      // single copy with its written label.
      int32_t m = 1;
      for (int32_t statement : base.constructed) {
        radix.push_back(std::max(recordCount(*design, statement), 1));
        m *= radix.back();
      }
      design->multiplicity[c] = m;
      for (int32_t copy = 0; copy < m; ++copy) {
        DesignEffect effect = base;
        effect.expansion = copy > 0 ? 1 : 0;
        int32_t rest = copy;
        // Splits the copy number into one digit per reference. With ranges (0, 2) and (2, 3), m is
        // 6; copy 4 gives 4 % 3 = 1 for the last reference and then 1 % 2 = 1 for the first, so
        // the records are {1, 3}. Testing before the decrement keeps the unsigned index from
        // wrapping when there are no references.
        for (size_t z = radix.size(); z-- > 0;) {
          effect.constructed[z] = firstRecord(*design, base.constructed[z]) + rest % radix[z];
          rest /= radix[z];
        }
        // The label can only be composed now, as it uses the names of the chosen records.
        // writtenName keeps the text from the statement, which all copies share.
        if (!effect.constructed.empty()) effComposeEffectLabel(*design, &effect);
        design->effects.push_back(std::move(effect));
      }
    }
  }
  // No intercept follows the caller's flag; the second flag only adds its bit (full-rank coding
  // may have been chosen before).
  design->modelFlags = static_cast<uint8_t>((design->modelFlags & ~kDesignNoIntercept) |
                                            (request.noIntercept ? kDesignNoIntercept : 0) |
                                            (request.secondFlag ? kDesignFullRankCoding : 0));
  // Sized from the expanded list, so there is one cell for each design effect, the intercept
  // included.
  design->cells.assign(design->effects.size(), EffectCell{0, 0});
  buildClassVariableLists(design);
  return 0;
}

// Each name is appended with a "*" behind it, and the last separator is then replaced or dropped.
// Indices outside their table are skipped without a mark in the label.
void effComposeEffectLabel(const DesignRowSpec& design, DesignEffect* effect) {
  std::string label;
  const auto append = [&](const std::string& name) { label += name + "*"; };
  for (int32_t index : effect->continuous)
    if (index >= 0 && static_cast<size_t>(index) < design.continuousTable.size())
      append(design.continuousTable[static_cast<size_t>(index)].name);
  const ConstructedBasisSource& source = design.constructed;
  for (int32_t k : effect->constructed)
    append(source.name != nullptr ? std::string(source.name(source.context, k)) : std::string());
  for (int32_t index : effect->crossed)
    if (index >= 0 && static_cast<size_t>(index) < design.classTable.size())
      append(design.classTable[static_cast<size_t>(index)].name);
  const size_t beforeNested = label.size();
  for (int32_t index : effect->nested)
    if (index >= 0 && static_cast<size_t>(index) < design.classTable.size())
      append(design.classTable[static_cast<size_t>(index)].name);
  // The "*" before the nested names becomes the opening parenthesis and the final one the closing:
  // "x*A*B*C*" with B and C nested gives "x*A(B*C)". With nested names only there is no separator
  // to turn, so "B*C*" just loses its last character.
  if (label.size() > beforeNested && beforeNested > 0) {
    label[beforeNested - 1] = '(';
    label.back() = ')';
  } else if (!label.empty()) {
    label.pop_back();
  }
  // The cut counts characters and may fall inside the parentheses: a limit of 6 turns "x*A(B*C)"
  // into "x*A(B*". A negative limit means no cut.
  if (design.labelLengthLimit >= 0 && label.size() > static_cast<size_t>(design.labelLengthLimit))
    label.resize(static_cast<size_t>(design.labelLengthLimit));
  effect->label = std::move(label);
}

void effAddClassVariable(const DesignVariableSource& variables, DesignRowSpec* design,
                         int32_t number) {
  if (effFindClassVariable(*design, number) >= 0) return;
  DesignVariable entry;
  fillFromHost(&variables, number, &entry);
  // Must follow the host's filling, which supplies the fields for the width. The new entry's
  // offset continues from the current total, so the offsets of existing entries do not change.
  placeLevelWidth(design, &entry);
  design->classTable.push_back(std::move(entry));
  for (DesignVariable& v : design->classTable) linkLevelList(&v);
}

int32_t effFindClassVariable(const DesignRowSpec& design, int32_t number) {
  for (size_t i = 0; i < design.classTable.size(); ++i)
    if (design.classTable[i].variableNumber == number) return static_cast<int32_t>(i);
  return -1;
}

// Works in two passes: the first assigns indices, the second appends. With 4 and 7 in the table,
// numbers {7, 0, 9} give index 1 for 7 and 2 for 9, and leave the middle index unwritten. If 9 is
// numeric all numbers end as 0; otherwise 9 stays and the result is 1.
int32_t effAddContinuousVariables(const DesignVariableSource& variables, DesignRowSpec* design,
                                  int32_t count, int32_t* numbers, int32_t* indices) {
  // The search covers only entries present at the start, so a new number given twice is appended
  // twice. effRemoveDuplicateNumbers gives a list without repeats.
  const auto present = static_cast<int32_t>(design->continuousTable.size());
  std::vector<int32_t> appended;
  for (int32_t i = 0; i < count; ++i) {
    if (numbers[i] <= 0) continue;
    int32_t found = -1;
    for (int32_t j = 0; j < present; ++j)
      if (design->continuousTable[static_cast<size_t>(j)].variableNumber == numbers[i]) found = j;
    if (found >= 0) {
      indices[i] = found;
      numbers[i] = 0;
    } else {
      // The index is assigned before the entry exists; it holds because the second pass appends in
      // exactly this order.
      indices[i] = present + static_cast<int32_t>(appended.size());
      appended.push_back(i);
    }
  }
  int32_t result = 0;
  for (int32_t i : appended) {
    DesignVariable entry;
    fillFromHost(&variables, numbers[i], &entry);
    if (entry.type == 1) {
      numbers[i] = 0;
    } else {
      result = 1;
    }
    // Non-numeric entries are appended as well, otherwise the indices already given to later
    // variables would be off by one.
    design->continuousTable.push_back(std::move(entry));
  }
  for (DesignVariable& v : design->continuousTable) linkLevelList(&v);
  return result;
}

// Stops at the first match; a count of 0 gives 0.
int32_t effAnyClassVariable(const DesignRowSpec& design, int32_t count, const int32_t* numbers) {
  for (int32_t i = 0; i < count; ++i)
    if (effFindClassVariable(design, numbers[i]) >= 0) return 1;
  return 0;
}

// Compacts in place: kept never passes i, so no unread number is overwritten. {5, 3, 5, 8, 3}
// becomes {5, 3, 8, 8, 3} with a result of 3, and the places from the result on hold leftovers
// that callers must ignore.
int32_t effRemoveDuplicateNumbers(int32_t* numbers, int32_t count) {
  std::unordered_set<int32_t> seen;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i)
    if (seen.insert(numbers[i]).second) numbers[kept++] = numbers[i];
  return kept;
}
