// Declaration records of the state space procedure's component statements (STATE, TREND, COMP,
// IRREG, DEPLAG) and of the lag index, field by field in record order, with the group of fields
// their handlers fill. Fields marked "assembly" are left 0 by the handlers and filled by the
// state vector layout and the system matrix assembly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "procs/statespace/frame/compiler_ref.h"
#include "procs/statespace/frame/step_messages.h"
#include "runtime/pool_array.h"

namespace ssm {

// Zero-filled record arrays from the step pool: they live as long as the step, and nothing is
// freed field by field. A pool that cannot give them ends the step (out of memory).
class SspStepAlloc {
 public:
  explicit SspStepAlloc(HostPool* pool) : pool_(pool) {}
  template <class T>
  T* make(int64_t count = 1) {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
    if (count <= 0) return nullptr;
    const int64_t bytes = sspCheckedBlockBytes(count, static_cast<int64_t>(sizeof(T)));
    T* objects = bytes >= 0 ? rtPoolArray<T>(pool_, count) : nullptr;
    if (objects == nullptr) sspFailOutOfMemory(bytes >= 0 ? bytes : INT64_MAX);
    return objects;
  }
  template <class T>
  T* copy(const T* values, int64_t count) {
    T* target = make<T>(count);
    for (int64_t i = 0; i < count; ++i) target[i] = values[i];
    return target;
  }

 private:
  HostPool* pool_;
};

// Matrix forms.
inline constexpr int32_t kSspFormNone = 0;
inline constexpr int32_t kSspFormFull = 1;      // full, or a factor of a given rank
inline constexpr int32_t kSspFormIdentity = 2;  // scalar times identity
inline constexpr int32_t kSspFormDiagonal = 3;

// STATE TYPE= kinds.
enum SspStateKind : int32_t {
  kSspStateGeneral = 0,
  kSspStateWhiteNoise = 1,
  kSspStateRandomWalk = 2,
  kSspStateLocalLinear = 3,
  kSspStateCycle = 4,
  kSspStateSeason = 5,
  kSspStateVarma = 6,
};

// TREND kind codes.
enum SspTrendKind : int32_t {
  kSspTrendRandomWalk = 101,
  kSspTrendLocalLinear = 102,
  kSspTrendDampedLocalLinear = 103,
  kSspTrendPolySpline = 104,
  kSspTrendDecay = 105,
  kSspTrendDecayOu = 106,
  kSspTrendGrowth = 107,
  kSspTrendGrowthOu = 108,
  kSspTrendArma = 109,
};

// A covariance option of a STATE (COV, COV1, SLOPECOV): the same fields in the same order for
// each; `order` is used by COV1 only (its rank minus the diffuse count).
struct SspCovarianceSpec {
  int32_t rank;  // columns k of the factor (RANK= or NCOL=; default the width)
  int32_t order;
  uint8_t asFactor;  // estimated as L L' with an n x k factor L
  int32_t form;
  int32_t elementCount;
  SspSymbolList symbols;
  int32_t valuesFixed;
  int32_t freeElements;
  int32_t firstElementParameter;  // assembly
  double* values;                 // fixed values as given
  double* factor;                 // factor storage of an estimated factor
};

// The strictly-lower-triangle pattern of an m x m matrix.
struct SspLowerPattern {
  int32_t order;        // m
  int32_t orderLess1;   // m - 1
  int32_t* rowNumbers;  // 0 .. m-2
  int32_t lowerCount;   // m(m-1)/2
  double* values;       // m * m
  // As the orthogonal factor of a VARMA coefficient matrix (m - 1 reflections, m(m-1)/2
  // angles): the component parameter number of its first angle, and which determinant the
  // product is forced to (0 free, 1 force +1, 2 force -1; by negating the last row).
  int32_t firstAngle;
  int32_t determinantMode;
};

// TYPE=VARMA of a STATE.
struct SspVarmaSpec {
  int32_t seriesCount;
  int32_t width;
  int32_t diffuseCount;
  int32_t p;
  int32_t arDiagonal;
  int32_t arIdentity;
  int32_t q;
  int32_t maDiagonal;
  int32_t maIdentity;
  int32_t diffuse;
  int32_t showAll;
  int32_t arValuesGiven;
  double* arWork;
  SspLowerPattern* arPattern;
  SspLowerPattern* arPattern2;
  double* arValues;
  int32_t maValuesGiven;
  double* maWork;
  SspLowerPattern* maPattern;
  SspLowerPattern* maPattern2;
  double* maValues;
  double* stationaryCovariance;  // packed, n^2(n^2+1)/2
  double* stationaryWork;        // n * n * n^2
  int32_t pureDiagonalAr;
  double* transition;
  int32_t* kroneckerWorkIntegers;  // width^2
  double* kroneckerWorkDoubles;    // width^4
  int32_t subKind;
  // Component parameter numbers of the first AR and the first MA coefficient parameter (set by
  // the assembly; a side with no free parameters gets the number the next side starts at). A
  // full side has k^2 parameters: k factors, then the angles of its first and second
  // orthogonal factor (arPattern, arPattern2); a diagonal side its k coefficients.
  int32_t arFirstParm;
  int32_t maFirstParm;
};

// The kind of block the orders and forms make (the record's subKind): 1 and 2 a full and a
// diagonal VAR(1), 3 and 4 a full and a diagonal VMA(1), 5 to 8 VARMA(1,1) with a full AR side
// (5 full MA, 7 diagonal MA) or a diagonal one (6 full MA, 8 diagonal MA); 0 neither side.
inline int32_t sspVarmaSubKindOf(const SspVarmaSpec& v) {
  if (v.p == 0) return v.q == 0 ? 0 : (v.maDiagonal != 0 ? 4 : 3);
  if (v.q == 0) return v.arDiagonal != 0 ? 2 : 1;
  if (v.arDiagonal != 0) return v.maDiagonal != 0 ? 8 : 6;
  return v.maDiagonal != 0 ? 7 : 5;
}

struct SspStateDecl {
  HostProgramSymbol* name;
  int32_t kindCode;  // assembly
  int32_t seriesCount;
  int32_t width;
  int32_t diffuseCount;
  int32_t tForm;
  int32_t tElementCount;
  SspSymbolList tSymbols;
  int32_t tValuesFixed;
  int32_t tFreeElements;
  int32_t tFirstElementParameter;  // assembly
  double* tValues;
  SspSymbolList tSparseSymbols;
  int32_t listedTransitionCount;          // assembly
  int32_t* listedTransitionPositions[4];  // assembly: row-major, column-major, two marks
  SspCovarianceSpec cov;
  SspCovarianceSpec cov1;
  int32_t kind;  // SspStateKind
  int32_t continuousTime;
  int32_t dampingIsOne;                 // assembly
  HostProgramSymbol* rhoSymbol;
  double* rhoValue;
  int32_t rhoElementParameter;  // assembly
  int32_t rhoFixed;
  HostProgramSymbol* periodSymbol;
  double* periodValue;
  int32_t periodElementParameter;  // assembly
  int32_t periodFixed;
  int32_t seasonLength;
  int32_t harmonicCount;
  int32_t highestHarmonic;
  int32_t* harmonics;
  SspCovarianceSpec slopeCov;
  SspVarmaSpec* varma;
  int32_t a0Count;
  SspSymbolList a0Symbols;
  double* a0Values;
  int32_t a1Count;
  int32_t a1LoadingCount;
  SspSymbolList a1Symbols;
  double* a1Loading;
  int32_t wColumns;
  uint8_t wGeneral;
  uint8_t wIdentity;
  uint8_t wDiagonal;
  int32_t wCount;
  uint8_t wGiven;
  SspSymbolList wSymbols;
  double* wValues;
  int32_t sinputCount;
  SspSymbolList sinputSymbols;
  double* sinputValues;
  int32_t sinputFixed;
  int32_t noStateElements;  // assembly
  int32_t regressionForm;
  int32_t transitionConstant;           // assembly (WN, RW: 1)
  int32_t covariancesConstant;          // assembly
  int32_t transitionParameterFree;      // assembly (WN, RW: 1)
  int32_t disturbanceCovParameterFree;  // assembly
  int32_t initialCovParameterFree;      // assembly
  int32_t elementParameterCount;        // assembly
  int32_t transitionNonZeros;           // assembly (WN 0, RW the width)
  int32_t used;                         // assembly
  int32_t compReferenceCount;           // assembly
  int32_t* compReferences;              // assembly
  int32_t firstStateIndex;              // assembly
  int32_t firstAugmentationColumn;      // assembly
  int32_t printT, printCov, printCorr, printCov1, printCorr1, printAr, printMa, printBreakDetail;
  int32_t checkBreaks;
  int32_t checkOverall;
  int32_t checkElementwise;
  // The break statistics of the BY group (smoothing pass, BY-group pool): per time point the
  // chi-square statistic of the block (checkOverall) and the z statistic of each of its width
  // elements, entry t * width + e (checkElementwise).
  double* breakOverallChiSq;
  double* breakElementZ;
};

// One lag polynomial of an ARMA trend term: its lags and coefficients.
struct SspLagPolynomial {
  int32_t lagCount;
  int32_t* lags;
  double* coefficients;
};

// The work record of an ARMA trend term: room for the stationarity test.
struct SspTrendWork {
  int32_t size;
  double* doubles;
};

struct SspTrendArmaTerm {
  uint8_t varianceDependsOnParameters;  // assembly
  int32_t seasonLength;
  int32_t p, q, sp, sq;
  int32_t d, sd;
  int32_t arPolynomialCount;
  SspLagPolynomial* arPolynomials;  // regular, then seasonal
  int32_t maPolynomialCount;
  SspLagPolynomial* maPolynomials;
  uint8_t arEstimated, sarEstimated, maEstimated, smaEstimated;
  SspTrendWork* work;
  int32_t differencedNotDiffuse;
  int32_t stateSpan;  // set from the orders by sspBlockLagSpan
  // The differencing recursion (sspOrderTerms), the derivative slots and work areas
  // (arma_trend.h), and the component parameter numbers of the first coefficient of each
  // estimated part (AR, seasonal AR, MA, seasonal MA), set by the assembly.
  SspLagPolynomial differencing;
  struct SspArmaSlots* slots;
  int32_t firstParm[4];
  int32_t position;  // assembly: first state of the element
};

struct SspTrendDecl {
  HostProgramSymbol* name;
  int32_t kind;  // SspTrendKind
  HostProgramSymbol* varianceSymbol;
  double* varianceValue;
  int32_t varianceElementParameter;  // assembly
  int32_t varianceFixed;
  double* slopeVarianceValue;
  int32_t slopeVarianceElementParameter;  // assembly
  HostProgramSymbol* slopeVarianceSymbol;
  int32_t slopeVarianceFixed;
  double* dampingValue;
  int32_t dampingElementParameter;  // assembly
  HostProgramSymbol* dampingSymbol;
  int32_t dampingFixed;
  double* periodValue;
  HostProgramSymbol* periodSymbol;
  int32_t periodFixed;
  int32_t order;
  int32_t parameterDependentValues;  // assembly
  int32_t elementParameterCount;     // assembly
  int32_t diffuse;
  int32_t noDiffuse;
  double* fourthValue;             // assembly
  int32_t fourthElementParameter;  // assembly
  double* fifthValue;              // assembly
  int32_t fifthElementParameter;   // assembly
  // NODIFFUSE(COV1=): the initial variances are given, as numbers or names of program
  // constants (assembly settles a name to its value), rather than estimated; fourthValue and
  // fifthValue then point at one value that every series takes.
  int32_t initialVariancesFixed;
  HostProgramSymbol* fourthSymbol;
  HostProgramSymbol* fifthSymbol;
  SspTrendArmaTerm* armaTerms;     // one per series (ARMA kind)
  SspSymbolList crossSymbols;
  int32_t seriesCount;
  int32_t match;
  // assembly
  int32_t width, diffuseCount, transitionNonZeros, transitionConstant, covariancesConstant,
      transitionKnown, allFixed, variancesFixed, used, modelReferenceCount;
  int32_t* modelReferences;
  int32_t firstStateIndex, firstAugmentationColumn;
  int32_t printT, printCov, printCorr, printCov1, printCorr1, printSmooth, printFilter,
      printBreakDetail;
  int32_t checkBreaks, checkOverall, checkElementwise;
  // The break statistics of the BY group (smoothing pass, BY-group pool): the width elements
  // form seriesCount equal sub-blocks; per time point the chi-square statistic of each sub-block,
  // entry t * seriesCount + j (checkOverall), and the z statistic of each element, entry
  // t * width + e (checkElementwise).
  double* breakOverallChiSq;
  double* breakElementZ;
  // The component's filtered and smoothed values and variances (smoothing pass, BY-group
  // pool), one per observation value; null when the item has none.
  double* filtValue;
  double* filtVar;
  double* smoothValue;
  double* smoothVar;
};

struct SspCompDecl {
  HostProgramSymbol* name;
  HostProgramSymbol* stateSymbol;
  int32_t blockIndex;  // assembly
  int32_t element;     // 1-based; 0 the whole block
  int32_t isTrend;     // assembly
  int32_t coefficientCount;
  SspSymbolList coefficientSymbols;
  double* coefficientValues;
  int32_t blockWidth;
  int32_t blockDiffuseCount;  // assembly
  // assembly
  int32_t used, noStateCopy, modelReferenceCount;
  int32_t* modelReferences;
  int32_t coefficientsConstant, coefficientsParameterFree;
  int32_t printSmooth, printFilter;
  // As for TREND items: filtered and smoothed values and variances per observation value.
  double* filtValue;
  double* filtVar;
  double* smoothValue;
  double* smoothVar;
};

struct SspIrregDecl {
  HostProgramSymbol* name;
  int32_t used;                 // assembly
  int32_t modelReferenceCount;  // assembly
  int32_t* modelReference;      // assembly
  HostProgramSymbol* varianceSymbol;
  double* varianceValue;
  int32_t varianceElementParameter;  // assembly
  int32_t* dependencies[2];          // assembly
  int32_t varianceFixed;
  int32_t elementCount;
  int32_t dependencyCount, freeVariance, carriedInState, stateIndex;  // assembly
  int32_t printSmooth;
  // A state-element irregular's smoothed value and variance per time point (smoothing pass).
  double* smoothValue;
  double* smoothVar;
};

struct SspDeplagDecl {
  HostProgramSymbol* name;
  HostProgramSymbol* response;
  SspSymbolList laggedVariables;
  int32_t* lagCounts;                 // [g]
  int32_t** lagLists;                 // [g], ascending
  SspSymbolList* coefficientSymbols;  // [g], sorted with the lags
  double** coefficientValues;         // [g], one slot per lag
  int32_t* valuesGiven;               // [g]
  int32_t* largestLag;                // [g]
  int32_t* estimated;                 // [g]
  int32_t resolved;                   // lag index builder
  int32_t responseIndex;              // lag index builder
  int32_t* laggedResponseIndices;     // lag index builder, [g]
};

// The DEPLAG declarations by MODEL response; [r][q] is stored at r * n + q and means: in the
// DEPLAG of response r, the lags of response q.
struct SspDeplagIndex {
  int32_t n;
  int32_t* takesPart;
  HostProgramSymbol** deplagName;
  int32_t* firstLagState;  // assembly
  int32_t* largestLagUsed;
  int32_t* lagCount;
  int32_t* largestLag;
  int32_t* valuesGiven;
  int32_t* estimated;
  int32_t* symbolsGiven;
  int32_t* firstElementParameter;  // assembly
  int32_t* estimatedCount;
  int32_t** lagLists;
  int32_t** lagStateIndices;  // one slot per lag, filled by assembly
  double** coefficientValues;
  HostProgramSymbol*** coefficientSymbols;
  int32_t* lagTermCount;
};

}  // namespace ssm
