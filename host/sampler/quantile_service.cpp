// The quantile service `vxrowan`: statistics objects over the columns of a sample table.
// `compute` sorts every column's non-missing values (columns shared out over the threads) and
// takes their means and standard deviations; `quantiles` reads the requested probabilities off
// the sorted columns. The results do not depend on the thread count.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

#include "host/platform/host_impl.h"
#include "host/sampler/column_quantiles.h"
#include "runtime/missing.h"
#include "tidemark/host/vxrowan_abi.h"

namespace host {
namespace {

// Keeps one statistics object per request behind a table of function pointers and recovers it from
// the object's state pointer. The calls have an order: createStatistics, compute,
// requestQuantiles, then row to read a column's results, and release at the end. compute reads the
// sample table and fills `sorted` and the first three entries of each row; requestQuantiles works
// from `sorted` alone and appends to those rows. The table is held by pointer, not copied, so it
// must stay alive and unchanged through compute.
struct StatisticsObject {
  ColumnStatistics object{};
  const BayesSampleTable* table = nullptr;
  int32_t threads = 1;
  std::vector<std::vector<double>> sorted;  // per column
  std::vector<std::vector<double>> rows;    // per column: mean, sd, count, quantiles...
  bool computed = false;
};

StatisticsObject& stateOf(ColumnStatistics* object) {
  return *static_cast<StatisticsObject*>(object->state);
}

void fail(StatisticsObject& s, const char16_t* text) { sinkPrint(s.object.messages, 4, text); }

// Mean and standard deviation (divisor n - 1) of one sorted column.
std::vector<double> moments(const std::vector<double>& values) {
  const auto n = static_cast<double>(values.size());
  // Both branches return exactly three entries, which requestQuantiles relies on when it cuts a
  // row back to them.
  if (values.empty()) return {kRtMissing, kRtMissing, 0.0};
  double mean = 0;
  for (double v : values) mean += v;
  mean /= n;
  double ss = 0;
  for (double v : values) ss += (v - mean) * (v - mean);
  // The values 2, 4, 6 give mean 4, squares summing to 8, standard deviation 2 and count 3. A
  // single value has no n - 1 to divide by, so its deviation is missing.
  return {mean, values.size() > 1 ? std::sqrt(ss / (n - 1)) : kRtMissing, n};
}

int32_t compute(ColumnStatistics* object) {
  StatisticsObject& s = stateOf(object);
  try {
    const BayesSampleTable& t = *s.table;
    if (t.columnCount < 0 || t.rowCount < 0 || (t.rowCount > 0 && t.values == nullptr)) {
      fail(s, u"The statistics table has no valid layout.");
      return static_cast<int32_t>(kQuantileStatusFailed);
    }
    const int32_t columns = t.columnCount;
    // Both outer vectors get their full size before any thread starts. Each worker then writes
    // only the elements of its own columns, so no lock is needed.
    s.sorted.assign(columns, {});
    s.rows.assign(columns, {});
    auto work = [&](int32_t first, int32_t step) {
      // With 5 columns and step 2, worker 0 takes columns 0, 2, 4 and worker 1 takes 1, 3. A
      // column is handled whole by one worker, which is why the sharing cannot alter a result.
      for (int32_t c = first; c < columns; c += step) {
        s.sorted[c] = quantiles::sortedColumn(t.values, t.rowCount, columns, c);
        s.rows[c] = moments(s.sorted[c]);
      }
    };
    // Columns are shared out round-robin; a thread that cannot be started leaves its columns
    // to the calling thread. Allocation failures inside a thread are recorded, not thrown.
    const int32_t threads = std::clamp(s.threads, 1, std::max(1, columns));
    std::atomic<bool> exhausted{false};
    // An exception that left a std::thread's function would terminate the process, so it is turned
    // into a flag here.
    auto guarded = [&](int32_t first, int32_t step) {
      try {
        work(first, step);
      } catch (...) {
        exhausted = true;
      }
    };
    std::vector<std::thread> pool;
    std::vector<int32_t> onCaller;
    for (int32_t w = 1; w < threads; ++w) {
      try {
        pool.emplace_back(guarded, w, threads);
      } catch (...) {
        onCaller.push_back(w);
      }
    }
    guarded(0, threads);
    for (int32_t w : onCaller) guarded(w, threads);
    // The workers hold references to locals of this call, so they must finish before it returns.
    // Joining also completes their writes before the flag is read.
    for (std::thread& th : pool) th.join();
    // Thrown on the calling thread so that worker failures take the same exit as its own.
    if (exhausted) throw std::bad_alloc();
    s.computed = true;
    return 0;
  } catch (...) {
    fail(s, u"The column statistics ran out of memory.");
    return static_cast<int32_t>(kQuantileStatusFailed);
  }
}

int32_t requestQuantiles(ColumnStatistics* object, const double* probabilities, int32_t count,
                         int32_t method) {
  StatisticsObject& s = stateOf(object);
  if (!s.computed) {
    fail(s, u"Quantiles were requested before the column statistics were computed.");
    return static_cast<int32_t>(kQuantileStatusFailed);
  }
  // All checks come before any row is touched, so a rejected request leaves earlier quantiles in
  // place.
  if (method != kQuantileLinear || count < 0 || (count > 0 && probabilities == nullptr)) {
    fail(s, u"The quantile request names an unknown definition or no probabilities.");
    return static_cast<int32_t>(kQuantileStatusFailed);
  }
  // The negated range test also rejects NaN, which fails both comparisons.
  for (int32_t i = 0; i < count; ++i)
    if (!(probabilities[i] >= 0 && probabilities[i] <= 1)) {
      fail(s, u"A quantile probability lies outside [0, 1].");
      return static_cast<int32_t>(kQuantileStatusFailed);
    }
  for (size_t c = 0; c < s.rows.size(); ++c) {
    // Drops the quantiles of an earlier request. For probabilities 0.025 and 0.5 a row then has 5
    // entries, with the quantiles at positions 3 and 4.
    s.rows[c].resize(3);
    for (int32_t i = 0; i < count; ++i)
      s.rows[c].push_back(s.sorted[c].empty()
                              ? kRtMissing
                              : quantiles::linearQuantile(s.sorted[c], probabilities[i]));
  }
  return 0;
}

// `r` counts columns of the sample table, one result row each. The pointer goes stale when a later
// compute or requestQuantiles rebuilds the row.
const double* row(ColumnStatistics* object, int64_t r) {
  StatisticsObject& s = stateOf(object);
  if (!s.computed || r < 0 || r >= static_cast<int64_t>(s.rows.size())) return nullptr;
  return s.rows[static_cast<size_t>(r)].data();
}

void release(ColumnStatistics* object) {
  if (object == nullptr) return;
  StatisticsObject* s = &stateOf(object);
  if (object->messages != nullptr && object->messages->release != nullptr)
    object->messages->release(object->messages);
  // The public object is a member of the state, so this frees both and the caller's pointer dies
  // with them.
  delete s;
}

// The order of the entries must match the field order of ColumnStatisticsOps.
constexpr ColumnStatisticsOps kStatisticsOps = {row, release, compute, requestQuantiles};

ColumnStatistics* createStatistics(QuantileExtension*, int32_t mode, const BayesSampleTable* table,
                                   int32_t threads) {
  if (mode != 1 || table == nullptr) return nullptr;
  auto* s = new (std::nothrow) StatisticsObject{};
  if (s == nullptr) return nullptr;
  s->object.ops = &kStatisticsOps;
  s->object.state = s;
  s->object.messages = createJournal("vxrowan", false);
  s->table = table;
  // Stored unchecked; compute clamps it to between 1 and the number of columns.
  s->threads = threads;
  return &s->object;
}

// Statistics objects keep no pointer to this table and are freed by their own release.
void serviceRelease(QuantileExtension* table) { delete table; }

void* createQuantileService(HostServices*, HostMessageSink* sink) {
  auto* table = new (std::nothrow) QuantileExtension{};
  if (table == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(*table, "vxrowan", serviceRelease);
  table->createStatistics = createStatistics;
  return table;
}

}  // namespace

void registerQuantileService(HostImpl& host) {
  host.registerSibling("vxrowan", createQuantileService);
}

}  // namespace host
