// The step's statements as records: one record per MODEL, ENDOGENOUS, HETERO, OUTPUT, RANDOM,
// RESTRICT, TEST, BOUNDS, INIT, PRIOR and EFFECT statement, and the BY, ID, FREQ, WEIGHT, CLASS,
// NLOPTIONS and BAYES statements. The step context holds them; the statement reader
// (statements/statement_reader.h) fills them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/procedure_abi.h"

namespace limdep {

struct ProcedureContext;

// Items of a statement or an option as written (an item list of the parser).
struct LdvItemList {
  const ProcWord* items = nullptr;
  int32_t count = 0;
};

// The response options of MODEL and ENDOGENOUS; what they mean is the model set-up's.
struct ResponseOptionsRecord {
  bool discrete = false;
  int32_t order = 'M';       // 'D' DATA, 'M' FORMATTED, 'F' FREQ, 'I' INTERNAL
  int32_t distribution = 1;  // 1 normal, 2 logistic
  bool censored = false, truncated = false, select = false, frontier = false;
  LdvItemList censoredItems, truncatedItems, selectItems;  // inside the brackets
  int32_t frontierType = 1;  // 1 exponential, 2 half-normal, 3 truncated
  bool production = false, cost = false;
  bool endoTest = false, overId = false;
  LdvItemList endoTestItems, overIdItems;
  // ENDOTEST or OVERID written more than once in the statement (the items are the last list).
  bool endoTestRepeated = false, overIdRepeated = false;
};

struct ModelStatementRecord {
  const ProcStatement* statement = nullptr;
  std::vector<const ProcWord*> dependents;
  LdvItemList effects;  // the items after '='
  bool noInt = false;
  int32_t limit1 = 0;  // 0 not given, 1 ZERO, 2 VARYING
  bool boxCox = false;
  LdvItemList boxCoxItems;
  int32_t selectVar = 0;  // 0 none, 1 SELECTVAR, 2 with options
  int32_t selectDirection = 0, selectCriterion = 0, selectMaxSteps = 0;
  double selectStop = 0;
  bool selectMaxStepsGiven = false, selectStopGiven = false, mleInit = false;
  LdvItemList retain;
  ResponseOptionsRecord response;
};

struct EndogenousRecord {
  const ProcStatement* statement = nullptr;
  LdvItemList variables;
  ResponseOptionsRecord response;
};

struct HeteroRecord {
  const ProcStatement* statement = nullptr;
  const ProcWord* dependent = nullptr;
  LdvItemList effects;  // the items after '~'
  int32_t link = 0;     // 0 not given, 1 EXP, 2 LINEAR
  bool noConst = false, square = false;
};

struct OutputRecord {
  const ProcStatement* statement = nullptr;
  const ProcWord* out = nullptr;
  uint32_t requests = 0;  // bit k - 1 for the request of flag k (PREDICTED 1 ... TE2 12)
};

struct RandomStatementRecord {
  const ProcStatement* statement = nullptr;
  bool intercept = false;
  LdvItemList effects;
  LdvItemList subject;
  int32_t method = 0;  // 0 not given, 1 SIMULATION, 2 HERMITE, 3 HALTON
  int32_t quadraturePoints = 0, draws = 0, start = 11;
  bool drawsGiven = false, startGiven = false, seedGiven = false;
  double seed = 0;
  std::vector<double> primes;
  bool noCorrelation = false;
};

struct ItemStatementRecord {  // RESTRICT, TEST, BOUNDS, INIT, EFFECT
  const ProcStatement* statement = nullptr;
  LdvItemList items;
  uint8_t testKinds = 0;  // TEST: bit (128 >> n), n 0 WALD, 1 LR, 2 LAGRANGE, 3 F, 4 WALD
};

struct PriorRecord {
  const ProcStatement* statement = nullptr;
  LdvItemList parameters;     // before '~'
  bool regressors = false;    // _REGRESSORS
  int32_t distribution = 0;   // 1 GAMMA ... 8 SQIGAMMA
  double parameter[12] = {};  // by the PRIOR record's slots
};

struct StepStatements {
  const ProcStatement* proc = nullptr;
  const ProcStatement* by = nullptr;
  const ProcStatement* id = nullptr;
  const ProcStatement* freq = nullptr;
  const ProcStatement* weight = nullptr;
  const ProcStatement* classes = nullptr;
  std::vector<ModelStatementRecord> models;
  std::vector<EndogenousRecord> endogenous;
  std::vector<HeteroRecord> hetero;
  std::vector<OutputRecord> outputs;
  std::vector<RandomStatementRecord> random;
  std::vector<ItemStatementRecord> restricts, tests, bounds, inits, effects;
  std::vector<PriorRecord> priors;
  std::vector<const ProcStatement*> nloptions, bayes;
};

// A check of one effect list of a MODEL, HETERO or RANDOM statement as it is read: 0, or a
// status that ends the step after the hook's own message. The effect language itself parses the
// lists once the input data set is open.
using LdvEffectListHook = int32_t (*)(ProcedureContext& context, const ProcStatement* statement,
                                      const LdvItemList& effects);

}  // namespace limdep
