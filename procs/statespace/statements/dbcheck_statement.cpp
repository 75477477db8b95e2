// The DBCHECK statement handler.
#include "procs/statespace/statements/dbcheck_statement.h"

#include <vector>

#include "procs/statespace/statements/statement_grammar.h"

namespace ssm {
namespace {

// Integer options are truncated toward zero.
int32_t slotInteger(const ProcStatement& statement, int16_t slot, int32_t absent) {
  // The slot number indexes statement.values directly with no range test, so callers must pass one
  // of the statement's own slot constants.
  const ProcValue& value = statement.values[slot];
  return value.present != 0 ? static_cast<int32_t>(value.number) : absent;
}

void setWhenGiven(const ProcStatement& statement, int16_t flag, int32_t& field) {
  // An absent flag leaves the field as it was; nothing here resets it to 0.
  if (procFlag(&statement, flag)) field = 1;
}

}  // namespace

int32_t sspHandleDbcheck(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  sspBeginHandler(scope);
  // Cleared before the search, so a step without a DBCHECK statement ends with 0 here while the
  // other fields keep their earlier values.
  context.dbCheck = 0;
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "DBCHECK");
  if (statements.empty()) return 0;
  // Only the first matching statement is read; options on later ones have no effect.
  const ProcStatement& statement = *statements.front();
  context.dbCheck = 1;
  context.dbDerivative = slotInteger(statement, dbcheck::kDerivative, 1);
  // Follows the derivative option, so a DBCHECK without that option sets both fields to 1.
  context.analyticDerivs = context.dbDerivative;
  context.dbMinT = slotInteger(statement, dbcheck::kMinT, 0);
  context.dbMaxT = slotInteger(statement, dbcheck::kMaxT, 2);
  context.dbMode = slotInteger(statement, dbcheck::kMode, 0);
  context.dbMinParm = slotInteger(statement, dbcheck::kMinParm, 0);
  context.dbMaxParm = slotInteger(statement, dbcheck::kMaxParm, -1);
  // kTwoD wins when both flags are given, and with neither the field is set to 0 rather than left
  // alone.
  context.likSurface = procFlag(&statement, dbcheck::kTwoD)         ? 2
                       : procFlag(&statement, dbcheck::kLikSurface) ? 1
                                                                    : 0;
  setWhenGiven(statement, dbcheck::kItHist, context.itHist);
  setWhenGiven(statement, dbcheck::kOptExtra, context.optExtra);
  setWhenGiven(statement, dbcheck::kDplCheck, context.dplCheck);
  setWhenGiven(statement, dbcheck::kTransCheck, context.transCheck);
  setWhenGiven(statement, dbcheck::kArStabCheck, context.arStabCheck);
  return 0;
}

}  // namespace ssm
