// The DBCHECK statement handler.
#include "procs/statespace/handlers/dbcheck_statement.h"

#include <vector>

#include "procs/statespace/statements/handler_rules.h"
#include "procs/statespace/statements/statement_grammar.h"

namespace ssm {
namespace {

// Integer options are truncated toward zero.
int32_t slotInteger(const ProcStatement& statement, int16_t slot, int32_t absent) {
  const ProcValue& value = statement.values[slot];
  // Presence is tested, not the number, so an explicit 0 is kept apart from an option left out;
  // 2.9 becomes 2 and -2.9 becomes -2.
  return value.present != 0 ? static_cast<int32_t>(value.number) : absent;
}

void setWhenGiven(const ProcStatement& statement, int16_t flag, bool& field) {
  // Only ever sets the field: a switch that is already true stays true when the flag is not given.
  if (procFlag(&statement, flag)) field = true;
}

}  // namespace

int32_t sspHandleDbcheck(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  sspBeginHandler(scope);
  // Cleared before the search, so a step with no DBCHECK leaves here with 0 and its other settings
  // untouched.
  context.decls.dbCheck = 0;
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "DBCHECK");
  if (statements.empty()) return 0;
  const ProcStatement& statement = *statements.front();
  context.decls.dbCheck = 1;
  context.decls.dbDerivative = slotInteger(statement, dbcheck::kDerivative, 1);
  // The estimation gets the same value, which is 1 when the statement gives no derivative option.
  context.estimation.analyticDerivs = context.decls.dbDerivative;
  context.decls.dbMinT = slotInteger(statement, dbcheck::kMinT, 0);
  context.decls.dbMaxT = slotInteger(statement, dbcheck::kMaxT, 2);
  context.decls.dbMode = slotInteger(statement, dbcheck::kMode, 0);
  context.decls.dbMinParm = slotInteger(statement, dbcheck::kMinParm, 0);
  context.decls.dbMaxParm = slotInteger(statement, dbcheck::kMaxParm, -1);
  // kTwoD is tested first, so it decides when both flags are given: the result is 2, not 1.
  context.decls.likSurface = procFlag(&statement, dbcheck::kTwoD)         ? 2
                             : procFlag(&statement, dbcheck::kLikSurface) ? 1
                                                                          : 0;
  setWhenGiven(statement, dbcheck::kItHist, context.estimation.itHist);
  setWhenGiven(statement, dbcheck::kOptExtra, context.estimation.optExtra);
  setWhenGiven(statement, dbcheck::kDplCheck, context.decls.dplCheck);
  setWhenGiven(statement, dbcheck::kTransCheck, context.decls.transCheck);
  setWhenGiven(statement, dbcheck::kArStabCheck, context.decls.arStabCheck);
  return 0;
}

}  // namespace ssm
