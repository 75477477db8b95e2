// What the automatic forecast of one series of several hands back to the run over them all, and
// the same as bytes: how a process of an mpirun launch sends the results of its share of the
// series to process 0, which prints and writes them as one process would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/fit_results.h"
#include "cli/record_tables.h"

namespace cli {

// Whether a model was chosen, and its fit, which goes into the files of all the series together.
struct SeriesPart {
  bool modelled = false;
  std::vector<SeriesFit> fits;
  RecordTables tables, timings;  // the module's tables of --tables, written once for them all
};

struct SeriesOutcome {
  SeriesPart part;
  std::optional<std::string> failure;  // why the series failed, in words
  std::string out, err;                // what it printed on standard output and standard error
  std::optional<std::string> score;    // its score document, when one was written
};

// The outcomes of the series numbered `indices` (positions in the data set's order), and why the
// process could not run its series at all (empty when it could).
std::vector<uint8_t> encodeSeriesOutcomes(const std::vector<uint64_t>& indices,
                                          const std::vector<SeriesOutcome>& outcomes,
                                          const std::string& processFailure);
// Reads them back into outcomes[index], the indices into `indices` and the process' failure
// into `processFailure`; false when the bytes do not parse or an index is not below
// outcomes.size() (what was read so far is then kept).
bool decodeSeriesOutcomes(const std::vector<uint8_t>& bytes, std::vector<SeriesOutcome>& outcomes,
                          std::vector<uint64_t>& indices, std::string& processFailure);

}  // namespace cli
