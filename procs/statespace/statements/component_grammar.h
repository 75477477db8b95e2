// Grammar records of the state space procedure's component statements: STATE, TREND, COMP
// (COMPONENT, RTERM), IRREGULAR and DEPLAG, with their flag and slot numbers.
#pragma once

#include <cstdint>

#include "tidemark/host/procedure_abi.h"

namespace ssm {

const ProcStatementGrammar* sspComponentStatementGrammars(int32_t* count);

// Flags that record a CHECKBREAK written without a bracket (a plain CHECKBREAK asks for the
// elementwise check, CHECKBREAK(OVERALL) for the overall one only).
inline constexpr int16_t kSspStateCheckBreakFlag = 51;
inline constexpr int16_t kSspTrendCheckBreakFlag = 25;

}  // namespace ssm
