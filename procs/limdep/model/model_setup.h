// The model set-up: turns the step's statement records into responses with their kinds and
// options, the selection conditions, the MODEL and HETERO records with their regressors, and
// the CLASS, FREQ and WEIGHT variables, checking the combinations the estimators cannot handle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/model/model_records.h"

namespace limdep {

struct ProcedureContext;

// What the data set tells of one variable: type (1 numeric, 2 character), length in bytes,
// display format and label (empty when none).
struct ModelVariableAttributes {
  int32_t type = 1;
  int32_t length = 8;
  std::string format;
  std::string label;
};

// What the set-up asks of the input data set: a variable's column (-1 when absent), whether it
// holds text, and (may be null) its attributes: true when the column is known.
struct ModelVariableSource {
  void* context = nullptr;
  int32_t (*find)(void* context, const char* name) = nullptr;
  bool (*isCharacter)(void* context, int32_t column) = nullptr;
  bool (*describe)(void* context, int32_t column, ModelVariableAttributes* out) = nullptr;
};

// The source over the context's open input data set.
ModelVariableSource ldvDataSetVariables(ProcedureContext& context);

// Builds `setup` from the context's statements. 0, or 1 after a numbered message (set 688):
// the step then ends.
int32_t ldvSetUpModel(ProcedureContext& context, const ModelVariableSource& variables,
                      ModelSetup& setup);

// Adds the RETAIN( ) names of a MODEL statement to the step's RETAIN list (a repeated name gets
// message 2099 and is kept once); without `retain`, every regressor of the statement that is a
// data-set variable. 0, or 1 when the list holds no name.
int32_t ldvBuildRetainList(ProcedureContext& context, const ModelVariableSource& variables,
                           ModelSetup& setup, const ModelRecord& model, const LdvItemList* retain);

// The effects of an effect list that have more than one variable (crossed, nested or bar
// effects such as A*B, C(D), A|B@2), each as written; variable ranges (x1-x5) are single
// variables.
std::vector<std::string> ldvEffectsOfSeveralVariables(const LdvItemList& effects);

// Warning 2272 for each such effect of an effect list: its variables enter the regressor list
// one by one.
void ldvWarnEffectsOfSeveralVariables(ProcedureContext& context, const LdvItemList& effects);

// Lays out the response, limit, FREQ and WEIGHT variables of the design in their order and
// records each one's position.
void ldvLayOutDesignVariables(ModelSetup& setup);

// Applies the response options of one MODEL or ENDOGENOUS statement to `response`; 1 on error.
int32_t getEndoVarOption(ProcedureContext& context, const ModelVariableSource& variables,
                         ModelSetup& setup, const ResponseOptionsRecord& options,
                         ResponseRecord& response);

// Reads LB= and UB= of a CENSORED or TRUNCATED option into `limits`; 1 on error.
int32_t ldvReadLimits(ProcedureContext& context, const ModelVariableSource& variables,
                      NameEntry* variable, ResponseLimits& limits, const LdvItemList& items);

}  // namespace limdep
