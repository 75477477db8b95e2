// Tests of the shared writer pieces (keyword tables, escaping) and of the ESMSpec and IDMSpec
// writers: each written document is read back by the spec readers into the same model, with
// names and labels holding every XML special character.
#include "diagnose/spec_writer_esm.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "runtime/missing.h"
#include "spec/spec_fixture.h"

namespace {

using spec_test::bitsOf;
using spec_test::kUtf16;
using spec_test::labelOf;

// Keyword lookup and XML escaping are checked by direct calls, the writers by a round trip. A
// round trip fills a model from the spec defaults, has a writer put it into a buffer from the
// fixture's pool, and turns that buffer into a string with take. After a look for telling
// fragments, readBack parses the string into a record and expectSameModel compares the models. The
// order matters: take frees the writer's buffer, and the record is freed by its own spec function
// after the last look at it.
TEST(SpecWriterTables, KeywordsByCode) {
  const char16_t* name = nullptr;
  // The return value is the length of the keyword, so the view below is built from pointer and
  // count and needs no terminator.
  EXPECT_EQ(dgStatisticName(55, &name), 6);
  EXPECT_EQ(std::u16string_view(name, 6), u"GMASPE");
  EXPECT_EQ(dgStatisticName(85, &name), 4);
  EXPECT_EQ(std::u16string_view(name, 4), u"MASE");
  // name still points at MASE from the call before, so the null check proves that an unknown code
  // clears the pointer as well as returning -1.
  for (int32_t unknown : {0, 86, -3}) {
    EXPECT_EQ(dgStatisticName(unknown, &name), -1);
    EXPECT_EQ(name, nullptr);
  }
  // The three tables are independent readings of one code: 4 is BOXCOX as a transform, UNKNOWN as
  // an option and ESM as a model type. 21 and -1 are in none of them.
  const std::tuple<int32_t, std::u16string_view, std::u16string_view, std::u16string_view>
      cases[] = {{0, u"NONE", u"NONE", u"UNKNOWN"},       {1, u"LOG", u"INVERSE", u"SELECTLIST"},
                 {4, u"BOXCOX", u"UNKNOWN", u"ESM"},       {5, u"UNKNOWN", u"UNKNOWN", u"IDM"},
                 {10, u"AUTO", u"UNKNOWN", u"IDMSCORE"},   {21, u"UNKNOWN", u"UNKNOWN", u"UNKNOWN"},
                 {22, u"UNKNOWN", u"UNKNOWN", u"UCMScore"}, {-1, u"UNKNOWN", u"UNKNOWN", u"UNKNOWN"}};
  for (const auto& [code, transform, option, type] : cases) {
    EXPECT_EQ(dgTransformName(code), transform) << code;
    EXPECT_EQ(dgTransformOptionName(code), option) << code;
    EXPECT_EQ(dgModelTypeName(code), type) << code;
  }
}

TEST(SpecWriterTables, EscapesEveryXmlSpecial) {
  const std::u16string source = u"a\"&<>'";
  const std::u16string expected = u"a&quot;&amp;&lt;&gt;&apos;";
  const auto n = static_cast<int64_t>(source.size());
  // With no buffer and capacity 0 the call only measures: 1 for the letter, then 6 + 5 + 4 + 4 + 6
  // for the five entities, 26 in all.
  EXPECT_EQ(dgEscapeXml(source.data(), n, nullptr, 0), 26);
  char16_t small[10] = {u'x'};
  // A buffer that is too small gives the needed length negated, so a caller can tell it from
  // success and still learn the size.
  EXPECT_EQ(dgEscapeXml(source.data(), n, small, 10), -26);
  EXPECT_EQ(small[0], u'x');  // nothing written
  char16_t out[26];
  // A capacity of exactly 26 is enough: no room for a terminator is asked for.
  ASSERT_EQ(dgEscapeXml(source.data(), n, out, 26), 26);
  EXPECT_EQ(std::u16string(out, 26), expected);
  EXPECT_EQ(dgEscapeXml(source.data(), 0, out, 26), 0);
}

class SpecWriterEsmTest : public spec_test::TrackedReaderTest {
 protected:
  // The written text, freed through the pool it came from.
  std::u16string take(char16_t* text, int64_t length) {
    // The copy has to come before the free; the caller's pointer must not be used afterwards.
    std::u16string result(text, static_cast<size_t>(length));
    pool_->free(pool_, text);
    return result;
  }
  // Parses a written document with the given reader; the caller frees the record with the function
  // that belongs to its type. The checks are EXPECT because ASSERT needs a function returning
  // void, so a failed read can hand back null and each caller asserts the record first.
  template <typename Record>
  Record* readBack(spec_test::ReaderOf<Record> reader, const std::u16string& text) {
    Record* record = nullptr;
    // The reader takes its length in bytes, two for each UTF-16 unit.
    EXPECT_EQ(reader(&support_, tracking_->pool(), kUtf16, text.data(),
                     static_cast<int64_t>(text.size() * 2), &record, journal_),
              0);
    // Every element and attribute the writer puts down is one the reader knows.
    EXPECT_TRUE(messages().empty());
    return record;
  }
};

constexpr std::u16string_view kAwkward = u"a&b <c> \"d\" 'e'";

// A damped-trend model whose every value is exact in six significant digits.
EsmModel dampedModel() {
  // The round trip is compared exactly, so a value that lost digits in the text would fail: 0.98
  // has to come back as the very double that the literal gives.
  EsmModel model;
  specEsmSetDefaults(&model);
  model.modelCode = kEsmSpecModelDampTrend;
  model.transformCode = kSpecTransformBoxCox;
  model.transformParameter = 0.5;
  model.backTransform = kSpecBackMedian;
  model.stability = 0;
  model.parameters[kEsmSpecLevel].value = 0.25;
  model.parameters[kEsmSpecTrend].value = 0.125;
  model.parameters[kEsmSpecTrend].noEstimate = 1;
  model.parameters[kEsmSpecDamping].lower = 0.5;
  model.parameters[kEsmSpecDamping].upper = 0.98;
  model.variance = 0.5;
  model.boundsCode = kEsmSpecBoundsAll;
  model.boundsLower = 0;
  model.boundsUpper = 1000;
  model.selectionCode = 43;  // MAPE
  model.noEstimate = 1;
  return model;
}

// Fields that may be missing are compared by bit pattern, which settles equality for a missing
// value too; the others use plain equality.
void expectSameModel(const EsmModel& got, const EsmModel& want) {
  EXPECT_EQ(got.modelCode, want.modelCode);
  EXPECT_EQ(got.transformCode, want.transformCode);
  EXPECT_EQ(got.transformParameter, want.transformParameter);
  EXPECT_EQ(got.backTransform, want.backTransform);
  EXPECT_EQ(got.stability, want.stability);
  for (int32_t k = 0; k < kEsmSpecParameterCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(bitsOf(got.parameters[k].value), bitsOf(want.parameters[k].value));
    EXPECT_EQ(got.parameters[k].lower, want.parameters[k].lower);
    EXPECT_EQ(got.parameters[k].upper, want.parameters[k].upper);
    EXPECT_EQ(got.parameters[k].noEstimate, want.parameters[k].noEstimate);
  }
  EXPECT_EQ(bitsOf(got.variance), bitsOf(want.variance));
  EXPECT_EQ(got.boundsCode, want.boundsCode);
  // Without bounds no limits are written, so whatever the wanted model still holds there cannot
  // come back. The size component of the IDM test is such a case: it keeps 0 and 1000 from
  // dampedModel under kEsmSpecBoundsNone.
  if (want.boundsCode != kEsmSpecBoundsNone) {
    EXPECT_EQ(got.boundsLower, want.boundsLower);
    EXPECT_EQ(bitsOf(got.boundsUpper), bitsOf(want.boundsUpper));
  }
  EXPECT_EQ(got.selectionCode, want.selectionCode);
  EXPECT_EQ(got.noEstimate, want.noEstimate);
}

TEST_F(SpecWriterEsmTest, EsmSpecReadsBackIntoTheSameModel) {
  const EsmModel model = dampedModel();
  const SpecWriterNames names{4, u"ZEBDIAGNOSE", kAwkward, kAwkward, u"sys & \"label\""};
  char16_t* text = nullptr;
  int64_t length = 0;
  ASSERT_EQ(dgWriteEsmSpec(pool_, names, model, u"NONE", &text, &length), 0);
  const std::u16string written = take(text, length);
  // The variance is written with six decimals, 0.5 as 0.500000. The leading space ties the match
  // to a whole attribute name.
  EXPECT_NE(written.find(u" variance=\"0.500000\""), std::u16string::npos);
  EXPECT_NE(written.find(u"label=\"a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;\""),
            std::u16string::npos);
  EXPECT_NE(written.find(u"/></ESMSpecTable>\n</ESMSpec>\n"), std::u16string::npos);

  EsmSpecRecord* record = readBack(specReadEsmSpec, written);
  ASSERT_NE(record, nullptr);
  expectSameModel(record->model, model);
  EXPECT_EQ(labelOf(record->header), kAwkward);
  EXPECT_EQ(std::u16string_view(record->header.source, record->header.sourceLength),
            u"ZEBDIAGNOSE");
  // The source name above is viewed in place through the record's pointer, so the record is freed
  // only after the last check.
  specFreeEsmSpec(record);
}

TEST_F(SpecWriterEsmTest, MissingValuesAndBoundsAreLeftOut) {
  EsmModel model;
  specEsmSetDefaults(&model);
  model.modelCode = kEsmSpecModelSimple;
  char16_t* text = nullptr;
  int64_t length = 0;
  ASSERT_EQ(dgWriteEsmSpec(pool_, {4, u"ZEBDIAGNOSE", {}, {}, {}}, model, u"NONE", &text, &length),
            0);
  const std::u16string written = take(text, length);
  EXPECT_EQ(written.find(u"variance"), std::u16string::npos);
  EXPECT_EQ(written.find(u"ESMForecastBounds"), std::u16string::npos);
  // The LEVEL element has no value attribute, because the default value is missing; its limits and
  // noEstimate are written all the same.
  EXPECT_NE(written.find(u"<ESMParameter component=\"LEVEL\" lower=\"0.001\" upper=\"0.999\" "
                         u"noEstimate=\"0\"/>\n"),
            std::u16string::npos);
  // An empty system label is written as an empty attribute, unlike the missing variance, which is
  // left out.
  EXPECT_NE(written.find(u" systemLabel=\"\">\n"), std::u16string::npos);
  EXPECT_NE(written.find(u"noEstimate=\"0\"/>\n<ESMParameter"), std::u16string::npos);
  EsmSpecRecord* record = readBack(specReadEsmSpec, written);
  ASSERT_NE(record, nullptr);
  expectSameModel(record->model, model);
  specFreeEsmSpec(record);
}

TEST_F(SpecWriterEsmTest, IdmSpecReadsBackWithItsComponents) {
  IdmModel model;
  specIdmSetDefaults(&model);
  model.modelCode = kIdmSpecModelCroston;
  model.specified = 1;
  model.selectionCode = 2;  // MSE
  // Components as the reader keeps them: no stability or variance of their own, and the
  // interval forecast bounded below by 1.
  model.interval = dampedModel();
  model.size = dampedModel();
  for (EsmModel* component : {&model.interval, &model.size}) {
    component->stability = 1;
    component->variance = kRtMissing;
  }
  // Bounded on one side: the lower limit is 1 and the missing upper limit has to survive the round
  // trip as missing.
  model.interval.boundsCode = kEsmSpecBoundsPredict;
  model.interval.boundsLower = 1.0;
  model.interval.boundsUpper = kRtMissing;
  // The size keeps the trend value 0.125 and the damping limits 0.5 and 0.98 of dampedModel though
  // its model is now simple. expectSameModel compares every parameter, so these must be written
  // too.
  model.size.modelCode = kEsmSpecModelSimple;
  model.size.boundsCode = kEsmSpecBoundsNone;
  model.adem.modelCode = -1;  // not part of the model
  const SpecWriterNames names{5, u"ZEBDIAGNOSE", kAwkward, kAwkward, kAwkward};
  char16_t* text = nullptr;
  int64_t length = 0;
  // The base is an argument of its own, not a field of the model, and comes back in record->base.
  ASSERT_EQ(dgWriteIdmSpec(pool_, names, model, 2.5, &text, &length), 0);
  const std::u16string written = take(text, length);
  EXPECT_EQ(written.find(u"ADEM\""), std::u16string::npos);
  EXPECT_NE(written.find(u"<ExtendedDescription type=\"ESM\" source=\"IDM\"/>"),
            std::u16string::npos);

  IdmSpecRecord* record = readBack(specReadIdmSpec, written);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->model.modelCode, kIdmSpecModelCroston);
  EXPECT_EQ(record->model.specified, 1);
  EXPECT_EQ(record->model.selectionCode, 2);
  EXPECT_EQ(record->base, 2.5);
  // Two, for INTERVAL and SIZE: the model code -1 kept ADEM out of the document.
  EXPECT_EQ(record->componentCount, 2);
  EXPECT_EQ(labelOf(record->header), kAwkward);
  expectSameModel(record->model.interval, model.interval);
  expectSameModel(record->model.size, model.size);
  specFreeIdmSpec(record);
}

TEST_F(SpecWriterEsmTest, IdmSpecComponentChoice) {
  IdmModel model;
  specIdmSetDefaults(&model);
  model.adem = dampedModel();
  model.size.modelCode = -1;  // breaks the INTERVAL/SIZE pair: only ADEM is written
  char16_t* text = nullptr;
  int64_t length = 0;
  const SpecWriterNames names{5, u"ZEBDIAGNOSE", {}, {}, u"x"};
  ASSERT_EQ(dgWriteIdmSpec(pool_, names, model, 0, &text, &length), 0);
  const std::u16string written = take(text, length);
  EXPECT_EQ(written.find(u"INTERVAL"), std::u16string::npos);
  EXPECT_NE(written.find(u"component=\"ADEM\""), std::u16string::npos);

  // Now no component is left to write. text and length still hold the values of the document
  // before, so the checks below prove that the failing call resets both.
  model.interval.modelCode = model.adem.modelCode = -1;
  EXPECT_EQ(dgWriteIdmSpec(pool_, names, model, 0, &text, &length), kDgWriterNoComponent);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, 0);
}

}  // namespace
