// Tests of the UCMSpec writer: a model with every component, read from a UCMSpec, written and
// read again, is the same model (symbols and labels holding XML specials); and the forms that
// leave optional values out.
#include "diagnose/spec_writer_ucm.h"

#include <gtest/gtest.h>

#include <string>

#include "host/platform/host.h"
#include "runtime/missing.h"
#include "spec/spec_fixture.h"

namespace {

using spec_test::bitsOf;
using spec_test::kUtf16;
using spec_test::labelOf;

// One document with many kinds of component feeds the main round trip, and a bare local level
// covers what may be left out. readXml turns text into a record, write turns a record's model back
// into text, and a second readXml gives the copy that expectSameModel sets against the original.
// The writer's input and modelOf both refer into the original record, so it stays alive until the
// comparison is done. Symbols are supplied beside the model and checked in the text, not in the
// model comparison.
constexpr std::string_view kModelXml = R"(<UCMSpec version="1" label="L">
<UCMSpecTable numIndependent="3">
<Tolerance dtolEstimate="0.001" dtolForecast="0.0001"/>
<Dependent symbol="y"><Transformation transform="BOXCOX" parameter="0.5" option="MEDIAN"/></Dependent>
<Input symbol="a" type="EVENT"/>
<Input symbol="b"><Transformation transform="LOG"/><DelayDifference delay="2" numFactors="1"><DifferenceOrder index="0" value="1"/></DelayDifference></Input>
<Input symbol="c"><DelayDifference delay="0" numFactors="1"><DifferenceOrder index="0" value="12"/></DelayDifference></Input>
<Irregular initialVariance="2.5" fixedVariance="1"/>
<Level/>
<Slope initialVariance="0.25"/>
<Autoregression dampingFactor="0.5" fixedDampFactor="1"/>
<DependentLags numFactors="2" fixedCoefficients="0">
<Filter index="0" df="2"><FilterTerm index="0" coefficient="0.25" degree="1"/><FilterTerm index="1" degree="2"/></Filter>
<Filter index="1" df="1"><FilterTerm index="0" coefficient="-0.5" degree="12"/></Filter>
</DependentLags>
<Season length="12" type="TRIG" initialVariance="0.125"/>
<Season length="7" type="DUMMY" fixedVariance="1" initialVariance="3"/>
<BlockSeason length="7" type="TRIG" blocksize="24" offset="3"/>
<Cycle nCycles="2">
<CycleTerm index="0" period="0.523599" dampingFactor="0.875" initialVariance="1.5" fixedPeriod="1"/>
<CycleTerm index="1" period="0.25" dampingFactor="0.5" initialVariance="0.75" fixedDampFactor="1" fixedVariance="1"/>
</Cycle>
</UCMSpecTable></UCMSpec>)";

class SpecWriterUcmTest : public spec_test::TrackedReaderTest {
 protected:
  // Returns null when the reader fails, as the checks here do not stop the test; callers assert
  // the record before they use it. A caller also frees it with specFreeUcmSpec.
  UcmSpecRecord* readXml(std::u16string_view text) {
    UcmSpecRecord* record = nullptr;
    EXPECT_EQ(specReadUcmSpec(&support_, tracking_->pool(), kUtf16, text.data(),
                              static_cast<int64_t>(text.size() * 2), &record, journal_),
              0);
    // Every element and attribute the writer puts down is one the reader knows.
    EXPECT_TRUE(messages().empty());
    return record;
  }
  std::u16string write(const SpecWriterNames& names, const UcmWriterInput& input) {
    char16_t* text = nullptr;
    int64_t length = 0;
    EXPECT_EQ(dgWriteUcmSpec(pool_, names, input, &text, &length), 0);
    // A write that gave no text yields an empty string, so the caller's checks fail in the
    // ordinary way instead of a string being built from a null pointer.
    if (text == nullptr) return {};
    std::u16string result(text, static_cast<size_t>(length));
    pool_->free(pool_, text);
    return result;
  }
};

// The reference is into the record and ends with it. The cast holds only for records made by the
// UCM reader.
const UcmModel& modelOf(const UcmSpecRecord* record) {
  return *static_cast<const UcmModel*>(record->header.body);
}

// a is the model read back and b the original. Counts are asserted before the loops index both
// arrays; a failed ASSERT leaves only this function, and the calling test goes on.
void expectSameComponents(const UcmComponents& a, const UcmComponents& b) {
  EXPECT_EQ(a.numIndependent, b.numIndependent);
  EXPECT_EQ(a.dtolEstimate, b.dtolEstimate);
  EXPECT_EQ(a.dtolForecast, b.dtolForecast);
  EXPECT_EQ(a.irregularPresent, b.irregularPresent);
  // Variances are compared by bit pattern because they may be missing, as for a component whose
  // element gives no initialVariance.
  EXPECT_EQ(bitsOf(a.irregularVariance), bitsOf(b.irregularVariance));
  EXPECT_EQ(a.irregularFixed, b.irregularFixed);
  EXPECT_EQ(a.levelPresent, b.levelPresent);
  EXPECT_EQ(bitsOf(a.levelVariance), bitsOf(b.levelVariance));
  EXPECT_EQ(a.slopePresent, b.slopePresent);
  EXPECT_EQ(bitsOf(a.slopeVariance), bitsOf(b.slopeVariance));
  EXPECT_EQ(a.slopeFixed, b.slopeFixed);
  EXPECT_EQ(a.autoregPresent, b.autoregPresent);
  EXPECT_EQ(bitsOf(a.autoregDamping), bitsOf(b.autoregDamping));
  EXPECT_EQ(bitsOf(a.autoregVariance), bitsOf(b.autoregVariance));
  EXPECT_EQ(a.autoregFixedDamping, b.autoregFixedDamping);
  EXPECT_EQ(a.autoregFixedVariance, b.autoregFixedVariance);
  EXPECT_EQ(a.lagsPresent, b.lagsPresent);
  EXPECT_EQ(a.lagsFixed, b.lagsFixed);
  ASSERT_EQ(a.lagFactorCount, b.lagFactorCount);
  for (int32_t i = 0; i < b.lagFactorCount; ++i) {
    ASSERT_EQ(a.lagFactors[i].termCount, b.lagFactors[i].termCount);
    for (int32_t j = 0; j < b.lagFactors[i].termCount; ++j) {
      EXPECT_EQ(a.lagFactors[i].degrees[j], b.lagFactors[i].degrees[j]);
      // A coefficient may be missing too: the second term of the first factor in kModelXml has
      // only its degree.
      EXPECT_EQ(bitsOf(a.lagFactors[i].coefficients[j]), bitsOf(b.lagFactors[i].coefficients[j]));
    }
  }
  ASSERT_EQ(a.seasonCount, b.seasonCount);
  for (int32_t i = 0; i < b.seasonCount; ++i) {
    EXPECT_EQ(a.seasons[i].length, b.seasons[i].length);
    EXPECT_EQ(bitsOf(a.seasons[i].variance), bitsOf(b.seasons[i].variance));
    EXPECT_EQ(a.seasons[i].nonDummy, b.seasons[i].nonDummy);
    EXPECT_EQ(a.seasons[i].fixed, b.seasons[i].fixed);
  }
  ASSERT_EQ(a.blockSeasonCount, b.blockSeasonCount);
  for (int32_t i = 0; i < b.blockSeasonCount; ++i) {
    EXPECT_EQ(a.blockSeasons[i].length, b.blockSeasons[i].length);
    EXPECT_EQ(a.blockSeasons[i].blockSize, b.blockSeasons[i].blockSize);
    EXPECT_EQ(a.blockSeasons[i].offset, b.blockSeasons[i].offset);
    EXPECT_EQ(bitsOf(a.blockSeasons[i].variance), bitsOf(b.blockSeasons[i].variance));
    EXPECT_EQ(a.blockSeasons[i].nonDummy, b.blockSeasons[i].nonDummy);
  }
  ASSERT_EQ(a.cycleCount, b.cycleCount);
  for (int32_t i = 0; i < b.cycleCount; ++i) {
    // Plain equality is enough for cycles, since both cycles in kModelXml give their period,
    // damping and variance.
    EXPECT_EQ(a.cycles[i].period, b.cycles[i].period);
    EXPECT_EQ(a.cycles[i].damping, b.cycles[i].damping);
    EXPECT_EQ(a.cycles[i].variance, b.cycles[i].variance);
    EXPECT_EQ(a.cycles[i].fixedPeriod, b.cycles[i].fixedPeriod);
    EXPECT_EQ(a.cycles[i].fixedDamping, b.cycles[i].fixedDamping);
    EXPECT_EQ(a.cycles[i].fixedVariance, b.cycles[i].fixedVariance);
  }
}

void expectSameModel(const UcmModel& a, const UcmModel& b) {
  ASSERT_EQ(a.transformCount, b.transformCount);
  for (int32_t k = 0; k < b.transformCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(a.transforms[k].code, b.transforms[k].code);
    // Code 0 is no transform, and its parameter and option are then not compared. In kModelXml
    // that leaves the dependent's BOXCOX with 0.5 and MEDIAN, and the LOG of the second input.
    if (b.transforms[k].code != 0) {
      EXPECT_EQ(a.transforms[k].parameter, b.transforms[k].parameter);
      EXPECT_EQ(a.transforms[k].option, b.transforms[k].option);
    }
  }
  ASSERT_EQ(a.differencingCount, b.differencingCount);
  for (int32_t k = 0; k < b.differencingCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(a.differencing[k].delay, b.differencing[k].delay);
    // Asserted because the next loop reads the orders of both sides. In kModelXml, input b has
    // delay 2 with order 1, and input c has delay 0 with order 12.
    ASSERT_EQ(a.differencing[k].factorCount, b.differencing[k].factorCount);
    for (int32_t i = 0; i < b.differencing[k].factorCount; ++i)
      EXPECT_EQ(a.differencing[k].orders[i], b.differencing[k].orders[i]);
  }
  expectSameComponents(*a.components, *b.components);
}

TEST_F(SpecWriterUcmTest, WrittenModelReadsBackIntoTheSameModel) {
  UcmSpecRecord* original = readXml(host::toUtf16(std::string(kModelXml)));
  ASSERT_NE(original, nullptr);
  // The dependent comes first, then the inputs in order. These replace the document's y, a, b and
  // c, which does not disturb the comparison, as no symbol is part of it.
  const std::u16string_view symbols[] = {u"y&'", u"a<1>", u"b\"2\"", u"c&3"};
  // Runs parallel to symbols: the 1 belongs to the first input, the one written below with type
  // EVENT.
  const int32_t kinds[] = {0, 1, 0, 0};
  UcmWriterInput input;
  input.model = &modelOf(original);
  input.symbols = symbols;
  input.kinds = kinds;
  const std::u16string written =
      write({3, u"ZEBDIAGNOSE", u"N&M", u"<a> & \"b\"  ", u"s'l"}, input);
  EXPECT_NE(written.find(u"<Input symbol=\"a&lt;1&gt;\" type=\"EVENT\">"), std::u16string::npos);
  EXPECT_NE(written.find(u"<Autoregression dampingFactor=\"0.5\" fixedDampFactor=\"1\""),
            std::u16string::npos);
  // The term without a coefficient is written without the attribute, so it reads back as missing
  // and not as a number.
  EXPECT_NE(written.find(u"<FilterTerm index=\"1\" degree=\"2\"/>"), std::u16string::npos);
  EXPECT_NE(written.find(u"period=\"0.523599\""), std::u16string::npos);

  UcmSpecRecord* copy = readXml(written);
  ASSERT_NE(copy, nullptr);
  expectSameModel(modelOf(copy), modelOf(original));
  // The label went in with two blanks at its end and comes back without them; the blanks inside it
  // stay.
  EXPECT_EQ(labelOf(copy->header), u"<a> & \"b\"");
  specFreeUcmSpec(copy);
  specFreeUcmSpec(original);
}

TEST_F(SpecWriterUcmTest, LocalLevelWithoutSymbolsOrTolerance) {
  UcmSpecRecord* original =
      readXml(host::toUtf16("<UCMSpec version=\"1\"><Irregular/><Level/></UCMSpec>"));
  ASSERT_NE(original, nullptr);
  UcmWriterInput input;
  // Symbols and kinds are left unset, so the Dependent element is written without a symbol
  // attribute.
  input.model = &modelOf(original);
  const std::u16string written = write({3, u"ZEBDIAGNOSE", u"LL", {}, {}}, input);
  EXPECT_EQ(written.find(u"Tolerance"), std::u16string::npos);
  // The writer sets the level inside a Trend element and before the irregular, and spells out
  // fixedVariance="0" though the source left it out. The reader takes both forms without a
  // message.
  EXPECT_NE(written.find(u"<Dependent>\n</Dependent>\n<Trend>\n<Level fixedVariance=\"0\"/>\n"
                         u"</Trend>\n<Irregular fixedVariance=\"0\"/>\n"),
            std::u16string::npos);
  UcmSpecRecord* copy = readXml(written);
  ASSERT_NE(copy, nullptr);
  expectSameModel(modelOf(copy), modelOf(original));
  specFreeUcmSpec(copy);
  specFreeUcmSpec(original);

  // A pointer and a length that are plainly not empty, so the checks below show that the writer
  // resets both. An input left at its defaults gives status 0 and no text, not an error; the
  // pointer itself is never followed.
  char16_t* text = reinterpret_cast<char16_t*>(1);
  int64_t length = 3;
  EXPECT_EQ(dgWriteUcmSpec(pool_, {}, UcmWriterInput{}, &text, &length), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, 0);
}

}  // namespace
