// The progress line of a long run: on standard error, only when it is a terminal and the run
// was not made quiet, from two seconds on; one line rewritten in place with a carriage return.
// It tells the series done of the total and their rate, or the phase of a single series.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace cli {

// What the line shows at one moment.
struct ProgressState {
  std::string verb;      // the command: "forecast", "diagnose", "fit"
  int64_t total = 0;     // the series of the run
  int64_t done = 0;      // the series finished
  std::string phase;     // what the run does now, e.g. "y: diagnosis"; empty: none told
  double seconds = 0.0;  // since the run started
};

// The text of the line: with several series, "forecast: 12 of 1000 series done, 3.4 a
// second, 36 s"; with one, "forecast: y: diagnosis, 36 s".
std::string progressLine(const ProgressState& state);

enum class ProgressDisplay { kAuto, kQuiet, kAlways };

struct ProgressSettings {
  std::string verb;
  // kAuto shows the line when the stream is a terminal; kQuiet never; kAlways on any stream.
  ProgressDisplay display = ProgressDisplay::kAuto;
  std::FILE* stream = stderr;
  std::chrono::milliseconds delay{2000};    // nothing is shown before it
  std::chrono::milliseconds interval{500};  // the line's refresh
};

// Reports from the calling thread and from workers (seriesDone, phase are safe on any thread);
// a thread of its own rewrites the line. The line is erased when the reporter goes away.
class Progress {
 public:
  explicit Progress(ProgressSettings settings);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void setTotal(int64_t series);
  void seriesDone();
  void phase(std::string text);
  // Erases the line before the command prints, and keeps it off until the next phase is
  // told, so that the command's own lines are not broken by it.
  void pause();

 private:
  void tick();
  void draw();   // under mutex_
  void erase();  // under mutex_

  ProgressSettings settings_;
  bool shown_ = false;  // the stream accepts the line at all
  std::chrono::steady_clock::time_point start_;
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> done_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string phase_;
  size_t drawnLength_ = 0;  // the characters on the line now
  bool paused_ = false;
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace cli
