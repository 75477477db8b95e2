// The texts of message group 938 (the state space procedure). "{0}", "{1}" stand for the
// message's arguments in order. The table is sorted by number.
#include <cstdint>
#include <span>

#include "host/output_system.h"

namespace host {
namespace {

constexpr OutputCatalogEntry kGroup938[] = {
    {2, "The compiler of programming statements could not be set up; the step ends."},
    {83, "Two IRREGULAR statements declare the same name."},
    {84, "Two TREND statements declare the same name."},
    {85, "Two STATE statements declare the same name."},
    {86, "Two COMPONENT statements declare the same name."},
    {203, "The name declared by a {0} statement is a variable of the input data set."},
    {205, "The name declared by a {0} statement is already declared by another statement."},
    {206,
     "An option of a {0} statement gives {1} symbols that cannot be used: give one numeric "
     "array of at most two dimensions, or numeric variables, and not numbers beside them."},
};

}  // namespace

std::span<const OutputCatalogEntry> ssmCatalogEntries(int32_t group) {
  return group == 938 ? std::span<const OutputCatalogEntry>(kGroup938)
                      : std::span<const OutputCatalogEntry>();
}

}  // namespace host
