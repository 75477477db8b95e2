// Tasks and their countdown: the task record that the model manager and the diagnosis hand to a
// thread pool (or run inline), the TaskCounter the submitter waits on until every task of a
// batch has ended, the runner that keeps a trap inside one task, and the wait on host events.
// The routines are C so that an outside pool can call rtTaskComplete and rtTaskAbort directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/atomics.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// The countdown of a batch: the count (changed only by atomic add) with its in-use tag, and a
// host event made on first use and kept across batches until rtCounterRelease. A counter
// starts zeroed.
struct TaskCounter {
  RtTaggedWord count;
  HostEvent* event;
};

struct TaskRecord;
// Runs the task; called with (null, task, 0, 0).
typedef void (*TaskRunRoutine)(void* unused, TaskRecord* task, int64_t zero, int64_t zero2);
// Records that a trap (or the pool's failure status) ended the task; called with (null, task,
// code).
typedef void (*TaskAbortRoutine)(void* unused, TaskRecord* task, int32_t trapCode);

// The first words of every task; the submitter's own fields follow it in its own record.
struct TaskRecord {
  TaskRunRoutine run;
  TaskAbortRoutine abort;  // may be null
  void* owner;             // the submitter's word (its session)
  TaskCounter* counter;    // counted down when the task ends; may be null
};

// Sets the counter up for a batch of `count` tasks: makes its event (host word 2) on first use,
// else re-arms the event it has for the batch's one signal; then count and tag 3157. Gives 0;
// kHostStatusNoMemory (counter unchanged) when no event can be made; kHostStatusInvalid for a
// null counter or a negative count.
int32_t rtCounterInit(TaskCounter* counter, int64_t count);

// For n > 0 subtracts n atomically and signals the event when the new count is 0 or less
// (the count of tasks a batch did not submit). n <= 0 does nothing.
void rtCounterSubtract(TaskCounter* counter, int64_t n);

// Releases the event and clears count and tag.
void rtCounterRelease(TaskCounter* counter);

// Runs the task on the calling thread under a trap frame pushed with rtAbortHandler: normally
// rtTaskComplete; when a trap ends the run, the abort routine gets the trap code and the task
// is counted down all the same. `contextWord` is not read (callers pass null).
void rtTaskRun(TaskRecord* task, void* contextWord);

// Calls run (null, task, 0, 0), then counts the task down. A trap in the run leaves this routine
// without counting down: whoever guards it calls rtTaskAbort. A pool's run routine.
void rtTaskComplete(void* unused, TaskRecord* task);

// Unless cancelled, calls abort (null, task, code) when there is one; then counts the task
// down. A pool's failure routine, for a task that trapped or that it could not run.
void rtTaskAbort(void* unused, TaskRecord* task, int32_t trapCode, int32_t cancelled);

// Waits on `count` events through a host context's wait (context word 14), with the wait-all
// flag narrowed to one byte and a time-out in milliseconds (-1: none). A null context, or the
// kept HostServices table given in its place, means the current context (host word 11), else
// the default one (host word 180). Gives the wait's result (0 signalled, 1 timed out), or
// kHostStatusInvalid when no context can be had.
int32_t rtSignal(void* context, int64_t count, HostEvent** events, void* null, int32_t waitAll,
                 int64_t timeoutMs);

// The submitter's wait: until the counter's event is signalled, without a time limit. Gives
// rtSignal's result, or kHostStatusInvalid for a counter without an event.
int32_t rtCounterWait(TaskCounter* counter);

}  // extern "C"

TM_PIN_OFFSET(TaskCounter, event, 16);
TM_PIN_OFFSET(TaskRecord, abort, 8);
TM_PIN_OFFSET(TaskRecord, owner, 16);
TM_PIN_OFFSET(TaskRecord, counter, 24);
