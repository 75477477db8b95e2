// Column names and labels of a design: index tuples under full-rank coding, per-effect labels
// with cut or generated names, constructed-effect column labels, the level-naming route, and
// the comparator of the name trees that make column names unique.
#include "procs/limdep/design/column_labels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

namespace {

const char* constructedName(const DesignRowSpec& design, int32_t k) {
  const ConstructedBasisSource& source = design.constructed;
  return source.name != nullptr ? source.name(source.context, k) : "";
}

// Without a callback the count is 0: effNameLevelColumns then makes no level records, while
// effBuildIndexTuples raises it to 1 before dividing by it.
int32_t constructedColumns(const DesignRowSpec& design, int32_t k) {
  const ConstructedBasisSource& source = design.constructed;
  return source.columnCount != nullptr ? source.columnCount(source.context, k) : 0;
}

// The callback reports the length separately, so its text need not end in a zero byte. A missing
// callback or a null text gives an empty label.
std::string constructedColumnLabel(const DesignRowSpec& design, int32_t k, int32_t column) {
  const ConstructedBasisSource& source = design.constructed;
  if (source.columnLabel == nullptr) return {};
  int32_t length = 0;
  const char* text = source.columnLabel(source.context, k, column, &length);
  return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(length));
}

// The part a CLASS level adds: the coded text with number x + 1, or the level text x.
std::string levelPart(const DesignVariable& variable, int32_t x) {
  // Levels count from 0 but coded names from 1: level 0 under kCodingPolynomial becomes "POLY1".
  if (const char* prefix = effCodedLevelPrefix(variable.levels.codingKind))
    return prefix + std::to_string(x + 1);
  return effLevelText(variable, x);
}

// Fills a fixed-width field that has no terminating zero: in a width of 4, "ab" becomes "ab" and
// two blanks, and "abcdef" is cut to "abcd". Such a field is read back with trimmedField, not as a
// C string.
void putPadded(char* field, size_t width, std::string_view text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
}

// Reads a fixed-width field back. The text is cut at a zero byte first and its trailing blanks go
// second, so blanks standing before the zero are dropped too. A field of blanks gives an empty
// string.
std::string trimmedField(const char* field, size_t width) {
  std::string text(field, width);
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  const size_t last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

// The name made valid by the host's name service, in a field of the session's name length (so
// that a name the service lengthens, by a leading "_", keeps its last character).
std::string normalized(std::string name, const LevelNamingServices& naming) {
  if (naming.normalizeName != nullptr && !name.empty()) {
    // The field is at least as long as the name, so nothing is cut before the service sees it: a
    // limit of 8 and a name of 12 characters give 12, a name of 5 gives 8. The name may not exceed
    // kNamingNameCapacity, because clamp needs its lower bound not to be above the upper one.
    const auto field = std::clamp<size_t>(static_cast<size_t>(std::max(naming.maxNameLength, 1)),
                                          name.size(), kNamingNameCapacity);
    name.resize(field, ' ');
    naming.normalizeName(naming.context, name.data(), static_cast<int32_t>(name.size()));
    const size_t last = name.find_last_not_of(' ');
    name.resize(last == std::string::npos ? 0 : last + 1);
  }
  return name;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// `name`, or when an earlier column has it already (in any case: names that differ only in
// case are one variable in a data set) the name with "_1", "_2", ... in place of its last
// characters where the session's name length leaves no room.
std::string uniqueName(const std::string& name, size_t limit, std::set<std::string>& taken) {
  std::string candidate = name;
  // insert both tests and records the candidate, so the name returned is already in taken and the
  // caller adds nothing. The set holds the upper-case forms, the result keeps its own case.
  for (int32_t k = 1; !taken.insert(upperCase(candidate)).second; ++k) {
    std::string suffix(1, '_');
    suffix.append(std::to_string(k));
    // Each try starts from the original name, so AGE goes to AGE_1 and then AGE_2, not AGE_1_2.
    // With a limit of 8, TREATMENT keeps 6 characters and becomes TREATM_1; a limit no longer than
    // the suffix leaves the suffix alone. A name that is free at once is not cut to the limit.
    const size_t keep = limit > suffix.size() ? std::min(name.size(), limit - suffix.size()) : 0;
    candidate.assign(name, 0, keep);
    candidate.append(suffix);
  }
  return candidate;
}

// resize keeps the texts already there, so effBuildEffectLabels can run effect by effect without
// losing the columns of earlier ones.
void ensureColumnTexts(DesignRowSpec* design) {
  design->columnNames.resize(static_cast<size_t>(std::max(design->columnTotal, 0)));
  design->columnLabels.resize(static_cast<size_t>(std::max(design->columnTotal, 0)));
}

}  // namespace

// A null result means that the level's own text names the column; levelPart and
// effNameLevelColumns both choose their route by it.
const char* effCodedLevelPrefix(int32_t codingKind) {
  switch (codingKind) {
    case kCodingOrthDeviation:
      return "OEFF";
    case kCodingOrthReference:
      return "OREF";
    case kCodingPolynomial:
      return "POLY";
    case kCodingOrthPolynomial:
      return "OPOLY";
    case kCodingOrthStep:
      return "OORD";
    case kCodingOrthBalancedStep:
      return "OBATH";
    default:
      return nullptr;
  }
}

std::string effLevelText(const DesignVariable& variable, int32_t level) {
  const ClassLevelList& list = variable.levels;
  // An index outside the list, such as the -1 of an unset tuple entry, gives an empty text instead
  // of a read outside levelTexts.
  if (list.levelTexts == nullptr || level < 0 || level >= list.levelCount) return {};
  return trimmedField(list.levelTexts[level], static_cast<size_t>(std::max(list.levelWidth, 0)));
}

// Gives each column of the effect a tuple: first the column index within each constructed member,
// then the level index of each entry of classVariables, with -1 where none applies. CLASS columns
// vary fastest, then the last constructed member. With 2 CLASS columns and members of 2 and 3
// columns, column 9 has class column 1 and rest 4, which splits into 1 for the second member and 1
// for the first. Both labelling routes read these tuples, so this runs before them.
void effBuildIndexTuples(const DesignRowSpec& design, DesignEffect* effect) {
  const int32_t classColumns = std::max(effect->classColumnCount, 1);
  const size_t rowWidth = effect->combined.size();
  // The combination table has a row per CLASS column; one built for another layout (the design
  // laid out again, without its intercept) is built anew rather than read past its end.
  const size_t tableSize = static_cast<size_t>(classColumns) * rowWidth;
  if (rowWidth > 0 && effect->fullRankCombinations.size() != tableSize)
    effBuildFullRankCombinations(design, effect);
  const size_t members = effect->constructed.size();
  effect->tupleWidth = static_cast<int32_t>(members + effect->classVariables.size());
  effect->indexTuples.assign(
      static_cast<size_t>(effect->tupleWidth) * static_cast<size_t>(effect->columnCount), -1);
  for (int32_t column = 0; column < effect->columnCount; ++column) {
    int32_t* tuple = effect->indexTuples.data() + static_cast<int64_t>(column) * effect->tupleWidth;
    const int32_t classColumn = column % classColumns;
    int32_t rest = column / classColumns;
    // Walks from the last member back, since the remainder belongs to the fastest varying one.
    for (size_t z = members; z-- > 0;) {
      const int32_t m = std::max(constructedColumns(design, effect->constructed[z]), 1);
      tuple[z] = rest % m;
      rest /= m;
    }
    // If the table still has another size after the rebuild, the CLASS entries stay -1 instead of
    // being read from wrong places.
    if (effect->fullRankCombinations.size() != tableSize) continue;
    for (size_t p = 0; p < effect->classVariables.size(); ++p) {
      // The table's columns follow combined, the tuple follows classVariables; the two orders may
      // differ, so the position is looked up by variable index.
      const auto found =
          std::find(effect->combined.begin(), effect->combined.end(), effect->classVariables[p]);
      if (found == effect->combined.end()) continue;
      tuple[members + p] =
          effect->fullRankCombinations[static_cast<size_t>(classColumn) * rowWidth +
                                       static_cast<size_t>(found - effect->combined.begin())];
    }
  }
}

// Builds each label from the effect's label, the constructed members' column labels and the CLASS
// level parts, then derives the name from the label or from a running number. The index tuples
// must exist; without them a label is just the effect's label. Names are not made unique here,
// unlike in effNameLevelColumns.
void effBuildEffectLabels(DesignRowSpec* design, int32_t effectIndex, int32_t longestEffectLabel,
                          const LevelNamingServices& naming) {
  ensureColumnTexts(design);
  const DesignEffect& effect = design->effects[static_cast<size_t>(effectIndex)];
  const size_t members = effect.constructed.size();
  const ConstructedBasisSource& source = design->constructed;
  for (int32_t j = 0; j < effect.columnCount; ++j) {
    const int32_t column = effect.firstColumn + j;
    const int32_t* tuple =
        effect.indexTuples.empty()
            ? nullptr
            : effect.indexTuples.data() + static_cast<int64_t>(j) * effect.tupleWidth;
    std::string label = effect.label;
    // Pads short effect labels so that the level parts line up: with a longest label of 3, "A"
    // gets two blanks before its parts are added.
    if (design->perEffectNaming == 1 && label.size() < static_cast<size_t>(longestEffectLabel))
      label.resize(static_cast<size_t>(longestEffectLabel), ' ');
    for (size_t z = 0; z < members && tuple != nullptr; ++z) {
      const int32_t k = effect.constructed[z];
      // A member whose widest label is 0 adds nothing, not even the separating blank.
      if (source.widestLabel == nullptr || source.widestLabel(source.context, k) == 0) continue;
      label += ' ';
      label += constructedColumnLabel(*design, k, tuple[z]);
    }
    bool firstClass = true;
    for (size_t p = 0; p < effect.classVariables.size() && tuple != nullptr; ++p) {
      const DesignVariable& variable =
          design->classTable[static_cast<size_t>(effect.classVariables[p])];
      // Skipped before firstClass is cleared, so the next variable still gets the blank. With '*'
      // as separator, effect A*B at levels 1 and 2 reads "A*B 1*2".
      if (variable.memberFlag == 1) continue;
      label += firstClass ? ' ' : design->levelSeparator;
      firstClass = false;
      label += levelPart(variable, tuple[members + p]);
    }
    design->longestLabel = std::max(design->longestLabel, static_cast<int32_t>(label.size()));
    std::string name;
    if (design->generatedNames != 0) {
      name = (design->namePrefix.empty() ? std::string("_X") : design->namePrefix) +
             std::to_string(j + 1);
    } else {
      // Only the name is cut to the limit; the label keeps its full length. The cut comes before
      // the name service, which therefore sees the shortened text.
      name = normalized(label.substr(0, std::min<size_t>(label.size(), kDesignColumnNameLimit)),
                        naming);
    }
    design->longestName = std::max(design->longestName, static_cast<int32_t>(name.size()));
    design->columnLabels[static_cast<size_t>(column)] = std::move(label);
    design->columnNames[static_cast<size_t>(column)] = std::move(name);
  }
}

// Each node holds a text pointer at byte `offset`, copied out with memcpy so that the node's type
// need not be known. A null node or null text counts as empty and sorts first. The comparison is
// case-sensitive, unlike the one in uniqueName.
int32_t effCompareNames(const void* a, const void* b, void*, int32_t offset) {
  const auto textOf = [offset](const void* node) -> const char* {
    if (node == nullptr) return "";
    const char* text = nullptr;
    std::memcpy(&text, static_cast<const char*>(node) + offset, sizeof text);
    return text == nullptr ? "" : text;
  };
  const int result = std::strcmp(textOf(a), textOf(b));
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

std::vector<std::string> effLabelConstructedColumns(const DesignRowSpec& design,
                                                    const ConstructedLabelInput& input,
                                                    int32_t* widest) {
  std::vector<std::string> labels;
  // This return leaves *widest as it was; the paths below write it, with 0 when there are no
  // labels.
  if (input.hasLabels) return labels;
  // Levels of a CLASS member that have columns: all, or all but the last under full-rank coding.
  const auto levelColumns = [&](const DesignVariable& variable) {
    const int32_t count = variable.levels.levelCount;
    // Under full-rank coding 3 levels give labels for levels 0 and 1; the max keeps a variable
    // without levels at 0 instead of -1.
    return design.fullRank() ? std::max(count - 1, 0) : count;
  };
  switch (input.kind) {
    case kConstructedCollection:
      for (const std::string& name : input.continuousMembers) labels.push_back(name);
      for (int32_t index : input.classMembers) {
        const DesignVariable& variable = design.classTable[static_cast<size_t>(index)];
        for (int32_t k = 0; k < levelColumns(variable); ++k)
          labels.push_back(variable.name + ":" + levelPart(variable, k));
      }
      break;
    case kConstructedSpline:
      if (input.split) break;
      // Two variables x and z with 2 columns each give x:1, x:2, z:1, z:2; a single variable gives
      // just 1 and 2.
      for (const std::string& name : input.continuousMembers)
        for (int32_t k = 1; k <= input.columnsPerVariable; ++k)
          labels.push_back((input.continuousMembers.size() > 1 ? name + ":" : std::string()) +
                           std::to_string(k));
      break;
    case kConstructedLag:
      // Levels come from the first CLASS member alone and carry no variable name, as there is
      // nothing to tell apart.
      if (!input.classMembers.empty()) {
        const DesignVariable& variable =
            design.classTable[static_cast<size_t>(input.classMembers.front())];
        for (int32_t k = 0; k < levelColumns(variable); ++k)
          labels.push_back(levelPart(variable, k));
      }
      break;
    case kConstructedPolynomial:
      // A split polynomial gets one empty label, so the result has one entry although its width is
      // 0.
      if (input.split) labels.emplace_back();
      break;
    default:
      break;
  }
  int32_t longest = 0;
  for (const std::string& label : labels)
    longest = std::max(longest, static_cast<int32_t>(label.size()));
  if (widest != nullptr) *widest = longest;
  return labels;
}

// Names the columns in three stages: naming records for the constructed effects and CLASS
// variables, an item per column pointing to the level records it combines, and the final texts
// after the two naming calls. CLASS variable v has record constructedCount + v, an offset the item
// stage relies on. Memory comes from the pool and is not released here. A failed allocation
// returns kLevelStatusNoMemory before the design's names and labels are touched.
int32_t effNameLevelColumns(DesignRowSpec* design, HostPool* pool,
                            const LevelNamingServices& naming) {
  const int32_t constructedCount = std::max(design->constructedCount, 0);
  const auto classCount = static_cast<int32_t>(design->classTable.size());
  const int32_t recordCount = constructedCount + classCount;
  ClassNamingRecord* records = recordCount > 0 ? effCreateNameEntries(recordCount, pool) : nullptr;
  if (recordCount > 0 && records == nullptr) return kLevelStatusNoMemory;
  const auto allocate = [pool](int64_t bytes) {
    // At least 8 bytes are requested, so a count of 0, such as an effect without continuous
    // variables, is no zero-size request and a null can be taken as out of memory.
    return pool->allocate(pool, std::max<int64_t>(bytes, 8), kPoolZeroFill);
  };
  // Per record, its level records in order (to find a level by index).
  std::vector<std::vector<LevelNamingRecord*>> levelsOf(static_cast<size_t>(recordCount));
  // Allocates a record's levels as one array, chained through next and pointing back to their
  // owner. levelsOf keeps the same pointers for access by index. A count of 0 is a success without
  // levels.
  const auto addLevels = [&](int32_t r, int32_t count) -> bool {
    if (count <= 0) return true;
    auto* levels = static_cast<LevelNamingRecord*>(
        allocate(static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(LevelNamingRecord))));
    if (levels == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) {
      levels[i].owner = &records[r];
      levels[i].next = i + 1 < count ? &levels[i + 1] : nullptr;
      std::memset(levels[i].columnName, ' ', sizeof levels[i].columnName);
      levelsOf[static_cast<size_t>(r)].push_back(&levels[i]);
    }
    records[r].levels = levels;
    return true;
  };
  const auto setLevelTexts = [](LevelNamingRecord* level, std::string_view text) {
    putPadded(level->suffix, sizeof level->suffix, text.substr(0, kNamingValueTextWidth));
    putPadded(level->text, sizeof level->text, text.substr(0, kNamingTextWidth));
  };
  const auto copyToValueTexts = [](LevelNamingRecord* level) {
    std::memcpy(level->valueText, level->suffix, kNamingValueTextWidth);
    std::memcpy(level->levelLabel, level->text, kNamingTextWidth);
  };

  for (int32_t k = 0; k < constructedCount; ++k) {
    ClassNamingRecord& record = records[k];
    const std::string name = constructedName(*design, k);
    putPadded(record.name, sizeof record.name, name);
    putPadded(record.label, sizeof record.label, name);
    record.formattedLength = 0;
    const int32_t columns = constructedColumns(*design, k);
    if (!addLevels(k, columns)) return kLevelStatusNoMemory;
    for (int32_t c = 0; c < columns; ++c) {
      LevelNamingRecord* level = levelsOf[static_cast<size_t>(k)][static_cast<size_t>(c)];
      setLevelTexts(level, constructedColumnLabel(*design, k, c));
      copyToValueTexts(level);
    }
  }
  for (int32_t v = 0; v < classCount; ++v) {
    const DesignVariable& variable = design->classTable[static_cast<size_t>(v)];
    const int32_t r = constructedCount + v;
    ClassNamingRecord& record = records[r];
    const int32_t levelCount = variable.levels.levelCount;
    // The record of a variable without levels is skipped but keeps its place, so the numbers of
    // later variables do not shift.
    if (levelCount <= 0) continue;
    putPadded(record.name, sizeof record.name, variable.name);
    putPadded(record.label, sizeof record.label,
              variable.label.empty() ? variable.name : variable.label);
    record.formattedLength = variable.formatFlags[0];
    record.cprefix = variable.cprefix;
    record.lprefix = variable.lprefix;
    if (!addLevels(r, levelCount)) return kLevelStatusNoMemory;
    const int32_t kind = variable.levels.codingKind;
    const char* prefix = effCodedLevelPrefix(kind);
    for (int32_t i = 0; i < levelCount; ++i) {
      LevelNamingRecord* level = levelsOf[static_cast<size_t>(r)][static_cast<size_t>(i)];
      setLevelTexts(level, effLevelText(variable, i));
      // Coded levels are numbered from 1: level 0 with prefix POLY gets the value text "POLY1" and
      // the label "POLY 1". The suffix and text fields still hold the level's own text.
      if (prefix != nullptr) {
        const std::string number = std::to_string(i + 1);
        putPadded(level->valueText, kNamingValueTextWidth, prefix + number);
        putPadded(level->levelLabel, kNamingTextWidth, std::string(prefix) + " " + number);
      } else if (kind != kCodingUnsettled && kind >= 0 && kind <= kCodingOrthBalancedStep) {
        copyToValueTexts(level);
      }
    }
  }
  // Continuous parts: name and label of each continuous variable.
  std::vector<ContinuousNamingPart> continuousParts(design->continuousTable.size());
  for (size_t i = 0; i < continuousParts.size(); ++i) {
    const DesignVariable& variable = design->continuousTable[i];
    putPadded(continuousParts[i].name, kNamingNameCapacity, variable.name);
    putPadded(continuousParts[i].label, kNamingTextWidth, variable.label);
  }

  const int32_t columnTotal = std::max(design->columnTotal, 0);
  auto* items = static_cast<ColumnNamingItem*>(
      allocate(static_cast<int64_t>(columnTotal) * static_cast<int64_t>(sizeof(ColumnNamingItem))));
  if (columnTotal > 0 && items == nullptr) return kLevelStatusNoMemory;
  for (const DesignEffect& effect : design->effects) {
    const size_t members = effect.constructed.size();
    const int32_t partCount = static_cast<int32_t>(members + effect.combined.size());
    for (int32_t j = 0; j < effect.columnCount; ++j) {
      ColumnNamingItem& item = items[effect.firstColumn + j];
      std::memset(item.name, ' ', sizeof item.name);
      std::memset(item.label, ' ', sizeof item.label);
      item.classPartCount = partCount;
      item.continuousPartCount = static_cast<int32_t>(effect.continuous.size());
      item.valuePartCount = static_cast<int32_t>(effect.crossed.size() + members);
      auto** parts = static_cast<LevelNamingRecord**>(
          allocate(static_cast<int64_t>(partCount) * static_cast<int64_t>(sizeof(void*))));
      auto* continuous = static_cast<ContinuousNamingPart*>(
          allocate(static_cast<int64_t>(effect.continuous.size()) *
                   static_cast<int64_t>(sizeof(ContinuousNamingPart))));
      if (parts == nullptr || continuous == nullptr) return kLevelStatusNoMemory;
      item.classParts = parts;
      item.continuousParts = continuous;
      const int32_t* tuple =
          effect.indexTuples.empty()
              ? nullptr
              : effect.indexTuples.data() + static_cast<int64_t>(j) * effect.tupleWidth;
      // Counts the parts really found. Missing levels leave no gap in parts, and the counts set
      // earlier from the effect's size are lowered to this number below.
      int32_t filled = 0;
      const auto levelAt = [&](int32_t record, int32_t index) -> LevelNamingRecord* {
        const auto& levels = levelsOf[static_cast<size_t>(record)];
        // Unset tuple entries are -1 and end here, as do levels of a record that has none.
        if (index < 0 || static_cast<size_t>(index) >= levels.size()) return nullptr;
        return levels[static_cast<size_t>(index)];
      };
      for (size_t z = 0; z < members && tuple != nullptr; ++z)
        if (LevelNamingRecord* level = levelAt(effect.constructed[z], tuple[z]))
          parts[filled++] = level;
      // Parts follow the order of combined, while the tuple is ordered by classVariables after the
      // constructed members, hence the search for the position.
      for (int32_t index : effect.combined) {
        const auto at =
            std::find(effect.classVariables.begin(), effect.classVariables.end(), index);
        if (tuple == nullptr || at == effect.classVariables.end()) continue;
        const int32_t entry =
            tuple[members + static_cast<size_t>(at - effect.classVariables.begin())];
        if (LevelNamingRecord* level = levelAt(constructedCount + index, entry))
          parts[filled++] = level;
      }
      item.classPartCount = filled;
      // Value parts are counted among the parts found, so their number may not exceed filled.
      item.valuePartCount = std::min(item.valuePartCount, filled);
      for (size_t c = 0; c < effect.continuous.size(); ++c)
        continuous[c] = continuousParts[static_cast<size_t>(effect.continuous[c])];
    }
  }
  // The items point to the level records, so what this call writes there is seen by the join that
  // follows; the order of the two calls matters.
  if (recordCount > 0) effMakeValidName(records, recordCount, naming);
  effJoinInteractionName(items, columnTotal, naming);

  ensureColumnTexts(design);
  const bool intercept = !design->noIntercept() && !design->effects.empty();
  // Names that the name service made equal ("New York" and "New-York" both New_York) are told
  // apart here, so every column names its own parameter.
  std::set<std::string> taken;
  const size_t nameLimit =
      static_cast<size_t>(std::clamp(naming.maxNameLength, 1, kNamingNameCapacity));
  for (int32_t c = 0; c < columnTotal; ++c) {
    std::string name, label;
    // The intercept goes through the same steps as the other columns and, being first, takes its
    // name: a later column named "intercept" gets a suffix.
    if (c == 0 && intercept) {
      name = label = "Intercept";
    } else {
      name = trimmedField(items[c].name, kNamingNameCapacity);
      label = trimmedField(items[c].label, kNamingTextWidth);
    }
    name = normalized(std::move(name), naming);
    // Empty names stay empty and are not recorded; otherwise the second of them would become "_1".
    if (!name.empty()) name = uniqueName(name, nameLimit, taken);
    design->longestName = std::max(design->longestName, static_cast<int32_t>(name.size()));
    design->longestLabel = std::max(design->longestLabel, static_cast<int32_t>(label.size()));
    design->columnNames[static_cast<size_t>(c)] = std::move(name);
    design->columnLabels[static_cast<size_t>(c)] = std::move(label);
  }
  return 0;
}
