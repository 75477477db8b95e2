// The design copy a levelization starts from: the CLASS entries keep their variable information
// and the order, coding and reference settings while every level field starts cleared, the
// continuous entries keep only their variable information, the effects are copied whole, and a
// pool without room ends the step with message 2006 and status 1016.
#include "procs/limdep/levelization/design_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/common/procedure_frame.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "support/tracking_pool.h"

namespace {

// The messages the copy logs, by text.
struct LoggingHost {
  ProcHost table{};  // first: the table pointer is the host
  std::vector<std::string> lines;
  LoggingHost() {
    table.log = [](ProcHost* host, int32_t, int32_t, int32_t, const char* text) {
      reinterpret_cast<LoggingHost*>(host)->lines.emplace_back(text);
    };
  }
};

// A design as a levelization leaves it: one CLASS entry with its REF= text, coding and order,
// and level fields filled in; one continuous entry carrying CLASS settings it should not keep.
DesignRowSpec levelizedDesign(char** texts, double* matrix) {
  DesignRowSpec design;
  DesignVariable c;
  c.name = "C";
  c.label = "region";
  c.variableNumber = 3;
  c.type = 2;
  c.length = 6;
  c.formatFlags[0] = 9;
  c.formatWidth = 9;
  c.levelWidth = 9;
  c.classCode = 85;
  c.levels.orderCode = 'F';
  c.levels.descending = 1;
  c.levels.keepOrder = 1;
  c.levels.codingKind = kCodingReference;
  c.levels.referenceCode = kReferenceByText;
  c.levels.referenceText = "east";
  c.levels.levelWidth = 9;
  c.levels.internalOrder = 1;
  c.levels.levelCount = 2;
  c.levels.levelTexts = texts;
  c.levels.sortedTexts = texts;
  c.levels.codingMatrix = matrix;
  design.classTable.push_back(c);
  DesignVariable x;
  x.name = "X";
  x.variableNumber = 1;
  x.levelWidth = 12;
  x.classCode = 85;
  x.levels.levelCount = 4;
  design.continuousTable.push_back(x);
  DesignEffect effect;
  effect.label = "C";
  effect.crossed = {0};
  effect.firstColumn = 1;
  effect.columnCount = 2;
  effect.owner = &design;
  design.effects.push_back(effect);
  design.columnTotal = 3;
  return design;
}

TEST(LdvCopyLevelTable, KeepsTheStatementSettingsAndClearsTheLevels) {
  char east[] = "east", west[] = "west";
  char* texts[] = {east, west};
  double matrix[] = {1, 0};
  const DesignRowSpec source = levelizedDesign(texts, matrix);
  LoggingHost host;
  limdep::ProcedureContext context;
  context.host = &host.table;
  test_support::TrackingPool pool;
  DesignRowSpec copy;
  ASSERT_EQ(limdep::ldvCopyLevelTable(context, source, &copy, pool.pool()), 0);

  const DesignVariable& c = copy.classTable.at(0);
  EXPECT_EQ(c.name, "C");
  EXPECT_EQ(c.label, "region");
  EXPECT_EQ(c.variableNumber, 3);
  EXPECT_EQ(c.type, 2);
  EXPECT_EQ(c.formatWidth, 9);
  EXPECT_EQ(c.levelWidth, 9);
  EXPECT_EQ(c.levels.orderCode, 'F');
  EXPECT_EQ(c.levels.descending, 1);
  EXPECT_EQ(c.levels.keepOrder, 1);
  EXPECT_EQ(c.levels.codingKind, kCodingReference);
  EXPECT_EQ(c.levels.referenceCode, kReferenceByText);
  // The reference text is the copy's own, in the given pool.
  ASSERT_NE(c.levels.referenceText, nullptr);
  EXPECT_STREQ(c.levels.referenceText, "east");
  EXPECT_NE(c.levels.referenceText, source.classTable[0].levels.referenceText);
  EXPECT_EQ(pool.live(), 1);
  EXPECT_EQ(pool.bytesRequested(), 5);
  // Every field the levelization fills starts cleared; the level list names the copy's entry.
  EXPECT_EQ(c.levels.levelCount, 0);
  EXPECT_EQ(c.levels.internalOrder, 0);
  EXPECT_EQ(c.levels.levelTexts, nullptr);
  EXPECT_EQ(c.levels.sortedTexts, nullptr);
  EXPECT_EQ(c.levels.textOrder, nullptr);
  EXPECT_EQ(c.levels.rawValues, nullptr);
  EXPECT_EQ(c.levels.codingMatrix, nullptr);
  EXPECT_EQ(c.levels.name, c.name.c_str());
  EXPECT_EQ(c.levels.numeric, 0);
  EXPECT_EQ(c.levels.hasFormat, 1);

  const DesignVariable& x = copy.continuousTable.at(0);
  EXPECT_EQ(x.name, "X");
  EXPECT_EQ(x.variableNumber, 1);
  EXPECT_EQ(x.levelWidth, 0);
  EXPECT_EQ(x.classCode, 0);
  EXPECT_EQ(x.levels.levelCount, 0);

  // The effects as they were, owned by the copy.
  ASSERT_EQ(copy.effects.size(), 1u);
  EXPECT_EQ(copy.effects[0].label, "C");
  EXPECT_EQ(copy.effects[0].crossed, std::vector<int32_t>{0});
  EXPECT_EQ(copy.effects[0].columnCount, 2);
  EXPECT_EQ(copy.effects[0].owner, &copy);
  EXPECT_EQ(copy.columnTotal, 3);
  // The source is left as it was.
  EXPECT_EQ(source.classTable[0].levels.levelCount, 2);
  EXPECT_EQ(source.classTable[0].levels.levelTexts, texts);
  EXPECT_TRUE(host.lines.empty());
}

TEST(LdvCopyLevelTable, APoolWithoutRoomEndsTheStepWith1016) {
  char east[] = "east";
  char* texts[] = {east};
  double matrix[] = {1};
  const DesignRowSpec source = levelizedDesign(texts, matrix);
  LoggingHost host;
  limdep::ProcedureContext context;
  context.host = &host.table;
  test_support::TrackingPool pool(nullptr, 0);
  DesignRowSpec copy;
  int32_t status = 0;
  try {
    limdep::ldvCopyLevelTable(context, source, &copy, pool.pool());
  } catch (const procs::ProcStepEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 1016);
  EXPECT_EQ(context.status, 1016);
  ASSERT_EQ(host.lines.size(), 1u);
  // Message 2006 names the bytes asked for: "east" and its terminating zero.
  EXPECT_EQ(host.lines[0], limdep::ldvMessageText(limdep::kLdvMessageSet, 2006, {"5"}));
  EXPECT_EQ(pool.live(), 0);
}

}  // namespace
