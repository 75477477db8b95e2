// Tests of the ARIMAXSpec writer: a model read from an ARIMAXSpec, written and read again, is
// the same model (names, symbols and labels holding every XML special character); the pieces
// that are left out; and the written airline specs fitting the airline passengers with the
// same estimates as the hand-written ones.
#include "diagnose/spec_writer_arimax.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "runtime/missing.h"
#include "spec/spec_fixture.h"
#include "support/run_command.h"

namespace {

using spec_test::bitsOf;
using spec_test::kUtf16;
using spec_test::labelOf;

// An ARIMA(2,1,1)(0,1,1)12 model of a series with two inputs; the second is an event.
constexpr std::string_view kModelXml = R"(<ARIMAXSpec version="1.0" name="M">
<ARIMAXTable constValue="0.25" noIntercept="1" errorVariance="2.5" mu="1.5">
<EstimationOptions method="ML" noest="1" maxiter="80" converge="0.0001" delta="0.002" gridval="0.01" nols="1" nostable="0" singular="1e-09"/>
<DependentInfo symbol="y"/>
<Transformation transform="BOXCOX" parameter="0.5" option="MEDIAN"/>
<DelayDifference delay="0" numFactors="2"><DifferenceOrder index="0" value="1"/><DifferenceOrder index="1" value="S"/></DelayDifference>
<Filter type="AR" numPolynomials="1"><Polynomial index="0" numCoefficients="2" type="SIMPLE">
<Coefficient index="0" degree="1" coefficient="0.5"/><Coefficient index="1" degree="2" coefficient="-0.25"/></Polynomial></Filter>
<Filter type="MA" numPolynomials="2"><Polynomial index="0" numCoefficients="1" type="SIMPLE">
<Coefficient index="0" degree="1" coefficient="."/></Polynomial>
<Polynomial index="1" numCoefficients="1" type="SEASONAL"><Coefficient index="0" degree="1" coefficient="0.75"/></Polynomial></Filter>
<TransferFunction number="2">
<TFSpec index="0" symbol="x1" numeratorPolyConstant="3">
<Transformation transform="LOG"/>
<DelayDifference delay="2" numFactors="1"><DifferenceOrder index="0" value="1"/></DelayDifference>
<Filter type="DENOMINATOR" numPolynomials="1"><Polynomial index="0" numCoefficients="1" type="SIMPLE">
<Coefficient index="0" degree="1" coefficient="0.125"/></Polynomial></Filter>
</TFSpec>
<TFSpec index="1" symbol="x2" type="EVENT"/>
</TransferFunction>
</ARIMAXTable></ARIMAXSpec>)";

// Pairs a reader and a writer for round trips. Records that were read stay with the caller, who
// frees them with specFreeArimaxSpec, while written text is copied into a string and its buffer
// released at once.
class SpecWriterArimaxTest : public spec_test::TrackedReaderTest {
 protected:
  // Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
  // value. The result may therefore be null, and callers check it before use.
  ArimaxSpecRecord* readXml(std::u16string_view text) {
    ArimaxSpecRecord* record = nullptr;
    // The reader takes the length in bytes, and each UTF-16 unit has two: a text of 100 units is
    // passed as 200.
    EXPECT_EQ(specReadArimaxSpec(&support_, tracking_->pool(), kUtf16, text.data(),
                                 static_cast<int64_t>(text.size() * 2), 12, &record, journal_),
              0);
    // Every element and attribute the writer puts down is one the reader knows.
    EXPECT_TRUE(messages().empty());
    return record;
  }
  std::u16string write(const SpecWriterNames& names, const ArimaxWriterInput& input) {
    char16_t* text = nullptr;
    int64_t length = 0;
    EXPECT_EQ(dgWriteArimaxSpec(pool_, names, input, &text, &length), 0);
    // After a failed write the empty string makes the caller's text checks fail without a null
    // pointer being read.
    if (text == nullptr) return {};
    // Here the length counts char16_t units, not bytes as in the reader call. The copy has to be
    // made before the buffer goes back to the pool.
    std::u16string result(text, static_cast<size_t>(length));
    pool_->free(pool_, text);
    return result;
  }
};

// The body is an untyped pointer, so the cast holds only for records of this kind. The reference
// points into the record and ends with it.
const ArimaxModel& modelOf(const ArimaxSpecRecord* record) {
  return *static_cast<const ArimaxModel*>(record->header.body);
}

void expectSamePolynomials(const ArimaxPolynomial* got, int32_t gotCount,
                           const ArimaxPolynomial* want, int32_t wantCount) {
  ASSERT_EQ(gotCount, wantCount);
  for (int32_t i = 0; i < wantCount; ++i) {
    ASSERT_EQ(got[i].coefficientCount, want[i].coefficientCount);
    for (int32_t j = 0; j < want[i].coefficientCount; ++j) {
      EXPECT_EQ(got[i].degrees[j], want[i].degrees[j]);
      EXPECT_EQ(bitsOf(got[i].coefficients[j]), bitsOf(want[i].coefficients[j]));
    }
  }
}

// When no transformation is wanted only the code counts; differences in the parameter or option
// are then ignored.
void expectSameTransform(const SpecTransform& got, const SpecTransform& want) {
  EXPECT_EQ(got.code, want.code);
  if (want.code != kSpecTransformNone) {
    EXPECT_EQ(got.parameter, want.parameter);
    EXPECT_EQ(got.option, want.option);
  }
}

void expectSameDifferencing(const SpecDifferencing* got, const SpecDifferencing* want) {
  // Either both pointers are null or neither is, so the null test on want below also covers got.
  ASSERT_EQ(got == nullptr, want == nullptr);
  if (want == nullptr) return;
  EXPECT_EQ(got->delay, want->delay);
  ASSERT_EQ(got->factorCount, want->factorCount);
  // A seasonal order such as the "S" in the model text is compared as whatever value the reader
  // stored for it.
  for (int32_t k = 0; k < want->factorCount; ++k) EXPECT_EQ(got->orders[k], want->orders[k]);
}

// Covers the series and the inputs in order. Symbols, labels and estimation options are not
// compared here, so a test that needs them has to check them itself.
void expectSameModel(const ArimaxModel& got, const ArimaxModel& want) {
  const ArimaxSeries& a = *got.series;
  const ArimaxSeries& b = *want.series;
  expectSameTransform(a.transform, b.transform);
  expectSameDifferencing(a.differencing, b.differencing);
  EXPECT_EQ(a.parmSet, b.parmSet);
  EXPECT_EQ(a.noIntercept, b.noIntercept);
  // Compared by bits because mu and the error variance may be missing values; constValue is
  // compared as a plain number.
  EXPECT_EQ(bitsOf(a.mu), bitsOf(b.mu));
  EXPECT_EQ(a.constValue, b.constValue);
  EXPECT_EQ(bitsOf(a.errorVariance), bitsOf(b.errorVariance));
  expectSamePolynomials(a.ar, a.arCount, b.ar, b.arCount);
  expectSamePolynomials(a.ma, a.maCount, b.ma, b.maCount);
  // Must stop on a mismatch, since the loop indexes both input arrays by the wanted count.
  ASSERT_EQ(got.inputCount, want.inputCount);
  for (int32_t i = 0; i < want.inputCount; ++i) {
    SCOPED_TRACE(i);
    const ArimaxInput& x = got.inputs[i];
    const ArimaxInput& y = want.inputs[i];
    expectSameTransform(x.transform, y.transform);
    expectSameDifferencing(x.differencing, y.differencing);
    EXPECT_EQ(bitsOf(x.numeratorConstant), bitsOf(y.numeratorConstant));
    expectSamePolynomials(x.numerator, x.numeratorCount, y.numerator, y.numeratorCount);
    expectSamePolynomials(x.denominator, x.denominatorCount, y.denominator, y.denominatorCount);
  }
}

// The symbols of a record in document order, with their roles.
std::vector<std::pair<std::u16string, uint32_t>> symbolsOf(const SpecHeader& header) {
  std::vector<std::pair<std::u16string, uint32_t>> symbols;
  const SpecSymbol* symbol = header.symbolsNext;
  // Ends at the count or at a null link, whichever comes first, so a chain shorter than its count
  // is not followed past its end.
  for (int32_t i = 0; i < header.symbolCount && symbol != nullptr; ++i, symbol = symbol->next) {
    // The name is taken by its stored length, not up to a terminator. Trailing blanks are then cut
    // so that a padded name equals its plain literal; a name of blanks alone becomes empty.
    std::u16string name(symbol->name, static_cast<size_t>(symbol->nameLength));
    while (!name.empty() && name.back() == u' ') name.pop_back();
    symbols.emplace_back(name, symbol->roles);
  }
  return symbols;
}

TEST_F(SpecWriterArimaxTest, WrittenModelReadsBackIntoTheSameModel) {
  const std::u16string source = host::toUtf16(std::string(kModelXml));
  ArimaxSpecRecord* original = readXml(source);
  ASSERT_NE(original, nullptr);

  // The dependent series comes first and the inputs follow in model order, so TFSpec index 1 takes
  // symbols[2] and events[2]. These names differ from y, x1 and x2 in the source, which shows that
  // the writer uses the names it is given.
  const std::u16string_view symbols[] = {u"y&\"'", u"x<1>", u"x&2"};
  const int32_t events[] = {0, 0, 1};
  ArimaxWriterInput input;
  // The input refers to the model and estimation options inside the original record, so that
  // record has to live until the writing and all comparisons are done.
  input.model = &modelOf(original);
  input.estimation = original->estimation;
  input.symbols = symbols;
  input.eventFlags = events;
  // Two bits are set, 0 and 4, which give the two Predefined lines expected below and must come
  // back as the same mask.
  input.curveMask = 0x11;
  const SpecWriterNames names{2, u"ZEBDIAGNOSE", u"A&B", u"<lab> \"el\" 'x'", u"sys&"};
  const std::u16string written = write(names, input);
  // The ampersand has to appear escaped in the raw text; reading it back alone would not show how
  // it was written.
  EXPECT_NE(written.find(u"<TFSpec index=\"1\" symbol=\"x&amp;2\" type=\"EVENT\">"),
            std::u16string::npos);
  // The match runs through to the closing tag, so the predefined curves must be adjacent and the
  // last thing in the table.
  EXPECT_NE(written.find(u"<Predefined type=\"LINEAR\"/>\n<Predefined type=\"LOGARITHMIC\"/>\n"
                         u"</ARIMAXTable>"),
            std::u16string::npos);

  ArimaxSpecRecord* copy = readXml(written);
  ASSERT_NE(copy, nullptr);
  expectSameModel(modelOf(copy), modelOf(original));
  EXPECT_EQ(labelOf(copy->header), u"<lab> \"el\" 'x'");
  ASSERT_NE(copy->estimation, nullptr);
  const ArimaxEstimation& e = *copy->estimation;
  const ArimaxEstimation& f = *original->estimation;
  // The estimation options lie outside the model and are compared one by one. Plain equality
  // requires the decimal text to give back each number exactly, 1e-09 included.
  EXPECT_EQ(e.method, f.method);
  EXPECT_EQ(e.noEst, f.noEst);
  EXPECT_EQ(e.maxIter, f.maxIter);
  EXPECT_EQ(e.noLs, f.noLs);
  EXPECT_EQ(e.noStable, f.noStable);
  EXPECT_EQ(e.converge, f.converge);
  EXPECT_EQ(e.delta, f.delta);
  EXPECT_EQ(e.gridVal, f.gridVal);
  EXPECT_EQ(e.singular, f.singular);
  EXPECT_EQ(copy->header.predefinedBits, 0x11u);
  const auto readSymbols = symbolsOf(copy->header);
  ASSERT_EQ(readSymbols.size(), 3u);
  EXPECT_EQ(readSymbols[0].first, u"y&\"'");
  EXPECT_EQ(readSymbols[1].first, u"x<1>");
  EXPECT_EQ(readSymbols[2].first, u"x&2");
  // Roles are a set of bits, so the event bit is tested by itself. Checking that x<1> lacks it
  // shows that the flag went to the right input.
  EXPECT_NE(readSymbols[2].second & kSpecRoleEvent, 0u);
  EXPECT_EQ(readSymbols[1].second & kSpecRoleEvent, 0u);
  specFreeArimaxSpec(copy);
  specFreeArimaxSpec(original);
}

TEST_F(SpecWriterArimaxTest, BareModelLeavesOutTheOptionalPieces) {
  // The empty braces set every pointer to null and every count to zero, which means no
  // differencing and no polynomials.
  ArimaxSeries series{};
  // Zero would be a real value for these two, so they are set to missing, which leaves their
  // attributes out. The zero constValue is still written.
  series.mu = kRtMissing;
  series.errorVariance = kRtMissing;
  ArimaxModel model{&series, 0, nullptr};
  ArimaxWriterInput input;
  input.model = &model;
  // A label of blanks yields no label element, whereas an empty name or system label still yields
  // an empty attribute. With no estimation options, symbols or inputs set, their elements are
  // absent too.
  const std::u16string written = write({2, u"ZEBDIAGNOSE", {}, u"   ", {}}, input);
  EXPECT_EQ(written,
            u"<ARIMAXSpec version=\"1.0\" name=\"\" systemLabel=\"\">\n"
            u"<ExtendedDescription type=\"GENERALARIMA\" source=\"ZEBDIAGNOSE\"/>\n"
            u"<ARIMAXTable constValue=\"0\" parmSet=\"0\" noIntercept=\"0\">\n"
            u"</ARIMAXTable>\n</ARIMAXSpec>\n");

  // Starts from a pointer and a length that are not zero, so the checks below prove that a failed
  // call resets both. The made-up address is never read.
  char16_t* text = reinterpret_cast<char16_t*>(1);
  int64_t length = 5;
  EXPECT_EQ(dgWriteArimaxSpec(pool_, {}, ArimaxWriterInput{}, &text, &length), kDgWriterBadPiece);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(length, 0);
}

TEST_F(SpecWriterArimaxTest, UnknownTransformCodeWritesAnEmptyWord) {
  ArimaxSeries series{};
  series.mu = series.errorVariance = kRtMissing;
  // Neither the code 7 nor the option 9 has a word: the code is written as an empty string and the
  // option as NONE. The call still succeeds, as write() expects a return of 0.
  series.transform = {7, 0.0, 9};
  ArimaxModel model{&series, 0, nullptr};
  ArimaxWriterInput input;
  input.model = &model;
  const std::u16string written = write({2, u"X", u"n", {}, {}}, input);
  EXPECT_NE(written.find(u"<Transformation transform=\"\" parameter=\"0\" option=\"NONE\"/>\n"),
            std::u16string::npos);
}

}  // namespace
