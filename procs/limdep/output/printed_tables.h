// The procedure's printed tables of one BY group: the description of the data (continuous
// responses, response profiles, CLASS levels, Box-Cox groups), the fit summary with its
// goodness-of-fit measures and convergence status, the parameter estimates with the active
// constraints, and the covariance and correlation matrices of the estimates. The writers read
// records of their own, filled by the run from its state, so they can be driven by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/missing.h"

namespace limdep {

// The missing value of the continuous-response summary (code 0xD2); other cells hold kRtMissing.
inline constexpr double kOutSummaryMissing = rtMissingWithCode(kRtMissingCodeUnderscore);

// Where the writers send their objects, messages (set 688) and log lines.
struct LdvOutputSink {
  void* manager = nullptr;
  std::function<void(int32_t number, const std::vector<std::string>& arguments)> message;
  std::function<void(const std::string& line)> log;
};

// ---- The description of the data ------------------------------------------------------------

// A CLASS variable: its name, level texts (each levelWidth bytes, blank-padded) and whether it is
// a dependent variable of a MODEL statement (then not shown among the CLASS levels).
struct OutClassVariable {
  std::string name;
  int32_t levelWidth = 0;
  std::vector<std::string> levels;
  bool isResponse = false;
};

// Response kinds as the model records give them.
enum OutResponseKind : int32_t {
  kOutResponseDiscrete = 1,
  kOutResponseCensored = 2,
  kOutResponseTruncated = 3,
  kOutResponseFrontier = 4,
};

struct OutResponse {
  int32_t kind = 0;  // OutResponseKind; anything else an ordinary continuous response
  std::string name;
  double mean = kRtMissing, stdDev = kRtMissing;  // weighted, over the used observations
  // Discrete: its CLASS variable and per level the frequency and the sum of weights.
  int32_t classIndex = -1;
  std::vector<double> frequency, weight;
  // Censored and truncated: the limit values, whether a limit variable is given, and (censored)
  // the observations at each limit.
  double lower = kRtMissing, upper = kRtMissing;
  bool lowerVariable = false, upperVariable = false;
  int32_t atLower = 0, atUpper = 0;
  // With sample selection: the observations of its selection statistics (false: none).
  bool hasSelectionCount = false;
  double selectionCount = 0;
};

// One Box-Cox group of an equation: its lambda parameter, an optional leading name and the
// transformed variables (names with a prefix and a dot before the variable name).
struct OutBoxCoxGroup {
  std::string parameter;
  int32_t status = 0;  // 0 estimated
  std::string leading;
  std::vector<std::string> variables;
};
struct OutBoxCoxEquation {
  std::string name;
  std::vector<OutBoxCoxGroup> groups;
};

// A CLASS effect: its CLASS variables (indices into the class table) and, per level combination,
// the level index of each of them.
struct OutClassEffect {
  std::vector<int32_t> variables;
  std::vector<std::vector<int32_t>> combinations;
};

struct ClassLevelInput {
  std::vector<OutResponse> responses;  // in statement order
  double used = 0;                     // observations used
  bool sampleSelection = false;
  int32_t selectionResponse = -1;  // index among `responses` of the selection equation's
  int32_t frontierDirection = 1;   // 1 production, else cost
  bool hasWeight = false;
  std::vector<OutClassVariable> classes;
  std::vector<OutBoxCoxEquation> equations;
  // The design effects that involve CLASS variables, each with one level combination per design
  // column, and per design effect its index among them (-1: no CLASS variable).
  std::vector<OutClassEffect> effects;
  std::vector<int32_t> classEffectOf;
};

// 0, or 1 when a discrete response has fewer than two usable levels (message 2018 sent).
int32_t ldvWriteClassLevelTables(const LdvOutputSink& sink, const ClassLevelInput& input);
void ldvWriteContResponseSummary(const LdvOutputSink& sink, const ClassLevelInput& input);
int32_t ldvWriteResponseProfile(const LdvOutputSink& sink, const ClassLevelInput& input,
                                const OutResponse& response);
void ldvWriteClassLevels(const LdvOutputSink& sink, const ClassLevelInput& input);
void ldvWriteBoxCoxVariables(const LdvOutputSink& sink, const ClassLevelInput& input);

// ---- The estimates ----------------------------------------------------------------------------

// A parameter to show: status 0 estimated, 1 held out of the estimation, 2 removed; its CLASS
// effect (-1 none) and level combination within it.
struct OutParameter {
  std::string name;
  int32_t status = 0;
  bool notShown = false;
  double value = 0;
  int32_t stdErrIndex = 0;
  int32_t effect = -1, combination = 0;
};

// An active constraint at the solution: its Lagrange multiplier and the multiplier's standard
// error. The first `boundCount` are bounds.
struct OutConstraint {
  double multiplier = 0, stdErr = kRtMissing;
  int32_t boundParameter = 0;  // bounds: index among the estimated parameters (status 0)
  int32_t direction = 0;       // bounds: 2 equality, > 0 lower bound, < 0 upper bound
};

struct EstimatesInput {
  std::vector<OutParameter> parameters;
  std::vector<double> stdErrs;  // by the parameters' indices
  int32_t nameWidth = 8;
  double used = 0;              // observations used N
  int32_t modelParameters = 0;  // P
  int32_t boundCount = 0;
  std::vector<OutConstraint> constraints;
  std::vector<OutClassVariable> classes;
  std::vector<OutClassEffect> effects;
};

// ParameterEstimates with a row per active constraint, then BetaMessage when there is one.
void ldvWriteEstimatesTable(const LdvOutputSink& sink, const EstimatesInput& input);

// The p-value of an estimate's t value (chi-square, one degree of freedom, at t^2) and of a
// constraint's (two-sided t with `degrees`); missing when t is not finite.
double ldvEstimateProbability(double tValue);
double ldvConstraintProbability(double tValue, int32_t degrees);
// The degrees of freedom of the constraint rows: R + N - P truncated, at most 2^31 - 1.
int32_t ldvConstraintDegrees(int32_t constraints, double used, int32_t parameters);

// The linear dependencies among one equation's regressors as the sweep of its moment matrix
// leaves them: per regressor '1' when it was pivoted on, '0' when not; the packed coefficient
// matrix (ivlPackedIndex) and the regressors' names.
struct LinearDependency {
  std::vector<double> packed;
  std::string status;
  std::vector<std::string> names;
};

// The second step of the two-step estimation (second stage by least squares): its regression's
// observations n, regressors p, error and corrected total sums of squares, and its estimates
// (no constraint rows; a Label column, left blank, when the optimizer reported active bounds).
struct SecondStepInput {
  double n = 0, p = 0, sse = 0, sst = 0;
  EstimatesInput estimates;
  // The second-stage regressors left unpivoted (none: no linear-dependency note).
  std::vector<LinearDependency> dependencies;
};

// The eight values of the second step's fit summary: SSE, error degrees of freedom, mean square
// error, its root, R-square, adjusted R-square, n ln(SSE/n) + p ln n and n ln(SSE/n) + 2p.
std::vector<double> ldvSecondStepFitValues(const SecondStepInput& input);
// FitSummaryHeckman2 and the second step's ParameterEstimates.
void ldvWriteParameterEstimates(const LdvOutputSink& sink, const SecondStepInput& input);

// ---- The fit summary ---------------------------------------------------------------------------

// A model with a RANDOM statement: the random effects' text, the SUBJECT variable, the
// integration method (1, 2 or 3) with its settings, and the covariance parameters of the random
// parameters with their standard errors.
struct RandomParametersInput {
  std::string effects;
  std::string subject;
  int32_t method = 1;
  int32_t setting = 0, secondSetting = 11;
  std::vector<OutParameter> covariance;
  std::vector<double> stdErrs;  // by the covariance parameters' indices
  int32_t nameWidth = 8;
  bool activeBounds = false;  // the optimizer reports active bounds: a (blank) Label column
};

// The RandParmsModelSummary factoid and the RandParmsCovEstimates table (with the Level columns
// of `estimates`' CLASS effects).
void ldvWriteRandomModelSummary(const LdvOutputSink& sink, const RandomParametersInput& input);
void ldvWriteRandomCovEstimates(const LdvOutputSink& sink, const RandomParametersInput& input,
                                const EstimatesInput& estimates);

// A model with a RANDOM statement: the optimizer server gives the packed covariance (request 2)
// and correlation (request 12) of the n estimates; a nonzero answer skips the matrix (and CorrB
// with CovB's refusal).
struct RandomMatrixInput {
  bool covB = false, corrB = false;
  std::vector<std::string> names;  // the random-parameter names, rows and columns
  std::function<int32_t(int32_t request, std::vector<double>& packed)> fetch;
};
void ldvWriteRandomCovarianceMatrices(const LdvOutputSink& sink, const RandomMatrixInput& input);

struct RegressionSummary;
struct FitSummaryInput;
struct TestResultsInput;
// The linear-dependency records of the starting values' least-squares fits (one per equation)
// and the number of regressors their sweeps left unpivoted.
void ldvCollectLinearDependencies(const std::vector<RegressionSummary>& fits,
                                  FitSummaryInput& summary);

// The note and the "Linear" equation object: each regressor that was not pivoted on in terms of
// those that were (coefficients of magnitude at most 1e-6 left out).
void ldvWriteLinearDependencies(const LdvOutputSink& sink,
                                const std::vector<LinearDependency>& records);

struct FitSummaryInput {
  int32_t responseCount = 1;
  std::string dependentText;
  bool twoStep = false;
  int32_t twoStepVariant = 1;
  bool secondStep = false;
  std::string selectedText, otherText;  // two-step: the responses subject to selection, the others
  double secondStepObservations = 0;
  int64_t observations = 0;
  int32_t secondCount = 0;  // shown when nonzero
  double used = 0;          // observations used N: their total frequency
  double logLikelihood = kRtMissing, maxGradient = kRtMissing;
  int32_t iterations = 0, technique = 0;
  double aic = kRtMissing, sbc = kRtMissing;
  int32_t k = 0;  // estimated parameters less the active constraints
  int32_t convergence = 0;
  bool simulated = false;
  int32_t seed = 0, draws = 20;
  bool frontier = false;
  double sigmaU = 0, sigmaV = 0;
  // Goodness of fit of a discrete response: the counts of its levels as the likelihood weighs
  // them and the stored share V of the fitted linear predictor's variation.
  bool goodnessOfFit = false;
  std::vector<double> levelWeights;
  double fittedShare = kRtMissing;
  // Regressors left unpivoted (nonzero: the linear-dependency note follows) and the records.
  int32_t dependencyCount = 0;
  std::vector<LinearDependency> dependencies;
  // With a RANDOM statement.
  bool random = false;
  RandomParametersInput randomParameters;
  // CovB and CorrB: an ordinary model asks the optimizer server to print them by name; a model
  // with a RANDOM statement writes what the server gives.
  RandomMatrixInput matrices;
  std::function<void(const char* name)> printByServer;
  // The fit's tests, written as the last table when there are any.
  const TestResultsInput* tests = nullptr;
};

// The ten goodness-of-fit values (missing where they are not defined).
std::vector<double> ldvGoodnessOfFitValues(const FitSummaryInput& input);

// FitSummary, GoodnessOfFit when asked, ConvergenceStatus, the estimates, then the test
// results when there are tests. Always 0.
int32_t ldvWriteFitSummary(const LdvOutputSink& sink, const FitSummaryInput& fit,
                           const EstimatesInput& estimates);
void ldvWriteModelFitSummary(const LdvOutputSink& sink, const FitSummaryInput& input);
void ldvWriteGoodnessOfFit(const LdvOutputSink& sink, const FitSummaryInput& input);
void ldvWriteConvergenceStatus(const LdvOutputSink& sink, const FitSummaryInput& input);

// ---- Covariance and correlation of second-step estimates ----------------------------------------

struct CovarianceInput {
  std::vector<std::string> names;  // the parameters in order
  std::vector<int32_t> status;     // 0 estimated; others are left out
  std::vector<double> packed;      // packed symmetric covariance (ivlPackedIndex)
  std::vector<double> stdErrs;
  bool covB = false, corrB = false;
};

// The full m x m matrix (row after row) of the first m rows and columns of a packed symmetric
// matrix; magnitudes at most 1.4916681469999999e-151 become 0.
std::vector<double> ldvExpandPacked(const std::vector<double>& packed, int32_t m);
// The correlations of a packed covariance with its standard errors (packed the same way).
std::vector<double> ldvCorrelationFromCovariance(const std::vector<double>& packed,
                                                 const std::vector<double>& stdErrs, int32_t m);
// CovB and CorrB as asked. Always 0.
int32_t ldvWriteCovarianceTables(const LdvOutputSink& sink, const CovarianceInput& input);

}  // namespace limdep
