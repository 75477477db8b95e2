// The effects of one step once its input data set is open: the effect lists of the MODEL, HETERO
// and RANDOM statements parsed into their effect chains by the effect language, and the EFFECT
// statements read into their option records and built into constructed effects. The design
// tables bind to the constructed effects through `StepEffects::designTables`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "procs/limdep/design/constructed_effect.h"
#include "procs/limdep/statements/effect_language.h"
#include "procs/limdep/levels/level_messages.h"
#include "procs/limdep/frame/statement_records.h"
#include "tidemark/host/procedure_abi.h"

namespace limdep {

struct ProcedureContext;

// One MODEL, HETERO or RANDOM statement with its own parse state and the effects it filed.
struct StatementEffects {
  const ProcStatement* statement = nullptr;
  int32_t listSlot = 0;  // the statement's item slot, where its effects are filed
  std::unique_ptr<EffectParseState> state;
  std::vector<EffectNode*> filed;  // the statement's effect list, in the order filed
  std::vector<std::string> ownNames;
  std::vector<int32_t> ownPositions;
};

// The step's provisional CLASS and continuous tables, as the constructed effects see them, over
// the open data set; used until the design effect table supplies its own.
class StepConstructedTables : public ConstructedVariableTables {
 public:
  StepConstructedTables(ProcHost* host, ProcDataSet* data, std::vector<int32_t> classVariables);
  std::string variableName(uint32_t variable) const override;
  bool isNumeric(uint32_t variable) const override;
  int32_t findClassVariable(uint32_t variable) const override;
  int32_t addClassVariable(uint32_t variable) override;
  void setClassCodingKind(int32_t classIndex, int32_t codingKind) override;
  void setClassMemberFlag(int32_t classIndex) override;
  int32_t addContinuousVariable(uint32_t variable) override;

  std::vector<int32_t> classVariables;  // data-set variable numbers (1-based)
  std::vector<int32_t> codingKinds;     // per CLASS entry, 0 when not set
  std::vector<uint8_t> memberFlags;     // per CLASS entry
  std::vector<int32_t> continuousVariables;

 private:
  ProcHost* host_;
  ProcDataSet* data_;
};

class EffectBinding;

struct StepEffects {
  StepEffects();
  ~StepEffects();
  StepEffects(const StepEffects&) = delete;
  StepEffects& operator=(const StepEffects&) = delete;

  // The callbacks of every parse state below lead here; it lives (and dies) with the states.
  std::unique_ptr<EffectBinding> binding;
  // The procedure's variable lists (data-set variable numbers from 1): list 1 continuous
  // variables in the order the effects name them, list 2 the CLASS statement's variables.
  std::vector<int32_t> continuousList;
  std::vector<int32_t> classList;
  int32_t status = 0;                  // the parser's status word (2000 after a statement error)
  int32_t endStatus = 0;               // set when the effect language ends the step
  const ProcWord* lastItem = nullptr;  // the item of the latest action, for message places
  const ProcStatement* currentStatement = nullptr;
  LdvItemList currentItems;
  // The step's statements as the effect language sees them (EFFECT names included).
  std::vector<EffectStatementView> statementViews;
  // The step's own parse state (names of at most 20 characters) that checks the EFFECT names
  // once, then one state per MODEL, HETERO and RANDOM statement in statement order.
  std::unique_ptr<EffectParseState> stepState;
  std::vector<StatementEffects> statements;
  // The EFFECT statements in order, and the constructed effects built from them.
  std::vector<EffectStatementOptions> effectStatements;
  ConstructedDesign constructed;
  std::unique_ptr<StepConstructedTables> stepTables;
  // The design effect table's CLASS and continuous tables; when null the constructed effects
  // are built over `stepTables`.
  ConstructedVariableTables* designTables = nullptr;
};

// After the input data set is open: reads the EFFECT statements, parses every effect list of the
// step into its chain and builds the constructed effects. Ends the step after a numbered message
// when an effect or an EFFECT statement is bad.
void ldvBindStepEffects(ProcedureContext& context);

// Reads the EFFECT statements into `effects.effectStatements` and their names into the
// statement views; ends the step after a message on a statement that does not read.
void ldvReadEffectStatements(ProcedureContext& context, StepEffects& effects);
// Builds the constructed effects over the design tables (or the step's own); ends the step
// after the builder's messages when it fails.
void ldvBuildStepConstructedEffects(ProcedureContext& context, StepEffects& effects);

// The message relay of the level lists and codings (set 172), bound to the step's log.
LevelMessageSink ldvLevelMessageSink(ProcedureContext& context);

}  // namespace limdep
