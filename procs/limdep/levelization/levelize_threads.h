// Whether the levelization may run on worker threads (the macro variables "_testthread" and
// "_testthread" followed by a pass's suffix, the system options THREADS and CPUCOUNT), and the
// set of worker threads that serves buffers of observation records handed over through the
// host's wait objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "procs/limdep/levels/level_messages.h"
#include "procs/limdep/levelization/levelize_messages.h"
#include "tidemark/host/abi.h"

namespace limdep {

// The host's work-area word the buffers are sized from when the host gives none (64 MiB).
inline constexpr int64_t kDefaultWorkAreaWord = int64_t{1} << 18;

// Reads named settings as numbers; a routine gives false when the name cannot be read or holds
// a missing value. Either routine may be null (nothing can be read).
struct LevelizeSettings {
  void* context = nullptr;
  bool (*macroVariable)(void* context, std::string_view name, double* value) = nullptr;
  bool (*systemOption)(void* context, std::string_view name, double* value) = nullptr;
  // The host whose wait objects and threads the threaded form uses; null: one thread only.
  HostServices* host = nullptr;
  // The host's work-area word, which sizes the threaded form's buffers.
  int64_t workAreaWord = kDefaultWorkAreaWord;
};

// -1 when neither "_testthread" nor "_testthread" + suffix is set, else the larger of their
// answers (1 for a nonzero number, 0 for zero): a suffixed 1 wins over a general 0 and a
// general 1 over a suffixed 0.
int32_t ldvTestThreadVariable(const LevelizeSettings& settings, std::string_view suffix);

// What reading the thread options gives: both read, or the one that could not be read (absent,
// not a number, or missing; THREADS is read first).
enum : int32_t {
  kThreadOptionsRead = 0,
  kThreadOptionUnreadable = 1,
  kCpuCountOptionUnreadable = 2,
};

// THREADS (enabled when nonzero) and CPUCOUNT (truncated to an integer). Gives a status above;
// an option that cannot be read leaves its output at 0.
int32_t ldvReadThreadOptions(const LevelizeSettings& settings, uint8_t* threadsEnabled,
                             int32_t* processorCount);

// The internal-error text for a thread-option status ("problem with global threads option",
// "problem with global cpucount option"), or null for kThreadOptionsRead.
const char* effThreadOptionProblem(int32_t status);

// The workers a threaded levelization would start into *workers: twice CPUCOUNT, or 0 (one
// thread) when THREADS is off or CPUCOUNT is not positive. Gives ldvReadThreadOptions' status
// (*workers is 0 unless the options were read).
int32_t effLevelizeWorkerCount(const LevelizeSettings& settings, int32_t* workers);

// The sizing of the buffers a threaded levelization hands its workers.
struct LevelBufferSizing {
  int64_t budgetWord = 0;   // the host's work-area word: 256 bytes each
  int64_t recordBytes = 0;  // the largest observation record
  int32_t workers = 0;
  int64_t observations = 0;  // of the data read; below 1: not known
};

// Records per buffer: at most a fifth of the work-area budget (256 x the word) for all buffers
// together, at most N / (2 x workers) records (N / (4 x workers) from 200000 observations on,
// 1000 when N is not known) so that every worker gets several buffers, and never below 20.
int64_t effLevelRecordsPerBuffer(const LevelBufferSizing& sizing);

// Records per buffer of the combination collection: the level collection's `levelRecords`,
// cut so that all buffers together stay within 102 x the work-area word bytes (at least 1).
int64_t effCombinationRecordsPerBuffer(const LevelBufferSizing& sizing, int64_t levelRecords);

// The message a worker's trap code turns a failure into (the trap code is the trap number + 1).
int32_t effWorkerTrapMessage(uint32_t trapCode);

// ---- Worker threads -----------------------------------------------------------------------

struct LevelWorker;

// What a worker does with one buffer: 0, or a host status that ends the worker (the thread
// set then reports the threaded form as failed).
using LevelBufferRoutine = int32_t (*)(LevelWorker* worker);

// The status of a worker that met a value its format cannot write. The worker ends, so that no
// level takes the text of the value formatted before it, and the one-thread collection decides
// the level; nothing is reported, since the one-thread pass meets the same value as data, not
// as a failure of the threads.
constexpr int32_t kLevelWorkerUnformattable = 2;

// The records the reading thread hands to a worker: written only while the worker's work object
// is clear, read only by the worker while it is signalled.
struct LevelBuffer {
  std::vector<char> bytes;
  int64_t recordCount = 0;
};

// One worker thread with its buffer and wait objects. `state` is the job's per-worker data
// (containers of its own, so that nothing is locked).
struct LevelWorker {
  int32_t index = 0;
  HostServices* host = nullptr;
  LevelBufferRoutine serve = nullptr;
  void* job = nullptr;
  void* state = nullptr;
  LevelBuffer buffer;
  HostWaitObject* work = nullptr;   // signalled: the buffer is the worker's
  HostWaitObject* stop = nullptr;   // signalled: end the loop
  HostWaitObject* ended = nullptr;  // signalled by the host with the routine's result
  HostThread* thread = nullptr;
  uint32_t trapCode = 0;  // the trap number + 1 of a trap taken on the worker, else 0
};

// Where a failed threaded form is reported: the message sink (null: nothing is said) and the
// design status that rises to at least 1012 (null: none).
struct LevelThreadReport {
  const LevelMessageSink* messages = nullptr;
  int32_t* status = nullptr;
};

// The workers of one collection. `failed` is set (with the first status seen) as soon as a
// worker ended on a failure, a wait object or thread could not be had, or a wait failed.
// `failureMessage` is 0 while all is well, then 55 or 56 once the reading thread found a worker
// failed; the release turns it into a trap's message and reports it.
struct LevelThreadSet {
  HostServices* host = nullptr;
  std::vector<std::unique_ptr<LevelWorker>> workers;
  LevelThreadReport report;
  uint8_t started = 0;
  uint8_t failed = 0;
  int32_t failureStatus = 0;
  int32_t failureMessage = 0;
};

// Starts `count` workers running `serve` over `job` (`states[i]` becomes worker i's state).
// Gives 1 when every worker runs; else releases what was made and gives 0.
int32_t effStartLevelThreads(LevelThreadSet* set, HostServices* host, int32_t count,
                             LevelBufferRoutine serve, void* job, const std::vector<void*>& states);

// A worker whose work object is clear (the reading thread may fill its buffer), waiting and
// yielding while every worker is busy; null when a worker failed (set->failed is then set).
LevelWorker* effIdleLevelWorker(LevelThreadSet* set);

// Hands the filled buffer to its worker.
void effHandLevelBuffer(LevelWorker* worker);

// Waits until every worker is idle: 1, or 0 when one failed.
int32_t effWaitLevelWorkers(LevelThreadSet* set);

// Stops, joins and releases every worker and its wait objects. A worker that ended on an error
// gives message 66 once; a failure the reading thread found gives message 55 or 56, or a trap's
// message 43 to 54, with the worker count; either raises the report's status to 1012.
void effReleaseLevelThreads(LevelThreadSet* set);

// The trap handler the workers register: notes the trap number + 1 in the frame's jump buffer
// and unwinds to the worker's frame.
int32_t effWorkerTrapHandler(HostContext* context, HostTrapFrame* frame, uint32_t code,
                             int64_t word);

}  // namespace limdep
