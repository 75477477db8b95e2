// The run context of one step of the unobserved components procedure: what its statements
// asked for (run settings, the model's components, the analysis variables), filled by the
// statement processor and read by the BY-group reading, the model description and the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/common/proc_interval.h"
#include "runtime/missing.h"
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
  std::vector<std::vector<int32_t>> lagGroups;
  std::vector<double> phi;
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

struct UcpContext {
  ProcHost* host = nullptr;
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
  const ProcWord* outest = nullptr;

  int32_t outlierMaxNum = 5;
  double outlierMaxPct = 1, outlierAlpha = 0.05;
  bool performance = false;
  int32_t threads = 0;  // PERFORMANCE NTHREADS= (0: the task runner's default)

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
std::string ucpMessageText(int32_t number, const std::vector<std::string>& arguments);

// Reads the statements into the context; errors end the step (ProcStepEnd).
void ucpParseStatements(UcpContext& context);
// The component statements (first occurrence of the single ones, every repeatable one).
void ucpComponentStatement(UcpContext& context, const ProcStatement& statement);
void ucpCheckComponents(UcpContext& context);
// Appends a component's variable to the analysis variables; a repeat issues `repeatMessage`.
void ucpAddComponentVariable(UcpContext& context, const ProcWord& word, UcpRole role,
                             int32_t repeatMessage);

}  // namespace ucm
