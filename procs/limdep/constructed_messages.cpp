// English texts of the constructed-effect messages of set 174, keyed by number, for the host's
// message catalogue; "{0}", "{1}" stand for the message's arguments in order.
#include "procs/limdep/constructed_messages.h"

#include <algorithm>
#include <iterator>

namespace limdep {
namespace {

// One catalogue entry. The numbers in braces are positions in the issuer's argument list, not the
// order in the sentence: message 81 shows {1} before {0}, so a reworded text must keep each number
// with its meaning.
struct MessageText {
  // The search key; it has to be unique, since a lookup returns the first entry with the number.
  int32_t number;
  const char* text;
};

// Sorted by number.
constexpr MessageText kTexts[] = {
    {23, "The number of weight variables of effect {0} differs from its number of variables."},
    {24, "Variable {0} of the multi-member effect {1} is not a CLASS variable."},
    {25, "Variable {0} of effect {1} is not numeric."},
    {26, "Multi-scale knots need a B-spline basis in effect {0}: equally spaced knots are used."},
    {27, "Knot bounds are ignored by the truncated power basis of effect {0}."},
    {28, "The boundary option is ignored by the truncated power basis of effect {0}."},
    {29, "Effect {0}: the boundary option and knot bounds conflict; the bounds are ignored."},
    {60,
     "A knot list with boundary knots needs a B-spline basis in effect {0}: the list is used "
     "as interior knots."},
    {61, "A knot list with boundary knots for degree {0} needs at least {1} knots."},
    {62, "Effect {0}: a knot value may repeat at most {1} times; the extra copies are dropped."},
    {63, "The knots of variable {0} lie outside the range of its values."},
    {64,
     "The one-character option of effect {0} is longer than one character: its first "
     "character is used."},
    {65, "The one-character option of effect {0} is empty: a blank is used."},
    {67, "Effect {0} names no variables."},
    {68, "Effect {0}: knot bounds are ignored with a knot list that includes the boundary knots."},
    {69, "The polynomial effect {0} may not contain CLASS variables."},
    {70, "The standardized polynomial effect {0} has no observations with positive weight."},
    {71, "The standardized polynomial effect {0} needs at least two observations."},
    {72,
     "Effect {0}: repeat notation and power notation were both asked for; power notation is "
     "used."},
    {73, "The spline effect {0} has no columns."},
    {74, "Variable {0} of the lag effect {1} is not a CLASS variable."},
    {75, "The lag effect {0} has no grouping variables."},
    {76, "The lag effect {0} has no period variable."},
    {81, "The last scale {1} is below the first scale {0} in effect {2}."},
    {86, "A natural cubic spline needs at least three knots in effect {0}."},
    {87, "A natural cubic spline is cubic: effect {0} uses degree 3."},
    {88, "A natural cubic spline uses truncated power functions in effect {0}."},
    {89, "Spline knots must differ for a natural cubic spline ({0} variables)."},
    {90, "The natural cubic spline effect {0} has two equal knots."},
    {91, "The interior knots of variable {0} lie outside the range of its values."},
    {95, "Effect {0} gives no percentages: three equally spaced percentiles are used."},
    {96, "The percentage {0} lies outside 0 to 100."},
};

}  // namespace

// Finds the text by binary search, which relies on kTexts being sorted: an entry added out of
// order could be missed. The result points to a string literal, so it stays valid for the whole
// run and is not to be freed.
const char* effConstructedMessageText(int32_t number) {
  // Stops at the first entry whose number is not below the one asked for: 62 finds its own entry,
  // 30 stops at 60, and 97 reaches the end.
  const auto* at = std::lower_bound(std::begin(kTexts), std::end(kTexts), number,
                                    [](const MessageText& m, int32_t n) { return m.number < n; });
  // The end test comes first because the end pointer may not be read; the equality test then turns
  // down a neighbour such as 60 for 30.
  return at != std::end(kTexts) && at->number == number ? at->text : nullptr;
}

// Copies the numbers in table order, so the ascending result rests on the order of kTexts.
std::vector<int32_t> effConstructedMessageNumbers() {
  std::vector<int32_t> numbers;
  for (const auto& m : kTexts) numbers.push_back(m.number);
  return numbers;
}

}  // namespace limdep
