// The samples behind percentile knots: the values of the spline variables over the usable
// observations, written to utility files of the step and sorted there by the host's sort
// service with a bounded buffer, then read back in ascending order.
#include <algorithm>
#include <cmath>

#include "procs/limdep/levelize_constructed.h"
#include "tidemark/host/procedure_abi.h"
#include "tidemark/host/step_services_abi.h"

namespace limdep {

namespace {

// Records the sort holds in memory at once.
constexpr int64_t kSortBufferRecords = 10000;

// The utility files of one sample: every file opened so far is released with it.
struct SampleFiles {
  // Both lists are indexed by member: the values in reading order, and the file that receives
  // their sorted copy.
  std::vector<HostUtilityFile*> values;
  std::vector<HostUtilityFile*> sorted;
  ~SampleFiles() {
    // Null entries are skipped because opening can fail partway, leaving the later slots unopened.
    for (HostUtilityFile* file : values)
      if (file != nullptr) file->release(file);
    for (HostUtilityFile* file : sorted)
      if (file != nullptr) file->release(file);
  }
};

bool usable(const LevelizeContext* context, int32_t status, double weight, double frequency) {
  if (status != 0) return false;
  // zcywf can let a weight of 0 through when zero weights are allowed, so it is refused here; the
  // negated test also turns away NaN.
  if (context->weightGiven != 0 && context->weightVariable > 0 && !(weight > 0)) return false;
  // Frequencies count as whole numbers: 2.9 stands for 2, and 0.7 becomes 0 and drops the
  // observation.
  return context->freqVariable <= 0 || std::floor(frequency) > 0;
}

}  // namespace

std::vector<KnotSample> effSpillKnotSamples(LevelizeConstructed* bound,
                                            const std::vector<int32_t>& members, int32_t* failure) {
  *failure = 0;
  LevelizeContext* context = bound->context;
  ProcHost* host = bound->spillHost;
  const bool counted = context->freqVariable > 0;
  // A record is the value alone (8 bytes) or the value followed by its frequency (16 bytes).
  const int32_t width = counted ? 16 : 8;
  SampleFiles files;
  files.values.assign(members.size(), nullptr);
  files.sorted.assign(members.size(), nullptr);
  for (size_t m = 0; m < members.size(); ++m) {
    if (host->openUtilityFile(host, &files.values[m]) != 0 ||
        host->openUtilityFile(host, &files.sorted[m]) != 0) {
      *failure = kProcStatusUtilityFailed;
      return {};
    }
  }
  const LevelizeDataSource& source = context->source;
  std::vector<double> responses(context->responseVariables.size());
  int64_t observations = 0;
  source.rewind(source.context);
  while (source.next(source.context) != 0) {
    // These defaults survive when there is no weight or frequency variable, since zcywf then
    // leaves them alone.
    double weight = 1;
    double frequency = 1;
    // The call also refreshes the context's continuous values, so it must precede the record built
    // below. A status bit from any variable drops the observation for all members, which keeps the
    // samples equally long.
    const int32_t status = zcywf(context, responses.data(), &weight, &frequency);
    if (!usable(context, status, weight, frequency)) continue;
    ++observations;
    for (size_t m = 0; m < members.size(); ++m) {
      const double record[2] = {context->rows.continuousValues[static_cast<size_t>(members[m])],
                                std::floor(frequency)};
      // Only the first width bytes are written, so the frequency is left out of 8-byte records.
      if (files.values[m]->write(files.values[m], record, width, 1) != 0) {
        *failure = kProcStatusUtilityFailed;
        return {};
      }
    }
  }
  std::vector<KnotSample> samples(members.size());
  // No usable observation is not a failure: the result holds one empty sample per member, whereas
  // a failure returns no samples and sets the code.
  if (observations == 0) return samples;
  for (size_t m = 0; m < members.size(); ++m) {
    HostUtilityFile* input = files.values[m];
    HostUtilityFile* output = files.sorted[m];
    HostSortJob job{};
    job.input = input;
    job.output = output;
    job.recordWidth = width;
    job.keyKind = kSortKeyDouble;
    job.bufferRecords = std::min(observations, kSortBufferRecords);
    // Both files are rewound for the sort, and the output once more afterwards so that reading
    // starts at its first record.
    if (input->seek(input, 0) != 0 || output->seek(output, 0) != 0 ||
        host->runSortJob(host, &job) != 0 || output->seek(output, 0) != 0) {
      *failure = kProcStatusUtilityFailed;
      return {};
    }
    // Each file holds one record per counted observation, so 3 observations with frequencies need
    // 6 doubles; a shorter read is treated as a failure.
    std::vector<double> records(static_cast<size_t>(observations) * (counted ? 2 : 1));
    const auto bytes = static_cast<int64_t>(records.size() * sizeof(double));
    if (output->read(output, records.data(), bytes) != bytes) {
      *failure = kProcStatusUtilityFailed;
      return {};
    }
    KnotSample& sample = samples[m];
    const size_t step = counted ? 2 : 1;
    for (size_t r = 0; r < records.size(); r += step) {
      sample.values.push_back(records[r]);
      sample.frequencies.push_back(counted ? records[r + 1] : 1.0);
    }
  }
  return samples;
}

}  // namespace limdep
