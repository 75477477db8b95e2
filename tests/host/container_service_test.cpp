// Tests of the container service `vxquill`: text, number, double and byte keys kept in order
// whatever the order of inserts, an equal key giving the element already there, find, first
// and next, one container serving several trees, and descriptors that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

// The tree links elements in place, so each one carries its two link pointers at the front. The
// key holds a pointer into text rather than a copy, so neither the element nor its text may move
// or change while it is in a tree.
struct TextElement {
  void* links[2];
  ContainerTextKey key;  // byte 16
  std::u16string text;
};

// The reserved field pushes the key to byte 24, so this layout also covers a key that does not
// directly follow the links.
struct NumberElement {
  void* links[2];
  int64_t reserved;
  int64_t key;  // byte 24
};

class ContainerServiceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    service_ = hostLoadService<ContainerService>(services_, kHostContainerService, nullptr);
    ASSERT_NE(service_, nullptr);
  }
  void TearDown() override {
    // The service goes first, while what HostTest set up for it still exists.
    service_->release(service_);
    HostTest::TearDown();
  }
  ContainerService* service_ = nullptr;
};

TEST_F(ContainerServiceTest, IsASiblingWithAHeader) {
  EXPECT_EQ(service_->magic, kExtensionMagic);
  EXPECT_STREQ(service_->name, "vxquill");
}

TEST_F(ContainerServiceTest, TextKeysInUnitOrder) {
  // The second field is the key's byte offset in the element. The last is the key length, which
  // only byte keys use, so it is 0 here.
  const ContainerDescriptor descriptor{1, offsetof(TextElement, key), kContainerKeyText, 1, 0};
  HostContainer* container = service_->createContainer(service_, &descriptor, nullptr, "text");
  ASSERT_NE(container, nullptr);
  // Unit order: "AB" < "ABC" (prefix first) < "B" < "a" (0x61) < U+FF21.
  const std::u16string texts[] = {u"a", u"ABC", u"\xFF21", u"B", u"AB"};
  // Sized in full before the first insert: growing the vector later would move elements whose
  // addresses the tree already holds.
  std::vector<TextElement> elements(std::size(texts));
  void* root = nullptr;
  for (size_t i = 0; i < elements.size(); ++i) {
    elements[i].text = texts[i];
    // The length counts UTF-16 units, not bytes: "ABC" gives 3.
    elements[i].key = {elements[i].text.data(), static_cast<int32_t>(texts[i].size())};
    ASSERT_EQ(container->insert(container, &root, &elements[i]), &elements[i]);
  }
  std::vector<std::u16string> order;
  for (void* e = container->first(container, &root); e != nullptr;
       e = container->next(container, &root, e))
    order.push_back(static_cast<TextElement*>(e)->text);
  EXPECT_EQ(order, (std::vector<std::u16string>{u"AB", u"ABC", u"B", u"a", u"\xFF21"}));

  // A second element with the key of one already in the tree (its text built in place:
  // assigning a literal to a default string trips a false GCC 12 -Wrestrict under ASan).
  TextElement again{};
  again.text.assign(1, u'B');
  again.key = {again.text.data(), 1};
  // Getting back a pointer other than the one passed in is how a caller learns that the key was
  // taken. Here it is the "B" inserted fourth.
  EXPECT_EQ(container->insert(container, &root, &again), &elements[3]);
  // find takes a bare key, not an element. "AC" would sort between "ABC" and "B", so a search that
  // settled for a neighbour would wrongly return something.
  const ContainerTextKey wanted{u"ABC", 3}, absent{u"AC", 2};
  EXPECT_EQ(container->find(container, &root, &wanted), &elements[1]);
  EXPECT_EQ(container->find(container, &root, &absent), nullptr);
  container->release(container);
}

TEST_F(ContainerServiceTest, NumberKeysInAnyInsertOrderAndSeveralTrees) {
  const ContainerDescriptor descriptor{1, offsetof(NumberElement, key), kContainerKeyNumber, 1, 0};
  HostContainer* container = service_->createContainer(service_, &descriptor, nullptr, nullptr);
  ASSERT_NE(container, nullptr);
  std::vector<int64_t> keys(2000);
  std::iota(keys.begin(), keys.end(), -1000);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  std::vector<NumberElement> evens, odds;
  // Each list gets 1000 of the 2000 keys, so this capacity rules out a reallocation, which would
  // leave the tree pointing at freed elements.
  evens.reserve(keys.size());
  odds.reserve(keys.size());
  void* evenRoot = nullptr;
  void* oddRoot = nullptr;
  for (int64_t key : keys) {
    // Comparing with 0 also sorts negative keys correctly: -3 % 2 is -1 in C++, not 1.
    auto& list = key % 2 == 0 ? evens : odds;
    list.push_back(NumberElement{{nullptr, nullptr}, 0, key});
    // The root passed in selects the tree; the container itself is shared by both.
    ASSERT_EQ(container->insert(container, key % 2 == 0 ? &evenRoot : &oddRoot, &list.back()),
              &list.back());
  }
  int64_t expected = -1000;
  size_t seen = 0;
  for (void* e = container->first(container, &evenRoot); e != nullptr;
       e = container->next(container, &evenRoot, e), expected += 2, ++seen)
    ASSERT_EQ(static_cast<NumberElement*>(e)->key, expected);
  // The walk expects -1000, -998 and so on up to 998. The count catches a walk that stops early,
  // which the key checks alone would miss.
  EXPECT_EQ(seen, evens.size());
  const int64_t three = 3, four = 4;
  EXPECT_NE(container->find(container, &oddRoot, &three), nullptr);
  // 4 was inserted under evenRoot, so finding it here would mean that the two trees share
  // elements.
  EXPECT_EQ(container->find(container, &oddRoot, &four), nullptr);
  EXPECT_EQ(container->first(container, nullptr), nullptr);
  container->release(container);
}

// Raw CLASS values as the levelization keeps them: doubles (missing values first, by code) and
// blank-padded character values held in the element.
TEST_F(ContainerServiceTest, DoubleAndByteKeysHeldInTheElement) {
  struct DoubleElement {
    void* links[2];
    double key;  // byte 16
  };
  const ContainerDescriptor doubles{1, 16, kContainerKeyDouble, 1, 0};
  HostContainer* container = service_->createContainer(service_, &doubles, nullptr, "raw");
  ASSERT_NE(container, nullptr);
  const double values[] = {2.5,  kRtMissing,
                           -1,   rtMissingWithCode(kRtMissingCodeLetterA),
                           0,    rtMissingWithCode(kRtMissingCodeUnderscore),
                           1e300};
  std::vector<DoubleElement> elements(std::size(values));
  void* root = nullptr;
  for (size_t i = 0; i < elements.size(); ++i) {
    elements[i].key = values[i];
    ASSERT_EQ(container->insert(container, &root, &elements[i]), &elements[i]);
  }
  std::vector<size_t> order;
  // Subtracting the start of the vector turns each element back into its index in values, so the
  // expected order below is a list of positions.
  for (void* e = container->first(container, &root); e != nullptr;
       e = container->next(container, &root, e))
    order.push_back(static_cast<size_t>(static_cast<DoubleElement*>(e) - elements.data()));
  // ._ . .A, then -1 0 2.5 1e300.
  EXPECT_EQ(order, (std::vector<size_t>{5, 1, 3, 2, 4, 0, 6}));
  DoubleElement same{};
  same.key = -0.0;  // equal to 0: the same raw value
  // 0 and -0.0 differ in their sign bit, so this holds only if doubles are compared by value and
  // not by their bytes.
  EXPECT_EQ(container->insert(container, &root, &same), &elements[4]);
  const double missingA = rtMissingWithCode(kRtMissingCodeLetterA);
  // The code is part of the key: the search must reach the element with code A, not the plain
  // missing value at index 1.
  EXPECT_EQ(container->find(container, &root, &missingA), &elements[3]);
  container->release(container);

  struct ByteElement {
    void* links[2];
    int64_t levelIndex;
    char key[4];  // byte 24
  };
  const ContainerDescriptor bytes{1, 24, kContainerKeyBytes, 1, 4};
  container = service_->createContainer(service_, &bytes, nullptr, "raw characters");
  ASSERT_NE(container, nullptr);
  const char* texts[] = {"b   ", "A   ", "a   ", "A B ", "\xE9   "};
  std::vector<ByteElement> rows(std::size(texts));
  // The old root still points at DoubleElements, whose layout differs, so the new container has to
  // start from an empty tree.
  root = nullptr;
  for (size_t i = 0; i < rows.size(); ++i) {
    // All four bytes are key and there is no room for a terminator, which is why the strings below
    // are built with an explicit length of 4.
    std::memcpy(rows[i].key, texts[i], 4);
    ASSERT_EQ(container->insert(container, &root, &rows[i]), &rows[i]);
  }
  std::vector<std::string> sorted;
  for (void* e = container->first(container, &root); e != nullptr;
       e = container->next(container, &root, e))
    sorted.emplace_back(static_cast<ByteElement*>(e)->key, 4);
  // Unsigned bytes: blank (0x20) before letters, upper case before lower, 0xE9 last.
  EXPECT_EQ(sorted, (std::vector<std::string>{"A   ", "A B ", "a   ", "b   ", "\xE9   "}));
  EXPECT_EQ(container->find(container, &root, "a   "), &rows[2]);
  // Differs from the stored "a   " only in its fourth byte, so the full key length has to be
  // compared.
  EXPECT_EQ(container->find(container, &root, "a  x"), nullptr);
  container->release(container);
}

TEST_F(ContainerServiceTest, RefusesDescriptorsItCannotServe) {
  // Offset 8 lies inside the second link pointer, as the links fill bytes 0 to 15.
  const ContainerDescriptor overLinks{1, 8, kContainerKeyText, 1, 0};
  const ContainerDescriptor unknownKind{1, 16, 99, 1, 0};
  const ContainerDescriptor noBytes{1, 16, kContainerKeyBytes, 1, 0};
  const ContainerDescriptor tooManyBytes{1, 16, kContainerKeyBytes, 1, 65537};
  HostMessageSink* sink = host_->consoleSink();
  // The sink may already hold messages, so only the increase is checked.
  const size_t before = host::journalMessages(sink)->size();
  EXPECT_EQ(service_->createContainer(service_, &overLinks, sink, "links"), nullptr);
  EXPECT_EQ(service_->createContainer(service_, &unknownKind, sink, "kind"), nullptr);
  EXPECT_EQ(service_->createContainer(service_, &noBytes, sink, "bytes"), nullptr);
  EXPECT_EQ(service_->createContainer(service_, &tooManyBytes, sink, "bytes"), nullptr);
  // With no sink given, this refusal leaves no message there, so the four calls above account for
  // the whole increase.
  EXPECT_EQ(service_->createContainer(service_, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(host::journalMessages(sink)->size(), before + 4);
}

}  // namespace
