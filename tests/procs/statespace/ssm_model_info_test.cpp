// The stored model record "ModelInfo_S": a run model copied from a parsed step (a cycle with a
// programmed damping, a COMP, an ARIMA-type TREND, an IRREG, a DEPLAG with its lag table and an
// EVAL) is written, read into a fresh run model over the same program and written again; the
// bytes agree, the fields agree, the links are rebuilt, and damaged streams are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/model_info.h"
#include "procs/statespace/stored/run_model_copy.h"
#include "procs/statespace/stored/scoring_stream.h"
#include "runtime/missing.h"
#include "ssm_run_fixture.h"
#include "ssm_score_store_fixture.h"

namespace {

using namespace ssm;
using ssm_run_test::LoadedProgram;

// Each name that ParsedStep and the tests look up has to occur in this text. The PARMS statement
// names three parameters, while ParsedStep declares four values, so the fourth has no symbol.
constexpr const char* kStatements =
    "parms a lv lw; rho = 1/(1+exp(-a)); v = exp(lv); w = exp(lw); cyc = 0; cc = 0; lvl = 0;"
    " ir = 0; dl = 0; e = 0; y = 0; x = 0; t = 0; dt = 0;";

// The list borrows the vector's storage and copies nothing. The vector must outlive the list and
// must not grow afterwards, since a reallocation would leave items dangling.
HostSymbolList listOf(std::vector<HostProgramSymbol*>& symbols) {
  HostSymbolList list{};
  list.count = static_cast<int32_t>(symbols.size());
  list.items = symbols.data();
  return list;
}

// A parsed step with one record of every family.
struct ParsedStep {
  // Declaration order matters here: members are initialised from top to bottom, so the program
  // must exist before step refers to it, and step before the symbol vectors call it.
  LoadedProgram program{kStatements};
  compiler_test::CompiledStep& step = program.step();
  SspContext context{};
  std::vector<HostProgramSymbol*> parms{step.symbol("a"), step.symbol("lv"), step.symbol("lw")};
  std::vector<HostProgramSymbol*> variance{step.symbol("v")};
  std::vector<HostProgramSymbol*> terms{step.symbol("cc"), step.symbol("lvl"), step.symbol("ir")};
  std::vector<HostProgramSymbol*> responses{step.symbol("y")};
  std::vector<HostProgramSymbol*> inputs{step.symbol("x"), step.symbol("y")};
  std::vector<HostProgramSymbol*> stateNames{step.symbol("cyc")};
  std::vector<HostProgramSymbol*> compNames{step.symbol("cc")};
  std::vector<HostProgramSymbol*> evalTerms{step.symbol("cc")};
  std::vector<HostProgramSymbol*> lagged{step.symbol("y")};
  // The declarations start zeroed, so a field the constructor doesn't set stays null or zero. The
  // tests rely on this, for example when they expect no MA polynomials and no period symbol.
  SspStateDecl cycle{};
  SspCompDecl comp{};
  SspTrendDecl trend{};
  SspTrendArmaTerm arma{};
  SspLagPolynomial ar{};
  SspIrregDecl irreg{};
  SspDeplagDecl deplag{};
  SspDeplagIndex lagIndex{};
  SspEvalDecl eval{};
  SspModelDecl model{};
  // The declarations point straight at these numbers and at the arrays below. A copied ParsedStep
  // would still point into the one it was copied from, so the fixture keeps a single instance in
  // place.
  double period = 12.0, coefficient = 1.5, evalCoefficient = 2.0, irregValue = 0.25;
  double covValues[1] = {0.5};
  double arCoefficients[1] = {0.4};
  int32_t arLags[1] = {1};
  double diffCoefficients[1] = {1.0};
  int32_t diffLags[1] = {1};
  // One lagged variable, so the tables indexed by lagged variable have one entry each. That entry
  // describes two lags, 1 and 2, whose coefficients 0.3 and 0.1 stand in coefficientData.
  int32_t lagCounts[1] = {2}, lagListData[2] = {1, 2}, valuesGiven[1] = {1}, largest[1] = {2},
          estimated[1] = {0}, laggedIndex[1] = {0};
  int32_t* lagLists[1] = {lagListData};
  double coefficientData[2] = {0.3, 0.1};
  double* coefficientValues[1] = {coefficientData};
  HostSymbolList coefficientSymbols[1] = {};
  // Several fields of the lag table share these one-entry arrays. Changing one number here changes
  // each field that points to it.
  int32_t tableOne[1] = {1}, tableTwo[1] = {2}, tableZero[1] = {0}, lagStates[2] = {4, 5};
  int32_t* lagStateIndices[1] = {lagStates};
  int32_t byNumbers[2] = {4, 7};
  double values[4] = {0.3, -0.2, 0.1, 0.7};
  // Missing bounds are mixed with numbers on both sides, and the third parameter has neither
  // bound, so the round trip has to keep a missing value as well as a number.
  double lower[4] = {kRtMissing, -1.0, kRtMissing, 0.0};
  double upper[4] = {1.0, kRtMissing, kRtMissing, 2.0};

  ParsedStep() {
    context.decls.parmSymbols = listOf(parms);
    // Four values against three symbols make the copied model report namedParmCount 3 and
    // unnamedParmCount 1.
    context.estimation.parmCount = 4;  // three named, one the statements create
    // Current and initial values are the same array, so this data cannot show the two being
    // swapped.
    context.estimation.parmValue = context.estimation.parmInitial = values;
    context.estimation.parmLower = lower;
    context.estimation.parmUpper = upper;
    cycle.name = step.symbol("cyc");
    cycle.kind = kSspStateCycle;
    cycle.width = cycle.seriesCount = 1;
    cycle.used = 1;
    // The damping is given by symbol and the period by value, so one record covers both ways of
    // giving a quantity. The read must return a missing rhoValue and a null periodSymbol.
    cycle.rhoSymbol = step.symbol("rho");
    cycle.periodValue = &period;
    cycle.periodFixed = 1;
    cycle.cov.form = kSspFormIdentity;
    cycle.cov.elementCount = 1;
    // The covariance carries a symbol and a number together; both have to survive, not one in
    // place of the other.
    cycle.cov.symbols = listOf(variance);
    cycle.cov.values = covValues;
    comp.name = step.symbol("cc");
    comp.stateSymbol = cycle.name;
    comp.coefficientCount = 1;
    comp.coefficientValues = &coefficient;
    arma.p = 1;
    arma.d = 1;
    arma.arPolynomialCount = 1;
    ar = SspLagPolynomial{1, arLags, arCoefficients};
    arma.arPolynomials = &ar;
    arma.differencing = SspLagPolynomial{1, diffLags, diffCoefficients};
    arma.firstParm[0] = 3;
    trend.name = step.symbol("lvl");
    trend.kind = kSspTrendArma;
    trend.varianceSymbol = step.symbol("w");
    trend.seriesCount = 1;
    trend.armaTerms = &arma;
    trend.width = 2;
    irreg.name = step.symbol("ir");
    // The variance is given only as a number, unlike the trend's, which is given only as a symbol.
    irreg.varianceValue = &irregValue;
    irreg.elementCount = 1;
    deplag.name = step.symbol("dl");
    deplag.response = step.symbol("y");
    deplag.laggedVariables = listOf(lagged);
    deplag.lagCounts = lagCounts;
    deplag.lagLists = lagLists;
    deplag.coefficientValues = coefficientValues;
    deplag.coefficientSymbols = coefficientSymbols;
    deplag.valuesGiven = valuesGiven;
    deplag.largestLag = largest;
    deplag.estimated = estimated;
    deplag.laggedResponseIndices = laggedIndex;
    // The table gets no lag lists or coefficients of its own here. The first test expects the
    // table that is read back to point at the DEPLAG record's arrays for them.
    lagIndex.n = 1;
    lagIndex.takesPart = tableOne;
    lagIndex.lagCount = tableTwo;
    lagIndex.largestLag = tableTwo;
    lagIndex.valuesGiven = tableOne;
    lagIndex.estimated = tableZero;
    lagIndex.symbolsGiven = tableZero;
    lagIndex.lagStateIndices = lagStateIndices;
    eval.name = step.symbol("e");
    eval.termCount = 1;
    // The general term list and the COMP term list are the same single symbol, cc, with the same
    // coefficient 2.0.
    eval.terms = listOf(evalTerms);
    eval.coefficients = &evalCoefficient;
    eval.compTermCount = 1;
    eval.compTerms = listOf(evalTerms);
    eval.compCoefficients = &evalCoefficient;
    model.response = step.symbol("y");
    // The terms name cc, lvl and ir but not dl. The DEPLAG names y as its response instead, and
    // the response that is read back must link it all the same.
    model.terms = listOf(terms);
    model.printSmooth = 1;
    context.decls.modelCount = 1;
    context.decls.modelDecls = &model;
    context.decls.responseSymbols = listOf(responses);
    context.decls.stateDeclCount = 1;
    context.decls.stateDecls = &cycle;
    context.decls.stateNames = listOf(stateNames);
    context.decls.compDeclCount = 1;
    context.decls.compDecls = &comp;
    context.decls.compNames = listOf(compNames);
    context.decls.trendDeclCount = 1;
    context.decls.trendDecls = &trend;
    context.decls.irregDeclCount = 1;
    context.decls.irregDecls = &irreg;
    context.decls.deplagDeclCount = 1;
    context.decls.deplagDecls = &deplag;
    context.decls.deplagIndex = &lagIndex;
    context.decls.evalDeclCount = 1;
    context.decls.evalDecls = &eval;
    context.data.inputVarList = listOf(inputs);
    context.decls.idVar = 3;
    context.decls.idSymbol = step.symbol("t");
    context.decls.idMinSpacing = 1.0;
    context.decls.idMaxSpacing = 4.0;
    context.data.idDelta = 1;
    context.data.idDeltaSymbol = step.symbol("dt");
    context.decls.copyVarCount = 2;
    context.decls.copyVarNumbers = byNumbers;
    context.model.stateDim = 6;
    context.options.noEstCheck = 1;
    context.options.maxIter = 50;
  }
};

class ModelInfoTest : public ScoreStoreTest {
 protected:
  // The pool and the program go into original_ before the copy is made. A failed ASSERT here is
  // fatal, so GoogleTest skips the test body but still calls TearDown.
  void SetUp() override {
    ScoreStoreTest::SetUp();
    parse_ = host::createPool("model-info-test");
    original_.parsePool = parse_;
    original_.program = step_.program.program();
    ASSERT_EQ(sspCopyProcModel(step_.context, original_), 0);
  }
  void TearDown() override {
    // The pool goes before the base fixture is torn down. Run models that were given this pool
    // must not be used after this point, original_ included.
    if (parse_ != nullptr) parse_->release(parse_);
    ScoreStoreTest::TearDown();
  }
  // Apart from the pool and the program the model is zeroed. Because it shares the program with
  // original_, a name resolved by the read yields the same symbol address, and the tests can
  // compare symbols as pointers.
  SspRunModel fresh() {
    SspRunModel run{};
    run.parsePool = parse_;
    run.program = step_.program.program();
    return run;
  }
  // The stream's bytes after writing the run model (status in `status`).
  std::vector<uint8_t> written(SspRunModel& run, int32_t* status = nullptr) {
    int32_t st = 0;
    // The 12 is the length of the name in characters, without a terminator. The other helper uses
    // the same item name, so the two must not have the item open at once.
    ItemStoreItem* item =
        items_->createItem(items_, nullptr, u"SSMScModInfo", 12, kItemCreateMode, &st);
    EXPECT_NE(item, nullptr);
    st = sspWriteModelInfo(&run, items_, item);
    if (status != nullptr) *status = st;
    std::vector<uint8_t> out;
    ItemStoreStream* s = nullptr;
    // The stream is opened for reading only if the write succeeded. On a failure the result is an
    // empty vector, which is why callers check for emptiness before they use the bytes.
    if (st == 0 && sspOpenStream(items_, item, kSspModelInfoStream, kStreamRead, &s) == 0) {
      // Nothing has been read yet, so the remaining count is the length of the whole stream.
      out.resize(static_cast<size_t>(s->remaining(s)));
      EXPECT_EQ(sspStreamRead(s, out.data(), static_cast<int64_t>(out.size()), nullptr), 0);
      s->close(s);
    }
    item->close(item);
    return out;
  }
  // The bytes go into the stream as they are, without passing through the model writer, which lets
  // a test present a cut or altered record. The returned status is that of sspReadModelInfo alone.
  int32_t read(const std::vector<uint8_t>& bytes, SspRunModel& run) {
    int32_t st = 0;
    ItemStoreItem* item =
        items_->createItem(items_, nullptr, u"SSMScModInfo", 12, kItemCreateMode, &st);
    ItemStoreStream* s = nullptr;
    EXPECT_EQ(sspOpenStream(items_, item, kSspModelInfoStream, kStreamWrite, &s), 0);
    sspStreamWrite(s, bytes.data(), static_cast<int64_t>(bytes.size()));
    // The writing stream is closed before the reader opens the same stream through the item.
    s->close(s);
    st = sspReadModelInfo(&run, items_, item);
    item->close(item);
    return st;
  }

  ParsedStep step_;
  HostPool* parse_ = nullptr;
  SspRunModel original_{};
};

// Equal bytes alone would not reveal a field that the writer leaves out, since both streams would
// lack it. The comparisons with the original and with the literals of ParsedStep cover that.
TEST_F(ModelInfoTest, WrittenReadAndWrittenAgainGivesTheSameBytesAndFields) {
  const std::vector<uint8_t> first = written(original_);
  ASSERT_FALSE(first.empty());
  SspRunModel back = fresh();
  ASSERT_EQ(read(first, back), 0);
  EXPECT_EQ(written(back), first);

  const SspModelPart& a = original_.model;
  const SspModelPart& b = back.model;
  // The 1 and the 50 are what ParsedStep gave noEstCheck and maxIter.
  EXPECT_EQ(back.procOptions[3], 1);
  EXPECT_EQ(back.procOptions[6], 50);
  ASSERT_EQ(back.byVarCount, 2);
  EXPECT_EQ(back.byVars[1], 7);
  EXPECT_EQ(back.idInfo.variable, 3);
  EXPECT_EQ(back.idInfo.symbol, step_.program.symbol("t"));
  // The name is compared by its stored length, so the check doesn't depend on a terminator.
  EXPECT_EQ(std::string(back.idInfo.name.text, back.idInfo.name.length), "t");
  EXPECT_EQ(back.idInfo.maxSpacing, 4.0);
  EXPECT_EQ(back.idDeltaSymbol, step_.program.symbol("dt"));
  ASSERT_EQ(back.inputVars.count, 2);
  EXPECT_EQ(back.inputVars.entries[1], step_.program.symbol("y"));
  // The size has to agree with the two inputs: 24 is accepted here, while the damage test changes
  // it to 32 and expects a refusal.
  EXPECT_EQ(back.inputBufferSize, 24);
  EXPECT_NE(back.inputBuffer, nullptr);

  // Parameters: one block of values, bounds and starts, the named ones' symbols and buffer.
  ASSERT_EQ(b.parmCount, 4);
  EXPECT_EQ(b.namedParmCount, 3);
  EXPECT_EQ(b.unnamedParmCount, 1);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(b.parmValues[k], a.parmValues[k]);
    EXPECT_EQ(b.parmLower[k], a.parmLower[k]);
    EXPECT_EQ(b.parmUpper[k], a.parmUpper[k]);
    EXPECT_EQ(b.parmStart[k], a.parmStart[k]);
  }
  // The arrays lie end to end in one block, so with four parameters the lower bounds begin four
  // doubles after the values. Code that frees or resizes one of them alone would break this
  // layout.
  EXPECT_EQ(b.parmLower, b.parmValues + 4);
  ASSERT_EQ(b.namedParmSymbols.count, 3);
  EXPECT_EQ(b.namedParmSymbols.entries[2], step_.program.symbol("lw"));
  // The buffer is filled with the starting numbers as well: entry 1 is lv, whose value is -0.2.
  EXPECT_EQ(back.parmBuffer[1], -0.2);

  // The cycle, with its damping by symbol and its covariance values.
  ASSERT_EQ(b.stateCount, 1);
  const SspElement& e = b.stateRecords[0];
  EXPECT_EQ(e.name, step_.program.symbol("cyc"));
  EXPECT_EQ(e.rhoSymbol, step_.program.symbol("rho"));
  EXPECT_EQ(e.periodSymbol, nullptr);
  EXPECT_EQ(e.periodValue, 12.0);
  // A quantity given by symbol has a missing value until something evaluates it, not zero, which
  // could be taken for a real damping.
  EXPECT_TRUE(rtIsMissing(e.rhoValue));
  EXPECT_EQ(e.cov.form, kSspFormIdentity);
  ASSERT_EQ(e.cov.symbols.count, 1);
  EXPECT_EQ(e.cov.symbols.entries[0], step_.program.symbol("v"));
  ASSERT_NE(e.cov.values, nullptr);
  EXPECT_EQ(e.cov.values[0], 0.5);
  EXPECT_EQ(b.cycleCount, 1);

  // The ARIMA-type trend keeps its polynomials and differencing.
  ASSERT_EQ(b.trendCount, 1);
  const SspTrend& t = b.trendRecords[0];
  EXPECT_EQ(t.kind, kSspTrendArma);
  EXPECT_EQ(t.variance.symbol, step_.program.symbol("w"));
  ASSERT_NE(t.series, nullptr);
  const SspTrendArmaTerm& term = t.series[0].term;
  EXPECT_EQ(term.p, 1);
  ASSERT_EQ(term.arPolynomialCount, 1);
  EXPECT_EQ(term.arPolynomials[0].coefficients[0], 0.4);
  // The arma term has no MA part, and an absent part must come back as null, not as an empty
  // array.
  EXPECT_EQ(term.maPolynomials, nullptr);
  ASSERT_EQ(term.differencing.lagCount, 1);
  EXPECT_EQ(term.differencing.lags[0], 1);
  EXPECT_EQ(term.firstParm[0], 3);

  // IRREG by value, DEPLAG with its lags, the lag table linked to the DEPLAG's lists.
  ASSERT_EQ(b.irregCount, 1);
  EXPECT_EQ(b.irregRecords[0].varianceValue, 0.25);
  EXPECT_EQ(b.irregRecords[0].varianceSymbol, nullptr);
  ASSERT_EQ(b.deplagCount, 1);
  const SspDeplagItem& d = b.deplagRecords[0];
  EXPECT_EQ(d.response, step_.program.symbol("y"));
  ASSERT_EQ(d.lagCounts[0], 2);
  EXPECT_EQ(d.lagLists[0][1], 2);
  EXPECT_EQ(d.coefficientValues[0][0], 0.3);
  ASSERT_NE(b.deplagStructure, nullptr);
  EXPECT_EQ(b.deplagStructure->n, 1);
  // These are comparisons of addresses: the table shares the DEPLAG's arrays and holds no second
  // copy. A reader that allocated its own lists would pass a comparison of numbers and fail here.
  EXPECT_EQ(b.deplagStructure->lagLists[0], d.lagLists[0]);
  EXPECT_EQ(b.deplagStructure->coefficientValues[0], d.coefficientValues[0]);
  EXPECT_EQ(b.deplagStructure->lagStateIndices[0][1], 5);

  // The response links its COMP, TREND, IRREG and DEPLAG again.
  ASSERT_EQ(b.responseCount, 1);
  const SspResponse& r = b.responses[0];
  EXPECT_EQ(r.name, step_.program.symbol("y"));
  EXPECT_EQ(r.printSmooth, 1);
  // ParsedStep sets no label, so the response's own name serves as the label.
  EXPECT_EQ(std::string(r.label, r.labelLength), "y");
  ASSERT_EQ(r.compCount, 1);
  // The links must point into the records of the model just read. Addresses from the original
  // would be wrong even though the records there hold equal contents.
  EXPECT_EQ(r.comps[0], &b.compRecords[0]);
  ASSERT_EQ(r.trendCount, 1);
  EXPECT_EQ(r.trends[0], &b.trendRecords[0]);
  ASSERT_EQ(r.irregCount, 1);
  EXPECT_EQ(r.irregs[0], &b.irregRecords[0]);
  ASSERT_EQ(r.deplagCount, 1);
  EXPECT_EQ(r.deplags[0], &b.deplagRecords[0]);
  EXPECT_EQ(b.compRecords[0].stateSymbol, step_.program.symbol("cyc"));

  ASSERT_EQ(back.evalCount, 1);
  EXPECT_EQ(back.evalRecords[0].name, step_.program.symbol("e"));
  ASSERT_EQ(back.evalRecords[0].comp.count, 1);
  EXPECT_EQ(back.evalRecords[0].comp.coefficients[0], 2.0);
  EXPECT_EQ(back.evalRecords[0].comp.symbols.entries[0], step_.program.symbol("cc"));
}

// The stored model keeps a STATE's initial covariance (COV1) as its own description beside the
// disturbance covariance: form, order, rank, factor flag, its symbol and its numbers come back.
TEST_F(ModelInfoTest, TheInitialCovarianceOfAStateIsStoredOfItsOwn) {
  // The fixture's original_ was copied in SetUp, before this covariance exists, so the test alters
  // the declaration and makes a copy of its own.
  std::vector<HostProgramSymbol*> initialSymbols{step_.step.symbol("w")};
  double initialValues[1] = {2.5};
  SspCovarianceSpec& cov1 = step_.cycle.cov1;
  // Form, symbol and number all differ from those of the disturbance covariance (diagonal, w, 2.5
  // against identity, v, 0.5), so storing one description in the place of the other would show.
  cov1.form = kSspFormDiagonal;
  cov1.elementCount = 1;
  cov1.order = 1;
  cov1.rank = 1;
  cov1.asFactor = 1;
  cov1.symbols = listOf(initialSymbols);
  cov1.values = initialValues;
  SspRunModel run = fresh();
  ASSERT_EQ(sspCopyProcModel(step_.context, run), 0);
  const std::vector<uint8_t> bytes = written(run);
  ASSERT_FALSE(bytes.empty());
  SspRunModel back = fresh();
  ASSERT_EQ(read(bytes, back), 0);
  EXPECT_EQ(written(back), bytes);
  ASSERT_EQ(back.model.stateCount, 1);
  const SspElement& e = back.model.stateRecords[0];
  EXPECT_EQ(e.cov1.form, kSspFormDiagonal);
  EXPECT_EQ(e.cov1.elementCount, 1);
  EXPECT_EQ(e.cov1.order, 1);
  EXPECT_EQ(e.cov1.rank, 1);
  EXPECT_EQ(e.cov1.asFactor, 1);
  ASSERT_EQ(e.cov1.symbols.count, 1);
  EXPECT_EQ(e.cov1.symbols.entries[0], step_.program.symbol("w"));
  ASSERT_NE(e.cov1.values, nullptr);
  EXPECT_EQ(e.cov1.values[0], 2.5);
  // The disturbance covariance is still its own.
  EXPECT_EQ(e.cov.form, kSspFormIdentity);
  ASSERT_EQ(e.cov.symbols.count, 1);
  EXPECT_EQ(e.cov.symbols.entries[0], step_.program.symbol("v"));
  ASSERT_NE(e.cov.values, nullptr);
  EXPECT_EQ(e.cov.values[0], 0.5);
}

TEST_F(ModelInfoTest, AModelWithoutStatementRecordsReadsBackEmpty) {
  // Only the pool and the program are set. A count of zero must come back with a null pointer, and
  // the second write must accept such a model too.
  SspRunModel bare = fresh();
  const std::vector<uint8_t> first = written(bare);
  ASSERT_FALSE(first.empty());
  SspRunModel back = fresh();
  ASSERT_EQ(read(first, back), 0);
  EXPECT_EQ(back.model.stateCount, 0);
  EXPECT_EQ(back.model.stateRecords, nullptr);
  EXPECT_EQ(back.model.responses, nullptr);
  EXPECT_EQ(back.model.deplagStructure, nullptr);
  EXPECT_EQ(back.inputBuffer, nullptr);
  EXPECT_EQ(written(back), first);
}

TEST_F(ModelInfoTest, EveryCutOfTheStreamAndATrailingByteAreRefused) {
  const std::vector<uint8_t> bytes = written(original_);
  // Starting at zero includes the empty stream, and stopping before the full size leaves out the
  // one length that is valid. Each cut gets a fresh model, so nothing from an earlier failed read
  // can influence it.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SspRunModel back = fresh();
    // -1, or the item store's end-of-stream status for a word cut short.
    EXPECT_NE(read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), back), 0) << cut;
  }
  std::vector<uint8_t> longer = bytes;
  // A single zero byte is enough: the reader has to end exactly at the end of the stream, not
  // merely find enough bytes.
  longer.push_back(0);
  SspRunModel back = fresh();
  EXPECT_EQ(read(longer, back), kSspStoreMalformed);
}

// Damaged copies of a good stream: a byte set at an offset found by a search for the
// pattern the writer put there.
TEST_F(ModelInfoTest, DamagedStreamsAreRefused) {
  const std::vector<uint8_t> good = written(original_);
  // Adding the pattern's size to i avoids the unsigned wrap that subtracting it from a shorter
  // stream would cause. A pattern that isn't found records a failure and returns 0, so the test
  // goes on but is already failed.
  auto find = [&](const std::vector<uint8_t>& pattern, size_t from = 0) {
    for (size_t i = from; i + pattern.size() <= good.size(); ++i)
      if (std::memcmp(good.data() + i, pattern.data(), pattern.size()) == 0) return i;
    ADD_FAILURE() << "pattern not found";
    return size_t{0};
  };
  // The word is copied in the machine's byte order, the same order in which the patterns are
  // looked for and the damage is written.
  auto i32 = [](int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  // The head: 19 options, then adjointDisabled, byVarCount, inputBufferSize, idDeltaUsed.
  const size_t byVarCount = 20 * 4, bufferSize = 21 * 4, deltaUsed = 22 * 4;
  // The bytes overwrite what stands at the offset and leave the stream's length alone, so a
  // refusal comes from the content and not from a cut.
  struct Damage {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  // A stored name is a two-byte length, low byte first, followed by its letters without a
  // terminator.
  const size_t rhoName = find({3, 0, 'r', 'h', 'o'});
  // The STATE names come first, then the record: its name, then its image.
  const size_t cycleImage = find({3, 0, 'c', 'y', 'c'}, find({3, 0, 'c', 'y', 'c'}) + 1) + 5;
  // The search starts at the DEPLAG's name, because the word 2 also occurs earlier, as in
  // byVarCount. The name itself can't match, since its third byte is a letter and not zero.
  const size_t lagCount = find(i32(2), find({2, 0, 'd', 'l'}));
  // A count must be checked against the bytes left before it is multiplied or allocated: 1 << 29
  // lags of four bytes come to 2^31, which no longer fits an int32_t. Adding 2 to rhoName skips
  // the length, so rho becomes rhx while its length stays 3; the word just before the name tells
  // whether it is present.
  std::vector<Damage> cases = {
      {"a BY-variable count beyond the bytes", byVarCount, i32(1 << 28)},
      {"a negative BY-variable count", byVarCount, i32(-1)},
      {"an input buffer that does not fit the inputs", bufferSize, i32(32)},
      {"a spacing switch other than 0 or 1", deltaUsed, i32(2)},
      {"a name the program does not know", rhoName + 2, {'r', 'h', 'x'}},
      {"a name longer than 32 bytes", rhoName, {33, 0}},
      {"a presence word other than 0 or 1", rhoName - 4, i32(7)},
      {"a pointer byte of the cycle's image", cycleImage + 3, {1}},
      {"a padding byte of the cycle's image",
       cycleImage + offsetof(SspElement, transition.asFactor) + 1,
       {1}},
      {"a lag count beyond the bytes", lagCount, i32(1 << 29)},
  };
  for (const Damage& c : cases) {
    std::vector<uint8_t> bad = good;
    // A wrong offset stops the test here instead of letting the memcpy run past the end of the
    // vector.
    ASSERT_LE(c.at + c.bytes.size(), bad.size()) << c.what;
    std::memcpy(bad.data() + c.at, c.bytes.data(), c.bytes.size());
    SspRunModel back = fresh();
    EXPECT_EQ(read(bad, back), kSspStoreMalformed) << c.what;
  }
}

TEST_F(ModelInfoTest, AProgramWithoutAStoredNameFailsTheRead) {
  const std::vector<uint8_t> bytes = written(original_);
  // This program knows a, lv and y but not lw, cyc and others that the stream names. The bytes are
  // undamaged, so the refusal comes only from a name that can't be resolved.
  LoadedProgram other{"parms a lv; y = 0;"};
  SspRunModel back = fresh();
  back.program = other.program();
  EXPECT_EQ(read(bytes, back), kSspStoreMalformed);
}

// The parts of a VARMA specification of two series, as the STATE statement lays them out for a
// block with both sides full: the coefficients, each side's factor work and the patterns of its
// two orthogonal factors, the stationary covariance of the four stacked states (packed) and its
// work, the Kronecker systems of the block's width and, with an MA side, its own transition.
struct VarmaParts {
  // Each factor is of order 2, so it has a single element below the diagonal and needs one row
  // number; its values are the full 2 by 2 square.
  int32_t rows[4][1] = {{0}, {0}, {0}, {0}};
  double patternValues[4][4] = {{0.1, 0.2, 0.3, 0.4},
                                {0.5, 0.6, 0.7, 0.8},
                                {-0.1, -0.2, -0.3, -0.4},
                                {-0.5, -0.6, -0.7, -0.8}};
  SspLowerPattern patterns[4] = {};
  double ar[4] = {0.6, 0.2, -0.1, 0.4}, ma[4] = {0.3, 0.0, 0.2, 0.25};
  double arWork[2] = {1.5, 2.5}, maWork[2] = {3.5, 4.5};
  // With q = 1 the block's width is 4: ten doubles are a packed 4 by 4 triangle (4 * 5 / 2), 16 a
  // full square and 256 is 4^4 for the Kronecker system.
  double stationary[10] = {}, stationaryWork[16] = {}, kronecker[256] = {}, transition[16] = {};
  int32_t kroneckerIntegers[16] = {};
  SspVarmaSpec spec{};

  // The specification points into this object's own arrays, so the object must stay where it was
  // built; a copy would refer back to the first one. The code expects q to be 0 or 1.
  VarmaParts(int32_t q) {
    for (int32_t k = 0; k < 4; ++k) {
      SspLowerPattern& p = patterns[k];
      p.order = 2;
      p.orderLess1 = 1;
      p.rowNumbers = rows[k];
      p.lowerCount = 1;
      p.values = patternValues[k];
      // The four patterns get the angles 2 to 5 and the modes 0, 1, 2, 0. Together with their
      // different values this shows a pattern that was read into another's place.
      p.firstAngle = 2 + k;
      p.determinantMode = k % 3;
    }
    // Ramps give each element of an array its own number, so a shifted or shortened copy cannot
    // pass.
    for (int32_t i = 0; i < 10; ++i) stationary[i] = 0.5 + i;
    for (int32_t i = 0; i < 16; ++i) stationaryWork[i] = -0.25 * i;
    for (int32_t i = 0; i < 256; ++i) kronecker[i] = 0.125 * i;
    for (int32_t i = 0; i < 16; ++i) kroneckerIntegers[i] = i;
    for (int32_t i = 0; i < 16; ++i) transition[i] = 0.0625 * i;
    spec.seriesCount = 2;
    spec.width = q == 1 ? 4 : 2;
    spec.p = 1;
    spec.q = q;
    spec.arValues = ar;
    spec.arWork = arWork;
    spec.arPattern = &patterns[0];
    spec.arPattern2 = &patterns[1];
    // Without an MA side its four pointers stay null, and the read must bring them back as null.
    if (q == 1) {
      spec.maValues = ma;
      spec.maWork = maWork;
      spec.maPattern = &patterns[2];
      spec.maPattern2 = &patterns[3];
    }
    spec.stationaryCovariance = stationary;
    spec.stationaryWork = stationaryWork;
    spec.kroneckerWorkIntegers = kroneckerIntegers;
    spec.kroneckerWorkDoubles = kronecker;
    // For a VAR(1) the transition is the AR matrix itself, so the two pointers are deliberately
    // equal; with an MA side it is a 4 by 4 matrix with its own storage.
    spec.transition = q == 1 ? transition : ar;
    spec.subKind = q == 1 ? 5 : 1;
    spec.arFirstParm = 1;
    spec.maFirstParm = 5;
  }
};

class ModelInfoVarmaTest : public ModelInfoTest {
 protected:
  // The step's one STATE as a VARMA(1, q) block of two series, copied into a run model.
  SspRunModel varmaRun(VarmaParts& parts) {
    // The fixture's declaration is changed in place and keeps pointing at parts, so parts must
    // live through the copy. A second call replaces that pointer before it copies again.
    SspStateDecl& d = step_.cycle;
    d.kind = kSspStateVarma;
    d.seriesCount = 2;
    d.width = parts.spec.width;
    // The cycle's damping symbol must not stay behind on a block of another kind.
    d.rhoSymbol = nullptr;
    d.varma = &parts.spec;
    SspRunModel run = fresh();
    EXPECT_EQ(sspCopyProcModel(step_.context, run), 0);
    return run;
  }
};

// The block's ARMA specification comes back whole: the same bytes when written again, its
// orders, forms and every array, the factor patterns as records of their own; a VAR(1)'s
// transition is again its AR matrix itself.
TEST_F(ModelInfoVarmaTest, AVarmaBlockKeepsItsArmaSpecification) {
  for (const int32_t q : {0, 1}) {
    // The trace adds q to each failure message, since the same checks run for both orders.
    SCOPED_TRACE(q);
    VarmaParts parts(q);
    SspRunModel run = varmaRun(parts);
    const std::vector<uint8_t> bytes = written(run);
    ASSERT_FALSE(bytes.empty());
    SspRunModel back = fresh();
    ASSERT_EQ(read(bytes, back), 0);
    EXPECT_EQ(written(back), bytes);
    ASSERT_EQ(back.model.stateCount, 1);
    const SspElement& e = back.model.stateRecords[0];
    EXPECT_EQ(e.kind, kSspStateVarma);
    ASSERT_NE(e.arma, nullptr);
    const SspVarmaSpec& v = e.arma->spec;
    const SspVarmaSpec& w = parts.spec;
    EXPECT_EQ(v.seriesCount, 2);
    EXPECT_EQ(v.width, w.width);
    EXPECT_EQ(v.p, 1);
    EXPECT_EQ(v.q, q);
    EXPECT_EQ(v.subKind, w.subKind);
    EXPECT_EQ(v.maFirstParm, 5);
    const auto same = [](const double* a, const double* b, int n) {
      // A null pointer equals only another null. For q = 0 the MA arrays are null in the source,
      // so an array invented by the reader fails the check.
      if (a == nullptr || b == nullptr) return a == b;
      return std::equal(a, a + n, b);
    };
    EXPECT_TRUE(same(v.arValues, w.arValues, 4));
    EXPECT_TRUE(same(v.arWork, w.arWork, 2));
    EXPECT_TRUE(same(v.maValues, w.maValues, 4));
    EXPECT_TRUE(same(v.maWork, w.maWork, 2));
    EXPECT_TRUE(same(v.stationaryCovariance, w.stationaryCovariance, 10));
    EXPECT_TRUE(same(v.stationaryWork, w.stationaryWork, 16));
    // The Kronecker systems are of the block's width: width^2 integers, width^4 doubles.
    const int widthSquared = w.width * w.width;
    EXPECT_TRUE(same(v.kroneckerWorkDoubles, w.kroneckerWorkDoubles, widthSquared * widthSquared));
    ASSERT_NE(v.kroneckerWorkIntegers, nullptr);
    EXPECT_TRUE(std::equal(v.kroneckerWorkIntegers, v.kroneckerWorkIntegers + widthSquared,
                           w.kroneckerWorkIntegers));
    if (q == 0) {
      EXPECT_EQ(v.transition, v.arValues);
    } else {
      EXPECT_TRUE(same(v.transition, w.transition, 16));
      EXPECT_NE(v.transition, v.arValues);
    }
    // From here to the end of the loop body this array hides the fixture's read function, so a
    // further read of a stream has to come before it.
    SspLowerPattern* const read[4] = {v.arPattern, v.arPattern2, v.maPattern, v.maPattern2};
    for (int32_t k = 0; k < (q == 1 ? 4 : 2); ++k) {
      ASSERT_NE(read[k], nullptr) << k;
      EXPECT_EQ(read[k]->order, 2);
      EXPECT_EQ(read[k]->firstAngle, 2 + k);
      EXPECT_EQ(read[k]->determinantMode, k % 3);
      ASSERT_NE(read[k]->rowNumbers, nullptr);
      EXPECT_EQ(read[k]->rowNumbers[0], 0);
      EXPECT_TRUE(same(read[k]->values, parts.patternValues[k], 4)) << k;
    }
    if (q == 0) {
      EXPECT_EQ(v.maPattern, nullptr);
      EXPECT_EQ(v.maValues, nullptr);
    }
  }
}

// Every cut of a stream with a VARMA block is refused, and so are damaged specifications: a
// byte set at an offset found from the specification's image, which starts with the series
// count, the width, the diffuse count and the AR order.
TEST_F(ModelInfoVarmaTest, CutAndDamagedVarmaSpecificationsAreRefused) {
  // The block with both sides is used because its stream also holds the MA arrays and patterns and
  // the separate transition, so the cuts fall inside those too.
  VarmaParts parts(1);
  SspRunModel run = varmaRun(parts);
  const std::vector<uint8_t> good = written(run);
  ASSERT_FALSE(good.empty());
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SspRunModel back = fresh();
    EXPECT_NE(read(std::vector<uint8_t>(good.begin(), good.begin() + cut), back), 0) << cut;
  }
  const auto i32 = [](int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  std::vector<uint8_t> head;
  // The first four words are the ones named above: 2 series, width 4, no diffuse states, AR order
  // 1. The further three make the pattern 28 bytes long, which lowers the chance of a match
  // elsewhere. A change in the order of the specification's fields must be followed here.
  for (int32_t word : {2, 4, 0, 1, 0, 0, 1}) {
    const std::vector<uint8_t> b = i32(word);
    head.insert(head.end(), b.begin(), b.end());
  }
  const auto found = std::search(good.begin(), good.end(), head.begin(), head.end());
  ASSERT_NE(found, good.end());
  const size_t image = static_cast<size_t>(found - good.begin());
  // Offsets within SspArmaSpec can be added directly because the match begins at the first byte of
  // its image; this needs the series count to remain its first field.
  const auto at = [&](size_t offset) { return image + offset; };
  struct Damage {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  // Most of these numbers would be plausible alone and are wrong only beside others: width 3
  // against the element's 4, or 3 series against 2. The count 1 << 30 tests the arithmetic: a
  // square matrix of that order would take 2^60 doubles, or 2^63 bytes, one more than an int64_t
  // can hold.
  const Damage cases[] = {
      {"a sub-kind that is not the orders' and forms'", at(offsetof(SspArmaSpec, spec.subKind)),
       i32(3)},
      {"a width that is not the element's", at(offsetof(SspArmaSpec, spec.width)), i32(3)},
      {"more series than the element has", at(offsetof(SspArmaSpec, spec.seriesCount)), i32(3)},
      {"a series count past every array the bytes could hold",
       at(offsetof(SspArmaSpec, spec.seriesCount)), i32(1 << 30)},
      {"an AR order other than 0 or 1", at(offsetof(SspArmaSpec, spec.p)), i32(2)},
      {"a diagonal AR side with the full side's arrays", at(offsetof(SspArmaSpec, spec.arDiagonal)),
       i32(1)},
      {"a diffuse count without the diffuse flag", at(offsetof(SspArmaSpec, spec.diffuseCount)),
       i32(4)},
      {"a pointer byte of the image", at(offsetof(SspArmaSpec, spec.arWork)), {1}},
  };
  for (const Damage& c : cases) {
    // Each case starts again from the good stream, so damages never add up and a refusal belongs
    // to the one named.
    std::vector<uint8_t> bad = good;
    ASSERT_LE(c.at + c.bytes.size(), bad.size()) << c.what;
    std::memcpy(bad.data() + c.at, c.bytes.data(), c.bytes.size());
    SspRunModel back = fresh();
    EXPECT_EQ(read(bad, back), kSspStoreMalformed) << c.what;
  }
}

TEST_F(ModelInfoTest, TheScoringStoreKeepsTheModelRecord) {
  auto out = openStore("FIT", kHostStoreModeWrite);
  // The view refers to the run model and does not own it, so the model has to outlive the view;
  // the load below fills back through such a view.
  const SspScoreRun run = sspScoreRunOf(original_);
  ASSERT_EQ(sspStoreModelInfo(out, items_, run), 0);
  // The store is closed before it is opened again under the same name, so the reading side meets a
  // finished store.
  sspCloseStore(out, 0);
  auto in = openStore("FIT", kHostStoreModeRead);
  SspRunModel back = fresh();
  ASSERT_EQ(sspLoadModelInfo(in, items_, sspScoreRunOf(back)), 0);
  sspCloseStore(in, 0);
  // Both models are written through the plain item path and their bytes compared, which covers the
  // whole stored record without listing its fields again.
  EXPECT_EQ(written(back), written(original_));
}

}  // namespace
