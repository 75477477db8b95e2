// The model description of the unobserved components engine: the transforms and differencing
// of the dependent series and its inputs, and the component record uv_ucm that every user of
// the engine library (fits, forecasts, score documents, the UC procedure) reads. The record is
// allocated zero-filled from a pool; its arrays are separate allocations from the same pool.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_options.h"
#include "spec/spec_records.h"
#include "statespace/arma_moments.h"
#include "tidemark/host/abi.h"

// A lag polynomial of the description (a dependent-lag filter, an AR or MA factor of the
// irregular): df terms with their lags and coefficients, 1 - sum c B^lag. The filter records
// share the layout of the state-space library's factor polynomials.
using UvFilter = FactorPolynomial;

// One input (regressor) of the description.
struct UvInputInfo {
  uint8_t Random;   // the coefficient follows a random walk
  double variance;  // of the random coefficient; missing when not given
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  uint8_t splineType;   // expanded into a B-spline basis
  uint8_t nknotsGiven;  // only the number of interior knots is given: placed at quantiles
  int32_t degree;
  int32_t nKnots;
  double* knots;    // room for nKnots + 2 degree values: lower pads, interior knots, upper pads
  double minInput;  // the basis range must reach these (missing: no bound)
  double maxInput;
  int32_t checkBreak;  // the coefficients are checked for structural breaks
};

// Level and slope: a random walk with its variance.
struct UvWalk {
  double variance;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  int32_t checkBreak;
};

struct UvIrregular {
  double variance;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  int32_t checkBreak;
  int32_t narfact;  // AR factors: the nonseasonal one (order p) first, then the seasonal one
  UvFilter* arPoly;
  int32_t p;
  uint8_t noestar;
  int32_t sp;
  uint8_t noestsar;
  int32_t nmafact;
  UvFilter* maPoly;
  int32_t q;
  uint8_t noestma;
  int32_t sq;
  uint8_t noestsma;
  int32_t smult;  // season length of the seasonal factors
};

struct UvAutoreg {
  double rho;       // damping factor
  double variance;  // marginal variance when stationary, else the disturbance variance
  uint8_t noest_rho;
  uint8_t noest_variance;
  uint8_t set_rho;
  uint8_t set_variance;
  uint8_t stationary;
  uint8_t init_parm;
  int32_t checkBreak;
};

// Dependent lags: nfactor lag groups, each a filter with lags in increasing order.
struct UvDepLags {
  uint8_t noest;
  int32_t nfactor;
  UvFilter* filt;
  int32_t maxdegree;  // sum of the groups' largest lags: the degree of their product
  uint8_t init_parm;
};

struct UvSeason {
  int32_t slength;
  double variance;
  uint8_t type;  // 0 dummy, 1 trigonometric
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  int32_t sindex;
  int32_t checkBreak;
};

// A trigonometric season with chosen harmonics (increasing, each 1..slength/2).
struct UvTrSeason {
  int32_t slength;
  double variance;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  int32_t nharm;
  int32_t* harm;
  int32_t sindex;
  int32_t checkBreak;
};

struct UvBlockSeason {
  int32_t slength;  // number of blocks in a cycle
  int32_t blocksize;
  int32_t offset;
  double variance;
  uint8_t type;  // 0 dummy, 1 trigonometric
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  int32_t checkBreak;
};

struct UvKnotList {
  int32_t nknots;
  int32_t* knots;  // season positions, 1-based
};

struct UvSplineSeason {
  int32_t slength;
  int32_t offset;  // season position of the span's first row, 1..slength
  int32_t degree;
  UvKnotList* knotSpace;   // interior knots
  UvKnotList* knotGroups;  // nGroups groups of positions tied to one value
  int32_t nGroups;
  double variance;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  int32_t checkBreak;
};

struct UvCycle {
  int32_t order;
  double lambda;  // frequency in radians per time step, 2 pi / period
  double rho;     // damping factor
  double variance;
  uint8_t noest_rho;
  uint8_t noest_period;
  uint8_t noest_variance;
  uint8_t stationary;
  uint8_t set_rho;
  uint8_t set_period;
  uint8_t set_variance;
  uint8_t init_parm;
  int32_t checkBreak;
};

// How the parameters are estimated: the search and its derivatives, the profiled scale, the
// filter's settings during the search and the given start values.
struct UvEstimationOptions {
  uint8_t varianceTransform;  // 0 identity, 1 square, other exponential
  uint8_t technique;          // 0 objective, 1 with analytic gradient, 2 also re-evaluated
  uint8_t noProfile;          // the profile setting is used as given
  uint8_t gradientMethod;
  uint8_t depLagStart;  // estimate dependent-lag start values by least squares
  int32_t depLagProfile;
  int32_t derivativeRecords;
  int32_t estimationSystemOption;  // least informative observations before a collapse test
  int32_t secondStage;
  double dtolEstimate;
  int32_t smootherScore;
  int32_t startValuesGiven;
  // The start values of the estimated parameters in the estimates' layout (the order and scale
  // in which the estimation reports them), startValueCount of them.
  double* startValues;
  int32_t startValueCount;
  // The estimation also gives the marginal likelihood at the estimates: the diffuse likelihood
  // plus half the log determinant of the cross products of the diffuse elements' design.
  int32_t marginalLikelihood;
};

// How the forecasts are filtered.
struct UvForecastOptions {
  int32_t forecastSystemOption;
  int32_t stepBufferCount;
  double dtolForecast;
};

// What a run hands back beyond the estimates and forecasts.
struct UvOutputSwitches {
  int32_t outputCount;  // component outputs requested
  int32_t finalState;
  // After the outlier pass, the statistics of fit come from a second filter pass at the
  // estimates with the regression coefficients taken as known.
  int32_t refitStatistics;
};

// The component record: the model (inputs, components, their checks) in common, then the
// options of each purpose in their own records. Options that a spec leaves at their defaults
// are named by what the work model does with them.
struct uv_ucm {
  int32_t nindep;
  int32_t nx;  // input index at which the random-input groups start
  int32_t nsplreg;
  int32_t nrand;
  int32_t* randGroupSize;
  int32_t nrandGroupSize;
  UvInputInfo* inputInfo;
  int32_t nfilt;
  int32_t extraDiffuse_est;
  int32_t extraDiffuse_for;
  int32_t syntaxPROFILE;
  int32_t PROFILE;
  int32_t noEstCheck;
  int32_t useUtil;
  uint8_t noSmooth;
  uint8_t reserved;
  uint8_t irregPresent;
  UvIrregular Irregular;
  uint8_t levelPresent;
  UvWalk Level;
  uint8_t slopePresent;
  UvWalk Slope;
  uint8_t autoregPresent;
  UvAutoreg Autoreg;
  uint8_t deplagsPresent;
  UvDepLags Deplags;
  int32_t nseason;
  UvSeason* Season;
  int32_t ntrseason;
  UvTrSeason* TrSeason;
  int32_t nbseason;
  UvBlockSeason* BlockSeason;
  int32_t nsplseason;
  UvSplineSeason* SplineSeason;
  int32_t ncycle;
  UvCycle* Cycle;
  int32_t transferInputCount;
  void* transferInputs;
  int32_t transferOption;
  int32_t nstsh;
  int32_t checkAO;
  int32_t checkSTBreak;
  UvEstimationOptions estimation;
  UvForecastOptions forecast;
  UvOutputSwitches output;
};

struct UcmDescription {
  int32_t seriesCount;     // inputs + 1
  SpecTransform* yxTrans;  // entry 0 the dependent series, entry k the k-th input
  int32_t inputCount;
  UcmXDif* XDif;
  // Run fields, written by the engine library for the current run (zero in a fresh copy).
  void* runStateSpace;
  HostPool* runPools[2];
  void* runSpan;
  HostPool* runPool3;
  int32_t spanFirst;
  int32_t spanEnd;
  int32_t runLead;
  int32_t runWords[2];
  uv_ucm ucm;
};

// Capacities of a copy's component tables (a copy holds more when its source has more).
inline constexpr int32_t kUvSeasonCapacity = 3;
inline constexpr int32_t kUvBlockSeasonCapacity = 5;
inline constexpr int32_t kUvCycleCapacity = 50;

// Deep copy of `source` (or an empty description without one) into *out, from `pool`.
// inputCount -1 with a source copies every input; otherwise the copy gets inputCount input
// slots, filled with the source inputs whose dropMask word is 0 (in order) when a mask is given
// and left for the caller without one. Harmonic-list seasons, spline seasons, random-group
// sizes are shared with the source. *out is null at entry and set only on
// success. Returns 0, or -1 when memory runs out or the source's counts do not fit its arrays
// (a negative count, or a positive count with a null array).
int32_t ucmSpecToEngine(HostPool* pool, const UcmDescription* source, int32_t inputCount,
                        const int32_t* dropMask, UcmDescription** out);
