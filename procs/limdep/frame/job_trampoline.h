// The first step of a host job that calls back into the procedure: it runs the procedure's own
// first step and turns the further step functions that step chose into host-callable handles,
// which the host then calls while the job runs.
#pragma once

#include <cstdint>

inline constexpr int32_t kJobStepSlots = 8;

struct LdvJobStepRecord;

// A step of a job: the record and three words that the host passes on unchanged; its status.
using LdvJobStep = int32_t (*)(LdvJobStepRecord* record, void* a, void* b, void* c);

// What the trampoline needs of the host: a handle that host services can call like `step`
// (null when none can be made). The job's owner releases every handle after the job.
struct LdvCallableMaker {
  void* context;
  void* (*makeCallable)(void* context, LdvJobStep step);
};

// The part of a job record that the host hands to the trampoline.
struct LdvJobStepRecord {
  LdvJobStep steps[kJobStepSlots];  // each optional; chosen by the first step
  // One handle per step, written by the trampoline; until it runs, the first holds the
  // pending first step.
  void* handles[kJobStepSlots];
  const LdvCallableMaker* host;
};

// Takes the pending step from the first handle field (clearing it) and runs it with the record
// and a, b, c; then makes a handle for every step function that is set, into the matching
// handle field. Gives the first step's status unchanged; a step without a handle keeps a null
// field, which the host's job service sees.
int32_t ldvJobStepTrampoline(LdvJobStepRecord* record, void* a, void* b, void* c);
