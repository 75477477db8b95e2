// Stable external merge sort over utility files.
#include "host/data/sort_service.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <queue>
#include <string>
#include <vector>

namespace host {
namespace {

// Sorts fixed-width records in two phases: runSortJob sorts one buffer of input at a time and
// writes each as a run to a utility file, then mergeRuns joins the runs through a heap. Input that
// does not fill one buffer goes straight to the output without a run file. Stability depends on
// the runs staying in input order through each pass, with ties going to the earlier run. Each run
// is held by a FileHandle, so leaving by an error or an exception releases it too.
constexpr int64_t kDefaultBufferRecords = 10000;
constexpr size_t kMergeFanIn = 64;

struct FileCloser {
  void operator()(HostUtilityFile* file) const {
    if (file != nullptr) file->release(file);
  }
};
using FileHandle = std::unique_ptr<HostUtilityFile, FileCloser>;

// Compares two records by the job's key; ties are left to the caller (stability).
class RecordOrder {
 public:
  explicit RecordOrder(const HostSortJob& job) : job_(job) {}
  int operator()(const unsigned char* a, const unsigned char* b) const {
    int order = 0;
    // A comparison function takes precedence over the key fields, which validJob then leaves
    // unchecked.
    if (job_.compare != nullptr) {
      order = job_.compare(a, b, job_.context);
    } else if (job_.keyKind == kSortKeyDouble) {
      double x, y;
      // The key may lie at any byte offset, so it is copied out and not read through a double
      // pointer, which could be misaligned.
      std::memcpy(&x, a + job_.keyOffset, 8);
      std::memcpy(&y, b + job_.keyOffset, 8);
      order = compareDataValues(x, y);
    } else {
      order =
          std::memcmp(a + job_.keyOffset, b + job_.keyOffset, static_cast<size_t>(job_.keyLength));
    }
    // Negating keeps 0 as 0, so records with equal keys stay in input order in a descending sort
    // as well.
    return job_.descending ? -order : order;
  }

 private:
  const HostSortJob& job_;
};

bool validJob(const HostSortJob& job) {
  if (job.input == nullptr || job.output == nullptr || job.input == job.output) return false;
  if (job.recordWidth < 1 || job.recordWidth > (1 << 20)) return false;
  if (job.compare != nullptr) return true;
  // Subtracting on the right avoids an overflow in offset plus 8. With a record of 6 bytes the
  // limit is -2, so no offset passes.
  if (job.keyKind == kSortKeyDouble)
    return job.keyOffset >= 0 && job.keyOffset <= job.recordWidth - 8;
  if (job.keyKind == kSortKeyBytes)
    return job.keyLength >= 1 && job.keyOffset >= 0 &&
           job.keyOffset <= job.recordWidth - job.keyLength;
  return false;
}

// Reads up to `count` whole records; the number read, or a negative kSort status.
int64_t readRecords(HostUtilityFile* file, unsigned char* buffer, int64_t width, int64_t count) {
  int64_t total = 0;
  const int64_t wanted = width * count;
  // A read may return fewer bytes than asked for, so the loop goes on until the buffer is full or
  // a read returns 0. A short result therefore means the end of the file.
  while (total < wanted) {
    const int64_t got = file->read(file, buffer + total, wanted - total);
    if (got < 0) return kSortIoFailed;
    if (got == 0) break;
    total += got;
  }
  // A fragment at the end is an error and is not dropped: 25 bytes at width 10 fail.
  if (total % width != 0) return kSortPartialRecord;
  return total / width;
}

// A sorted run being merged: its file and a window of its records.
struct RunReader {
  HostUtilityFile* file = nullptr;
  std::vector<unsigned char> window;
  int64_t records = 0, next = 0;
};

// Merges the runs (each sorted, in input order) into `out`; ties go to the earlier run.
int32_t mergeRuns(std::vector<FileHandle>& runs, HostUtilityFile* out, const HostSortJob& job,
                  int64_t bufferRecords) {
  const int64_t width = job.recordWidth;
  // The record budget is shared by one window for each run and the output buffer, hence the + 1:
  // 10000 records over 64 runs give 10000 / 65 = 153 each. The floor of 1 lets a very small buffer
  // still make progress, though the windows together then exceed it.
  const int64_t perRun =
      std::max<int64_t>(1, bufferRecords / static_cast<int64_t>(runs.size() + 1));
  std::vector<RunReader> readers(runs.size());
  // At the end of a run this leaves both records and next at 0, which is how the merge loop sees
  // that the run is used up.
  auto refill = [&](RunReader& reader) -> int32_t {
    reader.window.resize(static_cast<size_t>(perRun * width));
    const int64_t got = readRecords(reader.file, reader.window.data(), width, perRun);
    if (got < 0) return static_cast<int32_t>(got);
    reader.records = got;
    reader.next = 0;
    return 0;
  };
  const RecordOrder order(job);
  // The priority queue keeps its largest element on top, so the comparison is turned round. Equal
  // records compare by run number, which keeps the merge stable.
  auto after = [&](size_t a, size_t b) {  // the heap's top is the smallest (record, run)
    const int c = order(&readers[a].window[static_cast<size_t>(readers[a].next * width)],
                        &readers[b].window[static_cast<size_t>(readers[b].next * width)]);
    return c != 0 ? c > 0 : a > b;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(after)> heap(after);
  for (size_t r = 0; r < runs.size(); ++r) {
    readers[r].file = runs[r].get();
    // A run's position is at its end after it was written, so it must be rewound before reading.
    if (readers[r].file->seek(readers[r].file, 0) != 0) return kSortIoFailed;
    if (const int32_t status = refill(readers[r]); status != 0) return status;
    if (readers[r].records > 0) heap.push(r);
  }
  std::vector<unsigned char> output;
  output.reserve(static_cast<size_t>(perRun * width));
  auto flush = [&]() -> int32_t {
    if (output.empty()) return 0;
    const int32_t status = out->write(out, output.data(), 1, static_cast<int64_t>(output.size()));
    output.clear();
    return status == 0 ? 0 : kSortIoFailed;
  };
  while (!heap.empty()) {
    const size_t r = heap.top();
    // The run leaves the heap before its position moves. The comparison reads the current record
    // through next, so changing that for a run still inside would break the heap's order.
    heap.pop();
    RunReader& reader = readers[r];
    const unsigned char* record = &reader.window[static_cast<size_t>(reader.next * width)];
    // The record is copied before the refill below, which overwrites the window it points into.
    output.insert(output.end(), record, record + width);
    if (static_cast<int64_t>(output.size()) >= perRun * width)
      if (const int32_t status = flush(); status != 0) return status;
    if (++reader.next == reader.records)
      if (const int32_t status = refill(reader); status != 0) return status;
    if (reader.next < reader.records) heap.push(r);
  }
  return flush();
}

}  // namespace

int32_t runSortJob(UtilityFolder& folder, const HostSortJob& job) {
  if (!validJob(job)) return kSortBadJob;
  try {
    const int64_t width = job.recordWidth;
    // A requested size below 2, zero included, selects the default of 10000 records.
    const int64_t bufferRecords =
        std::max<int64_t>(2, job.bufferRecords >= 2 ? job.bufferRecords : kDefaultBufferRecords);
    const RecordOrder order(job);
    std::vector<unsigned char> buffer(static_cast<size_t>(bufferRecords * width));
    std::vector<int64_t> index;
    std::vector<unsigned char> sorted;
    std::vector<FileHandle> runs;
    std::string error;
    bool single = false;
    for (;;) {
      // Reading starts at the input's current position; nothing here rewinds it.
      const int64_t got = readRecords(job.input, buffer.data(), width, bufferRecords);
      if (got < 0) return static_cast<int32_t>(got);
      // Input that is an exact multiple of the buffer ends here: 20000 records with a buffer of
      // 10000 give two full reads, then 0. Empty input has no runs yet, so it goes on to the
      // direct write with 0 records.
      if (got == 0 && !runs.empty()) break;
      index.resize(static_cast<size_t>(got));
      std::iota(index.begin(), index.end(), int64_t{0});
      // Sorting indexes moves 8 bytes at a time and not whole records, which may be up to 1 MiB
      // wide. The records are then copied once, in index order.
      std::stable_sort(index.begin(), index.end(), [&](int64_t a, int64_t b) {
        return order(&buffer[static_cast<size_t>(a * width)],
                     &buffer[static_cast<size_t>(b * width)]) < 0;
      });
      sorted.resize(static_cast<size_t>(got * width));
      for (int64_t i = 0; i < got; ++i)
        std::memcpy(&sorted[static_cast<size_t>(i * width)],
                    &buffer[static_cast<size_t>(index[static_cast<size_t>(i)] * width)],
                    static_cast<size_t>(width));
      // The whole input in one buffer: written straight to the output.
      if (runs.empty() && got < bufferRecords) {
        single = true;
        if (job.output->write(job.output, sorted.data(), width, got) != 0) return kSortIoFailed;
        break;
      }
      FileHandle run(folder.open(error));
      if (run == nullptr) return kSortIoFailed;
      if (run->write(run.get(), sorted.data(), width, got) != 0) return kSortIoFailed;
      runs.push_back(std::move(run));
      if (got < bufferRecords) break;
    }
    if (single) return 0;
    // The buffers are freed first because the merge windows take up the same record budget again.
    buffer = {};
    sorted = {};
    // Merge groups of runs until one pass can write the output; runs stay in input order.
    while (runs.size() > kMergeFanIn) {
      std::vector<FileHandle> merged;
      for (size_t first = 0; first < runs.size(); first += kMergeFanIn) {
        // The group owns its runs for one round of the loop, so their files are released as soon
        // as they are merged. 200 runs make groups of 64, 64, 64 and 8, leaving 4 runs for the
        // final merge.
        std::vector<FileHandle> group;
        for (size_t r = first; r < std::min(runs.size(), first + kMergeFanIn); ++r)
          group.push_back(std::move(runs[r]));
        FileHandle target(folder.open(error));
        if (target == nullptr) return kSortIoFailed;
        if (const int32_t status = mergeRuns(group, target.get(), job, bufferRecords); status != 0)
          return status;
        merged.push_back(std::move(target));
      }
      runs = std::move(merged);
    }
    return mergeRuns(runs, job.output, job, bufferRecords);
  } catch (const std::bad_alloc&) {
    return kSortNoMemory;
  } catch (...) {
    return kSortIoFailed;
  }
}

}  // namespace host
