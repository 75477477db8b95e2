// What the specification readers refuse and what they skip: a keyword value outside its list
// fails the read with one error that names the document, the element, the attribute, the value
// and the accepted keywords; an element or attribute the reader does not know is skipped with a
// warning that names it. Every shipped example specification reads without either.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "spec/arimax_spec.h"
#include "spec/esm_spec.h"
#include "spec/ext_spec.h"
#include "spec/idm_spec.h"
#include "spec/model_selection.h"
#include "spec/ucm_spec.h"
#include "spec_fixture.h"

namespace {

using spec_test::kInvalid;
using spec_test::kUtf16;

// These are compared with the level field of a kept journal message: a refused keyword must arrive
// at 4, a skipped name at 3.
constexpr int64_t kError = 4;
constexpr int64_t kWarning = 3;

// Builds on the tracking fixture, whose TearDown expects no live blocks. The read helper must
// therefore give back what a reader allocated before it returns, on the failing reads as well as
// the good ones.
class ReaderReportsTest : public spec_test::TrackedReaderTest {
 protected:
  // Reads a document with the reader of its kind (a selection list when it is none of the
  // specifications) and gives the record back at once; the read's status.
  int32_t read(const std::string& xml) {
    // The readers get a bare pointer into this copy, so it has to stay alive until the read
    // returns. The length counts bytes, not characters: a document of 10 UTF-16 units is passed as
    // 20.
    const Document doc = document(xml);
    // Taking the tracking pool rather than pool_ is what makes a leaked block visible at TearDown.
    HostPool* pool = tracking_->pool();
    const void* text = doc.text.data();
    const int64_t bytes = doc.bytes();
    // The kind decides both the record type and the free function, and the two must stay paired in
    // each branch below.
    const int32_t kind = specDetectDocument(&support_, kUtf16, text, bytes);
    if (kind == kSpecKindEsm) {
      EsmSpecRecord* record = nullptr;
      // The free call below runs whatever the status is. After a failed read it gets what the
      // reader left in record, which is still null if the reader wrote nothing there.
      const int32_t status =
          specReadEsmSpec(&support_, pool, kUtf16, text, bytes, &record, journal_);
      specFreeEsmSpec(record);
      return status;
    }
    if (kind == kSpecKindIdm) {
      IdmSpecRecord* record = nullptr;
      const int32_t status =
          specReadIdmSpec(&support_, pool, kUtf16, text, bytes, &record, journal_);
      specFreeIdmSpec(record);
      return status;
    }
    if (kind == kSpecKindArimax) {
      ArimaxSpecRecord* record = nullptr;
      // This reader takes one number more than the others, the 12 before the record pointer, so it
      // does not fit ReaderOf in the fixture and cannot go through readWith.
      const int32_t status =
          specReadArimaxSpec(&support_, pool, kUtf16, text, bytes, 12, &record, journal_);
      specFreeArimaxSpec(record);
      return status;
    }
    if (kind == kSpecKindUcm) {
      UcmSpecRecord* record = nullptr;
      const int32_t status =
          specReadUcmSpec(&support_, pool, kUtf16, text, bytes, &record, journal_);
      specFreeUcmSpec(record);
      return status;
    }
    if (kind == kSpecKindExt) {
      ExtSpecRecord* record = nullptr;
      const int32_t status =
          specReadExtSpec(&support_, pool, kUtf16, text, bytes, &record, journal_);
      specFreeExtSpec(record);
      return status;
    }
    // Any kind other than the five above ends up here, so a root that detection does not place
    // among them is also read as a list. The list itself lives on the stack and starts zeroed;
    // only what it points to can come from the pool.
    ModelSelection list{};
    const int32_t status =
        specReadSelectionList(&support_, pool, kUtf16, text, bytes, &list, journal_);
    // Unlike the records above, a list is freed only after a good read. A failed list read must
    // leave no blocks of its own behind, or the live count at TearDown fails the test.
    if (status == 0) specFreeSelectionList(&list);
    return status;
  }
};

// Journal texts are UTF-16, while the expected parts and the failure output are narrow strings.
std::string utf8(const std::u16string& text) { return host::toUtf8(text); }

// The match is case-sensitive, which matters here because several cases differ from a valid name
// by case alone.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The typing slips of a user: each is refused by name instead of leaving a default in force.
TEST_F(ReaderReportsTest, AValueOutsideItsKeywordListFailsTheReadAndNamesIt) {
  // The expected message is put together from these fields, so value must repeat the attribute's
  // text exactly, trailing blanks included. Attribute comes before element, the reverse of their
  // order in the XML.
  struct Case {
    std::string xml;
    std::string attribute, element, value;
    std::string accepted;  // one keyword the message offers instead
  };
  // The loop demands exactly one message per row, so a document added here may hold only one thing
  // that a reader reports. A second misspelling would change the count and fail the row.
  const Case cases[] = {
      // Would fit multiplicative Winters, the default BEST model's first candidate.
      {R"(<ESMSpec><ESMSpecTable modelCode="SIMPEL"/></ESMSpec>)", "modelCode", "ESMSpecTable",
       "SIMPEL", "SIMPLE"},
      {R"(<ESMSpec><ESMSpecTable modelCode="winters"/></ESMSpec>)", "modelCode", "ESMSpecTable",
       "winters", "WINTERS"},
      {R"(<ESMSpec><ESMSpecTable selectionCode="MAPE  "/></ESMSpec>)", "selectionCode",
       "ESMSpecTable", "MAPE  ", "MAPE"},
      {R"(<ESMSpec><ESMSpecTable selectionCode="aic"/></ESMSpec>)", "selectionCode", "ESMSpecTable",
       "aic", "AICC"},
      {R"(<ESMSpec><ESMParameter component="trend"/></ESMSpec>)", "component", "ESMParameter",
       "trend", "TREND"},
      {R"(<ESMSpec><ESMForecastBounds code="SOME"/></ESMSpec>)", "code", "ESMForecastBounds",
       "SOME", "PREDICT"},
      {R"(<ESMSpec><ESMTransform code="LOGS"/></ESMSpec>)", "code", "ESMTransform", "LOGS", "LOG"},
      {R"(<ESMSpec><ESMTransform code=""/></ESMSpec>)", "code", "ESMTransform", "", "BOXCOX"},
      {R"(<ESMSpec><ESMTransform option="MEDAIN"/></ESMSpec>)", "option", "ESMTransform", "MEDAIN",
       "MEDIAN"},
      // Would fit without the log.
      {R"(<ARIMAXSpec><DependentInfo symbol="Y"/><Transformation transform="LGO"/></ARIMAXSpec>)",
       "transform", "Transformation", "LGO", "LOG"},
      // Would estimate by conditional least squares.
      {R"(<ARIMAXSpec><ARIMAXTable estMethod="MLE"/><DependentInfo symbol="Y"/></ARIMAXSpec>)",
       "estMethod", "ARIMAXTable", "MLE", "ML"},
      {R"(<ARIMAXSpec><ARIMAXTable estMethod="ml"/><DependentInfo symbol="Y"/></ARIMAXSpec>)",
       "estMethod", "ARIMAXTable", "ml", "ULS"},
      {R"(<ARIMAXSpec><EstimationOptions method="MLE"/></ARIMAXSpec>)", "method",
       "EstimationOptions", "MLE", "CLS"},
      {R"(<ARIMAXSpec><Filter type="MAA" numPolynomials="1"/></ARIMAXSpec>)", "type", "Filter",
       "MAA", "MA"},
      {R"(<ARIMAXSpec><Filter type="AR" numPolynomials="1"/>)"
       R"(<Polynomial index="0" type="SEASONL"/></ARIMAXSpec>)",
       "type", "Polynomial", "SEASONL", "SEASONAL"},
      {R"(<ARIMAXSpec><DelayDifference numFactors="1"/>)"
       R"(<DifferenceOrder index="0" value="1" type="seasonal"/></ARIMAXSpec>)",
       "type", "DifferenceOrder", "seasonal", "SEASONAL"},
      {R"(<ARIMAXSpec><Predefined type="seasonal"/></ARIMAXSpec>)", "type", "Predefined",
       "seasonal", "SEASONAL"},
      {R"(<ARIMAXSpec><Transformation option="MEDAIN"/></ARIMAXSpec>)", "option", "Transformation",
       "MEDAIN", "MEDIAN"},
      {R"(<UCMSpec><Dependent symbol="Y"/><Transformation transform="LGO"/></UCMSpec>)",
       "transform", "Transformation", "LGO", "LOG"},
      {R"(<UCMSpec><Season length="12" type="dummy"/></UCMSpec>)", "type", "Season", "dummy",
       "DUMMY"},
      {R"(<UCMSpec><BlockSeason length="7" type="TRIGO"/></UCMSpec>)", "type", "BlockSeason",
       "TRIGO", "TRIG"},
      {R"(<UCMSpec><Predefined type="linear"/></UCMSpec>)", "type", "Predefined", "linear",
       "LINEAR"},
      {R"(<IDMSpec><IDMSpecTable modelCode="croston"/></IDMSpec>)", "modelCode", "IDMSpecTable",
       "croston", "CROSTON"},
      {R"(<IDMSpec><IDMSpecTable selectionCode="MAPEE"/></IDMSpec>)", "selectionCode",
       "IDMSpecTable", "MAPEE", "MAPE"},
      {R"(<IDMSpec><ESMDiscretization code="ceil"/></IDMSpec>)", "code", "ESMDiscretization",
       "ceil", "CEIL"},
      // Inside a component the smoothing document's own rules hold.
      {R"(<IDMSpec><ESMSpec><ESMSpecTable component="SIZE" modelCode="SIMPEL"/></ESMSpec>)"
       R"(</IDMSpec>)",
       "modelCode", "ESMSpecTable", "SIMPEL", "BESTN"},
      // A smoothing model that a component may not have.
      {R"(<IDMSpec><ESMSpec><ESMSpecTable component="SIZE" modelCode="WINTERS"/></ESMSpec>)"
       R"(</IDMSpec>)",
       "modelCode", "ESMSpecTable", "WINTERS", "DAMPTREND"},
      {R"(<EXTSpec><EXTSpecTable method="none"/></EXTSpec>)", "method", "EXTSpecTable", "none",
       "NONE"},
      {R"(<EXTSpec><Transformation transform="LGO"/></EXTSpec>)", "transform", "Transformation",
       "LGO", "LOG"},
      // Selection lists: a criterion, a weight method or a test switch spelt otherwise.
      {R"(<ModelSelection><Criterion name="mape"/></ModelSelection>)", "name", "Criterion", "mape",
       "MAPE"},
      {R"(<ModelSelection><LogTest filterModels="yes"/></ModelSelection>)", "filterModels",
       "LogTest", "yes", "YES"},
      {R"(<ModelSelection><DifferenceEvents action="no"/></ModelSelection>)", "action",
       "DifferenceEvents", "no", "NO"},
      {R"(<ModelCombination><WeightMethod name="median"/></ModelCombination>)", "name",
       "WeightMethod", "median", "RANKWGT"},
      {R"(<ModelCombination><EncompassTest name="hln"/></ModelCombination>)", "name",
       "EncompassTest", "hln", "HLN"},
      {R"(<ModelCombination><MissingMode name="none"/></ModelCombination>)", "name", "MissingMode",
       "none", "DEFAULT"},
      {R"(<ModelCombination><WeightMethod name="LAD"/><LADOpts errType="MAPE"/>)"
       R"(</ModelCombination>)",
       "errType", "LADOpts", "MAPE", "APE"},
  };
  // The rows share one journal and one pool. Taking the messages after each read empties the
  // journal, so a row does not see the reports of the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(read(c.xml), kInvalid);
    const std::vector<host::JournalMessage> kept = messages();
    // An assertion rather than an expectation, because kept[0] is read next. When it fails, the
    // whole test ends and the remaining rows are not tried.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].level, kError);
    // The cast compares the status as 32 unsigned bits, so a code with its top bit set would match
    // even if the field is signed.
    EXPECT_EQ(static_cast<uint32_t>(kept[0].status), kSpecMessageBadKeyword);
    const std::string text = utf8(kept[0].text);
    // Takes the root name from the text between the opening bracket and the first blank, slash or
    // closing bracket. In "<ESMSpec><..." that bracket is at index 8, so 7 characters from index 1
    // give ESMSpec. A row must therefore start directly with its root element, without an XML
    // declaration. For a smoothing document nested in IDMSpec, the outer root is the one expected.
    const std::string root = c.xml.substr(1, c.xml.find_first_of(" />") - 1);
    EXPECT_TRUE(contains(text, root + ": the " + c.attribute + " attribute of " + c.element +
                                   " is \"" + c.value + "\", which is not one of "))
        << text;
    // The blank before and the comma or full stop after make this a whole-word match: "APE" is not
    // satisfied by "MAPE,", nor "ML" by "MLE,". The refused value cannot match by itself either,
    // since the message puts it in quotes.
    EXPECT_TRUE(contains(text, " " + c.accepted + ",") || contains(text, " " + c.accepted + "."))
        << text;
  }
}

// Unknown names are skipped, as the documents of other versions may carry them, but each one
// is named: a misspelt element or attribute no longer vanishes without a word.
TEST_F(ReaderReportsTest, AnUnknownElementOrAttributeIsSkippedWithAWarningNamingIt) {
  // Here the code varies by row, since an unknown element and an unknown attribute are reported
  // under different codes.
  struct Case {
    std::string xml;
    uint32_t message;
    std::string named;  // what the warning says
  };
  // Apart from the one unknown name, a document here must be readable, because the status has to
  // be 0. The rows with Transformaton and Holdot also show that the attributes of a skipped
  // element add no warnings of their own: the count stays at one.
  const Case cases[] = {
      // Would fit an irregular-only model without a word.
      {R"(<UCMSpec><Irregular/><Levle/></UCMSpec>)", kSpecMessageUnknownElement,
       "UCMSpec: the element Levle is not"},
      {R"(<UCMSpec><Level initialVarianc="2"/></UCMSpec>)", kSpecMessageUnknownAttribute,
       "UCMSpec: initialVarianc is not an attribute of Level"},
      {R"(<ESMSpec><ESMSpecTable modelcode="SIMPLE"/></ESMSpec>)", kSpecMessageUnknownAttribute,
       "ESMSpec: modelcode is not an attribute of ESMSpecTable"},
      {R"(<ESMSpec><ESMParamater component="TREND"/></ESMSpec>)", kSpecMessageUnknownElement,
       "ESMSpec: the element ESMParamater is not"},
      {R"(<ARIMAXSpec><ARIMAXTable estmethod="ML"/><DependentInfo symbol="Y"/></ARIMAXSpec>)",
       kSpecMessageUnknownAttribute, "ARIMAXSpec: estmethod is not an attribute of ARIMAXTable"},
      {R"(<ARIMAXSpec><DependentInfo symbol="Y"/><Transformaton transform="LOG"/></ARIMAXSpec>)",
       kSpecMessageUnknownElement, "ARIMAXSpec: the element Transformaton is not"},
      {R"(<IDMSpec><IDMSpecTable modelcode="ADEM"/></IDMSpec>)", kSpecMessageUnknownAttribute,
       "IDMSpec: modelcode is not an attribute of IDMSpecTable"},
      {R"(<IDMSpec><ESMSpec><ESMSpecTable component="SIZE" modelCode="SIMPLE" lable="x"/>)"
       R"(</ESMSpec></IDMSpec>)",
       kSpecMessageUnknownAttribute, "IDMSpec: lable is not an attribute of ESMSpecTable"},
      {R"(<EXTSpec><RoleMap predikt="P"/></EXTSpec>)", kSpecMessageUnknownAttribute,
       "EXTSpec: predikt is not an attribute of RoleMap"},
      {R"(<ModelSelection><ModelSpec file="A"/><Holdot absolute="3"/></ModelSelection>)",
       kSpecMessageUnknownElement, "ModelSelection: the element Holdot is not"},
      {R"(<ModelCombination><ModelSpec fle="A"/></ModelCombination>)", kSpecMessageUnknownAttribute,
       "ModelCombination: fle is not an attribute of ModelSpec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(read(c.xml), 0);
    const std::vector<host::JournalMessage> kept = messages();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].level, kWarning);
    EXPECT_EQ(static_cast<uint32_t>(kept[0].status), c.message);
    // Only a part of the message is compared, so the wording after "is not" can change without
    // touching the table.
    EXPECT_TRUE(contains(utf8(kept[0].text), c.named)) << utf8(kept[0].text);
  }
}

// Calls the reader directly, because the read helper frees the record before a test could look
// into it.
TEST_F(ReaderReportsTest, ASkippedElementLeavesTheModelWithoutIt) {
  UcmSpecRecord* record = nullptr;
  const Document doc = document(R"(<UCMSpec><Irregular/><Levle/></UCMSpec>)");
  // Stops the test on a failed read, as the lines below follow pointers inside the record.
  ASSERT_EQ(specReadUcmSpec(&support_, tracking_->pool(), kUtf16, doc.text.data(), doc.bytes(),
                            &record, journal_),
            0);
  // The cast is unchecked and holds only because the record came from the UCM reader. The pointer
  // leads into the record, so it must not be used after the free below.
  const auto* components = static_cast<UcmModel*>(record->header.body)->components;
  // Irregular, which stands before the unknown element, is kept, while Levle is not taken for a
  // Level.
  EXPECT_EQ(components->irregularPresent, 1);
  EXPECT_EQ(components->levelPresent, 0);
  // The two expectations above do not end the test when they fail, so the record is still given
  // back.
  specFreeUcmSpec(record);
}

// Every specification and list the examples ship reads without a refusal or a warning.
TEST_F(ReaderReportsTest, EveryExampleSpecificationReadsWithoutAReport) {
  // Counts the files read, since a loop over an empty folder would otherwise pass without checking
  // anything.
  int documents = 0;
  // TM_EXAMPLES_DIR has to be a string literal, as it is joined to "/specs" at compile time. The
  // iterator does not enter subfolders, and its order is unspecified, which does no harm because
  // each file is checked separately.
  for (const auto& entry : std::filesystem::directory_iterator(TM_EXAMPLES_DIR "/specs")) {
    // The comparison is case-sensitive: a file ending in ".XML" would be passed over and not
    // counted.
    if (entry.path().extension() != ".xml") continue;
    SCOPED_TRACE(entry.path().string());
    // Binary mode keeps the bytes as stored, with no line-end translation on platforms that do it.
    // They are then converted as UTF-8, so an example has to be in that encoding.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    EXPECT_EQ(read(xml), 0);
    // Also empties the journal, so a report is charged to the file named in the trace and not to
    // the next one.
    EXPECT_TRUE(messages().empty());
    ++documents;
  }
  // At least 21 files are needed; removing examples until 20 remain fails the test even if those
  // all read well.
  EXPECT_GT(documents, 20);
}

}  // namespace
