// Tests of the ESMSpec reader: the defaults of a root-only document, every attribute reaching
// its field, the parameter-component and transform rules, labels, keyword and flag values, the
// failures that store nothing, and that every block goes back to the pool.
#include "spec/esm_spec.h"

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

// Checks byte by byte, so one helper serves reserved areas of any size; a count of zero gives
// true.
bool allZero(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Expects the state of a parameter block that no element has filled. The value is compared as a
// bit pattern, which pins the exact missing value and would still work for a NaN, since a NaN
// never equals itself. The bounds can use plain equality because they are ordinary numbers. The
// checks are non-fatal, so one run reports every field that differs.
void expectDefaultParameter(const EsmParameter& parameter) {
  EXPECT_TRUE(allZero(parameter.reserved, sizeof parameter.reserved));
  EXPECT_EQ(bitsOf(parameter.value), kMissingBits);
  EXPECT_EQ(parameter.lower, 0.001);
  EXPECT_EQ(parameter.upper, 0.999);
  EXPECT_EQ(parameter.noEstimate, 0);
}

// Ties the shared read helpers to specReadEsmSpec. Tests of failing reads use read, which hands
// back the status; the others use mustRead and check the record for null before touching it. A
// record that was read must go to specFreeEsmSpec, or its blocks stay counted in tracking_.
class EsmSpecTest : public spec_test::TrackedReaderTest {
 protected:
  int32_t read(std::string_view xml, EsmSpecRecord** record) {
    return readWith(specReadEsmSpec, xml, record);
  }
  EsmSpecRecord* mustRead(std::string_view xml) { return mustReadWith(specReadEsmSpec, xml); }
};

TEST_F(EsmSpecTest, RootOnlyDocumentHoldsTheDefaults) {
  EsmSpecRecord* record = mustRead(R"(<ESMSpec version="1.0"/>)");
  ASSERT_NE(record, nullptr);
  const SpecHeader& header = record->header;
  EXPECT_EQ(header.pool, tracking_->pool());
  EXPECT_EQ(header.kind, kSpecKindEsm);
  // The body pointer leads back into the same record, so a record copied byte for byte would still
  // point at the model of the original.
  EXPECT_EQ(header.body, &record->model);
  EXPECT_EQ(header.encoding, kUtf16);
  EXPECT_EQ(header.label, nullptr);
  EXPECT_EQ(header.labelLength, 0);
  EXPECT_EQ(header.sourceLength, 0);
  EXPECT_EQ(header.symbolCount, 0);

  const EsmModel& model = record->model;
  EXPECT_EQ(model.modelCode, 8);  // BEST
  EXPECT_TRUE(allZero(model.reserved, sizeof model.reserved));
  EXPECT_EQ(model.transformCode, 0);
  EXPECT_EQ(model.transformParameter, 0.0);
  EXPECT_EQ(model.backTransform, 2);  // MEAN
  EXPECT_EQ(model.stability, 1);
  for (const EsmParameter& parameter : model.parameters) expectDefaultParameter(parameter);
  // These three start as the missing value rather than zero, so a variance or bound of 0 in a
  // document stays distinguishable from one that was not given.
  EXPECT_EQ(bitsOf(model.variance), kMissingBits);
  EXPECT_EQ(bitsOf(model.boundsLower), kMissingBits);
  EXPECT_EQ(bitsOf(model.boundsUpper), kMissingBits);
  EXPECT_EQ(model.boundsCode, 0);
  EXPECT_EQ(model.selectionCode, 3);  // RMSE
  EXPECT_EQ(model.noEstimate, 0);

  EXPECT_EQ(tracking_->live(), 1);  // the record alone
  specFreeEsmSpec(record);
}

// Nearly every value here differs from its default, so an attribute that was not read shows up as
// a wrong field. The Notes element carries modelCode and label too: it has to be skipped, or its
// attributes could end up in the record.
TEST_F(EsmSpecTest, EveryAttributeReachesItsField) {
  EsmSpecRecord* record = mustRead(R"(<Wrapper>
    <Notes modelCode="SIMPLE" label="not mine"/>
    <ESMSpec version="1.0">
      <ExtendedDescription type="anything" source="USER"/>
      <ESMSpecTable component="SIZE" modelCode="WINTERS" noEstimate="1" stability="0"
                    variance="2.5" selectionCode="MAPE" systemLabel="system" label="Winters fit">
        <ESMParameter component="LEVEL" parameter="0.2" lower="0.01" upper="0.9" noEstimate="1"/>
        <ESMParameter component="TREND" parameter="0.1"/>
        <ESMParameter component="SEASON" parameter="0.3" upper="0.5"/>
        <ESMParameter component="DAMPING" parameter="0.95" lower="0.5"/>
        <ESMTransform code="boxcox" parameter="0.5" option="MEDIAN"/>
        <ESMForecastBounds code="ALL" lower="-1.5" upper="100"/>
      </ESMSpecTable>
    </ESMSpec></Wrapper>)");
  ASSERT_NE(record, nullptr);
  // The view is built from pointer and length, so the check does not depend on a terminator after
  // the source text.
  EXPECT_EQ(std::u16string_view(record->header.source, record->header.sourceLength), u"USER");
  EXPECT_EQ(labelOf(record->header), u"Winters fit");

  const EsmModel& m = record->model;
  EXPECT_EQ(m.modelCode, 7);
  EXPECT_EQ(m.noEstimate, 1);
  EXPECT_EQ(m.stability, 0);
  EXPECT_EQ(m.variance, 2.5);
  EXPECT_EQ(m.selectionCode, 43);  // MAPE
  EXPECT_EQ(m.transformCode, 4);   // BOXCOX, names read without regard to case
  EXPECT_EQ(m.transformParameter, 0.5);
  EXPECT_EQ(m.backTransform, 3);  // MEDIAN
  EXPECT_EQ(m.boundsCode, 2);     // ALL
  EXPECT_EQ(m.boundsLower, -1.5);
  EXPECT_EQ(m.boundsUpper, 100.0);

  struct Expected {
    double value, lower, upper;
    int32_t noEstimate;
  };
  // Rows follow the slots of the parameter array: LEVEL, TREND, SEASON, DAMPING. A bound the
  // element leaves out keeps its default: SEASON gives only upper 0.5, so its lower stays 0.001.
  const Expected expected[4] = {
      {0.2, 0.01, 0.9, 1}, {0.1, 0.001, 0.999, 0}, {0.3, 0.001, 0.5, 0}, {0.95, 0.5, 0.999, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.parameters[i].value, expected[i].value);
    EXPECT_EQ(m.parameters[i].lower, expected[i].lower);
    EXPECT_EQ(m.parameters[i].upper, expected[i].upper);
    EXPECT_EQ(m.parameters[i].noEstimate, expected[i].noEstimate);
    // Filling a block from an element must leave its reserved bytes zero, just as in an untouched
    // block.
    EXPECT_TRUE(allZero(m.parameters[i].reserved, sizeof m.parameters[i].reserved));
  }
  EXPECT_TRUE(allZero(m.reserved, sizeof m.reserved));
  specFreeEsmSpec(record);
}

TEST_F(EsmSpecTest, ParameterWithoutComponentReplacesTheCurrentBlockWhole) {
  // The first parameter has no component: LEVEL. The third and the fourth name none, so both
  // go to TREND, each replacing the block entirely.
  EsmSpecRecord* record = mustRead(R"(<ESMSpec><ESMSpecTable>
      <ESMParameter parameter="0.7"/>
      <ESMParameter component="TREND" parameter="0.4" lower="0.2" noEstimate="1"/>
      <ESMParameter upper="0.8"/>
      <ESMParameter parameter="0.6"/>
    </ESMSpecTable></ESMSpec>)");
  ASSERT_NE(record, nullptr);
  const EsmParameter& level = record->model.parameters[kEsmSpecLevel];
  EXPECT_EQ(level.value, 0.7);
  EXPECT_EQ(level.lower, 0.001);
  const EsmParameter& trend = record->model.parameters[kEsmSpecTrend];
  // The TREND block goes through three states: value 0.4 with lower 0.2 and noEstimate 1, then a
  // missing value with upper 0.8, then value 0.6 with everything else back at its default.
  EXPECT_EQ(trend.value, 0.6);
  EXPECT_EQ(trend.lower, 0.001);  // the 0.2 of the first TREND block is gone
  EXPECT_EQ(trend.upper, 0.999);  // and so is the 0.8 of the second
  EXPECT_EQ(trend.noEstimate, 0);
  // No element names SEASON or DAMPING, so the elements without a component must not have spilled
  // into them.
  expectDefaultParameter(record->model.parameters[kEsmSpecSeason]);
  expectDefaultParameter(record->model.parameters[kEsmSpecDamping]);
  specFreeEsmSpec(record);
}

// Each case sets a few table attributes and checks all four fields, so an attribute that disturbs
// another field is caught as well.
TEST_F(EsmSpecTest, KeywordAndFlagValues) {
  struct Case {
    const char* table;  // attributes of the ESMSpecTable
    int32_t modelCode, stability, noEstimate, selectionCode;
  };
  // An absent modelCode leaves the default 8, but one that is present and not recognised gives 0,
  // the same as NONE.
  const Case cases[] = {
      {R"(modelCode="SIMPLE")", 1, 1, 0, 3},
      {R"(modelCode="LINEAR")", 2, 1, 0, 3},
      {R"(modelCode="DAMPTREND")", 3, 1, 0, 3},
      {R"(modelCode="DOUBLE")", 4, 1, 0, 3},
      {R"(modelCode="SEASONAL")", 5, 1, 0, 3},
      {R"(modelCode="ADDWINTERS")", 6, 1, 0, 3},
      {R"(modelCode="WINTERS  ")", 7, 1, 0, 3},  // trailing blanks are allowed
      {R"(modelCode="BESTN")", 9, 1, 0, 3},
      {R"(modelCode="BESTS")", 10, 1, 0, 3},
      {R"(modelCode="MULTSEASONAL")", 11, 1, 0, 3},
      {R"(modelCode="NONE")", 0, 1, 0, 3},
      {R"(modelCode="UNKNOWN")", 0, 1, 0, 3},
      {R"(modelCode="BEST" stability="1")", 8, 1, 0, 3},
      {R"(stability="yes")", 8, 1, 0, 3},  // only "0" clears stability
      {R"(stability="0 " noEstimate="1 ")", 8, 0, 1, 3},
      {R"(noEstimate="true")", 8, 1, 0, 3},  // only "1" sets it
      {R"(selectionCode="MASE")", 8, 1, 0, 85},
      {R"(selectionCode="AICC")", 8, 1, 0, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // The std::string comes first because two plain character pointers cannot be joined with +.
    EsmSpecRecord* record =
        mustRead(std::string("<ESMSpec><ESMSpecTable ") + c.table + "/></ESMSpec>");
    // A fatal check leaves the whole test, not just this case, so the later cases do not run after
    // a failed read.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->model.modelCode, c.modelCode);
    EXPECT_EQ(record->model.stability, c.stability);
    EXPECT_EQ(record->model.noEstimate, c.noEstimate);
    EXPECT_EQ(record->model.selectionCode, c.selectionCode);
    specFreeEsmSpec(record);
  }
}

TEST_F(EsmSpecTest, TransformAndNumbers) {
  // A later ESMTransform without a code resets the transform to NONE but keeps what it does
  // not mention; bounds without a code keep their code; unreadable numbers are missing.
  EsmSpecRecord* record = mustRead(R"(<ESMSpec><ESMSpecTable variance="abc">
      <ESMTransform code="LOG" option="inverse"/>
      <ESMTransform parameter=" 0.25 "/>
      <ESMForecastBounds code="PREDICT"/>
      <ESMForecastBounds lower="1e-3" upper="x1"/>
    </ESMSpecTable></ESMSpec>)");
  ASSERT_NE(record, nullptr);
  const EsmModel& m = record->model;
  // LOG had set the code to 1; the second element, having no code, puts it back to 0. Its
  // parameter is still read, with the blanks around 0.25 ignored.
  EXPECT_EQ(m.transformCode, 0);
  EXPECT_EQ(m.transformParameter, 0.25);
  EXPECT_EQ(m.backTransform, 1);  // INVERSE from the first element
  // PREDICT gave 1, and the second bounds element only adds its limits to it.
  EXPECT_EQ(m.boundsCode, 1);
  EXPECT_EQ(m.boundsLower, 0.001);
  EXPECT_EQ(bitsOf(m.boundsUpper), kMissingBits);
  EXPECT_EQ(bitsOf(m.variance), kMissingBits);
  specFreeEsmSpec(record);

  struct Case {
    const char* code;
    int32_t expected;
  };
  // The transform stands directly under ESMSpec here, so it is read without an enclosing
  // ESMSpecTable. The option NONE gives 0, which differs from the default back transform of 2.
  for (const Case& c : {Case{"log", 1}, Case{"SQRT", 2}, Case{"Logit", 3}, Case{"auto", 10},
                        Case{"BoxCox", 4}, Case{"none", 0}}) {
    SCOPED_TRACE(c.code);
    record = mustRead(std::string(R"(<ESMSpec><ESMTransform code=")") + c.code +
                      R"(" option="NONE"/></ESMSpec>)");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->model.transformCode, c.expected);
    EXPECT_EQ(record->model.backTransform, 0);
    specFreeEsmSpec(record);
  }
}

// A label wins over a systemLabel in either attribute order, and an empty label counts as none, so
// the systemLabel then takes its place. Text beyond 256 characters is cut: 300 go in and 256 come
// out.
TEST_F(EsmSpecTest, LabelRule) {
  const std::string long300(300, 'x');
  struct Case {
    std::string tables;  // one or more ESMSpecTable elements
    std::u16string label;
  };
  const Case cases[] = {
      {R"(<ESMSpecTable label=")" + long300 + R"("/>)", std::u16string(256, u'x')},
      {R"(<ESMSpecTable label="mine" systemLabel="system"/>)", u"mine"},
      {R"(<ESMSpecTable systemLabel="system" label="mine"/>)", u"mine"},
      {R"(<ESMSpecTable systemLabel="system"/>)", u"system"},
      {R"(<ESMSpecTable label="" systemLabel="system"/>)", u"system"},
      {R"(<ESMSpecTable label=""/>)", u""},
      // A later table's label replaces the earlier one; a table without one keeps it.
      {R"(<ESMSpecTable label="first"/><ESMSpecTable label="second"/><ESMSpecTable/>)", u"second"},
  };
  for (const Case& c : cases) {
    // Only the start of the text goes into the trace, which keeps the 300-character case readable.
    SCOPED_TRACE(c.tables.substr(0, 80));
    EsmSpecRecord* record = mustRead("<ESMSpec>" + c.tables + "</ESMSpec>");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(labelOf(record->header), c.label);
    EXPECT_EQ(record->header.labelLength, static_cast<int64_t>(c.label.size()));
    // A label takes one block of its own beside the record, and an empty one takes none. With
    // "first" replaced by "second", the count is still 2, not 3.
    EXPECT_EQ(tracking_->live(), c.label.empty() ? 1 : 2);  // replaced labels were given back
    specFreeEsmSpec(record);
  }
}

TEST_F(EsmSpecTest, RepeatedRootStartsAFreshRecord) {
  // The second ESMSpec starts over: defaults, no label, parameters from LEVEL again. The
  // first record goes back to the pool.
  EsmSpecRecord* record = mustRead(R"(<ESMSpec>
      <ESMSpecTable modelCode="SIMPLE" label="first"/>
      <ESMParameter component="TREND" parameter="0.3"/>
      <ESMSpec><ESMParameter parameter="0.5"/></ESMSpec>
    </ESMSpec>)");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->model.modelCode, 8);
  EXPECT_EQ(record->header.label, nullptr);
  // TREND was the current component before the second root; had that carried over, 0.5 would have
  // landed there instead of in LEVEL.
  EXPECT_EQ(record->model.parameters[kEsmSpecLevel].value, 0.5);
  expectDefaultParameter(record->model.parameters[kEsmSpecTrend]);
  // Only the second record is left, so both the first record and the label block it owned were
  // returned.
  EXPECT_EQ(tracking_->live(), 1);
  specFreeEsmSpec(record);
}

TEST_F(EsmSpecTest, InvalidDocumentsStoreNothing) {
  // An ESM child element met before the root makes the document invalid, unlike an unrelated
  // element such as Notes, which is skipped.
  const char* documents[] = {
      R"(<ESMSpecTable modelCode="SIMPLE"/>)",                    // no root at all
      R"(<Doc><ESMParameter parameter="0.1"/><ESMSpec/></Doc>)",  // element before the root
      R"(<Doc><ESMTransform code="LOG"/><ESMSpec/></Doc>)",
      R"(<Doc><ESMForecastBounds code="ALL"/><ESMSpec/></Doc>)",
      R"(<Doc><ExtendedDescription source="x"/><ESMSpec/></Doc>)",
      R"(<ESMSpec><ESMSpecTable label="cut"></ESMSpec>)",  // malformed
      R"(<ESMSpec modelCode="SIMPLE"/><ESMSpec/>)",        // two document elements
      R"(<ARIMAXSpec/>)",                                  // another kind
      R"(<EsmSpec/>)",                                     // misspelled root
      "",
  };
  for (const char* xml : documents) {
    SCOPED_TRACE(xml);
    // The address serves only as a recognisable non-null value and is never dereferenced. Starting
    // from null would hide a reader that stores null on failure.
    auto* untouched = reinterpret_cast<EsmSpecRecord*>(&tracking_);
    EsmSpecRecord* record = untouched;
    EXPECT_EQ(read(xml, &record), kInvalid);
    EXPECT_EQ(record, untouched);
    // This matters most for the mismatched end tag, which comes after a root and a label have been
    // seen: anything taken by then has to be returned.
    EXPECT_EQ(tracking_->live(), 0);
  }
}

// Each call passes exactly one null and is otherwise valid, so each refusal can be traced to that
// argument.
TEST_F(EsmSpecTest, NullArgumentsAreRefused) {
  const Document doc = document("<ESMSpec/>");
  EsmSpecRecord* record = nullptr;
  EXPECT_EQ(specReadEsmSpec(nullptr, pool_, kUtf16, doc.text.data(), doc.bytes(), &record),
            kInvalid);
  EXPECT_EQ(specReadEsmSpec(&support_, nullptr, kUtf16, doc.text.data(), doc.bytes(), &record),
            kInvalid);
  EXPECT_EQ(specReadEsmSpec(&support_, pool_, kUtf16, nullptr, doc.bytes(), &record), kInvalid);
  EXPECT_EQ(specReadEsmSpec(&support_, pool_, kUtf16, doc.text.data(), doc.bytes(), nullptr),
            kInvalid);
  EXPECT_EQ(record, nullptr);
  // Freeing null must simply return; there is no result to check.
  specFreeEsmSpec(nullptr);
}

TEST_F(EsmSpecTest, NoMemoryAtAnyAllocationFailsTheReadAndKeepsNothing) {
  // Allocations: the first record, its label, the second record, its label. Refusing any one of
  // them fails the read; once none is refused the read succeeds.
  const char* xml = R"(<ESMSpec><ESMSpecTable label="one"/>
      <ESMSpec><ESMSpecTable label="two"/></ESMSpec></ESMSpec>)";
  // The loop has no end condition of its own: it leaves at the first successful read, and the
  // limit of 5 stops it if none comes.
  for (int64_t refuse = 1;; ++refuse) {
    SCOPED_TRACE(refuse);
    ASSERT_LE(refuse, 5);
    tracking_->failFrom(refuse);
    EsmSpecRecord* record = nullptr;
    const int32_t status = read(xml, &record);
    // A successful read holds the second record and its label. A failed one holds nothing, even at
    // refusal 4, where the second record exists but its label is refused.
    EXPECT_EQ(tracking_->live(), status == 0 ? 2 : 0);
    if (status == 0) {
      // With four allocations, 5 is the first number that refuses none. An earlier success would
      // mean a refusal went unreported.
      EXPECT_EQ(refuse, 5);
      EXPECT_EQ(labelOf(record->header), u"two");
      specFreeEsmSpec(record);
      break;
    }
    // Running out of memory gives the same status as an invalid document, so a caller cannot tell
    // the two apart by it.
    EXPECT_EQ(status, kInvalid);
    EXPECT_EQ(record, nullptr);
  }
}

}  // namespace
