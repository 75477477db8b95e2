// The numbers of the procedure's log messages in its message group (kUcpMessageGroup), named by
// what each message says; the host's catalogue holds their texts.
#pragma once

#include <cstdint>

namespace ucm {

// No numbered message: the caller writes its own text, or none.
inline constexpr int32_t kMsgNone = 0;

// The data and the ID variable.
inline constexpr int32_t kMsgRegressorMissingInSpan = 302;
// The value is the key that ucpMessage hands to the host's catalogue, so a changed number makes
// the procedure write another message's text. A name can change freely as long as its number
// stays.
inline constexpr int32_t kMsgLeadCutToRegressorValues = 303;
inline constexpr int32_t kMsgNoUsableObservations = 305;
inline constexpr int32_t kMsgIdMissing = 306;
inline constexpr int32_t kMsgIdNotOneIntervalApart = 307;
inline constexpr int32_t kMsgIdNotIncreasing = 308;
inline constexpr int32_t kMsgIdDaysApartForTimeOfDay = 310;

// The statements and their options.
inline constexpr int32_t kMsgNoInputDataSet = 401;
inline constexpr int32_t kMsgNoprintWithPrintall = 403;
inline constexpr int32_t kMsgPlotsNoneWithAll = 404;
inline constexpr int32_t kMsgNoPlotsMade = 405;
inline constexpr int32_t kMsgGraphicsNotAvailable = 406;
inline constexpr int32_t kMsgModelStatementRequired = 411;
inline constexpr int32_t kMsgNoDependentVariable = 413;
inline constexpr int32_t kMsgDependentAsRegressor = 414;
inline constexpr int32_t kMsgAnalysisVariableInRole = 415;
inline constexpr int32_t kMsgRandomRegAlreadyAnalysisVariable = 416;
inline constexpr int32_t kMsgInputAlreadyAnalysisVariable = 417;
inline constexpr int32_t kMsgKnotsIgnoredWithNknots = 418;
inline constexpr int32_t kMsgKnotsOutsideSeason = 419;
inline constexpr int32_t kMsgSplineOffsetBeyondLength = 420;
inline constexpr int32_t kMsgVariableNamedTwice = 421;
inline constexpr int32_t kMsgListLengthMismatchIgnored = 423;
inline constexpr int32_t kMsgIrregularFixedAtZeroLeftOut = 424;
inline constexpr int32_t kMsgSplineRegNeedsKnots = 430;
inline constexpr int32_t kMsgSlopeNeedsLevel = 441;
inline constexpr int32_t kMsgSeasonLengthBelowTwo = 451;
// Raised by seasons() in the model record when two seasons without a harmonic list have the same
// length; its argument is that length. Seasons of equal length that clash through a harmonic list
// are rejected under kMsgNone instead, so this text does not appear for them.
inline constexpr int32_t kMsgSeasonLengthTwice = 452;
inline constexpr int32_t kMsgHarmonicsNotKept = 453;
inline constexpr int32_t kMsgNoHarmonicLeft = 454;
inline constexpr int32_t kMsgSplineSeasonLengthBelowTwo = 455;
inline constexpr int32_t kMsgSeasonLongerThanGroup = 456;
inline constexpr int32_t kMsgStatesExceedMemory = 457;
// Raised by cycles() for a given period below 2. A period of exactly 2 passes that check: when
// fixed it is used as it stands, and when estimated its start is moved to just below the Nyquist
// frequency.
inline constexpr int32_t kMsgCyclePeriodNotAboveTwo = 461;
// Raised by cycles() when two cycles have the same starting frequency. The frequencies are
// compared after the adjustment near period 2, so estimated periods of 2 and 2.005 count as the
// same period. A cycle with no period given takes no part in the comparison.
inline constexpr int32_t kMsgCyclePeriodTwice = 464;
inline constexpr int32_t kMsgCycleOrderAboveOne = 466;
inline constexpr int32_t kMsgNblocksBelowTwo = 471;
inline constexpr int32_t kMsgBlockOffsetBeyondBlocksize = 472;
inline constexpr int32_t kMsgBlocksizeBelowTwo = 473;
// Raised by blockSeasons() with the number of blocks and the block size as its two arguments, in
// that order. Both must match an earlier block season; a different offset or type does not make
// the two distinct.
inline constexpr int32_t kMsgBlockSeasonTwice = 474;
inline constexpr int32_t kMsgBlocksMoreThanGroup = 475;
inline constexpr int32_t kMsgAutoregRhoNotBelowOne = 481;
inline constexpr int32_t kMsgAutoregRhoBelowMinusOne = 482;
inline constexpr int32_t kMsgDeplagLagsTidied = 491;
inline constexpr int32_t kMsgExtraPhiValuesIgnored = 492;
inline constexpr int32_t kMsgFewerPhiValuesThanLags = 493;
inline constexpr int32_t kMsgDeplagNeedsLags = 494;
inline constexpr int32_t kMsgLagsReachBeyondGroup = 495;
inline constexpr int32_t kMsgDeplagNoLag = 496;

// The parameters, their start values and the INPARM= data set.
inline constexpr int32_t kMsgNegativeVariance = 601;
inline constexpr int32_t kMsgStatementAllowedOnce = 602;
inline constexpr int32_t kMsgFixedWithoutValue = 603;
inline constexpr int32_t kMsgNothingToEstimate = 605;
// Shared by the autoregressive and the moving average start values of the irregular component,
// nonseasonal and seasonal. The argument is the option that gave the values (AR=, SAR=, MA= or
// SMA=), which is how the user learns which list was refused.
inline constexpr int32_t kMsgIrregularStartNotStationary = 606;
// The counterpart for a transfer function's denominator, with DENVAL= or SDENVAL= as its argument.
// It is raised by the same polynomial check as the irregular's message, one factor at a time.
inline constexpr int32_t kMsgTransferStartNotStationary = 607;
inline constexpr int32_t kMsgDenvalNeedsDen = 609;
inline constexpr int32_t kMsgSdenvalNeedsSden = 610;
inline constexpr int32_t kMsgDenAndSdenValuesPaired = 611;
inline constexpr int32_t kMsgEstimatePrintNoneWithAll = 620;
inline constexpr int32_t kMsgEstimatePlotNoneWithAll = 621;
inline constexpr int32_t kMsgMarginalLikelihoodShown = 622;
inline constexpr int32_t kMsgTransferUsesDiffuseLikelihood = 623;
// Raised by transfers() when a transfer function has a denominator of any order while dependent
// lags are present. Its argument is the input variable's name, or the words "the input" when the
// variable's index lies outside the variable list. A transfer function without a denominator may
// be combined with dependent lags.
inline constexpr int32_t kMsgTransferDenominatorWithDeplag = 624;
inline constexpr int32_t kMsgForecastPrintNoneWithAll = 630;
inline constexpr int32_t kMsgForecastPlotNoneWithAll = 631;
inline constexpr int32_t kMsgBootstrapLimitsAsked = 632;
inline constexpr int32_t kMsgSplineSeasonNeedsKnots = 640;
inline constexpr int32_t kMsgInparmCannotOpen = 650;
inline constexpr int32_t kMsgInparmNoNumericVariable = 651;
inline constexpr int32_t kMsgInparmCountDiffersFromNparm = 652;
inline constexpr int32_t kMsgInparmNoUsableValue = 653;
inline constexpr int32_t kMsgInparmStartCountDiffers = 654;
inline constexpr int32_t kMsgInparmStartOutsideRange = 655;
inline constexpr int32_t kMsgInparmByVariableKindDiffers = 656;
inline constexpr int32_t kMsgInparmNoByGroupRows = 657;

// Memory.
inline constexpr int32_t kMsgNoMemoryFor = 801;
inline constexpr int32_t kMsgOutlierChecksDidNotRun = 802;
inline constexpr int32_t kMsgNoMemoryForForecasts = 850;

// The estimation and the forecasts.
inline constexpr int32_t kMsgCovarianceSingular = 901;
inline constexpr int32_t kMsgNoParametersToEstimate = 903;
inline constexpr int32_t kMsgTooFewObservationsForModel = 904;
inline constexpr int32_t kMsgDeplagStartFailed = 905;
inline constexpr int32_t kMsgCycleNoUsableFrequency = 906;
inline constexpr int32_t kMsgModelNeedsMoreObservations = 907;
inline constexpr int32_t kMsgNoConvergence = 908;
inline constexpr int32_t kMsgEstimationSpanEmpty = 909;
inline constexpr int32_t kMsgForecastSpanEmpty = 910;
inline constexpr int32_t kMsgDependentCannotBeModelled = 911;
inline constexpr int32_t kMsgStoppedAtTimeLimit = 912;
inline constexpr int32_t kMsgFewerObservationsThanParameters = 913;
inline constexpr int32_t kMsgCollinearRegressors = 914;

// The computation extension.
inline constexpr int32_t kMsgExtensionNotAvailable = 1012;

// Failures of the estimation and fatal errors.
inline constexpr int32_t kMsgEstimationFailed = 5005;
inline constexpr int32_t kMsgEstimationInternalFailure = 5008;
inline constexpr int32_t kMsgExtensionStoppedEstimation = 5011;
inline constexpr int32_t kMsgTrapStoppedEstimation = 5012;
inline constexpr int32_t kMsgTrapStoppedForecasts = 5013;
inline constexpr int32_t kMsgTrapMayComeFromDeplag = 5015;

// The bootstrap and the grid.
inline constexpr int32_t kMsgBootstrapVariancesFailed = 7316;
inline constexpr int32_t kMsgGridNodesNotAvailable = 7320;
inline constexpr int32_t kMsgBootstrapOnGrid = 7321;
inline constexpr int32_t kMsgTooManyNodes = 7322;

// Plots and panels left out.
inline constexpr int32_t kMsgNoPredictionErrorsForPlots = 8154;
inline constexpr int32_t kMsgWhiteNoiseTestTooFewErrors = 8155;
inline constexpr int32_t kMsgSeasonTooFewCyclesForPanels = 8175;

}  // namespace ucm
