// Tests of the combination client the model manager and the score evaluator share: the object
// made once and reset on later use, destroyed once, and sources added under their own names or,
// where the engine refuses a name, under "_SOURCE<k>".
#include "engines/combine/combine_client.h"

#include <gtest/gtest.h>

#include <string>

#include "engines/combine/combine_engine.h"
#include "support/engine_object_fixture.h"

namespace {

class CombineClientTest : public test_support::EngineObjectTest<combineCreateExtension> {
 protected:
  void TearDown() override {
    combineDestroyObject(object_);
    EngineObjectTest::TearDown();
  }
  CombineCreateRecord record() const {
    CombineCreateRecord r{};
    r.weightMethod = kCombineAverage;
    r.sourceCount = 3;
    return r;
  }
  static std::u16string nameOf(const MoVariable* v) {
    const MoCountedName& n = v->name->asWritten;
    return std::u16string(n.units, n.units + n.length);
  }
  ModelObject* object_ = nullptr;
};

TEST_F(CombineClientTest, MakesTheObjectOnceThenResetsItAndDestroysItOnce) {
  EXPECT_EQ(combineOpenObject(nullptr, record(), settings(), object_, nullptr),
            CombineOpenResult::kNotCreated);
  EXPECT_EQ(object_, nullptr);
  ASSERT_EQ(combineOpenObject(extension_, record(), settings(), object_, nullptr),
            CombineOpenResult::kReady);
  ModelObject* first = object_;
  ASSERT_NE(first, nullptr);
  MoVariable* v = nullptr;
  ASSERT_EQ(combineAddSource(object_, u"A", 0, &v), 0);
  // A second opening keeps the object and empties it: the name is free again.
  int32_t resetStatus = -99;
  ASSERT_EQ(combineOpenObject(extension_, record(), settings(), object_, &resetStatus),
            CombineOpenResult::kReady);
  EXPECT_EQ(object_, first);
  EXPECT_GE(resetStatus, 0);
  ASSERT_EQ(combineAddSource(object_, u"A", 0, &v), 0);
  EXPECT_EQ(nameOf(v), u"A");
  combineDestroyObject(object_);
  EXPECT_EQ(object_, nullptr);
  combineDestroyObject(object_);  // a second destroy does nothing
}

TEST_F(CombineClientTest, ARefusedNameFallsBackToTheSourcePosition) {
  ASSERT_EQ(combineOpenObject(extension_, record(), settings(), object_, nullptr),
            CombineOpenResult::kReady);
  const std::u16string tooLong(kMoNameUnits + 1, u'X');
  const struct {
    std::u16string name;
    size_t index;
    std::u16string expected;
  } cases[] = {
      {u"ARIMA1", 0, u"ARIMA1"},
      {u"arima1", 1, u"_SOURCE2"},  // names are compared upper-cased: taken
      {tooLong, 2, u"_SOURCE3"},
  };
  for (const auto& c : cases) {
    MoVariable* v = nullptr;
    ASSERT_EQ(combineAddSource(object_, c.name, c.index, &v), 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(nameOf(v), c.expected);
  }
  // When the replacement is taken too, the engine's refusal comes back.
  MoVariable* v = nullptr;
  EXPECT_NE(combineAddSource(object_, u"ARIMA1", 1, &v), 0);
}

}  // namespace
