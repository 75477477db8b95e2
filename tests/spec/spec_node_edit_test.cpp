// Tests of editing and copying spec nodes: lists and combinations created at member slots (with
// their slot and name checks), specifications placed as text, grown member arrays, imports from
// another node (members, or the whole root entry), and clones with an entry filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spec/spec_node.h"
#include "spec_node_fixture.h"

namespace {

using spec_test::SpecNodeTest;

// Thin wrappers over the node's function table. They pass each name with an explicit length and
// hand back the raw status, so a test can check refusals as easily as successes.
class SpecNodeEditTest : public SpecNodeTest {
 protected:
  // A null `list` targets the node itself, which is how the tests make the root list. `capacity`
  // becomes the number of member slots, all of them empty at first.
  static int32_t setList(SpecNode* node, ModelSelection* list, int32_t index,
                         std::u16string_view name, int32_t capacity, ModelSelection** out) {
    return node->table->setList(node, list, index, name.data(), static_cast<int64_t>(name.size()),
                                capacity, out);
  }
  // Here a null `list` means the existing root list, so its member at `index` is filled.
  static int32_t setText(SpecNode* node, ModelSelection* list, int32_t index,
                         std::u16string_view name, std::u16string_view text) {
    return node->table->setSpecText(node, list, index, name.data(),
                                    static_cast<int64_t>(name.size()), text.data(),
                                    static_cast<int64_t>(text.size()));
  }
};

TEST_F(SpecNodeEditTest, ListsAreCreatedAtEmptySlotsOnly) {
  SpecNode* node = makeNode();
  ModelSelection* root = nullptr;
  ASSERT_EQ(setList(node, nullptr, 0, u"ROOT", 2, &root), 0);
  ASSERT_EQ(root, view(node).rootList);
  // memberCount counts slots, not filled members: it is 2 here although nothing has been placed
  // yet.
  EXPECT_EQ(root->memberCount, 2);
  EXPECT_EQ(root->kind, kSpecKindModelSelection);
  EXPECT_EQ(std::u16string(specFixedNameView(root->name)), u"ROOT");
  EXPECT_EQ(view(node).listKind, kSpecKindModelSelection);

  ModelSelection* sub = nullptr;
  // Capacity 0 gives a list without slots, which the first refusal below relies on: index 0 is
  // already out of range for it.
  ASSERT_EQ(setList(node, root, 0, u"SUB", 0, &sub), 0);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(root->members[0]->record, sub);
  EXPECT_EQ(sub->memberCount, 0);

  ModelSelection* none = nullptr;
  EXPECT_EQ(setList(node, sub, 0, u"X", 0, &none), kSpecBadArgument);   // capacity 0
  EXPECT_EQ(setList(node, root, 0, u"X", 0, &none), kSpecBadState);     // slot filled
  EXPECT_EQ(setList(node, root, 2, u"X", 0, &none), kSpecBadArgument);  // past the members
  EXPECT_EQ(setList(node, root, -1, u"X", 0, &none), kSpecBadArgument);
  EXPECT_EQ(setList(node, root, 1, u"", 0, &none), kSpecBadArgument);

  // A list cannot contain a list being built above it.
  ASSERT_EQ(node->table->growList(node, sub, 1), 0);
  // The growth just before is needed, as a list without slots would be refused for its index
  // before the cycle could be noticed. The name matches ROOT although the case differs.
  EXPECT_EQ(setList(node, sub, 0, u"root", 0, &none), kSpecCycle);
  // The refused call still leaves an entry in the slot, but with an empty name, and the list count
  // below stays at ROOT and SUB.
  EXPECT_EQ(sub->members[0]->name.length, 0);
  EXPECT_EQ(view(node).listCount, 2);
}

TEST_F(SpecNodeEditTest, SpecificationTextsAreDetectedAndShared) {
  SpecNode* node = makeNode();
  ModelSelection* root = nullptr;
  ASSERT_EQ(setList(node, nullptr, 0, u"ROOT", 3, &root), 0);
  EXPECT_EQ(setText(node, nullptr, 0, u"E1", u"<ESMSpec/>"), 0);
  EXPECT_EQ(root->members[0]->kind, kSpecKindEsm);
  EXPECT_EQ(view(node).esmCount, 1);
  // The same specification again links to the first one's entry.
  EXPECT_EQ(setText(node, root, 1, u"e1", u"<ESMSpec/>"), 0);
  // Pointers are compared, not contents: E1 and e1 share one manager entry and one text. That is
  // why esmCount stays 1 with two members filled; it counts distinct specifications.
  EXPECT_EQ(root->members[1]->managerLink, root->members[0]->managerLink);
  EXPECT_EQ(root->members[1]->text, root->members[0]->text);
  EXPECT_EQ(view(node).esmCount, 1);
  // A text that is no known document: -9, the slot keeps an entry of kind 0.
  EXPECT_EQ(setText(node, root, 2, u"BAD", u"<Nothing/>"), kSpecUnreadable);
  // The failed call has used up the slot, so the next attempt at index 2 finds it filled even
  // though its text is valid.
  ASSERT_NE(root->members[2], nullptr);
  EXPECT_EQ(root->members[2]->kind, kSpecKindUnknown);
  EXPECT_EQ(setText(node, root, 2, u"E2", u"<ESMSpec/>"), kSpecBadState);  // filled
  // An index past the end gives kSpecBadState here, while setList answers kSpecBadArgument for the
  // same mistake.
  EXPECT_EQ(setText(node, root, 3, u"E2", u"<ESMSpec/>"), kSpecBadState);  // past the end
  // Slot 0 is filled as well, so this status shows that the empty text is noticed before the state
  // of the slot.
  EXPECT_EQ(setText(node, root, 0, u"E2", u""), kSpecBadArgument);

  // Growing adds empty slots after the members.
  ASSERT_EQ(node->table->growList(node, nullptr, 2), 0);
  // A null list again means the root: 3 slots plus 2 make 5. The `root` pointer stays usable after
  // growing, and the members are read through it afresh.
  EXPECT_EQ(root->memberCount, 5);
  EXPECT_EQ(root->members[3], nullptr);
  EXPECT_EQ(root->members[4], nullptr);
  EXPECT_EQ(std::u16string(specFixedNameView(root->members[0]->name)), u"E1");
  EXPECT_EQ(setText(node, root, 4, u"I1", u"<IDMSpec/>"), 0);
  EXPECT_EQ(node->table->growList(node, root, -1), kSpecBadArgument);
  // Resolving has to cope with the slot still null at index 3 and with the entry of unknown kind
  // at index 2.
  EXPECT_EQ(node->table->resolve(node), 0);
}

TEST_F(SpecNodeEditTest, CombinationSettingsAreCopiedOrLinked) {
  SpecNode* node = makeNode();
  ModelSelection* root = nullptr;
  ASSERT_EQ(setList(node, nullptr, 0, u"ROOT", 2, &root), 0);
  // methodOptions is untyped, so weightMethod has to name the method whose options it points to;
  // the cast back to LadOptions further down depends on that pairing.
  LadOptions lad{kSpecLadObjectiveLInfinity, kSpecLadErrorRelative};
  double weights[2] = {0.25, 0.75};
  CombinationSettings settings{};
  settings.weightMethod = kSpecCombineLad;
  settings.methodOptions = &lad;
  settings.userWeightCount = 2;
  settings.userWeights = weights;
  const std::u16string_view name = u"COMB";
  ModelSelection* copied = nullptr;
  // The argument before the settings selects copying (1) or linking (0). Index -1 is wrong too,
  // but the missing settings decide the status.
  EXPECT_EQ(node->table->setCombination(node, root, -1, name.data(), 4, 0, 1, nullptr, &copied),
            kSpecBadState);  // copying nothing is checked first
  ASSERT_EQ(node->table->setCombination(node, root, 0, name.data(), 4, 2, 1, &settings, &copied),
            0);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->kind, kSpecKindModelCombination);
  ASSERT_NE(copied->combination, nullptr);
  // The copy must be deep: the record, its method options and its weight array each get a new
  // address with equal values. Otherwise the node would still point at this function's locals.
  EXPECT_NE(copied->combination, &settings);
  auto* ownLad = static_cast<LadOptions*>(copied->combination->methodOptions);
  ASSERT_NE(ownLad, nullptr);
  EXPECT_NE(ownLad, &lad);
  EXPECT_EQ(ownLad->objectiveType, kSpecLadObjectiveLInfinity);
  EXPECT_EQ(ownLad->errorType, kSpecLadErrorRelative);
  ASSERT_NE(copied->combination->userWeights, weights);
  EXPECT_EQ(copied->combination->userWeights[1], 0.75);
  EXPECT_EQ(view(node).combinationCount, 1);

  ModelSelection* linked = nullptr;
  const std::u16string_view other = u"COMB2";
  ASSERT_EQ(node->table->setCombination(node, root, 1, other.data(), 5, 0, 0, &settings, &linked),
            0);
  // A linked combination uses the caller's own record, so the caller must keep it alive for as
  // long as the node reads it.
  EXPECT_EQ(linked->combination, &settings);
}

TEST_F(SpecNodeEditTest, ImportsCopyAnotherNodesMembersOrItsWholeList) {
  loader_.add(u"E1", '4', "<ESMSpec/>");
  loader_.add(u"I1", 'C', "<IDMSpec/>");
  loader_.add(u"A1", 'D', R"(<ARIMAXSpec><DependentInfo symbol="Y"/></ARIMAXSpec>)");
  // Only A1 has an input binding, so member 2 is the one whose `inputs` can show whether parts are
  // shared or copied.
  loader_.add(u"OTHER", '1', R"(<ModelSelection><ModelSpec file="E1"/><ModelSpec file="I1"/>
      <ModelSpec file="A1"><Input model="X" data="PRICE"/></ModelSpec></ModelSelection>)");
  SpecNode* source = makeNode(0, u"SRC");
  ASSERT_EQ(loadByName(source, u"OTHER"), 0);

  SpecNode* node = makeNode();
  ModelSelection* root = nullptr;
  ASSERT_EQ(setList(node, nullptr, 0, u"ROOT", 4, &root), 0);
  // The whole list as one member at index 1.
  ASSERT_EQ(node->table->importList(node, nullptr, 1, kSpecImportRootEntry, source), 0);
  const SpecEntry* whole = root->members[1];
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->kind, kSpecKindModelSelection);
  // The entry takes the name of the loaded document, not SRC, the name of the source node.
  EXPECT_EQ(std::u16string(specFixedNameView(whole->name)), u"OTHER");
  const auto* wholeList = static_cast<const ModelSelection*>(whole->record);
  ASSERT_NE(wholeList, nullptr);
  EXPECT_NE(wholeList, view(source).rootList);
  EXPECT_EQ(memberNames(wholeList), (std::vector<std::u16string>{u"E1", u"I1", u"A1"}));
  // Shared parts without flag 1, own copies with it.
  EXPECT_EQ(wholeList->members[2]->inputs, view(source).rootList->members[2]->inputs);
  // Members of the nested list count in the importing node too, although they sit one level below
  // its root.
  EXPECT_EQ(view(node).idmCount, 1);

  // Three members do not fit from index 2 of four slots; slot 1 is filled.
  EXPECT_EQ(node->table->importList(node, nullptr, 2, 0, source), kSpecBadState);
  EXPECT_EQ(node->table->importList(node, nullptr, 0, 0, source), kSpecBadState);
  // Index 4 equals the slot count and gives kSpecBadState, whereas a negative index is a bad
  // argument.
  EXPECT_EQ(node->table->importList(node, nullptr, 4, 0, source), kSpecBadState);
  EXPECT_EQ(node->table->importList(node, nullptr, -1, 0, source), kSpecBadArgument);

  SpecNode* target = makeNode(0, u"T2");
  ModelSelection* list = nullptr;
  // Three slots for three members: an import may fill a list exactly, from index 0 to 2.
  ASSERT_EQ(setList(target, nullptr, 0, u"ROOT", 3, &list), 0);
  ASSERT_EQ(target->table->importList(target, list, 0, kSpecImportCopyParts, source), 0);
  EXPECT_EQ(memberNames(list), (std::vector<std::u16string>{u"E1", u"I1", u"A1"}));
  EXPECT_NE(list->members[2]->inputs, view(source).rootList->members[2]->inputs);
  // The addresses must differ while the text stays equal, which the next line checks.
  EXPECT_NE(list->members[0]->text, view(source).rootList->members[0]->text);
  EXPECT_EQ(std::u16string(list->members[0]->text), u"<ESMSpec/>");
  EXPECT_EQ(target->table->resolve(target), 0);
}

TEST_F(SpecNodeEditTest, ClonesCopyTheListWithTheMembersTheFilterKeeps) {
  loader_.add(u"E1", '4', "<ESMSpec/>");
  loader_.add(u"I1", 'C', "<IDMSpec/>");
  loader_.add(u"TOP", '1', R"(<ModelSelection label="top list"><ModelSpec file="E1">
      <Input model="A" data="B"/></ModelSpec><ModelSpec file="I1"/></ModelSelection>)");
  SpecNode* node = makeNode();
  ASSERT_EQ(loadByName(node, u"TOP"), 0);

  const SpecEntryFilter dropIdm{
      [](void*, ModelSelection*, SpecEntry* member, uint8_t* keep) -> int32_t {
        // Only a drop is written: `keep` arrives set, so E1 stays without being touched. The
        // return value reports failure of the filter itself, not the decision about a member.
        if (member->kind == kSpecKindIdm) *keep = 0;
        return 0;
      }};
  SpecNode* clone = nullptr;
  ASSERT_EQ(
      node->table->clone(node, const_cast<SpecEntryFilter*>(&dropIdm), nullptr, nullptr, &clone),
      0);
  ASSERT_NE(clone, nullptr);
  // The clone did not come from makeNode, so it has to be added to the list that TearDown
  // destroys.
  nodes_.push_back(clone);
  EXPECT_EQ(clone->table->service, nullptr);
  const SpecNodeView& v = view(clone);
  EXPECT_NE(v.rootList, view(node).rootList);
  EXPECT_EQ(std::u16string(v.rootName, 3), u"TOP");
  EXPECT_EQ(memberNames(v.rootList), std::vector<std::u16string>{u"E1"});
  EXPECT_EQ(v.missingCount, 1);  // the dropped member
  EXPECT_EQ(v.esmCount, 1);
  EXPECT_EQ(v.idmCount, 0);
  const SpecEntry* mine = view(node).rootList->members[0];
  const SpecEntry* theirs = v.rootList->members[0];
  // Sharing is decided part by part: the member's text is shared, while its inputs and the root
  // entry's text are copied.
  EXPECT_EQ(theirs->text, mine->text);      // shared
  EXPECT_NE(theirs->inputs, mine->inputs);  // copied
  EXPECT_NE(v.rootEntry->text, view(node).rootEntry->text);
  EXPECT_EQ(std::u16string(v.rootEntry->text), std::u16string(view(node).rootEntry->text));
  EXPECT_EQ(clone->table->resolve(clone), 0);

  // Without a filter both members stay; a filter that keeps both in a selection list gives -8,
  // and the clone is handed out all the same.
  SpecNode* full = nullptr;
  ASSERT_EQ(node->table->clone(node, nullptr, nullptr, nullptr, &full), 0);
  nodes_.push_back(full);
  EXPECT_EQ(view(full).rootList->memberCount, 2);
  const SpecEntryFilter keepAll{
      [](void*, ModelSelection*, SpecEntry*, uint8_t*) -> int32_t { return 0; }};
  SpecNode* kept = nullptr;
  EXPECT_EQ(
      node->table->clone(node, const_cast<SpecEntryFilter*>(&keepAll), nullptr, nullptr, &kept),
      kSpecFilterFailed);
  ASSERT_NE(kept, nullptr);
  // Despite the error status this clone exists and must be destroyed like the others.
  nodes_.push_back(kept);
  // A filter that fails: -8 and no clone.
  const SpecEntryFilter failing{
      [](void*, ModelSelection*, SpecEntry*, uint8_t*) -> int32_t { return 1; }};
  // A non-null start value, never dereferenced, proves that the failing call itself sets the
  // result to null.
  SpecNode* none = reinterpret_cast<SpecNode*>(1);
  EXPECT_EQ(
      node->table->clone(node, const_cast<SpecEntryFilter*>(&failing), nullptr, nullptr, &none),
      kSpecFilterFailed);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
