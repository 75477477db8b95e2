// Tests of the spec manager: when two entries of one name are the same specification (ARIMAX
// and UCM by their bindings, EXT by signature or role names, IDM never, lists by name alone),
// one list per name, the pending stack, registration order, clear, and every block going back
// to the node pool on release.
#include "spec/spec_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "spec/fixed_name.h"
#include "spec_fixture.h"

namespace {

class SpecManagerTest : public spec_test::SpecReaderTest {
 protected:
  void SetUp() override {
    SpecReaderTest::SetUp();
    HostServices* services = host_->services();
    const std::u16string_view name = u"vxquill";
    trees_ = static_cast<ContainerService*>(
        services->loadExtension(services, name.data(), static_cast<int64_t>(name.size()), nullptr));
    ASSERT_NE(trees_, nullptr);
    tracking_ = std::make_unique<spec_test::TrackingPool>(pool_);
    ASSERT_EQ(specCreateManager(tracking_->pool(), nullptr, trees_, &manager_), 0);
  }
  void TearDown() override {
    specReleaseManager(manager_, true);
    EXPECT_EQ(tracking_->live(), 0) << "a block was not given back";
    tracking_.reset();
    trees_->release(trees_);
    SpecReaderTest::TearDown();
  }

  static SpecEntry entry(std::u16string_view name, int32_t kind) {
    SpecEntry e{};
    EXPECT_TRUE(specSetFixedName(e.name, name));
    e.kind = kind;
    return e;
  }
  static SpecBinding binding(std::u16string_view model, std::u16string_view data) {
    SpecBinding b{};
    specSetFixedName(b.modelName, model);
    specSetFixedName(b.dataName, data);
    return b;
  }
  // Finds the entry and registers it when nothing matches; gives the link it ends up with.
  SpecLink* findOrInsert(SpecEntry& e) {
    SpecNameRecord* record = nullptr;
    if (SpecLink* link = specManagerFind(manager_, &e, &record)) return link;
    SpecLink* link = nullptr;
    EXPECT_EQ(specManagerInsert(manager_, record, &e, &link), 0);
    return link;
  }

  ContainerService* trees_ = nullptr;
  std::unique_ptr<spec_test::TrackingPool> tracking_;
  SpecManager* manager_ = nullptr;
};

TEST_F(SpecManagerTest, ArimaxEntriesMatchByTheirBindings) {
  SpecBinding priceA = binding(u"X", u"PRICE");
  SpecBinding priceB = binding(u"x", u"price");  // the same binding in other case
  SpecBinding cost = binding(u"X", u"COST");
  SpecEntry first = entry(u"A", kSpecKindArimax);
  first.inputCount = 1;
  first.inputs = &priceA;
  SpecEntry same = entry(u"a", kSpecKindArimax);
  same.inputCount = 1;
  same.inputs = &priceB;
  SpecEntry other = entry(u"A", kSpecKindArimax);
  other.inputCount = 1;
  other.inputs = &cost;
  SpecEntry bare = entry(u"A", kSpecKindArimax);  // no bindings: matches whatever is held

  SpecLink* a = findOrInsert(first);
  EXPECT_EQ(findOrInsert(same), a);
  SpecLink* c = findOrInsert(other);
  EXPECT_NE(c, a);
  EXPECT_EQ(findOrInsert(bare), a);
  // Two links under one name record, numbered in order.
  SpecNameRecord* record = nullptr;
  specManagerFind(manager_, &first, &record);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->linkCount, 2);
  EXPECT_EQ(a->sequence, 0);
  EXPECT_EQ(c->sequence, 1);
  EXPECT_EQ(manager_->nameCount, 1);
  EXPECT_EQ(first.managerLink, a);
  EXPECT_EQ(specNodeOf(c), &other);

  // An Event binding counts as well: same counts, same names needed.
  SpecBinding event = binding(u"E", u"PROMO");
  SpecEntry withEvent = entry(u"A", kSpecKindUcm);
  withEvent.inputCount = 1;
  withEvent.inputs = &priceA;
  withEvent.eventCount = 1;
  withEvent.events = &event;
  EXPECT_EQ(specManagerFind(manager_, &withEvent, nullptr), nullptr);
}

TEST_F(SpecManagerTest, IdmEntriesAreNeverShared) {
  SpecEntry one = entry(u"I", kSpecKindIdm), two = entry(u"I", kSpecKindIdm);
  SpecLink* a = findOrInsert(one);
  SpecLink* b = findOrInsert(two);
  EXPECT_NE(a, b);
  EXPECT_EQ(manager_->idmLinks.head, a);
  EXPECT_EQ(a->nextSameKind, b);
  EXPECT_EQ(manager_->linkCount, 2);
}

TEST_F(SpecManagerTest, ExtEntriesMatchBySignatureOrRoleNames) {
  SpecEntry p = entry(u"E", kSpecKindExt), q = entry(u"E", kSpecKindExt),
            p2 = entry(u"E", kSpecKindExt);
  specSetFixedName(p.predict, u"P");
  specSetFixedName(q.predict, u"Q");
  specSetFixedName(p2.predict, u"p");
  SpecLink* a = findOrInsert(p);
  EXPECT_NE(findOrInsert(q), a);
  EXPECT_EQ(findOrInsert(p2), a);

  // With signatures only the function names before "(" are compared, without regard to case.
  char16_t sig1[] = u"myfunc(a, b)";
  char16_t sig2[] = u"MYFUNC(c)";
  char16_t sig3[] = u"other(a, b)";
  SpecEntry s1 = entry(u"S", kSpecKindExt), s2 = entry(u"S", kSpecKindExt),
            s3 = entry(u"S", kSpecKindExt), none = entry(u"S", kSpecKindExt);
  s1.signature = sig1;
  s2.signature = sig2;
  s3.signature = sig3;
  SpecLink* b = findOrInsert(s1);
  EXPECT_EQ(findOrInsert(s2), b);
  EXPECT_NE(findOrInsert(s3), b);
  // A signature and none never match, either way round.
  EXPECT_EQ(specManagerFind(manager_, &none, nullptr), nullptr);
}

TEST_F(SpecManagerTest, AListNameIsRegisteredOnceAndPendsUntilPopped) {
  SpecEntry list = entry(u"Top", kSpecKindModelSelection);
  SpecLink* link = findOrInsert(list);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(manager_->selectionLinks.head, link);

  // A list is known by its name alone, whatever the other entry is.
  SpecEntry again = entry(u"TOP", kSpecKindModelCombination);
  SpecNameRecord* record = nullptr;
  EXPECT_EQ(specManagerFind(manager_, &again, &record), link);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(specManagerInsert(manager_, record, &again, nullptr), kSpecManagerListTwice);

  // The pending stack: the name is pending until popped, nested lists pop in reverse order.
  SpecEntry inner = entry(u"inner", kSpecKindModelCombination);
  findOrInsert(inner);
  EXPECT_EQ(specManagerCheckName(manager_, &again), kSpecManagerPending);
  SpecEntry innerQuery = entry(u"INNER", kSpecKindEsm);
  EXPECT_EQ(specManagerCheckName(manager_, &innerQuery), kSpecManagerPending);
  specManagerPop(manager_);
  EXPECT_EQ(specManagerCheckName(manager_, &innerQuery), 0);
  EXPECT_EQ(specManagerCheckName(manager_, &again), kSpecManagerPending);
  specManagerPop(manager_);
  EXPECT_EQ(specManagerCheckName(manager_, &again), 0);
  specManagerPop(manager_);  // an empty stack stays empty
  EXPECT_EQ(manager_->pendingTop, nullptr);
}

TEST_F(SpecManagerTest, ANameFirstSeenWithoutKindIsNotFoundAndRefusesALaterInsert) {
  SpecEntry unknown = entry(u"U", kSpecKindUnknown);
  SpecLink* link = nullptr;
  ASSERT_EQ(specManagerInsert(manager_, nullptr, &unknown, &link), 0);
  SpecEntry esm = entry(u"u", kSpecKindEsm);
  SpecNameRecord* record = reinterpret_cast<SpecNameRecord*>(1);
  EXPECT_EQ(specManagerFind(manager_, &esm, &record), nullptr);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(specManagerInsert(manager_, nullptr, &esm, nullptr), kSpecManagerListTwice);
}

TEST_F(SpecManagerTest, EntriesComeBackInRegistrationOrderAndClearForgetsThem) {
  // More than one block of ten records and links, to cross the allocator's block boundary.
  SpecEntry entries[23];
  for (int i = 0; i < 23; ++i) {
    std::u16string name = u"M" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    entries[i] = entry(name, kSpecKindEsm);
    ASSERT_NE(findOrInsert(entries[i]), nullptr);
  }
  SpecLink* cursor = nullptr;
  for (int i = 0; i < 23; ++i) EXPECT_EQ(specManagerNext(manager_, &cursor), &entries[i]);
  EXPECT_EQ(specManagerNext(manager_, &cursor), nullptr);
  EXPECT_EQ(cursor, nullptr);

  const int64_t blocks = tracking_->live();
  specManagerClear(manager_);
  EXPECT_EQ(manager_->nameCount, 0);
  SpecNameRecord* record = nullptr;
  EXPECT_EQ(specManagerFind(manager_, &entries[0], &record), nullptr);
  EXPECT_EQ(record, nullptr);
  cursor = nullptr;
  EXPECT_EQ(specManagerNext(manager_, &cursor), nullptr);
  // With one pool the records are reused: registering as many again takes no new block.
  for (SpecEntry& e : entries) ASSERT_NE(findOrInsert(e), nullptr);
  EXPECT_EQ(tracking_->live(), blocks);
}

TEST_F(SpecManagerTest, CreationRefusesMissingPartsAndReportsNoMemory) {
  SpecManager* other = reinterpret_cast<SpecManager*>(1);
  EXPECT_EQ(specCreateManager(nullptr, nullptr, trees_, &other), kSpecManagerBadState);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(specCreateManager(pool_, nullptr, nullptr, &other), kSpecManagerBadState);
  tracking_->failFrom(1);
  EXPECT_EQ(specCreateManager(tracking_->pool(), nullptr, trees_, &other), kSpecManagerNoMemory);
  // Registration without memory for a block.
  tracking_->failFrom(0);
  SpecEntry e = entry(u"N", kSpecKindEsm);
  tracking_->failFrom(1);
  EXPECT_EQ(specManagerInsert(manager_, nullptr, &e, nullptr), kSpecManagerNoMemory);
  tracking_->failFrom(0);
  specReleaseManager(nullptr, true);  // ignored
}

}  // namespace
