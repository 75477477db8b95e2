// The numbers of the procedure's log messages in its message group (kSspMessageGroup), named by
// what each message says; the host's catalogue holds their texts. The statements and the output
// take their numbers from here.
#pragma once

#include <cstdint>

namespace ssm {

// Each value is a key into the host's catalogue, so changing one here without the catalogue would
// ask for a different entry. The list ascends and holds no value twice. Keep it so when adding a
// number, because the compiler accepts two constants with the same value without complaint.
inline constexpr int32_t kMsgBadResponse = 10;
inline constexpr int32_t kMsgBadTerm = 11;
inline constexpr int32_t kMsgResponseAsTerm = 12;
inline constexpr int32_t kMsgResponseTwice = 13;
inline constexpr int32_t kMsgNoModel = 14;
inline constexpr int32_t kMsgTermTwice = 15;
inline constexpr int32_t kMsgNoComponent = 16;
// The numbering skips 17 here and has more gaps further down. They must not be closed by
// renumbering, since every later constant would then point at another catalogue entry.
inline constexpr int32_t kMsgDistributeAndAccumulate = 18;
inline constexpr int32_t kMsgNotObservationVariable = 30;
inline constexpr int32_t kMsgNoLags = 31;
inline constexpr int32_t kMsgCoefficientCount = 32;
inline constexpr int32_t kMsgDeplagNotOfModel = 33;
inline constexpr int32_t kMsgRepeatedLag = 34;
inline constexpr int32_t kMsgTwoDeplagsOneResponse = 35;
inline constexpr int32_t kMsgIdNotInputVariable = 54;
inline constexpr int32_t kMsgNoMemory = 82;
inline constexpr int32_t kMsgDuplicateIrreg = 83;
inline constexpr int32_t kMsgDuplicateTrend = 84;
inline constexpr int32_t kMsgDuplicateState = 85;
inline constexpr int32_t kMsgDuplicateComp = 86;
inline constexpr int32_t kMsgNameClash = 87;
inline constexpr int32_t kMsgParameterIsDataVariable = 88;
inline constexpr int32_t kMsgSameDataSet = 89;
inline constexpr int32_t kMsgNoPrintWithPrintAll = 90;
inline constexpr int32_t kMsgPlotsAllWithNone = 91;
// Message numbers are separate from the message kinds 100 and 101 of log_handler.h, though they
// lie close here. sspLogMessage takes the kind first and the number second, both as int32_t, so
// swapped arguments still compile.
inline constexpr int32_t kMsgTwoOutputStatements = 110;
inline constexpr int32_t kMsgStoreNeedsId = 155;
inline constexpr int32_t kMsgRegressorNotNumeric = 201;
inline constexpr int32_t kMsgNameIsDataVariable = 203;
inline constexpr int32_t kMsgUnknownState = 204;
inline constexpr int32_t kMsgNameDeclaredTwice = 205;
inline constexpr int32_t kMsgBadOptionSymbols = 206;
inline constexpr int32_t kMsgWrongCount = 207;
inline constexpr int32_t kMsgRankAboveWidth = 208;
inline constexpr int32_t kMsgParameterTwice = 210;
inline constexpr int32_t kMsgNoTerms = 211;
inline constexpr int32_t kMsgUnknownTerm = 212;
inline constexpr int32_t kMsgElementWithCoefficients = 214;
inline constexpr int32_t kMsgTwoCompsOfOneState = 217;
inline constexpr int32_t kMsgSeasonTooShort = 218;
inline constexpr int32_t kMsgWrongWCount = 219;
inline constexpr int32_t kMsgLowerCount = 223;
inline constexpr int32_t kMsgUpperCount = 224;
inline constexpr int32_t kMsgContinuousCycleWidth = 225;
inline constexpr int32_t kMsgRankWithValues = 226;
inline constexpr int32_t kMsgBadHarmonics = 227;
inline constexpr int32_t kMsgIrregTerm = 228;
inline constexpr int32_t kMsgNotStationary = 238;
inline constexpr int32_t kMsgIdentityWValues = 241;
inline constexpr int32_t kMsgStateTerm = 242;
inline constexpr int32_t kMsgTrendTwice = 243;
inline constexpr int32_t kMsgVarianceNotPositive = 245;
inline constexpr int32_t kMsgNoMissingResponse = 246;
inline constexpr int32_t kMsgDeplagTerm = 247;
inline constexpr int32_t kMsgNotModelResponse = 248;
inline constexpr int32_t kMsgCoefficientFromResponse = 249;
inline constexpr int32_t kMsgMarginalLikelihood = 256;
inline constexpr int32_t kMsgNoResponseValues = 258;
inline constexpr int32_t kMsgMatricesNotShown = 259;
// The values jump from 259 to 2011 here and end at 5039. Code that handles these numbers should
// therefore look them up or compare them, not use them as indexes into a dense array sized by the
// count of constants.
inline constexpr int32_t kMsgNoResiduals = 2011;
inline constexpr int32_t kMsgVarmaIdentityTwice = 3010;
inline constexpr int32_t kMsgScoringHasNoDelta = 5039;

}  // namespace ssm
