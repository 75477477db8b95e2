// Tests of the ARIMAXSpec reader: one rich document checked field by field, the defaults of a
// minimal document, seasonal scaling of lags, filters that fit no list, attribute values and
// their keywords, repeated elements, rejected documents and refused allocations. Every record
// is freed through specFreeArimaxSpec, and a counting pool shows that every block came back.
#include "spec/arimax_spec.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/missing.h"
#include "spec_fixture.h"

namespace {

using spec_test::kUtf16;
using spec_test::SpecReaderTest;

using spec_test::kInvalid;

// The stored length decides where the name ends, because the name field behind it is padded with
// blanks. For SALES the length is 5 and the 27 units after it are not part of the result.
std::u16string nameOf(const SpecSymbol* symbol) {
  return std::u16string(symbol->name, static_cast<size_t>(symbol->nameLength));
}

// A polynomial keeps two parallel arrays, degrees and coefficients, that share one count. The
// braces hold two pointers, which cannot become int32_t elements, so the vector's range
// constructor runs and copies the entries between them. The result is an independent copy that
// survives the release of the record.
std::vector<int32_t> lagsOf(const ArimaxPolynomial& polynomial) {
  return {polynomial.degrees, polynomial.degrees + polynomial.coefficientCount};
}

// Entry i here belongs to the lag at entry i of lagsOf for the same polynomial, so a test that
// checks both lists also checks the pairing.
std::vector<double> valuesOf(const ArimaxPolynomial& polynomial) {
  return {polynomial.coefficients, polynomial.coefficients + polynomial.coefficientCount};
}

// The pointer is dereferenced without a check, and a series or input that had no DelayDifference
// has a null one. Call this only where the document declares a DelayDifference.
std::vector<int32_t> ordersOf(const SpecDifferencing* differencing) {
  return {differencing->orders, differencing->orders + differencing->factorCount};
}

// Tests read a document with read or readValid, look into the record, and hand it to release
// before they read the next one. The counting pool from the base class is shared by all reads of a
// test, so a record still held would spoil the later checks for zero live blocks.
class ArimaxSpecTest : public spec_test::TrackedReaderTest {
 protected:
  // Reads a document from the counting pool; the record is cleared first by the reader.
  int32_t read(std::string_view xml, ArimaxSpecRecord** out, int32_t seasonLength = 12) {
    // The converted text lives only until this function returns, while the tests look at the
    // record afterwards. Labels, sources and names in the record therefore have to be copies and
    // must not point into the text.
    const Document text = document(xml);
    *out = reinterpret_cast<ArimaxSpecRecord*>(this);  // the reader must clear it
    // The length is passed in bytes, which for UTF-16 is twice the number of code units.
    return specReadArimaxSpec(&support_, tracking_->pool(), kUtf16, text.text.data(), text.bytes(),
                              seasonLength, out);
  }

  // Reads a document that must be valid; null (and a test failure) otherwise.
  ArimaxSpecRecord* readValid(std::string_view xml, int32_t seasonLength = 12) {
    // A failed status is recorded with EXPECT, which does not stop the test, and the record is
    // returned as it stands. Callers follow with ASSERT_NE before they dereference it.
    ArimaxSpecRecord* record = nullptr;
    EXPECT_EQ(read(xml, &record, seasonLength), 0) << xml;
    return record;
  }

  // Frees the record and checks that every block went back to the pool.
  void release(ArimaxSpecRecord* record) {
    // The free call gets nothing but the record. The zero count after it covers whatever the read
    // took from the pool, including parts that were built and then replaced or dropped, so it
    // holds only if no other record is alive.
    specFreeArimaxSpec(record);
    EXPECT_EQ(tracking_->live(), 0);
  }

  // The header is common to spec records and holds its body without the concrete type. The cast is
  // unchecked and is right only for a record whose kind is kSpecKindArimax, which is what this
  // reader produces.
  static ArimaxModel& modelOf(ArimaxSpecRecord* record) {
    return *static_cast<ArimaxModel*>(record->header.body);
  }
};

// The attributes are given values that differ from the defaults wherever possible, so a field the
// reader skipped would show up. Compare the values with those in MinimalDocumentHasTheDefaults
// when a default changes.
TEST_F(ArimaxSpecTest, RichDocumentReachesEveryField) {
  // Season length 12: seasonal degrees and orders are lags of 12 per unit.
  ArimaxSpecRecord* record = readValid(R"(
<ARIMAXSpec version="1.0" name="M1" systemLabel="SYSTEM" label="ARIMA model of SALES with price, promotion and trend inputs">
  <ExtendedDescription type="x" source="0123456789012345678901234567890123456789"/>
  <ARIMAXTable constValue="1.5" errorVariance="2.25" mu="10" estMethod="ML" parmSet="0"
               noIntercept="1" noEst="1">
    <EstimationOptions nols="1" nostable="1" maxiter="75" converge="0.0001" delta="0.01"
                       gridval="0.05" singular="1e-9"/>
    <DependentInfo symbol="SALES"/>
    <Predefined type="LINEAR"/>
    <Predefined type="SEASONAL"/>
  </ARIMAXTable>
  <Transformation transform="boxcox" parameter="0.5" option="MEDIAN"/>
  <DelayDifference delay="0" numFactors="2"/>
  <DifferenceOrder index="0" value="1"/>
  <DifferenceOrder index="1" value="S"/>
  <TransferFunction number="3">
    <TFSpec index="0" symbol="PRICE" numeratorPolyConstant="0.5">
      <Transformation transform="LOG"/>
      <DelayDifference delay="2" numFactors="1"/>
      <DifferenceOrder index="0" value="1" type="SEASONAL"/>
      <Filter type="NUMERATOR" numPolynomials="1">
        <Polynomial index="0" numCoefficients="2" type="SIMPLE">
          <Coefficient index="0" degree="1" coefficient="0.25"/>
          <Coefficient index="1" degree="2" coefficient="-0.125"/>
        </Polynomial>
      </Filter>
      <Filter type="DENOMINATOR" numPolynomials="1">
        <Polynomial index="0" numCoefficients="1">
          <Coefficient index="0" degree="1" coefficient="0.5"/>
        </Polynomial>
      </Filter>
    </TFSpec>
    <TFSpec index="1" symbol="PROMO" type="EVENT"/>
    <TFSpec index="2" symbol="LINEAR" type="EVENT"/>
  </TransferFunction>
  <Filter type="AR" numPolynomials="2">
    <Polynomial index="0" numCoefficients="1" type="SIMPLE">
      <Coefficient index="0" degree="1" coefficient="0.6"/>
    </Polynomial>
    <Polynomial index="1" numCoefficients="1" type="SEASONAL">
      <Coefficient index="0" degree="1" coefficient="0.3"/>
    </Polynomial>
  </Filter>
  <Filter type="MA" numPolynomials="1">
    <Polynomial index="0" numCoefficients="2">
      <Coefficient index="0" degree="1" coefficient="0.4"/>
      <Coefficient index="1" degree="2" coefficient="0.2"/>
    </Polynomial>
  </Filter>
</ARIMAXSpec>)");
  // ASSERT is needed here, as the lines below go straight through the pointer.
  ASSERT_NE(record, nullptr);

  const SpecHeader& header = record->header;
  EXPECT_EQ(header.pool, tracking_->pool());
  EXPECT_EQ(header.kind, kSpecKindArimax);
  EXPECT_EQ(header.encoding, kUtf16);
  // "label" wins over an earlier "systemLabel" and is kept whole (no length limit).
  EXPECT_EQ(std::u16string_view(header.label, static_cast<size_t>(header.labelLength)),
            u"ARIMA model of SALES with price, promotion and trend inputs");
  // The attribute has 40 characters and the record keeps the first 32: three runs of 0 to 9 and
  // then 01. The label above is longer than that and is not cut.
  EXPECT_EQ(std::u16string_view(header.source, static_cast<size_t>(header.sourceLength)),
            u"01234567890123456789012345678901");
  // Each Predefined element adds its own bit, so the second one must not overwrite the first: 1
  // for LINEAR and 256 for SEASONAL give 257.
  EXPECT_EQ(header.predefinedBits, 1u | 256u);  // LINEAR, SEASONAL
  EXPECT_EQ(record->ownsArrays, 1);
  EXPECT_EQ(record->extra, nullptr);
  EXPECT_EQ(record->extraDifferencing, nullptr);

  // Symbols in document order: the dependent, a plain input, an event, a trend keyword (which
  // never carries the event role).
  EXPECT_EQ(header.symbolCount, 4);
  // The dependent is a symbol but not an input, so four symbols leave three inputs.
  EXPECT_EQ(header.inputCount, 3);
  // The roles are combined bits. The dependent has 1 and each input has 2; PROMO adds 0x10 for its
  // EVENT type, giving 0x12. LINEAR adds 0x40 for the trend keyword, giving 0x42 without 0x10
  // although its TFSpec also says EVENT.
  const std::pair<std::u16string, uint32_t> expectedSymbols[] = {
      {u"SALES", 1u}, {u"PRICE", 2u}, {u"PROMO", 0x12u}, {u"LINEAR", 0x42u}};
  // The list is walked with the record header at each step, since a symbol alone is not enough to
  // find the next one.
  SpecSymbol* symbol = specFirstSymbol(&record->header);
  for (const auto& [name, roles] : expectedSymbols) {
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(nameOf(symbol), name);
    EXPECT_EQ(symbol->roles, roles) << std::string(name.begin(), name.end());
    symbol = specNextSymbol(&record->header, symbol);
  }
  // After the fourth step the walk must return null, which shows that the list ends where
  // symbolCount says.
  EXPECT_EQ(symbol, nullptr);
  SpecSymbol* first = specFirstSymbol(&record->header);
  // SALES fills 5 units and blanks fill the other 27, so the name field is 32 units wide whatever
  // the length of the name.
  EXPECT_EQ(std::u16string_view(first->name + 5, 27), std::u16string(27, u' '));

  // Two elements feed this one block: the method and noEst come from ARIMAXTable, the remaining
  // options from EstimationOptions.
  const ArimaxEstimation& estimation = *record->estimation;
  EXPECT_EQ(estimation.method, kArimaxMethodMl);
  EXPECT_EQ(estimation.noEst, 1);
  EXPECT_EQ(estimation.noLs, 1);
  EXPECT_EQ(estimation.noStable, 1);
  EXPECT_EQ(estimation.maxIter, 75);
  EXPECT_DOUBLE_EQ(estimation.converge, 0.0001);
  EXPECT_DOUBLE_EQ(estimation.delta, 0.01);
  EXPECT_DOUBLE_EQ(estimation.gridVal, 0.05);
  EXPECT_DOUBLE_EQ(estimation.singular, 1e-9);

  const ArimaxModel& model = modelOf(record);
  const ArimaxSeries& series = *model.series;
  EXPECT_EQ(series.transform.code, kSpecTransformBoxCox);  // names are case-blind
  EXPECT_DOUBLE_EQ(series.transform.parameter, 0.5);
  EXPECT_EQ(series.transform.option, kSpecBackMedian);
  ASSERT_NE(series.differencing, nullptr);
  EXPECT_EQ(series.differencing->delay, 0);
  // The value S stands for the season length itself, so it becomes 12 without a SEASONAL type,
  // while the plain 1 stays 1.
  EXPECT_EQ(ordersOf(series.differencing), (std::vector<int32_t>{1, 12}));
  EXPECT_EQ(series.parmSet, 0);
  EXPECT_EQ(series.muGiven, 1);
  EXPECT_EQ(series.noIntercept, 1);
  EXPECT_DOUBLE_EQ(series.mu, 10.0);
  EXPECT_DOUBLE_EQ(series.constValue, 1.5);
  EXPECT_DOUBLE_EQ(series.errorVariance, 2.25);
  // The AR and MA filters come after the TransferFunction closed: they belong to the series.
  ASSERT_EQ(series.arCount, 2);
  EXPECT_EQ(lagsOf(series.ar[0]), (std::vector<int32_t>{1}));
  EXPECT_EQ(valuesOf(series.ar[0]), (std::vector<double>{0.6}));
  // A seasonal degree is multiplied by the season length, so degree 1 becomes lag 12. The
  // coefficient 0.3 is stored unchanged.
  EXPECT_EQ(lagsOf(series.ar[1]), (std::vector<int32_t>{12}));
  EXPECT_EQ(valuesOf(series.ar[1]), (std::vector<double>{0.3}));
  ASSERT_EQ(series.maCount, 1);
  // The MA polynomial names no type and takes over SEASONAL from the last AR polynomial, even
  // though a new Filter has begun. Degrees 1 and 2 therefore become 12 and 24.
  EXPECT_EQ(lagsOf(series.ma[0]), (std::vector<int32_t>{12, 24}));  // SEASONAL stays in force
  EXPECT_EQ(valuesOf(series.ma[0]), (std::vector<double>{0.4, 0.2}));
  EXPECT_EQ(series.arGiven, 1);
  EXPECT_EQ(series.maGiven, 1);

  ASSERT_EQ(model.inputCount, 3);
  const ArimaxInput& price = model.inputs[0];
  EXPECT_EQ(price.transform.code, kSpecTransformLog);
  EXPECT_EQ(price.transform.parameter, 0.0);
  // This Transformation gives no option, and the reader fills in the mean. An input with no
  // Transformation element at all keeps option 0 instead, as the loop below checks.
  EXPECT_EQ(price.transform.option, kSpecBackMean);
  ASSERT_NE(price.differencing, nullptr);
  EXPECT_EQ(price.differencing->delay, 2);
  // Order 1 of type SEASONAL is 1 * 12. The DelayDifference inside the TFSpec belongs to PRICE and
  // leaves the series' own orders {1, 12} alone.
  EXPECT_EQ(ordersOf(price.differencing), (std::vector<int32_t>{12}));
  EXPECT_EQ(price.constantGiven, 1);
  EXPECT_DOUBLE_EQ(price.numeratorConstant, 0.5);
  ASSERT_EQ(price.numeratorCount, 1);
  EXPECT_EQ(lagsOf(price.numerator[0]), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(valuesOf(price.numerator[0]), (std::vector<double>{0.25, -0.125}));
  ASSERT_EQ(price.denominatorCount, 1);
  // This polynomial has no type either, but the one before it was SIMPLE, so degree 1 stays lag 1.
  EXPECT_EQ(lagsOf(price.denominator[0]), (std::vector<int32_t>{1}));
  EXPECT_EQ(valuesOf(price.denominator[0]), (std::vector<double>{0.5}));
  EXPECT_EQ(price.numeratorGiven, 1);
  EXPECT_EQ(price.denominatorGiven, 1);
  // PRICE has a constant, a numerator and a denominator and is marked complete. The two inputs
  // below have none of them and are not.
  EXPECT_EQ(price.complete, 1);
  // The braces copy both input structs into a temporary list. Their pointers still belong to the
  // record, so this loop has to run before the release.
  for (const ArimaxInput& input : {model.inputs[1], model.inputs[2]}) {
    EXPECT_EQ(input.transform.code, 0);
    EXPECT_EQ(input.transform.option, 0);
    EXPECT_EQ(input.differencing, nullptr);
    EXPECT_TRUE(rtIsMissing(input.numeratorConstant));  // the TFSpec did not give it
    EXPECT_EQ(input.constantGiven, 0);
    EXPECT_EQ(input.numeratorCount, 0);
    EXPECT_EQ(input.denominatorCount, 0);
    EXPECT_EQ(input.complete, 0);
  }
  release(record);
}

// Only the DependentInfo is given, since a document without it is rejected. Everything checked
// here is therefore a value the reader set by itself.
TEST_F(ArimaxSpecTest, MinimalDocumentHasTheDefaults) {
  ArimaxSpecRecord* record = readValid(R"(<ARIMAXSpec><DependentInfo symbol="Y"/></ARIMAXSpec>)");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->header.label, nullptr);
  EXPECT_EQ(record->header.labelLength, 0);
  EXPECT_EQ(record->header.sourceLength, 0);
  EXPECT_EQ(record->header.predefinedBits, 0u);
  EXPECT_EQ(record->header.symbolCount, 1);
  EXPECT_EQ(record->header.inputCount, 0);

  const ArimaxEstimation& estimation = *record->estimation;
  // The doubles among these defaults are compared exactly, so a default has to be the same double
  // as the literal here and not merely close to it.
  EXPECT_EQ(estimation.method, kArimaxMethodCls);
  EXPECT_EQ(estimation.noEst, 0);
  EXPECT_EQ(estimation.maxIter, 50);
  EXPECT_EQ(estimation.delta, 0.001);
  EXPECT_EQ(estimation.noStable, 0);
  EXPECT_EQ(estimation.converge, 0.001);
  EXPECT_EQ(estimation.gridVal, 0.005);
  EXPECT_EQ(estimation.singular, 1e-7);
  EXPECT_EQ(estimation.noLs, 0);

  const ArimaxModel& model = modelOf(record);
  EXPECT_EQ(model.inputCount, 0);
  // With no inputs the array pointer is null and not an empty block, so code that walks the inputs
  // has to go by inputCount.
  EXPECT_EQ(model.inputs, nullptr);
  const ArimaxSeries& series = *model.series;
  EXPECT_EQ(series.transform.code, 0);
  EXPECT_EQ(series.transform.parameter, 0.0);
  EXPECT_EQ(series.transform.option, 0);
  EXPECT_EQ(series.differencing, nullptr);
  // Before an ARIMAXTable the mean and variance are plain zeros, not missing.
  EXPECT_EQ(std::bit_cast<uint64_t>(series.mu), 0u);
  // Comparing the bits is stricter than comparing with 0.0, which would also accept a negative
  // zero.
  EXPECT_EQ(std::bit_cast<uint64_t>(series.errorVariance), 0u);
  EXPECT_EQ(series.arCount + series.maCount, 0);
  EXPECT_EQ(series.arGiven + series.maGiven + series.muGiven + series.parmSet, 0);
  release(record);

  // An empty ARIMAXTable makes the mean and the variance missing.
  record = readValid(R"(<ARIMAXSpec><ARIMAXTable/><DependentInfo symbol="Y"/></ARIMAXSpec>)");
  // The pointer is reused only after the first record was released. Releasing two records at the
  // end would fail, as the first release would still see the second one's blocks.
  ASSERT_NE(record, nullptr);
  const ArimaxSeries& tabled = *modelOf(record).series;
  // This pattern has all exponent bits set and a nonzero fraction, so it is a NaN and would not
  // compare equal even to itself. Only the bits can show that it is exactly this value.
  EXPECT_EQ(std::bit_cast<uint64_t>(tabled.mu), 0xFFFFD10000000000ull);
  EXPECT_EQ(std::bit_cast<uint64_t>(tabled.errorVariance), 0xFFFFD10000000000ull);
  EXPECT_EQ(tabled.muGiven, 0);
  // The constant differs from the mean and the variance: an ARIMAXTable that does not give it
  // leaves it at zero, not missing.
  EXPECT_EQ(tabled.constValue, 0.0);
  release(record);
}

TEST_F(ArimaxSpecTest, SeasonalOrdersAndDegreesAreLagsOfTheSeasonLength) {
  // Season length 12: "S" is 12, "S" of type SEASONAL 12 * 12 = 144, 2 SEASONAL 24; a
  // seasonal degree 1 is lag 12 and a later Polynomial without a type stays seasonal.
  ArimaxSpecRecord* record = readValid(R"(
<ARIMAXSpec><DependentInfo symbol="Y"/>
  <DelayDifference numFactors="4"/>
  <DifferenceOrder index="0" value="S"/>
  <DifferenceOrder index="1" value="S" type="SEASONAL"/>
  <DifferenceOrder index="2" value="2" type="SEASONAL"/>
  <DifferenceOrder index="3" value="1.9"/>
  <Filter type="AR" numPolynomials="2">
    <Polynomial index="0" numCoefficients="1" type="SEASONAL">
      <Coefficient degree="1" coefficient="0.5"/>
    </Polynomial>
    <Polynomial index="1" numCoefficients="1">
      <Coefficient degree="3" coefficient="0.25"/>
    </Polynomial>
  </Filter>
</ARIMAXSpec>)");
  ASSERT_NE(record, nullptr);
  const ArimaxSeries& series = *modelOf(record).series;
  // The last order, 1.9, is cut to 1. It has no type and follows a SEASONAL one, yet it is not
  // scaled to 12, so the type of a DifferenceOrder does not carry over to the next as that of a
  // Polynomial does.
  EXPECT_EQ(ordersOf(series.differencing), (std::vector<int32_t>{12, 144, 24, 1}));
  ASSERT_EQ(series.arCount, 2);
  EXPECT_EQ(lagsOf(series.ar[0]), (std::vector<int32_t>{12}));
  // Degree 3 with the inherited SEASONAL type gives 3 * 12 = 36. The Coefficient has no index and
  // goes to entry 0.
  EXPECT_EQ(lagsOf(series.ar[1]), (std::vector<int32_t>{36}));
  release(record);

  // With season length 4 the same seasonal order is 4 * 4.
  record = readValid(R"(<ARIMAXSpec><DependentInfo symbol="Y"/><DelayDifference numFactors="1"/>
    <DifferenceOrder value="S" type="SEASONAL"/></ARIMAXSpec>)",
                     4);
  ASSERT_NE(record, nullptr);
  // The season length enters twice, once for S and once for the type, so going from 12 to 4 takes
  // the order from 144 to 16.
  EXPECT_EQ(ordersOf(modelOf(record).series->differencing), (std::vector<int32_t>{16}));
  release(record);
}

TEST_F(ArimaxSpecTest, FiltersThatFitNoListAttachNothingAndLeakNothing) {
  // NUMERATOR outside a TransferFunction and MA inside one fit no list: their polynomials are
  // filled and dropped. AR coefficients without values are missing, so arGiven stays 0.
  ArimaxSpecRecord* record = readValid(R"(
<ARIMAXSpec><DependentInfo symbol="Y"/>
  <Filter type="NUMERATOR" numPolynomials="1">
    <Polynomial index="0" numCoefficients="1"><Coefficient degree="1" coefficient="0.5"/></Polynomial>
  </Filter>
  <Filter type="AR" numPolynomials="1">
    <Polynomial index="0" numCoefficients="2">
      <Coefficient index="0" degree="1"/><Coefficient index="1" degree="2"/>
    </Polynomial>
  </Filter>
  <TransferFunction number="1">
    <TFSpec index="0" symbol="X" numeratorPolyConstant="abc"/>
    <Filter type="MA" numPolynomials="1">
      <Polynomial index="0" numCoefficients="1"><Coefficient degree="3" coefficient="0.1"/></Polynomial>
    </Filter>
    <Filter type="NUMERATOR" numPolynomials="1">
      <Polynomial index="0" numCoefficients="1"><Coefficient degree="0" coefficient="2"/></Polynomial>
    </Filter>
  </TransferFunction>
</ARIMAXSpec>)");
  ASSERT_NE(record, nullptr);
  const ArimaxModel& model = modelOf(record);
  const ArimaxSeries& series = *model.series;
  ASSERT_EQ(series.arCount, 1);
  // The degrees are kept although no coefficient came with them, so the polynomial counts in
  // arCount while arGiven stays 0.
  EXPECT_EQ(lagsOf(series.ar[0]), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(rtIsMissing(series.ar[0].coefficients[0]));
  EXPECT_TRUE(rtIsMissing(series.ar[0].coefficients[1]));
  EXPECT_EQ(series.arGiven, 0);
  // The MA filter stood inside the TransferFunction and must not reach the series either.
  EXPECT_EQ(series.maCount, 0);
  EXPECT_EQ(series.ma, nullptr);
  EXPECT_EQ(series.maGiven, 0);

  const ArimaxInput& input = model.inputs[0];
  // The TFSpec is already closed when this Filter arrives, yet the filter goes to X: until the
  // TransferFunction closes, such parts belong to the latest input. The value 2 identifies the
  // inner filter, since the dropped outer one had 0.5.
  ASSERT_EQ(input.numeratorCount, 1);
  // Degree 0 is valid and gives lag 0.
  EXPECT_EQ(lagsOf(input.numerator[0]), (std::vector<int32_t>{0}));
  EXPECT_EQ(valuesOf(input.numerator[0]), (std::vector<double>{2.0}));
  EXPECT_EQ(input.denominatorCount, 0);
  EXPECT_EQ(input.numeratorGiven, 1);
  EXPECT_EQ(input.denominatorGiven, 0);
  EXPECT_TRUE(rtIsMissing(input.numeratorConstant));  // unreadable: not given
  EXPECT_EQ(input.constantGiven, 0);
  EXPECT_EQ(input.complete, 0);
  release(record);
}

TEST_F(ArimaxSpecTest, AttributeValuesAndKeywords) {
  // Each row holds a fragment and the seven values expected after it. The fields a row is not
  // about carry the defaults, so a side effect on them is caught as well.
  struct Case {
    const char* content;  // placed inside the root, after the DependentInfo
    // The rows show the stored numbers: 0 for CLS, 1 for ML and 2 for ULS.
    int32_t method;
    int32_t maxIter;
    double converge;
    // A readable value is stored cut to a whole number and not turned into a flag, so 2.7 gives 2.
    // Test it for nonzero and not for 1.
    uint8_t noEst;
    // Text that reads as zero, 0 or 0.0, gives 0, and the unreadable abc gives 1. That is the
    // reverse of mu, where unreadable text counts as not given.
    uint8_t parmSet;
    // Unlike noEst, this one is reduced to 0 or 1: both 2 and -1 give 1.
    uint8_t noIntercept;
    uint8_t muGiven;
  };
  // Rows with two elements check their order. A readable value in the later EstimationOptions
  // replaces the one from ARIMAXTable, so ML followed by CLS ends as 0, while an unreadable one
  // leaves the earlier value in place.
  const Case cases[] = {
      {R"(<ARIMAXTable estMethod="ML"/>)", 1, 50, 0.001, 0, 0, 0, 0},
      {R"(<ARIMAXTable estMethod="ULS"/>)", 2, 50, 0.001, 0, 0, 0, 0},
      {R"(<ARIMAXTable estMethod="ML  "/>)", 1, 50, 0.001, 0, 0, 0, 0},  // trailing blanks
      {R"(<ARIMAXTable estMethod="ML"/><EstimationOptions method="CLS"/>)", 0, 50, 0.001, 0, 0, 0,
       0},
      {R"(<ARIMAXTable parmSet="0" noIntercept="0"/>)", 0, 50, 0.001, 0, 0, 0, 0},
      {R"(<ARIMAXTable parmSet="abc" noIntercept="2"/>)", 0, 50, 0.001, 0, 1, 1, 0},
      {R"(<ARIMAXTable parmSet="0.0" noIntercept="-1"/>)", 0, 50, 0.001, 0, 0, 1, 0},
      // An unreadable mean is no mean.
      {R"(<ARIMAXTable mu="abc"/>)", 0, 50, 0.001, 0, 0, 0, 0},
      {R"(<ARIMAXTable mu="0"/>)", 0, 50, 0.001, 0, 0, 0, 1},
      // Byte options: truncated; a value a byte cannot hold stays true; unreadable keeps.
      {R"(<ARIMAXTable noEst="2.7"/>)", 0, 50, 0.001, 2, 0, 0, 0},
      {R"(<ARIMAXTable noEst="256"/>)", 0, 50, 0.001, 1, 0, 0, 0},
      {R"(<ARIMAXTable noEst="1"/><EstimationOptions noest="x"/>)", 0, 50, 0.001, 1, 0, 0, 0},
      // Unreadable options keep their defaults.
      {R"(<EstimationOptions maxiter="many" converge="tight"/>)", 0, 50, 0.001, 0, 0, 0, 0},
      {R"(<EstimationOptions maxiter="12.9" converge="1e-6"/>)", 0, 12, 1e-6, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    ArimaxSpecRecord* record = readValid(std::string(R"(<ARIMAXSpec><DependentInfo symbol="Y"/>)") +
                                         c.content + "</ARIMAXSpec>");
    // A failure here ends the whole test and not just this row, so later rows do not run.
    ASSERT_NE(record, nullptr);
    const ArimaxEstimation& estimation = *record->estimation;
    const ArimaxSeries& series = *modelOf(record).series;
    EXPECT_EQ(estimation.method, c.method);
    EXPECT_EQ(estimation.maxIter, c.maxIter);
    EXPECT_EQ(estimation.converge, c.converge);
    EXPECT_EQ(estimation.noEst, c.noEst);
    EXPECT_EQ(series.parmSet, c.parmSet);
    EXPECT_EQ(series.noIntercept, c.noIntercept);
    EXPECT_EQ(series.muGiven, c.muGiven);
    // The release belongs inside the loop, because each row's check for zero live blocks depends
    // on the row before it having given everything back.
    release(record);
  }
}

TEST_F(ArimaxSpecTest, TransformationOptionAndNames) {
  struct Case {
    const char* attributes;
    int32_t code;
    int32_t option;
  };
  // Of the options tried here, only MEDIAN, in either case, selects the median. Absent, NONE,
  // INVERSE and MEAN all end as the mean, also when the transform itself is NONE.
  const Case cases[] = {
      {R"(transform="log")", kSpecTransformLog, kSpecBackMean},
      {R"(transform="none" option="none")", kSpecTransformNone, kSpecBackMean},
      {R"(transform="SQRT" option="median")", kSpecTransformSqrt, kSpecBackMedian},
      {R"(transform="LOGIT" option="INVERSE")", kSpecTransformLogit, kSpecBackMean},
      {R"(transform="AUTO" option="MEAN")", kSpecTransformAuto, kSpecBackMean},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    ArimaxSpecRecord* record = readValid(std::string(R"(<ARIMAXSpec><DependentInfo symbol="Y"/>)") +
                                         "<Transformation " + c.attributes + "/></ARIMAXSpec>");
    ASSERT_NE(record, nullptr);
    // This reference points into the record, so both checks must come before the release.
    const SpecTransform& transform = modelOf(record).series->transform;
    EXPECT_EQ(transform.code, c.code);
    EXPECT_EQ(transform.option, c.option);
    release(record);
  }
}

TEST_F(ArimaxSpecTest, RepeatedElementsReplaceWhatTheyBuiltWithoutLeaks) {
  // A second DelayDifference, Filter of a type and Polynomial index replace the first ones; a
  // repeated root starts a new record with its defaults.
  ArimaxSpecRecord* record = readValid(R"(
<ARIMAXSpec label="FIRST"><DependentInfo symbol="A"/>
  <ARIMAXTable estMethod="ML"/>
  <ARIMAXSpec systemLabel="SECOND"><DependentInfo symbol="B"/>
    <DelayDifference numFactors="3"/>
    <DelayDifference delay="1" numFactors="1"/>
    <DifferenceOrder value="4"/>
    <Filter type="AR" numPolynomials="3">
      <Polynomial index="0" numCoefficients="4"/>
    </Filter>
    <Filter numPolynomials="1">
      <Polynomial index="0" numCoefficients="3"/>
      <Polynomial index="0" numCoefficients="1"><Coefficient degree="5" coefficient="0.7"/></Polynomial>
    </Filter>
  </ARIMAXSpec>
</ARIMAXSpec>)");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(
      std::u16string_view(record->header.label, static_cast<size_t>(record->header.labelLength)),
      u"SECOND");
  // Symbol A belonged to the first root and is gone, together with its label and its ML method.
  // The nested root does not add to what the outer one had built.
  EXPECT_EQ(record->header.symbolCount, 1);
  EXPECT_EQ(nameOf(specFirstSymbol(&record->header)), u"B");
  EXPECT_EQ(record->estimation->method, kArimaxMethodCls);
  const ArimaxSeries& series = *modelOf(record).series;
  EXPECT_EQ(series.differencing->delay, 1);
  // The first DelayDifference had room for three orders. A result of just {4} shows that its array
  // was replaced and not reused.
  EXPECT_EQ(ordersOf(series.differencing), (std::vector<int32_t>{4}));
  ASSERT_EQ(series.arCount, 1);  // the Filter without a type keeps AR
  // Index 0 was declared twice in this Filter, first with three coefficients. One lag in the
  // result means that the second declaration took its place.
  EXPECT_EQ(lagsOf(series.ar[0]), (std::vector<int32_t>{5}));
  EXPECT_EQ(valuesOf(series.ar[0]), (std::vector<double>{0.7}));
  // The replaced record, differencing, filter and polynomials are no longer reachable from the
  // result, so the live count is what shows they were freed.
  release(record);
}

TEST_F(ArimaxSpecTest, InvalidDocumentsAreRejectedAndLeaveNothing) {
  const std::string dependent = R"(<DependentInfo symbol="Y"/>)";
  // The TransferFunction is left open on purpose, so that a row can add parts for input X. The row
  // has to close it itself, or it would be rejected as malformed XML instead.
  const std::string inputs1 = R"(<TransferFunction number="1"><TFSpec index="0" symbol="X"/>)";
  // Rows about other rules include the dependent, so that its absence cannot be the reason for the
  // rejection. The seasonal order is 200000000 * 12 = 2400000000, above the 32-bit maximum of
  // 2147483647. The count 2000000000 does fit in 32 bits and is refused by the reader's own limit.
  const std::pair<const char*, std::string> cases[] = {
      {"wrong root", R"(<ARIMAXspec><DependentInfo symbol="Y"/></ARIMAXspec>)"},
      {"element before the root",
       R"(<Wrapper><ARIMAXSpec><DependentInfo symbol="Y"/></ARIMAXSpec></Wrapper>)"},
      {"malformed XML", R"(<ARIMAXSpec><DependentInfo symbol="Y"></ARIMAXSpec>)"},
      {"empty text", ""},
      {"no DependentInfo", "<ARIMAXSpec/>"},
      {"fewer TFSpecs than inputs",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<TransferFunction number="2"><TFSpec index="0" symbol="X"/></TransferFunction>
           </ARIMAXSpec>)"},
      {"TFSpec index not below the count",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<TransferFunction number="1"><TFSpec index="1" symbol="X"/></TransferFunction>
           </ARIMAXSpec>)"},
      {"TFSpec without index",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<TransferFunction number="1"><TFSpec symbol="X"/></TransferFunction></ARIMAXSpec>)"},
      {"TFSpec before TransferFunction",
       R"(<ARIMAXSpec>)" + dependent + R"(<TFSpec index="0" symbol="X"/></ARIMAXSpec>)"},
      {"input part with no input",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<TransferFunction number="0"><Transformation transform="LOG"/></TransferFunction>
           </ARIMAXSpec>)"},
      {"DifferenceOrder without DelayDifference",
       R"(<ARIMAXSpec>)" + dependent + R"(<DifferenceOrder value="1"/></ARIMAXSpec>)"},
      {"input DifferenceOrder without its DelayDifference",
       R"(<ARIMAXSpec>)" + dependent + R"(<DelayDifference numFactors="1"/>)" + inputs1 +
           R"(<DifferenceOrder value="1"/></TransferFunction></ARIMAXSpec>)"},
      {"DifferenceOrder index not below numFactors",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<DelayDifference numFactors="1"/><DifferenceOrder index="1" value="1"/>
           </ARIMAXSpec>)"},
      {"unreadable order",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<DelayDifference numFactors="1"/><DifferenceOrder value="one"/></ARIMAXSpec>)"},
      {"seasonal order beyond 32 bits", R"(<ARIMAXSpec>)" + dependent +
                                            R"(<DelayDifference numFactors="1"/>
           <DifferenceOrder value="200000000" type="SEASONAL"/></ARIMAXSpec>)"},
      {"Polynomial before any Filter",
       R"(<ARIMAXSpec>)" + dependent + R"(<Polynomial numCoefficients="1"/></ARIMAXSpec>)"},
      {"Polynomial index not below numPolynomials",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<Filter type="AR" numPolynomials="1"><Polynomial index="1"/></Filter></ARIMAXSpec>)"},
      {"Coefficient without Polynomial",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<Filter type="AR" numPolynomials="1"><Coefficient coefficient="1"/></Filter>
           </ARIMAXSpec>)"},
      {"Coefficient index not below numCoefficients",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<Filter type="AR" numPolynomials="1"><Polynomial numCoefficients="1">
           <Coefficient index="1" degree="1"/></Polynomial></Filter></ARIMAXSpec>)"},
      {"unreadable degree",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<Filter type="AR" numPolynomials="1"><Polynomial numCoefficients="1">
           <Coefficient degree="x"/></Polynomial></Filter></ARIMAXSpec>)"},
      {"unreadable count",
       R"(<ARIMAXSpec>)" + dependent + R"(<Filter type="AR" numPolynomials="two"/></ARIMAXSpec>)"},
      {"negative count",
       R"(<ARIMAXSpec>)" + dependent +
           R"(<Filter type="AR" numPolynomials="1"><Polynomial numCoefficients="-1"/></Filter>
           </ARIMAXSpec>)"},
      {"count above the limit",
       R"(<ARIMAXSpec>)" + dependent + R"(<TransferFunction number="2000000000"/></ARIMAXSpec>)"},
  };
  for (const auto& [what, xml] : cases) {
    SCOPED_TRACE(what);
    ArimaxSpecRecord* record = nullptr;
    EXPECT_EQ(read(xml, &record), kInvalid);
    // read puts a non-null pointer in the output beforehand, so null here shows that the reader
    // cleared it and did not merely leave it untouched.
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(tracking_->live(), 0);
  }
}

TEST_F(ArimaxSpecTest, RefusedAllocationsFailTheReadAndFreeEverything) {
  // The document uses most kinds of blocks, including a NUMERATOR filter outside the
  // TransferFunction, which no list takes. A refusal can thus hit while a polynomial is held by
  // the reader alone and not yet by the record.
  const std::string_view xml = R"(
<ARIMAXSpec label="L"><DependentInfo symbol="Y"/>
  <DelayDifference numFactors="1"/><DifferenceOrder value="1"/>
  <Filter type="AR" numPolynomials="1">
    <Polynomial numCoefficients="1"><Coefficient degree="1" coefficient="0.5"/></Polynomial>
  </Filter>
  <Filter type="NUMERATOR" numPolynomials="1"><Polynomial numCoefficients="1"/></Filter>
  <TransferFunction number="1">
    <TFSpec index="0" symbol="X"/>
    <DelayDifference numFactors="1"/>
    <Filter type="DENOMINATOR" numPolynomials="1"><Polynomial numCoefficients="2"/></Filter>
  </TransferFunction>
</ARIMAXSpec>)";
  // Refuse the n-th allocation for every n until the read no longer needs one that is refused.
  bool succeeded = false;
  // If the read needs k allocations, the rounds n = 1 to k fail, each at a later point, and round
  // k + 1 succeeds. The bound of 200 only keeps the loop finite.
  for (int64_t n = 1; n < 200 && !succeeded; ++n) {
    SCOPED_TRACE(n);
    tracking_->failFrom(n);
    ArimaxSpecRecord* record = nullptr;
    const int32_t status = read(xml, &record);
    if (status == 0) {
      succeeded = true;
      ASSERT_NE(record, nullptr);
      release(record);
    } else {
      // A refused allocation gives the same status as an invalid document, so a caller cannot tell
      // the two apart by it.
      EXPECT_EQ(status, kInvalid);
      EXPECT_EQ(record, nullptr);
      EXPECT_EQ(tracking_->live(), 0);
    }
  }
  // Without this check the test would also pass if every round had failed, for example because the
  // document itself had become invalid.
  EXPECT_TRUE(succeeded);
}

TEST_F(ArimaxSpecTest, DeclaredCountsCannotMakeTheReadAllocateMoreThanTheDocumentDescribes) {
  // Each count is within its own limit; 200 of them in a 20 KB document would ask for 2.4 GB.
  std::string xml =
      R"(<ARIMAXSpec><DependentInfo symbol="Y"/><Filter type="AR" numPolynomials="200">)";
  // Each polynomial gets its own index, so none replaces another and the requests would add up. A
  // coefficient takes 8 bytes and its lag 4, which makes 12 MB for each of the 200.
  for (int i = 0; i < 200; ++i) {
    xml += "<Polynomial index=\"" + std::to_string(i) +
           "\" numCoefficients=\"1000000\"><Coefficient index=\"0\" degree=\"1\" "
           "coefficient=\"0.5\"/></Polynomial>";
  }
  xml += "</Filter></ARIMAXSpec>";
  ArimaxSpecRecord* record = nullptr;
  // The text allows about 7 MB in total, so the 12 MB of the first polynomial are already too much
  // and the read fails there.
  EXPECT_EQ(read(xml, &record), static_cast<int32_t>(kHostStatusInvalid));
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(tracking_->live(), 0);
  // The allowance: 4 MiB, and 64 bytes for each byte of (UTF-16) text.
  EXPECT_LE(tracking_->bytesRequested(),
            kSpecAllocationFloor + kSpecAllocationPerTextByte * document(xml).bytes());

  // A generous count in a small document stays within the floor and is read.
  record = readValid(R"(<ARIMAXSpec><DependentInfo symbol="Y"/><Filter type="AR" numPolynomials="1">
      <Polynomial index="0" numCoefficients="100000"><Coefficient index="0" degree="1"
      coefficient="0.5"/></Polynomial></Filter></ARIMAXSpec>)");
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(modelOf(record).series->arCount, 1);
  // The count is the declared one although just one Coefficient follows. At 12 bytes each, 100000
  // entries need 1.2 MB, well within the 4 MiB floor.
  EXPECT_EQ(modelOf(record).series->ar[0].coefficientCount, 100000);
  release(record);
}

}  // namespace
