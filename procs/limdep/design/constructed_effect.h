// The records of constructed effects (EFFECT statements): multi-member, collection, spline,
// polynomial and lag effects, the option record one EFFECT statement delivers, and the small
// interfaces through which the builder and the basis evaluation reach the design's variable
// tables, the CLASS coding and the lag group lookup.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/missing.h"

namespace limdep {

// Message set of the effect language and of the constructed effects.
inline constexpr int32_t kConstructedMessageSet = 174;

// Statuses raised by the build (never lowered).
inline constexpr int32_t kConstructedStatusWarning = 4;
inline constexpr int32_t kConstructedStatusBadStatement = 1012;
inline constexpr int32_t kConstructedStatusNoVariables = 3000;
inline constexpr int32_t kConstructedStatusOutOfMemory = 1016;
inline constexpr int32_t kConstructedStatusKnotRange = 112;

enum class ConstructedKind : int32_t {
  kMultiMember = 1,
  kCollection = 2,
  kSpline = 3,
  kPolynomial = 4,
  kLag = 5
};

// Knot methods of a spline.
enum class KnotMethod : int32_t {
  kEqual = 1,            // a number of equally spaced knots
  kMultiScale = 2,       // every scale s has 2^s equally spaced knots
  kList = 3,             // explicit knot values
  kRangeFractions = 4,   // fractions of the variable's range
  kPercentiles = 5,      // percentiles of the data
  kListWithBoundary = 6  // explicit list that includes the boundary knots
};

enum class SplineBasis : int32_t { kBspline = 1, kTruncatedPower = 2, kAutomatic = 3 };

// The options of one EFFECT statement as the statement parser delivers them. An unset optional
// stands for an option that was not given (the defaults are applied by the builder).
struct EffectStatementOptions {
  std::string name;
  ConstructedKind kind = ConstructedKind::kCollection;
  std::vector<uint32_t> variables;  // data-set variable numbers
  std::vector<uint32_t> weights;    // multi-member weight variables

  // Spline options.
  std::optional<double> splineDegree;
  std::optional<double> lowerBound;
  std::optional<double> upperBound;
  std::optional<double> knotNumber;  // knot method 1
  std::optional<double> basis;
  std::optional<double> firstScale;
  std::optional<double> lastScale;
  std::optional<double> knotMethod;
  bool percentileCountForm = false;  // method 5: a number of percentiles, not a list
  std::optional<double> percentileCount;
  std::vector<double> percentages;  // method 5 list form
  std::vector<double> knotList;     // methods 3, 4, 6

  // The one-character option and whether it applies; `characterText` excludes the terminator.
  bool characterOptionGiven = false;
  std::string characterText;

  // Polynomial options.
  std::optional<double> polynomialDegree;
  std::optional<double> standardizeMethod;
  std::optional<double> statisticSource;
  std::optional<double> highestPower;
  std::optional<std::string> labelPrefix;
  std::optional<std::string> powerMarker;
  std::optional<std::string> separator;

  // Lag options.
  std::optional<double> lagCount;
  std::vector<uint32_t> groupVariables;
  std::vector<uint32_t> periodVariables;   // the first is used
  std::vector<uint32_t> numericVariables;  // the first is used

  // Statement flags.
  bool boundaryOption = false;     // spline: knots at the data's ends
  bool noPolynomialPart = false;   // spline
  bool noConstant = false;         // spline: polynomial part without the constant
  bool perColumn = false;          // spline: one record per basis column
  bool perVariable = false;        // spline: one record per variable
  bool naturalOrLagFlag = false;   // spline: natural cubic; lag: the lag flag
  bool memberFlag1 = false;        // multi-member: carried to the record
  bool normalizeWeights = false;   // multi-member: weights divided by their sum
  bool powerNotationOnly = false;  // polynomial
  bool noLabelPrefix = false;      // polynomial
  bool standardize = false;        // polynomial
  bool keepTermsWhole = false;     // polynomial: all terms in one record
  bool noSeparator = false;        // polynomial
  bool effectNamePrefix = false;   // polynomial: one-term labels start with the effect name
  bool repeatNotation = false;     // polynomial: x*x rather than x^2
};

// The spline part of a constructed effect.
struct SplineSpec {
  bool natural = false;
  bool split = false;
  int32_t knotMethod = 1;
  int32_t basis = 1;           // 1 B-spline, 2 truncated power functions
  int32_t polynomialPart = 2;  // 2 with the constant, 1 without, 0 none
  bool boundaryOption = false;
  bool perColumn = false;
  uint32_t firstScale = 0;
  uint32_t lastScale = 0;
  int32_t knotCount = 0;
  int32_t scaleNumber = 0;  // multi-scale split records: the record's scale
  int32_t degree = 3;
  double lowerBound = kRtMissing;
  double upperBound = kRtMissing;
  std::vector<double> knotList;  // methods 3, 4, 6: sorted, repeats reduced
  bool percentileCountForm = false;
  std::vector<double> percentages;  // method 5 list form

  // Filled by knot placement: per variable entry its knot vector (ascending).
  std::vector<std::vector<double>> knots;
  int32_t totalKnots = 0;
  int32_t columnsPerVariable = 0;
  std::vector<double> work;     // degree + 1 basis values
  std::vector<double> scratch;  // 2 degree doubles
};

// The polynomial part of a constructed effect, shared by all records of its statement.
struct PolynomialSpec {
  bool keepWhole = false;
  int32_t standardization = 0;  // 0 none, 1 location, 2 scale, 3 both
  bool repeatNotation = false;
  bool effectNamePrefix = false;
  int32_t statisticSource = 3;
  int32_t variableCount = 0;                // u
  int32_t degree = 1;                       // D
  int32_t highestPower = 1;                 // Q
  int32_t termCount = 0;                    // T
  std::vector<int32_t> termsPerDegree;      // D entries: degree 1 .. D
  std::vector<int32_t> firstTermOfDegree;   // D + 1 entries: terms of degree <= d
  std::vector<std::vector<int32_t>> terms;  // per term its continuous indices, one per power
  std::vector<int32_t> parent;              // u x D: row d (1 .. D-1), entry m
  std::vector<double> location;
  std::vector<double> scale;
  std::vector<double> standardized;
  std::string labelPrefix;
  std::string powerMarker = "^";
  std::string separator = "*";
};

// Finds the group number of a tuple of grouping levels in a lag table (-1 when absent).
class LagGroupLookup {
 public:
  virtual ~LagGroupLookup() = default;
  virtual int32_t findGroup(std::span<const int32_t> key) const = 0;
};

// One lag table: per group and period the effect variable's level + 1 (0: none).
struct LagTable {
  int32_t groupCount = 0;
  const LagGroupLookup* groups = nullptr;  // null: the first grouping variable's level is the group
  std::vector<int32_t> periods;            // groupCount x periodCount
};

// The lag part of a constructed effect.
struct LagSpec {
  int32_t lagCount = 1;
  std::vector<int32_t> groupClass;  // CLASS-table indices of the grouping variables
  int32_t effectClass = -1;
  int32_t periodClass = -1;
  int32_t periodCount = 0;
  int32_t numericContinuous = -1;  // continuous index of the numeric variable, or -1
  bool lagFlag = false;
  int32_t currentLagged = -1;  // set by the observation evaluation for one row
  std::vector<int32_t> key;    // one per grouping variable
  std::optional<LagTable> tables[3];
};

// One record of the design's constructed-effect table.
struct ConstructedEffect {
  std::string name;
  std::string statementName;
  ConstructedKind kind = ConstructedKind::kCollection;
  std::vector<int32_t> continuousList;
  std::vector<int32_t> classList;
  int32_t columnCount = 0;   // columns this record contributes
  int32_t basisLength = 0;   // values in the basis of the record's group
  int32_t columnOffset = 0;  // where this record's columns start in its group's basis
  int32_t variableCount = 0;
  std::vector<std::vector<int32_t>> levelMaps;  // multi-member: member level -> basis position
  std::vector<std::string> labels;              // multi-member union levels, polynomial terms
  int32_t widestLabel = 0;
  int32_t recordTotal = 0;
  int32_t groupFirst = 0;
  int32_t statementCount = 0;
  bool split = false;
  bool continuation = false;
  bool first = false;
  bool rowMark = false;
  bool optionFlag = false;
  bool memberFlag1 = false;
  bool memberFlag2 = false;
  double weightSum = 0.0;
  char characterOption = ' ';
  std::shared_ptr<SplineSpec> spline;
  std::shared_ptr<PolynomialSpec> polynomial;
  std::shared_ptr<LagSpec> lag;
  std::vector<double> basis;
};

// First record and record count of one EFFECT statement.
struct StatementRange {
  int32_t first = 0;
  int32_t count = 0;
};

// The design's variable tables as the builder needs them. Variables are data-set numbers.
class ConstructedVariableTables {
 public:
  virtual ~ConstructedVariableTables() = default;
  virtual std::string variableName(uint32_t variable) const = 0;
  virtual bool isNumeric(uint32_t variable) const = 0;
  // CLASS-table index of a CLASS variable, or -1.
  virtual int32_t findClassVariable(uint32_t variable) const = 0;
  // Adds the variable to the CLASS table (no change when it is there) and returns its index.
  virtual int32_t addClassVariable(uint32_t variable) = 0;
  virtual void setClassCodingKind(int32_t classIndex, int32_t codingKind) = 0;
  virtual void setClassMemberFlag(int32_t classIndex) = 0;
  // Adds the variable to the continuous table and returns its index.
  virtual int32_t addContinuousVariable(uint32_t variable) = 0;
};

// Receives the numbered messages of the builder (set, number, arguments).
class ConstructedMessageSink {
 public:
  virtual ~ConstructedMessageSink() = default;
  virtual void issue(int32_t set, int32_t number, const std::vector<std::string>& arguments) = 0;
};

// What the builder reads of the design's options and writes back.
struct ConstructedDesign {
  bool keepWhole = false;  // constructed effects are kept in one record each
  bool perColumn = false;  // splines give one record per column
  std::vector<ConstructedEffect> records;
  std::vector<StatementRange> statementRanges;
  std::vector<int32_t> lagList;                // records of lag effects with their own group tables
  bool standardizeSource[2] = {false, false};  // statistic sources 1 and 2 asked for
  std::vector<int32_t> standardizeLists[2];    // their continuous indices, increasing
  bool built = false;
  int32_t status = 0;
};

// Raises a status (never lowers it).
inline void raiseStatus(int32_t& status, int32_t value) {
  if (value > status) status = value;
}

// An option value as an int32 (clamped to the int32 range), or the fallback when not given.
inline int32_t effOptionInt(const std::optional<double>& option, int32_t fallback) {
  if (!option || !std::isfinite(*option)) return fallback;
  return static_cast<int32_t>(std::clamp(*option, -2147483647.0, 2147483647.0));
}

// A value counts as missing when its exponent bits are all ones.
inline bool effIsMissingValue(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

}  // namespace limdep
