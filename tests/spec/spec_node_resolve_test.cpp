// Tests of resolving a spec node: each registered specification parsed once (shared records),
// the predefined events of a list added to an ARIMAX specification with their roles, a clash
// with an existing symbol reported, the variable index (binding names, upper-cased keys, first
// appearance order, no duplicates) and its two walks, and the resolve states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/platform/xml_parser.h"
#include "spec/arimax_spec.h"
#include "spec/spec_node.h"
#include "spec_node_fixture.h"

namespace {

using spec_test::SpecNodeTest;

std::u16string symbolName(const SpecSymbol* symbol) {
  return std::u16string(symbol->name, static_cast<size_t>(symbol->nameLength));
}

class SpecNodeResolveTest : public SpecNodeTest {
 protected:
  void SetUp() override {
    SpecNodeTest::SetUp();
    // A1: the dependent SALES, the input X, and the LINEAR trend as a predefined variable.
    loader_.add(u"A1", 'D', R"(<ARIMAXSpec><ARIMAXTable><DependentInfo symbol="SALES"/>
        <Predefined type="LINEAR"/></ARIMAXTable>
        <TransferFunction number="1"><TFSpec index="0" symbol="X"/></TransferFunction>
        </ARIMAXSpec>)");
    // A2 names SALES again (in another case) and nothing else.
    loader_.add(u"A2", 'D', R"(<ARIMAXSpec><DependentInfo symbol="sales"/></ARIMAXSpec>)");
    loader_.add(u"E1", '4', "<ESMSpec/>");
    loader_.add(u"TOP", '1', R"(<ModelSelection>
        <ModelSpec file="A1">
          <Input model="x" data="price"/>
          <Event model="_NONE_" event="SEASONALDUMMIES"/>
          <Event model="_none_" event="PROMO" nodiff="1"/>
          <Event model="_NONE_" event="sales"/>
          <Event model="_NONE_" event="QUADRATIC"/>
        </ModelSpec>
        <ModelSpec file="E1"/><ModelSpec file="A2"/><ModelSpec file="E1"/>
      </ModelSelection>)");
  }
};

TEST_F(SpecNodeResolveTest, PredefinedEventsJoinTheSpecificationAndVariablesAreIndexed) {
  SpecNode* node = makeNode();
  ASSERT_EQ(loadByName(node, u"TOP"), 0);
  ASSERT_EQ(node->table->resolve(node), 0);
  const SpecNodeView& v = view(node);
  EXPECT_EQ(v.resolved, 1);
  EXPECT_EQ(v.predefinedBits, 1u);  // LINEAR of A1
  EXPECT_EQ(v.rootList->resolved, 1);

  // A1's symbols: its own, then the events of model _NONE_ in binding order. SALES is held
  // already (case aside): reported, not added. SEASONALDUMMIES becomes SEASONAL, a seasonal
  // trend keyword (0xC2); PROMO is an event input, difference-free by its binding (0x12 | 0x80);
  // QUADRATIC is a trend keyword (0x42).
  const SpecEntry* a1 = v.rootList->members[0];
  auto* header = static_cast<SpecHeader*>(a1->record);
  ASSERT_NE(header, nullptr);
  const std::vector<std::pair<std::u16string, uint32_t>> expected = {
      {u"SALES", 0x1}, {u"X", 0x2}, {u"SEASONAL", 0xC2}, {u"PROMO", 0x92}, {u"QUADRATIC", 0x42}};
  EXPECT_EQ(header->symbolCount, 5);
  std::vector<std::pair<std::u16string, uint32_t>> symbols;
  for (SpecSymbol* s = specFirstSymbol(header); s != nullptr; s = specNextSymbol(header, s))
    symbols.emplace_back(symbolName(s), s->roles);
  EXPECT_EQ(symbols, expected);
  EXPECT_EQ(messages(), std::vector<uint32_t>{kSpecMessageEventExists});
  EXPECT_EQ(messageTexts()[0],
            u"Specification A1 already has a symbol named sales; the predefined event is not "
            u"added.");

  // The two E1 members share one parsed record.
  EXPECT_NE(v.rootList->members[1]->record, nullptr);
  EXPECT_EQ(v.rootList->members[1]->record, v.rootList->members[3]->record);

  // The index: one row per variable in order of first appearance, X under its data name, and
  // A2's "sales" is the SALES already indexed.
  struct Row {
    std::u16string name;
    uint32_t roles;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  const SpecVariableVisitor collect = [](void* user, SpecNode*, SpecVariableVisit* visit,
                                         uint32_t roles) -> int32_t {
    EXPECT_EQ(roles, visit->roles);
    static_cast<std::vector<Row>*>(user)->push_back(
        {std::u16string(visit->name, static_cast<size_t>(visit->length)), roles});
    return 0;
  };
  node->table->forEachVariable(node, collect, &rows);
  const std::vector<Row> expectedRows = {{u"SALES", 0x1},
                                         {u"PRICE", 0x2},
                                         {u"SEASONAL", 0xC2},
                                         {u"PROMO", 0x92},
                                         {u"QUADRATIC", 0x42}};
  EXPECT_EQ(rows, expectedRows);

  // The cursor walk gives the names as written and the symbols that named them.
  struct {
    int16_t count;
    char16_t units[32];
  } written{};
  auto* counted = reinterpret_cast<SpecCountedName*>(&written);
  void* cursor = nullptr;
  std::vector<std::u16string> names;
  while (SpecSymbol* symbol = node->table->nextVariable(node, &cursor, counted)) {
    names.emplace_back(written.units, static_cast<size_t>(written.count));
    if (names.size() == 2) {
      EXPECT_EQ(symbolName(symbol), u"X");
    }
  }
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"SALES", u"price", u"SEASONAL", u"PROMO", u"QUADRATIC"}));
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(node->table->nextVariable(node, &cursor, nullptr), header->symbolsNext);
}

TEST_F(SpecNodeResolveTest, ResolvingTwiceIsRefusedUntilTheNodeIsReset) {
  SpecNode* node = makeNode();
  EXPECT_EQ(node->table->resolve(node), kSpecEmptyList);  // nothing loaded
  ASSERT_EQ(loadByName(node, u"TOP"), 0);
  EXPECT_EQ(node->table->resolve(node), 0);
  EXPECT_EQ(node->table->resolve(node), kSpecBadState);
  EXPECT_EQ(node->table->reset(node), 0);
  EXPECT_EQ(view(node).resolved, 0);
  EXPECT_EQ(view(node).manager, nullptr);
  void* cursor = nullptr;
  EXPECT_EQ(node->table->nextVariable(node, &cursor, nullptr), nullptr);
  ASSERT_EQ(loadByName(node, u"TOP"), 0);
  EXPECT_EQ(node->table->resolve(node), 0);
  EXPECT_EQ(node->table->summary(node), 0);
}

TEST_F(SpecNodeResolveTest, AnUnreadableSpecificationFailsTheResolve) {
  loader_.add(u"BAD", '4', "this is not a document");
  loader_.add(u"LIST", '1', R"(<ModelSelection><ModelSpec file="E1"/><ModelSpec file="BAD"/>
      </ModelSelection>)");
  SpecNode* node = makeNode();
  ASSERT_EQ(loadByName(node, u"LIST"), 0);
  EXPECT_EQ(node->table->resolve(node), kSpecUnreadable);
  // The parser says where the text stops being XML, then the node names the specification.
  EXPECT_EQ(messages(), (std::vector<uint32_t>{host::kXmlMessageNotWellFormed,
                                               kSpecMessageUnreadable}));
  EXPECT_EQ(messageTexts()[0], u"The XML text is not well-formed: line 1, column 1: syntax error.");
  EXPECT_EQ(messageTexts()[1], u"Specification BAD could not be read.");
  // What was parsed before the failure stays.
  EXPECT_NE(view(node).rootList->members[0]->record, nullptr);
  EXPECT_EQ(view(node).resolved, 0);
}

}  // namespace
