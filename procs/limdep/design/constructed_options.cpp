// The EFFECT statement's option list as a table: each option names the kinds it applies to, the
// form of its value and where it goes in the options record. Whole-number options are checked
// against their lower bound here; what depends on several options is left to the builder.
#include "procs/limdep/design/constructed_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

namespace limdep {
namespace {

// Reads an EFFECT statement's items one after another into one options record by looking up the
// keyword in a static table, whose entries pair an accepted value form with a setter.
// effReadEffectOptions resets the record and settles the kind; for an item it then finds the
// definition, tests the kind, tests the value through itemValue, turns a word into its number and
// at last runs the setter. The kind must be stored before the items are read, since the kind test
// and the DEGREE setter use it. The first refusal ends the reading, and what earlier items set
// stays in the record.
enum class Form { kFlag, kNumber, kWhole, kNumbers, kTwoWhole, kVariables, kWord, kText };

// Kind values run from 1 to 5, so bit 0 of a mask stays clear: kSpline is 1 << 3 = 8, kPoly is 1
// << 4 = 16, and DEGREE, which serves both, carries 24.
constexpr uint32_t kindBit(ConstructedKind kind) { return 1u << static_cast<int32_t>(kind); }
constexpr uint32_t kMulti = kindBit(ConstructedKind::kMultiMember);
constexpr uint32_t kSpline = kindBit(ConstructedKind::kSpline);
constexpr uint32_t kPoly = kindBit(ConstructedKind::kPolynomial);
constexpr uint32_t kLagKind = kindBit(ConstructedKind::kLag);
// Bits 1 to 5, 2 + 4 + 8 + 16 + 32 = 62, so it also covers collection, which has no constant of
// its own. A sixth kind would need its bit added here, or CHARACTER would be refused for it.
constexpr uint32_t kAll = 0x3E;

// The number is a double because it reaches the setter through the same argument as a numeric
// option and lands in an optional double.
struct WordValue {
  const char* word;
  double value;
};

using Apply = std::function<void(EffectStatementOptions&, const EffectOptionItem&, double)>;

struct OptionDefinition {
  const char* keyword;
  uint32_t kinds;
  Form form;
  // itemValue reads this for kWhole and kTwoWhole; elsewhere the 0 in the table bounds nothing, so
  // LOWER accepts -5.
  double lowest;  // whole-number forms: smallest value allowed
  std::vector<WordValue> words;
  // Runs after the item has passed its checks, so it may index the item's values directly. The
  // double is the number for kNumber and kWhole, the word's value for kWord, and 0.0 for the other
  // forms, whose setters ignore it.
  Apply apply;
};

using O = EffectStatementOptions;
using I = EffectOptionItem;

OptionDefinition custom(const char* keyword, uint32_t kinds, Form form, double lowest,
                        Apply apply) {
  return {keyword, kinds, form, lowest, {}, std::move(apply)};
}
// The captured member pointer selects the field to set. Giving the flag twice changes nothing, and
// no option turns it off again.
OptionDefinition flag(const char* keyword, uint32_t kinds, bool O::*member) {
  Apply apply = [member](O& o, const I&, double) { o.*member = true; };
  return custom(keyword, kinds, Form::kFlag, 0, std::move(apply));
}
OptionDefinition value(const char* keyword, uint32_t kinds, Form form, double lowest,
                       std::optional<double> O::*member) {
  Apply apply = [member](O& o, const I&, double v) { o.*member = v; };
  return custom(keyword, kinds, form, lowest, std::move(apply));
}
// Adds the word list to a finished definition, so that an option with its own setter, such as
// STDMETHOD, can take words too.
OptionDefinition withWords(OptionDefinition definition, std::vector<WordValue> words) {
  definition.words = std::move(words);
  return definition;
}
OptionDefinition word(const char* keyword, uint32_t kinds, std::vector<WordValue> words,
                      std::optional<double> O::*member) {
  return withWords(value(keyword, kinds, Form::kWord, 0, member), std::move(words));
}
// A repeated option replaces the earlier list rather than extending it.
OptionDefinition list(const char* keyword, uint32_t kinds, std::vector<double> O::*member) {
  Apply apply = [member](O& o, const I& i, double) { o.*member = i.numbers; };
  return custom(keyword, kinds, Form::kNumbers, 0, std::move(apply));
}
OptionDefinition variables(const char* keyword, uint32_t kinds, std::vector<uint32_t> O::*member) {
  Apply apply = [member](O& o, const I& i, double) { o.*member = i.variables; };
  return custom(keyword, kinds, Form::kVariables, 0, std::move(apply));
}
OptionDefinition text(const char* keyword, uint32_t kinds, std::optional<std::string> O::*member) {
  Apply apply = [member](O& o, const I& i, double) { o.*member = i.text; };
  return custom(keyword, kinds, Form::kText, 0, std::move(apply));
}

const std::vector<OptionDefinition>& optionTable() {
  // Built once, on the first call, and constant afterwards; the definitions handed out by
  // reference stay valid for the rest of the run.
  static const std::vector<OptionDefinition> table = {
      variables("WEIGHT", kMulti, &O::weights),
      flag("NORMALIZE", kMulti, &O::normalizeWeights),
      // A negative spline degree is left to the builder, which refuses it with its message.
      custom("DEGREE", kSpline | kPoly, Form::kWhole, -2147483647.0,
             [](O& o, const I&, double v) {
               (o.kind == ConstructedKind::kSpline ? o.splineDegree : o.polynomialDegree) = v;
             }),
      word("BASIS", kSpline, {{"BSPLINE", 1}, {"TPF", 2}, {"AUTO", 3}}, &O::basis),
      word("KNOTMETHOD", kSpline,
           {{"EQUAL", 1},
            {"MULTISCALE", 2},
            {"LIST", 3},
            {"RANGEFRACTIONS", 4},
            {"PERCENTILES", 5},
            {"LISTWITHBOUNDARY", 6}},
           &O::knotMethod),
      value("NKNOTS", kSpline, Form::kWhole, 0, &O::knotNumber),
      list("KNOTS", kSpline, &O::knotList),
      custom("SCALES", kSpline, Form::kTwoWhole, 0,
             [](O& o, const I& i, double) {
               // Both indices exist because the kTwoWhole form admits exactly two numbers.
               o.firstScale = i.numbers[0];
               o.lastScale = i.numbers[1];
             }),
      custom("NPERCENTILES", kSpline, Form::kWhole, 0,
             [](O& o, const I&, double v) {
               // NPERCENTILES and PERCENTAGES share this switch, so the later of the two decides
               // the form. The other's value is left in place: NPERCENTILES=4 followed by
               // PERCENTAGES keeps the count 4 but clears the switch.
               o.percentileCountForm = true;
               o.percentileCount = v;
             }),
      custom("PERCENTAGES", kSpline, Form::kNumbers, 0,
             [](O& o, const I& i, double) {
               o.percentileCountForm = false;
               o.percentages = i.numbers;
             }),
      value("LOWER", kSpline, Form::kNumber, 0, &O::lowerBound),
      value("UPPER", kSpline, Form::kNumber, 0, &O::upperBound),
      flag("BOUNDARY", kSpline, &O::boundaryOption),
      flag("NOPOLYNOMIAL", kSpline, &O::noPolynomialPart),
      flag("NOCONSTANT", kSpline, &O::noConstant),
      flag("SPLITCOLUMNS", kSpline, &O::perColumn),
      flag("SPLITVARIABLES", kSpline, &O::perVariable),
      flag("NATURAL", kSpline, &O::naturalOrLagFlag),
      custom("CHARACTER", kAll, Form::kText, 0,
             [](O& o, const I& i, double) {
               // The separate flag keeps an empty text that was given distinct from an option that
               // was not given.
               o.characterOptionGiven = true;
               o.characterText = i.text;
             }),
      flag("STANDARDIZE", kPoly, &O::standardize),
      withWords(custom("STDMETHOD", kPoly, Form::kWord, 0,
                       [](O& o, const I&, double v) {
                         // Naming a method implies standardization, so STDMETHOD=CENTER stores 1
                         // and works without STANDARDIZE.
                         o.standardize = true;
                         o.standardizeMethod = v;
                       }),
                {{"CENTER", 1}, {"SCALE", 2}, {"BOTH", 3}}),
      word("STATISTICS", kPoly, {{"MOMENTS", 1}, {"WEIGHTEDMOMENTS", 2}, {"RANGE", 3}},
           &O::statisticSource),
      value("MAXPOWER", kPoly, Form::kWhole, 1, &O::highestPower),
      text("PREFIX", kPoly, &O::labelPrefix),
      flag("NOPREFIX", kPoly, &O::noLabelPrefix),
      text("POWERMARKER", kPoly, &O::powerMarker),
      text("SEPARATOR", kPoly, &O::separator),
      flag("NOSEPARATOR", kPoly, &O::noSeparator),
      flag("POWERONLY", kPoly, &O::powerNotationOnly),
      flag("REPEAT", kPoly, &O::repeatNotation),
      flag("NAMEPREFIX", kPoly, &O::effectNamePrefix),
      flag("WHOLE", kPoly, &O::keepTermsWhole),
      value("NLAGS", kLagKind, Form::kWhole, 1, &O::lagCount),
      variables("GROUP", kLagKind, &O::groupVariables),
      variables("PERIOD", kLagKind, &O::periodVariables),
      variables("INDICATOR", kLagKind, &O::numericVariables),
  };
  return table;
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char may hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool isWhole(double v) {
  // Keeps later conversion to int32 exact: 2147483647 passes, while 2147483648, 2.5, NaN and the
  // infinities fail.
  return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 2147483648.0;
}

// The value of an item in its option's form; false when the item does not fit the form.
bool itemValue(const OptionDefinition& definition, const EffectOptionItem& item, double& value) {
  switch (definition.form) {
    // A flag takes no value, so a number, a word or even an empty quoted text makes the item
    // invalid.
    case Form::kFlag:
      return item.numbers.empty() && item.word.empty() && !item.textGiven;
    case Form::kNumber:
      // The finiteness test also refuses missing values, since effIsMissingValue defines those by
      // the exponent bits of NaN and infinity.
      if (item.numbers.size() != 1 || !std::isfinite(item.numbers[0])) return false;
      value = item.numbers[0];
      return true;
    case Form::kWhole:
      if (item.numbers.size() != 1 || !isWhole(item.numbers[0])) return false;
      value = item.numbers[0];
      return value >= definition.lowest;
    case Form::kNumbers:
      // The list itself stays in the item, where the setter picks it up; value is not written.
      return !item.numbers.empty() && std::all_of(item.numbers.begin(), item.numbers.end(),
                                                  [](double v) { return std::isfinite(v); });
    case Form::kTwoWhole:
      return item.numbers.size() == 2 && isWhole(item.numbers[0]) && isWhole(item.numbers[1]) &&
             item.numbers[0] >= definition.lowest && item.numbers[1] >= definition.lowest;
    case Form::kVariables:
      return !item.variables.empty();
    case Form::kText:
      return item.textGiven;
    // Tests just for presence. The caller matches the word, which lets it report an unknown word
    // apart from an absent one.
    case Form::kWord:
      return !item.word.empty();
  }
  return false;
}

}  // namespace

EffectOptionResult effReadEffectOptions(const std::string& name, const std::string& kindKeyword,
                                        std::span<const uint32_t> variables,
                                        std::span<const EffectOptionItem> items,
                                        EffectStatementOptions& options) {
  static const std::pair<const char*, ConstructedKind> kKinds[] = {
      {"MULTIMEMBER", ConstructedKind::kMultiMember},
      {"COLLECTION", ConstructedKind::kCollection},
      {"SPLINE", ConstructedKind::kSpline},
      {"POLYNOMIAL", ConstructedKind::kPolynomial},
      {"LAG", ConstructedKind::kLag}};
  // Clears whatever an earlier statement left, so an unset optional reliably means not given. The
  // name and variables arguments must not refer into this record, as they are read after the
  // reset.
  options = EffectStatementOptions{};
  options.name = name;
  options.variables.assign(variables.begin(), variables.end());
  const std::string kind = upper(kindKeyword);
  const auto* found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                   [&](const auto& k) { return kind == k.first; });
  // The record now holds the name and variables but still has the default kind, collection, so the
  // caller must look at the result before using it.
  if (found == std::end(kKinds)) return {EffectOptionError::kUnknownKind, kindKeyword};
  options.kind = found->second;

  for (const EffectOptionItem& item : items) {
    const std::string keyword = upper(item.keyword);
    const auto& table = optionTable();
    const auto definition = std::find_if(table.begin(), table.end(),
                                         [&](const auto& d) { return keyword == d.keyword; });
    if (definition == table.end()) return {EffectOptionError::kUnknownOption, item.keyword};
    // Tested before the value, so a misplaced option is reported as kWrongKind even when its value
    // is also bad.
    if ((definition->kinds & kindBit(options.kind)) == 0) {
      return {EffectOptionError::kWrongKind, item.keyword};
    }
    double value = 0.0;
    // Errors carry the keyword as it was typed, not the uppercased copy.
    if (!itemValue(*definition, item, value)) return {EffectOptionError::kBadValue, item.keyword};
    if (definition->form == Form::kWord) {
      const std::string word = upper(item.word);
      const auto match = std::find_if(definition->words.begin(), definition->words.end(),
                                      [&](const WordValue& w) { return word == w.word; });
      if (match == definition->words.end()) return {EffectOptionError::kUnknownWord, item.keyword};
      // For BASIS=tpf the word becomes TPF, matches the second entry, and 2 is passed on to the
      // setter.
      value = match->value;
    }
    // DEGREE has one table entry for two kinds and its lower bound must admit negative spline
    // degrees, so the polynomial minimum of 1 is enforced here: DEGREE=0 is refused for a
    // polynomial and accepted for a spline.
    if (definition->form == Form::kWhole && keyword == "DEGREE" &&
        options.kind == ConstructedKind::kPolynomial && value < 1) {
      return {EffectOptionError::kBadValue, item.keyword};
    }
    definition->apply(options, item, value);
  }
  return {};
}

std::string effOptionErrorText(const EffectOptionResult& result) {
  switch (result.error) {
    case EffectOptionError::kNone:
      return std::string();
    case EffectOptionError::kUnknownKind:
      return "The EFFECT kind " + result.keyword +
             " is not one of MULTIMEMBER, COLLECTION, SPLINE, POLYNOMIAL or LAG.";
    case EffectOptionError::kUnknownOption:
      return "The EFFECT option " + result.keyword + " is not known.";
    case EffectOptionError::kWrongKind:
      return "The EFFECT option " + result.keyword + " does not apply to this kind of effect.";
    case EffectOptionError::kBadValue:
      return "The value of the EFFECT option " + result.keyword + " is not valid.";
    case EffectOptionError::kUnknownWord:
      return "The EFFECT option " + result.keyword + " has a value it does not know.";
  }
  // Reached just for a value outside the enumerators; leaving out a default case lets compilers
  // warn when a new error has no text.
  return std::string();
}

}  // namespace limdep
