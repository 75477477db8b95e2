// Judging of candidates one at a time by several tasks: on a host thread pool, each task with a
// scratch pool of its own, or on the calling thread. The tasks take the candidates from one
// shared counter, so each candidate is judged by exactly one task; a judge writes only what
// belongs to the candidate it judges. A trap inside one candidate's judging fails that
// candidate alone (the judge is told) and the other candidates go on.
#pragma once

#include <cstdint>
#include <memory>

#include "tidemark/host/abi.h"
#include "tidemark/host/task_abi.h"

// Where the tasks run. Without a pool (or without the host services that make the tasks'
// scratch pools) every candidate is judged on the calling thread.
struct SelectionThreads {
  HostThreadPool* pool = nullptr;
  HostServices* host = nullptr;
  HostMessageSink* journal = nullptr;
};

// What one task judges with: state of its own (model workspaces) over the scratch pool it is
// given. judge gives 0 or a status; one of -500 or below ends the task.
class CandidateWorker {
 public:
  virtual ~CandidateWorker() = default;
  virtual int32_t judge(int32_t index) = 0;
};

class CandidateJudge {
 public:
  virtual ~CandidateJudge() = default;
  // A worker for one task; null when there is no memory for it.
  virtual std::unique_ptr<CandidateWorker> worker(HostPool* scratch) = 0;
  // A trap (code) ended the judging of candidate index.
  virtual void trapped(int32_t index, int32_t code) = 0;
};

// Judges the candidates first..last with at most one task per perTask candidates (and no more
// than the pool's threads). Gives the smallest of 0 and the statuses of the tasks (-991 when a
// task could not set up), after every candidate has been taken.
int32_t dgsJudgeCandidates(HostPool* scratch, const SelectionThreads& threads, int32_t first,
                           int32_t last, int32_t perTask, CandidateJudge* judge);
