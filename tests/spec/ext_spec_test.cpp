// Tests of the EXTSpec reader: the starting values of a root-only document, every attribute
// reaching its field, exact element, attribute and method names, integer truncation, the label
// rule, a repeated root, the failures (nothing stored) and the record going back to its pool,
// also when the pool runs dry.
#include "spec/ext_spec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "spec_fixture.h"

namespace {

using spec_test::kUtf16;

using spec_test::kInvalid;
using spec_test::kMissingBits;

using spec_test::bitsOf;

// Gives the name as UTF-8 through specFixedNameView, so expected values are written without
// padding: "P" matches a name of length 1.
std::string text(const SpecFixedName& name) { return host::toUtf8(specFixedNameView(name)); }

std::string labelOf(const ExtSpecRecord& record) {
  if (record.header.label == nullptr) return "<none>";
  return host::toUtf8(
      std::u16string_view(record.header.label, static_cast<size_t>(record.header.labelLength)));
}

class ExtSpecTest : public spec_test::TrackedReaderTest {
 protected:
  // The document text is a local that goes away on return. The tests look at the label and source
  // after that, so the record must hold its own copies and not point into the text. The reader
  // takes a length in bytes, not in UTF-16 units.
  int32_t read(std::string_view xml, ExtSpecRecord*& record) {
    const Document doc = document(xml);
    return specReadExtSpec(&support_, tracking_->pool(), kUtf16, doc.text.data(), doc.bytes(),
                           &record);
  }

  // Reads a document that must be valid.
  ExtSpecRecord* readValid(std::string_view xml) {
    // Starting from null lets a failed read show up in the caller's ASSERT_NE. EXPECT_EQ is used
    // here because gtest's fatal ASSERT macros work in functions returning void, and this one
    // returns the record.
    ExtSpecRecord* record = nullptr;
    EXPECT_EQ(read(xml, record), 0) << xml;
    return record;
  }

  // The live count covers the whole pool, so a test may hold just one record when it calls this. A
  // label or a replaced record that was not returned makes the count nonzero.
  void release(ExtSpecRecord* record) {
    specFreeExtSpec(record);
    EXPECT_EQ(tracking_->live(), 0);
  }
};

TEST_F(ExtSpecTest, ARootOnlyDocumentHoldsTheStartingValues) {
  ExtSpecRecord* record = readValid("<EXTSpec/>");
  ASSERT_NE(record, nullptr);
  const SpecHeader& header = record->header;
  EXPECT_EQ(header.pool, tracking_->pool());
  EXPECT_EQ(header.kind, kSpecKindExt);
  EXPECT_EQ(header.label, nullptr);
  EXPECT_EQ(header.encoding, kUtf16);
  EXPECT_EQ(header.symbolCount, 0);
  EXPECT_EQ(header.sourceLength, 0);
  // The header points into its own record. A bytewise copy of the record would therefore still
  // point at the body of the original.
  EXPECT_EQ(header.body, &record->body);

  const ExtSpecBody& body = record->body;
  EXPECT_EQ(body.format, 1);
  EXPECT_EQ(body.method, kExtSpecMethodPerfectAuto);
  EXPECT_EQ(body.numLagPct, 0.25);
  EXPECT_TRUE(std::all_of(std::begin(body.reserved), std::end(body.reserved),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(body.transform, kSpecTransformNone);
  EXPECT_EQ(body.transformParameter, 0.0);
  EXPECT_EQ(body.backTransform, kSpecBackMean);
  EXPECT_EQ(body.fixedOne, 1);
  EXPECT_EQ(body.numParameters, 0);
  // Missing values are compared by bit pattern. Comparing doubles with == could not do this, since
  // a NaN is unequal even to itself.
  EXPECT_EQ(bitsOf(body.sigma), kMissingBits);
  EXPECT_EQ(body.noEstimate, 0);
  EXPECT_EQ(body.weight, 0.9);
  EXPECT_EQ(bitsOf(body.bias), kMissingBits);
  for (const SpecFixedName* role :
       {&body.predict, &body.error, &body.stdName, &body.upper, &body.lower})
    EXPECT_EQ(role->length, 0);
  release(record);
}

TEST_F(ExtSpecTest, EveryAttributeReachesItsField) {
  // The source has 40 units and keeps its first 32; numParameters 2.7 truncates to 2.
  constexpr std::string_view kSpec = R"(<EXTSpec version="1" label="Vendor forecast">
      <EXTSpecTable numParameters="2.7" noEstimate="1" sigma="1.5" bias="-0.25" weight="0.5"
                    numLagPct="0.1" method="NONE" Method="WHITENOISE"/>
      <Transformation transform="boxcox" parameter="0.5" option="median"/>
      <RoleMap predict="P" lower="L"/>
      <ExtendedDescription source="0123456789abcdefghijABCDEFGHIJ0123456789" type="x"/>
    </EXTSpec>)";
  ExtSpecRecord* record = readValid(kSpec);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(labelOf(*record), "Vendor forecast");
  const ExtSpecBody& body = record->body;
  EXPECT_EQ(body.numParameters, 2);
  EXPECT_EQ(body.noEstimate, 1);
  EXPECT_EQ(body.sigma, 1.5);
  EXPECT_EQ(body.bias, -0.25);
  EXPECT_EQ(body.weight, 0.5);
  // 0.1 has no exact binary form, so this passes when the reader rounds to the same double as the
  // compiler's literal. Values such as 1.5, -0.25 and 0.5 are exact.
  EXPECT_EQ(body.numLagPct, 0.1);
  // XML names are case-sensitive, so method and Method are two attributes and the element is still
  // well-formed. Method comes last, yet its WHITENOISE does not replace NONE.
  EXPECT_EQ(body.method, kExtSpecMethodNone);
  EXPECT_EQ(body.transform, kSpecTransformBoxCox);
  EXPECT_EQ(body.transformParameter, 0.5);
  EXPECT_EQ(body.backTransform, kSpecBackMedian);
  EXPECT_EQ(text(body.predict), "P");
  EXPECT_EQ(text(body.lower), "L");
  EXPECT_EQ(body.error.length, 0);
  EXPECT_EQ(body.stdName.length, 0);
  EXPECT_EQ(body.upper.length, 0);
  // The digits, lower-case and upper-case runs make 30 units, so the cut at 32 keeps the first two
  // of the closing ten digits, "01".
  EXPECT_EQ(record->header.sourceLength, 32);
  EXPECT_EQ(host::toUtf8(std::u16string_view(record->header.source, 32)),
            "0123456789abcdefghijABCDEFGHIJ01");
  release(record);
}

TEST_F(ExtSpecTest, ExactNamesAndNumbers) {
  struct Case {
    const char* table;  // attributes of an EXTSpecTable element
    int32_t method;
    int32_t numParameters;
  };
  // Each row sets one of the two fields and expects the other at its starting value, so an
  // attribute that reaches the wrong field is caught too.
  const Case cases[] = {
      {R"(method="UNKNOWN")", kExtSpecMethodUnknown, 0},
      {R"(method="NONE")", kExtSpecMethodNone, 0},
      {R"(method="AUTOCORRELATED")", kExtSpecMethodAutocorrelated, 0},
      {R"(numParameters="-2.7")", kExtSpecMethodPerfectAuto, -2},  // toward zero
      {R"(numParameters="abc")", kExtSpecMethodPerfectAuto, 0},    // unchanged
      {R"(numParameters="1e20")", kExtSpecMethodPerfectAuto, 0},   // beyond int32: unchanged
      {R"(numparameters="5")", kExtSpecMethodPerfectAuto, 0},      // attribute names are exact
  };
  for (const Case& c : cases) {
    // The attributes are pasted in unescaped, so a new row must be well-formed XML by itself. The
    // string is named because readValid takes a view of it.
    const std::string xml = std::string("<EXTSpec><EXTSpecTable ") + c.table + "/></EXTSpec>";
    SCOPED_TRACE(xml);
    ExtSpecRecord* record = readValid(xml);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->body.method, c.method);
    EXPECT_EQ(record->body.numParameters, c.numParameters);
    // Freeing inside the loop brings the pool back to zero before the next case, which the live
    // check in release depends on.
    release(record);
  }

  // An unreadable number is a missing value; element names are exact.
  ExtSpecRecord* record =
      readValid(R"(<EXTSpec><EXTSpecTable weight="heavy"/><extspectable sigma="2"/></EXTSpec>)");
  ASSERT_NE(record, nullptr);
  // The weight starts at 0.9, so a missing value here proves that the unreadable "heavy" was
  // stored. An unreadable numParameters, in contrast, leaves its field as it was.
  EXPECT_EQ(bitsOf(record->body.weight), kMissingBits);
  // Missing is also the starting value of sigma, so the 2 on the lower-case element was ignored.
  EXPECT_EQ(bitsOf(record->body.sigma), kMissingBits);
  release(record);
}

TEST_F(ExtSpecTest, LabelRuleAndRepeatedRoot) {
  struct Case {
    const char* root;
    const char* label;
  };
  // A label that is not empty wins over systemLabel. An empty one counts as absent, so systemLabel
  // is used, and with neither the pointer stays null.
  const Case cases[] = {
      {R"(<EXTSpec systemLabel="sys"/>)", "sys"},
      {R"(<EXTSpec systemLabel="sys" label="mine"/>)", "mine"},
      {R"(<EXTSpec label="" systemLabel="sys"/>)", "sys"},
      {R"(<EXTSpec label=""/>)", "<none>"},
  };
  for (const Case& c : cases) {
    ExtSpecRecord* record = readValid(c.root);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(labelOf(*record), c.label) << c.root;
    release(record);
  }

  // A second root element starts a new record with the starting values; the first goes back.
  ExtSpecRecord* record = readValid(R"(<EXTSpec label="first">
      <EXTSpecTable method="NONE"/><EXTSpec systemLabel="second"/></EXTSpec>)");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(labelOf(*record), "second");
  // NONE was set under the first root, so finding the starting method shows that nothing is
  // carried over. The release that follows also checks that the first record and its label went
  // back.
  EXPECT_EQ(record->body.method, kExtSpecMethodPerfectAuto);
  release(record);
}

TEST_F(ExtSpecTest, ABadDocumentGivesInvalidAndStoresNothing) {
  const std::string cases[] = {
      R"(<Wrapper><EXTSpecTable method="NONE"/><EXTSpec/></Wrapper>)",  // before the root
      R"(<Wrapper><RoleMap predict="P"/><EXTSpec/></Wrapper>)",
      R"(<EXTSPEC/>)",                                                       // no root
      R"(<EXTSpec><RoleMap predict="P"></EXTSpec>)",                         // not well-formed
      "<EXTSpec><RoleMap std=\"" + std::string(33, 'S') + "\"/></EXTSpec>",  // name too long
      "",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    // An address that is neither null nor a record, used just for comparison and never
    // dereferenced. It tells "left untouched" apart from "set to null", which a null start could
    // not do.
    auto* sentinel = reinterpret_cast<ExtSpecRecord*>(&tracking_);
    ExtSpecRecord* record = sentinel;
    EXPECT_EQ(read(xml, record), kInvalid);
    EXPECT_EQ(record, sentinel);
    EXPECT_EQ(tracking_->live(), 0);
  }
  EXPECT_EQ(specInitExtSpec(nullptr), kExtSpecNoBody);
}

TEST_F(ExtSpecTest, RunningOutOfMemoryFailsCleanly) {
  constexpr std::string_view kSpec = R"(<EXTSpec label="L"><RoleMap predict="P"/></EXTSpec>)";
  ExtSpecRecord* record = readValid(kSpec);
  const int64_t needed = tracking_->allocations();
  EXPECT_EQ(needed, 2);  // the record and its label
  release(record);
  // With refused at 0 the record itself is refused. With refused at 1 the record is granted and
  // its label refused, so the reader has to give back a half-built record.
  for (int64_t refused = 0; refused < needed; ++refused) {
    tracking_->failFrom(refused + 1);
    // After release the pointer is stale. Resetting it gives the null check below a known start.
    record = nullptr;
    EXPECT_EQ(read(kSpec, record), kInvalid);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(tracking_->live(), 0);
  }
}

}  // namespace
