// The variable store through the model object's table: adding variables with their roles and
// statuses, attaching data (copied or referred to, cut at the ends, checked against the
// minimums), reading windows, the variable's attributes and the object's input counters.
#include "framework/variable_store.h"

#include <gtest/gtest.h>

#include <bit>
#include <string_view>

#include "framework_fixture.h"
#include "runtime/missing.h"

namespace framework_test {
namespace {

constexpr double M = kRtMissing;

// Compares bit patterns because == can't tell whether a value is the missing one: it is false for
// a NaN even against itself, and it takes 0.0 and -0.0 as equal.
bool sameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

class VariableStoreTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_EQ(createExtension(), 0);
    CreateSettings settings{};
    settings.encoding = kEncodingUtf16;
    model_ = createModel(&settings);
    ASSERT_NE(model_, nullptr);
    o_ = &model_->base;
    t_ = o_->operations;
    state_ = moState(o_);
    state_->acceptsInputs = 1;
  }
  int32_t add(int32_t role, std::u16string_view name, MoVariable** out) {
    return t_->addVariable(o_, role, name.data(), static_cast<int32_t>(name.size()), out);
  }
  // The values live no longer than the caller's statement when written as a braced list in the
  // call. That is enough for a variable that copies its data, but one with kMoRoleReferData would
  // keep a pointer to them, so tests of that role pass a named array.
  int32_t attach(MoVariable* v, int64_t start, std::initializer_list<double> values) {
    MoDataWindow window{start, static_cast<int64_t>(values.size()), std::data(values)};
    return t_->setVariableData(o_, v, &window, 0);
  }
  TestModel* model_ = nullptr;
  ModelObject* o_ = nullptr;
  ModelOperationTable* t_ = nullptr;
  ModelPrivateState* state_ = nullptr;
};

TEST_F(VariableStoreTest, AddingGivesRolesSequenceAndTheStatusesOfRepeatsAndDependents) {
  MoVariable *y = nullptr, *x = nullptr, *again = nullptr, *other = nullptr;
  ASSERT_EQ(add(1, u"Sales", &y), 0);
  EXPECT_EQ(state_->dependent, y);
  ASSERT_EQ(add(2 | kMoRoleInputKindB, u"Price", &x), 0);
  // The same input name (in any case) gives 5 and the first variable.
  EXPECT_EQ(add(2, u"PRICE", &again), 5);
  EXPECT_EQ(again, x);
  // A second dependent, and an input under the dependent's name.
  EXPECT_EQ(add(1, u"Other", &other), -4);
  EXPECT_EQ(add(2, u"sales", &other), -6);
  // Bad lengths and role 0.
  EXPECT_EQ(add(0, u"Z", &other), -3);
  EXPECT_EQ(add(2, u"", &other), -3);
  EXPECT_EQ(add(2, std::u16string(33, u'A'), &other), -3);
  // 32 units is the longest name accepted, one less than the refused name above.
  ASSERT_EQ(add(2 | kMoRoleInputKindA, std::u16string(32, u'E'), &other), 0);

  MoVariable* at = nullptr;
  EXPECT_EQ(t_->getVariableAt(o_, 0, &at, 0), 0);
  EXPECT_EQ(at, y);
  EXPECT_EQ(t_->getVariableAt(o_, 1, &at, 0), 0);
  EXPECT_EQ(at, x);
  // Three variables were added, at positions 0 to 2, so 3 is just past the end. The output is set
  // to null on failure and doesn't keep the x from the call before.
  EXPECT_EQ(t_->getVariableAt(o_, 3, &at, 0), -3);
  EXPECT_EQ(at, nullptr);

  int32_t roles = 0;
  EXPECT_EQ(t_->getVariableInfo(o_, x, 2, &roles), 0);
  EXPECT_EQ(roles, 2 | kMoRoleInputKindB);
  const MoCountedName* name = nullptr;
  EXPECT_EQ(t_->getVariableInfo(o_, x, 3, &name), 0);
  EXPECT_EQ(std::u16string_view(name->units, name->length), u"Price");  // as written
  EXPECT_EQ(t_->getVariableInfo(o_, x, 4, &roles), -3);
  // Two inputs: one with flag 0x40, one with flag 0x10, none of the others.
  EXPECT_EQ(state_->inputCounters[0], 2);
  EXPECT_EQ(state_->inputCounters[1], 1);
  EXPECT_EQ(state_->inputCounters[2], 1);
  EXPECT_EQ(state_->inputCounters[3], 0);
  int64_t size = 0;
  EXPECT_EQ(t_->getRecordSize(o_, 24, &size), 0);
  EXPECT_EQ(size, 64);
}

TEST_F(VariableStoreTest, InputsAreRefusedByAnEngineThatTakesNone) {
  state_->acceptsInputs = 0;
  MoVariable* v = nullptr;
  // The refusal concerns inputs alone; the dependent on the next line is still taken.
  EXPECT_EQ(add(2, u"X", &v), -4);
  EXPECT_EQ(add(1, u"Y", &v), 0);
}

TEST_F(VariableStoreTest, EightBitNamesAreTranscodedForObjectsNotInUtf16) {
  ModelObject* o = nullptr;
  ASSERT_EQ(moCreate(extension_, sizeof(ModelObject), nullptr, &o), 0);  // encoding 62
  MoVariable *v = nullptr, *w = nullptr;
  // The length is in bytes: the ä takes two, so 7 bytes become the 6 units compared below.
  ASSERT_EQ(o->operations->addVariable(o, 1, "Dem\xC3\xA4nd", 7, &v), 0);
  const MoCountedName* name = nullptr;
  ASSERT_EQ(o->operations->getVariableInfo(o, v, 3, &name), 0);
  EXPECT_EQ(std::u16string_view(name->units, name->length), u"Demänd");
  EXPECT_EQ(o->operations->addVariable(o, 1, "x", 1, &w), -4);
  moDestroy(o);
}

TEST_F(VariableStoreTest, AttachingCopiesPadsWithMissingAndCutsAtTheEnds) {
  MoVariable *y = nullptr, *x = nullptr;
  ASSERT_EQ(add(1, u"Y", &y), 0);
  ASSERT_EQ(add(2, u"X", &x), 0);
  // A window starting at 2: positions 0 and 1 are missing, then the caller's values.
  ASSERT_EQ(attach(x, 2, {1.0, M, 3.0}), 0);
  // The length covers the gap in front: 2 missing positions + 3 values = 5.
  EXPECT_EQ(x->main.length, 5);
  EXPECT_EQ(x->main.owned, 1);
  EXPECT_TRUE(sameBits(x->main.data[0], M) && sameBits(x->main.data[1], M));
  EXPECT_EQ(x->main.data[2], 1.0);
  EXPECT_EQ(x->main.data[4], 3.0);
  // The first and last index are those of the first and last values present, so the gap in front
  // is outside them. The missing value at 3 lies inside but is left out of the summary: two
  // values, mean (1 + 3) / 2 = 2.
  EXPECT_EQ(x->main.firstIndex, 2);
  EXPECT_EQ(x->main.lastIndex, 4);
  EXPECT_EQ(x->main.summary.nonmissing, 2);
  EXPECT_DOUBLE_EQ(x->main.summary.mean, 2.0);
  EXPECT_EQ(state_->largestDataLength, 5);
  // Smallest equals largest because X is the one variable with data so far; Y, still without any,
  // does not pull the smallest down to 0.
  EXPECT_EQ(state_->smallestDataLength, 5);
  EXPECT_EQ(state_->largestLastIndex, 4);

  // 100 values with the dependent end at 80 keep 80; trailing missing values do not count in
  // the dependent's length.
  state_->options.dependentEnd = 80;
  std::vector<double> values(100, 1.5);
  // The last two kept positions are missing while positions 80 to 99 hold values. The dependent's
  // length comes to 78 only if the cut at 80 is made before the last value present is looked for.
  values[78] = values[79] = M;
  MoDataWindow window{0, 100, values.data()};
  ASSERT_EQ(t_->setVariableData(o_, y, &window, 0), 0);
  EXPECT_EQ(y->main.length, 80);
  EXPECT_EQ(state_->dependentLength, 78);
  int32_t length = 0;
  EXPECT_EQ(t_->getVariableInfo(o_, y, 1, &length), 0);
  EXPECT_EQ(length, 80);

  // The input end cuts inputs only.
  state_->options.inputEnd = 3;
  // Attaching again replaces the earlier data: the length is now 3, cut from 4 by the input end,
  // and not the former 5.
  ASSERT_EQ(attach(x, 0, {7, 8, 9, 10}), 0);
  EXPECT_EQ(x->main.length, 3);
  EXPECT_EQ(x->main.data[2], 9.0);

  MoDataWindow bad{0, -1, values.data()};
  EXPECT_EQ(t_->setVariableData(o_, y, &bad, 0), -3);
  EXPECT_EQ(t_->setVariableData(o_, nullptr, &window, 0), -3);
}

TEST_F(VariableStoreTest, TheDependentMustHaveItsMinimumsOfNonMissingValues) {
  MoVariable* y = nullptr;
  ASSERT_EQ(add(1, u"Y", &y), 0);
  // 10 values of which 3 are present (not at the start).
  const std::initializer_list<double> values = {M, M, M, M, 4, M, 6, M, 8, M};
  // Three values are present (4, 6 and 8), so a minimum of 4 fails and leaves the variable without
  // data, while a minimum of 3 is just met. Missing values don't count towards it.
  state_->options.firstMinimum = 4;
  EXPECT_EQ(attach(y, 0, values), -18);
  EXPECT_FALSE(y->main.set);
  state_->options.firstMinimum = 3;
  EXPECT_EQ(attach(y, 0, values), 0);
  // The second minimum counts only with the object's flag.
  state_->options.secondMinimum = 5;
  // The second minimum of 5 is already above the 3 values present, but it has no effect until
  // limitBySecondMinimum is set below; then the status is -19 and not -18.
  EXPECT_EQ(attach(y, 0, values), 0);
  state_->limitBySecondMinimum = 1;
  EXPECT_EQ(attach(y, 0, values), -19);
}

TEST_F(VariableStoreTest, ReferredDataIsTheCallersAndWindowsPointIntoIt) {
  MoVariable* x = nullptr;
  ASSERT_EQ(add(2 | kMoRoleReferData, u"X", &x), 0);
  // MoVariableWindow has the count first and the start second, the reverse of MoDataWindow. Both
  // are integers, so swapping them would compile.
  MoVariableWindow window{3, 0, nullptr};
  // Without data: no pointer and count -1.
  ASSERT_EQ(t_->getVariableData(o_, x, &window), 0);
  EXPECT_EQ(window.data, nullptr);
  EXPECT_EQ(window.count, -1);
  const double values[5] = {1, 2, 3, 4, 5};
  MoDataWindow in{0, 5, values};
  ASSERT_EQ(t_->setVariableData(o_, x, &in, 0), 0);
  EXPECT_EQ(x->main.data, values);
  // The variable doesn't own this array, so the caller has to keep it alive as long as the
  // variable refers to it.
  EXPECT_EQ(x->main.owned, 0);
  window = MoVariableWindow{10, 3, nullptr};
  ASSERT_EQ(t_->getVariableData(o_, x, &window), 0);
  // Ten values are asked for from position 3, but the data ends at 5, so the count is cut to 5 - 3
  // = 2. The pointer goes into the caller's own array.
  EXPECT_EQ(window.data, values + 3);
  EXPECT_EQ(window.count, 2);
  // A window that starts later is copied.
  MoDataWindow later{1, 2, values};
  ASSERT_EQ(t_->setVariableData(o_, x, &later, 0), 0);
  EXPECT_EQ(x->main.owned, 1);
  EXPECT_TRUE(sameBits(x->main.data[0], M));
  EXPECT_EQ(x->main.data[2], 2.0);
}

TEST_F(VariableStoreTest, ReadingAWindowMakesStorageUpToTheDependentEnd) {
  MoVariable* y = nullptr;
  ASSERT_EQ(add(1, u"Y", &y), 0);
  ASSERT_EQ(attach(y, 0, {1, 2, 3}), 0);
  state_->options.dependentEnd = 6;
  MoVariableWindow window{10, 2, nullptr};
  ASSERT_EQ(t_->getVariableData(o_, y, &window), 0);
  // The data has 3 values, but reading extends the dependent to its end at 6; of the ten asked
  // for, 6 - 2 = 4 are given. Position 2 is the old last value and the added ones are missing.
  ASSERT_EQ(window.count, 4);  // positions 2 to 5
  EXPECT_EQ(window.data[0], 3.0);
  EXPECT_TRUE(sameBits(window.data[1], M) && sameBits(window.data[3], M));
  // The window is the variable's own storage and not a copy: index 3 of a window starting at 2 is
  // position 5.
  window.data[3] = 42;  // an engine writes its forecast there
  EXPECT_EQ(y->main.data[5], 42.0);
  // A count of 0 and a negative start are both refused with -3.
  MoVariableWindow bad{0, 0, nullptr};
  EXPECT_EQ(t_->getVariableData(o_, y, &bad), -3);
  bad = MoVariableWindow{1, -1, nullptr};
  EXPECT_EQ(t_->getVariableData(o_, y, &bad), -3);

  const int64_t longer = 9, zero = 0;
  // Growing keeps what is there, the 42 at position 5 included, and fills the new positions with
  // missing.
  ASSERT_EQ(t_->setVariableLength(o_, y, &longer), 0);
  EXPECT_EQ(y->main.length, 9);
  EXPECT_TRUE(sameBits(y->main.data[8], M));
  EXPECT_EQ(y->main.data[5], 42.0);
  EXPECT_EQ(t_->setVariableLength(o_, y, &zero), -3);
}

TEST_F(VariableStoreTest, VariableWordsTakeTheLockAsTheirKindAsks) {
  RecordingLock lock;
  state_->lock = &lock.table;
  MoVariable* y = nullptr;
  ASSERT_EQ(add(1, u"Y", &y), 0);
  ASSERT_EQ(attach(y, 0, {1.0}), 0);
  int32_t roles = 0;
  ASSERT_EQ(t_->getVariableInfo(o_, y, 2, &roles), 0);
  MoVariable* at = nullptr;
  ASSERT_EQ(t_->getVariableAt(o_, 0, &at, 0), 0);
  const int64_t length = 1;
  ASSERT_EQ(t_->setVariableLength(o_, y, &length), 0);  // no lock
  // In order, adding and attaching take the lock with mode 1, and the two reading words with mode
  // 0. Setting the length leaves no entry.
  EXPECT_EQ(lock.modes, (std::vector<int32_t>{1, 1, 0, 0}));
  EXPECT_EQ(lock.unlocks, 4);
  // When the lock can't be had, the call gives -2.
  lock.refuse = true;
  EXPECT_EQ(add(2, u"X", &at), -2);
  // The lock is a local of this test and the object is still there when the test body ends, so it
  // must not keep the pointer.
  state_->lock = nullptr;
}

TEST_F(VariableStoreTest, ResetForgetsOrClearsAndVariablesOfDifferentObjectsAreApart) {
  MoVariable *y = nullptr, *x = nullptr;
  ASSERT_EQ(add(1, u"Y", &y), 0);
  ASSERT_EQ(add(2, u"X", &x), 0);
  ASSERT_EQ(attach(x, 0, {1, 2}), 0);
  // A second object of the same extension shares the indexes but not the trees.
  TestModel* second = createModel(nullptr);
  ModelObject* o2 = &second->base;
  moState(o2)->acceptsInputs = 1;
  MoVariable* x2 = nullptr;
  ASSERT_EQ(o2->operations->addVariable(o2, 2, "X", 1, &x2), 0);
  EXPECT_NE(x2, x);
  // Sequence numbers are counted per object: X is 0 here, though it came second in the first
  // object.
  EXPECT_EQ(x2->sequence, 0);

  // With kMoResetClearData the variables stay and lose just their data, so x may still be used and
  // found.
  moResetVariableStore(state_->variables, kMoResetClearData);
  EXPECT_EQ(x->main.data, nullptr);
  EXPECT_EQ(x->main.set, 0);
  EXPECT_EQ(moStoreFind(state_->variables, u"x", 1), x);
  // With 0 the variables themselves are forgotten, so x and y must not be used from here on.
  // Sequence numbers start again at 0.
  moResetVariableStore(state_->variables, 0);
  EXPECT_EQ(moStoreFind(state_->variables, u"X", 1), nullptr);
  EXPECT_EQ(moStoreGetAt(state_->variables, 0), nullptr);
  MoVariable* again = nullptr;
  EXPECT_EQ(moStoreAddVariable(state_->variables, 2, u"X", 1, &again), 0);
  EXPECT_EQ(again->sequence, 0);
  // A closed store refuses new variables with -4, even when called directly and not through the
  // table.
  state_->variables->closed = 1;
  EXPECT_EQ(moStoreAddVariable(state_->variables, 2, u"W", 1, &again), -4);
}

}  // namespace
}  // namespace framework_test
