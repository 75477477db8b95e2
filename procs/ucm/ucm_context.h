// The run context of one step of the unobserved components procedure: what its statements
// asked for (run settings, the model's components, the analysis variables), filled by the
// statement processor and read by the BY-group reading, the model description and the output.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "procs/common/proc_interval.h"
#include "procs/common/proc_runtime.h"
#include "procs/ucm/ucm_message_group.h"
#include "runtime/missing.h"
#include "tidemark/host/nloptions_abi.h"
#include "tidemark/host/procedure_abi.h"

namespace ucm {

// What every component statement carries. A variance not given is missing: estimated.
struct UcpComponent {
  bool present = false;
  double variance = kRtMissing;
  bool fixed = false;
  bool printSmooth = false, printFilter = false, printState = false;
  bool plotSmooth = false, plotFilter = false;
  bool breakCheck = false;
  int32_t line = 0, column = 0;
};

struct UcpIrregular : UcpComponent {
  int32_t p = 0, q = 0, sp = 0, sq = 0, s = 1;
  std::vector<double> ar, sar, ma, sma;
  bool fixAr = false, fixSar = false, fixMa = false, fixSma = false;
};
struct UcpAutoreg : UcpComponent {
  double rho = kRtMissing;
  bool rhoFixed = false;
};
struct UcpCycle : UcpComponent {
  double rho = kRtMissing, period = kRtMissing;
  bool rhoFixed = false, periodFixed = false;
  int32_t order = 1;
};
struct UcpSeason : UcpComponent {
  int32_t length = 0;
  bool trigonometric = false;
  bool hasHarmonicList = false;
  std::vector<int32_t> harmonics;  // kept harmonics, ascending (with a harmonic list)
};
struct UcpBlockSeason : UcpComponent {
  int32_t blocks = 0, blockSize = 0, offset = 1;
  bool trigonometric = false;  // TYPE=TRIG: moves as a trigonometric season at block boundaries
};
struct UcpSplineSeason : UcpComponent {
  int32_t length = 0, offset = 1, degree = 3;
  std::vector<double> knots;
};
struct UcpRandomReg : UcpComponent {
  std::vector<int32_t> variables;  // indices into the analysis variables
};
struct UcpSplineReg : UcpComponent {
  int32_t variable = -1;
  int32_t knotCount = 0, degree = 3;
  double max = kRtMissing, min = kRtMissing;
  std::vector<double> knots;
  bool storeEffect = false;  // OUT= carries the smoothed effect and its variance
};
struct UcpTransfer : UcpComponent {
  int32_t variable = -1;
  int32_t delay = 0, den = 0, sden = 0, s = 1;
  std::vector<int32_t> lags;  // numerator lags, 0 first, ascending
  std::vector<double> denValues, sdenValues;
  double start = kRtMissing;
};
struct UcpDepLag {
  bool present = false;
  bool fixed = false;
  std::vector<std::vector<int32_t>> lagGroups;  // each ascending, every lag at least 1
  std::vector<double> phi;                      // the coefficients given, term by term
  int32_t maxTotalLag = 0;                      // the sum over the terms of each term's largest lag
  bool estimateFromScratch = false;             // no PHI= values and NOEST not given
};

enum class UcpRole {
  kDependent = 0,
  kRegressor = 1,
  kRandomReg = 2,
  kSplineReg = 3,
  kTransfer = 4
};

struct UcpVariable {
  int32_t column = -1;  // in the input data set
  std::string name;
  UcpRole role = UcpRole::kDependent;
};

// The diagnostic DBCHECK statement's settings of the computation (defaults without one).
struct UcpDbCheck {
  int32_t derivativeLevel = 2;  // FD$ 0, ANALYTIC$ 1, EFFHESS$ 3, otherwise 2
  int32_t transformLevel = 2;   // VARTRANSFORM$= IDENTITY$ 0, SQRT 1, otherwise 2
  bool likSurface = false, twoD = false;
  int32_t parm1 = 0, parm2 = 0;  // 1 and 2 by default when LIKSURFACE$ is given
  uint8_t display = 0;
  bool gradCorrection = false;
  bool sparse = true;  // the inverse of NOSPARSE$
  int32_t emIterations = 0, debugMode = 0;
};

// Settings of the whole run that the statements leave for the model description and the
// computation: method codes (0 augmented, 1 square-root augmented, 2 exact, 3 square-root
// exact, -1 the computation's choice), tolerances, diffuse-step and index options, the
// profiling decision and the switches of the ESTIMATE, FORECAST and OUTLIER statements.
struct UcpRunSettings {
  UcpDbCheck check;
  int32_t estimateMethod = -1, forecastMethod = -1;
  int32_t mpLevel = 0, extraSqrt = 0;
  double dtolEstimate = 0, dtolForecast = 0;
  int32_t estimateExtraDiffuse = 0, forecastExtraDiffuse = 0;
  double estimateTolerance = 0, forecastTolerance = 0;
  int32_t estimateCcIndex = 0, forecastCcIndex = 0;
  int32_t nfilt = 100;
  bool profiling = false;  // the scale is profiled out (closing checks of the statements)
  bool fixedRegressorsOut = true, optDifLik = false, gls = false;
  bool scoreTable = false, noEstCheck = false, useUtil = false, actualSmooth = false;
  bool printReg = false, recovery = true;  // recovery: off with the PROC DEBUG$ switch
  bool outlierSummary = true;              // off when NOPRINT suppresses the outlier summary
  bool outlierShort = false, outlierDetail = false, outlierAllComponents = false;
  bool outlierPlotAols = false, outlierPlotSome = false, outlierPlotAll = false;
};

// A display label: blank-padded to 32 characters, with its length.
struct UcpLabel {
  char text[32];
  int16_t length = 0;
};

// The labels of the present components and their parameters, in display order, with the
// widest of each for the tables' column widths.
struct UcpComponentLabels {
  struct Entry {
    UcpLabel component;  // length 0 for the model variables, which have parameter labels only
    std::vector<UcpLabel> parameters;
  };
  std::vector<Entry> entries;
  int16_t widestComponent = 0, widestParameter = 0;
};

class UcpComputation;

struct UcpContext {
  ProcHost* host = nullptr;
  // The step's computation hand-off while it holds the extension, its pools and the grid's
  // dummy data set; the step cleanup releases what it still holds.
  UcpComputation* computation = nullptr;
  procs::ProcRuntime* runtime = nullptr;  // the step's process record (may be null in tests)
  int32_t status = 0;
  ProcStatement* root = nullptr;

  ProcDataSet* data = nullptr;
  std::string dataName;
  std::vector<int32_t> byVariables;
  std::vector<uint8_t> byDescending;
  bool byNotSorted = false;
  int32_t idVariable = -1;
  bool hasInterval = false;
  procs::ProcInterval interval{};
  char alignment = ' ';

  bool noPrint = false, printAll = false, plotsNone = false, plotsAll = false;
  bool noSmooth = false, plotsWithoutGraphics = false;

  bool hasForecast = false;
  int32_t lead = 0;
  double alpha = 0.05;
  int32_t forecastSkipFirst = 0, forecastBack = 0;
  int32_t bootstrapReplications = 0, bootstrapSeed = 123;
  const ProcWord* outfor = nullptr;

  bool hasEstimate = false;
  int32_t estimateSkipFirst = 0, estimateBack = 0;
  double estimateAlpha = 0.05;
  int32_t profileCode = 0;
  bool marginalLikelihood = false;
  // FITSTAT=VERBOSE (off under NOPRINT, on under PRINTALL); the fit summary's marginal
  // likelihood rows, asked for by LIKELIHOOD=MARGINAL or FITSTAT=VERBOSE.
  int32_t estimateVerbose = 0, alternateLikelihoodRows = 0;
  const ProcWord* outest = nullptr;
  const ProcWord* outparm = nullptr;  // ESTIMATE OUTPARM=: the estimated parameters
  const ProcWord* outgls = nullptr;   // the GLS residual data set
  // ESTIMATE INPARM=: the start values of the estimated parameters ("Parameter", one row per
  // parameter, "NPARM" their number), opened with its two columns after the statements.
  const ProcWord* inparm = nullptr;
  ProcDataSet* inparmData = nullptr;
  int32_t inparmValueColumn = -1, inparmCountColumn = -1;
  // The BY variables that INPARM= has too, as (DATA= column, INPARM= column): its rows are then
  // read per BY group (an OUTPARM= data set of a run with BY groups); none: every group reads
  // all of its rows.
  std::vector<std::pair<int32_t, int32_t>> inparmByColumns;

  int32_t outlierMaxNum = 5;
  double outlierMaxPct = 1, outlierAlpha = 0.05;
  bool performance = false;
  UcpRunSettings run;
  UcpComponentLabels labels;
  bool noAdditiveOutlierLabel = false;  // leaves the additive-outlier label out
  bool hasNloptions = false;
  NloptionsBlock nloptions{};  // filled by the optimizer-options bridge
  int32_t threads = 0;         // PERFORMANCE NTHREADS= (0: the task runner's default)
  int32_t gridNodes = 0;       // PERFORMANCE NODES= (0: no grid nodes asked for)
  const ProcStatement* performanceStatement = nullptr;  // read by the grid bridge

  UcpIrregular irregular;
  UcpComponent level, slope;
  UcpAutoreg autoreg;
  UcpDepLag depLag;
  std::vector<UcpCycle> cycles;
  std::vector<UcpSeason> seasons;
  std::vector<UcpBlockSeason> blockSeasons;
  std::vector<UcpSplineSeason> splineSeasons;
  std::vector<UcpRandomReg> randomRegs;
  std::vector<UcpSplineReg> splineRegs;
  std::vector<UcpTransfer> transfers;

  std::vector<UcpVariable> variables;  // dependent, regressors, random, spline, transfer inputs
  int32_t regressorCount = 0;          // MODEL regressors
};

// Ends the step with the larger of the context's status and `status`.
[[noreturn]] void ucpEndStep(UcpContext& context, int32_t status);
// A numbered message of the procedure (its English text with the arguments), at a place.
void ucpMessage(UcpContext& context, int32_t level, int32_t number,
                const std::vector<std::string>& arguments = {}, int32_t line = 0,
                int32_t column = 0);
// The text of message (727, number) with its arguments; "message" and the first argument when
// the catalogue has none (as outside a step, where no host vector is kept).
std::string ucpMessageText(int32_t number, const std::vector<std::string>& arguments);
// The host catalogue's text of message (727, number) as written ({0} for its arguments), or null.
const char* ucpCatalogueText(int32_t group, int32_t number);

// A label of the procedure's catalogue (blank-padded; `index` > 0 numbers it).
UcpLabel ucpLabel(int32_t number, int32_t index = 0);
// The same label as text, without the padding.
std::string ucpLabelText(int32_t number, int32_t index = 0);
// Fills context.labels from the present components.
void ucpPrepareComponentLabels(UcpContext& context);

// Reads the statements into the context; errors end the step (ProcStepEnd).
void ucpParseStatements(UcpContext& context);
// The component statements (first occurrence of the single ones, every repeatable one).
void ucpComponentStatement(UcpContext& context, const ProcStatement& statement);
void ucpCheckComponents(UcpContext& context);
// Whether the scale is profiled out: PROFILE yes, NOPROFILE no; otherwise when some variance
// is estimated and no fixed variance is positive.
bool ucpProfilingDecision(const UcpContext& context);
// Appends a component's variable to the analysis variables; a repeat issues `repeatMessage`.
void ucpAddComponentVariable(UcpContext& context, const ProcWord& word, UcpRole role,
                             int32_t repeatMessage);

}  // namespace ucm
