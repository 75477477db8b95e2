// Tests of loading a spec node: nested lists fetched through the loader and registered once,
// counts by kind and registration order, cycles between lists (dropped, or an error with the
// strict and cycle flags), members not found (dropped, kept, or "_INACTIVE_"), a top list not
// found, loader failures, the entry filter with its compaction, loads from text, status reports,
// options and creation.
#include "spec/spec_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spec_node_fixture.h"

namespace {

using spec_test::SpecNodeTest;
using spec_test::TestLoader;

constexpr char kListCode = '1';
constexpr char kCombinationCode = 'I';
constexpr char kEsmCode = '4';
constexpr char kArimaxCode = 'D';
constexpr char kIdmCode = 'C';

class SpecNodeLoadTest : public SpecNodeTest {
 protected:
  void addSpecifications() {
    loader_.add(u"E1", kEsmCode, "<ESMSpec/>");
    loader_.add(u"A1", kArimaxCode, R"(<ARIMAXSpec><DependentInfo symbol="Y"/></ARIMAXSpec>)");
    loader_.add(u"I1", kIdmCode, "<IDMSpec/>");
  }
};

TEST_F(SpecNodeLoadTest, NestedListsLoadAndEachSpecificationIsRegisteredOnce) {
  addSpecifications();
  loader_.add(u"TOP", kListCode, R"(<ModelSelection>
      <ModelSpec file="E1"/><ModelSpec file="SUB"/><ModelSpec file="e1"/>
      <ModelSpec file="I1"/><ModelSpec file="I1"/></ModelSelection>)");
  loader_.add(
      u"SUB", kCombinationCode,
      R"(<ModelCombination><ModelSpec file="A1"/><ModelSpec file="E1"/></ModelCombination>)");
  SpecNode* node = makeNode();
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(loadByName(node, u"TOP"), 0);

  const SpecNodeView& v = view(node);
  EXPECT_EQ(v.listKind, kSpecKindModelSelection);
  EXPECT_EQ(std::u16string(v.rootName, static_cast<size_t>(v.rootNameLength)), u"TOP");
  EXPECT_EQ(v.rootLoaderValue, 1001u);  // the loader's value for its first call
  // TOP, E1 (also named e1 and inside SUB), SUB, A1, and the two IDM entries (never shared).
  EXPECT_EQ(v.listCount, 1);
  EXPECT_EQ(v.combinationCount, 1);
  EXPECT_EQ(v.esmCount, 1);
  EXPECT_EQ(v.arimaxCount, 1);
  EXPECT_EQ(v.idmCount, 2);
  EXPECT_EQ(v.entryCount, 6);
  EXPECT_EQ(v.missingCount, 0);
  EXPECT_TRUE(messages().empty());

  const ModelSelection* top = v.rootList;
  ASSERT_EQ(memberNames(top), (std::vector<std::u16string>{u"E1", u"SUB", u"e1", u"I1", u"I1"}));
  EXPECT_EQ(top->members[0]->kind, kSpecKindEsm);
  EXPECT_EQ(top->members[0]->managerLink, top->members[2]->managerLink);
  EXPECT_NE(top->members[3]->managerLink, top->members[4]->managerLink);
  const SpecEntry* sub = top->members[1];
  EXPECT_EQ(sub->kind, kSpecKindModelCombination);
  const auto* subList = static_cast<const ModelSelection*>(sub->record);
  ASSERT_NE(subList, nullptr);
  EXPECT_EQ(subList->kind, kSpecKindModelCombination);
  EXPECT_EQ(std::u16string(specFixedNameView(subList->name)), u"SUB");
  ASSERT_EQ(memberNames(subList), (std::vector<std::u16string>{u"A1", u"E1"}));
  EXPECT_EQ(subList->members[1]->managerLink, top->members[0]->managerLink);

  // Depths the loader was asked with: 0 for the top list, one more per level.
  const std::vector<std::pair<std::u16string, int32_t>> calls = {
      {u"TOP", 0}, {u"E1", 1}, {u"SUB", 1}, {u"A1", 2},
      {u"E1", 2},  {u"e1", 1}, {u"I1", 1},  {u"I1", 1}};
  EXPECT_EQ(loader_.calls(), calls);

  // The visitor sees every registered entry in registration order and stops when told.
  struct Seen {
    std::vector<std::u16string> names;
    size_t stopAfter = 100;
  } seen;
  const SpecModelVisitor collect = [](void* user, SpecNode*, SpecModelVisit* visit) -> int32_t {
    auto* s = static_cast<Seen*>(user);
    s->names.push_back(std::u16string(specFixedNameView(visit->entry->name)));
    return s->names.size() >= s->stopAfter ? -1 : 0;
  };
  EXPECT_EQ(node->table->forEachModel(node, collect, &seen), 0);
  EXPECT_EQ(seen.names, (std::vector<std::u16string>{u"TOP", u"E1", u"SUB", u"A1", u"I1", u"I1"}));
  seen = {{}, 2};
  node->table->forEachModel(node, collect, &seen);
  EXPECT_EQ(seen.names.size(), 2u);
}

TEST_F(SpecNodeLoadTest, CyclesAreDroppedInALenientLoadAndFailAStrictOne) {
  loader_.add(u"SELF", kListCode, R"(<ModelSelection><ModelSpec file="SELF"/></ModelSelection>)");
  loader_.add(u"A", kListCode, R"(<ModelSelection><ModelSpec file="B"/></ModelSelection>)");
  loader_.add(u"B", kListCode, R"(<ModelSelection><ModelSpec file="a"/></ModelSelection>)");
  struct Case {
    const char16_t* top;
    uint32_t flags;
    int32_t result;
  };
  const Case cases[] = {
      {u"SELF", 0, kSpecEmptyList},           {u"SELF", kSpecNodeCycleIsError, kSpecCycle},
      {u"SELF", kSpecNodeStrict, kSpecCycle}, {u"A", 0, kSpecEmptyList},  // A -> B -> A
      {u"A", kSpecNodeStrict, kSpecCycle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << host::toUtf8(c.top) << " flags " << c.flags);
    journal_->clear(journal_);
    SpecNode* node = makeNode(c.flags);
    EXPECT_EQ(loadByName(node, c.top), c.result);
    // The cycle is reported where it closes, the member is dropped where the load is lenient.
    std::vector<uint32_t> expected = {kSpecMessageCycle};
    if (c.result == kSpecEmptyList) expected.push_back(kSpecMessageMemberDropped);
    EXPECT_EQ(messages(), expected);
    if (c.result == kSpecEmptyList) {
      EXPECT_EQ(view(node).rootList->memberCount, 0);
      EXPECT_EQ(view(node).listCount, std::u16string(c.top) == u"A" ? 2 : 1);
    } else {
      EXPECT_EQ(view(node).rootEntry, nullptr);  // a failed load resets the node
    }
  }
  // The cycle message names the list and the list that refers to it.
  journal_->clear(journal_);
  EXPECT_EQ(loadByName(makeNode(), u"SELF"), kSpecEmptyList);
  ASSERT_FALSE(messageTexts().empty());
  EXPECT_EQ(messageTexts()[0],
            u"List SELF is referenced by SELF while it is being loaded: the lists form a cycle.");
}

TEST_F(SpecNodeLoadTest, MembersNotFoundAreDroppedKeptOrInactive) {
  loader_.add(u"E1", kEsmCode, "<ESMSpec/>");
  loader_.add(u"TOP", kListCode, R"(<ModelSelection><ModelSpec file="E1"/>
      <ModelSpec file="NOPE"/><ModelSpec file="_INACTIVE_"/></ModelSelection>)");
  struct Case {
    uint32_t flags;
    std::vector<std::u16string> members;
    std::vector<uint32_t> messages;
  };
  const Case cases[] = {
      {0, {u"E1", u"_INACTIVE_"}, {kSpecMessageMemberDropped}},
      {kSpecNodeQuiet, {u"E1", u"_INACTIVE_"}, {}},
      {kSpecNodeKeepMissing, {u"E1", u"NOPE", u"_INACTIVE_"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    journal_->clear(journal_);
    SpecNode* node = makeNode(c.flags);
    EXPECT_EQ(loadByName(node, u"TOP"), kSpecMissingSpecs);
    const SpecNodeView& v = view(node);
    EXPECT_EQ(v.missingCount, 1);  // NOPE only: the inactive member is not missing
    EXPECT_EQ(memberNames(v.rootList), c.members);
    EXPECT_EQ(v.rootList->members[c.members.size() - 1]->kind, kSpecKindInactive);
    EXPECT_EQ(messages(), c.messages);
  }
}

TEST_F(SpecNodeLoadTest, ATopListNotFoundIsEmptyOrAnErrorWithItsFlag) {
  SpecNode* lenient = makeNode();
  EXPECT_EQ(loadByName(lenient, u"GONE"), kSpecEmptyList);
  EXPECT_EQ(view(lenient).missingCount, 1);
  EXPECT_EQ(std::u16string(view(lenient).rootName, 4), u"GONE");

  SpecNode* strict = makeNode(kSpecNodeMissingIsError);
  EXPECT_EQ(loadByName(strict, u"GONE"), kSpecNotFound);
  EXPECT_EQ(view(strict).missingCount, 0);  // reset
  EXPECT_EQ(view(strict).rootEntry, nullptr);
}

TEST_F(SpecNodeLoadTest, LoaderFailuresFailTheLoadAndTheUserValueIsTheTopListsContext) {
  loader_.add(u"TOP", kListCode, R"(<ModelSelection><ModelSpec file="E1"/></ModelSelection>)");
  loader_.add(u"E1", kEsmCode, "<ESMSpec/>");
  SpecNode* node = makeNode();
  TestLoader user;
  loader_.serveFor(&user);
  ASSERT_EQ(node->table->setUserData(node, &user), 0);
  ASSERT_EQ(loadByName(node, u"TOP"), 0);
  ASSERT_EQ(loader_.contexts().size(), 2u);
  EXPECT_EQ(loader_.contexts()[0], &user);     // the top list
  EXPECT_EQ(loader_.contexts()[1], &loader_);  // members: the loader context

  loader_.failWith(5);
  EXPECT_EQ(loadByName(node, u"TOP"), kSpecLoaderFailed);
  EXPECT_EQ(view(node).rootEntry, nullptr);
  // A node without a loader cannot fetch anything by name.
  SpecNode* bare = makeNode();
  ASSERT_EQ(bare->table->setOption(bare, kSpecOptionLoader, nullptr), 0);
  EXPECT_EQ(loadByName(bare, u"TOP"), kSpecLoaderFailed);
}

TEST_F(SpecNodeLoadTest, TheEntryFilterDropsMembersAndASelectionMayKeepOnlyOne) {
  addSpecifications();
  loader_.add(u"TOP", kListCode, R"(<ModelSelection><ModelSpec file="E1"/><ModelSpec file="I1"/>
      <ModelSpec file="SUB"/></ModelSelection>)");
  loader_.add(u"SUB", kListCode, R"(<ModelSelection><ModelSpec file="I1"/></ModelSelection>)");
  // Drops every IDM member: SUB is left empty and is removed by the compaction.
  struct FilterState {
    int32_t calls = 0;
    int32_t failWith = 0;
    bool dropIdm = true;
  } state;
  SpecEntryFilter filter{
      [](void* context, ModelSelection* list, SpecEntry* member, uint8_t* keep) -> int32_t {
        auto* s = static_cast<FilterState*>(context);
        ++s->calls;
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(*keep, 1);
        if (s->dropIdm && member->kind == kSpecKindIdm) *keep = 0;
        return s->failWith;
      }};
  SpecNode* node = makeNode();
  node->table->settings->filterContext = &state;
  ASSERT_EQ(node->table->setOption(node, kSpecOptionEntryFilter, &filter), 0);
  EXPECT_EQ(loadByName(node, u"TOP"), 0);
  EXPECT_EQ(memberNames(view(node).rootList), std::vector<std::u16string>{u"E1"});
  EXPECT_EQ(state.calls, 4);  // E1, I1, SUB, and I1 inside SUB
  EXPECT_EQ(view(node).idmCount, 0);

  // Keeping everything leaves three members in a selection list: -8, the list stays loaded.
  state = {0, 0, false};
  EXPECT_EQ(loadByName(node, u"TOP"), kSpecFilterFailed);
  EXPECT_EQ(view(node).rootList->memberCount, 3);
  // A filter that fails ends the load with -8 and resets the node.
  state = {0, 7, false};
  EXPECT_EQ(loadByName(node, u"TOP"), kSpecFilterFailed);
  EXPECT_EQ(state.calls, 1);
  EXPECT_EQ(view(node).rootEntry, nullptr);
}

TEST_F(SpecNodeLoadTest, ListsGivenAsTextTakeTheNodeNameOrTheGivenOne) {
  addSpecifications();
  const std::u16string text =
      u"<ModelCombination><ModelSpec file=\"E1\"/><ModelSpec file=\"A1\"/></ModelCombination>";
  SpecNode* node = makeNode(0, u"MYNODE");
  ASSERT_EQ(node->table->loadText(node, text.data(), static_cast<int64_t>(text.size())), 0);
  EXPECT_EQ(std::u16string(view(node).rootName, 6), u"MYNODE");
  EXPECT_EQ(view(node).listKind, kSpecKindModelCombination);
  EXPECT_EQ(view(node).entryCount, 3);

  const std::u16string_view name = u"OTHER";
  ASSERT_EQ(node->table->loadNamedText(node, name.data(), 5, text.data(),
                                       static_cast<int64_t>(text.size())),
            0);
  EXPECT_EQ(std::u16string(view(node).rootName, 5), u"OTHER");
  EXPECT_EQ(view(node).entryCount, 3);  // the earlier load was reset, not added to

  // A text that is not XML cannot be read as a list: -9, and the node is reset.
  const std::u16string bad = u"<ModelSelection";
  EXPECT_EQ(node->table->loadText(node, bad.data(), static_cast<int64_t>(bad.size())),
            kSpecUnreadable);
  EXPECT_EQ(view(node).rootEntry, nullptr);
  // Names outside 1 to 32 units are refused.
  const std::u16string longName(33, u'N');
  EXPECT_EQ(node->table->loadByName(node, longName.data(), 33), kSpecBadArgument);
  EXPECT_EQ(node->table->loadByName(node, longName.data(), 0), kSpecBadArgument);
}

TEST_F(SpecNodeTest, StatusesAreReportedWithTheNodeName) {
  SpecNode* node = makeNode(kSpecNodeQuiet, u"abc");
  EXPECT_EQ(node->table->reportStatus(node, kSpecBadArgument, nullptr), 1);
  EXPECT_EQ(node->table->reportStatus(node, kSpecNotFound, nullptr), 1);
  EXPECT_EQ(node->table->reportStatus(node, kSpecMissingSpecs, nullptr), 0);
  EXPECT_EQ(node->table->reportStatus(node, -12, nullptr), 0);
  EXPECT_EQ(messages(), (std::vector<uint32_t>{0x857FF003u, 0x857FF00Bu}));
  EXPECT_EQ(messageTexts()[0], u"Specification service: an argument is not valid (node abc).");
  EXPECT_EQ(specStatusToMessage(nullptr, kSpecNoMemory, u"x", 1), 0);
}

TEST_F(SpecNodeTest, OptionsChangeTheSettingsAndUnknownIdsAreRefused) {
  SpecNode* node = makeNode();
  int32_t season = 4;
  EXPECT_EQ(node->table->setOption(node, kSpecOptionSeasonLength, &season), 0);
  EXPECT_EQ(node->table->settings->seasonLength, 4);
  EXPECT_EQ(node->table->setOption(node, kSpecOptionLoaderContext, &season), 0);
  EXPECT_EQ(node->table->settings->loaderContext, &season);
  ASSERT_EQ(node->table->setOption(node, kSpecOptionLoaderContext, &loader_), 0);
  EXPECT_EQ(node->table->setOption(node, kSpecOptionJournal, nullptr), 0);
  EXPECT_EQ(node->table->setOption(node, 6, nullptr), kSpecBadArgument);
  EXPECT_EQ(node->table->setOption(node, -1, nullptr), kSpecBadArgument);
  // Without a journal nothing is reported, even when allowed.
  loader_.add(u"TOP", kListCode, R"(<ModelSelection><ModelSpec file="NOPE"/></ModelSelection>)");
  EXPECT_EQ(loadByName(node, u"TOP"), kSpecEmptyList);
  EXPECT_TRUE(messages().empty());
}

TEST_F(SpecNodeTest, AMessageFilterDecidesOverTheQuietFlag) {
  loader_.add(u"TOP", kListCode, R"(<ModelSelection><ModelSpec file="NOPE"/></ModelSelection>)");
  struct Gate {
    SpecMessageFilter filter{};
    SpecMessageFilterTable table{};
    std::vector<int64_t> levels;
    int32_t allow = 1;
  } gate;
  gate.filter.table = &gate.table;
  gate.table.allow = [](void* filter, int64_t one, int64_t level, int64_t one2) -> int32_t {
    auto* g = static_cast<Gate*>(filter);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(one2, 1);
    g->levels.push_back(level);
    return g->allow;
  };
  SpecNode* node = makeNode(kSpecNodeQuiet);
  ASSERT_EQ(node->table->setOption(node, kSpecOptionMessageFilter, &gate.filter), 0);
  EXPECT_EQ(loadByName(node, u"TOP"), kSpecEmptyList);
  EXPECT_EQ(messages(), std::vector<uint32_t>{kSpecMessageMemberDropped});
  EXPECT_EQ(gate.levels, std::vector<int64_t>{2});  // a warning
  gate.allow = 0;
  journal_->clear(journal_);
  loadByName(node, u"TOP");
  EXPECT_TRUE(messages().empty());
}

TEST_F(SpecNodeTest, CreationRefusesBadNamesAndStandaloneNodesAreTracked) {
  SpecNodeSettings settings{};
  const std::u16string longName(33, u'N');
  settings.name = longName.data();
  settings.nameLength = 33;
  int32_t status = 0;
  EXPECT_EQ(specCreateNode(pool_, &header_, longName.data(), 33, &settings, nullptr, &status),
            nullptr);
  EXPECT_EQ(status, kSpecBadArgument);
  EXPECT_EQ(specCreateNode(pool_, nullptr, longName.data(), 3, &settings, nullptr, &status),
            nullptr);

  settings.nameLength = 32;
  SpecNode* node = specCreateStandaloneNode(&header_, &settings, nullptr);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->magic, kExtensionMagic);
  EXPECT_EQ(node->destroy, specNodeDestroy);
  EXPECT_EQ(node->table->service, nullptr);
  EXPECT_EQ(node->table->settings->nameLength, 32);
  EXPECT_EQ(node->destroy(node), 0);  // unregisters itself from the tracker
}

}  // namespace
