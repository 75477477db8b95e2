// Tests of the UCMSpec reader: the defaults of a root-only document, every attribute reaching
// its field, the clamping of starting values, the exact flag and name rules, the lag order, the
// documents that are refused (storing nothing), and that every block goes back to the pool.
#include "spec/ucm_spec.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/missing.h"
#include "spec/spec_fixture.h"

namespace {

using spec_test::bitsOf;
using spec_test::kInvalid;
using spec_test::kMissingBits;
using spec_test::kUtf16;
using spec_test::labelOf;

// The symbol's name without its blank padding, and the padding itself.
std::u16string nameOf(const SpecSymbol& symbol) {
  return std::u16string(symbol.name, static_cast<size_t>(symbol.nameLength));
}
bool paddedWithBlanks(const SpecSymbol& symbol) {
  for (int i = symbol.nameLength; i < 32; ++i)
    if (symbol.name[i] != u' ') return false;
  return true;
}

UcmModel& modelOf(UcmSpecRecord* record) { return *static_cast<UcmModel*>(record->header.body); }
UcmComponents& componentsOf(UcmSpecRecord* record) { return *modelOf(record).components; }

class UcmSpecTest : public spec_test::TrackedReaderTest {
 protected:
  int32_t read(std::string_view xml, UcmSpecRecord** record) {
    return readWith(specReadUcmSpec, xml, record);
  }
  UcmSpecRecord* mustRead(std::string_view xml) { return mustReadWith(specReadUcmSpec, xml); }
  // Reads a document that must be refused with `status`, storing nothing.
  void expectRefused(std::string_view xml, int32_t status = kInvalid) {
    auto* const untouched = reinterpret_cast<UcmSpecRecord*>(uintptr_t{0x5150});
    UcmSpecRecord* record = untouched;
    EXPECT_EQ(read(xml, &record), status) << xml;
    EXPECT_EQ(record, untouched) << xml;
    EXPECT_EQ(tracking_->live(), 0) << xml;
  }
};

TEST_F(UcmSpecTest, RootOnlyDocumentHoldsTheDefaults) {
  UcmSpecRecord* record = mustRead(R"(<UCMSpec version="1" name="m"/>)");
  ASSERT_NE(record, nullptr);
  const SpecHeader& header = record->header;
  EXPECT_EQ(header.pool, tracking_->pool());
  EXPECT_EQ(header.kind, kSpecKindUcm);
  EXPECT_EQ(header.encoding, kUtf16);
  EXPECT_EQ(header.label, nullptr);
  EXPECT_EQ(header.labelLength, 0);
  EXPECT_EQ(header.predefinedBits, 0u);
  EXPECT_EQ(header.symbolCount, 0);
  EXPECT_EQ(header.inputCount, 0);
  EXPECT_EQ(header.sourceLength, 0);
  // An empty circular list points at its own head.
  EXPECT_EQ(header.symbolsNext, specSymbolListHead(&record->header));
  EXPECT_EQ(header.symbolsPrevious, specSymbolListHead(&record->header));

  const UcmModel& model = modelOf(record);
  ASSERT_EQ(model.transformCount, 1);
  EXPECT_EQ(model.transforms[0].code, kSpecTransformNone);
  EXPECT_EQ(model.transforms[0].parameter, 0.0);
  EXPECT_EQ(model.transforms[0].option, 0);
  EXPECT_EQ(model.differencingCount, 0);
  EXPECT_EQ(model.differencing, nullptr);

  const UcmComponents& c = *model.components;
  EXPECT_EQ(c.numIndependent, 0);
  EXPECT_EQ(c.independentCount, 0);
  EXPECT_EQ(c.independents, nullptr);
  EXPECT_EQ(c.optionA, 2);
  EXPECT_EQ(c.optionB, 1);
  EXPECT_EQ(c.optionC, 2);
  EXPECT_EQ(c.dtolEstimate, 0.0);
  EXPECT_EQ(c.irregularPresent + c.levelPresent + c.slopePresent + c.autoregPresent, 0);
  EXPECT_EQ(c.lagsPresent, 0);
  EXPECT_EQ(c.lagFactorCount, 0);
  EXPECT_EQ(c.lagFactors, nullptr);
  EXPECT_EQ(c.seasonCount + c.blockSeasonCount + c.cycleCount, 0);
  EXPECT_NE(c.seasons, nullptr);
  EXPECT_NE(c.blockSeasons, nullptr);
  EXPECT_NE(c.cycles, nullptr);
  // record, model, components, transform table, season, block-season and cycle tables
  EXPECT_EQ(tracking_->live(), 7);
  specFreeUcmSpec(record);
}

TEST_F(UcmSpecTest, EveryAttributeReachesItsField) {
  UcmSpecRecord* record = mustRead(R"(<Library>
    <Notes label="not mine" initialVariance="9"/>
    <UCMSpec version="1" systemLabel="system" label="Airline UCM">
      <ExtendedDescription type="anything" source="USER"/>
      <UCMSpecTable numIndependent="3">
        <Dependent symbol="SALES">
          <Transformation transform="log" parameter="0.25" option="MEDIAN"/>
        </Dependent>
        <Input symbol="LINEAR" type="TREND"/>
        <Input symbol="PRICE">
          <Transformation transform="BOXCOX" parameter="0.5"/>
          <DelayDifference type="x" delay="2" numFactors="2"/>
          <DifferenceOrder index="0" value="1"/>
          <DifferenceOrder index="1" value="12"/>
        </Input>
        <Irregular initialVariance="2.5" fixedVariance="1"/>
        <Trend>
          <Level initialVariance="0.25"/><Slope initialVariance="0.125" fixedVariance="0"/>
        </Trend>
        <Season length="12" type="TRIG" initialVariance="0.75" fixedVariance="1"/>
        <Season length="7"/>
        <BlockSeason length="24" blocksize="7" offset="3" type="DUMMY" initialVariance="1.5"/>
        <Autoregression dampingFactor="0.5" initialVariance="0.375" fixedDampFactor="1"
                        fixedVariance="1"/>
        <Cycle nCycles="2">
          <CycleTerm index="1" period="40" dampingFactor="0.9" initialVariance="0.0625"
                     fixedPeriod="1" fixedDampFactor="1" fixedVariance="1"/>
        </Cycle>
        <DependentLags numFactors="2" fixedCoefficients="1">
          <Filter index="0" df="2">
            <FilterTerm index="0" degree="1" coefficient="0.5"/>
            <FilterTerm index="1" degree="2"/>
          </Filter>
          <Filter index="1" df="1"><FilterTerm index="0" degree="12" coefficient="-0.25"/></Filter>
        </DependentLags>
        <Tolerance dtolEstimate="0.001" dtolForecast="1e-8"/>
        <Predefined type="LINEAR"/><Predefined type="SEASONAL"/>
        <Unknown initialVariance="7" index="99"/>
      </UCMSpecTable>
    </UCMSpec></Library>)");
  ASSERT_NE(record, nullptr);
  const SpecHeader& header = record->header;
  EXPECT_EQ(labelOf(header), u"Airline UCM");  // label wins over an earlier systemLabel
  EXPECT_EQ(std::u16string(header.source, header.sourceLength), u"USER");
  EXPECT_EQ(header.predefinedBits, 1u | 256u);

  // Symbols in document order; a trend keyword input is marked, the type is not read.
  ASSERT_EQ(header.symbolCount, 3);
  EXPECT_EQ(header.inputCount, 2);
  const SpecSymbol* sales = specFirstSymbol(&record->header);
  ASSERT_NE(sales, nullptr);
  const SpecSymbol* linear = specNextSymbol(&record->header, sales);
  ASSERT_NE(linear, nullptr);
  const SpecSymbol* price = specNextSymbol(&record->header, linear);
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(specNextSymbol(&record->header, price), nullptr);
  EXPECT_EQ(nameOf(*sales), u"SALES");
  EXPECT_TRUE(paddedWithBlanks(*sales));
  EXPECT_EQ(sales->roles, kSpecRoleDependent);
  EXPECT_EQ(nameOf(*linear), u"LINEAR");
  EXPECT_EQ(linear->roles, kSpecRoleInput | kSpecRoleTrendKeyword);
  EXPECT_EQ(nameOf(*price), u"PRICE");
  EXPECT_EQ(price->roles, kSpecRoleInput);

  // Transforms: the dependent's, the first input's default (MEDIAN back-transform) and the
  // second input's with the MEAN default of a Transformation without option.
  const UcmModel& model = modelOf(record);
  ASSERT_EQ(model.transformCount, 3);
  EXPECT_EQ(model.transforms[0].code, kSpecTransformLog);
  EXPECT_EQ(model.transforms[0].parameter, 0.25);
  EXPECT_EQ(model.transforms[0].option, kSpecBackMedian);
  EXPECT_EQ(model.transforms[1].code, kSpecTransformNone);
  EXPECT_EQ(model.transforms[1].option, kSpecBackMedian);
  EXPECT_EQ(model.transforms[2].code, kSpecTransformBoxCox);
  EXPECT_EQ(model.transforms[2].parameter, 0.5);
  EXPECT_EQ(model.transforms[2].option, kSpecBackMean);
  ASSERT_EQ(model.differencingCount, 2);
  EXPECT_EQ(model.differencing[0].delay, 0);
  EXPECT_EQ(model.differencing[0].factorCount, 0);
  EXPECT_EQ(model.differencing[0].orders, nullptr);
  EXPECT_EQ(model.differencing[1].delay, 2);
  ASSERT_EQ(model.differencing[1].factorCount, 2);
  EXPECT_EQ(model.differencing[1].orders[0], 1);
  EXPECT_EQ(model.differencing[1].orders[1], 12);

  const UcmComponents& c = *model.components;
  EXPECT_EQ(c.numIndependent, 3);
  EXPECT_EQ(c.independentCount, 3);
  ASSERT_NE(c.independents, nullptr);
  for (int i = 0; i < 3 * 80; ++i) ASSERT_EQ(c.independents[i], 0) << i;
  EXPECT_EQ(c.dtolEstimate, 0.001);
  EXPECT_EQ(c.dtolForecast, 1e-8);

  EXPECT_EQ(c.irregularPresent, 1);
  EXPECT_EQ(c.irregularVariance, 2.5);
  EXPECT_EQ(c.irregularFixed, 1);
  EXPECT_EQ(c.irregularGiven, 1);
  EXPECT_EQ(c.levelPresent, 1);
  EXPECT_EQ(c.levelVariance, 0.25);
  EXPECT_EQ(c.levelFixed, 0);
  EXPECT_EQ(c.levelGiven, 1);
  EXPECT_EQ(c.slopePresent, 1);
  EXPECT_EQ(c.slopeVariance, 0.125);
  EXPECT_EQ(c.slopeFixed, 0);
  EXPECT_EQ(c.slopeGiven, 1);

  ASSERT_EQ(c.seasonCount, 2);
  EXPECT_EQ(c.seasons[0].length, 12);
  EXPECT_EQ(c.seasons[0].nonDummy, 1);
  EXPECT_EQ(c.seasons[0].variance, 0.75);
  EXPECT_EQ(c.seasons[0].fixed, 1);
  EXPECT_EQ(c.seasons[0].given, 1);
  EXPECT_EQ(c.seasons[1].length, 7);
  EXPECT_EQ(c.seasons[1].nonDummy, 0);
  EXPECT_EQ(bitsOf(c.seasons[1].variance), kMissingBits);
  EXPECT_EQ(c.seasons[1].given, 0);
  ASSERT_EQ(c.blockSeasonCount, 1);
  EXPECT_EQ(c.blockSeasons[0].length, 24);
  EXPECT_EQ(c.blockSeasons[0].blockSize, 7);
  EXPECT_EQ(c.blockSeasons[0].offset, 3);
  EXPECT_EQ(c.blockSeasons[0].nonDummy, 0);
  EXPECT_EQ(c.blockSeasons[0].variance, 1.5);
  EXPECT_EQ(c.blockSeasons[0].fixed, 0);
  EXPECT_EQ(c.blockSeasons[0].given, 1);

  EXPECT_EQ(c.autoregPresent, 1);
  EXPECT_EQ(c.autoregDamping, 0.5);
  EXPECT_EQ(c.autoregVariance, 0.375);
  EXPECT_EQ(c.autoregFixedDamping, 1);
  EXPECT_EQ(c.autoregFixedVariance, 1);
  EXPECT_EQ(c.autoregDampingGiven, 1);
  EXPECT_EQ(c.autoregVarianceGiven, 1);
  EXPECT_EQ(c.autoregStationary, 1);

  ASSERT_EQ(c.cycleCount, 2);
  const UcmCycle& cycle = c.cycles[1];
  EXPECT_EQ(cycle.period, 40.0);
  EXPECT_EQ(cycle.damping, 0.9);
  EXPECT_EQ(cycle.variance, 0.0625);
  EXPECT_EQ(cycle.fixedPeriod, 1);
  EXPECT_EQ(cycle.fixedDamping, 1);
  EXPECT_EQ(cycle.fixedVariance, 1);
  EXPECT_EQ(cycle.dampingAdmissible, 1);
  EXPECT_EQ(cycle.dampingGiven + cycle.periodGiven + cycle.varianceGiven, 3);
  EXPECT_EQ(cycle.noneGiven, 0);
  EXPECT_EQ(c.cycles[0].periodGiven, 0);  // no term for cycle 0: left as created

  // Lag factors (1 + 2)(12): the total order is the sum of the last degrees, 2 + 12.
  EXPECT_EQ(c.lagsPresent, 1);
  EXPECT_EQ(c.lagsFixed, 1);
  EXPECT_EQ(c.lagsAllMissing, 0);
  EXPECT_EQ(c.lagOrder, 14);
  ASSERT_EQ(c.lagFactorCount, 2);
  ASSERT_EQ(c.lagFactors[0].termCount, 2);
  EXPECT_EQ(c.lagFactors[0].degrees[0], 1);
  EXPECT_EQ(c.lagFactors[0].degrees[1], 2);
  EXPECT_EQ(c.lagFactors[0].coefficients[0], 0.5);
  EXPECT_EQ(bitsOf(c.lagFactors[0].coefficients[1]), kMissingBits);
  ASSERT_EQ(c.lagFactors[1].termCount, 1);
  EXPECT_EQ(c.lagFactors[1].degrees[0], 12);
  EXPECT_EQ(c.lagFactors[1].coefficients[0], -0.25);

  specFreeUcmSpec(record);
}

// The variance rule of Irregular, Level, Slope and the seasons: not given is missing, a free
// value below 1e-6 is raised to it, a fixed one stays. Only the single unit "1" fixes.
TEST_F(UcmSpecTest, VarianceStartsAreRaisedToTheFloorUnlessFixed) {
  struct Case {
    const char* attributes;
    double variance;  // 0 with given 0 stands for missing
    uint8_t fixed;
    uint8_t given;
  };
  const Case cases[] = {
      {R"(initialVariance="0")", 1e-6, 0, 1},
      {R"(initialVariance="-3")", 1e-6, 0, 1},
      {R"(initialVariance="0" fixedVariance="1")", 0.0, 1, 1},
      {R"(initialVariance="0" fixedVariance="1 ")", 1e-6, 0, 1},
      {R"(initialVariance="0" fixedVariance="true")", 1e-6, 0, 1},
      {R"(initialVariance="1e-6")", 1e-6, 0, 1},
      {R"(initialVariance="0.5")", 0.5, 0, 1},
      {R"(fixedVariance="1")", 0, 1, 0},
      {R"(initialVariance="abc")", 0, 0, 0},
  };
  for (const Case& k : cases) {
    const std::string xml = std::string("<UCMSpec><Level ") + k.attributes +
                            "/><Season length=\"4\" " + k.attributes + "/></UCMSpec>";
    UcmSpecRecord* record = mustRead(xml);
    ASSERT_NE(record, nullptr) << xml;
    const UcmComponents& c = componentsOf(record);
    EXPECT_EQ(c.levelPresent, 1) << xml;
    EXPECT_EQ(c.levelFixed, k.fixed) << xml;
    EXPECT_EQ(c.levelGiven, k.given) << xml;
    EXPECT_EQ(c.seasons[0].fixed, k.fixed) << xml;
    EXPECT_EQ(c.seasons[0].given, k.given) << xml;
    if (k.given != 0) {
      EXPECT_EQ(c.levelVariance, k.variance) << xml;
      EXPECT_EQ(c.seasons[0].variance, k.variance) << xml;
    } else {
      EXPECT_EQ(bitsOf(c.levelVariance), kMissingBits) << xml;
      EXPECT_EQ(bitsOf(c.seasons[0].variance), kMissingBits) << xml;
    }
    specFreeUcmSpec(record);
  }
}

TEST_F(UcmSpecTest, SeasonTypeTrigIsNonDummy) {
  UcmSpecRecord* record = mustRead(R"(<UCMSpec>
      <Season type="TRIG"/><Season type="DUMMY"/><Season/>
      <BlockSeason type="TRIG "/><BlockSeason/></UCMSpec>)");
  ASSERT_NE(record, nullptr);
  const UcmComponents& c = componentsOf(record);
  ASSERT_EQ(c.seasonCount, 3);
  EXPECT_EQ(c.seasons[0].nonDummy, 1);
  EXPECT_EQ(c.seasons[1].nonDummy, 0);
  EXPECT_EQ(c.seasons[2].nonDummy, 0);  // no type: dummy seasonals
  ASSERT_EQ(c.blockSeasonCount, 2);
  EXPECT_EQ(c.blockSeasons[0].nonDummy, 1);  // trailing blanks are allowed
  EXPECT_EQ(c.blockSeasons[1].nonDummy, 0);
  specFreeUcmSpec(record);
}

// Damping above 0.999 is lowered even when fixed; below -0.999 it is raised only when free, and
// a fixed factor of absolute value 1 or more is not stationary.
TEST_F(UcmSpecTest, AutoregressionDampingIsClampedAndStationarityJudged) {
  struct Case {
    const char* attributes;
    double damping;  // 0 with dampingGiven 0 stands for missing
    uint8_t dampingGiven;
    uint8_t stationary;
    double variance;
    uint8_t varianceGiven;
  };
  const Case cases[] = {
      {R"(dampingFactor="1.5")", 0.999, 1, 1, 0, 0},
      {R"(dampingFactor="1.5" fixedDampFactor="1")", 0.999, 1, 1, 0, 0},
      {R"(dampingFactor="-1.5")", -0.999, 1, 1, 0, 0},
      {R"(dampingFactor="-1.5" fixedDampFactor="1")", -1.5, 1, 0, 0, 0},
      {R"(dampingFactor="-1" fixedDampFactor="1")", -1.0, 1, 0, 0, 0},
      {R"(dampingFactor="-0.5" fixedDampFactor="1")", -0.5, 1, 1, 0, 0},
      {R"(initialVariance="1e-6")", 0, 0, 1, 1e-6, 1},
      {R"(initialVariance="0")", 0, 0, 1, 1e-6, 1},
      {R"(initialVariance="0" fixedVariance="1")", 0, 0, 1, 0.0, 1},
      {R"(initialVariance="4" fixedDampFactor="1")", 0, 0, 1, 4.0, 1},
  };
  for (const Case& k : cases) {
    const std::string xml =
        std::string("<UCMSpec><Autoregression ") + k.attributes + "/></UCMSpec>";
    UcmSpecRecord* record = mustRead(xml);
    ASSERT_NE(record, nullptr) << xml;
    const UcmComponents& c = componentsOf(record);
    EXPECT_EQ(c.autoregPresent, 1) << xml;
    EXPECT_EQ(c.autoregDampingGiven, k.dampingGiven) << xml;
    if (k.dampingGiven != 0)
      EXPECT_EQ(c.autoregDamping, k.damping) << xml;
    else
      EXPECT_EQ(bitsOf(c.autoregDamping), kMissingBits) << xml;
    EXPECT_EQ(c.autoregStationary, k.stationary) << xml;
    EXPECT_EQ(c.autoregVarianceGiven, k.varianceGiven) << xml;
    if (k.varianceGiven != 0)
      EXPECT_EQ(c.autoregVariance, k.variance) << xml;
    else
      EXPECT_EQ(bitsOf(c.autoregVariance), kMissingBits) << xml;
    specFreeUcmSpec(record);
  }
}

// Cycle damping is brought into [1e-6, 0.999] and the variance up to 1e-6, fixed or not; only a
// fixed damping factor of absolute value 1 or more is inadmissible.
TEST_F(UcmSpecTest, CycleStartsAreClampedFixedOrNot) {
  UcmSpecRecord* record = mustRead(R"(<UCMSpec><Cycle nCycles="5">
      <CycleTerm index="0" dampingFactor="0"/>
      <CycleTerm index="1" dampingFactor="1.2"/>
      <CycleTerm index="2" dampingFactor="1.2" fixedDampFactor="1" initialVariance="0"
                 fixedVariance="1"/>
      <CycleTerm index="3" period="12"/>
      <CycleTerm index="4" dampingFactor="x" initialVariance="-2" period="y"/>
    </Cycle></UCMSpec>)");
  ASSERT_NE(record, nullptr);
  const UcmComponents& c = componentsOf(record);
  ASSERT_EQ(c.cycleCount, 5);
  const UcmCycle* cy = c.cycles;
  EXPECT_EQ(cy[0].damping, 1e-6);
  EXPECT_EQ(cy[0].dampingGiven, 1);
  EXPECT_EQ(cy[0].dampingAdmissible, 1);
  EXPECT_EQ(cy[0].noneGiven, 0);
  EXPECT_EQ(bitsOf(cy[0].variance), kMissingBits);
  EXPECT_EQ(bitsOf(cy[0].period), kMissingBits);

  EXPECT_EQ(cy[1].damping, 0.999);
  EXPECT_EQ(cy[1].dampingAdmissible, 1);  // not fixed

  EXPECT_EQ(cy[2].damping, 0.999);
  EXPECT_EQ(cy[2].dampingAdmissible, 0);
  EXPECT_EQ(cy[2].fixedDamping, 1);
  EXPECT_EQ(cy[2].variance, 1e-6);  // raised although fixed
  EXPECT_EQ(cy[2].fixedVariance, 1);
  EXPECT_EQ(cy[2].varianceGiven, 1);

  EXPECT_EQ(cy[3].noneGiven, 1);
  EXPECT_EQ(cy[3].dampingAdmissible, 1);
  EXPECT_EQ(cy[3].period, 12.0);
  EXPECT_EQ(cy[3].periodGiven, 1);
  EXPECT_EQ(bitsOf(cy[3].damping), kMissingBits);
  EXPECT_EQ(cy[3].dampingGiven, 0);

  // Unreadable values count as not given.
  EXPECT_EQ(cy[4].dampingGiven, 0);
  EXPECT_EQ(cy[4].periodGiven, 0);
  EXPECT_EQ(cy[4].variance, 1e-6);
  EXPECT_EQ(cy[4].varianceGiven, 1);
  EXPECT_EQ(cy[4].noneGiven, 0);
  specFreeUcmSpec(record);
}

TEST_F(UcmSpecTest, LagsWithoutCoefficientsStayAllMissing) {
  UcmSpecRecord* record = mustRead(R"(<UCMSpec><DependentLags numFactors="1">
      <Filter index="0" df="2"><FilterTerm index="0" degree="3"/><FilterTerm index="1" degree="1"
      coefficient="."/></Filter></DependentLags></UCMSpec>)");
  ASSERT_NE(record, nullptr);
  const UcmComponents& c = componentsOf(record);
  EXPECT_EQ(c.lagsAllMissing, 1);
  EXPECT_EQ(c.lagsFixed, 0);
  EXPECT_EQ(c.lagOrder, 1);  // the last term's degree, not the largest one
  specFreeUcmSpec(record);
}

TEST_F(UcmSpecTest, RepeatedRootStartsANewRecord) {
  UcmSpecRecord* record = mustRead(R"(<Pair>
      <UCMSpec label="first"><Dependent symbol="Y"/><Input symbol="X"/><Level initialVariance="2"/>
        <DependentLags numFactors="1"><Filter index="0" df="1"/></DependentLags></UCMSpec>
      <UCMSpec systemLabel="second"><Input symbol="Z"><Transformation transform="SQRT"/></Input>
      </UCMSpec></Pair>)");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(labelOf(record->header), u"second");
  ASSERT_EQ(record->header.symbolCount, 1);
  EXPECT_EQ(nameOf(*specFirstSymbol(&record->header)), u"Z");
  const UcmModel& model = modelOf(record);
  ASSERT_EQ(model.transformCount, 2);
  EXPECT_EQ(model.transforms[1].code, kSpecTransformSqrt);  // input 1 of the new record
  EXPECT_EQ(model.components->levelPresent, 0);
  EXPECT_EQ(model.components->lagsPresent, 0);
  specFreeUcmSpec(record);
}

TEST_F(UcmSpecTest, SymbolNamesHoldThirtyTwoUnits) {
  const std::string name32(32, 'A');
  UcmSpecRecord* record =
      mustRead("<UCMSpec><Dependent symbol=\"" + name32 + "\"/><Input symbol=\"" +
               name32.substr(0, 31) + "B   \"/>" + "<Input/></UCMSpec>");
  ASSERT_NE(record, nullptr);
  const SpecSymbol* first = specFirstSymbol(&record->header);
  EXPECT_EQ(nameOf(*first), std::u16string(32, u'A'));
  const SpecSymbol* second = specNextSymbol(&record->header, first);
  EXPECT_EQ(nameOf(*second), std::u16string(31, u'A') + u"B");  // trailing blanks dropped
  const SpecSymbol* third = specNextSymbol(&record->header, second);
  EXPECT_EQ(third->nameLength, 0);  // no symbol attribute: an all-blank name
  EXPECT_TRUE(paddedWithBlanks(*third));
  specFreeUcmSpec(record);

  // A longer name would silently become another variable's name.
  expectRefused("<UCMSpec><Input symbol=\"" + name32 + "C\"/></UCMSpec>");
}

TEST_F(UcmSpecTest, InvalidDocumentsStoreNothing) {
  const char* const documents[] = {
      // not a UCMSpec document at all
      "",
      "<ESMSpec/>",
      "<ucmspec/>",
      R"(<UCMSpec><Level></UCMSpec>)",
      // an element of the document before its root
      R"(<W><Level initialVariance="1"/><UCMSpec/></W>)",
      R"(<W><Trend/><UCMSpec/></W>)",
      // tables that cannot hold the document
      R"(<UCMSpec><Season/><Season/><Season/><Season/></UCMSpec>)",
      R"(<UCMSpec><BlockSeason/><BlockSeason/><BlockSeason/><BlockSeason/><BlockSeason/>
         <BlockSeason/></UCMSpec>)",
      R"(<UCMSpec><Cycle nCycles="51"/></UCMSpec>)",
      R"(<UCMSpec><Cycle/></UCMSpec>)",
      R"(<UCMSpec><Cycle nCycles="2"><CycleTerm index="2"/></Cycle></UCMSpec>)",
      R"(<UCMSpec><Cycle nCycles="2"><CycleTerm period="5"/></Cycle></UCMSpec>)",
      R"(<UCMSpec><UCMSpecTable numIndependent="-1"/></UCMSpec>)",
      // lag factors: counts, indexes and degrees
      R"(<UCMSpec><DependentLags numFactors="1"><Filter index="0"/></DependentLags></UCMSpec>)",
      R"(<UCMSpec><DependentLags numFactors="1"><Filter index="1" df="1"/></DependentLags>
         </UCMSpec>)",
      R"(<UCMSpec><Filter index="0" df="1"/></UCMSpec>)",
      R"(<UCMSpec><DependentLags numFactors="1"><FilterTerm index="0" degree="1"/></DependentLags>
         </UCMSpec>)",
      R"(<UCMSpec><DependentLags numFactors="1"><Filter index="0" df="1">
         <FilterTerm index="0" degree="-1"/></Filter></DependentLags></UCMSpec>)",
      R"(<UCMSpec><DependentLags numFactors="1"><Filter index="0" df="1">
         <FilterTerm index="1" degree="1"/></Filter></DependentLags></UCMSpec>)",
      R"(<UCMSpec><DependentLags numFactors="-2"/></UCMSpec>)",
      // every declared factor needs a Filter with a term before the order can be summed
      R"(<UCMSpec><DependentLags numFactors="2"><Filter index="0" df="1">
         <FilterTerm index="0" degree="1"/></Filter></DependentLags></UCMSpec>)",
      R"(<UCMSpec><DependentLags numFactors="1"><Filter index="0" df="0"/></DependentLags>
         </UCMSpec>)",
      // differencing belongs to an input and must be declared before its orders
      R"(<UCMSpec><Dependent symbol="Y"><DelayDifference delay="0" numFactors="1"/></Dependent>
         </UCMSpec>)",
      R"(<UCMSpec><Input symbol="X"><DelayDifference numFactors="1"/></Input></UCMSpec>)",
      R"(<UCMSpec><Input symbol="X"><DelayDifference delay="-1" numFactors="1"/></Input>
         </UCMSpec>)",
      R"(<UCMSpec><DifferenceOrder index="0" value="1"/><Input symbol="X"/></UCMSpec>)",
      R"(<UCMSpec><Input symbol="X"><DelayDifference delay="1" numFactors="1"/>
         <DifferenceOrder index="1" value="1"/></Input></UCMSpec>)",
      R"(<UCMSpec><Input symbol="X"><DelayDifference delay="1" numFactors="1"/>
         <DifferenceOrder index="0"/></Input></UCMSpec>)",
      // a lag below 0 would difference the input with its future values
      R"(<UCMSpec><Input symbol="X"><DelayDifference delay="0" numFactors="1"/>
         <DifferenceOrder index="0" value="-1"/></Input></UCMSpec>)",
  };
  for (const char* xml : documents) expectRefused(xml);
}

// A DifferenceOrder after the Dependent that follows an input belongs to no input.
TEST_F(UcmSpecTest, DifferencingFollowsTheCurrentInputOnly) {
  expectRefused(R"(<UCMSpec><Input symbol="X"><DelayDifference delay="1" numFactors="1"/></Input>
      <Dependent symbol="Y"/><DifferenceOrder index="0" value="1"/></UCMSpec>)");
  UcmSpecRecord* record = mustRead(R"(<UCMSpec><Input symbol="X"/><Dependent symbol="Y"/>
      <Input symbol="Z"><Transformation transform="LOG"/>
      <DelayDifference delay="3" numFactors="0"/></Input></UCMSpec>)");
  ASSERT_NE(record, nullptr);
  const UcmModel& model = modelOf(record);
  ASSERT_EQ(model.transformCount, 3);
  EXPECT_EQ(model.transforms[1].code, kSpecTransformNone);  // X keeps its default
  EXPECT_EQ(model.transforms[2].code, kSpecTransformLog);   // Z is the second input
  EXPECT_EQ(model.differencing[1].delay, 3);
  EXPECT_EQ(model.differencing[1].orders, nullptr);
  specFreeUcmSpec(record);
}

// Refusing the pool's n-th block: during the parse the read answers "not valid"; the table of
// independents allocated after it gives -1. Either way nothing is stored or kept.
TEST_F(UcmSpecTest, NoMemoryFreesEverything) {
  const std::string_view xml =
      R"(<UCMSpec label="L"><UCMSpecTable numIndependent="2"/><Input symbol="X"/></UCMSpec>)";
  // record, model, components, transforms (with room for the input's), 3 tables, label,
  // differencing, symbol: 10 blocks during the parse, then the independents.
  for (int64_t n = 1; n <= 10; ++n) {
    tracking_->failFrom(n);
    expectRefused(xml);
  }
  tracking_->failFrom(11);
  expectRefused(xml, kSpecReadNoMemory);
  tracking_->failFrom(0);
  UcmSpecRecord* record = mustRead(xml);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(tracking_->live(), 11);  // eleven blocks asked for, all kept
  specFreeUcmSpec(record);
}

TEST_F(UcmSpecTest, TransformationOutsideASymbolIsDropped) {
  UcmSpecRecord* record = mustRead(
      R"(<UCMSpec><Transformation transform="LOG" option="INVERSE"/><Dependent symbol="Y"/>
         <Transformation transform="Sqrt" option="none"/></UCMSpec>)");
  ASSERT_NE(record, nullptr);
  const SpecTransform& t = modelOf(record).transforms[0];
  EXPECT_EQ(t.code, kSpecTransformSqrt);  // transform names are case-blind
  EXPECT_EQ(t.option, kSpecBackNone);
  EXPECT_EQ(t.parameter, 0.0);
  specFreeUcmSpec(record);
}

TEST_F(UcmSpecTest, DeclaredDegreesCannotMakeTheReadAllocateMoreThanTheDocumentDescribes) {
  // A repeated Filter replaces its factor's arrays: 100 of them declaring a million terms each
  // would allocate and zero 1.2 GB for a 4 KB document that then reads as valid.
  std::string xml = R"(<UCMSpec><DependentLags numFactors="1">)";
  for (int i = 0; i < 100; ++i) xml += R"(<Filter index="0" df="1000000"/>)";
  xml += R"(<Filter index="0" df="1"><FilterTerm index="0" degree="1"/></Filter>)";
  xml += "</DependentLags></UCMSpec>";
  expectRefused(xml);
  EXPECT_LE(tracking_->bytesRequested(),
            kSpecAllocationFloor + kSpecAllocationPerTextByte * document(xml).bytes());
}

TEST_F(UcmSpecTest, ManyInputsAreReadWithTheirTablesGrownByDoubling) {
  // 5,000 inputs: a table copied whole for each new input would copy 300 MB.
  constexpr int kInputs = 5000;
  std::string xml = "<UCMSpec><Dependent symbol=\"Y\"/>";
  for (int i = 0; i < kInputs; ++i) xml += "<Input symbol=\"X" + std::to_string(i) + "\"/>";
  xml += "</UCMSpec>";
  UcmSpecRecord* record = mustRead(xml);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->header.inputCount, kInputs);
  const auto& model = *static_cast<UcmModel*>(record->header.body);
  EXPECT_EQ(model.transformCount, kInputs + 1);
  EXPECT_EQ(model.differencingCount, kInputs);
  EXPECT_EQ(model.transforms[kInputs].option, kSpecBackMedian);
  EXPECT_LT(tracking_->bytesRequested(), int64_t{4} << 20);
  specFreeUcmSpec(record);
  EXPECT_EQ(tracking_->live(), 0);
}

}  // namespace
