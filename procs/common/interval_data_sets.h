// Custom intervals named by the session option INTERVALDS, which pairs interval names with
// data sets: INTERVALDS=(FISCAL=LIB.FY RETAIL=R). Each data set's observations are the
// intervals in time order (BEGIN, and optionally END and SEASON); the procedures register
// their rows with the host's custom-interval service under the interval's name, after which
// the name works wherever an interval is named (INTERVAL=FISCAL, FISCAL2.2).
#pragma once

#include <cstdint>

#include "procs/common/proc_interval.h"
#include "tidemark/host/layout_pins.h"
#include "tidemark/host/procedure_abi.h"

namespace procs {

// One entry of the option: three counted, blank-padded fields.
#pragma pack(push, 2)
struct IntervalDsEntry {
  int16_t nameLength;
  char name[32];
  int16_t librefLength;  // 0 (and blanks) when the data set has no libref
  char libref[32];
  int16_t memberLength;
  char member[32];
};
#pragma pack(pop)
TM_PIN_SIZE(IntervalDsEntry, 102);

// The next entry of the option text from *cursor (null: the start). 0 with the cursor moved
// past the entry, or 1 (cursor null) when no complete entry is left. Delimiters are blank,
// '(', ')', ',' and '='.
int32_t ucpNextIntervalDsEntry(const char* text, IntervalDsEntry* entry, const char** cursor);

// The entry of the interval (upper-cased option text of the host option INTERVALDS; at most
// the first 20 entries): the entry named like the whole interval name (multiplier 1, shift 0),
// else one whose name is followed in the interval's name by its multiplier M (multiplier M,
// shift 0), by M "." S (the stored shift S - 1), or by ".1" with multiplier 1. No match: a
// blank entry, multiplier and shift -1.
IntervalDsEntry ucpFindIntervalDsEntry(ProcHost* host, const ProcInterval& interval,
                                       int32_t* multiplier, int32_t* shift);

// Registers the rows of every data set of the host option INTERVALDS with the host's
// custom-interval service. A data set that cannot be read, has no BEGIN, or whose rows are
// out of order or overlap is reported as a warning and left unregistered (its interval then
// stays unknown). Returns the number of entries registered.
int32_t procRegisterIntervalDataSets(ProcHost* host);

}  // namespace procs
