// Tests of the IDMSpec reader: the defaults of a root-only document, every attribute of the
// document and of its embedded component ESMSpecs reaching its field, how components are
// checked, placed and normalised, the failures that store nothing, and that every block
// (component records included) goes back to the pool.
#include "spec/idm_spec.h"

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

// Checks one parameter slot. noEstimate is expected to be 0 each time, so a parameter that sets it
// needs its own checks.
void expectParameter(const EsmParameter& p, double value, double lower, double upper) {
  // A missing expected value is matched by its bits, because == does not hold between NaNs. Other
  // values are compared as numbers.
  if (rtIsMissing(value)) {
    EXPECT_EQ(bitsOf(p.value), kMissingBits);
  } else {
    EXPECT_EQ(p.value, value);
  }
  EXPECT_EQ(p.lower, lower);
  EXPECT_EQ(p.upper, upper);
  EXPECT_EQ(p.noEstimate, 0);
}

// A component slot never given by the document: BESTN, AUTO, MEAN, stable, SEASON all zero.
void expectDefaultComponent(const EsmModel& m, bool interval) {
  EXPECT_EQ(m.modelCode, 9);
  EXPECT_EQ(m.transformCode, 10);
  EXPECT_EQ(m.transformParameter, 0.0);
  EXPECT_EQ(m.backTransform, 2);
  EXPECT_EQ(m.stability, 1);
  const double missing = kRtMissing;
  expectParameter(m.parameters[kEsmSpecLevel], missing, 0.001, 0.999);
  expectParameter(m.parameters[kEsmSpecTrend], missing, 0.001, 0.999);
  // SEASON is what tells an untouched slot from a filled one. Here its value and limits are zero,
  // while a component taken from a document has it missing with limits 0.001 and 0.999.
  expectParameter(m.parameters[kEsmSpecSeason], 0.0, 0.0, 0.0);
  expectParameter(m.parameters[kEsmSpecDamping], missing, 0.001, 0.999);
  EXPECT_EQ(bitsOf(m.variance), kMissingBits);
  // The interval slot starts with a lower bound of 1 and bounds code 1. The other two slots start
  // with no bounds: both limits missing and code 0.
  if (interval) {
    EXPECT_EQ(m.boundsLower, 1.0);
    EXPECT_EQ(m.boundsCode, 1);
  } else {
    EXPECT_EQ(bitsOf(m.boundsLower), kMissingBits);
    EXPECT_EQ(m.boundsCode, 0);
  }
  EXPECT_EQ(bitsOf(m.boundsUpper), kMissingBits);
  EXPECT_EQ(m.selectionCode, 3);
  EXPECT_EQ(m.noEstimate, 0);
}

class IdmSpecTest : public spec_test::TrackedReaderTest {
 protected:
  // Takes a pointer to the caller's pointer, so the tests can see what the reader does to it on
  // failure.
  int32_t read(std::string_view xml, IdmSpecRecord** record) {
    return readWith(specReadIdmSpec, xml, record);
  }
  IdmSpecRecord* mustRead(std::string_view xml) { return mustReadWith(specReadIdmSpec, xml); }
};

TEST_F(IdmSpecTest, RootOnlyDocumentHoldsTheDefaults) {
  IdmSpecRecord* record = mustRead(R"(<IDMSpec version="1.0" name="demand"/>)");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->header.pool, tracking_->pool());
  EXPECT_EQ(record->header.kind, kSpecKindIdm);
  EXPECT_EQ(record->header.body, &record->model);
  EXPECT_EQ(record->header.encoding, kUtf16);
  EXPECT_EQ(record->header.label, nullptr);
  // base and baseGiven go together: missing with 0 when the attribute is absent, 5.0 with 1 when
  // the document says base="5".
  EXPECT_EQ(bitsOf(record->base), kMissingBits);
  EXPECT_EQ(record->baseGiven, 0);
  EXPECT_EQ(record->componentCount, 0);

  const IdmModel& m = record->model;
  EXPECT_EQ(m.specified, 0);
  EXPECT_EQ(m.modelCode, 20);
  // ASSERT stops at the first nonzero byte, so a bad block gives one failure and not one per byte.
  for (uint8_t byte : m.reserved) ASSERT_EQ(byte, 0);
  EXPECT_EQ(bitsOf(m.increment), kMissingBits);
  EXPECT_EQ(m.discretization, 0);
  EXPECT_EQ(m.selectionCode, 0);
  EXPECT_EQ(m.noEstimate, 0);
  {
    // The trace lasts until the end of its block. The braces keep each slot's name on its own
    // failures, since all three go through the same helper.
    SCOPED_TRACE("interval");
    expectDefaultComponent(m.interval, true);
  }
  {
    SCOPED_TRACE("size");
    expectDefaultComponent(m.size, false);
  }
  {
    SCOPED_TRACE("adem");
    expectDefaultComponent(m.adem, false);
  }
  // One block is live: the components are stored inside the record, and without a label there is
  // no second allocation.
  EXPECT_EQ(tracking_->live(), 1);
  specFreeIdmSpec(record);
}

TEST_F(IdmSpecTest, EveryAttributeAndComponentReachesItsField) {
  IdmSpecRecord* record = mustRead(R"(
<IDMSpec version="1.0" name="demand" systemLabel="system" label="Demand model">
  <ExtendedDescription type="t" source="FORECAST"/>
  <IDMSpecTable modelCode="CROSTON" noEstimate="1" specified="yes" selectionCode="MAE" base="5">
    <ESMSpec version="1.0">
      <ExtendedDescription source="COMPONENT"/>
      <ESMSpecTable component="INTERVAL" modelCode="SIMPLE" stability="0" variance="2.5"
                    label="interval part" selectionCode="SMAPE">
        <ESMParameter component="TREND" parameter="0.3"/>
        <ESMTransform code="LOG"/>
        <ESMForecastBounds code="ALL" lower="0" upper="9"/>
      </ESMSpecTable>
    </ESMSpec>
    <ESMSpec>
      <ESMSpecTable component="SIZE" modelCode="LINEAR"/>
      <ESMParameter parameter="0.25" lower="0.1"/>
      <ESMForecastBounds code="PREDICT" lower="2" upper="8"/>
    </ESMSpec>
    <ESMSpec><ESMSpecTable component="ADEM" modelCode="DAMPTREND" noEstimate="1"/></ESMSpec>
  </IDMSpecTable>
  <ESMDiscretization code="CEIL" increment="0.5"/>
</IDMSpec>)");
  ASSERT_NE(record, nullptr);
  // The component's own description and label belong to the component and are dropped.
  EXPECT_EQ(labelOf(record->header), u"Demand model");
  // The component's own description, COMPONENT, comes later in the document. If nested
  // descriptions reached the outer record, they would overwrite FORECAST here.
  EXPECT_EQ(std::u16string_view(record->header.source, record->header.sourceLength), u"FORECAST");
  EXPECT_EQ(record->base, 5.0);
  EXPECT_EQ(record->baseGiven, 1);
  EXPECT_EQ(record->componentCount, 3);

  const IdmModel& m = record->model;
  EXPECT_EQ(m.modelCode, 1);
  EXPECT_EQ(m.noEstimate, 1);
  // The attribute was "yes", so specified does not need the digit 1 to be set.
  EXPECT_EQ(m.specified, 1);
  EXPECT_EQ(m.selectionCode, 33);  // MAE
  EXPECT_EQ(m.discretization, 3);  // CEIL
  EXPECT_EQ(m.increment, 0.5);

  const double missing = kRtMissing;
  // A placed component is the component document's model (ESMSpec defaults where it says
  // nothing), except that stability is 1, variance missing, and the interval forecasts with
  // the lower bound 1 and code PREDICT.
  const EsmModel& interval = m.interval;
  EXPECT_EQ(interval.modelCode, 1);
  EXPECT_EQ(interval.transformCode, 1);
  EXPECT_EQ(interval.backTransform, 2);
  // The document says stability="0" and variance="2.5". Both are replaced when the component is
  // placed.
  EXPECT_EQ(interval.stability, 1);
  EXPECT_EQ(bitsOf(interval.variance), kMissingBits);
  EXPECT_EQ(interval.selectionCode, 53);  // SMAPE
  // The document gives code ALL with limits 0 and 9. For the interval slot all three are
  // overridden: 0 becomes 1, 9 becomes missing and the code becomes 1.
  EXPECT_EQ(interval.boundsLower, 1.0);
  EXPECT_EQ(bitsOf(interval.boundsUpper), kMissingBits);
  EXPECT_EQ(interval.boundsCode, 1);
  expectParameter(interval.parameters[kEsmSpecLevel], missing, 0.001, 0.999);
  // component="TREND" sends the 0.3 to the trend slot. No limits are given, so the defaults 0.001
  // and 0.999 stay.
  expectParameter(interval.parameters[kEsmSpecTrend], 0.3, 0.001, 0.999);
  // Missing with the usual limits, unlike the all-zero SEASON of a slot that was never given:
  // placing a component copies the whole model, unused parameters included.
  expectParameter(interval.parameters[kEsmSpecSeason], missing, 0.001, 0.999);

  const EsmModel& size = m.size;
  EXPECT_EQ(size.modelCode, 2);
  EXPECT_EQ(size.transformCode, 0);
  EXPECT_EQ(size.stability, 1);
  // The bounds override is for the interval slot. SIZE keeps what its document says, here PREDICT
  // from 2 to 8.
  EXPECT_EQ(size.boundsCode, 1);
  EXPECT_EQ(size.boundsLower, 2.0);
  EXPECT_EQ(size.boundsUpper, 8.0);
  // Each component starts again at LEVEL, whatever the previous component's last parameter was.
  expectParameter(size.parameters[kEsmSpecLevel], 0.25, 0.1, 0.999);
  expectParameter(size.parameters[kEsmSpecTrend], missing, 0.001, 0.999);

  EXPECT_EQ(m.adem.modelCode, 3);
  EXPECT_EQ(m.adem.noEstimate, 1);
  // This component has no ESMForecastBounds element, so its bounds stay missing with code 0 and
  // the interval's lower bound of 1 is not applied.
  EXPECT_EQ(bitsOf(m.adem.boundsLower), kMissingBits);
  EXPECT_EQ(m.adem.boundsCode, 0);

  EXPECT_EQ(tracking_->live(), 2);  // the record and its label: no component record is kept
  specFreeIdmSpec(record);
}

// The second component is named "SIZE  ", so trailing blanks are dropped before the name is
// matched to a slot.
TEST_F(IdmSpecTest, LaterComponentReplacesAnEarlierOneOfTheSameName) {
  IdmSpecRecord* record = mustRead(R"(<IDMSpec>
      <ESMSpec><ESMSpecTable component="SIZE" modelCode="SIMPLE" noEstimate="1"/></ESMSpec>
      <ESMSpec><ESMSpecTable component="SIZE  " modelCode="DOUBLE"/></ESMSpec>
    </IDMSpec>)");
  ASSERT_NE(record, nullptr);
  // The count goes up for each component placed, not for each slot filled: two components, one
  // slot.
  EXPECT_EQ(record->componentCount, 2);
  EXPECT_EQ(record->model.size.modelCode, 4);
  // The first component set noEstimate to 1. Reading 0 shows that the later one replaces the whole
  // slot and is not merged into it.
  EXPECT_EQ(record->model.size.noEstimate, 0);
  expectDefaultComponent(record->model.interval, true);
  expectDefaultComponent(record->model.adem, false);
  specFreeIdmSpec(record);
}

TEST_F(IdmSpecTest, TableKeywordsFlagsAndLabel) {
  struct Case {
    std::string root;   // attributes of the IDMSpec element
    const char* table;  // attributes of the IDMSpecTable
    const char* discretization;
    int32_t specified, modelCode, noEstimate, discretizationCode;
    std::u16string label;
  };
  // The two flags follow different rules. In these rows specified is 0 when it is absent, "0" or
  // "0 ", and 1 when it is "1" or empty. noEstimate becomes 1 for "1", while "yes" leaves it 0.
  const Case cases[] = {
      {"", R"(specified="0")", R"(code="ROUND")", 0, 20, 0, 1, u""},
      {"", R"(specified="0 " modelCode="ADEM")", R"(code="FLOOR")", 0, 2, 0, 2, u""},
      {"", R"(specified="1" modelCode="NONE")", R"(code="NONE")", 1, 0, 0, 0, u""},
      {"", R"(specified="" modelCode="CROSTON" noEstimate="yes")", R"(code="CEIL")", 1, 1, 0, 3,
       u""},
      {R"(label="")", R"(modelCode="BEST" noEstimate="1")", "", 0, 20, 1, 0, u""},
      // No systemLabel fallback, and no cut to 256 units.
      {R"(systemLabel="system")", "", "", 0, 20, 0, 0, u""},
      {R"(label=")" + std::string(300, 'y') + R"(")", "", "", 0, 20, 0, 0,
       std::u16string(300, u'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " / " + c.discretization);
    // The first piece is made a std::string because + does not join two plain literals. An empty
    // table or discretization entry leaves an element without attributes, which changes nothing.
    IdmSpecRecord* record =
        mustRead(std::string("<IDMSpec ") + c.root + "><IDMSpecTable " + c.table +
                 "/><ESMDiscretization " + c.discretization + "/></IDMSpec>");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->model.specified, c.specified);
    EXPECT_EQ(record->model.modelCode, c.modelCode);
    EXPECT_EQ(record->model.noEstimate, c.noEstimate);
    EXPECT_EQ(record->model.discretization, c.discretizationCode);
    // A row without any label also expects u"", so this comparison does not tell a null label from
    // an empty one.
    EXPECT_EQ(labelOf(record->header), c.label);
    specFreeIdmSpec(record);
  }
}

TEST_F(IdmSpecTest, RepeatedRootStartsAFreshRecord) {
  IdmSpecRecord* record = mustRead(R"(<IDMSpec label="first">
      <IDMSpecTable modelCode="ADEM" base="3"/>
      <ESMSpec><ESMSpecTable component="ADEM" modelCode="SIMPLE"/></ESMSpec>
      <IDMSpec/>
    </IDMSpec>)");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->model.modelCode, 20);
  EXPECT_EQ(record->header.label, nullptr);
  EXPECT_EQ(record->baseGiven, 0);
  EXPECT_EQ(record->componentCount, 0);
  expectDefaultComponent(record->model.adem, false);
  // One live block means that the first record and its label "first" have both gone back. The new
  // root has no label to allocate.
  EXPECT_EQ(tracking_->live(), 1);
  specFreeIdmSpec(record);
}

TEST_F(IdmSpecTest, InvalidDocumentsStoreNothing) {
  // Neighbouring raw strings join into one document and a comma ends the row, so a comma lost
  // between rows would silently merge two cases. The row marked BEST gives no modelCode: the
  // component then keeps its default model, which cannot be placed.
  const char* documents[] = {
      // Components that cannot be placed.
      R"(<IDMSpec><ESMSpec><ESMSpecTable component="SIZE" modelCode="WINTERS"/>)"
      R"(</ESMSpec></IDMSpec>)",
      R"(<IDMSpec><ESMSpec><ESMSpecTable component="SIZE"/></ESMSpec></IDMSpec>)",  // BEST
      R"(<IDMSpec><ESMSpec><ESMSpecTable modelCode="SIMPLE"/></ESMSpec></IDMSpec>)",
      R"(<IDMSpec><ESMSpec><ESMSpecTable component="NONE" modelCode="SIMPLE"/>)"
      R"(</ESMSpec></IDMSpec>)",
      R"(<IDMSpec><ESMSpec><ESMSpecTable component="size" modelCode="SIMPLE"/>)"
      R"(</ESMSpec></IDMSpec>)",
      // A second component does not inherit the first one's name.
      R"(<IDMSpec><ESMSpec><ESMSpecTable component="SIZE" modelCode="SIMPLE"/></ESMSpec>
         <ESMSpec><ESMSpecTable modelCode="LINEAR"/></ESMSpec></IDMSpec>)",
      // A component before the IDMSpec record, and an ESMSpec end without a component record.
      R"(<Doc><ESMSpec><ESMSpecTable component="SIZE" modelCode="SIMPLE"/></ESMSpec>)"
      R"(<IDMSpec/></Doc>)",
      R"(<IDMSpec><ESMSpec><ESMSpecTable component="SIZE" modelCode="SIMPLE"/>
         <ESMSpec><ESMSpecTable component="ADEM" modelCode="SIMPLE"/></ESMSpec>)"
      R"(</ESMSpec></IDMSpec>)",
      // Elements before the root.
      R"(<Doc><IDMSpecTable modelCode="ADEM"/><IDMSpec/></Doc>)",
      R"(<Doc><ESMDiscretization code="ROUND"/><IDMSpec/></Doc>)",
      R"(<Doc><ExtendedDescription source="x"/><IDMSpec/></Doc>)",
      // Malformed, wrong or misspelled root, empty text.
      R"(<IDMSpec><ESMSpec><ESMSpecTable component="SIZE" modelCode="SIMPLE"/></IDMSpec>)",
      R"(<ESMSpec><ESMSpecTable component="SIZE" modelCode="SIMPLE"/></ESMSpec>)",
      R"(<IdmSpec/>)",
      "",
  };
  for (const char* xml : documents) {
    SCOPED_TRACE(xml);
    // A non-null value that is compared but never dereferenced. It has to be something other than
    // null, or the check that the reader clears the pointer would pass without the reader doing
    // anything.
    auto* stale = reinterpret_cast<IdmSpecRecord*>(&tracking_);
    IdmSpecRecord* record = stale;
    EXPECT_EQ(read(xml, &record), kInvalid);
    EXPECT_EQ(record, nullptr);  // cleared before reading
    EXPECT_EQ(tracking_->live(), 0);
  }
}

TEST_F(IdmSpecTest, NullArgumentsAreRefused) {
  const Document doc = document("<IDMSpec/>");
  auto* stale = reinterpret_cast<IdmSpecRecord*>(&tracking_);
  IdmSpecRecord* record = stale;
  // Even with a null support pointer the output is cleared, so the caller does not go on holding
  // the stale value.
  EXPECT_EQ(specReadIdmSpec(nullptr, pool_, kUtf16, doc.text.data(), doc.bytes(), &record),
            kInvalid);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(specReadIdmSpec(&support_, nullptr, kUtf16, doc.text.data(), doc.bytes(), &record),
            kInvalid);
  EXPECT_EQ(specReadIdmSpec(&support_, pool_, kUtf16, doc.text.data(), doc.bytes(), nullptr),
            kInvalid);
  // Freeing null must be accepted, so a caller can free the result of a failed read without
  // testing it first.
  specFreeIdmSpec(nullptr);
}

TEST_F(IdmSpecTest, NoMemoryAtAnyAllocationFailsTheReadAndKeepsNothing) {
  // Allocations: the record, its label, then per component its record and its label.
  const char* xml = R"(<IDMSpec label="demand">
      <ESMSpec><ESMSpecTable component="INTERVAL" modelCode="SIMPLE" label="a"/></ESMSpec>
      <ESMSpec><ESMSpecTable component="SIZE" modelCode="SIMPLE" label="b"/></ESMSpec>
    </IDMSpec>)";
  // The loop has no end condition. It stops at the first read that succeeds, or at the ASSERT_LE
  // if none has by the seventh try. It relies on failFrom counting allocations afresh from each
  // call.
  for (int64_t refuse = 1;; ++refuse) {
    SCOPED_TRACE(refuse);
    ASSERT_LE(refuse, 7);
    tracking_->failFrom(refuse);
    IdmSpecRecord* record = nullptr;
    const int32_t status = read(xml, &record);
    // A successful read leaves two blocks, the outer record and its label: the four blocks of the
    // two components were needed just while reading. A failed read leaves none.
    EXPECT_EQ(tracking_->live(), status == 0 ? 2 : 0);
    if (status == 0) {
      // The read makes 2 + 2 * 2 = 6 allocations, so refusing from the seventh on is the first
      // setting that lets it finish.
      EXPECT_EQ(refuse, 7);
      EXPECT_EQ(record->componentCount, 2);
      specFreeIdmSpec(record);
      break;
    }
    EXPECT_EQ(status, kInvalid);
    EXPECT_EQ(record, nullptr);
  }
}

}  // namespace
