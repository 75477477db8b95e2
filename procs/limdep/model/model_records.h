// The model as the set-up builds it from the statements: one ModelRecord per MODEL statement,
// one ResponseRecord per dependent variable with its response kind and options, the selection
// conditions of sample-selection models, one EquationRecord per modelled response and one
// ParameterRecord per estimated quantity, all held by the step's ModelSetup.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "procs/limdep/frame/name_table.h"
#include "procs/limdep/frame/statement_records.h"
#include "procs/limdep/frame/growable_arrays.h"

struct DesignRowSpec;

namespace limdep {

struct ModelRecord;
struct ParameterRecord;
struct BoxCoxGroup;

enum ResponseKind : int32_t {
  kResponseUnset = -1,
  kResponseContinuous = 0,
  kResponseDiscrete = 1,
  kResponseCensored = 2,
  kResponseTruncated = 3,
  kResponseFrontier = 4,
};

// Relation codes of selection conditions, and the joiners between conditions.
enum SelectionRelation : int32_t { kSelectEq = 1, kSelectGt, kSelectGe, kSelectLt, kSelectLe };

// Whether `left` stands in `relation` to `right` (numbers, or texts in byte order).
template <typename T>
bool ldvRelationHolds(int32_t relation, const T& left, const T& right) {
  switch (relation) {
    case kSelectEq:
      return left == right;
    case kSelectGt:
      return left > right;
    case kSelectGe:
      return left >= right;
    case kSelectLt:
      return left < right;
    case kSelectLe:
      return left <= right;
    default:
      return false;  // the parser delivers only the five relations
  }
}
inline constexpr int32_t kSelectAnd = 10, kSelectOr = 11;

struct SelectionCondition {
  NameEntry* variable = nullptr;
  std::string variableName;
  int32_t relation = kSelectEq;
  double value = 0;
  std::string valueText;  // a quoted value, compared with the variable's formatted level
  bool textValue = false;
  int32_t joiner = 0;  // the code joining it to the next condition, 0 for the last
};

struct ResponseRecord;

struct SelectionRecord {
  int32_t conditionCount = 0;
  std::vector<SelectionCondition> conditions;
  ResponseRecord* response = nullptr;      // the outcome that carries the SELECT option
  ParameterRecord* correlation = nullptr;  // its kind-12 parameter (not in two-step mode)
};

// Lower and upper limits of a censored or truncated response. A limit not given is missing;
// a bound given without a value has its flag set; a limit variable replaces the number.
struct ResponseLimits {
  double lower = std::numeric_limits<double>::quiet_NaN();
  double upper = std::numeric_limits<double>::quiet_NaN();
  bool lowerWithoutValue = false, upperWithoutValue = false;
  NameEntry* lowerVariable = nullptr;
  NameEntry* upperVariable = nullptr;
  double workingLower = std::numeric_limits<double>::max();
  double workingUpper = std::numeric_limits<double>::lowest();
  int32_t side = 0;  // truncated with fixed limits: -1 lower, -2 upper, -3 both, 0 none
};

struct ResponseRecord {
  ModelRecord* model = nullptr;
  NameEntry* variable = nullptr;
  int32_t kind = kResponseUnset;
  int32_t order = 'M';       // discrete: 'D', 'M', 'F', 'I'
  int32_t distribution = 1;  // discrete: 1 normal, 2 logistic
  ResponseLimits limits;
  int32_t frontierType = 1;  // 1 exponential, 2 half-normal, 3 truncated normal
  int32_t frontierSide = 1;  // 1 production, 2 cost
  SelectionRecord* selection = nullptr;
  bool fixedLimits = false;
  bool character = false;
  bool endoTest = false, overId = false;
  LdvItemList endoTestItems, overIdItems;  // the variables and names of the two requests
  // Positions in the design's response-variable table (-1: none).
  int32_t designPosition = -1;
  int32_t lowerLimitPosition = -1, upperLimitPosition = -1;
  // Set by the parameter list.
  int32_t equationIndex = -1;
  bool hasEquation = false;
  int32_t levelCount = 0;
  ParameterRecord* boxCoxPower = nullptr;
  bool responseTransformed = false;
  // A discrete response in the current group: its levels with observations that take part in
  // the fit (a selection model's outcome: with selected observations) numbered 0, 1, ... (-1 for
  // the others), and how many there are (0: all the step's levels, the map empty).
  std::vector<int32_t> usedLevelMap;
  int32_t usedLevelCount = 0;
};

struct HeteroModelRecord {
  const HeteroRecord* statement = nullptr;
  ResponseRecord* response = nullptr;
  std::vector<NameEntry*> regressors;
  bool noConst = false;
  int32_t link = 1;  // 1 EXP, 2 LINEAR with SQUARE, 3 LINEAR without SQUARE
};

struct ModelRecord {
  const ModelStatementRecord* statement = nullptr;
  std::vector<ResponseRecord*> responses;
  std::vector<NameEntry*> regressors;  // the effects in statement order
  bool noInt = false;
  bool limit1Varying = false;
};

// One estimated parameter (kinds below); `text` is the display text: the name, or the label
// when one was given (correlations keep their label apart).
enum ParameterKind : int32_t {
  kParamRegression = 10,
  kParamScale = 11,
  kParamCorrelation = 12,
  kParamLimit = 13,
  kParamHetero = 14,
  kParamBoxCox = 15,
  kParamFrontier = 16,
  kParamCholeskyDiagonal = 18,
  kParamCholeskyOffDiagonal = 19,
};

struct ParameterRecord {
  NameEntry* nameEntry = nullptr;
  std::string text;
  std::string labelText;  // correlations only
  int32_t effectIndex = -1;
  int32_t effectColumn = -1;
  int32_t namedEffectColumn = -1;
  int32_t activeIndex = -1;
  int32_t designColumn = -1;
  int32_t namedDesignColumn = -1;
  int32_t equationIndex = -1;
  int32_t kind = 0;
  double value = 0;
  double* valuePointer = nullptr;
  bool isIntercept = false;
  uint8_t state = 0;
  ParameterRecord* boxCoxParameter = nullptr;  // a transformed variable's power
  BoxCoxGroup* boxCoxGroup = nullptr;          // a power's group
  bool boxCoxTransformed = false;
  std::string name() const {
    return nameEntry != nullptr ? std::string(nameEntry->name, nameEntry->nameLength) : text;
  }
};

// One group of a BOXCOX specification: its variables and their power.
struct BoxCoxGroup {
  std::vector<NameEntry*> variables;
  ParameterRecord* power = nullptr;  // null when no valid variable remained
  ResponseRecord* transformedResponse = nullptr;
  std::vector<ParameterRecord*> parameters;  // coefficients of the transformed variables
};

struct EquationRecord {
  std::string name;  // the response variable's name
  PtrVector regressionParameters{};
  PtrVector scaleParameters{};  // the scale, then the heteroscedasticity coefficients
  PtrVector limitParameters{};
  PtrVector frontierParameters{};
  PtrVector boxCoxParameters{};  // the powers the equation uses
  std::vector<BoxCoxGroup*> boxCoxGroups;
  ResponseRecord* response = nullptr;
  bool firstLimitEstimated = false;
  bool hasHetero = false;
  bool isDiscrete = false;
  bool heteroConstant = false;
  int32_t heteroLink = 0;
};

// The model of one step: what the set-up and the parameter list build.
struct ModelSetup {
  std::deque<ModelRecord> models;
  std::deque<ResponseRecord> responseStorage;
  std::vector<ResponseRecord*> responses;  // statement order
  std::deque<SelectionRecord> selectionStorage;
  std::vector<SelectionRecord*> selectRecords;
  ResponseRecord* selectionResponse = nullptr;
  bool sampleSelection = false;
  std::deque<HeteroModelRecord> hetero;
  std::vector<NameEntry*> classVariables;
  std::vector<NameEntry*> regressors;  // every MODEL and HETERO regressor
  std::vector<NameEntry*> limitVariables;
  NameEntry* freqVariable = nullptr;
  NameEntry* weightVariable = nullptr;
  bool weightNoNormalize = false;  // WEIGHT ... / NONORMALIZE
  // Parameters a BY group left out (an outcome it never selects) with the state they had, given
  // back when the next group starts.
  std::vector<std::pair<ParameterRecord*, uint8_t>> droppedInGroup;
  bool variableTruncation = false;
  // The design's response-variable table: truncated responses, plain and frontier responses,
  // censored responses, the limit variables, the discrete responses; then FREQ and WEIGHT.
  std::vector<NameEntry*> designVariables;
  int32_t freqPosition = -1, weightPosition = -1;

  // Variable selection (SELECTVAR): the settings of the MODEL statements, the later one winning.
  int32_t selectionMethod = 0;  // 1 when a MODEL statement has SELECTVAR
  int32_t selectDirection = 0;  // 0 forward, 1 backward
  int32_t selectCriterion = 0;  // 0 AIC, 1 SBC
  int32_t selectMaxSteps = 0;
  double selectStop = 0;
  bool directionGiven = false, criterionGiven = false, maxStepsGiven = false, stopGiven = false;
  bool keepCandidateStarts = false;
  std::vector<std::string> retain;  // names kept in every step ("dependent.regressor" with more
                                    // than one equation)

  // The parameter list.
  std::vector<EquationRecord> equations;
  int32_t truncatedCount = 0, plainCount = 0, censoredCount = 0;
  int32_t normalDiscreteCount = 0, logisticDiscreteCount = 0;
  std::deque<ParameterRecord> parameterStorage;
  PtrVector parameters{};  // order of the parameter vector
  PtrVector correlationParameters{};
  PtrVector twoStepRegressors{}, twoStepParameters{};
  std::string responseNames;
  // Two-step estimation: the name of the response with a SELECT specification and of the other
  // one, each followed by a blank (empty otherwise).
  std::string twoStepNames, twoStepOtherNames;
  std::deque<BoxCoxGroup> boxCoxStorage;
  bool boxCoxPresent = false;
  int32_t boxCoxGroupCount = 0;
  int32_t maxNameWidth = 0, maxLabelWidth = 0;
  bool overIdRunning = false;
  const DesignRowSpec* currentDesign = nullptr;

  ParameterRecord* parameterAt(int32_t k) const {
    return static_cast<ParameterRecord*>(parameters.items[k]);
  }
};

}  // namespace limdep
