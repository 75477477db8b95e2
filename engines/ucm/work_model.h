// The state-space work model of the unobserved components engine: one per estimation, fit,
// forecast or score evaluation, built from the component description and allocated from the
// run's pool. It holds the components with their free flags, parameter indexes, states and
// current values, the parameter vectors and their transforms, the sparse transition with its
// transpose, the packed covariances, the per-parameter derivatives, the observation loadings,
// and the records through which the diffuse filter pulls the system. The set-up fills it once;
// the system update follows new parameter values in place.
#pragma once

#include <cstdint>

#include "engines/ucm/block_products.h"
#include "engines/ucm/param_transform.h"
#include "statespace/arma_moments.h"
#include "statespace/block_transition.h"
#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"
#include "statespace/season_block.h"
#include "statespace/sparse_rows.h"

// What a free parameter is, in the numbering of the parameter vector.
struct ParamDescriptor {
  int32_t kind;   // 0 irregular variance, 1 level variance, ... 11 irregular ARMA coefficient
  int32_t role;   // 0 moves only Q, 1 only T, 2 both
  int32_t group;  // component or group it belongs to
  int32_t index;  // position within the group
};

// Kinds of ParamDescriptor.
enum : int32_t {
  kParamIrregularVariance = 0,
  kParamLevelVariance = 1,
  kParamSlopeVariance = 2,
  kParamSeasonVariance = 3,
  kParamBlockSeasonVariance = 4,
  kParamRandomInputVariance = 5,
  kParamCycleVariance = 6,
  kParamCycleDamping = 7,
  kParamCycleFrequency = 8,
  kParamAutoregVariance = 9,
  kParamAutoregDamping = 10,
  kParamIrregularArma = 11,
  kParamDepLag = 15,
  kParamHarmonicSeasonVariance = 16,
  kParamRandomSplineVariance = 17,
  kParamRandomSeasonSplineVariance = 18,
  kParamTransferDenominator = 19,  // group: the item; index: p + j for the seasonal factor's j
};

// The derivative store of an ARMA part: the output tables of ssnArmaBlockMoments and its
// scratch records, laid out once by ucmAllocArmaDerivativeStore. Entries follow the block's
// output order (the variance when it is free, then the coefficients of the free nonseasonal
// AR, seasonal AR, MA and seasonal MA factors); every block is packed of the part's order r.
struct ArmaDerivativeStore {
  int32_t entryCount;
  int32_t lagEntryCount;
  int32_t packedSize;
  double** covDerivs;         // dQ block per entry
  double** initDerivs;        // dP* block per entry
  double** transitionDerivs;  // r companion-coefficient derivatives per entry
  double** lagCovDerivs;      // per distinct lag of the expanded polynomials (scratch)
  double** lagInitDerivs;
  // Per free part, one vector per partial autocorrelation: the derivatives of the part's
  // coefficients with respect to it (the Jacobian rows the gradient is assembled with).
  double** arCoefDerivs;
  double** seasonalArCoefDerivs;
  double** maCoefDerivs;
  double** seasonalMaCoefDerivs;
  FactorPolynomial lagWork;
  FactorPolynomial lagFactorWork;
  int64_t workDoubles;  // the workspace ssnArmaBlockFromModel needs
};

// The irregular. With ARMA terms it is carried in the state as an ARMA block of order r at
// stateIndex. Its factors are kept by position, index 0 the nonseasonal and index 1 the
// seasonal factor; a part that is absent has no terms, and a model with only a seasonal factor
// has an empty nonseasonal one in front of it (an empty factor is the polynomial 1).
struct UcmIrregular {
  int32_t present;
  int32_t varianceFree;   // the variance is one of the optimizer's parameters
  int32_t varianceIndex;  // its parameter index (the scale's slot when profiled)
  int32_t carried;        // carried in the state (ARMA terms or dependent lags)
  int32_t stateIndex;
  int32_t armaDimension;  // r; 0 without ARMA terms
  double variance;
  int32_t arFactorCount;  // 0, 1 (nonseasonal only) or 2
  int32_t maFactorCount;
  FactorPolynomial arFactors[2];
  FactorPolynomial maFactors[2];
  // Free parts and the index of each one's first partial autocorrelation in the parameter
  // vector (their coefficients are carried as partial autocorrelations).
  uint8_t arFree;
  uint8_t seasonalArFree;
  uint8_t maFree;
  uint8_t seasonalMaFree;
  int32_t arIndex;
  int32_t seasonalArIndex;
  int32_t maIndex;
  int32_t seasonalMaIndex;
  int32_t freeParameterCount;  // the variance (when free) and the free coefficients
  ArmaDerivativeStore derivatives;
  double* derivativeWork;  // derivatives.workDoubles

  // The last AR or MA factor (the seasonal one when there are two; the first without any).
  FactorPolynomial& lastArFactor() { return arFactors[arFactorCount > 0 ? arFactorCount - 1 : 0]; }
  FactorPolynomial& lastMaFactor() { return maFactors[maFactorCount > 0 ? maFactorCount - 1 : 0]; }
  const FactorPolynomial& lastArFactor() const {
    return arFactors[arFactorCount > 0 ? arFactorCount - 1 : 0];
  }
  const FactorPolynomial& lastMaFactor() const {
    return maFactors[maFactorCount > 0 ? maFactorCount - 1 : 0];
  }
};

// An autoregressive block of the model, (1 - sum a_j B^j)(1 - sum A_k B^(s k)), whose
// coefficients, when free, are carried as partial autocorrelations of each factor.
struct UcmArmaBlock {
  int32_t arOrder;          // p
  int32_t seasonalArOrder;  // P
  int32_t season;           // s
  uint8_t free;
  int32_t factorCount;
  int32_t stationary;
  // The nonseasonal factor (when p > 0), then the seasonal one (when P > 0).
  FactorPolynomial* factors;
  int32_t arIndex;  // first partial autocorrelation of each factor in the parameter vector
  int32_t seasonalArIndex;
  // The denominator of a transfer-function input: its item, its design columns (inputs, then
  // `order` start-value columns) in the fixed design and in the design's transfer block, the
  // item's raw input columns they are computed from, and the first state they load.
  int32_t item;
  int32_t order;  // r = p + P s
  int32_t inputCount;
  int32_t rows;
  const double* raw;
  int32_t rawStride;
  double* designColumns;
  int32_t designStride;
  double* effectColumns;
  int32_t effectStride;
  int32_t firstState;
  double* dense;  // a_1..a_r of the expanded denominator
  double* work;
  // A given start level: the start-value states begin known at it (not diffuse).
  int32_t startKnown;
  double startLevel;
};

// Level or slope: a random walk.
struct UcmWalkTerm {
  int32_t present;
  int32_t free;
  int32_t paramIndex;
  int32_t stateIndex;
  double variance;
};

struct UcmAutoregTerm {
  int32_t present;
  int32_t dampingFree;
  int32_t varianceFree;
  int32_t dampingIndex;
  int32_t varianceIndex;
  int32_t stationary;  // the variance is the marginal one and the start is stationary
  int32_t stateIndex;
  double phi;
  double variance;
};

// A dummy or trigonometric season, or a trigonometric one with chosen harmonics.
struct UcmSeasonTerm {
  int32_t length;
  int32_t trigonometric;
  int32_t harmonicCount;     // chosen harmonics (0: all of them)
  const int32_t* harmonics;  // increasing
  int32_t free;
  int32_t paramIndex;
  int32_t stateIndex;
  int32_t stateCount;
  double variance;
  // The harmonics a trigonometric season carries: its list, or all of them without one.
  SeasonHarmonics harmonicList() const {
    return ssnSeasonHarmonics(length, harmonicCount, harmonics);
  }
};

// A season of `blocks` blocks whose value changes only at block boundaries; the time step
// points its transition rows at the inside or the boundary rows.
struct UcmBlockSeasonTerm {
  int32_t blocks;
  int32_t blockSize;
  int32_t offset;
  int32_t trigonometric;
  int32_t free;
  int32_t paramIndex;
  int32_t stateIndex;
  double variance;
  SparseRows* inside;
  SparseRows* insideT;
  SparseRows* boundary;
  SparseRows* boundaryT;
};

struct UcmCycleTerm {
  int32_t order;
  int32_t dampingFree;
  int32_t frequencyFree;
  int32_t varianceFree;
  int32_t stationary;
  int32_t dampingIndex;
  int32_t frequencyIndex;
  int32_t varianceIndex;
  int32_t stateIndex;
  double rho;
  double lambda;
  double variance;  // marginal variance for a stationary cycle of order 1, else disturbance
};

// A group of random-walk regression coefficients sharing one variance.
struct UcmRegressionGroup {
  int32_t size;
  int32_t kind;  // the ParamDescriptor kind of its variance
  int32_t free;
  int32_t paramIndex;
  int32_t stateIndex;
  double variance;
};

// Dependent lags: the product of the groups' lag polynomials acts on the dependent value,
// which is a state of its own (observed without noise) with its L - 1 lags.
struct UcmDepLagTerm {
  int32_t present;
  int32_t free;
  int32_t groupCount;
  FactorPolynomial* groups;  // copies of the description's filters
  int32_t totalLags;         // L, the degree of the product
  int32_t firstParamIndex;
  double* expanded;    // delta_1 .. delta_L of the product
  double* expandWork;  // scratch of the expansion (coefficients, then lags as ints)
  int32_t* expandLagWork;
  int64_t expandTerms;
};

// The selection of one component's states for its output series: an n by `columns` matrix of
// zeros and ones (row-major), one column per selected state.
struct UcmOutputSelector {
  int32_t kind;  // 1 irregular, 2 level, 3 slope, 4 season, 5 cycle, 6 harmonic-list season,
                 // 10 autoregression, 11 block season
  int32_t instance;
  int32_t rows;
  int32_t columns;
  int32_t flag;
  double* matrix;
};

// Per free parameter: the derivative of T (sparse, rows as T) and of Q (packed), and the rows
// [first, end) of each dT that hold entries (2 per parameter; first = end when dT is zero).
struct UcmParamDerivatives {
  SparseRows** transition;
  double** disturbanceCov;
  int32_t* transitionRowSpan;
};

// Per free parameter whose derivative moves T, the entry pairs of lower(dT P T') and
// lower(T P dT'), listed once per gradient pass of a system whose patterns and values stay put
// during the pass; the derivative filter then adds the pairs at every step instead of walking
// the sparse rows (the same products, added in the same order).
// One pair with the values its entries hold during the pass: out[output] += Q[input] * first *
// second.
struct UcmValuePair {
  int32_t output;
  int32_t input;
  double first;
  double second;
};

// Beside them, per free parameter, the positions of the entries of lower(dQ) that are not zero
// during the pass: the derivative filter adds those alone to dP at every step (most parameters
// move one or two entries of Q; adding the zeros changes no value).
struct UcmDerivativePairs {
  UcmValuePair* pairs;         // 2 k lists of `capacity` pairs: parameter j's at 2 j and 2 j + 1
  SparsePairItem* items;       // one list's room for listing the entries
  int32_t* counts;             // 2 k pair counts; -1 where a list is not in use
  int32_t capacity;            // per list (0: no lists)
  int32_t* covarianceEntries;  // k lists of `covarianceCapacity` positions in packed dQ
  int32_t* covarianceCounts;   // k entry counts; -1 where a list is not in use
  int32_t covarianceCapacity;  // per list (0: no lists)
  int32_t ready;               // the lists belong to the pass under way
};

struct WorkModel {
  // Parameters: k free ones for the optimizer; slot k holds the profiled scale's value.
  int32_t paramCount;
  int32_t totalParamCount;     // free and fixed
  int32_t varianceParamCount;  // free variances
  int32_t fixedParamCount;
  double* freeParams;   // k + 1
  double* modelParams;  // the same parameters on the model scale
  double* startParams;  // model-scale start values
  double* freeLower;    // bounds of the free values
  double* freeUpper;
  int32_t* varianceRatio;  // 1 for a variance carried as a ratio to the scale
  ParamDescriptor* paramInfo;
  ParamTransform* paramTransforms;  // zero records for coefficients carried as partial
                                    // autocorrelations
  int32_t varianceTransform;        // 0 identity, 1 square, other exponential
  int32_t scaleProfiled;            // the scale is concentrated out of the likelihood
  double* profiledScale;            // modelParams[k] while profiled, else null
  double scaleValue;                // the last scale estimate of a profiled evaluation
  int32_t reevaluate;               // the optimizer may re-evaluate the objective at its optimum
  int32_t depLagProfile;            // the objective keeps the diffuse part of the sample
  int32_t diffuseUnresolved;        // the last filter pass ended with its diffuse part not
                                    // identified by the data (part of the start still diffuse)

  // Dimensions.
  int32_t stateDim;            // n
  int32_t diffuseCount;        // b: the diffuse states of the run
  int32_t layoutDiffuseCount;  // the diffuse states of the layout (b of a run whose dependent
                               // value starts known is one less)
  int32_t obsStateIndex;       // m: the dependent value's state (0 without dependent lags)
  int32_t componentStates;     // m with dependent lags, else n
  int32_t transitionEntries;
  int32_t derivativeEntries;

  // Components.
  UcmIrregular irregular;
  UcmAutoregTerm autoreg;
  UcmWalkTerm level;
  UcmWalkTerm slope;
  int32_t seasonCount;
  UcmSeasonTerm* seasons;
  int32_t harmonicSeasonCount;
  UcmSeasonTerm* harmonicSeasons;
  int32_t blockSeasonCount;
  UcmBlockSeasonTerm* blockSeasons;
  int32_t cycleCount;
  UcmCycleTerm* cycles;
  int32_t groupCount;  // random-walk regression groups
  UcmRegressionGroup* groups;
  int32_t armaBlockCount;
  UcmArmaBlock* armaBlocks;
  UcmDepLagTerm depLags;

  // Regression inputs: R random-walk coefficients and F fixed ones, all in the state (a fixed
  // coefficient as a constant diffuse state: the derivative filter follows the state through
  // the collapse, which it does not do for regression columns kept beside it).
  int32_t stateInputCount;  // R
  int32_t inputCount;       // F
  int32_t firstInputState;
  const double* stateInputValues;  // rows by R
  const double* inputValues;       // rows by F
  int32_t designRows;

  // The system: T and T' (sparse), Q, P* and P-inf (packed n), and with dependent lags the
  // component part's Q, P* and P-inf (packed m).
  SparseRows* transition;
  SparseRows* transitionT;
  SparseEntry** transposeTwins;  // per entry of T, its entry in T'
  double* disturbanceCov;
  double* initialCov;
  double* initialDiffuse;
  double* componentDisturbanceCov;
  double* componentInitialCov;
  double* componentInitialDiffuse;
  int32_t fastProducts;  // 1 pair lists, 2 diagonal blocks
  int32_t blockCount;
  UcmTransitionBlock* blocks;
  double* blockValues;                    // 4 per block
  int32_t* blockLayout;                   // 2 per block: its first state and its size
  BlockDiagonalTransition blockDiagonal;  // the blocks as the filter reads them
  int32_t pairCount;
  int32_t pairCountT;
  SparsePairItem* pairs;
  SparsePairItem* pairsT;
  UcmParamDerivatives derivatives;
  UcmDerivativePairs derivativePairs;

  // Observation loadings: obsLoading (n values, or n per time point when rowsVary), and with
  // dependent lags the component loading z (m values, or m per time point).
  double* obsLoading;
  int32_t loadingVaries;
  double* signalLoading;
  int32_t signalVaries;
  int32_t loadingRows;
  double* depLagSeries;  // dependent-lag form: the run's series with its first value in x0
  double zeroNoise;      // H when the irregular is not observation noise

  int32_t outputCount;
  UcmOutputSelector* outputSelectors;

  // Scratch for the system build, update and derivatives.
  double* workVector;
  double* armaWork;
  int32_t* armaIntWork;

  // The filter records.
  FilterSystem filterSystem;
  FilterData filterData;
  FilterRun filterRun;
  FilterObsLayout layout;
  FilterObsData observations;
  StateSpaceSystemOps systemOps;
  ObservationOps depLagObsOps;
  StateBlockOps blockOps;
  FilterModelState gradientState;
  FilterWorkspace* workspace;
  ElementFilterRecord* elementRecords;
  double* initialState;  // x0 (n)
  double* diffuseStart;  // A0 (n by b)
  char* idleDiffuse;     // b flags: the columns of collinear inputs, never loaded
  int32_t* elementActive;
  int32_t* elementKinds;
  double* gradientTerms;    // 6 k accumulators of the filter's derivative terms
  double* noiseDerivative;  // ones per time point for the irregular's variance
  const double** noiseDerivatives;
  int32_t noiseDerivativeIndex;  // parameter whose H derivative it is (-1: none)
  double* gradientWork;          // k values of the chain rule

  // The smoother-score gradient: for a model whose free parameters only scale disturbance
  // variances, one plain filter pass and one smoother pass give the gradient (its workspace
  // keeps the observations for the smoother). smootherTime counts the smoother's steps down.
  int32_t smootherScoreMethod;
  FilterWorkspace* scoreWorkspace;
  int32_t smootherTime;
};
