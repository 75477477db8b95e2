// Symbols of a model object: declaring by name and as trend curves, finding and binding,
// visiting, binding a specification and the variable table; and the output-name helpers.
#include "framework/symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "framework/output_names.h"
#include "framework/spec_binding.h"
#include "framework/variable_store.h"
#include "framework_fixture.h"
#include "runtime/missing.h"

namespace framework_test {
namespace {

// Goes by the stored length and not by a terminator, since name buffers may be filled up with
// blanks. The view points into the name, so it must not outlive it.
std::u16string_view text(const MoCountedName& name) {
  return std::u16string_view(name.units, static_cast<size_t>(name.length));
}

class SymbolsTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_EQ(createExtension(), 0);
    CreateSettings settings{};
    // UTF-16 names let the tests pass u"" literals through the table. An object made without
    // settings takes 8-bit names, as the last test of this suite shows.
    settings.encoding = kEncodingUtf16;
    o_ = &createModel(&settings)->base;
    state_ = moState(o_);
    // Without this the engine takes no inputs, and adding a variable with role 2 is refused.
    state_->acceptsInputs = 1;
  }
  // Calls moDeclareSymbol directly, which accepts kind 1. The table's word, moDeclareSymbolOp,
  // refuses that kind with -3, so the two are not interchangeable.
  int32_t declare(int32_t flags, std::u16string_view name) {
    return moDeclareSymbol(o_, flags, name.data(), static_cast<int32_t>(name.size()));
  }
  MoVariable* add(int32_t role, std::u16string_view name) {
    // Stays null if the variable can't be added; the EXPECT below records the failure but doesn't
    // stop the test.
    MoVariable* v = nullptr;
    EXPECT_EQ(
        o_->operations->addVariable(o_, role, name.data(), static_cast<int32_t>(name.size()), &v),
        0);
    return v;
  }
  ModelObject* o_ = nullptr;
  ModelPrivateState* state_ = nullptr;
};

TEST_F(SymbolsTest, TrendCurveNamesAreMatchedExactlyAndNamesAreUnique) {
  ASSERT_EQ(declare(1, u"Y"), 0);
  ASSERT_EQ(declare(2, u"LINEAR"), 0);
  EXPECT_EQ(declare(2, u"LINEAR"), -12);
  EXPECT_EQ(declare(2, u"linear"), -12);  // the key is upper-cased
  // Two different comparisons are at work: uniqueness uses the upper-cased key, while the curve
  // match uses the name as written. "Cubic" is therefore a new symbol but an ordinary one, with
  // curveBit 0.
  ASSERT_EQ(declare(2, u"Cubic"), 0);     // not exact: no curve
  ASSERT_EQ(declare(2, u"_QUADRATIC_"), 0);
  ASSERT_EQ(declare(2 | kMoSymbolEvent, u"Promo"), 0);
  ASSERT_EQ(declare(3, u"SEASONAL"), 0);  // only kind 2 is matched
  MoSymbolStore* store = state_->symbols;
  // Eight declarations leave six symbols, as the two repeats of LINEAR add nothing. They are
  // linked in order of declaration: Y, LINEAR, Cubic, _QUADRATIC_, Promo, SEASONAL.
  ASSERT_EQ(store->count, 6);
  const MoSymbol* linear = store->first->next;
  EXPECT_EQ(linear->curveBit, kMoCurveLinear);
  EXPECT_EQ(linear->flags, 2 | kMoSymbolTrendCurve);
  EXPECT_EQ(linear->next->curveBit, 0u);
  EXPECT_EQ(linear->next->next->curveBit, kMoCurveQuadratic);
  EXPECT_EQ(store->last->curveBit, 0u);
  EXPECT_EQ(store->trendCurves, kMoCurveLinear | kMoCurveQuadratic);
  // Kind-2 symbols: four in all, two trend curves, one event, one other.
  EXPECT_EQ(store->kind2Counts[0], 4);
  EXPECT_EQ(store->kind2Counts[1], 2);
  EXPECT_EQ(store->kind2Counts[2], 1);
  EXPECT_EQ(store->kind2Counts[3], 1);
  // Numbers start at 0, so the last of six symbols has number 5.
  EXPECT_EQ(store->last->number, 5);
}

TEST_F(SymbolsTest, TrendCurvesFromAFlagWord) {
  // The word is checked as a whole before anything is declared: the valid bit 0x1 has no effect
  // next to 0x800, and not even the symbol store is made.
  EXPECT_EQ(moDeclareTrendCurves(o_, 0x800 | 0x1), -2);
  EXPECT_EQ(state_->symbols, nullptr);  // nothing declared
  ASSERT_EQ(moDeclareTrendCurves(o_, 0x3), 0);
  const MoSymbol* first = state_->symbols->first;
  EXPECT_EQ(text(first->asWritten), u"LINEAR");
  EXPECT_EQ(text(first->next->asWritten), u"QUADRATIC");
  // Curves from a flag word carry no kind, so they don't enter the kind-2 counts. A curve declared
  // by name has flags 2 | kMoSymbolTrendCurve and is counted.
  EXPECT_EQ(first->flags, kMoSymbolTrendCurve);
  EXPECT_EQ(state_->symbols->kind2Counts[0], 0);
  ASSERT_EQ(moDeclareTrendCurves(o_, 0x10), 0);
  EXPECT_EQ(text(state_->symbols->last->asWritten), u"LOGARATHMIC");
}

TEST_F(SymbolsTest, TableWordsDeclareFindAndBindWithTheirStatuses) {
  ModelOperationTable* t = o_->operations;
  // The test puts the two symbol words into the object's table itself, so the calls below go
  // through the table as an engine's would.
  t->declareSymbol = moDeclareSymbolOp;
  t->findSymbol = moFindSymbol;
  MoVariable* x = add(2, u"X");
  EXPECT_EQ(t->findSymbol(o_, u"X", 1, x), -13);  // no symbol store yet
  EXPECT_EQ(t->declareSymbol(o_, 1, u"Y", 1), -3);
  EXPECT_EQ(t->declareSymbol(o_, 2, u"", 0), -3);
  ASSERT_EQ(t->declareSymbol(o_, 2 | kMoSymbolEvent, u"x", 1), 0);
  EXPECT_EQ(t->findSymbol(o_, u"Z", 1, x), -13);
  // The symbol was declared as "x" and is found as "X", because the lookup goes by the upper-cased
  // key. A successful find also binds: it changes the variable passed in.
  ASSERT_EQ(t->findSymbol(o_, u"X", 1, x), 0);
  EXPECT_EQ(x->roleFlags, 2 | kMoSymbolEvent);  // the symbol's flags above the kind
  ASSERT_EQ(t->declareSymbol(o_, 3, u"W", 1), 0);
  EXPECT_EQ(t->findSymbol(o_, u"W", 1, x), -4);  // kind 3, role 2
  // Sets the freeze word by hand from 0 to 1, the state in which declaring is refused with -4. It
  // is put back to 0 at the end so that the object is left unfrozen.
  rtCompareSwap(&state_->symbolFreeze.value, 0, 1);
  EXPECT_EQ(t->declareSymbol(o_, 2, u"V", 1), -4);
  rtCompareSwap(&state_->symbolFreeze.value, 1, 0);
}

TEST_F(SymbolsTest, VisitingGoesInOrderAddsFlagsStopsAndRefusesNesting) {
  ASSERT_EQ(declare(1, u"Y"), 0);
  ASSERT_EQ(declare(2, u"_LINEAR_"), 0);
  ASSERT_EQ(declare(2 | kMoSymbolEvent, u"Promo"), 0);
  ASSERT_EQ(declare(2, u"Price"), 0);
  struct Seen {
    std::vector<std::u16string> names, display;
    int32_t nested = 0;
  } seen;
  // The lambda captures nothing, so that it can be passed as a plain function; whatever it
  // collects goes through the argument pointer.
  auto visitor = [](ModelObject* object, void* argument, void* record) -> int32_t {
    auto* s = static_cast<Seen*>(argument);
    auto* visit = static_cast<MoSymbolVisit*>(record);
    s->names.emplace_back(text(*visit->name));
    s->display.emplace_back(visit->displayName != nullptr ? text(*visit->displayName) : u"-");
    // A visit started inside a visit must be refused. The result is overwritten at each symbol, so
    // seen.nested holds that of the last one visited.
    s->nested = moForEachSymbol(
        object, [](ModelObject*, void*, void*) { return 0; }, nullptr);
    // The low three bits hold the kind and are masked off: Y goes from 1 to 1 | 0x200, and not to
    // 0x207.
    visit->addFlags = 0x200 | 0x7;  // the kind part is not added
    // A nonzero return stops the walk after Promo, the third symbol. Stopping early is not an
    // error, as moForEachSymbol still returns 0.
    return s->names.size() == 3 ? 1 : 0;
  };
  ASSERT_EQ(moForEachSymbol(o_, visitor, &seen), 0);
  EXPECT_EQ(seen.names, (std::vector<std::u16string>{u"Y", u"_LINEAR_", u"Promo"}));
  // Y has no display name, shown here as "-", and the curve's display name loses the underscores
  // it was declared with.
  EXPECT_EQ(seen.display, (std::vector<std::u16string>{u"-", u"LINEAR", u"Promo"}));
  EXPECT_EQ(seen.nested, -4);
  EXPECT_EQ(state_->symbols->first->flags, 1 | 0x200);
  EXPECT_EQ(state_->symbols->last->flags, 2);  // not visited
  // The freeze is released after an early stop too; otherwise later declarations would be refused.
  EXPECT_EQ(state_->symbolFreeze.value, 0);
}

TEST_F(SymbolsTest, BindingTheSpecificationBuildsTheVariableTable) {
  MoVariable* y = add(1, u"Sales");
  MoVariable* x = add(2, u"Price");
  // Symbols and variables are spelled in different case on purpose: they still match by key, and
  // the table entries below show which of the two spellings each column gives.
  ASSERT_EQ(declare(1, u"SALES"), 0);
  ASSERT_EQ(declare(2, u"price"), 0);
  ASSERT_EQ(declare(2, u"LINEAR"), 0);  // a curve the engine makes: no variable needed
  // Binding comes first, because the table is built from the bound symbols. The curve has no
  // variable and gets no row, so three symbols give two rows.
  ASSERT_EQ(moBindSpecSymbols(o_), 0);
  ASSERT_EQ(moBuildVariableTable(o_), 0);
  ASSERT_EQ(state_->variableTableRows, 2);
  ModelOperationTable* t = o_->operations;
  int32_t roles = 0;
  ASSERT_EQ(t->getVariableTableEntry(o_, 0, 0, &roles), 0);
  EXPECT_EQ(roles, 1);
  const MoCountedName* name = nullptr;
  // Column 1 is the name as the symbol was declared ("price"), column 2 the name as the variable
  // was added ("Price").
  ASSERT_EQ(t->getVariableTableEntry(o_, 1, 1, &name), 0);
  EXPECT_EQ(text(*name), u"price");
  ASSERT_EQ(t->getVariableTableEntry(o_, 1, 2, &name), 0);
  EXPECT_EQ(text(*name), u"Price");
  // Column 4 fills a name owned by the caller, while columns 1 and 2 hand back a pointer. The type
  // behind the last argument must suit the column.
  MoCountedName display{};
  ASSERT_EQ(t->getVariableTableEntry(o_, 0, 4, &display), 0);
  EXPECT_EQ(text(display), u"SALES");
  // Column 6 gives a pair of name pointers, the variable's spelling first and the symbol's second.
  const MoCountedName* const* pair = nullptr;
  ASSERT_EQ(t->getVariableTableEntry(o_, 1, 6, &pair), 0);
  EXPECT_EQ(text(*pair[0]), u"Price");
  EXPECT_EQ(text(*pair[1]), u"price");
  EXPECT_EQ(t->getVariableTableEntry(o_, 2, 0, &roles), -3);  // the row count
  EXPECT_EQ(t->getVariableTableEntry(o_, 0, 3, &roles), -3);
  EXPECT_EQ(y->roleFlags, 1);
  EXPECT_EQ(x->roleFlags, 2);
}

TEST_F(SymbolsTest, BindingFailsForAMissingSeriesAndWithoutATable) {
  int32_t roles = 0;
  // No table has been built yet, which gives -4; a bad row or column in a built table gives -3.
  EXPECT_EQ(o_->operations->getVariableTableEntry(o_, 0, 0, &roles), -4);
  add(1, u"Y");
  ASSERT_EQ(declare(1, u"Y"), 0);
  // A kind-2 symbol that is not a trend curve needs a variable of the same name, and none was
  // added for this one.
  ASSERT_EQ(declare(2, u"Missing"), 0);
  EXPECT_EQ(moBindSpecSymbols(o_), -4);
}

TEST_F(SymbolsTest, BindingFailsWhenTheFirstSymbolIsNotTheDependentsKind) {
  add(1, u"Y");
  ASSERT_EQ(declare(2, u"Y2"), 0);
  EXPECT_EQ(moBindSpecSymbols(o_), -4);
}

TEST(OutputNames, TrendCurveAndTransformNames) {
  MoCountedName name{};
  EXPECT_EQ(moTrendCurveName(0x2 | 0x100, &name), 1);  // seasonal is looked for first
  EXPECT_EQ(text(name), u"SEASONAL");
  // The name is filled up with blanks to 32 units and has no terminator, so readers must use the
  // length.
  EXPECT_EQ(name.units[31], u' ');
  EXPECT_EQ(moTrendCurveName(0x2 | 0x4, &name), 1);  // cubic before quadratic
  EXPECT_EQ(text(name), u"CUBIC");
  // The same curve is "QUADRATIC" as a declared symbol but "QUAD" in output.
  EXPECT_EQ(moTrendCurveName(0x2, &name), 1);
  EXPECT_EQ(text(name), u"QUAD");
  EXPECT_EQ(moTrendCurveName(0x800, &name), 0);
  EXPECT_EQ(name.length, 0);
  EXPECT_EQ(name.units[0], u' ');
  // This helper returns the length of the name, 6 for BOXCOX, where moTrendCurveName returns 1 for
  // found. With no name it fills the buffer with zero units, not with blanks.
  EXPECT_EQ(moTransformName(4, &name), 6);
  EXPECT_EQ(text(name), u"BOXCOX");
  EXPECT_EQ(moTransformName(5, &name), 0);
  EXPECT_EQ(name.units[0], u'\0');
  EXPECT_EQ(name.units[31], u'\0');
}

TEST(OutputNames, TransformDomains) {
  // 0.0001 is just under the bound of about 0.0001026 and 0.0002 is above it. The missing value in
  // front is passed over and does not make the series unfit.
  const double small[] = {1.0, 0.0001}, fine[] = {kRtMissing, 0.0002, 5};
  const double negative[] = {3, -0.5}, zero[] = {0.0};
  EXPECT_EQ(moCheckTransformDomain(small, 2, 1), 0);
  EXPECT_EQ(moCheckTransformDomain(fine, 3, 1), 1);
  EXPECT_EQ(moCheckTransformDomain(small, 2, 3), 0);
  EXPECT_EQ(moCheckTransformDomain(zero, 1, 2), 1);
  EXPECT_EQ(moCheckTransformDomain(negative, 2, 4), 0);
  EXPECT_EQ(moCheckTransformDomain(negative, 2, 0), 1);
  // With no series or a count of 0 there is no value to object to, so the answer is 1.
  EXPECT_EQ(moCheckTransformDomain(nullptr, 2, 1), 1);
  EXPECT_EQ(moCheckTransformDomain(negative, 0, 2), 1);
}

// The log and the logit have one bound, below: the logit's series is scaled into (0, 1) by the
// engines before the transform, so a raw value at or above 1 is not the framework's concern.
TEST(OutputNames, LogAndLogitDomainsHaveOnlyALowerBound) {
  constexpr double kBound = 0.00010264848819015071;
  struct Case {
    double value;
    int32_t expected;
  };
  const Case cases[] = {
      {kBound, 1},  // the bound itself suits
      {std::nextafter(kBound, 0.0), 0},
      {0.0, 0},
      {-2.0, 0},
      {0.5, 1},
      {0.99995, 1},  // closer to 1 than the bound is to 0
      {1.0, 1},
      {1.5, 1},  // past 1: the engines scale it before the logit
      {1e12, 1},
  };
  for (const Case& c : cases) {
    // The value under test comes second, after one that suits, so the check has to look past the
    // first value.
    const double values[] = {0.3, c.value};
    EXPECT_EQ(moCheckTransformDomain(values, 2, 3), c.expected) << "LOGIT of " << c.value;
    EXPECT_EQ(moCheckTransformDomain(values, 2, 1), c.expected) << "LOG of " << c.value;
  }
}

TEST_F(SymbolsTest, NameRowsAndNamesInTheObjectsTextForm) {
  MoNameRow* rows = moAllocNameTable(o_, 2);
  ASSERT_NE(rows, nullptr);
  for (const MoNameField& name : rows[1].names) {
    EXPECT_EQ(name.length, 0);
    EXPECT_EQ(static_cast<char16_t*>(name.buffer)[31], u' ');
  }
  // The eight buffers of the two rows are distinct.
  EXPECT_EQ(static_cast<char16_t*>(rows[1].names[7].buffer) -
                static_cast<char16_t*>(rows[0].names[0].buffer),
            15 * kMoNameUnits);
  // The two integers of a fresh row start at 0, but its values start as missing.
  EXPECT_EQ(rows[1].factor, 0);
  EXPECT_EQ(rows[1].shift, 0);
  EXPECT_TRUE(rtIsMissing(rows[1].values[3]));
  ASSERT_EQ(moNameToWide(o_, u"Level", 5, &rows[0].names[0]), 0);
  EXPECT_EQ(rows[0].names[0].length, 5);
  EXPECT_EQ(std::u16string_view(static_cast<char16_t*>(rows[0].names[0].buffer), 5), u"Level");

  ModelObject* narrow = nullptr;  // encoding 62: 8-bit names
  ASSERT_EQ(moCreate(extension_, sizeof(ModelObject), nullptr, &narrow), 0);
  MoNameRow* row = moAllocNameTable(narrow, 1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(static_cast<char*>(row->names[0].buffer)[31], ' ');
  // Seven UTF-16 units become eight bytes, and the stored length counts bytes here because this
  // object's names are 8-bit.
  ASSERT_EQ(moNameToWide(narrow, u"Niveau\u00e4", 7, &row->names[0]), 0);
  EXPECT_EQ(row->names[0].length, 8);  // ä is two bytes
  EXPECT_EQ(std::string_view(static_cast<char*>(row->names[0].buffer), 8), "Niveau\xC3\xA4");
  char16_t wide[4];
  EXPECT_EQ(moTranscodeName(narrow, "abc", 3, wide, 4), 3);
  EXPECT_EQ(std::u16string_view(wide, 3), u"abc");
  // This object was made with moCreate directly and not through createModel, so the test destroys
  // it itself.
  moDestroy(narrow);
}

}  // namespace
}  // namespace framework_test
