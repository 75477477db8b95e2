// Tests of the level trees: insert, search and ordered walk of 10^5 random keys against
// std::map, the AVL balance under sorted and alternating insertion, the walk record's life
// (early end, one node, no memory), the three key comparisons and the inconsistent-compare report.
#include "procs/limdep/levels/level_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/tracking_pool.h"

namespace {

struct IntNode {
  LevelTreeNode head;
  int64_t key;
  int64_t payload;
  int* calls;  // counted by the counting comparator
};
constexpr int32_t kIntKeyOffset = offsetof(IntNode, key);

int32_t compareInts(const void* probe, const void* node, int32_t, int32_t offset) {
  int64_t a = 0;
  int64_t b = 0;
  std::memcpy(&a, static_cast<const char*>(probe) + offset, 8);
  std::memcpy(&b, static_cast<const char*>(node) + offset, 8);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Height of a subtree; fails the test when a balance word is not the height difference.
int heightChecked(const LevelTreeNode* node) {
  if (node == nullptr) return 0;
  const int left = heightChecked(node->left);
  const int right = heightChecked(node->right);
  EXPECT_EQ(node->balance, right - left);
  EXPECT_LE(std::abs(right - left), 1);
  return 1 + std::max(left, right);
}

class LevelTreeTest : public ::testing::Test {
 protected:
  IntNode* node(int64_t key) {
    nodes_.push_back(IntNode{{}, key, 0, nullptr});
    return &nodes_.back();
  }
  LevelTreeNode* insert(int64_t key) {
    return ztrebld(&root_, &node(key)->head, 8, kIntKeyOffset, compareInts, &services_);
  }
  std::vector<int64_t> walk() {
    std::vector<int64_t> keys;
    for (LevelTreeNode* at = ZTREORD(root_, &services_); at != nullptr;
         at = ZTREORD(root_, &services_))
      keys.push_back(reinterpret_cast<IntNode*>(at)->key);
    return keys;
  }

  std::deque<IntNode> nodes_;  // stable addresses
  LevelTreeNode* root_ = nullptr;
  test_support::TrackingPool pool_;
  std::vector<std::string> reports_;
  LevelTreeServices services_{pool_.pool(), &reports_, [](void* context, const char* text) {
                                static_cast<std::vector<std::string>*>(context)->push_back(text);
                              }};
};

TEST_F(LevelTreeTest, RandomKeysAgreeWithStdMapInInsertSearchAndWalk) {
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<int64_t> keys(-50000, 50000);  // many repeats among 10^5 draws
  std::map<int64_t, IntNode*> reference;
  for (int i = 0; i < 100000; ++i) {
    const int64_t key = keys(random);
    IntNode* fresh = node(key);
    fresh->payload = i;
    LevelTreeNode* got = ztrebld(&root_, &fresh->head, 8, kIntKeyOffset, compareInts, &services_);
    const auto place = reference.emplace(key, fresh).first;
    ASSERT_EQ(got, &place->second->head) << "key " << key;
  }
  heightChecked(root_);

  std::vector<int64_t> expected;
  for (const auto& [key, held] : reference) expected.push_back(key);
  EXPECT_EQ(walk(), expected);
  EXPECT_EQ(pool_.live(), 0);  // the walk record went back

  for (int i = 0; i < 2000; ++i) {
    IntNode probe{{}, keys(random), 0, nullptr};
    LevelTreeNode* found = effTreeSearch(&root_, &probe, 8, kIntKeyOffset, compareInts);
    const auto it = reference.find(probe.key);
    EXPECT_EQ(found, it == reference.end() ? nullptr : &it->second->head);
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(LevelTreeTest, SortedAndAlternatingInsertionsStayBalanced) {
  const auto build = [&](const std::vector<int64_t>& order) {
    root_ = nullptr;
    for (int64_t key : order) {
      IntNode* fresh = node(key);
      ASSERT_EQ(ztrebld(&root_, &fresh->head, 8, kIntKeyOffset, compareInts, &services_),
                &fresh->head);
    }
    const int height = heightChecked(root_);
    // An AVL tree of 1000 nodes is at most 1.44 log2(1002) levels high.
    EXPECT_LE(height, 14);
    std::vector<int64_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(walk(), sorted);
  };
  std::vector<int64_t> ascending(1000), descending(1000), alternating;
  for (int i = 0; i < 1000; ++i) {
    ascending[i] = i;
    descending[i] = 999 - i;
  }
  for (int i = 0; i < 500; ++i) {
    alternating.push_back(i);
    alternating.push_back(999 - i);
  }
  build(ascending);
  build(descending);
  build(alternating);
}

TEST_F(LevelTreeTest, KnownKeyLeavesTreeAndSpareNodeUntouched) {
  IntNode* first = node(5);
  EXPECT_EQ(ztrebld(&root_, &first->head, 8, kIntKeyOffset, compareInts, &services_), &first->head);
  EXPECT_EQ(root_, &first->head);
  EXPECT_EQ(first->head.balance, 0);
  insert(3);
  IntNode* spare = node(5);
  spare->head.left = spare->head.right = reinterpret_cast<LevelTreeNode*>(0x1);
  EXPECT_EQ(ztrebld(&root_, &spare->head, 8, kIntKeyOffset, compareInts, &services_), &first->head);
  EXPECT_EQ(spare->head.left, reinterpret_cast<LevelTreeNode*>(0x1));
  EXPECT_EQ(root_, &first->head);
  EXPECT_EQ(first->head.balance, -1);
}

TEST_F(LevelTreeTest, WalkRecordIsParkedInTheRootAndGivenBack) {
  // One node: the root once, then null with the header as before.
  insert(1);
  EXPECT_EQ(ZTREORD(root_, &services_), root_);
  EXPECT_EQ(root_->balance, kLevelTreeWalking);
  EXPECT_EQ(ZTREORD(root_, &services_), nullptr);
  EXPECT_EQ(root_->left, nullptr);
  EXPECT_EQ(root_->balance, 0);
  EXPECT_EQ(pool_.live(), 0);

  // Stopped after the first node: unwrapping restores the root; a second unwrap does nothing.
  insert(0);
  insert(2);
  insert(-1);
  const LevelTreeNode before = *root_;
  EXPECT_EQ(reinterpret_cast<IntNode*>(ZTREORD(root_, &services_))->key, -1);
  effTreeUnwrapNode(root_, &services_);
  EXPECT_EQ(root_->left, before.left);
  EXPECT_EQ(root_->balance, before.balance);
  EXPECT_EQ(pool_.live(), 0);
  effTreeUnwrapNode(root_, &services_);
  EXPECT_EQ(root_->left, before.left);
  EXPECT_EQ(walk(), (std::vector<int64_t>{-1, 0, 1, 2}));

  // No memory for the walk record: no walk, tree unchanged; a null root gives null.
  pool_.setBudget(0);
  EXPECT_EQ(ZTREORD(root_, &services_), nullptr);
  EXPECT_EQ(root_->balance, before.balance);
  EXPECT_EQ(ZTREORD(nullptr, &services_), nullptr);
}

TEST_F(LevelTreeTest, DoubleAndByteKeysOrderWithoutACompareRoutine) {
  struct DoubleNode {
    LevelTreeNode head;
    double key;
  };
  std::deque<DoubleNode> doubles;
  LevelTreeNode* root = nullptr;
  for (double key : {2.5, -0.5, 0.0}) {
    doubles.push_back({{}, key});
    ztrebld(&root, &doubles.back().head, -1, offsetof(DoubleNode, key), nullptr, &services_);
  }
  std::vector<double> order;
  for (LevelTreeNode* at = ZTREORD(root, &services_); at != nullptr; at = ZTREORD(root, &services_))
    order.push_back(reinterpret_cast<DoubleNode*>(at)->key);
  EXPECT_EQ(order, (std::vector<double>{-0.5, 0.0, 2.5}));

  struct ByteNode {
    LevelTreeNode head;
    unsigned char key[2];
  };
  std::deque<ByteNode> bytes;
  root = nullptr;
  const unsigned char keys[][2] = {{'A', 'C'}, {0x80, 'A'}, {'A', 'B'}, {0x7F, 'Z'}};
  for (const auto& key : keys) {
    bytes.push_back({{}, {key[0], key[1]}});
    ztrebld(&root, &bytes.back().head, 2, offsetof(ByteNode, key), nullptr, &services_);
  }
  std::vector<std::string> texts;
  for (LevelTreeNode* at = ZTREORD(root, &services_); at != nullptr;
       at = ZTREORD(root, &services_)) {
    const auto* key = reinterpret_cast<ByteNode*>(at)->key;
    texts.emplace_back(reinterpret_cast<const char*>(key), 2);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"AB", "AC", "\x7FZ",
                                             "\x80"
                                             "A"}));
}

TEST_F(LevelTreeTest, InconsistentCompareIsReportedAndGivesNull) {
  // Keys 1 and 2 make 1 the critical node of the next insertion; the comparator below answers
  // "greater" while descending and against the critical node, then "equal" on the rebalancing
  // path (its fourth call).
  insert(1);
  insert(2);
  const auto lying = [](const void* probe, const void* other, int32_t length,
                        int32_t offset) -> int32_t {
    int* calls = static_cast<const IntNode*>(probe)->calls;
    return ++*calls == 4 ? 0 : compareInts(probe, other, length, offset);
  };
  int calls = 0;
  IntNode* third = node(3);
  third->calls = &calls;
  EXPECT_EQ(ztrebld(&root_, &third->head, 8, kIntKeyOffset, lying, &services_), nullptr);
  EXPECT_EQ(reports_, (std::vector<std::string>{"ztrebld: invalid compare"}));
  // Still a search tree holding every key.
  EXPECT_EQ(walk(), (std::vector<int64_t>{1, 2, 3}));
}

}  // namespace
