// Tests of the selection-list reader: the starting values, every element reaching its field in
// a ModelSelection and a ModelCombination, keyword values that match nothing, the chosen member,
// the failures (each gives kHostStatusInvalid and leaves the caller's record alone) and the
// parts going back to the pool, also when the pool runs dry at any allocation.
#include "spec/model_selection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "spec_fixture.h"

namespace {

using spec_test::kUtf16;

// read returns a signed status, so the constant is cast to the same type for the comparisons.
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
// The exponent bits are all ones and the fraction is not zero, which makes this a NaN. No ==
// between doubles would match it, hence the comparison through bitsOf.
constexpr uint64_t kMissingBits = 0xFFFFD10000000000ull;

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

std::string text(const SpecFixedName& name) { return host::toUtf8(specFixedNameView(name)); }

std::string text(const SpecCountedName* label) {
  if (label == nullptr) return "<none>";
  return host::toUtf8(std::u16string_view(label->units, static_cast<size_t>(label->count)));
}

class ModelSelectionTest : public spec_test::TrackedReaderTest {
 protected:
  // The list belongs to the caller and the reader fills it in place. What it allocates hangs off
  // the list, so after a successful read the list must go through release.
  int32_t read(std::string_view xml, ModelSelection& list) {
    const Document doc = document(xml);
    return specReadSelectionList(&support_, tracking_->pool(), kUtf16, doc.text.data(), doc.bytes(),
                                 &list);
  }

  // Frees the list through its free operation and checks that nothing is left out.
  void release(ModelSelection& list) {
    // The list itself is not freed, just what it owns. Members and count are reset, which is why
    // the tests can read into the same variable again.
    specFreeSelectionList(&list);
    EXPECT_EQ(list.members, nullptr);
    EXPECT_EQ(list.memberCount, 0);
    EXPECT_EQ(tracking_->live(), 0);
  }
};

TEST_F(ModelSelectionTest, RootOnlyListsHoldTheStartingValues) {
  ModelSelection list{};
  ASSERT_EQ(read("<ModelSelection/>", list), 0);
  EXPECT_EQ(list.pool, tracking_->pool());
  EXPECT_EQ(list.kind, kSpecKindModelSelection);
  EXPECT_EQ(list.name.length, 0);
  EXPECT_EQ(list.label, nullptr);
  EXPECT_EQ(list.memberCount, 0);
  EXPECT_EQ(list.members, nullptr);
  // Counts, percentages and codes start at -1 for "not given", since 0 could be a real setting.
  // The levels and thresholds start as the missing value.
  EXPECT_EQ(list.holdoutCount, -1);
  EXPECT_EQ(list.holdoutPercent, -1.0);
  EXPECT_EQ(list.criterion, -1);
  EXPECT_EQ(list.differenceEvents, 1);
  EXPECT_EQ(bitsOf(list.alpha), kMissingBits);
  EXPECT_EQ(list.chosenSpec.length, 0);
  EXPECT_EQ(list.logTestFilter, 0);
  // Three states: -1 when nothing decided, 0 after an explicit NO and 1 when turned on.
  // logTestFilter has no such undecided state at the start and begins at 0.
  EXPECT_EQ(list.seasonalityTestFilter, -1);
  EXPECT_EQ(bitsOf(list.seasonalitySigLevel), kMissingBits);
  EXPECT_EQ(list.intermittencyTestFilter, -1);
  EXPECT_EQ(bitsOf(list.intervalThreshold), kMissingBits);
  EXPECT_EQ(bitsOf(list.idmBase), kMissingBits);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.combination, nullptr);
  EXPECT_EQ(list.sourceLength, 0);
  EXPECT_EQ(list.resolved, 0);
  release(list);

  ASSERT_EQ(read("<ModelCombination/>", list), 0);
  EXPECT_EQ(list.kind, kSpecKindModelCombination);
  EXPECT_EQ(list.criterion, -1);
  // The settings exist as soon as the root is a ModelCombination, even with no child elements. For
  // a ModelSelection the pointer stays null.
  ASSERT_NE(list.combination, nullptr);
  const CombinationSettings& settings = *list.combination;
  EXPECT_EQ(settings.methodOptions, nullptr);
  EXPECT_EQ(settings.weightMethod, kSpecCombineAverage);
  EXPECT_EQ(settings.encompassTest, 0);
  EXPECT_EQ(settings.missingMode, 0);
  EXPECT_EQ(settings.stderrMode, 0);
  EXPECT_EQ(settings.tau, 0);
  // The list and the settings each have a criterion with its own starting value: -1 in the list, 0
  // in the settings.
  EXPECT_EQ(settings.criterion, 0);
  EXPECT_EQ(settings.userWeightCount, 0);
  EXPECT_EQ(settings.userWeights, nullptr);
  EXPECT_EQ(bitsOf(settings.missPct), kMissingBits);
  EXPECT_EQ(bitsOf(settings.horizonMissPct), kMissingBits);
  EXPECT_EQ(bitsOf(settings.encompassAlpha), kMissingBits);
  release(list);
}

TEST_F(ModelSelectionTest, EveryElementOfASelectionReachesItsField) {
  // The ModelSpec before the root is ignored, as is the wrapper. "arima1" differs from the
  // Choose spec in case only, so it is not chosen; the Choose spec's trailing blanks are not.
  constexpr std::string_view kList = R"xml(<Lists>
    <ModelSpec file="IGNORED"/>
    <ModelSelection label="Best of three">
      <ModelSpec file="ARIMA1" label="airline model">
        <Input model="X" data="PRICE"/>
        <Input model="Y" data="ADV"/>
        <Event model="_NONE_" event="SEASONALDUMMIES" nodiff="1"/>
        <Userfunc signature="myfunc(a, b)"/>
        <Dataset predict="P" stderr="S" lower="L" upper="U" error="E"/>
        <Unknown predict="Q"/>
      </ModelSpec>
      <ModelSpec file="ESM1"><Event model="E1" event="PROMO"/></ModelSpec>
      <ModelSpec file="arima1"/>
      <Holdout absolute="12" percent="25.5"/>
      <Criterion name="MAPE"/>
      <Choose spec="ARIMA1  "/>
      <DifferenceEvents action="NO"/>
      <LogTest filterModels="YES"/>
      <SeasonalityTest sigLevel="0.05"/>
      <IntermittentTest intervalThreshold="1.25" idmBase="2"/>
      <SigLevel alpha=" 0.1 "/>
      <ExtendedDescription source="forecast studio" type="ignored"/>
    </ModelSelection></Lists>)xml";
  ModelSelection list{};
  ASSERT_EQ(read(kList, list), 0);
  EXPECT_EQ(list.kind, kSpecKindModelSelection);
  EXPECT_EQ(text(list.label), "Best of three");
  // Four ModelSpec elements are in the text. The one before the root adds no member, so three are
  // left.
  ASSERT_EQ(list.memberCount, 3);

  const SpecEntry& first = *list.members[0];
  EXPECT_EQ(text(first.name), "ARIMA1");
  // "ARIMA1" fills units 0 to 5, so unit 6 is the first one after the name.
  EXPECT_EQ(first.name.units[6], u' ');  // names are blank-padded
  EXPECT_EQ(text(first.label), "airline model");
  EXPECT_EQ(first.kind, 0);
  // The Choose spec has two trailing blanks, which are dropped before comparing, so it matches
  // ARIMA1. The third member, "arima1", differs in case and stays at 0.
  EXPECT_EQ(first.chosen, 1);
  EXPECT_EQ(first.text, nullptr);
  EXPECT_EQ(first.record, nullptr);
  ASSERT_EQ(first.inputCount, 2);
  EXPECT_EQ(text(first.inputs[0].modelName), "X");
  EXPECT_EQ(text(first.inputs[0].dataName), "PRICE");
  EXPECT_EQ(text(first.inputs[1].modelName), "Y");
  EXPECT_EQ(text(first.inputs[1].dataName), "ADV");
  ASSERT_EQ(first.eventCount, 1);
  EXPECT_EQ(text(first.events[0].modelName), "_NONE_");
  EXPECT_EQ(text(first.events[0].dataName), "SEASONALDUMMIES");
  EXPECT_EQ(first.events[0].nodiff, 1);
  // The view below is built from a bare pointer and finds its end by searching for a zero unit.
  // The signature must therefore be non-null and zero-terminated, because no length is stored
  // beside it in this check.
  ASSERT_NE(first.signature, nullptr);
  EXPECT_EQ(std::u16string_view(first.signature), u"myfunc(a, b)");
  // The Unknown element after Dataset also has a predict attribute, "Q". Reading "P" shows that
  // attributes are taken by element, not by name alone.
  EXPECT_EQ(text(first.predict), "P");
  EXPECT_EQ(text(first.stderrName), "S");
  EXPECT_EQ(text(first.lower), "L");
  EXPECT_EQ(text(first.upper), "U");
  EXPECT_EQ(text(first.error), "E");

  const SpecEntry& second = *list.members[1];
  EXPECT_EQ(text(second.name), "ESM1");
  EXPECT_EQ(second.label, nullptr);
  EXPECT_EQ(second.chosen, 0);
  EXPECT_EQ(second.inputCount, 0);
  ASSERT_EQ(second.eventCount, 1);
  EXPECT_EQ(text(second.events[0].dataName), "PROMO");
  // The attribute is absent on this event, so nodiff is 0. The event of the first member set it to
  // 1.
  EXPECT_EQ(second.events[0].nodiff, 0);
  EXPECT_EQ(second.signature, nullptr);
  EXPECT_EQ(second.predict.length, 0);
  EXPECT_EQ(list.members[2]->chosen, 0);

  EXPECT_EQ(list.holdoutCount, 12);
  EXPECT_EQ(list.holdoutPercent, 25.5);
  EXPECT_EQ(list.criterion, 43);
  EXPECT_EQ(text(list.chosenSpec), "ARIMA1");
  EXPECT_EQ(list.differenceEvents, 0);
  EXPECT_EQ(list.logTestFilter, 1);
  // The element gives just a sigLevel and no filterModels. The level by itself turns the filter
  // on.
  EXPECT_EQ(list.seasonalityTestFilter, 1);
  EXPECT_EQ(list.seasonalitySigLevel, 0.05);
  EXPECT_EQ(list.intermittencyTestFilter, 1);
  EXPECT_EQ(list.intervalThreshold, 1.25);
  EXPECT_EQ(list.idmBase, 2.0);
  // The attribute is " 0.1 ", so blanks around a number are accepted, while other trailing
  // characters, as in "12x", fail the document.
  EXPECT_EQ(list.alpha, 0.1);
  EXPECT_EQ(host::toUtf8(std::u16string_view(list.source, list.sourceLength)), "forecast studio");
  EXPECT_EQ(list.combination, nullptr);
  EXPECT_EQ(list.status, 0);
  release(list);
}

TEST_F(ModelSelectionTest, EveryElementOfACombinationReachesItsField) {
  // Weight 1 is set by no WeightValue and stays missing. The Criterion goes to the settings.
  constexpr std::string_view kList = R"xml(<ModelCombination label="Blend">
      <ModelSpec file="A"/><ModelSpec file="B"/><ModelSpec file="C"/>
      <Criterion name="MAE"/>
      <WeightMethod name="AICC"/>
      <EncompassTest name="DSEP" alpha="0.05"/>
      <MissingMode name="RESCALE"/>
      <MissPct value="10"/>
      <HorizonMissPct value="20"/>
      <STDERRMode name="ESTCORR" tau="4"/>
      <UserWeights n="3"/>
      <WeightValue index="0" value="0.75"/>
      <WeightValue index="2" value="0.25"/>
      <AICCOpts select="BESTN" value="2" lambda="0.5"/>
      <DifferenceEvents action="NO"/>
    </ModelCombination>)xml";
  ModelSelection list{};
  ASSERT_EQ(read(kList, list), 0);
  EXPECT_EQ(list.kind, kSpecKindModelCombination);
  EXPECT_EQ(text(list.label), "Blend");
  EXPECT_EQ(list.memberCount, 3);
  // In a combination the Criterion element writes to the settings, so the list's own field keeps
  // its starting value.
  EXPECT_EQ(list.criterion, -1);
  EXPECT_EQ(list.differenceEvents, 0);
  ASSERT_NE(list.combination, nullptr);
  const CombinationSettings& settings = *list.combination;
  EXPECT_EQ(settings.criterion, 33);
  EXPECT_EQ(settings.weightMethod, kSpecCombineAicc);
  EXPECT_EQ(settings.encompassTest, kSpecEncompassDsep);
  EXPECT_EQ(settings.encompassAlpha, 0.05);
  EXPECT_EQ(settings.missingMode, kSpecMissingModeRescale);
  EXPECT_EQ(settings.missPct, 10.0);
  EXPECT_EQ(settings.horizonMissPct, 20.0);
  EXPECT_EQ(settings.stderrMode, kSpecStderrEstimatedCorrelation);
  EXPECT_EQ(settings.tau, 4);
  // UserWeights n="3" fixes the size, and the indexes of WeightValue run from 0 to 2. An index of
  // 3 fails the document.
  ASSERT_EQ(settings.userWeightCount, 3);
  EXPECT_EQ(settings.userWeights[0], 0.75);
  EXPECT_EQ(bitsOf(settings.userWeights[1]), kMissingBits);
  EXPECT_EQ(settings.userWeights[2], 0.25);
  ASSERT_NE(settings.methodOptions, nullptr);
  // methodOptions has no type of its own. The weight method decides what it points to, so the cast
  // is right because weightMethod was checked to be AICC above. Another method would need another
  // type.
  const auto& aicc = *static_cast<const AiccOptions*>(settings.methodOptions);
  EXPECT_EQ(aicc.select, kSpecAiccSelectBestN);
  EXPECT_EQ(aicc.value, 2.0);
  EXPECT_EQ(aicc.lambda, 0.5);
  release(list);
}

TEST_F(ModelSelectionTest, OptionsRecordsAndKeywords) {
  // Keywords may carry trailing blanks. LAD and NERLS options hold their defaults until an
  // attribute sets them.
  ModelSelection list{};
  // The trailing blank in "DIAG " is dropped before the keyword is matched. The LADOpts attributes
  // replace the defaults for both the objective and the error type.
  ASSERT_EQ(read(R"xml(<ModelCombination><WeightMethod name="LAD"/>
      <LADOpts objType="LINF" errType="RAE"/><EncompassTest name="HLN"/>
      <MissingMode name="RESCALE"/><STDERRMode name="DIAG "/></ModelCombination>)xml",
                 list),
            0);
  EXPECT_EQ(list.combination->weightMethod, kSpecCombineLad);
  EXPECT_EQ(list.combination->encompassTest, kSpecEncompassHln);
  EXPECT_EQ(list.combination->missingMode, kSpecMissingModeRescale);
  EXPECT_EQ(list.combination->stderrMode, kSpecStderrDiagonal);
  const auto& lad = *static_cast<const LadOptions*>(list.combination->methodOptions);
  EXPECT_EQ(lad.objectiveType, kSpecLadObjectiveLInfinity);
  EXPECT_EQ(lad.errorType, kSpecLadErrorRelative);
  release(list);

  ASSERT_EQ(read(R"xml(<ModelCombination><NLPOpts hessType="FIDI"/><WeightMethod name="NERLS"/>
      <Criterion name="MAPE"/></ModelCombination>)xml",
                 list),
            0);
  // The options come before the WeightMethod they belong to, and the read succeeds. Whether the
  // two fit can therefore not be settled at the options element, when the method is still AVERAGE.
  EXPECT_EQ(list.combination->weightMethod, kSpecCombineNerls);
  EXPECT_EQ(list.combination->criterion, 43);
  EXPECT_EQ(static_cast<const NlpOptions*>(list.combination->methodOptions)->hessianType,
            kSpecNlpHessianFiniteDifference);
  release(list);

  // The answers that set nothing leave their fields as they were.
  ASSERT_EQ(read(R"xml(<ModelSelection><LogTest filterModels="YES"/>
      <SeasonalityTest filterModels="YES"/><IntermittentTest filterModels="NO"/>
      <DifferenceEvents action="YES"/></ModelSelection>)xml",
                 list),
            0);
  EXPECT_EQ(list.logTestFilter, 1);
  // filterModels="YES" alone does not turn this filter on: it stays at -1 until a sigLevel is
  // given. The intermittency filter is the other way round, where YES turns it on and NO leaves it
  // at -1.
  EXPECT_EQ(list.seasonalityTestFilter, -1);
  EXPECT_EQ(list.intermittencyTestFilter, -1);
  EXPECT_EQ(list.differenceEvents, 1);
  release(list);
}

TEST_F(ModelSelectionTest, TestFiltersFromTheirAttributes) {
  ModelSelection list{};
  // A sigLevel that reads as a missing value gives 0.01; a threshold alone turns its filter on.
  ASSERT_EQ(read(R"xml(<ModelSelection><SeasonalityTest sigLevel="."/>
      <IntermittentTest intervalThreshold="3"/><LogTest filterModels="YES"/>
      <LogTest filterModels="NO"/></ModelSelection>)xml",
                 list),
            0);
  EXPECT_EQ(list.seasonalityTestFilter, 1);
  // "." is read as a missing value and replaced by 0.01, so the filter does not run without a
  // level. Text that is not a number, such as "abc", fails the document instead.
  EXPECT_EQ(list.seasonalitySigLevel, 0.01);
  EXPECT_EQ(list.intermittencyTestFilter, 1);
  EXPECT_EQ(list.intervalThreshold, 3.0);
  EXPECT_EQ(bitsOf(list.idmBase), kMissingBits);
  // The second LogTest says NO and undoes the YES before it, so the last element decides.
  EXPECT_EQ(list.logTestFilter, 0);
  release(list);

  ASSERT_EQ(read(R"xml(<ModelSelection><SeasonalityTest filterModels="NO"/>
      <IntermittentTest filterModels="YES"/></ModelSelection>)xml",
                 list),
            0);
  EXPECT_EQ(list.seasonalityTestFilter, 0);
  // The 0.01 default comes with a sigLevel attribute. A filter that was turned off without one
  // keeps a missing level.
  EXPECT_EQ(bitsOf(list.seasonalitySigLevel), kMissingBits);
  EXPECT_EQ(list.intermittencyTestFilter, 1);
  release(list);
}

TEST_F(ModelSelectionTest, ADocumentWithoutAListRootGivesAnEmptyRecord) {
  ModelSelection list{};
  ASSERT_EQ(read(R"xml(<ESMSpec><ModelSpec file="A"/><Holdout absolute="3"/></ESMSpec>)xml", list),
            0);
  // The status is 0 although no list was found, so a caller has to look at kind as well: 0 means
  // that the document held neither list root.
  EXPECT_EQ(list.kind, 0);
  EXPECT_EQ(list.memberCount, 0);
  EXPECT_EQ(list.members, nullptr);
  // The Holdout of 3 was ignored because no root preceded it, yet the starting values were still
  // written: a zeroed record would hold 0 here.
  EXPECT_EQ(list.holdoutCount, -1);
  release(list);
}

TEST_F(ModelSelectionTest, ABadDocumentGivesInvalidAndLeavesTheRecordAlone) {
  const std::string name33(33, 'N');
  // Rules worth knowing when adding a row: attributes are handled in document order, so
  // WeightValue needs index before value; a lone LADOpts fails because the starting method AVERAGE
  // takes no options; and nodiff is read as a number, so "yes" does not convert.
  const std::string cases[] = {
      // Elements the list kind does not allow, and a second root.
      R"xml(<ModelCombination><Holdout absolute="3"/></ModelCombination>)xml",
      R"xml(<ModelCombination><Choose spec="A"/></ModelCombination>)xml",
      R"xml(<ModelSelection><WeightMethod name="AICC"/></ModelSelection>)xml",
      R"xml(<ModelSelection><ModelSpec file="A"/><ModelSelection/></ModelSelection>)xml",
      // Numbers that do not convert.
      R"xml(<ModelSelection><SeasonalityTest sigLevel="abc"/></ModelSelection>)xml",
      R"xml(<ModelSelection><Holdout absolute="2.5"/></ModelSelection>)xml",
      R"xml(<ModelSelection><Holdout percent="12x"/></ModelSelection>)xml",
      R"xml(<ModelSelection><ModelSpec file="A"/><Event nodiff="yes"/></ModelSelection>)xml",
      // User weights: out of range, before UserWeights, twice, a negative count, a value that
      // comes before its index.
      R"xml(<ModelCombination><UserWeights n="3"/><WeightValue index="3" value="1"/>
         </ModelCombination>)xml",
      R"xml(<ModelCombination><WeightValue index="0" value="1"/><UserWeights n="3"/>
         </ModelCombination>)xml",
      R"xml(<ModelCombination><UserWeights n="2"/><UserWeights n="2"/></ModelCombination>)xml",
      R"xml(<ModelCombination><UserWeights n="-1"/></ModelCombination>)xml",
      R"xml(<ModelCombination><UserWeights n="2"/><WeightValue value="1" index="0"/>
         </ModelCombination>)xml",
      // A second options record; options that do not go with the weight method.
      R"xml(<ModelCombination><WeightMethod name="AICC"/><AICCOpts/><LADOpts/></ModelCombination>)xml",
      R"xml(<ModelCombination><WeightMethod name="OLS"/><AICCOpts/></ModelCombination>)xml",
      R"xml(<ModelCombination><LADOpts/></ModelCombination>)xml",
      // A member element with no member, a name that does not fit.
      R"xml(<ModelSelection><Input model="X" data="Y"/><ModelSpec file="A"/></ModelSelection>)xml",
      "<ModelSelection><ModelSpec file=\"" + name33 + "\"/></ModelSelection>",
      // Not well-formed after a complete member.
      R"xml(<ModelSelection><ModelSpec file="A"/><Choose spec="A"></ModelSelection>)xml",
      "",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    ModelSelection list{};
    // A mark that shows whether the caller's record was written. The list is not released
    // afterwards, since it owns nothing and the count no longer matches its null members.
    list.memberCount = 77;
    EXPECT_EQ(read(xml, list), kInvalid);
    EXPECT_EQ(list.memberCount, 77);
    // The pool pointer is among the fields a successful read fills, so null here means that the
    // partly read list was not copied out.
    EXPECT_EQ(list.pool, nullptr);
    EXPECT_EQ(tracking_->live(), 0);
  }
}

TEST_F(ModelSelectionTest, NamesUpToThirtyTwoUnitsAndLabelsCutTo256) {
  // 32 units is the longest name that fits. It fills the field completely and leaves no room for
  // padding, so the code that finds the end of a name cannot count on a blank.
  const std::string name32(32, 'M');
  const std::string label300(300, 'L');
  ModelSelection list{};
  ASSERT_EQ(read("<ModelSelection label=\"" + label300 + "\"><ModelSpec file=\"" + name32 +
                     "\" label=\"\"/><Choose spec=\"" + name32 + "\"/></ModelSelection>",
                 list),
            0);
  // Too long a label is cut, 300 units to 256, while a name of 33 units fails the document.
  EXPECT_EQ(text(list.label), std::string(256, 'L'));
  ASSERT_EQ(list.memberCount, 1);
  EXPECT_EQ(text(list.members[0]->name), name32);
  EXPECT_EQ(list.members[0]->label, nullptr);  // an empty label is no label
  // Both names use all 32 units, so the comparison is checked at full width too.
  EXPECT_EQ(list.members[0]->chosen, 1);
  release(list);
}

TEST_F(ModelSelectionTest, RunningOutOfMemoryAnywhereFailsCleanly) {
  constexpr std::string_view kList = R"xml(<ModelCombination label="Blend">
      <ModelSpec file="A" label="first"><Input model="X" data="Y"/><Input model="Z" data="W"/>
        <Event model="E" event="F"/><Userfunc signature="f(x)"/></ModelSpec>
      <ModelSpec file="B"/>
      <UserWeights n="2"/><WeightMethod name="AICC"/><AICCOpts/>
    </ModelCombination>)xml";
  ModelSelection list{};
  ASSERT_EQ(read(kList, list), 0);
  // Taken from a read that succeeds, so the loop below covers each allocation even if the reader
  // later makes more of them.
  const int64_t needed = tracking_->allocations();
  // The least possible count: the members array, 2 entries, 1 array each for inputs and events,
  // the signature, 2 labels, the settings, the weights and the AICC options make 11. It is a lower
  // bound because an array may be allocated more than once as it grows.
  EXPECT_GE(needed, 11);  // members array, entries, bindings, labels, settings, options
  release(list);
  for (int64_t refused = 0; refused < needed; ++refused) {
    SCOPED_TRACE(refused);
    // failFrom counts from 1, so refused = 0 refuses the first allocation. Later rounds fail with
    // more already built, which the reader must give back.
    tracking_->failFrom(refused + 1);
    ModelSelection untouched{};
    EXPECT_EQ(read(kList, untouched), kInvalid);
    // A zeroed list has kind 0. If the reader had written to it before failing, the kind would be
    // that of a ModelCombination.
    EXPECT_EQ(untouched.kind, 0);
    EXPECT_EQ(tracking_->live(), 0);
  }
}

TEST_F(ModelSelectionTest, LongListsGrowTheirArraysByDoubling) {
  // 20,000 members, and 20,000 inputs and 20,000 events on the last one. Growing an array one
  // item at a time asks the pool for a block (and moves the contents) once per item: this list
  // would then take 60,000 reallocations besides the 20,000 entries.
  constexpr int kCount = 20000;
  std::string xml = "<ModelSelection>";
  for (int i = 0; i < kCount; ++i) xml += "<ModelSpec file=\"M" + std::to_string(i) + "\"/>";
  // The last member was written as an empty element. Replacing its closing "/>" with ">" leaves
  // M19999 open, so the inputs and events added next become its children.
  xml.resize(xml.size() - 2);
  xml += ">";
  for (int i = 0; i < kCount; ++i)
    xml += "<Input model=\"X\" data=\"D" + std::to_string(i) + "\"/>";
  for (int i = 0; i < kCount; ++i)
    xml += "<Event model=\"E\" event=\"V" + std::to_string(i) + "\"/>";
  xml += "</ModelSpec></ModelSelection>";
  ModelSelection list{};
  ASSERT_EQ(read(xml, list), 0);
  ASSERT_EQ(list.memberCount, kCount);
  const SpecEntry& last = *list.members[kCount - 1];
  ASSERT_EQ(last.inputCount, kCount);
  ASSERT_EQ(last.eventCount, kCount);
  // A member from the middle and the first event were stored before later growth, so reading them
  // back shows that the contents survive being moved.
  EXPECT_EQ(text(list.members[12345]->name), "M12345");
  EXPECT_EQ(text(last.inputs[kCount - 1].dataName), "D19999");
  EXPECT_EQ(text(last.events[kCount - 1].dataName), "V19999");
  EXPECT_EQ(text(last.events[0].dataName), "V0");
  // One block per entry, and about log2(20,000) = 15 growths of each of the three arrays.
  EXPECT_LE(tracking_->allocations(), kCount + 3 * 16);
  release(list);
}

TEST_F(ModelSelectionTest, MethodCodesAndTheirOptions) {
  struct Case {
    std::u16string_view name;
    int32_t code;
    SpecCombineOptions options;
  };
  // ERLS, NRLS and NERLS share one kind of options record. Trailing blanks are ignored, as in "LAD
  // ", but lower case and longer words match nothing and give -1.
  const Case cases[] = {
      {u"AVERAGE", 0, SpecCombineOptions::kNone}, {u"USERDEF", 1, SpecCombineOptions::kNone},
      {u"AICC", 2, SpecCombineOptions::kAicc},    {u"OLS", 3, SpecCombineOptions::kNone},
      {u"ERLS", 4, SpecCombineOptions::kNlp},     {u"NRLS", 5, SpecCombineOptions::kNlp},
      {u"NERLS", 6, SpecCombineOptions::kNlp},    {u"RANKWGT", 7, SpecCombineOptions::kNone},
      {u"RMSEWGT", 8, SpecCombineOptions::kNone}, {u"LAD", 9, SpecCombineOptions::kLad},
      {u"LAD  ", 9, SpecCombineOptions::kLad},    {u"lad", -1, SpecCombineOptions::kNone},
      {u"LADX", -1, SpecCombineOptions::kNone},   {u"", -1, SpecCombineOptions::kNone},
  };
  for (const Case& c : cases) {
    // The name is passed as a pointer and a length in units, which also lets the empty name be
    // tried.
    const int32_t code = specCombineMethodCode(c.name.data(), static_cast<int64_t>(c.name.size()));
    EXPECT_EQ(code, c.code) << host::toUtf8(c.name);
    // The code is passed on even when it is -1, so an unknown method must be accepted here and
    // give kNone.
    EXPECT_EQ(specCombineOptionsFor(code), c.options) << host::toUtf8(c.name);
  }
}

}  // namespace
