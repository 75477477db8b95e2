// The order of data values that BY groups, sort jobs and keyed containers share: missing
// values first, by their code (._ then . then .A to .Z), then numbers in increasing order.
#pragma once

namespace host {

// <0, 0 or >0. A NaN that is not a missing value sorts with the missing values.
int compareDataValues(double a, double b);

}  // namespace host
