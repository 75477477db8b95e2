// The statement records of "ModelInfo_S" (see model_info_records.h). Work areas that the
// layout and the dependency analysis fill (derivative records, bound value slots, cycle
// dependents) are not stored; they are null or zero after reading. A VARMA block's ARMA
// specification is kept whole, its arrays as the fitted run left them.
#include "procs/statespace/stored/model_info_records.h"

#include "procs/statespace/stored/run_model_copy.h"

namespace ssm {
namespace {

#define SSP_MATRIX_FIELDS(T, m)                                                                   \
  SSP_FIELD(T, m.rank, I32, 1), SSP_FIELD(T, m.order, I32, 1), SSP_FIELD(T, m.asFactor, Byte, 1), \
      SSP_FIELD(T, m.form, I32, 1), SSP_FIELD(T, m.elementCount, I32, 1),                         \
      SSP_FIELD(T, m.valuesFixed, I32, 1), SSP_FIELD(T, m.freeElements, I32, 1),                  \
      SSP_FIELD(T, m.firstElementParameter, I32, 1)

constexpr SspFieldRun kElementMap[] = {
    SSP_FIELD(SspElement, kindCode, I32, 1),
    SSP_FIELD(SspElement, seriesCount, I32, 1),
    SSP_FIELD(SspElement, width, I32, 1),
    SSP_FIELD(SspElement, diffuseCount, I32, 1),
    SSP_MATRIX_FIELDS(SspElement, transition),
    SSP_FIELD(SspElement, listedTransitionCount, I32, 1),
    SSP_MATRIX_FIELDS(SspElement, cov),
    SSP_MATRIX_FIELDS(SspElement, cov1),
    SSP_FIELD(SspElement, kind, I32, 1),
    SSP_FIELD(SspElement, continuousTime, I32, 1),
    SSP_FIELD(SspElement, dampingIsOne, I32, 1),
    SSP_FIELD(SspElement, rhoValue, F64, 1),
    SSP_FIELD(SspElement, rhoFixed, I32, 1),
    SSP_FIELD(SspElement, rhoParm, I32, 1),
    SSP_FIELD(SspElement, periodValue, F64, 1),
    SSP_FIELD(SspElement, periodFixed, I32, 1),
    SSP_FIELD(SspElement, periodParm, I32, 1),
    SSP_FIELD(SspElement, seasonLength, I32, 1),
    SSP_FIELD(SspElement, harmonicCount, I32, 1),
    SSP_FIELD(SspElement, highestHarmonic, I32, 1),
    SSP_MATRIX_FIELDS(SspElement, slopeCov),
    SSP_FIELD(SspElement, a0Count, I32, 1),
    SSP_FIELD(SspElement, a1Count, I32, 1),
    SSP_FIELD(SspElement, a1LoadingCount, I32, 1),
    SSP_FIELD(SspElement, wColumns, I32, 1),
    SSP_FIELD(SspElement, wGeneral, Byte, 1),
    SSP_FIELD(SspElement, wIdentity, Byte, 1),
    SSP_FIELD(SspElement, wDiagonal, Byte, 1),
    SSP_FIELD(SspElement, wGiven, Byte, 1),
    SSP_FIELD(SspElement, wCount, I32, 1),
    SSP_FIELD(SspElement, sinputCount, I32, 1),
    SSP_FIELD(SspElement, sinputFixed, I32, 1),
    SSP_FIELD(SspElement, noStateElements, I32, 1),
    SSP_FIELD(SspElement, regressionForm, I32, 1),
    SSP_FIELD(SspElement, transitionConstant, I32, 1),
    SSP_FIELD(SspElement, covariancesConstant, I32, 1),
    SSP_FIELD(SspElement, used, I32, 1),
    SSP_FIELD(SspElement, excluded, I32, 1),
    SSP_FIELD(SspElement, firstStateIndex, I32, 1),
    SSP_FIELD(SspElement, firstAugmentationColumn, I32, 1),
    SSP_FIELD(SspElement, print, I32, 8),
    SSP_FIELD(SspElement, checkBreaks, I32, 1),
    SSP_FIELD(SspElement, checkOverall, I32, 1),
    SSP_FIELD(SspElement, checkElementwise, I32, 1),
};

constexpr SspFieldRun kCompMap[] = {
    SSP_FIELD(SspCompItem, blockIndex, I32, 1),
    SSP_FIELD(SspCompItem, element, I32, 1),
    SSP_FIELD(SspCompItem, isTrend, I32, 1),
    SSP_FIELD(SspCompItem, coefficientCount, I32, 1),
    SSP_FIELD(SspCompItem, coefficientsConstant, I32, 1),
    SSP_FIELD(SspCompItem, blockWidth, I32, 1),
    SSP_FIELD(SspCompItem, used, I32, 1),
    SSP_FIELD(SspCompItem, printSmooth, I32, 1),
    SSP_FIELD(SspCompItem, printFilter, I32, 1),
    SSP_FIELD(SspCompItem, coefficientsParameterFree, I32, 1),
};

#define SSP_SLOT_FIELDS(slot)                                                       \
  SSP_FIELD(SspTrend, slot.value, F64, 1), SSP_FIELD(SspTrend, slot.fixed, I32, 1), \
      SSP_FIELD(SspTrend, slot.firstParm, I32, 1)

constexpr SspFieldRun kTrendMap[] = {
    SSP_FIELD(SspTrend, kind, I32, 1),
    SSP_SLOT_FIELDS(variance),
    SSP_SLOT_FIELDS(slopeVariance),
    SSP_SLOT_FIELDS(damping),
    SSP_SLOT_FIELDS(period),
    SSP_SLOT_FIELDS(initialVariance),
    SSP_SLOT_FIELDS(secondInitialVariance),
    SSP_FIELD(SspTrend, symbolSwitch, I32, 1),
    SSP_FIELD(SspTrend, shared, I32, 1),
    SSP_FIELD(SspTrend, allDiffuse, I32, 1),
    SSP_FIELD(SspTrend, initialVarianceGiven, I32, 1),
    SSP_FIELD(SspTrend, order, I32, 1),
    SSP_FIELD(SspTrend, diffuse, I32, 1),
    SSP_FIELD(SspTrend, noDiffuse, I32, 1),
    SSP_FIELD(SspTrend, seriesCount, I32, 1),
    SSP_FIELD(SspTrend, match, I32, 1),
    SSP_FIELD(SspTrend, width, I32, 1),
    SSP_FIELD(SspTrend, diffuseCount, I32, 1),
    SSP_FIELD(SspTrend, used, I32, 1),
    SSP_FIELD(SspTrend, firstStateIndex, I32, 1),
    SSP_FIELD(SspTrend, firstAugmentationColumn, I32, 1),
    SSP_FIELD(SspTrend, print, I32, 8),
    SSP_FIELD(SspTrend, checkBreaks, I32, 1),
    SSP_FIELD(SspTrend, checkOverall, I32, 1),
    SSP_FIELD(SspTrend, checkElementwise, I32, 1),
};

constexpr SspFieldRun kArimaMap[] = {
    SSP_FIELD(SspArimaSeries, term.varianceDependsOnParameters, Byte, 1),
    SSP_FIELD(SspArimaSeries, term.seasonLength, I32, 1),
    SSP_FIELD(SspArimaSeries, term.p, I32, 1),
    SSP_FIELD(SspArimaSeries, term.q, I32, 1),
    SSP_FIELD(SspArimaSeries, term.sp, I32, 1),
    SSP_FIELD(SspArimaSeries, term.sq, I32, 1),
    SSP_FIELD(SspArimaSeries, term.d, I32, 1),
    SSP_FIELD(SspArimaSeries, term.sd, I32, 1),
    SSP_FIELD(SspArimaSeries, term.arPolynomialCount, I32, 1),
    SSP_FIELD(SspArimaSeries, term.maPolynomialCount, I32, 1),
    SSP_FIELD(SspArimaSeries, term.arEstimated, Byte, 1),
    SSP_FIELD(SspArimaSeries, term.sarEstimated, Byte, 1),
    SSP_FIELD(SspArimaSeries, term.maEstimated, Byte, 1),
    SSP_FIELD(SspArimaSeries, term.smaEstimated, Byte, 1),
    SSP_FIELD(SspArimaSeries, term.differencedNotDiffuse, I32, 1),
    SSP_FIELD(SspArimaSeries, term.stateSpan, I32, 1),
    SSP_FIELD(SspArimaSeries, term.firstParm, I32, 4),
    SSP_FIELD(SspArimaSeries, term.position, I32, 1),
};

constexpr SspFieldRun kIrregMap[] = {
    SSP_FIELD(SspIrregular, used, I32, 1),
    SSP_FIELD(SspIrregular, varianceValue, F64, 1),
    SSP_FIELD(SspIrregular, varianceFixed, I32, 1),
    SSP_FIELD(SspIrregular, varianceConstant, I32, 1),
    SSP_FIELD(SspIrregular, elementCount, I32, 1),
    SSP_FIELD(SspIrregular, printSmooth, I32, 1),
};

constexpr SspFieldRun kDeplagMap[] = {
    SSP_FIELD(SspDeplagItem, failed, I32, 1),
    SSP_FIELD(SspDeplagItem, responseIndex, I32, 1),
};

constexpr SspFieldRun kLagTableMap[] = {SSP_FIELD(SspLagTable, n, I32, 1)};

constexpr SspFieldRun kEvalMap[] = {
    SSP_FIELD(SspEvalItem, regressionOnly, I32, 1),   SSP_FIELD(SspEvalItem, printSmooth, I32, 1),
    SSP_FIELD(SspEvalItem, printFilter, I32, 1),      SSP_FIELD(SspEvalItem, all.count, I32, 1),
    SSP_FIELD(SspEvalItem, regression.count, I32, 1), SSP_FIELD(SspEvalItem, comp.count, I32, 1),
    SSP_FIELD(SspEvalItem, trend.count, I32, 1),
};

constexpr SspFieldRun kResponseMap[] = {
    SSP_FIELD(SspResponse, label, Byte, 256),
    SSP_FIELD(SspResponse, labelLength, I32, 1),
    SSP_FIELD(SspResponse, printFilter, I32, 1),
    SSP_FIELD(SspResponse, printSmooth, I32, 1),
    SSP_FIELD(SspResponse, printAo, I32, 1),
    SSP_FIELD(SspResponse, distribute, I32, 1),
    SSP_FIELD(SspResponse, accumulate, I32, 1),
    SSP_FIELD(SspResponse, responseStateIndex, I32, 1),
    SSP_FIELD(SspResponse, responseLagStateIndex, I32, 1),
};

// The values of a matrix specification and its factor's room (width by at least one column).
int32_t codeMatrix(SspInfoCodec& io, SspMatrixSpec& m, int32_t width) {
  if (const int32_t st = io.list(m.symbols)) return st;
  // The values of free elements are the run's parameter slots, which the parameter block
  // keeps: the scoring run's layout points them at the parameters read back.
  if (m.freeElements > 0) {
    if (io.reading()) m.values = nullptr;
  } else if (const int32_t st = io.doubles(m.values, m.elementCount)) {
    return st;
  }
  return io.doubles(m.factor, int64_t{width} * (m.rank > 1 ? m.rank : 1));
}

int32_t codePolynomial(SspInfoCodec& io, SspLagPolynomial& p) {
  if (const int32_t st = io.word(p.lagCount)) return st;
  if (const int32_t st = io.ints(p.lags, p.lagCount)) return st;
  return io.doubles(p.coefficients, p.lagCount);
}

// An optional array of lag polynomials; each takes at least its count and two presence words.
int32_t codePolynomials(SspInfoCodec& io, SspLagPolynomial*& polys, int32_t count) {
  bool present = polys != nullptr && count > 0;
  if (const int32_t st = io.flag(present)) return st;
  if (!present) {
    if (io.reading()) polys = nullptr;
    return 0;
  }
  if (count <= 0) return kSspStoreMalformed;
  if (const int32_t st = io.records(polys, count, 12)) return st;
  for (int32_t k = 0; k < count; ++k)
    if (const int32_t st = codePolynomial(io, polys[k])) return st;
  return 0;
}

int32_t codeArimaSeries(SspInfoCodec& io, SspArimaSeries& s) {
  if (const int32_t st = io.image(s, kArimaMap)) return st;
  SspTrendArmaTerm& t = s.term;
  if (const int32_t st = codePolynomials(io, t.arPolynomials, t.arPolynomialCount)) return st;
  if (const int32_t st = codePolynomials(io, t.maPolynomials, t.maPolynomialCount)) return st;
  return codePolynomial(io, t.differencing);
}

// A VARMA block's specification (TYPE=VARMA of a STATE): its orders, forms and the component
// parameter numbers of its sides as the fit's layout left them (the scoring run's layout
// numbers them again, as it does the angles of each factor pattern).
constexpr SspFieldRun kVarmaMap[] = {
    SSP_FIELD(SspArmaSpec, spec.seriesCount, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.width, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.diffuseCount, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.p, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.arDiagonal, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.arIdentity, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.q, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.maDiagonal, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.maIdentity, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.diffuse, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.showAll, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.arValuesGiven, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.maValuesGiven, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.pureDiagonalAr, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.subKind, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.arFirstParm, I32, 1),
    SSP_FIELD(SspArmaSpec, spec.maFirstParm, I32, 1),
};

// The strictly-lower-triangle pattern of an orthogonal factor of a full coefficient matrix.
constexpr SspFieldRun kLowerPatternMap[] = {
    SSP_FIELD(SspLowerPattern, order, I32, 1),
    SSP_FIELD(SspLowerPattern, orderLess1, I32, 1),
    SSP_FIELD(SspLowerPattern, lowerCount, I32, 1),
    SSP_FIELD(SspLowerPattern, firstAngle, I32, 1),
    SSP_FIELD(SspLowerPattern, determinantMode, I32, 1),
};

// The most series a stored VARMA block may have: its arrays of order m^4 stay countable in 64
// bits (a block near this size could never have been fitted).
constexpr int32_t kVarmaSeriesLimit = 1 << 14;

// One orthogonal factor's pattern of order m behind a presence word.
int32_t codeLowerPattern(SspInfoCodec& io, SspLowerPattern*& pattern, int32_t m) {
  bool present = pattern != nullptr;
  if (const int32_t st = io.flag(present)) return st;
  if (!present) {
    if (io.reading()) pattern = nullptr;
    return 0;
  }
  if (const int32_t st = io.records(pattern, 1, static_cast<int64_t>(sizeof(SspLowerPattern))))
    return st;
  SspLowerPattern& x = *pattern;
  if (const int32_t st = io.image(x, kLowerPatternMap)) return st;
  if (x.order != m || x.orderLess1 != m - 1 || int64_t{x.lowerCount} != int64_t{m} * (m - 1) / 2)
    return kSspStoreMalformed;
  if (const int32_t st = io.ints(x.rowNumbers, m - 1)) return st;
  if (const int32_t st = io.doubles(x.values, int64_t{m} * m)) return st;
  if (!io.reading()) return 0;
  // The pattern's rows are numbered 0 .. m-2 (a full side has m > 1).
  if (x.rowNumbers == nullptr || x.values == nullptr) return kSspStoreMalformed;
  for (int32_t i = 0; i < m - 1; ++i)
    if (x.rowNumbers[i] != i) return kSspStoreMalformed;
  return 0;
}

// One side (AR or MA) of a VARMA block of m series: its coefficients (m on the diagonal of a
// diagonal or identity side, m x m for a full one), and for a full side the work of its factors
// and the patterns of its two orthogonal factors.
struct SspVarmaSideRefs {
  int32_t order, diagonal;
  double*& values;
  double*& work;
  SspLowerPattern*& pattern;
  SspLowerPattern*& pattern2;
};

int32_t codeVarmaSide(SspInfoCodec& io, const SspVarmaSideRefs& side, int32_t m) {
  const bool full = side.order == 1 && side.diagonal == 0;
  const int64_t count = side.order != 1 ? 0 : full ? int64_t{m} * m : m;
  if (const int32_t st = io.doubles(side.values, count)) return st;
  if (const int32_t st = io.doubles(side.work, full ? m : 0)) return st;
  if (const int32_t st = codeLowerPattern(io, side.pattern, m)) return st;
  if (const int32_t st = codeLowerPattern(io, side.pattern2, m)) return st;
  if (!io.reading()) return 0;
  // What the run reads of the side: its coefficients when it has the order, and a full side's
  // work and factors; a side of order 0 has none of them.
  if (side.order != 1)
    return side.values == nullptr && side.work == nullptr && side.pattern == nullptr &&
                   side.pattern2 == nullptr
               ? 0
               : kSspStoreMalformed;
  if (side.values == nullptr) return kSspStoreMalformed;
  if (full != (side.work != nullptr && side.pattern != nullptr && side.pattern2 != nullptr))
    return kSspStoreMalformed;
  return full || (side.pattern == nullptr && side.pattern2 == nullptr) ? 0 : kSspStoreMalformed;
}

bool isWord01(int32_t value) { return value == 0 || value == 1; }

// The shape read back agrees with itself and with its element: every array the run indexes by
// the orders and forms is there with the size they give it.
bool varmaShapeHolds(const SspVarmaSpec& v, const SspElement& e) {
  for (int32_t w : {v.p, v.q, v.arDiagonal, v.arIdentity, v.maDiagonal, v.maIdentity, v.diffuse,
                    v.showAll, v.arValuesGiven, v.maValuesGiven, v.pureDiagonalAr})
    if (!isWord01(w)) return false;
  const int32_t m = v.seriesCount;
  if (m < 1 || m > kVarmaSeriesLimit || m != e.seriesCount) return false;
  if (v.width != (v.q == 1 ? 2 * m : m) || v.width != e.width) return false;
  if (v.diffuseCount != (v.diffuse != 0 ? v.width : 0)) return false;
  if ((v.arIdentity != 0 && v.arDiagonal == 0) || (v.maIdentity != 0 && v.maDiagonal == 0))
    return false;
  if (m == 1 && (v.arDiagonal == 0 || v.maDiagonal == 0)) return false;
  if (v.subKind != sspVarmaSubKindOf(v) || v.subKind == 0) return false;
  if (v.pureDiagonalAr != (v.q == 0 && v.p == 1 && v.arDiagonal != 0 ? 1 : 0)) return false;
  // The covariance of a block with free coefficients is solved from the Kronecker systems.
  const bool kronecker = v.diffuse == 0 && v.p == 1 && v.pureDiagonalAr == 0;
  if (kronecker && (v.kroneckerWorkIntegers == nullptr || v.kroneckerWorkDoubles == nullptr))
    return false;
  const bool arKnown = v.p == 1 && (v.arDiagonal != 0 || v.arValuesGiven != 0);
  const bool maKnown = v.q == 1 && (v.maDiagonal != 0 || v.maValuesGiven != 0);
  if (!(arKnown && maKnown) && (v.stationaryCovariance == nullptr || v.stationaryWork == nullptr))
    return false;
  return v.transition != nullptr;
}

// The ARMA specification of a VARMA block (kind 6) behind a presence word: the record's
// image, then by its parts the AR and MA coefficients with the factors of each side, the
// packed stationary covariance of the m^2 stacked states and its m^4 work, the Kronecker
// systems of the block's width, and the transition of a block with an MA side (a VAR(1)'s
// transition is its AR matrix itself, and is so again when read back).
int32_t codeVarmaSpec(SspInfoCodec& io, SspElement& e) {
  bool present = e.arma != nullptr;
  if (const int32_t st = io.flag(present)) return st;
  if (!present) {
    if (io.reading()) e.arma = nullptr;
    return 0;
  }
  if (const int32_t st = io.records(e.arma, 1, static_cast<int64_t>(sizeof(SspArmaSpec))))
    return st;
  SspArmaSpec& a = *e.arma;
  if (const int32_t st = io.image(a, kVarmaMap)) return st;
  SspVarmaSpec& v = a.spec;
  const int32_t m = v.seriesCount;
  if (m < 1 || m > kVarmaSeriesLimit || v.width < m || v.width > 2 * m) return kSspStoreMalformed;
  if (const int32_t st = codeVarmaSide(
          io, {v.p, v.arDiagonal, v.arValues, v.arWork, v.arPattern, v.arPattern2}, m))
    return st;
  if (const int32_t st = codeVarmaSide(
          io, {v.q, v.maDiagonal, v.maValues, v.maWork, v.maPattern, v.maPattern2}, m))
    return st;
  const int64_t squared = int64_t{m} * m, widthSquared = int64_t{v.width} * v.width;
  if (const int32_t st = io.doubles(v.stationaryCovariance, squared * (squared + 1) / 2)) return st;
  if (const int32_t st = io.doubles(v.stationaryWork, squared * squared)) return st;
  if (const int32_t st = io.ints(v.kroneckerWorkIntegers, widthSquared)) return st;
  if (const int32_t st = io.doubles(v.kroneckerWorkDoubles, widthSquared * widthSquared)) return st;
  if (v.q == 0) {
    if (!io.reading()) return v.transition == v.arValues ? 0 : kSspStoreMalformed;
    v.transition = v.arValues;
  } else if (const int32_t st = io.doubles(v.transition, widthSquared)) {
    return st;
  }
  if (!io.reading()) return 0;
  return varmaShapeHolds(v, e) ? 0 : kSspStoreMalformed;
}

bool hasPerVariable(const SspDeplagItem& d) {
  return d.laggedVariables.count > 0 && d.lagLists != nullptr && d.coefficientValues != nullptr &&
         d.coefficientSymbols != nullptr;
}

// Walks the lag-table cells that DEPLAG records fill, as the run-model copy fills them.
template <class Visit>
int32_t eachDeplagCell(const SspModelPart& model, int32_t n, Visit visit) {
  for (int32_t i = 0; i < model.deplagCount; ++i) {
    SspDeplagItem& d = model.deplagRecords[i];
    const int32_t r = d.responseIndex;
    // The same test on both sides: the per-variable arrays travel as one group.
    if (r < 0 || r >= n || d.laggedResponseIndices == nullptr || d.lagCounts == nullptr ||
        !hasPerVariable(d))
      continue;
    for (int32_t j = 0; j < d.laggedVariables.count; ++j) {
      const int32_t q = d.laggedResponseIndices[j];
      if (q < 0 || q >= n) continue;
      if (const int32_t st = visit(d, j, int64_t{r} * n + q)) return st;
    }
  }
  return 0;
}

}  // namespace

int32_t sspCodeStateItem(SspInfoCodec& io, SspElement& e) {
  if (const int32_t st = io.name(e.name)) return st;
  if (const int32_t st = io.image(e, kElementMap)) return st;
  if (const int32_t st = io.optionalName(e.rhoSymbol)) return st;
  if (const int32_t st = io.optionalName(e.periodSymbol)) return st;
  if (const int32_t st = codeMatrix(io, e.transition, e.width)) return st;
  if (const int32_t st = io.list(e.transitionSparseSymbols)) return st;
  for (int32_t*& positions : e.listedTransitionPositions)
    if (const int32_t st = io.ints(positions, e.listedTransitionCount)) return st;
  if (const int32_t st = codeMatrix(io, e.cov, e.width)) return st;
  if (const int32_t st = codeMatrix(io, e.cov1, e.width)) return st;
  if (const int32_t st = io.ints(e.harmonics, e.harmonicCount)) return st;
  if (const int32_t st = codeMatrix(io, e.slopeCov, e.width)) return st;
  if (const int32_t st = io.list(e.a0Symbols)) return st;
  if (const int32_t st = io.doubles(e.a0Values, e.a0Count)) return st;
  if (const int32_t st = io.list(e.a1Symbols)) return st;
  if (const int32_t st = io.doubles(e.a1Loading, e.a1LoadingCount)) return st;
  if (const int32_t st = io.list(e.wSymbols)) return st;
  if (const int32_t st = io.doubles(e.wValues, e.wCount)) return st;
  if (const int32_t st = io.list(e.sinputSymbols)) return st;
  if (const int32_t st = io.doubles(e.sinputValues, e.sinputCount)) return st;
  // Only a VARMA block carries an ARMA specification; the records of every other kind end
  // here, as they did before VARMA blocks were kept.
  if (e.kind != kSspStateVarma) {
    if (io.reading()) e.arma = nullptr;
    return 0;
  }
  return codeVarmaSpec(io, e);
}

int32_t sspCodeCompItem(SspInfoCodec& io, SspCompItem& c) {
  if (const int32_t st = io.name(c.name)) return st;
  if (const int32_t st = io.optionalName(c.stateSymbol)) return st;
  if (const int32_t st = io.image(c, kCompMap)) return st;
  if (const int32_t st = io.list(c.coefficientSymbols)) return st;
  return io.doubles(c.coefficientValues, c.coefficientCount);
}

int32_t sspCodeTrendItem(SspInfoCodec& io, SspTrend& t) {
  if (const int32_t st = io.name(t.name)) return st;
  if (const int32_t st = io.image(t, kTrendMap)) return st;
  for (SspTrendParmSlot* slot : {&t.variance, &t.slopeVariance, &t.damping, &t.period,
                                 &t.initialVariance, &t.secondInitialVariance})
    if (const int32_t st = io.optionalName(slot->symbol)) return st;
  if (const int32_t st = io.list(t.crossSymbols)) return st;
  bool series = t.series != nullptr && t.seriesCount > 0;
  if (const int32_t st = io.flag(series)) return st;
  if (!series) {
    if (io.reading()) t.series = nullptr;
    return 0;
  }
  if (t.seriesCount <= 0) return kSspStoreMalformed;
  if (const int32_t st =
          io.records(t.series, t.seriesCount, static_cast<int64_t>(sizeof(SspArimaSeries))))
    return st;
  for (int32_t k = 0; k < t.seriesCount; ++k)
    if (const int32_t st = codeArimaSeries(io, t.series[k])) return st;
  return 0;
}

int32_t sspCodeIrregItem(SspInfoCodec& io, SspIrregular& i) {
  if (const int32_t st = io.name(i.name)) return st;
  if (const int32_t st = io.image(i, kIrregMap)) return st;
  return io.optionalName(i.varianceSymbol);
}

int32_t sspCodeDeplagItem(SspInfoCodec& io, SspDeplagItem& d) {
  if (const int32_t st = io.name(d.name)) return st;
  if (const int32_t st = io.optionalName(d.response)) return st;
  if (const int32_t st = io.image(d, kDeplagMap)) return st;
  if (const int32_t st = io.list(d.laggedVariables)) return st;
  const int32_t g = d.laggedVariables.count;
  for (int32_t** a :
       {&d.lagCounts, &d.valuesGiven, &d.largestLag, &d.estimated, &d.laggedResponseIndices})
    if (const int32_t st = io.ints(*a, g)) return st;
  // The per-variable lag lists, coefficients and coefficient symbols, as one group.
  bool perVariable = hasPerVariable(d);
  if (const int32_t st = io.flag(perVariable)) return st;
  if (!perVariable) {
    if (io.reading()) {
      d.lagLists = nullptr;
      d.coefficientValues = nullptr;
      d.coefficientSymbols = nullptr;
    }
    return 0;
  }
  if (g <= 0) return kSspStoreMalformed;
  if (io.reading()) {
    // The list of g names took at least 2g bytes; each variable takes at least three words.
    if (const int32_t st = io.records(d.lagLists, g, 12)) return st;
    if (const int32_t st = io.records(d.coefficientValues, g, 12)) return st;
    if (const int32_t st = io.records(d.coefficientSymbols, g, 12)) return st;
  }
  for (int32_t j = 0; j < g; ++j) {
    const int32_t lags = d.lagCounts != nullptr ? d.lagCounts[j] : 0;
    if (const int32_t st = io.ints(d.lagLists[j], lags)) return st;
    if (const int32_t st = io.doubles(d.coefficientValues[j], lags)) return st;
    if (const int32_t st = io.list(d.coefficientSymbols[j])) return st;
  }
  return 0;
}

int32_t sspCodeDeplagTable(SspInfoCodec& io, SspModelPart& model) {
  bool present = model.deplagStructure != nullptr;
  if (const int32_t st = io.flag(present)) return st;
  if (!present) {
    if (io.reading()) model.deplagStructure = nullptr;
    return 0;
  }
  if (io.reading()) {
    model.deplagStructure = nullptr;
    if (const int32_t st = io.records(model.deplagStructure, 1, 4)) return st;
  }
  SspLagTable& x = *model.deplagStructure;
  if (const int32_t st = io.image(x, kLagTableMap)) return st;
  // One row and column per response of the model.
  if (x.n < 0 || x.n != model.responseCount) return kSspStoreMalformed;
  const int32_t n = x.n;
  const int64_t cells = int64_t{n} * n;
  for (int32_t** a :
       {&x.takesPart, &x.firstLagState, &x.largestLagUsed, &x.estimatedCount, &x.lagTermCount})
    if (const int32_t st = io.ints(*a, n)) return st;
  for (int32_t** a :
       {&x.lagCount, &x.largestLag, &x.valuesGiven, &x.estimated, &x.symbolsGiven, &x.firstParm})
    if (const int32_t st = io.ints(*a, cells)) return st;
  bool names = x.deplagName != nullptr && n > 0;
  if (const int32_t st = io.flag(names)) return st;
  if (names) {
    if (n <= 0) return kSspStoreMalformed;
    if (const int32_t st = io.records(x.deplagName, n, 4)) return st;
    for (int32_t r = 0; r < n; ++r)
      if (const int32_t st = io.optionalName(x.deplagName[r])) return st;
  } else if (io.reading()) {
    x.deplagName = nullptr;
  }
  bool linked = cells > 0 && x.lagLists != nullptr && x.lagStateIndices != nullptr &&
                x.coefficientValues != nullptr && x.coefficientSymbols != nullptr;
  if (const int32_t st = io.flag(linked)) return st;
  if (!linked) return 0;
  if (cells <= 0) return kSspStoreMalformed;
  if (io.reading()) {
    // Four pointers per cell: allowed only for a table whose first-parameter cells were stored.
    if (x.firstParm == nullptr) return kSspStoreMalformed;
    if (const int32_t st = io.records(x.lagLists, cells, 0)) return st;
    if (const int32_t st = io.records(x.lagStateIndices, cells, 0)) return st;
    if (const int32_t st = io.records(x.coefficientValues, cells, 0)) return st;
    if (const int32_t st = io.records(x.coefficientSymbols, cells, 0)) return st;
  }
  // The state indices of each filled cell are the table's own; the lag lists, coefficients and
  // coefficient symbols are those of the DEPLAG record that fills the cell.
  return eachDeplagCell(model, n, [&](SspDeplagItem& d, int32_t j, int64_t cell) -> int32_t {
    if (const int32_t st = io.ints(x.lagStateIndices[cell], d.lagCounts[j])) return st;
    if (!io.reading()) return 0;
    x.lagLists[cell] = d.lagLists[j];
    if (x.valuesGiven != nullptr && x.valuesGiven[cell] != 0)
      x.coefficientValues[cell] = d.coefficientValues[j];
    if (x.symbolsGiven != nullptr && x.symbolsGiven[cell] != 0)
      x.coefficientSymbols[cell] = d.coefficientSymbols[j].entries;
    return 0;
  });
}

int32_t sspCodeEvalItem(SspInfoCodec& io, SspEvalItem& e) {
  if (const int32_t st = io.name(e.name)) return st;
  if (const int32_t st = io.image(e, kEvalMap)) return st;
  for (SspEvalTerms* t : {&e.all, &e.regression, &e.comp, &e.trend}) {
    if (const int32_t st = io.doubles(t->coefficients, t->count)) return st;
    if (const int32_t st = io.list(t->symbols)) return st;
    if (const int32_t st = io.ints(t->index, t->count)) return st;
  }
  return 0;
}

int32_t sspCodeResponse(SspInfoCodec& io, SspResponse& r) {
  if (const int32_t st = io.name(r.name)) return st;
  if (const int32_t st = io.image(r, kResponseMap)) return st;
  if (r.labelLength < 0 || r.labelLength > static_cast<int32_t>(sizeof r.label))
    return kSspStoreMalformed;
  if (const int32_t st = io.list(r.terms)) return st;
  if (const int32_t st = io.list(r.regressionVariables)) return st;
  return io.optionalName(r.startVariable);
}

}  // namespace ssm
