// Helpers the state vector layout's files share: the dependence tests of program symbols on the
// PARMS parameters and on the observations, the classification of a symbol list, the use of a
// name among the MODEL terms, and the layout's messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm::layout {

// Dependence of one symbol.
bool dependsOnParms(const HostProgramSymbol* symbol, const SspContext& context);
bool variesWithObs(HostProgramSymbol* symbol, const SspContext& context);

// How a matrix given by a symbol list enters the model.
struct ListClass {
  bool parameterFree = true;
  bool constant = true;
  bool fixed() const { return parameterFree && constant; }
};
ListClass classifyList(const SspSymbolList& list, const SspContext& context);

// Classifies a covariance option: the list's class; a fixed list gets its value array (values
// stored by the matrix assembly) and the values-fixed flag. An empty list is constant, and
// parameter-free unless it is declared without fixed values.
ListClass classifyCovariance(SspCovarianceSpec& cov, SspContext& context);

// How many times `name` stands among the terms of MODEL `model`.
int32_t termUses(const HostProgramSymbol* name, const SspModelDecl& model);

// A warning or an error of the layout (no statement position: the layout runs after parsing).
void layoutWarning(const SspContext& context, int32_t number,
                   const std::vector<std::string>& arguments);
void layoutError(const SspContext& context, int32_t number,
                 const std::vector<std::string>& arguments);
// An error that ends the step with 3000.
[[noreturn]] void layoutFail(const SspContext& context, int32_t number,
                             const std::vector<std::string>& arguments);

// A count of the layout (sizes, non-zeros, element parameters) computed in 64 bits: a model
// whose count does not fit 32 bits cannot be held, and its step ends as out of memory.
int32_t checkedCount(int64_t count);

// The running totals of the layout, written into the context at the end (each checked).
struct LayoutTotals {
  int64_t stateElements = 0;      // STATE, TREND and IRREG state elements
  int64_t augColumns = 0;         // every augmentation column
  int64_t baseAug = 0;            // diffuse columns of the used STATE and TREND declarations
  int64_t regAug = 0;             // regAugCount
  int64_t regressionColumns = 0;  // regressionColumnCount
  int64_t responseStateReg = 0;
  int64_t elementParms = 0;
  int64_t transNonzeros = 0;
  int64_t loadedAug = 0;
  int64_t blockLoadedAug = 0;
  int64_t extraStates = 0;  // lag states and response states
  bool allTransConstant = true;
  bool allCovConstant = true;
  bool hasLoadedAug = false;
  bool hasStateInputs = false;
  bool hasVaryingStateInputs = false;
};

// The COMP, IRREG and MODEL steps of the layout.
void linkComps(SspContext& context);
void settleIrregs(SspContext& context, LayoutTotals& totals);
int32_t walkModels(SspContext& context, LayoutTotals& totals);

}  // namespace ssm::layout
