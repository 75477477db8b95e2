// The items of a UCM score document that carry the scalar fields of the component records: for
// each record, its items in the order the model manager writes them, what kind of value each
// is and what range of values it may take. The manager's writer walks these tables over the
// engine's pinned score record (ucm_options.h) and the score evaluator's reader over the
// description it rebuilds, so the two cannot disagree on a name, a kind or an order. The
// tables are templates over the record type: any record whose fields carry the items' names
// with the items' types can be walked, and this header needs none of the engine's types.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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
template <typename Record>
inline constexpr std::array kUcmScoreDescriptionHead = {
    ucmIntegerItem(UcmScoreItem::kInputCount, &Record::nindep, UcmScoreRange::kInputCount),
    ucmIntegerItem(u"nx", &Record::nx),
    ucmIntegerItem(u"nsplreg", &Record::nsplreg),
    ucmIntegerItem(u"nrand", &Record::nrand),
    ucmIntegerItem(u"nrandGroupSize", &Record::nrandGroupSize, UcmScoreRange::kInputBound),
};
template <typename Record>
inline constexpr std::array kUcmScoreDescriptionMiddle = {
    ucmIntegerItem(u"nfilt", &Record::nfilt),
    ucmIntegerItem(u"extraDiffuse_est", &Record::extraDiffuse_est),
    ucmIntegerItem(u"extraDiffuse_for", &Record::extraDiffuse_for),
    ucmIntegerItem(u"syntaxPROFILE", &Record::syntaxPROFILE),
    ucmIntegerItem(u"PROFILE", &Record::PROFILE),
    ucmIntegerItem(u"noEstCheck", &Record::noEstCheck),
    ucmIntegerItem(u"useUtil", &Record::useUtil),
    ucmFlagItem(u"noSmooth", &Record::noSmooth),
};
template <typename Record>
inline constexpr std::array kUcmScoreDescriptionTail = {
    ucmIntegerItem(u"nstsh", &Record::nstsh),
    ucmIntegerItem(u"checkAO", &Record::checkAO),
    ucmIntegerItem(u"checkSTBreak", &Record::checkSTBreak),
};

// An input's group X<i> (its knots follow as the real array "knots").
template <typename Record>
inline constexpr std::array kUcmScoreInputItems = {
    ucmFlagItem(u"Random", &Record::Random),
    ucmRealItem(u"variance", &Record::variance),
    ucmFlagItem(u"noest", &Record::noest),
    ucmFlagItem(u"set", &Record::set),
    ucmFlagItem(u"init_parm", &Record::init_parm),
    ucmFlagItem(u"splineType", &Record::splineType),
    ucmFlagItem(u"nknotsGiven", &Record::nknotsGiven),
    ucmIntegerItem(u"degree", &Record::degree, UcmScoreRange::kSmallDegree),
    ucmRealItem(u"minInput", &Record::minInput),
    ucmRealItem(u"maxInput", &Record::maxInput),
    ucmIntegerItem(u"nKnots", &Record::nKnots, UcmScoreRange::kValueCount),
};

// The group Irregular (its factor groups arPoly and maPoly follow).
template <typename Record>
inline constexpr std::array kUcmScoreIrregularItems = {
    ucmFlagItem(u"noest", &Record::noest),
    ucmFlagItem(u"set", &Record::set),
    ucmFlagItem(u"init_parm", &Record::init_parm),
    ucmIntegerItem(u"checkBreak", &Record::checkBreak),
    ucmRealItem(u"variance", &Record::variance),
    ucmIntegerItem(u"narfact", &Record::narfact, UcmScoreRange::kFactorCount),
    ucmIntegerItem(u"nmafact", &Record::nmafact, UcmScoreRange::kFactorCount),
    ucmIntegerItem(u"p", &Record::p),
    ucmIntegerItem(u"sp", &Record::sp),
    ucmIntegerItem(u"q", &Record::q),
    ucmIntegerItem(u"sq", &Record::sq),
    ucmFlagItem(u"noestar", &Record::noestar),
    ucmFlagItem(u"noestsar", &Record::noestsar),
    ucmFlagItem(u"noestma", &Record::noestma),
    ucmFlagItem(u"noestsma", &Record::noestsma),
    ucmIntegerItem(u"smult", &Record::smult),
};

// The groups Level and Slope.
template <typename Record>
inline constexpr std::array kUcmScoreWalkItems = {
    ucmFlagItem(u"noest", &Record::noest),
    ucmFlagItem(u"set", &Record::set),
    ucmFlagItem(u"init_parm", &Record::init_parm),
    ucmIntegerItem(u"checkBreak", &Record::checkBreak),
    ucmRealItem(u"variance", &Record::variance),
};

template <typename Record>
inline constexpr std::array kUcmScoreAutoregItems = {
    ucmRealItem(u"variance", &Record::variance),
    ucmRealItem(u"rho", &Record::rho),
    ucmIntegerItem(u"checkBreak", &Record::checkBreak),
    ucmFlagItem(u"noest_rho", &Record::noest_rho),
    ucmFlagItem(u"noest_variance", &Record::noest_variance),
    ucmFlagItem(u"stationary", &Record::stationary),
    ucmFlagItem(u"set_rho", &Record::set_rho),
    ucmFlagItem(u"set_variance", &Record::set_variance),
    ucmFlagItem(u"init_parm", &Record::init_parm),
};

// A cycle's group C<i>.
template <typename Record>
inline constexpr std::array kUcmScoreCycleItems = {
    ucmIntegerItem(u"order", &Record::order, UcmScoreRange::kCycleOrder),
    ucmRealItem(u"variance", &Record::variance),
    ucmRealItem(u"lambda", &Record::lambda),
    ucmRealItem(u"rho", &Record::rho),
    ucmIntegerItem(u"checkBreak", &Record::checkBreak),
    ucmFlagItem(u"noest_rho", &Record::noest_rho),
    ucmFlagItem(u"noest_period", &Record::noest_period),
    ucmFlagItem(u"noest_variance", &Record::noest_variance),
    ucmFlagItem(u"stationary", &Record::stationary),
    ucmFlagItem(u"set_rho", &Record::set_rho),
    ucmFlagItem(u"set_period", &Record::set_period),
    ucmFlagItem(u"set_variance", &Record::set_variance),
    ucmFlagItem(u"init_parm", &Record::init_parm),
};

// A season's group S<i> under Season.
template <typename Record>
inline constexpr std::array kUcmScoreSeasonItems = {
    ucmByteItem(u"type", &Record::type),
    ucmIntegerItem(u"slength", &Record::slength, UcmScoreRange::kSeasonLength),
    ucmIntegerItem(u"sindex", &Record::sindex),
    ucmFlagItem(u"noest", &Record::noest),
    ucmFlagItem(u"set", &Record::set),
    ucmFlagItem(u"init_parm", &Record::init_parm),
    ucmIntegerItem(u"checkBreak", &Record::checkBreak),
    ucmRealItem(u"variance", &Record::variance),
};

// A season's group S<i> under TrSeason (its harmonics follow as the integer array "harm").
template <typename Record>
inline constexpr std::array kUcmScoreTrSeasonItems = {
    ucmIntegerItem(u"slength", &Record::slength, UcmScoreRange::kSeasonLength),
    ucmIntegerItem(u"sindex", &Record::sindex),
    ucmFlagItem(u"noest", &Record::noest),
    ucmFlagItem(u"set", &Record::set),
    ucmFlagItem(u"init_parm", &Record::init_parm),
    ucmIntegerItem(u"checkBreak", &Record::checkBreak),
    ucmRealItem(u"variance", &Record::variance),
    ucmIntegerItem(u"nharm", &Record::nharm, UcmScoreRange::kCount),
};

// A season's group S<i> under BlockSeason.
template <typename Record>
inline constexpr std::array kUcmScoreBlockSeasonItems = {
    ucmByteItem(u"type", &Record::type),
    ucmIntegerItem(u"slength", &Record::slength, UcmScoreRange::kSeasonLength),
    ucmIntegerItem(u"offset", &Record::offset),
    ucmIntegerItem(u"blocksize", &Record::blocksize, UcmScoreRange::kBlockSize),
    ucmFlagItem(u"noest", &Record::noest),
    ucmFlagItem(u"set", &Record::set),
    ucmFlagItem(u"init_parm", &Record::init_parm),
    ucmIntegerItem(u"checkBreak", &Record::checkBreak),
    ucmRealItem(u"variance", &Record::variance),
};

// A season's group S<i> under SplineSeason (the knot groups follow; the offset must also lie in
// 1 .. slength).
template <typename Record>
inline constexpr std::array kUcmScoreSplineSeasonItems = {
    ucmIntegerItem(u"slength", &Record::slength, UcmScoreRange::kSeasonLength),
    ucmIntegerItem(u"offset", &Record::offset),
    ucmIntegerItem(u"degree", &Record::degree, UcmScoreRange::kCount),
    ucmFlagItem(u"noest", &Record::noest),
    ucmFlagItem(u"set", &Record::set),
    ucmFlagItem(u"init_parm", &Record::init_parm),
    ucmRealItem(u"variance", &Record::variance),
    ucmIntegerItem(u"checkBreak", &Record::checkBreak),
    ucmIntegerItem(u"nGroups", &Record::nGroups, UcmScoreRange::kCount),
};
