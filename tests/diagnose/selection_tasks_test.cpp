// Judging of candidates by tasks: on the calling thread and on a pool of 4 threads every
// candidate is judged exactly once and the event and input selection comes out the same; a
// trap inside one candidate fails that candidate alone.
#include "diagnose/selection_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include "diagnose/regressor_selection.h"
#include "host/host_fixture.h"
#include "host/platform/host_impl.h"
#include "runtime/trap_math.h"
#include "tidemark/host/service_loading.h"

namespace {

// Counts how often each candidate is judged; candidate `trapAt` raises an overflow trap.
class CountingJudge final : public CandidateJudge {
 public:
  // A trapAt of -1 equals no index, so that judge never raises a trap. The count fixes the size of
  // judged for good, because a vector of atomics cannot move its elements to grow.
  CountingJudge(int32_t count, int32_t trapAt) : judged(count), trapAt_(trapAt) {}
  // Hands out a new worker on each call. A worker holds only a reference to this judge, so workers
  // on different threads all count into the same vector and the judge must outlive them.
  std::unique_ptr<CandidateWorker> worker(HostPool*) override {
    return std::make_unique<Worker>(*this);
  }
  void trapped(int32_t index, int32_t code) override {
    trappedIndex = index;
    trapCode = code;
  }
  // Atomic because workers on several pool threads add to the counts; with plain integers a lost
  // update could hide a candidate judged twice.
  std::vector<std::atomic<int32_t>> judged;
  std::atomic<int32_t> trappedIndex{-1};
  std::atomic<int32_t> trapCode{0};

 private:
  struct Worker final : CandidateWorker {
    explicit Worker(CountingJudge& owner) : owner(owner) {}
    int32_t judge(int32_t index) override {
      // Counted before the exponential, so a candidate that traps still shows one judgement.
      owner.judged[static_cast<size_t>(index)] += 1;
      // The volatile keeps the compiler from working out the result beforehand. exp(800) lies
      // beyond the largest double, which is reached near exp(709.78), so it overflows; exp(1) is
      // about 2.72 and the judge returns 0.
      volatile double x = index == owner.trapAt_ ? 800.0 : 1.0;
      return rtExp(x) > 0.0 ? 0 : 1;
    }
    CountingJudge& owner;
  };
  int32_t trapAt_;
};

class SelectionTasksTest : public HostTest {
 protected:
  // The base fixture comes first, then the service, then the pool created from it. A failed ASSERT
  // leaves this method early, but gtest still runs TearDown.
  void SetUp() override {
    HostTest::SetUp();
    service_ = hostLoadService<ThreadPoolService>(services_, kHostThreadPoolService, nullptr);
    ASSERT_NE(service_, nullptr);
    pool_ = service_->createPool(service_, 4, nullptr);
    ASSERT_NE(pool_, nullptr);
    scratch_ = host::createPool("selection tasks");
  }
  // Releases in reverse order of creation, with the thread pool before the service that made it.
  // The null checks cover a SetUp that stopped halfway.
  void TearDown() override {
    if (scratch_ != nullptr) scratch_->release(scratch_);
    if (pool_ != nullptr) pool_->release(pool_);
    if (service_ != nullptr) service_->release(service_);
    HostTest::TearDown();
  }
  SelectionThreads pooled() const { return {pool_, services_, nullptr}; }

  ThreadPoolService* service_ = nullptr;
  HostThreadPool* pool_ = nullptr;
  HostPool* scratch_ = nullptr;
};

TEST_F(SelectionTasksTest, ThreadsJudgeEachCandidateOnceAndATrapFailsItsCandidateAlone) {
  for (const bool onPool : {false, true}) {
    for (const int32_t trapAt : {-1, 13}) {
      // Gives each combination its own number: -1 and 13 on the calling thread, 99 and 113 on the
      // pool.
      SCOPED_TRACE(onPool * 100 + trapAt);
      // A new judge for each combination, so the counts and the trap record start afresh.
      CountingJudge judge(40, trapAt);
      const SelectionThreads threads = onPool ? pooled() : SelectionThreads{};
      // Candidates 3..37 are in play, four per task.
      EXPECT_EQ(dgsJudgeCandidates(scratch_, threads, 3, 37, 4, &judge), 0);
      // The comparison on the right converts to 1 or 0: one judgement for 3..37, none for 0, 1, 2,
      // 38 and 39. With a trap at 13, its neighbours must still be counted once, so the trap may
      // not end the rest of a task.
      for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(judge.judged[i].load(), i >= 3 && i <= 37) << i;
      // Without a trap the expected -1 is also the initial value of trappedIndex, so a reported
      // candidate would show up here.
      EXPECT_EQ(judge.trappedIndex.load(), trapAt);
      if (trapAt >= 0) {
        EXPECT_NE(judge.trapCode.load(), 0);
      }
    }
  }
}

TEST_F(SelectionTasksTest, SelectionOnFourThreadsMatchesTheInlineOne) {
  // y = 20 + 4 step + 2 x_{t-1} + AR(1) noise, with 17 events (the step, noise pulses and
  // copies) and 9 inputs (x, unrelated AR(1) series and a copy of x).
  const int32_t n = 150;
  std::mt19937 generator(23);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::bernoulli_distribution coin(0.3);
  std::vector<std::vector<double>> eventSeries(17, std::vector<double>(n));
  std::vector<std::vector<double>> inputSeries(9, std::vector<double>(n));
  std::vector<double> y(n);
  std::vector<double> state(9, 0.0);
  double u = 0.0;
  for (int32_t t = 0; t < n; ++t) {
    eventSeries[0][t] = t >= 60 ? 1.0 : 0.0;
    for (size_t k = 1; k < 16; ++k) eventSeries[k][t] = coin(generator) ? 1.0 : 0.0;
    // An exact copy of the step at a later index, which the selection has to turn down as
    // collinear.
    eventSeries[16][t] = eventSeries[0][t];
    for (size_t k = 0; k < 8; ++k)
      inputSeries[k][t] = state[k] = 0.6 * state[k] + normal(generator);
    inputSeries[8][t] = inputSeries[0][t];
    u = 0.5 * u + normal(generator);
    // The lagged input has no value at t = 0, and the condition keeps the index from becoming -1.
    y[t] = 20.0 + 4.0 * eventSeries[0][t] + (t > 0 ? 2.0 * inputSeries[0][t - 1] : 0.0) + u;
  }
  std::vector<RegressorCandidate> events, inputs;
  // Candidates are built from pointers into the series vectors, so those vectors must stay alive
  // and keep their size until the last selection has run.
  for (const auto& e : eventSeries) events.push_back({e.data(), 0, 0});
  for (const auto& x : inputSeries) inputs.push_back({x.data(), 0, 0});
  RegressorSelectionSettings s;
  s.n = n;
  s.p = 1;
  s.inputDelay = -1;
  s.identification.numeratorMax = 1;
  s.identification.denominatorMax = 1;
  s.identification.inputSearch.longArMin = 1;
  s.identification.inputSearch.longArMax = 6;
  s.identification.inputSearch.pmax = 2;
  s.identification.inputSearch.qmax = 2;
  RegressorSelection alone;
  ASSERT_EQ(dgsSelectRegressors(scratch_, s, y.data(), y.data(), events, inputs, &alone), 0);
  // The only setting that changes between the runs, so a difference in the results comes from the
  // threading.
  s.threads = pooled();
  for (int repeat = 0; repeat < 2; ++repeat) {
    RegressorSelection threaded;
    ASSERT_EQ(dgsSelectRegressors(scratch_, s, y.data(), y.data(), events, inputs, &threaded), 0);
    auto same = [](const std::vector<DiagRegressorEntry>& a,
                   const std::vector<DiagRegressorEntry>& b) {
      // A failed ASSERT returns from the lambda only; the checks after the call still run.
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].selected, b[i].selected);
        EXPECT_EQ(a[i].reason, b[i].reason);
        // Compared exactly, without a tolerance: the pooled run has to give the very same number,
        // not merely a close one.
        EXPECT_EQ(a[i].criterion, b[i].criterion);
        EXPECT_EQ(a[i].delay, b[i].delay);
        EXPECT_EQ(a[i].numerator, b[i].numerator);
        EXPECT_EQ(a[i].denominator, b[i].denominator);
      }
    };
    same(threaded.events, alone.events);
    same(threaded.inputs, alone.inputs);
    EXPECT_EQ(threaded.criterion, alone.criterion);
    EXPECT_EQ(threaded.selectedEvents, alone.selectedEvents);
    EXPECT_EQ(threaded.selectedInputs, alone.selectedInputs);
    EXPECT_GT(threaded.timing.eventLoop, 0.0);
    EXPECT_GT(threaded.timing.inputLoop, 0.0);
    EXPECT_GE(threaded.timing.total, threaded.timing.eventStep + threaded.timing.inputStep);
  }
  // Checked on the inline result alone, since the loop above has already compared the pooled ones
  // with it. Of each identical pair the earlier candidate is chosen and the later copy, event 16
  // or input 8, is rejected.
  EXPECT_TRUE(alone.events[0].selected);
  EXPECT_EQ(alone.events[16].reason, kDgsReasonCollinearity);
  EXPECT_TRUE(alone.inputs[0].selected);
  EXPECT_EQ(alone.inputs[8].reason, kDgsReasonCollinearity);
}

}  // namespace
