// Tests of level names and interaction names: name prefixes and numeric suffixes under
// VALIDVARNAME, label prefixes and the cut of long level texts, common leading blanks, the
// joining of CLASS and continuous parts (and its cut to the name length), and fixed-name lookup.
#include "procs/limdep/levels/level_naming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/tracking_pool.h"

namespace {

std::string trimmed(const char* text, size_t width) {
  std::string result(text, width);
  result.erase(result.find_last_not_of(' ') + 1);
  return result;
}

void put(char* field, size_t width, const std::string& text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
}

// The session as the naming sees it: VALIDVARNAME's value and the names handed to the name
// service (which here leaves them as they are).
struct Session {
  std::string validVarName = "V7";
  std::vector<std::string> normalized;
  LevelNamingServices services(int32_t maxNameLength = 32) {
    return {maxNameLength, this,
            [](void* context, const char* name, char* buffer, int32_t capacity) -> int32_t {
              EXPECT_STREQ(name, "VALIDVARNAME");
              const std::string& value = static_cast<Session*>(context)->validVarName;
              const int32_t length =
                  std::min<int32_t>(capacity, static_cast<int32_t>(value.size()));
              std::memcpy(buffer, value.data(), static_cast<size_t>(length));
              return length;
            },
            [](void* context, char* name, int32_t length) {
              static_cast<Session*>(context)->normalized.push_back(
                  trimmed(name, static_cast<size_t>(length)));
            }};
  }
};

// One variable with one level whose suffix, value text and text are `level`.
struct OneLevel {
  explicit OneLevel(const std::string& level, const std::string& name = "grp") {
    records = effCreateNameEntries(1, pool.pool());
    put(records->name, kNamingNameCapacity, name);
    put(records->label, kNamingTextWidth, name);
    records->formattedLength = 8;
    std::memset(&levelRecord, ' ', sizeof levelRecord);
    put(levelRecord.suffix, kNamingNameCapacity, level);
    put(levelRecord.text, kNamingTextWidth, level);
    put(levelRecord.valueText, kNamingValueTextWidth, level);
    levelRecord.levelLabel[0] = '\0';
    levelRecord.next = nullptr;
    levelRecord.owner = records;
    records->levels = &levelRecord;
  }
  std::string columnName() const { return trimmed(levelRecord.columnName, 32); }
  std::string text() const { return trimmed(levelRecord.text, kNamingTextWidth); }

  test_support::TrackingPool pool;
  ClassNamingRecord* records = nullptr;
  LevelNamingRecord levelRecord;
};

TEST(LevelNaming, DesignVariableNamesFromPrefixAndValidSuffix) {
  struct Case {
    std::string level, validVarName;
    int32_t cprefix, nameLimit;
    std::string name, valueText;
  };
  // Prefix of a 3-letter name with level width 8 and names of 32: 32 - 8 = 24, cut to 3.
  const std::vector<Case> cases = {
      {"2.5", "V7", -1, 0, "grp2D5", "2D5"},
      {"2.5", "any", -1, 0, "grp2.5", "2.5"},  // VALIDVARNAME=ANY, in any case
      {"-1.5", "V7", -1, 0, "grpN1D5", "N1D5"},
      {"1E+3", "V7", -1, 0, "grp1EP3", "1EP3"},
      {"E1", "V7", -1, 0, "grpE1", "E1"},           // begins with E: not a number
      {"1.5e3", "V7", -1, 0, "grp1.5e3", "1.5e3"},  // lower-case e: not a number either
      {"2.5", "V7", 0, 0, "2D5", "2D5"},            // cprefix 0: the suffix alone
      {"2.5", "V7", 2, 0, "gr2D5", "2D5"},
      {"2.5", "V7", -1, 10, "gr2D5", "2D5"},  // limit 10 - width 8 = 2
  };
  for (const Case& c : cases) {
    OneLevel v(c.level);
    v.records->cprefix = c.cprefix;
    v.records->nameLimit = c.nameLimit;
    Session session;
    session.validVarName = c.validVarName;
    effMakeValidName(v.records, 1, session.services());
    EXPECT_EQ(v.columnName(), c.name) << c.level << " " << c.validVarName;
    EXPECT_EQ(trimmed(v.levelRecord.valueText, kNamingValueTextWidth), c.valueText) << c.level;
    EXPECT_EQ(session.normalized, std::vector<std::string>{c.name});
    // The level's own suffix is left as it was.
    EXPECT_EQ(trimmed(v.levelRecord.suffix, kNamingNameCapacity), c.level);
  }
}

TEST(LevelNaming, LevelTextsTakeTheLabelPrefixAndAreCutToFit) {
  {
    OneLevel v("a");
    effMakeValidName(v.records, 1, Session().services());
    EXPECT_EQ(v.text(), "grp a");
    // An empty level label still gets the label prefix and separator.
    EXPECT_EQ(trimmed(v.levelRecord.levelLabel, kNamingTextWidth), "grp");
  }
  {
    OneLevel v("a");
    v.records->lprefix = 0;  // no label, no separator
    effMakeValidName(v.records, 1, Session().services());
    EXPECT_EQ(v.text(), "a");
  }
  {
    OneLevel v("a");
    v.records->lprefix = 2;
    v.records->separator = ": ";
    v.records->separatorLength = 2;
    put(v.levelRecord.levelLabel, kNamingTextWidth, "Level A");
    effMakeValidName(v.records, 1, Session().services());
    EXPECT_EQ(v.text(), "gr: a");
    EXPECT_EQ(trimmed(v.levelRecord.levelLabel, kNamingTextWidth), "gr: Level A");
  }
  {
    // A 200-character level under a 100-character label: 256 - 100 - 1 = 155 characters remain.
    const std::string level(200, 'x');
    const std::string label(100, 'L');
    OneLevel v(level);
    put(v.records->label, kNamingTextWidth, label);
    effMakeValidName(v.records, 1, Session().services());
    EXPECT_EQ(v.text(), label + " " + std::string(155, 'x'));
  }
  {
    // A 200-character label with a 100-character level: the label keeps 256 - 1 - 100.
    OneLevel v(std::string(100, 'x'));
    put(v.records->label, kNamingTextWidth, std::string(200, 'L'));
    effMakeValidName(v.records, 1, Session().services());
    EXPECT_EQ(v.text(), std::string(155, 'L') + " " + std::string(100, 'x'));
  }
  {
    // A label prefix of 200 given by lprefix and a 200-character level: one character at a time
    // from the longer side, the prefix first on a tie, until 200 + 1 + 200 fits 256.
    OneLevel v(std::string(200, 'x'));
    put(v.records->label, kNamingTextWidth, std::string(220, 'L'));
    v.records->lprefix = 200;
    effMakeValidName(v.records, 1, Session().services());
    EXPECT_EQ(v.text(), std::string(127, 'L') + " " + std::string(128, 'x'));
  }
}

TEST(LevelNaming, CommonLeadingBlanksAreRemovedFromAllLevels) {
  OneLevel v("   10");
  LevelNamingRecord second = v.levelRecord;
  put(second.text, kNamingTextWidth, "  100");
  v.levelRecord.next = &second;
  v.records->trimLevels = 1;
  v.records->lprefix = 0;
  effMakeValidName(v.records, 1, Session().services());
  EXPECT_EQ(v.text(), " 10");
  EXPECT_EQ(trimmed(second.text, kNamingTextWidth), "100");
}

TEST(LevelNaming, InteractionNamesAndLabelsJoinTheirParts) {
  OneLevel grp("a");
  put(grp.levelRecord.levelLabel, kNamingTextWidth, "grp a");
  put(grp.levelRecord.columnName, kNamingNameCapacity, "grpa");
  LevelNamingRecord* parts[] = {&grp.levelRecord};
  ContinuousNamingPart continuous[2];
  std::memset(continuous, ' ', sizeof continuous);
  put(continuous[0].name, kNamingNameCapacity, "x1");
  put(continuous[1].name, kNamingNameCapacity, "x2");
  const auto join = [&](int32_t maxName, int32_t valueParts, uint8_t continuousFirst,
                        const char* joinText) {
    ColumnNamingItem item{};
    item.classParts = parts;
    item.classPartCount = 1;
    item.continuousParts = continuous;
    item.continuousPartCount = 2;
    item.valuePartCount = valueParts;
    item.continuousFirst = continuousFirst;
    item.join = joinText;
    item.joinLength = joinText != nullptr ? static_cast<int32_t>(std::strlen(joinText)) : 0;
    effJoinInteractionName(&item, 1, Session().services(maxName));
    return std::make_pair(trimmed(item.name, static_cast<size_t>(maxName)),
                          trimmed(item.label, kNamingTextWidth));
  };
  // Unlabelled continuous parts are labelled by their names.
  EXPECT_EQ(join(32, 1, 0, nullptr),
            std::make_pair(std::string("grpax1x2"), std::string("grp a * x1 * x2")));
  EXPECT_EQ(join(32, 1, 1, nullptr),
            std::make_pair(std::string("x1x2grpa"), std::string("x1 * x2 * grp a")));
  // Past the value parts: the level's finished name and its level text.
  put(grp.levelRecord.text, kNamingTextWidth, "grp=a");
  EXPECT_EQ(join(32, 0, 0, ":"),
            std::make_pair(std::string("grpax1x2"), std::string("grp=a:x1:x2")));
  // Names of 6 (prefix 6 - 2 = 4, cut to grp): one character is kept for each continuous part
  // still to come. With a level width of 8 the prefix is 6 - 6 = 0 characters.
  grp.records->formattedLength = 2;
  EXPECT_EQ(join(6, 1, 0, nullptr).first, "grpaxx");
  grp.records->formattedLength = 8;
  EXPECT_EQ(join(6, 1, 0, nullptr).first, "ax1x2");

  // A single continuous part without a label and no CLASS part gives an empty label.
  ColumnNamingItem alone{};
  alone.continuousParts = continuous;
  alone.continuousPartCount = 1;
  effJoinInteractionName(&alone, 1, Session().services());
  EXPECT_EQ(trimmed(alone.name, 32), "x1");
  EXPECT_EQ(trimmed(alone.label, kNamingTextWidth), "");
}

TEST(LevelNaming, EntriesAndFixedNameLookup) {
  test_support::TrackingPool pool;
  ClassNamingRecord* records = effCreateNameEntries(2, pool.pool());
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records[1].cprefix, -1);
  EXPECT_EQ(records[1].lprefix, -1);
  EXPECT_EQ(trimmed(records[1].name, kNamingNameCapacity), "");
  EXPECT_EQ(records[1].name[0], ' ');
  test_support::TrackingPool empty(nullptr, 0);
  EXPECT_EQ(effCreateNameEntries(2, empty.pool()), nullptr);

  const char names[] = "ab  cd  ef  ";
  EXPECT_EQ(effFindFixedName(names, 3, "cd  ", 4), 1);
  EXPECT_EQ(effFindFixedName(names, 3, "cd", 2), 2);  // records of 2: "ab", "  ", "cd"
  EXPECT_EQ(effFindFixedName(names, 3, "zz  ", 4), 3);
  EXPECT_EQ(effFindFixedName(names, 0, "ab  ", 4), 0);
}

}  // namespace
