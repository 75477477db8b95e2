// Loading one BY group of the input data set for the state space procedure: the bound numeric
// variables of every observation into one block from the BY-group pool, the ID checks (present,
// ascending, whole interval counts) and the time pattern that tells the filter how the
// observations fall on time points.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

namespace procs {
struct ProcInterval;
}

namespace ssm {

struct SspContext;

// How the observations of a BY group fall on time points (read by the filter).
struct SspTimePattern {
  int32_t irregular;      // 1: time points not equally spaced in interval units (ID only)
  int32_t timePoints;     // distinct time points T
  int32_t reserved;       // 0
  double* spacings;       // T doubles: 0, then the spacing before each later time point; null
                          // when all spacings are equal and the ID interval is valid
  double minSpacing;      // smallest positive spacing (1.0 without ID; 0 with one observation)
  double maxSpacing;      // largest positive spacing
  int32_t varyingCounts;  // 1: time points hold different numbers of observations
  int32_t* pointCounts;   // T values per time point; null when constant
  int32_t maxPerPoint;    // most observations at one time point, times the MODEL count
  int32_t perPoint;       // values per time point when constant
  int32_t totalValues;    // observations times the MODEL count
};

// The rows of the DATA= data set that form the current BY group.
struct SspByGroupRows {
  int64_t firstRow;
  int64_t rowCount;
};

// Statuses of sspLoadInputData (the ID errors are also stored in the context's `status`).
inline constexpr int32_t kSspLoadNoObservations = -100;
inline constexpr int32_t kSspLoadBlockTooLarge = -101;
inline constexpr int32_t kSspLoadFirstIdMissing = -102;
inline constexpr int32_t kSspLoadIdNotAscending = -103;
inline constexpr int32_t kSspLoadIdInvalid = -1;  // a later ID missing, or a bad interval count
inline constexpr int32_t kSspLoadNoMemory = -201;

// Bytes of the data block of `observations` rows of `perObservation` doubles (64-bit, no wrap)
// and whether the block may be allocated (below 0x7FFFFFFF bytes).
int64_t sspDataBlockBytes(int64_t perObservation, int64_t observations);
bool sspDataBlockFits(int64_t bytes);

// The ID description that a time pattern reads and writes: whether the ID interval is valid
// (in), and the smallest and largest positive spacing and the spacing mode (out: 2 irregular, 0
// regular with one observation per time point, 1 regular with several).
struct SspTimeIdSummary {
  int32_t intervalValid;
  double minSpacing;
  double maxSpacing;
  int32_t spacingMode;
};

// The first fault the ID checks found, with the catalogue message that reports it and the
// observation numbers (from 1) that the message names.
enum SspIdFault : int32_t {
  kSspIdFine = 0,
  kSspIdFirstMissing,  // message 101
  kSspIdLaterMissing,  // message 101
  kSspIdDescending,    // message 102, both observations
  kSspIdUncountable,   // message 104: no whole interval count from the previous ID
};
struct SspIdCheck {
  int32_t fault;
  int32_t message;
  int32_t observationCount;
  int32_t observations[2];
};

// Checks n ID values in data order (present, ascending) and writes deltas[i], the spacing of
// observation i from the previous one (deltas[0] = 0): the interval boundaries crossed when an
// interval is given, the plain difference otherwise. With an alignment character other than a
// blank or NUL and a calendar or clock interval, every ID after the first is replaced by its
// aligned value; the order is checked on the values as read, since an aligned value (the end
// of a month, say) may lie after a later ID of the same interval. True when nothing is wrong;
// otherwise `check` names the first fault and the arrays are filled up to it.
bool sspCheckIdValues(const procs::ProcInterval* interval, char align, double* ids, int32_t n,
                      double* deltas, SspIdCheck* check);

// Per time point the index of its first observation (T entries from the pool, where a
// positive spacing starts a time point); null when the pool refuses.
int32_t* sspTimeStartIndex(HostPool* pool, const double* deltas, int32_t n, int32_t timePoints);

// sspTimePattern on a plain ID description (null: no valid interval, nothing written); -1,
// without a message, when the pool cannot give an array.
int32_t sspBuildTimePattern(HostPool* pool, const double* idValues, int32_t n,
                            const double* deltas, int32_t modelCount, SspTimeIdSummary* summary,
                            SspTimePattern* out);

// Describes the time pattern of n observations of `modelCount` MODELs. Without ID arrays every
// observation is its own time point one unit apart. With them (`deltas[i]` the spacing of
// observation i from the previous one) runs of spacings <= 0 share a time point; the context's
// ID block (may be null) gives the interval's validity and receives idMinSpacing, idMaxSpacing
// and the spacing mode in idContinuous (2 irregular, 0 regular with one observation per time
// point, 1 regular with several). 0, or -1 (message 81) when the pool cannot give an array.
int32_t sspTimePattern(HostPool* pool, const double* idValues, int32_t n, const double* deltas,
                       int32_t modelCount, SspContext* idBlock, SspTimePattern* out);

// The common spacing of a regular time pattern whose consecutive time points are all the same
// whole number k > 1 of ID intervals apart (annual dates under INTERVAL=MONTH: k = 12), else 0.
// Equal spacings make the pattern regular, so the model takes each time point as one step of
// the interval, although the ID values say that k intervals pass between them.
double sspCoarseIdSpacing(const SspTimePattern& pattern, bool intervalValid);

// The warning on such a pattern, naming the spacing and the ID interval (both run paths).
void sspNoteCoarseIdSpacing(const SspContext& context, const SspTimePattern& pattern);

// A BY group's values of the bound numeric variables (`inputVarList`, the ID variable last when
// the group has one), as both run paths load them into one block from the BY group's pool: row
// by row the `columns` values of the variables but the ID variable, then with an ID its n
// values and n zeroed doubles for their spacings. A variable the data set does not serve reads
// as missing, and so does the ID when no variable is bound.
struct SspGroupValues {
  int32_t n = 0;
  int32_t columns = 0;
  double* rows = nullptr;
  double* ids = nullptr;       // null without an ID
  double* spacings = nullptr;  // null without an ID
};
// Checks the group's size before anything is allocated: 0; kSspLoadNoObservations (message
// 80) for a group without rows or with rows the data set does not have; kSspLoadBlockTooLarge
// (message 81) when the block would reach 0x7FFFFFFF bytes; kSspLoadNoMemory (message 81) when
// the pool cannot give it. On failure *out is left alone.
int32_t sspLoadGroupValues(const SspContext& context, const SspByGroupRows& rows, bool withId,
                           HostPool* pool, SspGroupValues* out);

// Reads the BY group's rows of the bound numeric variables (`inputVarList`, the ID variable last
// when there is one) into `loadedValues` (with `idValues` and `idDeltas` after them in the same
// block), and the rows of the character variables the program reads (`inputCharList`) into
// `loadedText`, checks the ID values and fills `pattern` and `timeStartObs`. 0 or a kSspLoad
// status.
int32_t sspLoadInputData(SspContext& context, const SspByGroupRows& rows, SspTimePattern& pattern);

}  // namespace ssm
