// The procedure's calls into the host's service tables. Every call goes through one of these
// small routines: it marks the service's group used in the host vector (one byte per group,
// which the host reads after the step) and then calls the service with the caller's arguments,
// returning its result unchanged. A missing service gives the neutral result each routine names.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/procedure_abi.h"

namespace limdep {

// The host's service groups the procedure calls into, by their number in the host vector.
enum LdvServiceGroup : int32_t {
  kLdvGroupGeneral = 0,       // wait objects, threads, yielding
  kLdvGroupNames = 1,         // name equality
  kLdvGroupCollate = 4,       // comparison by the collating sequence
  kLdvGroupTree = 10,         // level trees: insertion and the ordered walk
  kLdvGroupSweep = 11,        // the single-pivot sweep
  kLdvGroupSteps = 39,        // system options
  kLdvGroupParser = 40,       // the statement parser
  kLdvGroupSpill = 48,        // utility files
  kLdvGroupMacro = 49,        // macro variables
  kLdvGroupClock = 164,       // the wall clock
  kLdvGroupData = 212,        // the current observation's values
  kLdvGroupOutputText = 329,  // text objects of the output system
  kLdvGroupSort = 481,        // sort jobs
};

// Sets the used flag of `group` in the host vector the step keeps (nothing without one, or for
// a group the vector does not count). Safe from any thread: every caller stores the same 1.
void ldvMarkServiceGroup(int32_t group);

// ---- General group ----
// A wait object (clear unless the record's first byte is 1); null when none can be made.
HostWaitObject* hostCreateEvent(HostServices* host, const void* record32);
// Lets other threads run.
void hostYield(HostServices* host);
// Waits until one of the wait objects is signalled: the first signalled one's index, or
// `count` (also without the service).
int64_t hostWaitEvents(HostContext* context, int64_t count, HostWaitObject* const* objects,
                       int64_t timeoutMs);
// Loads a bridge by name in an interface version: 0, or nonzero when nothing was loaded.
int32_t hostLoadBridge(ProcHost* host, const char* name, int32_t major, int32_t minor,
                       void** handle, int32_t flags);
// The entry routine of a loaded bridge: 0 with *entry, or nonzero.
int32_t hostFindBridgeEntry(ProcHost* host, void* handle, void** entry);
// Starts a thread; null when it cannot.
HostThread* hostStartThread(HostServices* host, const HostThreadStart* start);

// ---- Steps and parser groups ----
// A memory pool (named or not); null when none can be made.
HostPool* hostCreatePool(HostServices* host, const void* attributes24, const char* name);
// A numeric system option: 0 with *value, 1 when absent.
int32_t hostGetSystemOptionValue(ProcHost* host, const char* name, double* value);
// A system option's text: its full length, -1 when absent.
int64_t hostGetSystemOptionText(ProcHost* host, const char* name, char* buffer, int64_t size);
// Rewrites a name field of `length` bytes in place by the session's name rules (nothing when
// the host has no name service).
void hostNormalizeName(ProcHost* host, char* name, int64_t length);
// Runs the host's parser over the step's statements.
int32_t hostParseStatements(ProcHost* host, const ProcGrammar* grammar, ProcStatement** first);

// The host's query of attribute `attribute` of the data set's variables `variables` (numbers
// from 1) into `values`: 0, or nonzero when the host refuses it or offers no such query.
int32_t hostQueryAttribute(ProcDataSet* data, int32_t attribute, const int32_t* variables,
                           int32_t* values, int32_t count);

// ---- Utility files, macro variables, sorting ----
int32_t hostSpillOpen(ProcHost* host, HostUtilityFile** out);
// A macro variable as a number: 0 with *value, negative when it is not set or no number.
int32_t hostGetMacroVariable(ProcHost* host, const char* name, double* value);
int32_t hostSetMacroVariable(ProcHost* host, const char* name, const char* value);
int32_t hostRunSortJob(ProcHost* host, const HostSortJob* job);

// ---- Clock ----
// Wall-clock seconds; 0 without a host clock.
double hostClock(HostServices* host);

// ---- Data ----
// A numeric column of the data set (0-based), or null.
const double* hostGetNumericValue(ProcHost* host, ProcDataSet* data, int32_t column);
// The text of a character column at a row, or null.
const char* hostGetCharacterValue(ProcHost* host, ProcDataSet* data, int32_t column, int64_t row);
// The formatted value of a column at a row in a field of `width`; the host's result, -1
// without the service.
int64_t hostGetFormattedText(ProcHost* host, ProcDataSet* data, int32_t column, int64_t row,
                             int32_t width, char* buffer, int64_t size);

// ---- Services the module performs itself ----
// This host's vector offers no name, collation, tree or sweep group: these thunks mark the group
// as the others do (the host counts what a step used) and then do the work with the module's own
// routine, so that a caller cannot tell the two apart.

// Group 1: 0 when the first `length` bytes of `name` and `literal` are the same name under the
// collating sequence (case does not matter), else nonzero.
int32_t hostNameEquals(const char* name, const char* literal, int64_t length);
// Group 4: the order of two counted texts under the collating sequence, trailing blanks not
// counted: 0 when equal, else the 1-based position of the first difference, negative when `a`
// sorts first.
int32_t hostCollateCompare(const char* a, int64_t lengthA, const char* b, int64_t lengthB);
// Group 11: sweeps pivot k of the order-n packed symmetric matrix in place with the single-pivot
// sweep of the state-space kernels (flags: one '0'/'1' character per pivot, toggled when the
// pivot is swept; work: n doubles).
void hostSweepPivot(double* packed, int32_t k, int32_t n, char* flags, double* work,
                    double tolerance);
// Group 10 is the level tree of level_tree.h: its insertion and its ordered walk mark the group
// themselves.

}  // namespace limdep
