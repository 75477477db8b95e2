// What the STATE handler's files share: the statement's message numbers, flags and slots, and
// the readers of the covariance options and of TYPE=VARMA.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/handler_rules.h"

namespace ssm::state_parts {

inline constexpr const char* kWord = "STATE";

// Statement slots and flags.
inline constexpr int32_t kSlotWidth = 2;
inline constexpr int32_t kSlotTSymbols = 3, kSlotTNumbers = 15;
inline constexpr int32_t kSlotCovSymbols = 4, kSlotCovNumbers = 17, kSlotCovRank = 5;
inline constexpr int32_t kSlotCov1Symbols = 6, kSlotCov1Numbers = 19, kSlotCov1Rank = 7;
inline constexpr int32_t kSlotA0Symbols = 8, kSlotA0Numbers = 21;
inline constexpr int32_t kSlotA1Symbols = 9, kSlotA1Count = 10, kSlotA1Numbers = 23;
inline constexpr int32_t kSlotWSymbols = 11, kSlotWNumbers = 25;
inline constexpr int32_t kSlotSinputSymbols = 14, kSlotSinputNumbers = 29;
inline constexpr int32_t kSlotSlopeRank = 31, kSlotSlopeSymbols = 32, kSlotSlopeNumbers = 33;
inline constexpr int32_t kSlotRhoName = 34, kSlotRhoNumber = 35;
inline constexpr int32_t kSlotPeriodName = 36, kSlotPeriodNumber = 37;
inline constexpr int32_t kSlotSeasonLength = 38, kSlotKeep = 39, kSlotDrop = 40;
inline constexpr int32_t kSlotTSparse = 41;
inline constexpr int32_t kSlotVarmaP = 42, kSlotVarmaQ = 43, kSlotVarmaAr = 44, kSlotVarmaMa = 45;
inline constexpr int32_t kFlagTGeneral = 2, kFlagTDiagonal = 3, kFlagTIdentity = 4;
inline constexpr int32_t kFlagWDiagonal = 15, kFlagWIdentity = 16;
inline constexpr int32_t kFlagWn = 22, kFlagRw = 23, kFlagLl = 24, kFlagCycle = 28,
                         kFlagSeason = 29;
inline constexpr int32_t kFlagCt = 30, kFlagVarma = 33, kFlagVarmaDiffuse = 34;
inline constexpr int32_t kFlagArDiagonal = 35, kFlagArIdentity = 36;
inline constexpr int32_t kFlagMaDiagonal = 37, kFlagMaIdentity = 38, kFlagShowAll = 39;
inline constexpr int32_t kFlagPrintT = 40, kFlagPrintCov = 41, kFlagPrintCov1 = 42,
                         kFlagPrintAr = 43, kFlagPrintMa = 44, kFlagPrintBreakDetail = 45,
                         kFlagPrintCorr = 49, kFlagPrintCorr1 = 50;
inline constexpr int32_t kFlagCheckElementwise = 46, kFlagCheckOverall = 47, kFlagRegForm = 48;

struct CovarianceSlots {
  int32_t symbols, numbers, rank, general, diagonal, identity;
};
inline constexpr CovarianceSlots kCovSlots{kSlotCovSymbols, kSlotCovNumbers, kSlotCovRank, 5, 6, 7};
inline constexpr CovarianceSlots kSlopeSlots{
    kSlotSlopeSymbols, kSlotSlopeNumbers, kSlotSlopeRank, 25, 26, 27};

std::string text(int64_t value);

// The values of an option given by numbers only, and the symbols of one given by names (into
// `symbols`); numbers and names together give message 206. Returns the count given: the larger
// of the two counts.
int32_t takeNumbersOrSymbols(const SspHandlerScope& scope, const ProcStatement& statement,
                             const SspSlotItems& items, SspStepAlloc& arena, double** values,
                             SspSymbolList* symbols);
// One double holding `value`.
double* oneValue(SspStepAlloc& arena, double value);

// COV= (and SLOPECOV= of TYPE=LL) over n series.
void readCovariance(const SspHandlerScope& scope, const ProcStatement& statement,
                    SspStepAlloc& arena, SspCovarianceSpec& cov, int32_t n,
                    const CovarianceSlots& slots, const char* word, bool slope,
                    const std::string& name);

// TYPE=VARMA; 1 for P(I) with Q(I). A block whose stationary-covariance arrays do not fit in the
// memory free for the process ends the step with the message, through `host`.
int32_t readVarma(ProcHost* host, const ProcStatement& statement, SspStepAlloc& arena,
                  SspStateDecl& d, const SspSlotItems& arItems, const SspSlotItems& maItems);

}  // namespace ssm::state_parts
