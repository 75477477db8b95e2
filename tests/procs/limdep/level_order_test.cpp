// Tests of the level lists: level trees collected from small tables of values through a stub
// of the host's formats, then ordered by data order, frequency, internal and formatted value and
// the frequency tie-breaks (expected orders worked out by hand in each case), the reference level
// rules, lookups by formatted text, and the key-record sort with missing values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "procs/limdep/levels/level_list.h"
#include "procs/limdep/levels/level_sort.h"
#include "support/tracking_pool.h"

namespace {

using Value = std::variant<double, std::string>;
// Stands in for the host's formats: the formatted text of one raw value.
using Formatter = std::function<std::string(const Value&)>;

std::string leftG(const Value& value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::get<double>(value));
  return text;
}
std::string asText(const Value& value) { return std::get<std::string>(value); }
std::string reversed(const Value& value) {
  const std::string& text = std::get<std::string>(value);
  return std::string(text.rbegin(), text.rend());
}

struct Observation {
  Value value;
  int64_t weight = 1;
};

// Collects the levels of one variable into a level tree the way the one-thread level collection
// does: one node per distinct formatted text, frequency = sum of weights, first appearance = the
// level count when it was added, raw value the smallest one seen.
class LevelFixture {
 public:
  LevelFixture(const std::vector<Observation>& data, const Formatter& format, int32_t width,
               bool numeric) {
    list_.name = "grp";
    list_.nameLength = 3;
    list_.levelWidth = width;
    list_.numeric = numeric ? 1 : 0;
    list_.hasFormat = 1;
    list_.orderCode = kLevelOrderFormatted;
    list_.referenceCode = kReferenceLast;
    int32_t count = 0;
    for (const Observation& o : data) {
      auto* node = static_cast<ClassLevelNode*>(std::calloc(1, effClassLevelNodeSize(width)));
      const std::string text = format(o.value);
      std::memset(node->formattedValue, ' ', static_cast<size_t>(width));
      std::memcpy(node->formattedValue, text.data(), std::min<size_t>(text.size(), width));
      auto* held = reinterpret_cast<ClassLevelNode*>(
          ztrebld(&root_, &node->head, width, kClassLevelKeyOffset, nullptr, nullptr));
      if (held != node) {
        std::free(node);
        held->frequency += o.weight;
        if (numeric)
          held->rawValue.number = std::min(held->rawValue.number, std::get<double>(o.value));
        continue;
      }
      nodes_.push_back(node);
      node->frequency = o.weight;
      node->firstAppearance = count++;
      if (numeric) {
        node->rawValue.number = std::get<double>(o.value);
      } else {
        raws_.push_back(std::get<std::string>(o.value));
      }
    }
    // Character raw values point at copies kept here (stable once all are collected).
    for (size_t k = 0; k < raws_.size(); ++k) {
      nodes_[k]->rawValue.characters = raws_[k].data();
      nodes_[k]->rawLength = static_cast<int32_t>(raws_[k].size());
    }
  }
  ~LevelFixture() {
    for (ClassLevelNode* node : nodes_) std::free(node);
  }

  int32_t build(LevelDesignSettings design = {kLevelOrderFormatted, 0}) {
    return effBuildLevelList(services_, design, &root_, &list_);
  }
  std::vector<std::string> order() const {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list_.levelCount; ++i) {
      std::string text(list_.levelTexts[i], static_cast<size_t>(list_.levelWidth));
      text.erase(text.find_last_not_of(' ') + 1);
      texts.push_back(text);
    }
    return texts;
  }

  ClassLevelList list_{};
  std::vector<std::pair<int32_t, std::string>> messages_;
  int32_t mapped_ = 0;

 private:
  test_support::TrackingPool pool_;
  LevelTreeNode* root_ = nullptr;
  std::vector<ClassLevelNode*> nodes_;
  std::vector<std::string> raws_;
  LevelListServices services_{
      pool_.pool(),
      {pool_.pool(), nullptr, nullptr},
      {this,
       [](void* context, int32_t, int32_t number, const char* argument, int32_t length) {
         static_cast<LevelFixture*>(context)->messages_.emplace_back(
             number, std::string(argument, static_cast<size_t>(length)));
       }},
      this,
      [](void* context, const ClassLevelList*) { ++static_cast<LevelFixture*>(context)->mapped_; }};
};

std::vector<Observation> weighted(const std::vector<std::pair<Value, int64_t>>& items) {
  std::vector<Observation> data;
  for (const auto& [value, weight] : items) data.push_back({value, weight});
  return data;
}

struct OrderCase {
  const char* what;
  std::vector<Observation> data;
  Formatter format;
  bool numeric;
  bool hasFormat;
  char code;
  uint8_t descending;
  std::vector<std::string> expected;
  uint8_t internalOrder;
};

TEST(LevelOrder, OrdersOfSmallTablesCheckedByHand) {
  const Value a = std::string("A"), b = std::string("B"), c = std::string("C"),
              d = std::string("D");
  // First appearances C, A, B; frequencies A 5, B 9, C 5 (list order A, B, C).
  const std::vector<Observation> appearance = {{c}, {a}, {b}, {a}, {c}};
  const std::vector<Observation> counts = weighted({{b, 4}, {a, 5}, {b, 5}, {c, 5}});
  // Frequencies A 3, B 5, C 3, D 5; first appearances D, A, C, B.
  const std::vector<Observation> ties = weighted({{d, 5}, {a, 3}, {c, 3}, {b, 5}});
  const std::vector<Observation> numbers = {{10.0}, {9.0}, {100.0}, {9.0}};
  const std::vector<Observation> ranked = weighted({{3.0, 5}, {1.0, 2}, {2.0, 5}, {4.0, 2}});
  const std::vector<Observation> pairs = {{std::string("x1")}, {std::string("y0")}};
  const std::vector<OrderCase> cases = {
      {"data order", appearance, asText, false, true, 'D', 0, {"C", "A", "B"}, 0},
      {"data order descending", appearance, asText, false, true, 'D', 1, {"B", "A", "C"}, 0},
      {"frequency", counts, asText, false, true, 'F', 0, {"B", "A", "C"}, 0},
      // "L" ascending on (5, 9, 5): one exchange of B and C.
      {"frequency descending", counts, asText, false, true, 'F', 1, {"A", "C", "B"}, 0},
      {"formatted", appearance, asText, false, true, 'M', 0, {"A", "B", "C"}, 0},
      {"formatted descending", appearance, asText, false, true, 'M', 1, {"C", "B", "A"}, 0},
      // Formatted texts 10, 100, 9 in byte order; values 9, 10, 100.
      {"formatted with a format", numbers, leftG, true, true, 'M', 0, {"10", "100", "9"}, 0},
      {"formatted without a format goes by value",
       numbers,
       leftG,
       true,
       false,
       'M',
       0,
       {"9", "10", "100"},
       1},
      {"... descending sets no flag", numbers, leftG, true, false, 'M', 1, {"100", "10", "9"}, 0},
      {"internal numeric", numbers, leftG, true, true, 'I', 0, {"9", "10", "100"}, 0},
      {"internal numeric descending", numbers, leftG, true, true, 'I', 1, {"100", "10", "9"}, 0},
      // Raw x1, y0 format to 1x, 0y: internal order follows the raw texts.
      {"internal character", pairs, reversed, false, true, 'I', 0, {"1x", "0y"}, 0},
      {"formatted character", pairs, reversed, false, true, 'M', 0, {"0y", "1x"}, 0},
      {"frequency then formatted", ties, asText, false, true, 'X', 0, {"B", "D", "A", "C"}, 0},
      {"... descending", ties, asText, false, true, 'X', 1, {"C", "A", "D", "B"}, 0},
      {"frequency then data order", ties, asText, false, true, 'Y', 0, {"D", "B", "A", "C"}, 0},
      {"frequency then value", ranked, leftG, true, true, 'Z', 0, {"2", "3", "1", "4"}, 0},
      {"... descending", ranked, leftG, true, true, 'Z', 1, {"4", "1", "3", "2"}, 0},
  };
  for (const OrderCase& oc : cases) {
    LevelFixture f(oc.data, oc.format, 8, oc.numeric);
    f.list_.hasFormat = oc.hasFormat ? 1 : 0;
    f.list_.orderCode = oc.code;
    f.list_.descending = oc.descending;
    f.list_.keepOrder = 1;
    ASSERT_EQ(f.build(), 0) << oc.what;
    EXPECT_EQ(f.order(), oc.expected) << oc.what;
    EXPECT_EQ(f.list_.internalOrder, oc.internalOrder) << oc.what;
    EXPECT_EQ(f.mapped_, 1) << oc.what;
    if (oc.numeric) {  // raw values travel with their texts
      for (int32_t i = 0; i < f.list_.levelCount; ++i)
        EXPECT_EQ(leftG(f.list_.rawValues[i].number), oc.expected[static_cast<size_t>(i)]);
    }
  }
}

TEST(LevelOrder, NoOrderNoteFlagKeepsTheInternalOrderFlagClear) {
  LevelFixture f({{10.0}, {9.0}}, leftG, 8, true);
  f.list_.hasFormat = 0;
  ASSERT_EQ(f.build({kLevelOrderFormatted, kDesignNoOrderNote}), 0);
  EXPECT_EQ(f.order(), (std::vector<std::string>{"9", "10"}));
  EXPECT_EQ(f.list_.internalOrder, 0);
}

struct ReferenceCase {
  const char* what;
  int32_t referenceCode;
  const char* referenceText;
  uint8_t modelFlags;
  uint8_t keepOrder;
  std::vector<std::string> expected;
  int32_t resolved;
};

TEST(LevelOrder, ReferenceLevelIsResolvedAndMovedLastUnderGlmCoding) {
  const std::vector<Observation> data = {
      {std::string("A")}, {std::string("B")}, {std::string("C")}, {std::string("D")}};
  const std::vector<ReferenceCase> cases = {
      {"first, GLM", kReferenceFirst, nullptr, 0, 0, {"B", "C", "D", "A"}, 0},
      {"first, full rank", kReferenceFirst, nullptr, kDesignFullRank, 0, {"A", "B", "C", "D"}, 0},
      {"first, kept in place", kReferenceFirst, nullptr, 0, 1, {"A", "B", "C", "D"}, 0},
      {"index 1 gives 0, 2, 3, 1", 1, nullptr, 0, 0, {"A", "C", "D", "B"}, 1},
      {"last", kReferenceLast, nullptr, 0, 0, {"A", "B", "C", "D"}, 3},
      {"text with trailing blanks",
       kReferenceByText,
       "C  ",
       kDesignFullRank,
       0,
       {"A", "B", "C", "D"},
       2},
      {"not a code nor an index", 9, nullptr, 0, 0, {"A", "B", "C", "D"}, 3},
  };
  for (const ReferenceCase& rc : cases) {
    LevelFixture f(data, asText, 4, false);
    f.list_.referenceCode = rc.referenceCode;
    f.list_.referenceText = rc.referenceText;
    f.list_.keepOrder = rc.keepOrder;
    ASSERT_EQ(f.build({kLevelOrderFormatted, rc.modelFlags}), 0) << rc.what;
    EXPECT_EQ(f.order(), rc.expected) << rc.what;
    EXPECT_EQ(f.list_.referenceCode, rc.resolved) << rc.what;
    for (int32_t i = 0; i < f.list_.levelCount; ++i) {  // raw values move with their texts
      const LevelRawValue& raw = f.list_.rawValues[i];
      EXPECT_EQ(std::string(raw.characters, static_cast<size_t>(raw.length)), rc.expected[i])
          << rc.what;
    }
  }

  // The orthogonal coding is built with the resolved reference: reference text A under full-rank
  // coding gives R's orth(contr.treatment(4, base = 1)) (level_coding_reference.R).
  LevelFixture coded(data, asText, 4, false);
  coded.list_.referenceCode = kReferenceByText;
  coded.list_.referenceText = "A";
  coded.list_.codingKind = kCodingOrthReference;
  ASSERT_EQ(coded.build({kLevelOrderFormatted, kDesignFullRank}), 0);
  const std::vector<double> expected = {-0.57735026918962573,
                                        -0.81649658092772603,
                                        -1.4142135623730951,
                                        1.7320508075688776,
                                        0,
                                        0,
                                        -0.57735026918962584,
                                        1.6329931618554521,
                                        0,
                                        -0.57735026918962584,
                                        -0.81649658092772603,
                                        1.4142135623730951};
  ASSERT_NE(coded.list_.codingMatrix, nullptr);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(coded.list_.codingMatrix[i], expected[i], 1e-12) << i;

  // A reference text that is only a prefix of a level matches nothing: message 394, status 3000.
  LevelFixture prefix({{std::string("A")}, {std::string("BC")}}, asText, 4, false);
  prefix.list_.referenceCode = kReferenceByText;
  prefix.list_.referenceText = "B";
  EXPECT_EQ(prefix.build(), kLevelStatusDesignError);
  EXPECT_EQ(prefix.messages_, (std::vector<std::pair<int32_t, std::string>>{
                                  {limdep::kLevelMsgReferenceLevelNotFound, "grp"}}));
}

TEST(LevelOrder, UnknownCodesTakeTheDefaultsAndTextsAreFoundInAnyOrder) {
  LevelFixture f({{std::string(" C")}, {std::string("A")}, {std::string(" B")}}, asText, 4, false);
  f.list_.orderCode = 'Q';  // not an order code: the design's default, data order here
  f.list_.descending = 5;   // not a flag: ascending
  f.list_.keepOrder = 1;
  ASSERT_EQ(f.build({kLevelOrderData, 0}), 0);
  EXPECT_EQ(f.list_.orderCode, kLevelOrderData);
  EXPECT_EQ(f.order(), (std::vector<std::string>{"C", "A", "B"}));  // left-justified texts
  for (const auto& [text, index] : std::vector<std::pair<std::string, int32_t>>{
           {"  C ", 0}, {"A   ", 1}, {" B  ", 2}, {"D   ", -1}}) {
    std::string probe = text;
    EXPECT_EQ(effFindLevelByText(&f.list_, probe.data()), index) << text;
  }

  // Keeping leading blanks: the texts stay as formatted and lookups compare them as they are.
  LevelFixture kept({{std::string(" C")}, {std::string("A")}}, asText, 4, false);
  kept.list_.keepLeadingBlanks = 1;
  ASSERT_EQ(kept.build(), 0);
  EXPECT_EQ(kept.order(), (std::vector<std::string>{" C", "A"}));
  std::string probe = "C   ";
  EXPECT_EQ(effFindLevelByText(&kept.list_, probe.data()), -1);
}

TEST(LevelOrder, KeyRecordSortPutsMissingValuesFirstAndTracksThePermutation) {
  double missing = 0;
  const uint64_t bits = 0xFFFFD10000000000ull;
  std::memcpy(&missing, &bits, sizeof missing);
  std::vector<double> keys = {2.5, missing, -1.0, 0.0};
  std::vector<int64_t> permutation = {0, 1, 2, 3};
  effSortRecords(keys.data(), 4, permutation.data(), "D", " ", 8, 8);
  EXPECT_EQ(permutation, (std::vector<int64_t>{1, 2, 3, 0}));
  EXPECT_EQ(keys[1], -1.0);
  effSortRecords(keys.data(), 4, permutation.data(), "-D", " ", 8, 8);
  EXPECT_EQ(permutation, (std::vector<int64_t>{0, 3, 2, 1}));

  // Two-part keys: 64-bit first part descending, then text ascending; records of 16 bytes.
  struct Record {
    int64_t first;
    char text[8];
  };
  std::vector<Record> records = {{3, "b"}, {5, "z"}, {3, "a"}, {5, "c"}};
  effSortRecords(records.data(), 4, nullptr, "-X", "S", 16, sizeof(Record));
  std::string got;
  for (const Record& r : records) got += std::to_string(r.first) + r.text;
  EXPECT_EQ(got, "5c5z3a3b");
  std::vector<double> filled(3, 0.0);
  effFillConstant(-2.0, filled.data(), 3);
  EXPECT_EQ(filled, (std::vector<double>{-2, -2, -2}));
}

}  // namespace
