// The samples behind percentile knots: the values of the spline variables over the usable
// observations, written to utility files of the step and sorted there by the host's sort
// service with a bounded buffer, then read back from the sorted file at the knots' positions
// (never whole), so that samples larger than memory can place knots.
#include <algorithm>
#include <cmath>
#include <memory>

#include "procs/limdep/levelization/constructed_pass.h"
#include "procs/limdep/frame/host_thunks.h"
#include "runtime/missing.h"
#include "tidemark/host/procedure_abi.h"
#include "tidemark/host/step_services_abi.h"

namespace limdep {

namespace {

// The utility files of one sample: every file opened so far is released with it.
struct SampleFiles {
  std::vector<HostUtilityFile*> values;
  std::vector<HostUtilityFile*> sorted;
  ~SampleFiles() {
    for (HostUtilityFile* file : values)
      if (file != nullptr) file->release(file);
    for (HostUtilityFile* file : sorted)
      if (file != nullptr) file->release(file);
  }
};

bool usable(const LevelizeContext* context, int32_t status, double weight, double frequency) {
  if (status != 0) return false;
  if (context->weightGiven != 0 && context->weightVariable > 0 && !(weight > 0)) return false;
  return context->freqVariable <= 0 || std::floor(frequency) > 0;
}

}  // namespace

SortedFileSample::SortedFileSample(HostUtilityFile* file, int64_t records, bool counted,
                                   double totalFrequency)
    : file_(file), records_(records), counted_(counted), totalFrequency_(totalFrequency) {}

SortedFileSample::~SortedFileSample() {
  if (file_ != nullptr) file_->release(file_);
}

double SortedFileSample::size() const {
  return counted_ ? totalFrequency_ : static_cast<double>(records_);
}

bool SortedFileSample::loadBlock(int64_t first) {
  const int64_t count = std::min(records_ - first, kKnotSampleBufferRecords);
  if (count <= 0) {
    failed_ = true;
    return false;
  }
  block_.assign(static_cast<size_t>(2 * count), 0.0);
  const auto bytes = static_cast<int64_t>(block_.size() * sizeof(double));
  if (file_->readAt(file_, 16 * first, block_.data(), bytes) != bytes) {
    failed_ = true;
    block_.clear();
    return false;
  }
  blockFirst_ = first;
  return true;
}

double SortedFileSample::valueAt(double position) {
  if (file_ == nullptr || records_ <= 0 || failed_) return kRtMissing;
  if (!counted_) {
    // Every value once: the position is the record.
    const auto record = static_cast<int64_t>(std::clamp(position, 1.0, size())) - 1;
    double value = 0.0;
    if (file_->readAt(file_, 8 * record, &value, 8) != 8) {
      failed_ = true;
      return kRtMissing;
    }
    return value;
  }
  // The smallest record whose cumulative frequency reaches the position; the walk goes on from
  // where the last position left it.
  if (position <= before_) {
    walk_ = 0;
    before_ = 0.0;
  }
  for (; walk_ < records_; ++walk_) {
    const int64_t held = static_cast<int64_t>(block_.size() / 2);
    if (walk_ < blockFirst_ || walk_ >= blockFirst_ + held) {
      if (!loadBlock(walk_)) return kRtMissing;
    }
    const double* record = block_.data() + 2 * (walk_ - blockFirst_);
    if (before_ + record[1] >= position) return record[0];
    before_ += record[1];
  }
  // Beyond the last value: the largest one; the next position starts the walk again.
  walk_ = 0;
  before_ = 0.0;
  double largest = 0.0;
  if (file_->readAt(file_, 16 * (records_ - 1), &largest, 8) != 8) {
    failed_ = true;
    return kRtMissing;
  }
  return largest;
}

std::vector<KnotSample> effSpillKnotSamples(LevelizeConstructed* bound,
                                            const std::vector<int32_t>& members, int32_t* failure) {
  *failure = 0;
  LevelizeContext* context = bound->context;
  ProcHost* host = bound->spillHost;
  const bool counted = context->freqVariable > 0;
  const int32_t width = counted ? 16 : 8;
  SampleFiles files;
  files.values.assign(members.size(), nullptr);
  files.sorted.assign(members.size(), nullptr);
  for (size_t m = 0; m < members.size(); ++m) {
    if (hostSpillOpen(host, &files.values[m]) != 0 ||
        hostSpillOpen(host, &files.sorted[m]) != 0) {
      *failure = kProcStatusUtilityFailed;
      return {};
    }
  }
  const LevelizeDataSource& source = context->source;
  std::vector<double> responses(context->responseVariables.size());
  int64_t observations = 0;
  double totalFrequency = 0.0;
  source.rewind(source.context);
  while (source.next(source.context) != 0) {
    double weight = 1;
    double frequency = 1;
    const int32_t status = zcywf(context, responses.data(), &weight, &frequency);
    if (!usable(context, status, weight, frequency)) continue;
    ++observations;
    totalFrequency += std::floor(frequency);
    for (size_t m = 0; m < members.size(); ++m) {
      const double record[2] = {context->rows.continuousValues[static_cast<size_t>(members[m])],
                                std::floor(frequency)};
      if (files.values[m]->write(files.values[m], record, width, 1) != 0) {
        *failure = kProcStatusUtilityFailed;
        return {};
      }
    }
  }
  std::vector<KnotSample> samples(members.size());
  if (observations == 0) return samples;
  for (size_t m = 0; m < members.size(); ++m) {
    HostUtilityFile* input = files.values[m];
    HostUtilityFile* output = files.sorted[m];
    HostSortJob job{};
    job.input = input;
    job.output = output;
    job.recordWidth = width;
    job.keyKind = kSortKeyDouble;
    job.bufferRecords = std::min(observations, kKnotSampleBufferRecords);
    if (input->seek(input, 0) != 0 || output->seek(output, 0) != 0 ||
        hostRunSortJob(host, &job) != 0 || output->seek(output, 0) != 0) {
      *failure = kProcStatusUtilityFailed;
      return {};
    }
    samples[m].spilled =
        std::make_unique<SortedFileSample>(output, observations, counted, totalFrequency);
    files.sorted[m] = nullptr;  // the sample owns it now
  }
  return samples;
}

}  // namespace limdep
