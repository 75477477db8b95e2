// Texts of the constructed-effect messages (set 174), for registration in the host catalogue;
// the builder issues the numbers, the catalogue gives the words.
#pragma once

#include <cstdint>
#include <vector>

namespace limdep {

// The text of message `number` of set 174 that the constructed effects issue, or null.
const char* effConstructedMessageText(int32_t number);

// Every number that has a text, ascending.
std::vector<int32_t> effConstructedMessageNumbers();

}  // namespace limdep
