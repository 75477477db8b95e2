// The copy of the procedure context's model into the run model. Records without names (the
// VARMA specification of a STATE) keep pointing at the step's arrays, which live as long as the
// run; everything holding a name is rebuilt in the parse pool around executor symbols.
#include "procs/statespace/stored/run_model_copy.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/trend_entries.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// Stands in for a missing parameter bound: a missing upper bound becomes this value and a missing
// lower bound its negative, so the bounds are finite numbers rather than missing values or
// infinities.
constexpr double kUnbounded = std::numeric_limits<double>::max();

// The interval name of the ID description. The context holds it in the host's own 8-bit
// encoding already (the statement's text, unchanged), so the copy only settles its length
// within the name's room and blanks the bytes after it: no byte past the name is kept.
void narrowIntervalName(procs::ProcInterval& interval) {
  constexpr int16_t room = static_cast<int16_t>(sizeof interval.name);
  // The clamp has to come before the fill below. A negative length would start the fill in front
  // of the name, and one beyond the room would turn the remaining byte count into a huge unsigned
  // size. With a length equal to the room the fill covers zero bytes.
  interval.nameLength = std::clamp<int16_t>(interval.nameLength, 0, room);
  std::memset(interval.name + interval.nameLength, ' ',
              static_cast<size_t>(room - interval.nameLength));
  interval.zero = 0;
}

// Rebuilds the context's declarations as run records, driven by copy(). Names go through symbol()
// and list(), optional numbers through scalar(), arrays through array(), and pool memory through
// zeros(). Failures are not returned step by step: the first one clears ok_, after which zeros()
// and symbol() yield null, the loops over records stop on null arrays, and copy() reports -1 at
// the end. A null pointer alone is therefore no error; it also stands for an absent or empty
// option.
class Copier {
 public:
  Copier(SspRunModel& run) : run_(run), program_(run.program) {}
  bool ok() const { return ok_; }

  template <class T>
  T* zeros(int64_t count) {
    // An empty request gives null without touching ok_, so a family with no records is not a
    // failure. After an earlier failure nothing more is taken from the pool.
    if (count <= 0 || !ok_) return nullptr;
    T* p = rtPoolArray<T>(run_.parsePool, count);
    if (p == nullptr) ok_ = false;
    return p;
  }
  template <class T>
  T* array(const T* source, int64_t count) {
    // An absent or empty source stays null in the run record and does not fail the copy. The
    // elements are copied one level deep: pointers inside them still lead to the source's storage.
    if (source == nullptr || count <= 0) return nullptr;
    T* p = zeros<T>(count);
    if (p != nullptr) std::copy(source, source + count, p);
    return p;
  }
  // A name of the statements as the executor's symbol; a name the program does not know fails
  // the copy.
  SspExeSymbol* symbol(const HostProgramSymbol* name) {
    // An optional name that was not given yields a null symbol and leaves ok_ alone; only a given
    // name that the program cannot find fails the copy.
    if (name == nullptr || !ok_) return nullptr;
    SspExeSymbol* s = program_->ops->findSymbol(program_, name->name, name->length, 0);
    if (s == nullptr) ok_ = false;
    return s;
  }
  SspExeList list(const HostSymbolList& names) {
    SspExeList out{};
    // Order follows the statement. A null entry is left out, which makes the list shorter than the
    // names, and the loop ends at the first unknown name, leaving a partial list in a copy that
    // will report failure.
    for (int32_t k = 0; k < names.count && ok_; ++k)
      if (SspExeSymbol* s = symbol(names.items[k])) program_->ops->listAppend(program_, &out, s);
    return out;
  }
  // Turns an optional number into a plain value: the run record holds the number itself or the
  // missing value, not a pointer into the declaration.
  static double scalar(const double* value) { return value != nullptr ? *value : kRtMissing; }

  // `order`: the option's order (the block's series for COV= and SLOPECOV=, COV1='s own order).
  SspMatrixSpec matrix(const SspCovarianceSpec& c, int32_t width, int32_t order) {
    // Pointers not set below stay null, so a null factor means the declaration has none. Where
    // there is one, its room is width times rank, with rank 0 taken as 1: width 3 gives 3 doubles
    // for rank 0 and 6 for rank 2. The element count must be settled before the values are copied,
    // because it is the length of that copy.
    SspMatrixSpec m{};
    m.rank = c.rank;
    m.order = c.order;
    m.asFactor = c.asFactor;
    m.form = c.form;
    // Known values are kept whole: a full matrix given by rows holds order x order of them,
    // more than the elements of its lower triangle that the statement counts.
    m.elementCount = c.freeElements > 0 || c.values == nullptr
                         ? c.elementCount
                         : static_cast<int32_t>(sspCovValueCount(
                               {c.form, c.asFactor != 0, true, c.values}, order, c.rank));
    m.symbols = list(c.symbols);
    m.valuesFixed = c.valuesFixed;
    m.freeElements = c.freeElements;
    m.firstElementParameter = c.firstElementParameter;
    // Free elements have no values of their own: the model assembly pointed them at its
    // parameter slots. The layout points them at the run's slots instead, numbering them; a
    // copy here would freeze them at their starting values.
    m.values = c.freeElements > 0 ? nullptr : array(c.values, m.elementCount);
    // The factor of an estimated covariance is computed by the run: room only.
    if (c.factor != nullptr) m.factor = zeros<double>(int64_t{width} * std::max(c.rank, 1));
    return m;
  }

  // Fills one STATE record. Counts, flags and positions are taken over unchanged, which works
  // because modelPart copies the records in declaration order, so an index into them means the
  // same thing in the run model.
  void state(const SspStateDecl& s, SspElement& e) {
    e.name = symbol(s.name);
    e.kindCode = s.kindCode;
    e.seriesCount = s.seriesCount;
    e.width = s.width;
    e.diffuseCount = s.diffuseCount;
    e.transition.form = s.tForm;
    e.transition.elementCount = s.tElementCount;
    e.transition.symbols = list(s.tSymbols);
    e.transition.valuesFixed = s.tValuesFixed;
    e.transition.freeElements = s.tFreeElements;
    e.transition.firstElementParameter = s.tFirstElementParameter;
    // Same rule as for the covariances in matrix(): free transition elements get no copied values,
    // since a copy would stay at the starting values while the parameters move.
    e.transition.values = s.tFreeElements > 0 ? nullptr : array(s.tValues, s.tElementCount);
    e.transitionSparseSymbols = list(s.tSparseSymbols);
    e.listedTransitionCount = s.listedTransitionCount;
    // Four parallel arrays of the same length describe the listed elements; with a count of zero
    // all four stay null.
    for (int k = 0; k < 4; ++k)
      e.listedTransitionPositions[k] =
          array(s.listedTransitionPositions[k], s.listedTransitionCount);
    e.cov = matrix(s.cov, s.width, s.seriesCount);
    // COV1= may carry its own order. Without one the whole state width is used: a block of width 6
    // for 2 series reads COV= with order 2 but COV1= with order 6.
    e.cov1 = matrix(s.cov1, s.width, s.cov1.order > 0 ? s.cov1.order : s.width);
    e.kind = s.kind;
    e.continuousTime = s.continuousTime;
    e.dampingIsOne = s.dampingIsOne;
    e.rhoSymbol = symbol(s.rhoSymbol);
    e.rhoValue = scalar(s.rhoValue);
    e.rhoFixed = s.rhoFixed;
    // Both parameter numbers start at -1, the mark parmSlot also gives the trend slots, so that a
    // parameter not yet numbered cannot be taken for number 0.
    e.rhoParm = -1;
    e.periodParm = -1;
    e.periodSymbol = symbol(s.periodSymbol);
    e.periodValue = scalar(s.periodValue);
    e.periodFixed = s.periodFixed;
    e.seasonLength = s.seasonLength;
    e.harmonicCount = s.harmonicCount;
    e.highestHarmonic = s.highestHarmonic;
    e.harmonics = array(s.harmonics, s.harmonicCount);
    e.slopeCov = matrix(s.slopeCov, s.width, s.seriesCount);
    // The ARMA record exists only for a STATE with a VARMA specification; for other kinds the
    // pointer is left as it was allocated.
    if (s.varma != nullptr) {
      e.arma = zeros<SspArmaSpec>(1);
      if (e.arma != nullptr) {
        // The run's layout numbers the angle records among all parameters: records of its own,
        // so that the declaration's keep their component numbers (the parameter tables read
        // them). Their values and the coefficient matrices are shared.
        SspVarmaSpec& v = e.arma->spec;
        // The whole-record assignment must precede the loop below, which reads the four pattern
        // pointers from this copy and replaces them with private one-record copies. A pattern that
        // is null stays null.
        v = *s.varma;
        for (SspLowerPattern** pattern : {&v.arPattern, &v.arPattern2, &v.maPattern, &v.maPattern2})
          *pattern = array(*pattern, 1);
      }
    }
    e.a0Count = s.a0Count;
    e.a0Symbols = list(s.a0Symbols);
    e.a0Values = array(s.a0Values, s.a0Count);
    e.a1Count = s.a1Count;
    e.a1LoadingCount = s.a1LoadingCount;
    e.a1Symbols = list(s.a1Symbols);
    e.a1Loading = array(s.a1Loading, s.a1LoadingCount);
    e.wColumns = s.wColumns;
    e.wGeneral = s.wGeneral;
    e.wIdentity = s.wIdentity;
    e.wDiagonal = s.wDiagonal;
    e.wGiven = s.wGiven;
    e.wCount = s.wCount;
    e.wSymbols = list(s.wSymbols);
    e.wValues = array(s.wValues, s.wCount);
    e.sinputCount = s.sinputCount;
    e.sinputSymbols = list(s.sinputSymbols);
    e.sinputValues = array(s.sinputValues, s.sinputCount);
    e.sinputFixed = s.sinputFixed;
    e.noStateElements = s.noStateElements;
    e.regressionForm = s.regressionForm;
    e.transitionConstant = s.transitionConstant;
    e.covariancesConstant = s.covariancesConstant;
    e.used = s.used;
    e.firstStateIndex = s.firstStateIndex;
    e.firstAugmentationColumn = s.firstAugmentationColumn;
    // The position in this array is the meaning of the flag. Positions 5 and 6 differ between the
    // families: here they are the AR and MA listings, while trend() puts the smoothing and filter
    // prints there.
    const int32_t print[8] = {s.printT,     s.printCov, s.printCorr, s.printCov1,
                              s.printCorr1, s.printAr,  s.printMa,   s.printBreakDetail};
    std::copy(print, print + 8, e.print);
    e.checkBreaks = s.checkBreaks;
    e.checkOverall = s.checkOverall;
    e.checkElementwise = s.checkElementwise;
  }

  // The link to the STATE is kept twice, as a symbol and as the block index with its element. Both
  // index fields rely on the STATE records keeping their declaration order.
  void comp(const SspCompDecl& c, SspCompItem& out) {
    out.name = symbol(c.name);
    out.stateSymbol = symbol(c.stateSymbol);
    out.blockIndex = c.blockIndex;
    out.element = c.element;
    out.isTrend = c.isTrend;
    out.coefficientCount = c.coefficientCount;
    out.coefficientSymbols = list(c.coefficientSymbols);
    out.coefficientValues = array(c.coefficientValues, c.coefficientCount);
    out.coefficientsConstant = c.coefficientsConstant;
    out.coefficientsParameterFree = c.coefficientsParameterFree;
    out.blockWidth = c.blockWidth;
    out.used = c.used;
    out.printSmooth = c.printSmooth;
    out.printFilter = c.printFilter;
  }

  // Lags and coefficients become pool arrays of the run, so writing the run's coefficients does
  // not change the declaration. A polynomial without lags has a count of 0 and two null arrays.
  SspLagPolynomial polynomial(const SspLagPolynomial& p) {
    SspLagPolynomial out{};
    out.lagCount = p.lagCount;
    out.lags = array(p.lags, p.lagCount);
    out.coefficients = array(p.coefficients, p.lagCount);
    return out;
  }

  // An ARIMA-type series: orders and coefficients copied; its work areas and derivative slots
  // are made afresh for the run (sspArimaSeriesWork).
  void arimaSeries(const SspTrendArmaTerm& t, SspArimaSeries& out) {
    // Takes over the orders and all other plain fields at once. It has to come first: every
    // pointer replaced below would be overwritten by the declaration's pointer if the assignment
    // came later.
    out.term = t;
    // The polynomial records are new, and each one then gets its own lag and coefficient arrays.
    // If the pool fails, the array is null, the loop does not run and ok_ carries the failure.
    out.term.arPolynomials = zeros<SspLagPolynomial>(t.arPolynomialCount);
    for (int32_t k = 0; k < t.arPolynomialCount && out.term.arPolynomials != nullptr; ++k)
      out.term.arPolynomials[k] = polynomial(t.arPolynomials[k]);
    out.term.maPolynomials = zeros<SspLagPolynomial>(t.maPolynomialCount);
    for (int32_t k = 0; k < t.maPolynomialCount && out.term.maPolynomials != nullptr; ++k)
      out.term.maPolynomials[k] = polynomial(t.maPolynomials[k]);
    out.term.differencing = polynomial(t.differencing);
    // The assignment above also brought in the declaration's work areas and slots. Clearing them
    // keeps the run from writing into those before it has its own.
    out.term.work = nullptr;
    out.term.slots = nullptr;
  }

  // Builds a parameter slot that is not yet numbered: no value pointer and parameter number -1. An
  // omitted value becomes the missing value, so an omitted number differs from a given 0.
  static SspTrendParmSlot parmSlot(SspExeSymbol* symbol, const double* value, int32_t fixed) {
    return SspTrendParmSlot{symbol, scalar(value), fixed, nullptr, -1};
  }

  void trend(const SspTrendDecl& t, SspTrend& out) {
    out.name = symbol(t.name);
    out.kind = t.kind;
    out.variance = parmSlot(symbol(t.varianceSymbol), t.varianceValue, t.varianceFixed);
    out.slopeVariance =
        parmSlot(symbol(t.slopeVarianceSymbol), t.slopeVarianceValue, t.slopeVarianceFixed);
    out.damping = parmSlot(symbol(t.dampingSymbol), t.dampingValue, t.dampingFixed);
    out.period = parmSlot(symbol(t.periodSymbol), t.periodValue, t.periodFixed);
    // One flag for whether any of the four slots above is driven by a program symbol, so it must
    // follow them. The two initial variances do not count; their slots are built without a symbol.
    out.symbolSwitch = out.variance.symbol != nullptr || out.slopeVariance.symbol != nullptr ||
                               out.damping.symbol != nullptr || out.period.symbol != nullptr
                           ? 1
                           : 0;
    out.order = t.order;
    out.diffuse = t.diffuse;
    out.allDiffuse = t.diffuse;
    // NODIFFUSE(COV1=) fixes the initial variances; otherwise they are estimated.
    const int32_t givenInitial = t.initialVariancesFixed != 0 ? 1 : 0;
    // With given initial variances the slot holds the declared value and is marked fixed.
    // Otherwise the declared value is ignored and the slot holds the missing value with the fixed
    // mark 0.
    out.initialVariance =
        parmSlot(nullptr, givenInitial != 0 ? t.fourthValue : nullptr, givenInitial);
    out.secondInitialVariance =
        parmSlot(nullptr, givenInitial != 0 ? t.fifthValue : nullptr, givenInitial);
    out.noDiffuse = t.noDiffuse;
    out.crossSymbols = list(t.crossSymbols);
    out.seriesCount = t.seriesCount;
    out.match = t.match;
    out.shared = t.match;
    // The condition groups as (noDiffuse and not ARMA) ? 1 : 0, so an ARIMA-type trend gets 0 here
    // even with NODIFFUSE.
    out.initialVarianceGiven = t.noDiffuse != 0 && t.kind != kSspTrendArma ? 1 : 0;
    out.transitionConstant = t.transitionConstant;
    out.covariancesConstant = t.covariancesConstant;
    out.transitionKnown = t.transitionKnown;
    out.allFixed = t.allFixed;
    out.variancesFixed = t.variancesFixed;
    if (t.armaTerms != nullptr && t.seriesCount > 0) {
      out.series = zeros<SspArimaSeries>(t.seriesCount);
      for (int32_t k = 0; k < t.seriesCount && out.series != nullptr; ++k)
        arimaSeries(t.armaTerms[k], out.series[k]);
      // Runs after all series have their orders and polynomials, and is skipped once anything has
      // failed, because the series array may then be null or only partly filled.
      if (ok_ && sspArimaSeriesWork(out, run_.parsePool) != 0) ok_ = false;
    }
    out.width = t.width;
    out.diffuseCount = t.diffuseCount;
    out.used = t.used;
    out.firstStateIndex = t.firstStateIndex;
    out.firstAugmentationColumn = t.firstAugmentationColumn;
    const int32_t print[8] = {t.printT,     t.printCov,    t.printCorr,   t.printCov1,
                              t.printCorr1, t.printSmooth, t.printFilter, t.printBreakDetail};
    std::copy(print, print + 8, out.print);
    out.checkBreaks = t.checkBreaks;
    out.checkOverall = t.checkOverall;
    out.checkElementwise = t.checkElementwise;
  }

  void irreg(const SspIrregDecl& i, SspIrregular& out) {
    out.name = symbol(i.name);
    out.used = i.used;
    out.varianceSymbol = symbol(i.varianceSymbol);
    out.varianceValue = scalar(i.varianceValue);
    out.varianceFixed = i.varianceFixed;
    // Tests the declaration's name rather than the looked-up symbol, so a failed lookup does not
    // make the variance appear constant.
    out.varianceConstant = i.varianceSymbol == nullptr ? 1 : 0;
    out.elementCount = i.elementCount;
    out.printSmooth = i.printSmooth;
  }

  void deplag(const SspDeplagDecl& d, SspDeplagItem& out) {
    out.name = symbol(d.name);
    out.response = symbol(d.response);
    out.laggedVariables = list(d.laggedVariables);
    // The count comes from the declaration and not from the run's symbol list, because the arrays
    // below are parallel to the declared variables.
    const int32_t g = d.laggedVariables.count;
    out.lagCounts = array(d.lagCounts, g);
    out.valuesGiven = array(d.valuesGiven, g);
    out.largestLag = array(d.largestLag, g);
    out.estimated = array(d.estimated, g);
    out.laggedResponseIndices = array(d.laggedResponseIndices, g);
    out.responseIndex = d.responseIndex;
    out.lagLists = zeros<int32_t*>(g);
    out.coefficientValues = zeros<double*>(g);
    out.coefficientSymbols = zeros<SspExeList>(g);
    // Reached with null arrays in two cases: no lagged variables, which is fine, or a pool
    // failure, which zeros() has already recorded.
    if (out.lagLists == nullptr || out.coefficientValues == nullptr ||
        out.coefficientSymbols == nullptr)
      return;
    // Each lagged variable has its own number of lags, hence arrays of pointers: with counts 2 and
    // 3, entry 0 leads to 2 lags and 2 coefficients and entry 1 to 3 of each. A count of 0 leaves
    // null entries.
    for (int32_t j = 0; j < g; ++j) {
      const int32_t lags = d.lagCounts != nullptr ? d.lagCounts[j] : 0;
      out.lagLists[j] = array(d.lagLists != nullptr ? d.lagLists[j] : nullptr, lags);
      out.coefficientValues[j] =
          array(d.coefficientValues != nullptr ? d.coefficientValues[j] : nullptr, lags);
      if (d.coefficientSymbols != nullptr)
        out.coefficientSymbols[j] = list(d.coefficientSymbols[j]);
    }
  }

  // The lag structure, its pair entries linked to the run model's DEPLAG records.
  void lagTable(const SspDeplagIndex& x, const SspModelPart& model, SspLagTable& out) {
    const int32_t n = x.n;
    // The pair tables are n x n, one row per response and one column per lagged response. The
    // product is formed in 64 bits so that it cannot overflow int32_t.
    const int64_t cells = int64_t{n} * n;
    out.n = n;
    out.takesPart = array(x.takesPart, n);
    out.deplagName = zeros<SspExeSymbol*>(n);
    for (int32_t r = 0; r < n && out.deplagName != nullptr && x.deplagName != nullptr; ++r)
      out.deplagName[r] = symbol(x.deplagName[r]);
    out.firstLagState = array(x.firstLagState, n);
    out.largestLagUsed = array(x.largestLagUsed, n);
    out.estimatedCount = array(x.estimatedCount, n);
    out.lagTermCount = array(x.lagTermCount, n);
    out.lagCount = array(x.lagCount, cells);
    out.largestLag = array(x.largestLag, cells);
    out.valuesGiven = array(x.valuesGiven, cells);
    out.estimated = array(x.estimated, cells);
    out.symbolsGiven = array(x.symbolsGiven, cells);
    out.firstParm = zeros<int32_t>(cells);
    out.lagLists = zeros<int32_t*>(cells);
    out.lagStateIndices = zeros<int32_t*>(cells);
    out.coefficientValues = zeros<double*>(cells);
    out.coefficientSymbols = zeros<SspExeSymbol**>(cells);
    // The linking below writes into the pair tables without testing each for null, so it may only
    // run when every allocation succeeded and there is at least one cell.
    if (!ok_ || cells == 0) return;
    for (int32_t i = 0; i < model.deplagCount; ++i) {
      const SspDeplagItem& d = model.deplagRecords[i];
      const int32_t r = d.responseIndex;
      // Records whose response is outside the table are passed over, as are lagged responses
      // outside it further down; this keeps the cell number within the n x n tables.
      if (r < 0 || r >= n || d.laggedResponseIndices == nullptr) continue;
      for (int32_t j = 0; j < d.laggedVariables.count; ++j) {
        const int32_t q = d.laggedResponseIndices[j];
        if (q < 0 || q >= n) continue;
        // Row-major position: with n = 3, response 1 and lagged response 2 meet in cell 1 * 3 + 2
        // = 5. If two records name the same pair, the later one replaces the links of the earlier.
        const int64_t cell = int64_t{r} * n + q;
        const int32_t lags = d.lagCounts[j];
        // Linked, not copied: the cell and the DEPLAG record share one lag list, and the
        // coefficient values and symbols below are shared the same way. A change made through one
        // is seen through the other.
        out.lagLists[cell] = d.lagLists[j];
        out.lagStateIndices[cell] =
            array(x.lagStateIndices != nullptr ? x.lagStateIndices[cell] : nullptr, lags);
        // Without state indices in the source the cell still gets an array of its own, one entry
        // per lag.
        if (out.lagStateIndices[cell] == nullptr) out.lagStateIndices[cell] = zeros<int32_t>(lags);
        // The value link is set only for a pair flagged as having values, and the symbol link
        // below only for one flagged as having symbols; otherwise the cell's pointer is left as
        // allocated.
        if (out.valuesGiven != nullptr && out.valuesGiven[cell] != 0)
          out.coefficientValues[cell] = d.coefficientValues[j];
        if (out.symbolsGiven != nullptr && out.symbolsGiven[cell] != 0)
          out.coefficientSymbols[cell] = d.coefficientSymbols[j].entries;
      }
    }
  }

  // Every record of a family whose name symbol has the same name as `name`, in record order.
  void response(const SspModelDecl& m, SspModelPart& model, SspResponse& out) {
    out.name = symbol(m.response);
    if (out.name != nullptr) {
      // The response's name serves as its label, cut to the label's room. The room is blanked
      // before the name goes in, and no terminator is written, so readers need labelLength.
      const size_t n = std::min<size_t>(out.name->length, sizeof out.label);
      std::memset(out.label, ' ', sizeof out.label);
      std::memcpy(out.label, out.name->name, n);
      out.labelLength = static_cast<int32_t>(n);
    }
    // The terms and the name set above must be in place before the link step at the end, which
    // matches component records against the terms and DEPLAG records against the name.
    out.terms = list(m.terms);
    out.regressionVariables = list(m.regressionVariables);
    out.printFilter = m.printFilter;
    out.printSmooth = m.printSmooth;
    out.printAo = m.printAo;
    out.distribute = m.distribute;
    out.accumulate = m.accumulate;
    out.startVariable = symbol(m.startVariable);
    out.responseStateIndex = m.responseStateIndex;
    out.responseLagStateIndex = m.responseLagStateIndex;
    // Components by name: every term that names a COMP, TREND or IRREG record links it; the
    // DEPLAG of the response is the one whose response is this MODEL's.
    if (sspLinkResponse(model, run_.parsePool, out) != 0) ok_ = false;
  }

  // The parameters as the front end started them (estimation/parameter_start_values): values,
  // bounds (a missing one: none), units and the saved copy every BY group starts from.
  void parameters(const SspContext& c, SspModelPart& model) {
    // Named parameters take the first numbers and unnamed ones follow. The program buffer filled
    // at the end of this method depends on that order.
    model.namedParmSymbols = list(c.decls.parmSymbols);
    for (int32_t k = 0; k < model.namedParmSymbols.count; ++k)
      model.namedParmSymbols.entries[k]->marks25 |= kKinbexMarkBound;
    model.namedParmCount = model.namedParmSymbols.count;
    // Taking the larger count keeps the unnamed count from going negative: 5 estimated parameters
    // with 3 names leave 2 unnamed, and 3 names with an estimation count of 0 give 3 parameters
    // and 0 unnamed.
    model.parmCount = std::max(c.estimation.parmCount, model.namedParmCount);
    model.unnamedParmCount = model.parmCount - model.namedParmCount;
    const int32_t n = model.parmCount;
    if (n == 0) return;  // no parameter block and no records
    // One block cut into four vectors of length n. For n = 5 the values take places 0 to 4, the
    // lower bounds 5 to 9, the upper bounds 10 to 14 and the saved starts 15 to 19.
    double* block = zeros<double>(int64_t{4} * n);
    if (block == nullptr) return;
    model.parmValues = block;
    model.parmLower = block + n;
    model.parmUpper = block + 2 * n;
    model.parmStart = block + 3 * n;
    for (int32_t k = 0; k < n; ++k) {
      const double value =
          c.estimation.parmValue != nullptr ? c.estimation.parmValue[k] : kRtMissing;
      const double lower =
          c.estimation.parmLower != nullptr ? c.estimation.parmLower[k] : kRtMissing;
      const double upper =
          c.estimation.parmUpper != nullptr ? c.estimation.parmUpper[k] : kRtMissing;
      model.parmValues[k] = value;
      model.parmLower[k] = rtIsMissing(lower) ? -kUnbounded : lower;
      model.parmUpper[k] = rtIsMissing(upper) ? kUnbounded : upper;
      // Without a separate array of initial values the current value becomes the saved start.
      model.parmStart[k] =
          c.estimation.parmInitial != nullptr ? c.estimation.parmInitial[k] : value;
    }
    model.parmWork = zeros<double>(n);
    // Room for one triangle of an n x n symmetric matrix: 15 doubles for n = 5. The 64-bit product
    // avoids overflow for large n.
    model.parmPacked = zeros<double>(int64_t{n} * (n + 1) / 2);
    model.parmFlags = zeros<uint8_t>(n);
    model.parmUnits = zeros<uint8_t>(n);
    if (model.parmUnits != nullptr && c.estimation.parmUnits != nullptr)
      std::copy(c.estimation.parmUnits,
                c.estimation.parmUnits + std::min(n, c.estimation.parmCount), model.parmUnits);
    model.namedParmRecords = zeros<SspNamedParm>(model.namedParmCount);
    model.unnamedParmRecords = zeros<SspBuiltinParm>(model.unnamedParmCount);
    // Holds the named parameters only. Index k here is also index k of parmValues, because the
    // named ones come first.
    run_.parmBuffer = zeros<double>(model.namedParmCount);
    for (int32_t k = 0; k < model.namedParmCount && run_.parmBuffer != nullptr; ++k)
      run_.parmBuffer[k] = model.parmValues[k];
  }

  // The order of the families matters. The lag table links to the DEPLAG records, and the
  // responses link to the COMP, TREND, IRREG and DEPLAG records, so those must be filled
  // beforehand. Each count is stored even when its array cannot be allocated; the failure then
  // shows only in ok_.
  void modelPart(const SspContext& c, SspModelPart& model) {
    model.responseCount = c.decls.modelCount;
    model.responseSymbols = list(c.decls.responseSymbols);
    if (c.decls.modelCount > 0 && c.decls.modelTermLists != nullptr) {
      model.responseElementLists = zeros<SspExeList>(c.decls.modelCount);
      for (int32_t m = 0; m < c.decls.modelCount && model.responseElementLists != nullptr; ++m)
        model.responseElementLists[m] = list(c.decls.modelTermLists[m]);
    }
    parameters(c, model);
    model.derivMode = c.model.derivMode;
    model.irregResponseCount = c.decls.irregUsedCount;
    model.stateCount = c.decls.stateDeclCount;
    model.stateNames = list(c.decls.stateNames);
    model.stateRecords = zeros<SspElement>(c.decls.stateDeclCount);
    for (int32_t k = 0; k < c.decls.stateDeclCount && model.stateRecords != nullptr; ++k) {
      state(c.decls.stateDecls[k], model.stateRecords[k]);
      // Uses the kind that state() has just stored. The count is only incremented here, so it
      // relies on the run model starting with zero.
      if (model.stateRecords[k].kind == kSspStateCycle) ++model.cycleCount;
    }
    model.compCount = c.decls.compDeclCount;
    model.compNames = list(c.decls.compNames);
    model.compRecords = zeros<SspCompItem>(c.decls.compDeclCount);
    for (int32_t k = 0; k < c.decls.compDeclCount && model.compRecords != nullptr; ++k)
      comp(c.decls.compDecls[k], model.compRecords[k]);
    model.trendCount = c.decls.trendDeclCount;
    model.trendNames = list(c.decls.trendNames);
    model.trendRecords = zeros<SspTrend>(c.decls.trendDeclCount);
    for (int32_t k = 0; k < c.decls.trendDeclCount && model.trendRecords != nullptr; ++k)
      trend(c.decls.trendDecls[k], model.trendRecords[k]);
    model.irregCount = c.decls.irregDeclCount;
    model.irregNames = list(c.decls.irregNames);
    model.irregRecords = zeros<SspIrregular>(c.decls.irregDeclCount);
    for (int32_t k = 0; k < c.decls.irregDeclCount && model.irregRecords != nullptr; ++k)
      irreg(c.decls.irregDecls[k], model.irregRecords[k]);
    model.deplagCount = c.decls.deplagDeclCount;
    model.deplagNames = list(c.decls.deplagNames);
    model.deplagRecords = zeros<SspDeplagItem>(c.decls.deplagDeclCount);
    for (int32_t k = 0; k < c.decls.deplagDeclCount && model.deplagRecords != nullptr; ++k)
      deplag(c.decls.deplagDecls[k], model.deplagRecords[k]);
    if (c.decls.deplagDeclCount > 0 && c.decls.deplagIndex != nullptr) {
      model.deplagStructure = zeros<SspLagTable>(1);
      if (model.deplagStructure != nullptr)
        lagTable(*c.decls.deplagIndex, model, *model.deplagStructure);
    }
    // The responses last: they link to the component records.
    model.responses = zeros<SspResponse>(c.decls.modelCount);
    // Unlike the loops above, this one also tests ok_, so no response is linked to component
    // records that an earlier failure left missing or partly filled.
    for (int32_t m = 0; m < c.decls.modelCount && model.responses != nullptr && ok_; ++m)
      response(c.decls.modelDecls[m], model, model.responses[m]);
    model.stateDim = c.model.stateDim;
    model.augmentedDim = c.model.augDim;
    model.regressionColumnCount = c.decls.regressionColumnCount;
    model.baseStateDim = c.model.baseStateDim;
    model.baseAugDim = c.model.baseAugDim;
  }

  // Stores one term list of an EVAL as parallel arrays of symbols, coefficients and indices, where
  // entry k of each belongs to the same term. A null index source leaves the index array null.
  void evalTerms(const HostSymbolList& names, int32_t count, const double* coefficients,
                 const int32_t* index, SspEvalTerms& out) {
    out.count = count;
    out.symbols = list(names);
    out.coefficients = array(coefficients, count);
    out.index = array(index, count);
  }

  void evals(const SspContext& c) {
    run_.evalCount = c.decls.evalDeclCount;
    run_.evalRecords = zeros<SspEvalItem>(c.decls.evalDeclCount);
    for (int32_t k = 0; k < c.decls.evalDeclCount && run_.evalRecords != nullptr; ++k) {
      const SspEvalDecl& e = c.decls.evalDecls[k];
      SspEvalItem& out = run_.evalRecords[k];
      out.name = symbol(e.name);
      out.regressionOnly = e.regressionOnly;
      out.printSmooth = e.printSmooth;
      out.printFilter = e.printFilter;
      // The full list has no index array, because its terms come from several families. The three
      // lists that follow split the terms into regression, component and trend terms, each with
      // positions within its own family.
      evalTerms(e.terms, e.termCount, e.coefficients, nullptr, out.all);
      evalTerms(e.regressionTerms, e.regressionTermCount, e.regressionCoefficients, e.column,
                out.regression);
      evalTerms(e.compTerms, e.compTermCount, e.compCoefficients, e.compIndex, out.comp);
      evalTerms(e.trendTerms, e.trendTermCount, e.trendCoefficients, e.trendIndex, out.trend);
    }
  }

  void idInfo(const SspContext& c) {
    SspIdInfo& id = run_.idInfo;
    // sspLoadInputDataB reads a value above 0 as the presence of an ID variable and then expects
    // the ID as the last input variable.
    id.variable = c.decls.idVar;
    if (c.decls.idSymbol != nullptr) {
      id.symbol = symbol(c.decls.idSymbol);
      // The name is cut to 32 bytes, and the stored length is the cut one, so length and text
      // agree.
      const auto n = static_cast<int16_t>(std::min<int32_t>(c.decls.idSymbol->length, 32));
      id.name.length = n;
      std::memcpy(id.name.text, c.decls.idSymbol->name, static_cast<size_t>(n));
    }
    const auto labelLength =
        static_cast<int16_t>(std::clamp<int32_t>(c.decls.idLabelLength, 0, 256));
    // The label's length was first forced into 0 to 256. Blanking the whole field before copying
    // leaves blanks, not leftover bytes, after a short label.
    std::memset(id.label.text, ' ', sizeof id.label.text);
    std::memcpy(id.label.text, c.decls.idLabel, static_cast<size_t>(labelLength));
    id.label.length = labelLength;
    id.continuous = c.decls.idContinuous;
    id.align = c.decls.idAlign;
    id.interval = c.decls.idInterval.descriptor;
    // Works on the run's own descriptor assigned just above, so the declaration's interval keeps
    // its name and length.
    narrowIntervalName(id.interval);
    id.intervalValid = c.decls.idInterval.valid;
    id.formatLength = c.decls.idFormatLength;
    std::memcpy(id.formatName, c.decls.idFormatName, sizeof id.formatName);
    id.formatWidth = c.decls.idFormatWidth;
    id.formatDecimals = c.decls.idFormatDecimals;
    id.formatInfo = c.decls.idFormatInfo;
    id.minSpacing = c.decls.idMinSpacing;
    id.maxSpacing = c.decls.idMaxSpacing;
  }

  int32_t copy(const SspContext& c) {
    // Checked before anything is written: the pool and the program are used without further tests
    // by all the other methods, and a run without either is returned unchanged.
    if (run_.parsePool == nullptr || program_ == nullptr) return -1;
    // The position is the meaning here too: procOptions has no names, so inserting or moving an
    // entry shifts the options for whoever reads them by index. The count 19 appears again in the
    // copy below.
    const int32_t options[19] = {
        c.options.noAnalysis,  c.options.pirtOff,     c.options.pirtOn,
        c.options.noEstCheck,  c.options.useUtilFile, c.options.technique,
        c.options.maxIter,     c.options.multiStart,  c.options.msStop,
        c.options.msNumStarts, c.options.cov1Adjust,  c.options.noSimpleSparse,
        c.options.fullZUpdate, c.options.noEffDer,    c.options.adjoint,
        c.options.optionsRead, c.options.sparseZ,     c.options.pathB,
        c.options.gradCheck};
    std::copy(options, options + 19, run_.procOptions);
    run_.adjointDisabled = c.options.noEffDer;
    run_.byVarCount = c.decls.copyVarCount;
    run_.byVars = array(c.decls.copyVarNumbers, c.decls.copyVarCount);
    idInfo(c);
    modelPart(c, run_.model);
    // Repeats the flag inside the model part, after modelPart has filled it.
    run_.model.adjointDisabledCopy = run_.adjointDisabled;
    run_.inputVars = list(c.data.inputVarList);
    for (int32_t k = 0; k < run_.inputVars.count; ++k)
      run_.inputVars.entries[k]->marks25 |= kKinbexMarkBound;
    run_.idDeltaUsed = c.data.idDelta != 0 ? 1 : 0;
    // Looked up only when the program uses the spacing, since a lookup of an unknown name would
    // fail the whole copy.
    if (run_.idDeltaUsed != 0) run_.idDeltaSymbol = symbol(c.data.idDeltaSymbol);
    // The size is in bytes, the allocation below in doubles. Three inputs and _ID_DELTA_ give 4
    // slots and 32 bytes; the spacing is the last slot, index 3, which is where sspPlaceRunRow
    // writes it.
    run_.inputBufferSize = 8 * (run_.inputVars.count + run_.idDeltaUsed);
    run_.inputBuffer = zeros<double>(run_.inputVars.count + run_.idDeltaUsed);
    // Holds the variable number for now; sspLoadInputDataB replaces it with 1 or 0 when it loads a
    // BY group.
    run_.data.idVariable = c.decls.idVar;
    run_.perGroupOption = c.estimation.fullSensitivity;
    evals(c);
    // The one place where the collected failures become a status. After -1 the run may be partly
    // filled, with null arrays beside nonzero counts, and must not be used.
    return ok_ ? 0 : -1;
  }

 private:
  SspRunModel& run_;
  // Taken from the run at construction and possibly null; copy() tests it before the first name
  // lookup.
  KinbexProgram* program_;
  // Goes from true to false once and is not set back, so a Copier serves a single copy.
  bool ok_ = true;
};

// Moves a collected vector into pool memory that outlives it. An empty vector gives null and
// leaves ok alone; only a refused allocation clears it. For the link lists the elements are
// pointers, so the records themselves are not duplicated.
template <class T>
T* poolCopy(HostPool* pool, const std::vector<T>& values, bool& ok) {
  if (values.empty()) return nullptr;
  T* p = rtPoolArray<T>(pool, static_cast<int64_t>(values.size()));
  if (p == nullptr) {
    ok = false;
    return nullptr;
  }
  std::copy(values.begin(), values.end(), p);
  return p;
}

// An exact comparison of length and bytes, so letter case counts. A null symbol matches nothing,
// not even another null.
bool sameName(const SspExeSymbol* a, const SspExeSymbol* b) {
  return a != nullptr && b != nullptr && a->length == b->length &&
         std::memcmp(a->name, b->name, a->length) == 0;
}

template <class Record>
void appendByName(const SspExeSymbol* name, Record* records, int32_t count,
                  std::vector<Record*>& out) {
  // Does not stop at the first match: records sharing a name are all linked, in record order.
  for (int32_t k = 0; k < count; ++k)
    if (sameName(records[k].name, name)) out.push_back(&records[k]);
}

}  // namespace

int32_t sspCopyProcModel(const SspContext& context, SspRunModel& run) {
  return Copier(run).copy(context);
}

// Finds the components of one response by comparing names. The links point into the model's record
// arrays, so those must already be filled and must stay where they are afterwards.
int32_t sspLinkResponse(const SspModelPart& model, HostPool* pool, SspResponse& out) {
  bool ok = true;
  std::vector<SspCompItem*> comps;
  std::vector<SspTrend*> trends;
  std::vector<SspIrregular*> irregs;
  // A term is tried against all three families, and a term matching none adds nothing and is no
  // error. Links come out in term order: terms B, A with COMP records A, B give B first, then A. A
  // term listed twice is linked twice.
  for (int32_t k = 0; k < out.terms.count; ++k) {
    const SspExeSymbol* term = out.terms.entries[k];
    appendByName(term, model.compRecords, model.compCount, comps);
    appendByName(term, model.trendRecords, model.trendCount, trends);
    appendByName(term, model.irregRecords, model.irregCount, irregs);
  }
  std::vector<SspDeplagItem*> deplags;
  // DEPLAG records are found through the response they belong to, not through the terms, so they
  // are linked even when the MODEL does not list them.
  for (int32_t k = 0; k < model.deplagCount; ++k) {
    if (sameName(model.deplagRecords[k].response, out.name))
      deplags.push_back(&model.deplagRecords[k]);
  }
  // The counts come from the collected vectors and are set even when the pool refuses the array.
  // After a return of -1 a positive count may therefore stand beside a null pointer.
  out.compCount = static_cast<int32_t>(comps.size());
  out.comps = poolCopy(pool, comps, ok);
  out.trendCount = static_cast<int32_t>(trends.size());
  out.trends = poolCopy(pool, trends, ok);
  out.irregCount = static_cast<int32_t>(irregs.size());
  out.irregs = poolCopy(pool, irregs, ok);
  out.deplagCount = static_cast<int32_t>(deplags.size());
  out.deplags = poolCopy(pool, deplags, ok);
  return ok ? 0 : -1;
}

}  // namespace ssm
