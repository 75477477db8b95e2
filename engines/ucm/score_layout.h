// The items of a UCM score document that carry the scalar fields of the component records: for
// each record, its items in the order the model manager writes them, what kind of value each
// is and what range of values it may take. The manager's writer and the score evaluator's
// reader both walk these tables, so the two cannot disagree on a name, a kind or an order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engines/ucm/ucm_description.h"

enum class UcmScoreValue : uint8_t {
  kFlag,     // a one-byte switch, written as 0 or 1
  kByte,     // a one-byte code, written as it stands
  kInteger,  // a 32-bit integer
  kReal,     // a double (an integer item is read as its value)
};

// What range an integer item may take; the reader gives each range its limits.
enum class UcmScoreRange : uint8_t {
  kAny,
  kSeasonLength,  // 2 .. the largest degree
  kBlockSize,     // 1 .. the largest degree
  kCount,         // 0 .. the largest degree
  kSmallDegree,   // 0 .. 64
  kCycleOrder,    // 1 .. 64
  kValueCount,    // 0 .. the longest array
  kFactorCount,   // 0 .. 2
  kInputCount,    // 0 .. the most inputs
  kInputBound,    // at most the most inputs
};

template <typename Record>
struct UcmScoreField {
  std::u16string_view name;
  UcmScoreValue value;
  uint8_t Record::*byte = nullptr;
  int32_t Record::*integer = nullptr;
  double Record::*real = nullptr;
  UcmScoreRange range = UcmScoreRange::kAny;
};

template <typename Record>
constexpr UcmScoreField<Record> ucmFlagItem(std::u16string_view name, uint8_t Record::*field) {
  return {name, UcmScoreValue::kFlag, field, nullptr, nullptr, UcmScoreRange::kAny};
}
template <typename Record>
constexpr UcmScoreField<Record> ucmByteItem(std::u16string_view name, uint8_t Record::*field) {
  return {name, UcmScoreValue::kByte, field, nullptr, nullptr, UcmScoreRange::kAny};
}
template <typename Record>
constexpr UcmScoreField<Record> ucmIntegerItem(std::u16string_view name, int32_t Record::*field,
                                               UcmScoreRange range = UcmScoreRange::kAny) {
  return {name, UcmScoreValue::kInteger, nullptr, field, nullptr, range};
}
template <typename Record>
constexpr UcmScoreField<Record> ucmRealItem(std::u16string_view name, double Record::*field) {
  return {name, UcmScoreValue::kReal, nullptr, nullptr, field, UcmScoreRange::kAny};
}

// The groups of a UCM score document, by the names the writer gives them and the reader looks
// for; a numbered group is its prefix with the index ("S0", "S1", ...). modelInfo comes first
// (kScoreModelInfoGroup); DSInfo holds the symbols, futureXData the inputs' future values and
// postAdjustData the adjustments after the forecast; ucmScoreStorage holds the rest.
struct UcmScoreGroup {
  static constexpr std::u16string_view kDataSetInfo = u"DSInfo";
  static constexpr std::u16string_view kFutureInputs = u"futureXData";
  static constexpr std::u16string_view kPostAdjustments = u"postAdjustData";
  static constexpr std::u16string_view kStorage = u"ucmScoreStorage";
  // Under ucmScoreStorage.
  static constexpr std::u16string_view kStateInfo = u"ucmScoreInfo";
  static constexpr std::u16string_view kDescription = u"uv_ucm";
  static constexpr std::u16string_view kTransforms = u"vTrans";
  static constexpr std::u16string_view kTransformPrefix = u"yxTrans";  // series k, 0 dependent
  static constexpr std::u16string_view kDifferencing = u"difLag";
  static constexpr std::u16string_view kDifferencingPrefix = u"XDif";
  static constexpr std::u16string_view kPastInputs = u"pastXData";
  // Under uv_ucm.
  static constexpr std::u16string_view kInputs = u"inputInfo";
  static constexpr std::u16string_view kInputPrefix = u"X";  // also under pastXData
  static constexpr std::u16string_view kIrregular = u"Irregular";
  static constexpr std::u16string_view kArFactors = u"arPoly";
  static constexpr std::u16string_view kMaFactors = u"maPoly";
  static constexpr std::u16string_view kFactorPrefix = u"F";
  static constexpr std::u16string_view kLevel = u"Level";
  static constexpr std::u16string_view kSlope = u"Slope";
  static constexpr std::u16string_view kAutoreg = u"Autoreg";
  static constexpr std::u16string_view kDependentLags = u"Deplags";
  static constexpr std::u16string_view kDependentLagFactors = u"filt";
  static constexpr std::u16string_view kCycles = u"Cycle";
  static constexpr std::u16string_view kCyclePrefix = u"C";
  static constexpr std::u16string_view kSeasons = u"Season";
  static constexpr std::u16string_view kTrigonometricSeasons = u"TrSeason";
  static constexpr std::u16string_view kBlockSeasons = u"BlockSeason";
  static constexpr std::u16string_view kSplineSeasons = u"SplineSeason";
  static constexpr std::u16string_view kSeasonPrefix = u"S";
  static constexpr std::u16string_view kKnotSpace = u"knotSpace";
  static constexpr std::u16string_view kKnotGroups = u"knotGroups";
  static constexpr std::u16string_view kKnotPrefix = u"K";
};

// The items of those groups that the writer and the reader name one by one (the description's
// plain fields are in the tables below), by the group they stand in.
struct UcmScoreItem {
  // DSInfo
  static constexpr std::u16string_view kSymbolCount = u"nSymbols";
  static constexpr std::u16string_view kSymbols = u"symbols";
  static constexpr std::u16string_view kPredictorCount = u"nPredict";
  static constexpr std::u16string_view kInputUsed = u"useInput";
  // futureXData
  static constexpr std::u16string_view kLead = u"lead";
  static constexpr std::u16string_view kFutureInputPrefix = u"x";
  // postAdjustData
  static constexpr std::u16string_view kPostCount = u"postLength";
  static constexpr std::u16string_view kPostOperations = u"postOp";
  static constexpr std::u16string_view kPostValues = u"post";
  // ucmScoreStorage and uv_ucm
  static constexpr std::u16string_view kInputCount = u"nindep";
  // yxTrans<k>
  static constexpr std::u16string_view kTransformCode = u"trnscode";
  static constexpr std::u16string_view kTransformOption = u"trnsopt";
  static constexpr std::u16string_view kTransformParameter = u"trnsparm";
  // XDif<i>
  static constexpr std::u16string_view kDelay = u"delay";
  static constexpr std::u16string_view kDifferenceCount = u"ndif";
  static constexpr std::u16string_view kDifferenceLags = u"difList";
  // pastXData
  static constexpr std::u16string_view kPastInputLengths = u"xlengths";
  static constexpr std::u16string_view kPastInputValues = u"pastXData";
  // ucmScoreInfo
  static constexpr std::u16string_view kStateCount = u"m";
  static constexpr std::u16string_view kDiffuseCount = u"d";
  static constexpr std::u16string_view kInvalidPrior = u"invalidPrior";
  static constexpr std::u16string_view kCheckEstimates = u"checkEst";
  static constexpr std::u16string_view kLastTimeIndex = u"lastTimeIndex";
  static constexpr std::u16string_view kStateInfoLength = u"stateInfoL";
  static constexpr std::u16string_view kFinalStateInfo = u"finalStateInfo";
  static constexpr std::u16string_view kFinalStateCovariance = u"finalStateCov";
  // a factor group (arPoly, maPoly, filt)
  static constexpr std::u16string_view kFactorCount = u"nfilt";
  static constexpr std::u16string_view kFactorDegree = u"df";
  static constexpr std::u16string_view kFactorLags = u"dptr";
  static constexpr std::u16string_view kFactorCoefficients = u"vptr";
  // knot lists
  static constexpr std::u16string_view kKnotCount = u"nknots";
  static constexpr std::u16string_view kKnots = u"knots";
  // uv_ucm
  static constexpr std::u16string_view kRandomGroupSizes = u"randGroupSize";
  static constexpr std::u16string_view kIrregularPresent = u"irregPresent";
  static constexpr std::u16string_view kLevelPresent = u"levelPresent";
  static constexpr std::u16string_view kSlopePresent = u"slopePresent";
  static constexpr std::u16string_view kAutoregPresent = u"autoregPresent";
  static constexpr std::u16string_view kDependentLagsPresent = u"deplagsPresent";
  static constexpr std::u16string_view kCycleCount = u"ncycle";
  static constexpr std::u16string_view kSeasonCount = u"nseason";
  static constexpr std::u16string_view kTrigonometricSeasonCount = u"ntrseason";
  static constexpr std::u16string_view kHarmonics = u"harm";
  static constexpr std::u16string_view kBlockSeasonCount = u"nbseason";
  static constexpr std::u16string_view kSplineSeasonCount = u"nsplseason";
  // Deplags
  static constexpr std::u16string_view kNotEstimated = u"noest";
  static constexpr std::u16string_view kFactorTotal = u"nfactor";
  static constexpr std::u16string_view kMaximumDegree = u"maxdegree";
  static constexpr std::u16string_view kInitialParameters = u"init_parm";
};

// The description's own items: those before its input groups, those after them, and the last
// ones, after its components.
inline constexpr std::array kUcmScoreDescriptionHead = {
    ucmIntegerItem(UcmScoreItem::kInputCount, &uv_ucm::nindep, UcmScoreRange::kInputCount),
    ucmIntegerItem(u"nx", &uv_ucm::nx),
    ucmIntegerItem(u"nsplreg", &uv_ucm::nsplreg),
    ucmIntegerItem(u"nrand", &uv_ucm::nrand),
    ucmIntegerItem(u"nrandGroupSize", &uv_ucm::nrandGroupSize, UcmScoreRange::kInputBound),
};
inline constexpr std::array kUcmScoreDescriptionMiddle = {
    ucmIntegerItem(u"nfilt", &uv_ucm::nfilt),
    ucmIntegerItem(u"extraDiffuse_est", &uv_ucm::extraDiffuse_est),
    ucmIntegerItem(u"extraDiffuse_for", &uv_ucm::extraDiffuse_for),
    ucmIntegerItem(u"syntaxPROFILE", &uv_ucm::syntaxPROFILE),
    ucmIntegerItem(u"PROFILE", &uv_ucm::PROFILE),
    ucmIntegerItem(u"noEstCheck", &uv_ucm::noEstCheck),
    ucmIntegerItem(u"useUtil", &uv_ucm::useUtil),
    ucmFlagItem(u"noSmooth", &uv_ucm::noSmooth),
};
inline constexpr std::array kUcmScoreDescriptionTail = {
    ucmIntegerItem(u"nstsh", &uv_ucm::nstsh),
    ucmIntegerItem(u"checkAO", &uv_ucm::checkAO),
    ucmIntegerItem(u"checkSTBreak", &uv_ucm::checkSTBreak),
};

// An input's group X<i> (its knots follow as the real array "knots").
inline constexpr std::array kUcmScoreInputItems = {
    ucmFlagItem(u"Random", &UvInputInfo::Random),
    ucmRealItem(u"variance", &UvInputInfo::variance),
    ucmFlagItem(u"noest", &UvInputInfo::noest),
    ucmFlagItem(u"set", &UvInputInfo::set),
    ucmFlagItem(u"init_parm", &UvInputInfo::init_parm),
    ucmFlagItem(u"splineType", &UvInputInfo::splineType),
    ucmFlagItem(u"nknotsGiven", &UvInputInfo::nknotsGiven),
    ucmIntegerItem(u"degree", &UvInputInfo::degree, UcmScoreRange::kSmallDegree),
    ucmRealItem(u"minInput", &UvInputInfo::minInput),
    ucmRealItem(u"maxInput", &UvInputInfo::maxInput),
    ucmIntegerItem(u"nKnots", &UvInputInfo::nKnots, UcmScoreRange::kValueCount),
};

// The group Irregular (its factor groups arPoly and maPoly follow).
inline constexpr std::array kUcmScoreIrregularItems = {
    ucmFlagItem(u"noest", &UvIrregular::noest),
    ucmFlagItem(u"set", &UvIrregular::set),
    ucmFlagItem(u"init_parm", &UvIrregular::init_parm),
    ucmIntegerItem(u"checkBreak", &UvIrregular::checkBreak),
    ucmRealItem(u"variance", &UvIrregular::variance),
    ucmIntegerItem(u"narfact", &UvIrregular::narfact, UcmScoreRange::kFactorCount),
    ucmIntegerItem(u"nmafact", &UvIrregular::nmafact, UcmScoreRange::kFactorCount),
    ucmIntegerItem(u"p", &UvIrregular::p),
    ucmIntegerItem(u"sp", &UvIrregular::sp),
    ucmIntegerItem(u"q", &UvIrregular::q),
    ucmIntegerItem(u"sq", &UvIrregular::sq),
    ucmFlagItem(u"noestar", &UvIrregular::noestar),
    ucmFlagItem(u"noestsar", &UvIrregular::noestsar),
    ucmFlagItem(u"noestma", &UvIrregular::noestma),
    ucmFlagItem(u"noestsma", &UvIrregular::noestsma),
    ucmIntegerItem(u"smult", &UvIrregular::smult),
};

// The groups Level and Slope.
inline constexpr std::array kUcmScoreWalkItems = {
    ucmFlagItem(u"noest", &UvWalk::noest),
    ucmFlagItem(u"set", &UvWalk::set),
    ucmFlagItem(u"init_parm", &UvWalk::init_parm),
    ucmIntegerItem(u"checkBreak", &UvWalk::checkBreak),
    ucmRealItem(u"variance", &UvWalk::variance),
};

inline constexpr std::array kUcmScoreAutoregItems = {
    ucmRealItem(u"variance", &UvAutoreg::variance),
    ucmRealItem(u"rho", &UvAutoreg::rho),
    ucmIntegerItem(u"checkBreak", &UvAutoreg::checkBreak),
    ucmFlagItem(u"noest_rho", &UvAutoreg::noest_rho),
    ucmFlagItem(u"noest_variance", &UvAutoreg::noest_variance),
    ucmFlagItem(u"stationary", &UvAutoreg::stationary),
    ucmFlagItem(u"set_rho", &UvAutoreg::set_rho),
    ucmFlagItem(u"set_variance", &UvAutoreg::set_variance),
    ucmFlagItem(u"init_parm", &UvAutoreg::init_parm),
};

// A cycle's group C<i>.
inline constexpr std::array kUcmScoreCycleItems = {
    ucmIntegerItem(u"order", &UvCycle::order, UcmScoreRange::kCycleOrder),
    ucmRealItem(u"variance", &UvCycle::variance),
    ucmRealItem(u"lambda", &UvCycle::lambda),
    ucmRealItem(u"rho", &UvCycle::rho),
    ucmIntegerItem(u"checkBreak", &UvCycle::checkBreak),
    ucmFlagItem(u"noest_rho", &UvCycle::noest_rho),
    ucmFlagItem(u"noest_period", &UvCycle::noest_period),
    ucmFlagItem(u"noest_variance", &UvCycle::noest_variance),
    ucmFlagItem(u"stationary", &UvCycle::stationary),
    ucmFlagItem(u"set_rho", &UvCycle::set_rho),
    ucmFlagItem(u"set_period", &UvCycle::set_period),
    ucmFlagItem(u"set_variance", &UvCycle::set_variance),
    ucmFlagItem(u"init_parm", &UvCycle::init_parm),
};

// A season's group S<i> under Season.
inline constexpr std::array kUcmScoreSeasonItems = {
    ucmByteItem(u"type", &UvSeason::type),
    ucmIntegerItem(u"slength", &UvSeason::slength, UcmScoreRange::kSeasonLength),
    ucmIntegerItem(u"sindex", &UvSeason::sindex),
    ucmFlagItem(u"noest", &UvSeason::noest),
    ucmFlagItem(u"set", &UvSeason::set),
    ucmFlagItem(u"init_parm", &UvSeason::init_parm),
    ucmIntegerItem(u"checkBreak", &UvSeason::checkBreak),
    ucmRealItem(u"variance", &UvSeason::variance),
};

// A season's group S<i> under TrSeason (its harmonics follow as the integer array "harm").
inline constexpr std::array kUcmScoreTrSeasonItems = {
    ucmIntegerItem(u"slength", &UvTrSeason::slength, UcmScoreRange::kSeasonLength),
    ucmIntegerItem(u"sindex", &UvTrSeason::sindex),
    ucmFlagItem(u"noest", &UvTrSeason::noest),
    ucmFlagItem(u"set", &UvTrSeason::set),
    ucmFlagItem(u"init_parm", &UvTrSeason::init_parm),
    ucmIntegerItem(u"checkBreak", &UvTrSeason::checkBreak),
    ucmRealItem(u"variance", &UvTrSeason::variance),
    ucmIntegerItem(u"nharm", &UvTrSeason::nharm, UcmScoreRange::kCount),
};

// A season's group S<i> under BlockSeason.
inline constexpr std::array kUcmScoreBlockSeasonItems = {
    ucmByteItem(u"type", &UvBlockSeason::type),
    ucmIntegerItem(u"slength", &UvBlockSeason::slength, UcmScoreRange::kSeasonLength),
    ucmIntegerItem(u"offset", &UvBlockSeason::offset),
    ucmIntegerItem(u"blocksize", &UvBlockSeason::blocksize, UcmScoreRange::kBlockSize),
    ucmFlagItem(u"noest", &UvBlockSeason::noest),
    ucmFlagItem(u"set", &UvBlockSeason::set),
    ucmFlagItem(u"init_parm", &UvBlockSeason::init_parm),
    ucmIntegerItem(u"checkBreak", &UvBlockSeason::checkBreak),
    ucmRealItem(u"variance", &UvBlockSeason::variance),
};

// A season's group S<i> under SplineSeason (the knot groups follow; the offset must also lie in
// 1 .. slength).
inline constexpr std::array kUcmScoreSplineSeasonItems = {
    ucmIntegerItem(u"slength", &UvSplineSeason::slength, UcmScoreRange::kSeasonLength),
    ucmIntegerItem(u"offset", &UvSplineSeason::offset),
    ucmIntegerItem(u"degree", &UvSplineSeason::degree, UcmScoreRange::kCount),
    ucmFlagItem(u"noest", &UvSplineSeason::noest),
    ucmFlagItem(u"set", &UvSplineSeason::set),
    ucmFlagItem(u"init_parm", &UvSplineSeason::init_parm),
    ucmRealItem(u"variance", &UvSplineSeason::variance),
    ucmIntegerItem(u"checkBreak", &UvSplineSeason::checkBreak),
    ucmIntegerItem(u"nGroups", &UvSplineSeason::nGroups, UcmScoreRange::kCount),
};
