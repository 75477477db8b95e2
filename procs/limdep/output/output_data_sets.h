// The OUT= data set of the OUTPUT statement and the OUTEST= data set of the step: their
// variables defined once (the input variables or BY variables first, then the requested
// statistics or the parameters, each named uniquely and labelled), and after each BY group's
// fit one OUT= row per input observation and the PARM, STD, COV and CORR rows of OUTEST=.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/output/observation_predictions.h"
#include "tidemark/host/procedure_abi.h"

namespace limdep {

struct ProcedureContext;
struct GroupReading;

// One variable of an output data set: where its value comes from.
struct OutputVariable {
  int32_t kind = 0;       // the OUTPUT keyword code; for OUTEST= 21 _TYPE_, 22 _NAME_, 23 a
                          // parameter, 24 _STATUS_; -1 a copied input variable
  int32_t equation = -1;  // the equation (OUT=)
  int32_t item = 0;       // the marginal effect's or PROBALL's position in the equation's run
  int32_t column = -1;    // a copied input variable's column
  const ParameterRecord* parameter = nullptr;  // an OUTEST= parameter
  bool character = false;
  bool written = true;  // false when no unique name could be found
};

struct OutputDataSetDefinition {
  ProcOutputDataSet* handle = nullptr;
  std::deque<std::string> names, labels;
  std::vector<OutputVariable> variables;  // the written ones, in column order
};

// The levels' texts of each response of the model (indexed as the model's response list; empty
// for a response without CLASS levels).
using ResponseLevelTexts = std::vector<std::vector<std::string>>;

// The step's two output data sets; defined once, written per BY group, closed at step end.
struct LdvOutputDataSets {
  bool defined = false;
  uint32_t requests = 0;  // OUTPUT request bits by keyword code
  OutputDataSetDefinition out, outest;
  ResponseLevelTexts levelTexts;  // per response: the discrete levels' texts
};

// The group's rows of the input data set.
struct OutputGroupRows {
  int64_t first = 0, count = 0;
};

// What a fit leaves for the output data sets: the active parameters in the order of the fit's
// vector, the packed covariance of their estimates (empty when there is none), the
// convergence status and the likelihood context whose observation source walks the group's
// kept rows.
struct GroupFitOutputs {
  const std::vector<ParameterRecord*>* active = nullptr;
  const std::vector<double>* covariance = nullptr;
  int32_t convergenceStatus = 0;
  LdvLikelihoodContext* likelihood = nullptr;
  // Two-step fits: the outcome equation, the coefficient of its inverse Mills ratio and the
  // ratio of each kept row; its conditional expectation is x + coefficient * ratio.
  int32_t twoStepEquation = -1;
  double twoStepRatioCoefficient = 0;
  const std::vector<double>* twoStepRatios = nullptr;
};

// The text (blanks trimmed) of the level a discrete response predicts for category `category`:
// through the response's map of used levels when the group counted them, the first level at or
// after that position whose used category is at least `category`. Empty when there is none.
std::string ldvPredictedLevelText(const ResponseLevelTexts& levels, const ModelSetup& setup,
                                  const ResponseRecord& response, int32_t category);

// A numeric response's predicted level as its number (missing when the text is not a number).
double ldvPredictedLevelValue(const std::string& text);

// What the predictions of an equation need of the rest of the model: for an outcome of a
// sample-selection model, its selection equation and their correlation.
PredictionModel ldvPredictionModel(const ModelSetup& setup, const EquationRecord& equation);

// Adds a variable to a definition under a unique name: a name above 32 characters is cut to 32
// (message 2030); while the name is taken, "_k" is appended for k = 1, 2, ... (overwriting the
// last characters at 32); after k = 100 the variable is left out (message 2068). The label is cut
// to 256 characters (message 2031). `option` is "OUT" or "OUTEST".
void ldvAddOutputVariable(ProcedureContext& context, OutputDataSetDefinition& definition,
                          const std::string& name, const std::string& label,
                          OutputVariable variable, const char* option);

// Creates the data set from the definition's written variables; 0, or 1 (message 3450).
int32_t ldvCreateOutputDataSet(ProcedureContext& context, const ProcWord* name,
                               OutputDataSetDefinition& definition);

// Defines the variables of OUTEST=: the BY variables, _NAME_, _TYPE_, _STATUS_ and one per
// parameter not dropped at definition. 0, or 1 when the data set cannot be created.
int32_t ldvDefineOutestVariables(ProcedureContext& context, const ModelSetup& setup,
                                 LdvOutputDataSets& sets);

// Defines the variables of OUTEST= and OUT= (those the step asks for), once. 0, or 1 when a
// data set cannot be created (after a message).
int32_t ldvDefineOutputVariables(ProcedureContext& context, const ModelSetup& setup,
                                 LdvOutputDataSets& sets);

// Writes the group's OUT= rows: every input observation of the group with the predictions of
// each equation (missing for an observation the group's read left out).
void ldvWriteOutputDataSet(ProcedureContext& context, const ModelSetup& setup,
                           const GroupReading& reading, const OutputGroupRows& rows,
                           const GroupFitOutputs& fit, LdvOutputDataSets& sets);

// Writes the group's OUTEST= rows (PARM, STD, and COV and CORR when asked).
void ldvWriteOutest(ProcedureContext& context, const ModelSetup& setup, const OutputGroupRows& rows,
                    const GroupFitOutputs& fit, LdvOutputDataSets& sets);

// Commits both data sets (at the end of the step).
void ldvCloseOutputDataSets(ProcedureContext& context, LdvOutputDataSets& sets);

}  // namespace limdep
