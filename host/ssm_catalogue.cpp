// The texts of message group 938 (the state space procedure). "{0}", "{1}" stand for the
// message's arguments in order. The table is sorted by number.
#include <cstdint>
#include <span>

#include "host/output_system.h"

namespace host {
namespace {

constexpr OutputCatalogEntry kGroup938[] = {
    {2, "The compiler of programming statements could not be set up; the step ends."},
    {30,
     "The variable {0} of a DEPLAG statement is not a numeric variable that changes with the "
     "observations."},
    {31, "A lagged variable of a DEPLAG statement has no lags: give LAGS=n or LAGS=(lags)."},
    {32, "A DEPLAG statement gives {0} coefficients for {1} lags."},
    {34, "The DEPLAG statement {0} lists a lag twice for one variable."},
    {35, "The DEPLAG statements {0} and {1} are for the same response."},
    {83, "Two IRREGULAR statements declare the same name."},
    {84, "Two TREND statements declare the same name."},
    {85, "Two STATE statements declare the same name."},
    {86, "Two COMPONENT statements declare the same name."},
    {203, "The name declared by a {0} statement is a variable of the input data set."},
    {204,
     "The state of a {0} statement is neither a STATE name nor the name of a TREND followed by "
     "_STATE_."},
    {205, "The name declared by a {0} statement is already declared by another statement."},
    {206,
     "An option of a {0} statement gives {1} symbols that cannot be used: give one numeric "
     "array of at most two dimensions, or numeric variables, and not numbers beside them."},
    {207, "The option {0} of the block {3} needs {1} values or names; {2} are given."},
    {208, "The option {0} asks for {2} columns, more than the {1} of the block."},
    {214,
     "The component {0} refers to one element of its state; it takes {1} coefficient, not {2}."},
    {218, "A SEASON block needs LENGTH= of at least 2."},
    {219,
     "The option {0} of the block {3} needs a multiple of its {1} rows; {2} values or names are "
     "given."},
    {225, "The continuous-time CYCLE block {0} must have one series."},
    {226, "The option {0} with a rank or NCOL= takes no form and no values (here {1} names)."},
    {227,
     "The harmonics kept by KEEPHARMONICS= or DROPHARMONICS= are repeated, out of range or none."},
    {238,
     "The AR coefficients of the trend {0} are not stationary: its initial state is taken as "
     "diffuse."},
    {241, "W(I) of the block {0} takes at most one value or name."},
    {245, "The variance of the irregular {0} must be positive."},
    {248,
     "The response or a lagged variable of the DEPLAG statement {0} is not the response of a MODEL "
     "statement."},
    {249, "The coefficient {0} of the DEPLAG statement {1} is computed from a MODEL response."},
};

}  // namespace

std::span<const OutputCatalogEntry> ssmCatalogEntries(int32_t group) {
  return group == 938 ? std::span<const OutputCatalogEntry>(kGroup938)
                      : std::span<const OutputCatalogEntry>();
}

}  // namespace host
