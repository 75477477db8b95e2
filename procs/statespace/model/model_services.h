// Run-time services over the assembled state space model that the run paths call for each BY
// group: log-likelihood and information criteria from the filter totals, the checks that refuse
// a BY group the model cannot handle, default cycle periods, the search for a missing model
// element, one program run at the first observation, and two small matrix helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/missing_values.h"

struct FilterTotals;
struct SparseRows;

namespace ssm {

// The five information criteria of one log-likelihood.
struct SspCriteria {
  double aic;
  double bic;
  double aicc;
  double hqic;
  double caic;
};

// What the fit tables show of one filter pass: three log-likelihoods (with the effective number
// of observations; with all observations and the diffuse columns counted as parameters; after
// the second augmentation) and their criteria.
struct SspLikSummary {
  double logLik1;
  double diffusePart;
  double thirdSum;
  SspCriteria criteria1;
  double logLik2;
  SspCriteria criteria2;
  double logLik3;
  SspCriteria criteria3;
  double scale;
  int32_t status;
  int32_t diffuseCount;           // d
  int32_t diffuseRemoved;         // e
  int32_t observations;           // N
  int32_t effectiveObservations;  // N - (d - e)
  int32_t negativeResiduals;      // the likelihood reported code 33
};

// The criteria of log-likelihood `logLik` with `n` observations and `k` parameters; all missing
// when the log-likelihood is.
SspCriteria sspInformationCriteria(double logLik, int32_t n, int32_t k);

// Fills the summary from the totals of a filter pass with k parameters; the third likelihood
// only in criteria mode 2. Gives the code of the third likelihood (0 in other modes).
int32_t sspLogLikSummary(const FilterTotals& totals, int32_t criteriaMode, int32_t k,
                         SspLikSummary& out);

// A component that the spacing check looks at: its kind (a TREND's or a STATE block's), whether
// a MODEL uses it (read for TRENDs) and whether it runs in continuous time (read for cycles).
struct SspSpacingComponent {
  int32_t kind = 0;
  bool used = false;
  bool continuousTime = false;
};
// What both run paths' BY-group check of the model against the group's time points reads: the
// ID's spacing mode (sspTimePattern: 0 one row per time point of a valid interval, 1 several
// rows per time point, 2 irregular) and its smallest and largest spacing; the name of the first
// DEPLAG declaration, when there is one; whether some response is carried in the state
// (DISTRIBUTE or ACCUMULATE); the TRENDs and the STATE blocks.
struct SspResponseCheckView {
  int32_t spacingMode = 0;
  double minSpacing = 0.0;
  double maxSpacing = 0.0;
  bool deplag = false;
  std::string deplagName;
  bool flowModel = false;
  std::vector<SspSpacingComponent> trends;
  std::vector<SspSpacingComponent> states;
};
// The check itself: in spacing mode 0 every model passes. Otherwise a DEPLAG declaration is
// refused (message 1207 with its name: its lags count rows of a regular series), then a response
// carried in the state (1208); and over unequally spaced time points (sspSpacingUnequal) a used
// TREND or a STATE block that steps in whole intervals (sspTrendSpacingRefusal,
// sspStateSpacingRefusal). 1 after the refusal's message, 0 when the group can be run.
int32_t sspCheckGroupResponses(ProcHost* host, const SspResponseCheckView& view);
// The main path's view of the check from its declarations and the group's ID; 0 or 1 as above.
int32_t sspCheckResponses(SspContext& context);

// Both run paths' rule for the components that step in whole intervals. The time points are
// unequally spaced for them in spacing mode 2 (no valid interval, or spacings not all equal)
// with two different spacings (a spacing that is not a number differs from any).
bool sspSpacingUnequal(int32_t spacingMode, double minSpacing, double maxSpacing);
// What refuses a component over unequally spaced time points: `message` (1200 for a TREND, 1201
// for a STATE block) with the text that names the component's kind. Every refusal has one: a
// group skipped without a sentence would end the step as if it had run.
struct SspSpacingRefusal {
  bool refused = false;
  int32_t message = 0;
  int32_t text = 0;
};
// A used TREND of kind `kind` (random walk, local linear, damped local linear and ARMA trends
// are refused).
SspSpacingRefusal sspTrendSpacingRefusal(int32_t kind);
// A STATE block of kind `kind`, used or not (random walk, local linear, season, VARMA and
// white noise blocks, and cycles unless in continuous time, are refused).
SspSpacingRefusal sspStateSpacingRefusal(int32_t kind, bool continuousTime);
// Issues the refusal's message (nothing for a component that is not refused).
void sspReportSpacingRefusal(ProcHost* host, const SspSpacingRefusal& refusal);

// Default periods of the used cycle blocks that have none, spread over `span` (the time the
// BY group covers): the periods that are parameters of the model get their starting values.
void sspDefaultCyclePeriods(SspContext& context, double span);
// The time the current BY group covers, from its time pattern (0 before the data are loaded).
double sspGroupTimeSpan(const SspContext& context);

// The first model value that the program left missing, by the search both run paths share
// (missing_values.h) over the step's declarations; kind kNone when every value is there.
SspMissingValue<HostProgramSymbol> sspFindMissingElement(const SspContext& context);

// Runs the program once with the first loaded observation's values: the run's host status, 1
// when the program set its error flag, else 0; the status is kept in the context.
int32_t sspRunProgramOnce(SspContext& context);

// The current values of one BY variable: its text (character variables) with its length
// without trailing blanks, its number (numeric variables) and its formatted value (variables
// with a display format) with its length.
struct SspCopyVarRecord {
  char* text;
  int32_t textLength;
  double number;
  char* formatted;
  int32_t formattedLength;
};

// Fetches the variable information of the BY variables (copyVarInfo, ProcVariableInfo records)
// and makes their value records (copyVarRecords) from the run pool. 0, or -1 when the pool
// cannot give them or a variable is unknown to the data set.
int32_t sspPrepareCopyVars(SspContext& context);
// Reads the BY variables' values of input row `row` into their records; texts come from the
// BY-group pool. 0, or -1 when it cannot give them.
int32_t sspReadCopyVars(SspContext& context, int64_t row);

// The number of observation values before time point n of the loaded BY group (0 for n <= 0 or
// before the filter records exist): n times the values of a time point when every point holds
// as many, else the sum of the first n points' counts.
int64_t sspObsOffset(const SspContext& context, int32_t n);

// The coefficient groups of one ARMA element (AR, seasonal AR, MA, seasonal MA): each with its
// coefficient count m, the position of its first coefficient among the parameters and its m
// Jacobian rows of m doubles (the derivatives of the coefficients by the parameters that the
// search moves).
struct SspCoefficientGroup {
  int32_t count = 0;
  int32_t first = 0;
  const double* jacobianRows = nullptr;
};
struct SspCoefficientGroups {
  SspCoefficientGroup groups[4];  // AR, seasonal AR, MA, seasonal MA
};

// The covariance of one group's coefficients from the packed covariance V of the parameters:
// the group chosen by (side, factor) ((1, 0) AR, (1, 1) seasonal AR, (0, 0) MA, (0, 1) seasonal
// MA), its m x m diagonal block of V from index base + first copied packed into `work`, its
// Jacobian rows as a dense J after it, and J' V J written packed to `out` (`work` holds
// m(m+1)/2 + m^2 doubles). 1 when the group has no coefficient (nothing written), else 0.
int32_t sspFormatParmRow(const SspCoefficientGroups& groups, const double* covariance, int64_t base,
                         int32_t side, int32_t factor, double* out, double* work);

// Writes an n x n row-major block (or, with `diagonal`, a vector on the diagonal) into the
// lower-right quarter of a 2n x 2n row-major matrix; nothing else is written.
void sspPlaceLowerRightBlock(double* target, int32_t n, const double* source, bool diagonal);

// The debug comparison of a sparse matrix with the transpose of another, in the step's log.
void sspDebugCompareSparse(ProcHost* host, const SparseRows& a, const SparseRows& b);

}  // namespace ssm
