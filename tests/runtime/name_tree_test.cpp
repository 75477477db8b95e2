// Tests of NameTree over the host's container service: adding and finding names (folded or
// not), values by reference and by copy, moves along paths with wildcards, find-only moves,
// climbing, the lock released on failure, the named-list look-ups and the status mapping.
#include "runtime/name_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "support/tracking_pool.h"
#include "tidemark/host/service_loading.h"

namespace {

NamePathItem item(std::u16string_view name) {
  NamePathItem result{};
  result.length = static_cast<uint16_t>(name.size());
  name.copy(result.units, std::min<size_t>(name.size(), kRtNameUnits));
  return result;
}

NameRecord record(std::u16string_view name) {
  NameRecord result{};
  result.length = static_cast<uint16_t>(name.size());
  name.copy(result.units, name.size());
  return result;
}

// A two-unit name: a letter and one further unit (built by hand; GCC 12 warns falsely on the
// char16_t string concatenation).
std::u16string twoUnitName(char16_t letter, char16_t unit) {
  std::u16string name;
  name.push_back(letter);
  name.push_back(unit);
  return name;
}

std::u16string nameOf(const NameTreeNode* node) {
  return std::u16string(node->name, node->nameLength);
}

class NameTreeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const unsigned char poolRecord[24] = {};
    pool_ = services_->createPool(services_, poolRecord, nullptr, "names");
    ASSERT_NE(pool_, nullptr);
    containers_ = hostLoadService<ContainerService>(services_, kHostContainerService, nullptr);
    ASSERT_NE(containers_, nullptr);
  }
  void TearDown() override {
    for (NameTree* tree : trees_) rtNameTreeRelease(tree, 1);
    containers_->release(containers_);
    pool_->release(pool_);
    HostTest::TearDown();
  }
  NameTree* makeTree(uint32_t flags, HostPool* valuePool = nullptr, int32_t valueSize = 0,
                     HostPool* nodePool = nullptr) {
    const NameTreeSettings settings{containers_, pool_, nodePool, valuePool, valueSize, flags};
    NameTree* tree = nullptr;
    EXPECT_EQ(rtNameTreeCreate(&settings, &tree), 0);
    if (tree != nullptr) trees_.push_back(tree);
    return tree;
  }
  // Moves a fresh cursor along the names (creating them unless flags say find-only).
  int32_t move(NameTree* tree, NameTreeCursor& cursor, uint32_t flags,
               std::vector<std::u16string_view> names) {
    std::vector<NamePathItem> path;
    for (auto name : names) path.push_back(item(name));
    return rtNameTreeMove(tree, &cursor, flags, static_cast<int32_t>(path.size()), path.data());
  }

  // A pool with a budget that lives as long as the fixture (past the trees' release).
  test_support::TrackingPool& budgetPool(int64_t budget) {
    budgets_.push_back(std::make_unique<test_support::TrackingPool>(pool_, budget));
    return *budgets_.back();
  }

  HostPool* pool_ = nullptr;
  ContainerService* containers_ = nullptr;
  std::vector<NameTree*> trees_;
  std::vector<std::unique_ptr<test_support::TrackingPool>> budgets_;
};

TEST_F(NameTreeTest, CreationGivesANamedRootAndRefusesMissingParts) {
  NameTree* tree = makeTree(kNameTreeWithLock);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(nameOf(tree->root), u"_ROOT_");
  EXPECT_EQ(tree->root->parent, nullptr);
  EXPECT_NE(tree->lock, nullptr);
  EXPECT_EQ(tree->settings.nodePool, pool_);  // none given: the tree pool

  NameTree* none = nullptr;
  const NameTreeSettings noContainers{nullptr, pool_, nullptr, nullptr, 0, 0};
  EXPECT_EQ(rtNameTreeCreate(&noContainers, &none), kNameTreeNoMemory);
  EXPECT_EQ(none, nullptr);
  test_support::TrackingPool empty(pool_, 0);
  const NameTreeSettings noMemory{containers_, empty.pool(), nullptr, nullptr, 0, 0};
  EXPECT_EQ(rtNameTreeCreate(&noMemory, &none), kNameTreeNoMemory);
}

TEST_F(NameTreeTest, AddingANameTwiceKeepsOneNode) {
  NameTree* tree = makeTree(0);
  int first = 1, second = 2;
  ASSERT_EQ(rtNameTreeAdd(tree, nullptr, 0, u"FORECAST", -1, &first), 0);
  EXPECT_EQ(rtNameTreeAdd(tree, nullptr, 0, u"FORECAST", 8, &second), kNameTreeNameTaken);
  EXPECT_EQ(tree->root->childCount, 1);
  EXPECT_EQ(tree->root->firstChild, tree->root->newestChild);

  NameTreeCursor cursor{};
  void* value = nullptr;
  ASSERT_EQ(rtNameTreeFind(tree, &cursor, u"FORECAST", -1, &value), 0);
  EXPECT_EQ(value, &first);
  // The refused node was not used: the next name takes it and the tree stays consistent.
  ASSERT_EQ(rtNameTreeAdd(tree, nullptr, 0, u"ACTUAL", -1, &second), 0);
  EXPECT_EQ(tree->root->childCount, 2);
  EXPECT_EQ(nameOf(tree->root->newestChild), u"ACTUAL");
  EXPECT_EQ(nameOf(tree->root->newestChild->olderSibling), u"FORECAST");
}

TEST_F(NameTreeTest, FoldingTreesFindNamesInAnyCase) {
  NameTree* folding = makeTree(kNameTreeFoldNames);
  NameTree* exact = makeTree(0);
  int value = 5;
  for (NameTree* tree : {folding, exact})
    ASSERT_EQ(rtNameTreeAdd(tree, nullptr, 0, u"LOWER", -1, &value), 0);

  NameTreeCursor cursor{};
  void* found = nullptr;
  EXPECT_EQ(rtNameTreeFind(folding, &cursor, u"Lower", -1, &found), 0);
  EXPECT_EQ(found, &value);
  EXPECT_EQ(nameOf(folding->root->firstChild), u"LOWER");  // the name as written is kept
  cursor = {};
  EXPECT_EQ(rtNameTreeFind(exact, &cursor, u"Lower", -1, &found), kNameTreeNotFound);
  EXPECT_EQ(found, nullptr);
  // Folding also serves moves, and a name written in lower case is kept as written.
  ASSERT_EQ(rtNameTreeAdd(folding, nullptr, 0, u"mixed", -1, &value), 0);
  cursor = {};
  ASSERT_EQ(move(folding, cursor, kNameMoveFindOnly, {u"MIXED"}), 0);
  EXPECT_EQ(nameOf(cursor.node), u"mixed");
}

TEST_F(NameTreeTest, ValuesByReferenceAndByCopy) {
  test_support::TrackingPool& values = budgetPool(-1);
  NameTree* tree = makeTree(0, values.pool(), sizeof(double));
  double x = 1.5, y = 2.5;
  NameTreeNode* cursorNode = nullptr;
  ASSERT_EQ(rtNameTreeAdd(tree, &cursorNode, kNameAddMoveCursor, u"COPY", -1, &x), 0);
  ASSERT_NE(cursorNode, nullptr);
  EXPECT_EQ(nameOf(cursorNode), u"COPY");
  EXPECT_NE(cursorNode->value, &x);  // a copy in a value slot
  EXPECT_EQ(*static_cast<double*>(cursorNode->value), 1.5);
  x = 9.0;
  EXPECT_EQ(*static_cast<double*>(cursorNode->value), 1.5);

  // By reference under the moved cursor: a grandchild.
  ASSERT_EQ(rtNameTreeAdd(tree, &cursorNode, kNameAddByReference, u"REF", -1, &y), 0);
  EXPECT_EQ(nameOf(cursorNode), u"COPY");  // not moved without the flag
  EXPECT_EQ(cursorNode->firstChild->value, &y);
  EXPECT_EQ(cursorNode->firstChild->flags & kNameNodeValueByReference, kNameNodeValueByReference);

  // No name: the cursor node itself receives a value, once.
  ASSERT_EQ(rtNameTreeAdd(tree, nullptr, 0, nullptr, 0, &y), 0);
  EXPECT_EQ(*static_cast<double*>(tree->root->value), 2.5);
  EXPECT_EQ(rtNameTreeAdd(tree, nullptr, 0, nullptr, 0, &x), kNameTreeHasValue);

  // A value slot that cannot be had leaves no node behind.
  values.setBudget(0);
  for (int i = 0; i < 8; ++i) {  // the first block of 10 slots has 8 left
    const std::u16string name = twoUnitName(u'N', static_cast<char16_t>(u'0' + i));
    ASSERT_EQ(rtNameTreeAdd(tree, nullptr, 0, name.c_str(), -1, &x), 0);
  }
  EXPECT_EQ(rtNameTreeAdd(tree, nullptr, 0, u"FULL", -1, &x), kNameTreeNoMemory);
  NameTreeCursor cursor{};
  EXPECT_EQ(rtNameTreeFind(tree, &cursor, u"FULL", -1, nullptr), kNameTreeNotFound);
}

TEST_F(NameTreeTest, NameLengthLimits) {
  NameTree* tree = makeTree(0);
  const std::u16string longest(32, u'L'), tooLong(33, u'L');
  int value = 0;
  EXPECT_EQ(rtNameTreeAdd(tree, nullptr, 0, longest.c_str(), -1, &value), 0);
  EXPECT_EQ(rtNameTreeAdd(tree, nullptr, 0, tooLong.c_str(), -1, &value), kNameTreeNameTooLong);
  NameTreeCursor cursor{};
  EXPECT_EQ(rtNameTreeFind(tree, &cursor, tooLong.c_str(), -1, nullptr), kNameTreeNotFound);
  EXPECT_EQ(rtNameTreeFind(tree, &cursor, longest.c_str(), -1, nullptr), 0);
  cursor = {};
  EXPECT_EQ(move(tree, cursor, 0, {u"A", tooLong}), kNameTreeNameTooLong);
  // The levels are checked before any is made: "A" was not created.
  EXPECT_EQ(tree->root->childCount, 1);
}

TEST_F(NameTreeTest, CreatingMoveMakesNestedLevelsAndFindOnlyLeavesTheCursor) {
  NameTree* tree = makeTree(0);
  NameTreeCursor cursor{};
  ASSERT_EQ(move(tree, cursor, 0, {u"SERIES", u"MODEL", u"SCORE"}), 0);
  ASSERT_NE(cursor.node, nullptr);
  EXPECT_EQ(nameOf(cursor.node), u"SCORE");
  EXPECT_EQ(cursor.next, cursor.node);  // no children: next is the node itself
  EXPECT_EQ(nameOf(cursor.node->parent), u"MODEL");
  EXPECT_EQ(nameOf(cursor.node->parent->parent), u"SERIES");
  EXPECT_EQ(cursor.node->parent->parent->parent, tree->root);
  EXPECT_EQ(tree->root->childCount, 1);

  const NameTreeCursor before = cursor;
  EXPECT_EQ(move(tree, cursor, kNameMoveFindOnly, {u"SERIES", u"OTHER"}), kNameTreeNotFound);
  EXPECT_EQ(cursor.node, before.node);
  EXPECT_EQ(cursor.next, before.next);

  // A creating move over an existing prefix makes only the missing level.
  ASSERT_EQ(move(tree, cursor, 0, {u"SERIES", u"OTHER"}), 0);
  EXPECT_EQ(cursor.node->parent, before.node->parent->parent);
  EXPECT_EQ(cursor.node->parent->childCount, 2);
}

TEST_F(NameTreeTest, WildcardInTheMiddleTakesTheOldestChildWithTheRest) {
  NameTree* tree = makeTree(0);
  NameTreeCursor cursor{};
  // ROOT/S/{A, B, C}; only B and C have a child X; the oldest of them is B.
  ASSERT_EQ(move(tree, cursor, 0, {u"S", u"A", u"Y"}), 0);
  ASSERT_EQ(move(tree, cursor, 0, {u"S", u"B", u"X"}), 0);
  NameTreeNode* underB = cursor.node;
  ASSERT_EQ(move(tree, cursor, 0, {u"S", u"C", u"X"}), 0);

  cursor = {};
  ASSERT_EQ(move(tree, cursor, kNameMoveFindOnly, {u"S", u"*", u"X"}), 0);
  EXPECT_EQ(cursor.node, underB);
  // As the last item a wildcard takes the first child.
  ASSERT_EQ(move(tree, cursor, kNameMoveFindOnly, {u"S", u"*"}), 0);
  EXPECT_EQ(nameOf(cursor.node), u"A");
  // Nothing matches below any child: not found, and a creating move makes no "*" node.
  EXPECT_EQ(move(tree, cursor, kNameMoveFindOnly, {u"S", u"*", u"Z"}), kNameTreeNotFound);
  EXPECT_EQ(move(tree, cursor, 0, {u"S", u"*", u"Z"}), kNameTreeNotFound);
  EXPECT_EQ(tree->root->firstChild->childCount, 3);
}

TEST_F(NameTreeTest, CursorStartsClimbsAndPointsNext) {
  NameTree* tree = makeTree(0);
  NameTreeCursor cursor{};
  ASSERT_EQ(move(tree, cursor, 0, {u"P", u"Q", u"R"}), 0);
  NameTreeNode* r = cursor.node;
  // From the cursor, a path continues below it.
  ASSERT_EQ(move(tree, cursor, kNameMoveFromCursor, {u"S"}), 0);
  EXPECT_EQ(cursor.node->parent, r);
  // A count of -2 climbs two levels (S -> R -> Q).
  ASSERT_EQ(rtNameTreeMove(tree, &cursor, kNameMoveFromCursor, -2, nullptr), 0);
  EXPECT_EQ(nameOf(cursor.node), u"Q");
  // Climbing stops at the root.
  ASSERT_EQ(rtNameTreeMove(tree, &cursor, kNameMoveFromCursor, -10, nullptr), 0);
  EXPECT_EQ(cursor.node, tree->root);
  // Without the flag a count of 0 puts the cursor on the root.
  cursor.node = r;
  ASSERT_EQ(rtNameTreeMove(tree, &cursor, 0, 0, nullptr), 0);
  EXPECT_EQ(cursor.node, tree->root);

  // next: the first child, or the newest with its flag.
  ASSERT_EQ(move(tree, cursor, 0, {u"P", u"Q2"}), 0);
  ASSERT_EQ(move(tree, cursor, kNameMoveFindOnly, {u"P"}), 0);
  EXPECT_EQ(nameOf(cursor.next), u"Q");
  ASSERT_EQ(move(tree, cursor, kNameMoveFindOnly | kNameMoveNextNewest, {u"P"}), 0);
  EXPECT_EQ(nameOf(cursor.next), u"Q2");
}

TEST_F(NameTreeTest, FindSetsNextToTheNewerSibling) {
  NameTree* tree = makeTree(0);
  int a = 1, b = 2;
  ASSERT_EQ(rtNameTreeAdd(tree, nullptr, 0, u"A", -1, &a), 0);
  ASSERT_EQ(rtNameTreeAdd(tree, nullptr, 0, u"B", -1, &b), 0);
  NameTreeCursor cursor{};
  void* value = nullptr;
  ASSERT_EQ(rtNameTreeFind(tree, &cursor, u"A", -1, &value), 0);
  EXPECT_EQ(cursor.node, tree->root);
  EXPECT_EQ(nameOf(cursor.next), u"B");
  ASSERT_EQ(rtNameTreeFind(tree, &cursor, u"B", -1, &value), 0);
  EXPECT_EQ(value, &b);
  EXPECT_EQ(cursor.next, nullptr);
  EXPECT_EQ(rtNameTreeFind(tree, nullptr, u"A", -1, &value), kNameTreeNoNode);
}

TEST_F(NameTreeTest, FailedCreatingMoveReleasesTheLock) {
  test_support::TrackingPool& nodes = budgetPool(1);  // one block of 100 nodes, then nothing
  NameTree* tree = makeTree(kNameTreeWithLock, nullptr, 0, nodes.pool());
  NameTreeCursor cursor{};
  std::vector<std::u16string> names;
  for (int i = 0; i < 101; ++i)
    names.push_back(twoUnitName(u'L', static_cast<char16_t>(u'0' + i % 10)));
  std::vector<NamePathItem> path;
  for (const auto& name : names) path.push_back(item(name));
  // 101 nested levels need a second block of nodes.
  EXPECT_EQ(rtNameTreeMove(tree, &cursor, 0, 101, path.data()), kNameTreeNoMemory);
  ASSERT_EQ(tree->lock->acquire(tree->lock, 1, 0), 0);  // free: taken without waiting
  tree->lock->unlock(tree->lock);
  int value = 0;
  EXPECT_EQ(rtNameTreeAdd(tree, nullptr, 0, u"ANOTHER", -1, &value), kNameTreeNoMemory);
  ASSERT_EQ(tree->lock->acquire(tree->lock, 1, 0), 0);
  tree->lock->unlock(tree->lock);
}

TEST_F(NameTreeTest, NamedListLooksUpOneOrThreeNames) {
  NameTree* tree = makeTree(kNameTreeFoldNames);
  int plain = 1, deep = 2;
  NameTreeCursor cursor{};
  ASSERT_EQ(move(tree, cursor, 0, {u"RESULT"}), 0);
  ASSERT_EQ(rtNameTreeAdd(tree, &cursor.node, 0, nullptr, 0, &plain), 0);
  cursor = {};
  ASSERT_EQ(move(tree, cursor, 0, {u"SERIES", u"ARIMA", u"FIT"}), 0);
  ASSERT_EQ(rtNameTreeAdd(tree, &cursor.node, 0, nullptr, 0, &deep), 0);

  void* holder[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, tree};
  void* value = nullptr;
  const NameRecord result = record(u"result"), series = record(u"SERIES"), fit = record(u"FIT"),
                   arima = record(u"ARIMA"), esm = record(u"ESM");
  EXPECT_EQ(rtNamedListAdd(holder, &result, nullptr, nullptr, &value), 0);
  EXPECT_EQ(value, &plain);
  EXPECT_EQ(rtNamedListAdd(holder, &series, &fit, &arima, &value), 0);
  EXPECT_EQ(value, &deep);
  EXPECT_EQ(rtNamedListAdd(holder, &series, &fit, nullptr, &value), 0);  // wildcard middle
  EXPECT_EQ(value, &deep);
  EXPECT_EQ(rtNamedListAdd(holder, &series, &fit, &esm, &value), 1);
  EXPECT_EQ(value, nullptr);
  void* noTree[6] = {};
  EXPECT_EQ(rtNamedListAdd(noTree, &series, nullptr, nullptr, &value), -1);
}

TEST_F(NameTreeTest, NamedListNextWalksSiblingsInOrder) {
  NameTree* tree = makeTree(0);
  int values[3] = {10, 20, 30};
  const char16_t* names[3] = {u"C", u"A", u"B"};  // kept in the order added, not by name
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(rtNameTreeAdd(tree, nullptr, 0, names[i], -1, &values[i]), 0);
  NameTreeCursor cursor{};
  ASSERT_EQ(rtNameTreeMove(tree, &cursor, kNameMoveFindOnly, 0, nullptr), 0);
  NameTreeNode* iterator = cursor.next;
  std::vector<int> seen;
  void* value = nullptr;
  for (;;) {
    ASSERT_EQ(rtNamedListNext(nullptr, &iterator, &value), 0);
    if (value == nullptr) break;
    seen.push_back(*static_cast<int*>(value));
  }
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
}

TEST_F(NameTreeTest, ManyChildrenStayFindable) {
  NameTree* tree = makeTree(0);
  std::vector<std::u16string> names;
  for (int i = 0; i < 500; ++i)
    names.push_back(twoUnitName(u'V', static_cast<char16_t>(0x100 + (i * 37) % 500)));
  for (auto& name : names) ASSERT_EQ(rtNameTreeAdd(tree, nullptr, 0, name.c_str(), -1, &name), 0);
  EXPECT_EQ(tree->root->childCount, 500);
  for (auto& name : names) {
    NameTreeCursor cursor{};
    void* value = nullptr;
    ASSERT_EQ(rtNameTreeFind(tree, &cursor, name.c_str(), -1, &value), 0);
    EXPECT_EQ(value, &name);
  }
}

TEST(NameTreeStatusTest, MapsTreeStatusesForTheWriter) {
  const int32_t cases[][2] = {{0, 0},   {-1, -5}, {-4, -6}, {-5, -7},   {-7, -8},
                              {-8, -8}, {-2, -1}, {-6, -1}, {-999, -1}, {3, -1}};
  for (const auto& c : cases) EXPECT_EQ(rtMapEngineStatus(c[0]), c[1]) << c[0];
}

}  // namespace
