// The UCM model object's own get-option codes (word 4) beside the framework's: the records a
// caller reads after a fit or a forecast. Header-only. Codes 100-105 hand out the engine
// library's internal records and serve code linked with it; callers in other modules (the
// command line, the model manager) read the pinned records below (codes 110-113).
#pragma once

#include <cstdint>

#include "tidemark/host/layout_pins.h"

enum UcmOption : int32_t {
  // double: one statistic of fit (the object's statistic-of-fit code) over the fit span, the
  // holdout and the evaluation window; missing when the span is empty.
  kUcmOptionFitStatistic = 31,
  kUcmOptionHoldoutStatistic = 32,
  kUcmOptionEvaluationStatistic = 33,
  kUcmOptionDescription = 100,    // const UcmDescription*: prepare's copy, else the spec's
  kUcmOptionForecast = 101,       // const UcmForecast* (null before a forecast)
  kUcmOptionEstimates = 102,      // const UcmEstimates* (null before a fit): the parameters,
                                  // criteria and the components' significance tests
  kUcmOptionFitResult = 103,      // const UcmFitResult* (null before a fit): the residuals of
                                  // the fit span, likelihoods, criteria, counts and the search,
                                  // built on first request after a fit (a failed filter pass
                                  // at the estimates: its status, the record not handed out)
  kUcmOptionSeriesSet = 104,      // const UcmSpan*: the series the engine is given (the fit span,
                                  // its design rows and the lead; zero before prepare)
  kUcmOptionScoreSnapshot = 105,  // const UcmScoreSnapshot*, built on first request after a
                                  // fit (-1 when it cannot be built, -4 before a fit)
  kUcmOptionModelKind = 106,      // int32 flags: 4 LOG, 2 seasonal, 0x20 trend (a slope or a
                                  // polynomial trend curve), 1 no season length to check against
  kUcmOptionSeasonsDetermined = 107,  // int32: 0 when a season of length 0 has no length to
                                      // take from the object, else 1
  kUcmOptionModelLabel = 108,         // fills the caller's UcmModelLabel (model_label.h); length 0
                                      // when the label cannot be built (the status is still 0)
  kUcmOptionSpanStart = 109,       // int64: series index of the forecast's first value; -1 before
  kUcmOptionComponentTests = 110,  // fills the caller's UcmComponentTestTable (count 0 before
                                   // a fit)
  kUcmOptionSignal = 111,  // fills the caller's UcmSeriesView with the smoothed signal (every
                           // component but the irregular) on the series' scale (count 0 before
                           // a forecast)
  kUcmOptionModelSummary = 112,  // fills the caller's UcmModelSummary: the run description's
                                 // series, inputs, dependent transform and trend components
  kUcmOptionScoreRecord = 113,   // fills the caller's UcmScoreRecord from the scoring snapshot,
                                 // built on first request after a fit (-1 when it cannot be
                                 // built, -4 before a fit)
  kUcmOptionLast = 113,          // codes above it are refused (-3)
};

// A run mode bit of prepare beside the object's own (kUcmRunFixedParameters 1 and
// kUcmRunApplyParameters 2, ucm_object.h): the caller reads of a forecast its predictions, errors,
// standard errors and limits alone. The forecast then runs the filter without the smoother, whose
// passes back over the data give only the smoothed series (the components, the signal and the
// decomposition, which are then the filtered ones); the predictions and their variances are the
// filter's either way.
inline constexpr int32_t kUcmRunPredictionsOnly = 4;

extern "C" {

// The model's label (option 108): a template in which each "%.*s" stands for a series name.
inline constexpr int32_t kUcmLabelBufferLength = 2560;
struct UcmModelLabel {
  int32_t length;  // in UTF-16 code units
  char16_t text[kUcmLabelBufferLength];
};

// The significance test of one component of a fitted model. A trigonometric season carries the
// tests of its harmonics (arrays of harmonicCount values, valid until the next fit; null
// harmonicNumbers: 1, 2, ... in order).
struct UcmComponentTestEntry {
  int32_t kind;              // the component-series kind (component_item.h)
  int32_t instance;          // 0-based among its kind
  int32_t degreesOfFreedom;  // 0 (with missing values) when the component was not tested
  int32_t harmonicCount;
  double chiSquare;
  double pValue;
  const int32_t* harmonicNumbers;
  const int32_t* harmonicDf;
  const double* harmonicStatistics;
  const double* harmonicPValues;
};

// The caller's rows for the component tests: the object fills up to `capacity` rows and sets
// `count` to the number of tests it has (more than capacity when rows did not fit).
struct UcmComponentTestTable {
  int32_t capacity;
  int32_t count;
  UcmComponentTestEntry* rows;
};

// A series the object holds, placed on the series' positions: values[t] and standardErrors[t]
// belong at position first + t (valid until the next forecast).
struct UcmSeriesView {
  int64_t first;
  int64_t count;
  const double* values;
  const double* standardErrors;
};

// Delay and differencing of one input: the input enters the model as its value `delay` periods
// earlier, differenced at each of the ndif lags of difList.
struct UcmXDif {
  int32_t delay;
  int32_t ndif;
  int32_t* difList;
};

// The records below begin with a size word: the caller sets it to sizeof the record it
// holds and the object refuses (-3) a record shorter than its own, so that fields added at the
// end later leave older callers working.

// What a caller outside the engine needs of the model as prepared (the spec's model before a
// prepare): its series (inputs + 1), its inputs, the dependent series' transform code, and
// which trend components it holds (flags 0 or 1).
struct UcmModelSummary {
  int32_t size;
  int32_t seriesCount;
  int32_t inputCount;
  int32_t dependentTransform;
  int32_t levelPresent;
  int32_t slopePresent;
};

// The transform of one series as the scoring snapshot copied it.
struct UcmScoreTransform {
  int32_t code;      // transform code
  int32_t option;    // back-transform code
  double parameter;  // the Box-Cox parameter
};

// The fitted model's components as a score document records them (UcmScoreComponents below).
// Each scalar field carries the name of its document item, which the score-layout tables
// (score_layout.h) name; arrays hold as many entries as their counts say and are null without
// any. The reserved bytes are zero.

// A lag polynomial: termCount terms with their lags and coefficients, 1 - sum c B^lag.
struct UcmScoreFactor {
  int32_t termCount;
  int32_t reserved;
  const int32_t* lags;
  const double* coefficients;
};

// Season positions (1-based) of a spline season's knots or of one group of tied positions.
struct UcmScoreKnotList {
  int32_t nknots;
  int32_t reserved;
  const int32_t* knots;
};

// One input: a random coefficient's variance and the spline basis it may be expanded into
// (nKnots interior knots).
struct UcmScoreInput {
  double variance;
  double minInput;
  double maxInput;
  const double* knots;
  int32_t degree;
  int32_t nKnots;
  uint8_t Random;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  uint8_t splineType;
  uint8_t nknotsGiven;
  uint8_t reserved[2];
};

// The level or the slope: a random walk with its variance.
struct UcmScoreWalk {
  double variance;
  int32_t checkBreak;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  uint8_t reserved;
};

// The irregular with its ARMA factors (narfact AR factors, nmafact MA factors).
struct UcmScoreIrregular {
  double variance;
  const UcmScoreFactor* arPoly;
  const UcmScoreFactor* maPoly;
  int32_t checkBreak;
  int32_t narfact;
  int32_t nmafact;
  int32_t p;
  int32_t sp;
  int32_t q;
  int32_t sq;
  int32_t smult;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  uint8_t noestar;
  uint8_t noestsar;
  uint8_t noestma;
  uint8_t noestsma;
  uint8_t reserved;
};

struct UcmScoreAutoreg {
  double rho;
  double variance;
  int32_t checkBreak;
  uint8_t noest_rho;
  uint8_t noest_variance;
  uint8_t set_rho;
  uint8_t set_variance;
  uint8_t stationary;
  uint8_t init_parm;
  uint8_t reserved[6];
};

// The dependent lags: nfactor lag groups.
struct UcmScoreDependentLags {
  const UcmScoreFactor* filt;
  int32_t nfactor;
  int32_t maxdegree;
  uint8_t noest;
  uint8_t init_parm;
  uint8_t reserved[6];
};

// A dummy or trigonometric season (type 0 or 1).
struct UcmScoreSeason {
  double variance;
  int32_t slength;
  int32_t sindex;
  int32_t checkBreak;
  uint8_t type;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
};

// A trigonometric season of chosen harmonics (nharm of them).
struct UcmScoreTrSeason {
  double variance;
  const int32_t* harm;
  int32_t slength;
  int32_t sindex;
  int32_t checkBreak;
  int32_t nharm;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  uint8_t reserved[5];
};

// A season of slength blocks of blocksize periods each.
struct UcmScoreBlockSeason {
  double variance;
  int32_t slength;
  int32_t blocksize;
  int32_t offset;
  int32_t checkBreak;
  uint8_t type;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  uint8_t reserved[4];
};

// A spline season: its interior knots (knotSpace, null without) and nGroups groups of tied
// positions.
struct UcmScoreSplineSeason {
  double variance;
  const UcmScoreKnotList* knotSpace;
  const UcmScoreKnotList* knotGroups;
  int32_t slength;
  int32_t offset;
  int32_t degree;
  int32_t nGroups;
  int32_t checkBreak;
  uint8_t noest;
  uint8_t set;
  uint8_t init_parm;
  uint8_t reserved;
};

struct UcmScoreCycle {
  double lambda;  // frequency in radians per time step
  double rho;     // damping factor
  double variance;
  int32_t order;
  int32_t checkBreak;
  uint8_t noest_rho;
  uint8_t noest_period;
  uint8_t noest_variance;
  uint8_t stationary;
  uint8_t set_rho;
  uint8_t set_period;
  uint8_t set_variance;
  uint8_t init_parm;
};

// The components of a fitted model: its counts and switches, its inputs (nindep), the
// components present (each with its flag) and the lists of seasons and cycles.
struct UcmScoreComponents {
  int32_t nindep;
  int32_t nx;
  int32_t nsplreg;
  int32_t nrand;
  int32_t nrandGroupSize;
  int32_t nfilt;
  int32_t extraDiffuse_est;
  int32_t extraDiffuse_for;
  int32_t syntaxPROFILE;
  int32_t PROFILE;
  int32_t noEstCheck;
  int32_t useUtil;
  int32_t nseason;
  int32_t ntrseason;
  int32_t nbseason;
  int32_t nsplseason;
  int32_t ncycle;
  int32_t nstsh;
  int32_t checkAO;
  int32_t checkSTBreak;
  uint8_t noSmooth;
  uint8_t irregPresent;
  uint8_t levelPresent;
  uint8_t slopePresent;
  uint8_t autoregPresent;
  uint8_t deplagsPresent;
  uint8_t reserved[2];
  const int32_t* randGroupSize;
  const UcmScoreInput* inputs;
  const UcmScoreSeason* seasons;
  const UcmScoreTrSeason* trigonometricSeasons;
  const UcmScoreBlockSeason* blockSeasons;
  const UcmScoreSplineSeason* splineSeasons;
  const UcmScoreCycle* cycles;
  UcmScoreIrregular irregular;
  UcmScoreWalk level;
  UcmScoreWalk slope;
  UcmScoreAutoreg autoreg;
  UcmScoreDependentLags dependentLags;
};

// A fitted model's scoring snapshot, from which a score document is written: the filter's
// state after the last data point (stateElements values, their packed covariance and, with
// augmented columns, the augmentation: stateBlockLength doubles), the model's components as
// fitted (written through the score-layout tables), the transforms (dependent first,
// inputCount + 1), the inputs' differencing and the inputs' past raw values (tails[i] of
// tailLengths[i] values, null when an input needs none). Everything points into the object and
// stays valid until its next fit.
struct UcmScoreRecord {
  int32_t size;
  int32_t inputCount;
  int32_t stateElements;
  int32_t augmentedColumns;
  int32_t diffuseFlag;   // 1 when the diffuse part was not resolved inside the data
  int32_t diffuseCount;  // augmented columns still unresolved at the end
  int32_t observations;  // the observations the filter used
  int32_t timePoints;    // the model time of the first forecast
  int32_t stateBlockLength;
  int32_t reserved;
  const double* stateBlock;
  const UcmScoreComponents* components;
  const UcmScoreTransform* transforms;
  const UcmXDif* differencing;
  const double* const* tails;
  const int32_t* tailLengths;
};

}  // extern "C"

TM_PIN_OFFSET(UcmModelLabel, text, 4);
TM_PIN_SIZE(UcmModelLabel, 4 + 2 * kUcmLabelBufferLength);
TM_PIN_OFFSET(UcmComponentTestEntry, chiSquare, 16);
TM_PIN_OFFSET(UcmComponentTestEntry, harmonicNumbers, 32);
TM_PIN_SIZE(UcmComponentTestEntry, 64);
TM_PIN_OFFSET(UcmComponentTestTable, rows, 8);
TM_PIN_SIZE(UcmComponentTestTable, 16);
TM_PIN_SIZE(UcmSeriesView, 32);
TM_PIN_OFFSET(UcmXDif, difList, 8);
TM_PIN_SIZE(UcmXDif, 16);
TM_PIN_OFFSET(UcmModelSummary, slopePresent, 20);
TM_PIN_SIZE(UcmModelSummary, 24);
TM_PIN_OFFSET(UcmScoreTransform, parameter, 8);
TM_PIN_SIZE(UcmScoreTransform, 16);
TM_PIN_OFFSET(UcmScoreFactor, lags, 8);
TM_PIN_OFFSET(UcmScoreFactor, coefficients, 16);
TM_PIN_SIZE(UcmScoreFactor, 24);
TM_PIN_OFFSET(UcmScoreKnotList, knots, 8);
TM_PIN_SIZE(UcmScoreKnotList, 16);
TM_PIN_OFFSET(UcmScoreInput, minInput, 8);
TM_PIN_OFFSET(UcmScoreInput, maxInput, 16);
TM_PIN_OFFSET(UcmScoreInput, knots, 24);
TM_PIN_OFFSET(UcmScoreInput, degree, 32);
TM_PIN_OFFSET(UcmScoreInput, nKnots, 36);
TM_PIN_OFFSET(UcmScoreInput, Random, 40);
TM_PIN_OFFSET(UcmScoreInput, noest, 41);
TM_PIN_OFFSET(UcmScoreInput, set, 42);
TM_PIN_OFFSET(UcmScoreInput, init_parm, 43);
TM_PIN_OFFSET(UcmScoreInput, splineType, 44);
TM_PIN_OFFSET(UcmScoreInput, nknotsGiven, 45);
TM_PIN_SIZE(UcmScoreInput, 48);
TM_PIN_OFFSET(UcmScoreWalk, checkBreak, 8);
TM_PIN_OFFSET(UcmScoreWalk, noest, 12);
TM_PIN_OFFSET(UcmScoreWalk, set, 13);
TM_PIN_OFFSET(UcmScoreWalk, init_parm, 14);
TM_PIN_SIZE(UcmScoreWalk, 16);
TM_PIN_OFFSET(UcmScoreIrregular, arPoly, 8);
TM_PIN_OFFSET(UcmScoreIrregular, maPoly, 16);
TM_PIN_OFFSET(UcmScoreIrregular, checkBreak, 24);
TM_PIN_OFFSET(UcmScoreIrregular, narfact, 28);
TM_PIN_OFFSET(UcmScoreIrregular, nmafact, 32);
TM_PIN_OFFSET(UcmScoreIrregular, p, 36);
TM_PIN_OFFSET(UcmScoreIrregular, sp, 40);
TM_PIN_OFFSET(UcmScoreIrregular, q, 44);
TM_PIN_OFFSET(UcmScoreIrregular, sq, 48);
TM_PIN_OFFSET(UcmScoreIrregular, smult, 52);
TM_PIN_OFFSET(UcmScoreIrregular, noest, 56);
TM_PIN_OFFSET(UcmScoreIrregular, set, 57);
TM_PIN_OFFSET(UcmScoreIrregular, init_parm, 58);
TM_PIN_OFFSET(UcmScoreIrregular, noestar, 59);
TM_PIN_OFFSET(UcmScoreIrregular, noestsar, 60);
TM_PIN_OFFSET(UcmScoreIrregular, noestma, 61);
TM_PIN_OFFSET(UcmScoreIrregular, noestsma, 62);
TM_PIN_SIZE(UcmScoreIrregular, 64);
TM_PIN_OFFSET(UcmScoreAutoreg, variance, 8);
TM_PIN_OFFSET(UcmScoreAutoreg, checkBreak, 16);
TM_PIN_OFFSET(UcmScoreAutoreg, noest_rho, 20);
TM_PIN_OFFSET(UcmScoreAutoreg, noest_variance, 21);
TM_PIN_OFFSET(UcmScoreAutoreg, set_rho, 22);
TM_PIN_OFFSET(UcmScoreAutoreg, set_variance, 23);
TM_PIN_OFFSET(UcmScoreAutoreg, stationary, 24);
TM_PIN_OFFSET(UcmScoreAutoreg, init_parm, 25);
TM_PIN_SIZE(UcmScoreAutoreg, 32);
TM_PIN_OFFSET(UcmScoreDependentLags, nfactor, 8);
TM_PIN_OFFSET(UcmScoreDependentLags, maxdegree, 12);
TM_PIN_OFFSET(UcmScoreDependentLags, noest, 16);
TM_PIN_OFFSET(UcmScoreDependentLags, init_parm, 17);
TM_PIN_SIZE(UcmScoreDependentLags, 24);
TM_PIN_OFFSET(UcmScoreSeason, slength, 8);
TM_PIN_OFFSET(UcmScoreSeason, sindex, 12);
TM_PIN_OFFSET(UcmScoreSeason, checkBreak, 16);
TM_PIN_OFFSET(UcmScoreSeason, type, 20);
TM_PIN_OFFSET(UcmScoreSeason, noest, 21);
TM_PIN_OFFSET(UcmScoreSeason, set, 22);
TM_PIN_OFFSET(UcmScoreSeason, init_parm, 23);
TM_PIN_SIZE(UcmScoreSeason, 24);
TM_PIN_OFFSET(UcmScoreTrSeason, harm, 8);
TM_PIN_OFFSET(UcmScoreTrSeason, slength, 16);
TM_PIN_OFFSET(UcmScoreTrSeason, sindex, 20);
TM_PIN_OFFSET(UcmScoreTrSeason, checkBreak, 24);
TM_PIN_OFFSET(UcmScoreTrSeason, nharm, 28);
TM_PIN_OFFSET(UcmScoreTrSeason, noest, 32);
TM_PIN_OFFSET(UcmScoreTrSeason, set, 33);
TM_PIN_OFFSET(UcmScoreTrSeason, init_parm, 34);
TM_PIN_SIZE(UcmScoreTrSeason, 40);
TM_PIN_OFFSET(UcmScoreBlockSeason, slength, 8);
TM_PIN_OFFSET(UcmScoreBlockSeason, blocksize, 12);
TM_PIN_OFFSET(UcmScoreBlockSeason, offset, 16);
TM_PIN_OFFSET(UcmScoreBlockSeason, checkBreak, 20);
TM_PIN_OFFSET(UcmScoreBlockSeason, type, 24);
TM_PIN_OFFSET(UcmScoreBlockSeason, noest, 25);
TM_PIN_OFFSET(UcmScoreBlockSeason, set, 26);
TM_PIN_OFFSET(UcmScoreBlockSeason, init_parm, 27);
TM_PIN_SIZE(UcmScoreBlockSeason, 32);
TM_PIN_OFFSET(UcmScoreSplineSeason, knotSpace, 8);
TM_PIN_OFFSET(UcmScoreSplineSeason, knotGroups, 16);
TM_PIN_OFFSET(UcmScoreSplineSeason, slength, 24);
TM_PIN_OFFSET(UcmScoreSplineSeason, offset, 28);
TM_PIN_OFFSET(UcmScoreSplineSeason, degree, 32);
TM_PIN_OFFSET(UcmScoreSplineSeason, nGroups, 36);
TM_PIN_OFFSET(UcmScoreSplineSeason, checkBreak, 40);
TM_PIN_OFFSET(UcmScoreSplineSeason, noest, 44);
TM_PIN_OFFSET(UcmScoreSplineSeason, set, 45);
TM_PIN_OFFSET(UcmScoreSplineSeason, init_parm, 46);
TM_PIN_SIZE(UcmScoreSplineSeason, 48);
TM_PIN_OFFSET(UcmScoreCycle, rho, 8);
TM_PIN_OFFSET(UcmScoreCycle, variance, 16);
TM_PIN_OFFSET(UcmScoreCycle, order, 24);
TM_PIN_OFFSET(UcmScoreCycle, checkBreak, 28);
TM_PIN_OFFSET(UcmScoreCycle, noest_rho, 32);
TM_PIN_OFFSET(UcmScoreCycle, noest_period, 33);
TM_PIN_OFFSET(UcmScoreCycle, noest_variance, 34);
TM_PIN_OFFSET(UcmScoreCycle, stationary, 35);
TM_PIN_OFFSET(UcmScoreCycle, set_rho, 36);
TM_PIN_OFFSET(UcmScoreCycle, set_period, 37);
TM_PIN_OFFSET(UcmScoreCycle, set_variance, 38);
TM_PIN_OFFSET(UcmScoreCycle, init_parm, 39);
TM_PIN_SIZE(UcmScoreCycle, 40);
TM_PIN_OFFSET(UcmScoreComponents, nx, 4);
TM_PIN_OFFSET(UcmScoreComponents, nsplreg, 8);
TM_PIN_OFFSET(UcmScoreComponents, nrand, 12);
TM_PIN_OFFSET(UcmScoreComponents, nrandGroupSize, 16);
TM_PIN_OFFSET(UcmScoreComponents, nfilt, 20);
TM_PIN_OFFSET(UcmScoreComponents, extraDiffuse_est, 24);
TM_PIN_OFFSET(UcmScoreComponents, extraDiffuse_for, 28);
TM_PIN_OFFSET(UcmScoreComponents, syntaxPROFILE, 32);
TM_PIN_OFFSET(UcmScoreComponents, PROFILE, 36);
TM_PIN_OFFSET(UcmScoreComponents, noEstCheck, 40);
TM_PIN_OFFSET(UcmScoreComponents, useUtil, 44);
TM_PIN_OFFSET(UcmScoreComponents, nseason, 48);
TM_PIN_OFFSET(UcmScoreComponents, ntrseason, 52);
TM_PIN_OFFSET(UcmScoreComponents, nbseason, 56);
TM_PIN_OFFSET(UcmScoreComponents, nsplseason, 60);
TM_PIN_OFFSET(UcmScoreComponents, ncycle, 64);
TM_PIN_OFFSET(UcmScoreComponents, nstsh, 68);
TM_PIN_OFFSET(UcmScoreComponents, checkAO, 72);
TM_PIN_OFFSET(UcmScoreComponents, checkSTBreak, 76);
TM_PIN_OFFSET(UcmScoreComponents, noSmooth, 80);
TM_PIN_OFFSET(UcmScoreComponents, irregPresent, 81);
TM_PIN_OFFSET(UcmScoreComponents, levelPresent, 82);
TM_PIN_OFFSET(UcmScoreComponents, slopePresent, 83);
TM_PIN_OFFSET(UcmScoreComponents, autoregPresent, 84);
TM_PIN_OFFSET(UcmScoreComponents, deplagsPresent, 85);
TM_PIN_WORD(UcmScoreComponents, randGroupSize, 11);
TM_PIN_WORD(UcmScoreComponents, inputs, 12);
TM_PIN_WORD(UcmScoreComponents, seasons, 13);
TM_PIN_WORD(UcmScoreComponents, trigonometricSeasons, 14);
TM_PIN_WORD(UcmScoreComponents, blockSeasons, 15);
TM_PIN_WORD(UcmScoreComponents, splineSeasons, 16);
TM_PIN_WORD(UcmScoreComponents, cycles, 17);
TM_PIN_WORD(UcmScoreComponents, irregular, 18);
TM_PIN_WORD(UcmScoreComponents, level, 26);
TM_PIN_WORD(UcmScoreComponents, slope, 28);
TM_PIN_WORD(UcmScoreComponents, autoreg, 30);
TM_PIN_WORD(UcmScoreComponents, dependentLags, 34);
TM_PIN_SIZE(UcmScoreComponents, 296);
TM_PIN_OFFSET(UcmScoreRecord, timePoints, 28);
TM_PIN_WORD(UcmScoreRecord, stateBlock, 5);
TM_PIN_WORD(UcmScoreRecord, components, 6);
TM_PIN_WORD(UcmScoreRecord, transforms, 7);
TM_PIN_WORD(UcmScoreRecord, differencing, 8);
TM_PIN_WORD(UcmScoreRecord, tails, 9);
TM_PIN_WORD(UcmScoreRecord, tailLengths, 10);
TM_PIN_SIZE(UcmScoreRecord, 88);
