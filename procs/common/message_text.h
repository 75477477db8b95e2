// Message texts of the procedures: a catalogue format with {0}, {1}, ... standing for the
// arguments in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace procs {

// `format` with each {k} replaced by argument k (an absent argument by nothing).
std::string substituteArguments(std::string_view format, const std::vector<std::string>& arguments);

// The catalogue's text of (group, number) with its arguments; a text the catalogue lacks shows as
// "message GROUP/NUMBER" followed by the arguments, so that nothing said is lost.
std::string catalogueMessageText(int32_t group, int32_t number,
                                 const std::vector<std::string>& arguments);

}  // namespace procs
