// The texts of message sets 688 (the limited dependent variable procedure), 720 (its
// restriction items) and 129 (its grammar hooks). "{0}", "{1}" stand for the message's
// arguments in order. Each table is sorted by number.
#include <cstdint>
#include <span>

#include "host/output_system.h"

namespace host {
namespace {

// The tables have static storage, so the spans handed out below stay valid for the whole run.
constexpr OutputCatalogEntry kGroup129[] = {
    {54, "The procedure's statement parser hooks could not be set up."},
};

// The placeholder number is the argument's position, not its order in the text. Messages 2301,
// 2303 and 2304 show only {1}, so whoever issues them must still pass the statement name second,
// as for 2302. Texts 2044 and 2045 spell out the replacement 1E-10, while 2059 receives its
// default as {1}; a change of that LIMITLOG= replacement therefore has to be made in these texts
// too.
constexpr OutputCatalogEntry kGroup688[] = {
    {1, "The DRAV Procedure"},
    {45, "The value of {0} is too large; it must be at most {1}."},
    {2001, "Only the last NLOPTIONS statement is used; the others are ignored."},
    {2003, "No input data set is given: the DATA= option is required."},
    {2004, "No MODEL statement is given; a MODEL statement is required."},
    {2005, "Only one OUTPUT statement is allowed."},
    {2006, "Out of memory: {0} bytes could not be allocated."},
    {2044, "The LIMITLOG= value {0} is below the smallest positive number; 1E-10 is used."},
    {2045, "The LIMITLOG= value {0} is above 1E-5; 1E-10 is used."},
    {2058, "No observations were read from the input data set ({0} read)."},
    {2059, "The value {0} is out of range; the default {1} is used."},
    {2200, "The HECKIT option needs two MODEL statements; only one is given."},
    {2201, "The HECKIT option needs two MODEL statements; more than two are given."},
    {2208, "HETERO statements are ignored with the HECKIT option."},
    {2271, "The ENDOGENOUS statements could not be read consistently."},
    {2286, "Only one RANDOM statement is allowed."},
    {2301, "The {1} statement needs '=' between the dependent variables and the effects."},
    {2302, "\"{0}\" is not a variable name; the {1} statement needs one here."},
    {2303, "The {1} statement names no dependent variable."},
    {2304, "The {1} statement needs '~' between the dependent variable and the effects."},
    {2305,
     "\"{0}\" in the {1} statement: only variable names are accepted as effects in this "
     "release."},
    {3900,
     "The statements of the step over {0} were read; estimation is not available yet, so the "
     "step ends here."},
};

// An argument may appear more than once: 12 uses {1} both for the limit and for the length after
// the cut. In 116 and 117, {0} and {1} are the two ends of the name range.
constexpr OutputCatalogEntry kGroup720[] = {
    {12, "The name {0} is longer than {1} characters; it is cut to {1} characters."},
    {74, "INTERCEP is taken as {0} ({1} characters)."},
    {116, "The name range {0}-{1} is not valid: both names need the same prefix and a number."},
    {117, "The name range {0}-{1} names more than {2} names; it is refused."},
    {155, "A BOUNDS item has no relation (<=, >=, < or >)."},
    {201, "\"{0}\" is not expected here in the {1} statement."},
    {202, "The {0} statement ends too early: an item is missing."},
};

}  // namespace

// Returns a view of the whole table without copying it. An unknown group gives an empty span
// rather than an error, so a new table stays unreachable until it has a case here.
std::span<const OutputCatalogEntry> limdepCatalogEntries(int32_t group) {
  switch (group) {
    case 129:
      return kGroup129;
    case 688:
      return kGroup688;
    case 720:
      return kGroup720;
    default:
      return {};
  }
}

}  // namespace host
