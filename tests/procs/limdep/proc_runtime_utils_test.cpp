// The shared small routines: the sort against std::sort, fixed-field integers, justification,
// the key comparison's order of missing values, the set scan, the checked arcsine, and the
// threaded height-balanced tree against std::set with its balance and threads checked.
#include "procs/limdep/frame/small_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/missing.h"

namespace {

using namespace limdep;

TEST(LdvRuntimeUtilsTest, SortMatchesStdSortAndCarriesTheCompanion) {
  double keys[] = {3, 1, 2};
  double companion[] = {30, 10, 20};
  // The last two arguments are the first and last index, both included, so three values are sorted
  // with 0 and 2. The companion array may be null.
  EXPECT_EQ(ldvSortValues(keys, companion, 0, 2), 0);
  EXPECT_EQ(std::vector<double>(keys, keys + 3), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(std::vector<double>(companion, companion + 3), (std::vector<double>{10, 20, 30}));
  double one[] = {5};
  EXPECT_EQ(ldvSortValues(one, nullptr, 0, 0), 0);
  EXPECT_EQ(one[0], 5);

  std::mt19937_64 random(7);
  for (int n : {2, 8, 9, 50, 1000, 100000}) {
    std::vector<double> values(static_cast<size_t>(n));
    // Rounding down to a range of about n / 3 forces many equal keys: for n = 50 the values run
    // from 0 to 16.
    for (double& v : values) v = std::floor(std::uniform_real_distribution<>(0, n / 3.0)(random));
    std::vector<double> partner(values.size());
    // The partner is computed from its key, so a pair torn apart by the sort shows at once. Equal
    // keys have equal partners, so the order among ties is left open.
    for (size_t i = 0; i < values.size(); ++i) partner[i] = 2 * values[i] + 1;  // follows its key
    std::vector<double> expected = values;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(ldvSortValues(values.data(), partner.data(), 0, n - 1), 0) << n;
    EXPECT_EQ(values, expected) << n;
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(partner[i], 2 * values[i] + 1) << n;
  }
  // A sub-range only: the rest stays.
  double part[] = {9, 4, 3, 2, 0};
  // Places 1 to 3 turn from 4, 3, 2 into 2, 3, 4. The 9 and the 0 stay outside the range although
  // they are out of order.
  ldvSortValues(part, nullptr, 1, 3);
  EXPECT_EQ(std::vector<double>(part, part + 5), (std::vector<double>{9, 2, 3, 4, 0}));
}

TEST(LdvRuntimeUtilsTest, IntegersInFixedFields) {
  // The sign takes a place of the field: -12 fits in 3, but -5 does not fit in 1. A number that
  // does not fit fills the field with asterisks and loses no digits silently. INT32_MIN is
  // included because its magnitude exceeds INT32_MAX.
  struct Case {
    int32_t value;
    int32_t width;
    const char* field;
    uint32_t result;
  } const cases[] = {{-12, 3, "-12", 0},
                     {123, 2, "**", kLdvFieldTooNarrow},
                     {7, 4, "   7", 0},
                     {0, 1, "0", 0},
                     {-5, 1, "*", kLdvFieldTooNarrow},
                     {INT32_MIN, 11, "-2147483648", 0},
                     {INT32_MAX, 10, "2147483647", 0}};
  for (const Case& c : cases) {
    char field[16] = {};
    EXPECT_EQ(ldvIntToText(c.value, field, c.width), c.result) << c.value;
    EXPECT_EQ(std::string(field, static_cast<size_t>(c.width)), c.field) << c.value;
  }
  char none[1] = {'x'};
  // With a width of 0 there is no room even for an asterisk, so the result code is the only sign
  // of the failure and the buffer stays untouched.
  EXPECT_EQ(ldvIntToText(1, none, 0), kLdvFieldTooNarrow);
  EXPECT_EQ(none[0], 'x');
}

TEST(LdvRuntimeUtilsTest, Justification) {
  // length runs from the first to the last nonblank, so "a b" counts 3, and start is its place
  // after the move. Centring "abc" in 6 places leaves 3 blanks, one in front and two behind. An
  // unknown letter moves nothing but still reports both values, and a blank field gives 0 and 0.
  struct Case {
    const char* field;
    char justification;
    const char* result;
    int32_t length, start;
  } const cases[] = {{"  ab  ", 'l', "ab    ", 2, 0}, {"  ab  ", 'R', "    ab", 2, 4},
                     {"ab    ", 'c', "  ab  ", 2, 2}, {"abc   ", 'C', " abc  ", 3, 1},
                     {"  ab  ", 'x', "  ab  ", 2, 2}, {"      ", 'l', "      ", 0, 0},
                     {" a b  ", 'r', "   a b", 3, 3}};
  for (const Case& c : cases) {
    char field[8];
    // Copies the six characters without a terminating zero, so the result has to be read by its
    // length.
    std::memcpy(field, c.field, 6);
    int32_t length = -1, start = -1;
    ldvTrimBlanks(field, 6, c.justification, &length, &start);
    EXPECT_EQ(std::string(field, 6), c.result) << c.field << c.justification;
    EXPECT_EQ(length, c.length) << c.field << c.justification;
    EXPECT_EQ(start, c.start) << c.field << c.justification;
  }
}

TEST(LdvRuntimeUtilsTest, KeyComparisonOrdersMissingValuesFirst) {
  const double dot = kRtMissing;
  const double underscore = rtMissingWithCode(kRtMissingCodeUnderscore);
  const double a = rtMissingWithCode(kRtMissingCodeLetterA);
  // The codes of the letters descend from A to Z, so .Z is 25 below .A although it sorts after it.
  const double z = rtMissingWithCode(static_cast<uint8_t>(kRtMissingCodeLetterA - 25));
  // ascending: _ . .A .Z -inf -1 0 2
  const double ordered[] = {underscore, dot, a, z, -HUGE_VAL, -1, 0, 2};
  // Compares every pair both ways and each value with itself. Missing values are NaNs, for which
  // the operators < and == are false, so the routine needs its own rule to give -1, 0 or 1 here.
  for (size_t i = 0; i < std::size(ordered); ++i)
    for (size_t j = 0; j < std::size(ordered); ++j) {
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(ldvCompareKeys(&ordered[i], &ordered[j], -1, 0), expected) << i << " " << j;
    }
  const int32_t ints[] = {-3, 5};
  // The third argument chooses the kind of key: -1 a double, 0 a 32-bit integer, a positive number
  // that many bytes. The fourth is an offset added to both pointers; an offset of 2 skips the
  // differing "xx" and "yy".
  EXPECT_EQ(ldvCompareKeys(&ints[0], &ints[1], 0, 0), -1);
  const char bytes[] = "xxABC\x80";
  const char other[] = "yyABD\x01";
  EXPECT_EQ(ldvCompareKeys(bytes, other, 3, 2), -1);
  EXPECT_EQ(ldvCompareKeys(bytes + 5, other + 5, 1, 0), 1);  // bytes compare unsigned
  EXPECT_EQ(ldvCompareKeys(bytes, other, 2, 2), 0);
}

TEST(LdvRuntimeUtilsTest, ScansAndTheCheckedArcsine) {
  const char set[] = "1234567890.-+E";
  // The result is the index of the first character outside the set, or -1 when there is none, as
  // for an empty text. With an empty set the first character is already outside.
  EXPECT_EQ(ldvFindNotInSet("12a", 3, set, 14), 2);
  EXPECT_EQ(ldvFindNotInSet("", 0, set, 14), -1);
  EXPECT_EQ(ldvFindNotInSet("1.5E-3", 6, set, 14), -1);
  EXPECT_EQ(ldvFindNotInSet("abc", 3, set, 0), 0);
  const double values[] = {1, 2, 3};
  EXPECT_EQ(ldvHasNaN(values, 3), 0);
  const double withMissing[] = {1, kRtMissing};
  EXPECT_EQ(ldvHasNaN(withMissing, 2), 1);
  EXPECT_DOUBLE_EQ(ldvArcSineChecked(1), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(ldvArcSineChecked(-0.5), -std::numbers::pi / 6);
  // Floating-point flags stay set until cleared, so an earlier overflow would otherwise satisfy
  // the check below.
  std::feclearexcept(FE_OVERFLOW);
  const double outside = ldvArcSineChecked(1.0000001);
  EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
  EXPECT_TRUE(rtIsMissing(outside));
  // Compared byte by byte because a NaN is unequal even to itself; this also tells the plain
  // missing value from one with a code.
  EXPECT_EQ(std::memcmp(&outside, &kRtMissing, sizeof outside), 0);
  EXPECT_TRUE(rtIsMissing(ldvArcSineChecked(std::nan(""))));
  EXPECT_EQ(ldvCenterOffset(200, 132), 1);
  // The offset counts from 1: (132 - 32) / 2 + 1 = 51. For a width of 33 the half is rounded down,
  // 49 + 1 = 50. Text wider than the line starts at 1.
  EXPECT_EQ(ldvCenterOffset(32, 132), 51);
  EXPECT_EQ(ldvCenterOffset(33, 132), 50);
  EXPECT_EQ(ldvCenterOffset(10, 0), 1);
}

// The tree links entries that the caller owns. head must stay first because the tree hands back
// pointers to it that are cast to the whole entry. The key has no terminating zero and is found by
// its byte offset.
struct KeyedEntry {
  LdvTreeEntry head;
  char key[8];
};
constexpr int32_t kKeyPlace = offsetof(KeyedEntry, key);

// Height of the subtree, checking the balance factors on the way; -1 when one is wrong.
int heightOf(const LdvTreeEntry* e, int side) {
  // A link with its low bit set is a thread to a neighbour in key order, not a child, so the
  // subtree on that side is empty. Following it as a child would lead back up the tree.
  const uintptr_t link = e->link[side];
  if (link & 1) return 0;
  const auto* child = reinterpret_cast<const LdvTreeEntry*>(link);
  const int l = heightOf(child, 0), r = heightOf(child, 1);
  // The balance is the right height less the left one and may be -1, 0 or 1. A fault further down
  // arrives as -1 and is passed up.
  if (l < 0 || r < 0 || child->balance != r - l || std::abs(r - l) > 1) return -1;
  return 1 + std::max(l, r);
}

TEST(LdvRuntimeUtilsTest, TreeKeepsKeysInOrderBalancedAndThreaded) {
  std::mt19937 random(11);
  // Sized once and not resized afterwards, since the tree points into the elements and a move
  // would leave its links dangling.
  std::vector<KeyedEntry> entries(5000);
  LdvTreeEntry* root = nullptr;
  std::set<std::string> reference;
  for (size_t i = 0; i < entries.size(); ++i) {
    char key[9];
    // Leading zeros give all keys the same eight bytes, so byte order equals numeric order. 5000
    // draws from 20000 values also bring duplicates.
    std::snprintf(key, sizeof key, "%08u", static_cast<unsigned>(random() % 20000));
    std::memcpy(entries[i].key, key, 8);
    const bool fresh = reference.insert(std::string(key, 8)).second;
    // The root is passed by address because an insertion can change which entry is on top. A
    // duplicate is not linked in; the entry already holding the key is returned instead.
    LdvTreeEntry* got = ldvTreeInsert(&root, &entries[i].head, kKeyPlace, 8);
    if (fresh) {
      ASSERT_EQ(got, &entries[i].head) << key;
    } else {
      ASSERT_NE(got, &entries[i].head) << key;  // the entry that holds the key already
      ASSERT_EQ(std::memcmp(reinterpret_cast<KeyedEntry*>(got)->key, key, 8), 0);
    }
  }
  // Balance: the root's subtrees, checked recursively through a pseudo-parent.
  KeyedEntry top{};
  top.head.link[0] = reinterpret_cast<uintptr_t>(root);
  top.head.link[1] = 1;
  const int height = heightOf(&top.head, 0);
  ASSERT_GT(height, 0);
  // The known height limit of a height-balanced tree of n entries is about 1.44 * log2(n + 2); a
  // degenerate tree would far exceed it.
  EXPECT_LE(height, 1.45 * std::log2(reference.size() + 2));
  // In order through the threads: the leftmost entry, then successors.
  const LdvTreeEntry* e = root;
  while (!(e->link[0] & 1)) e = reinterpret_cast<const LdvTreeEntry*>(e->link[0]);
  EXPECT_EQ(e->link[0], 1u);  // the first entry has no predecessor
  std::vector<std::string> walked;
  while (e != nullptr) {
    walked.emplace_back(reinterpret_cast<const KeyedEntry*>(e)->key, 8);
    // A thread leads straight to the successor once its low bit is masked off. A real right child
    // is instead followed down to its leftmost entry. The value 1, a thread to nothing, marks the
    // last entry.
    uintptr_t next = e->link[1];
    if (next == 1) break;
    if (next & 1) {
      e = reinterpret_cast<const LdvTreeEntry*>(next & ~uintptr_t{1});
      continue;
    }
    e = reinterpret_cast<const LdvTreeEntry*>(next);
    while (!(e->link[0] & 1)) e = reinterpret_cast<const LdvTreeEntry*>(e->link[0]);
  }
  EXPECT_EQ(walked, std::vector<std::string>(reference.begin(), reference.end()));
  for (const std::string& key : reference) {
    const LdvTreeEntry* found = ldvTreeFind(root, key.data(), kKeyPlace, 8);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const KeyedEntry*>(found)->key, key.data(), 8), 0);
  }
  // The keys stay below 20000, so this one is absent, and the search must end at a thread instead
  // of following it. A null root is an empty tree.
  EXPECT_EQ(ldvTreeFind(root, "99999999", kKeyPlace, 8), nullptr);
  EXPECT_EQ(ldvTreeFind(nullptr, "00000000", kKeyPlace, 8), nullptr);
}

}  // namespace
