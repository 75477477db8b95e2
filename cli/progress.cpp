// The progress line of a long run: what it says, when it is shown, and the thread that keeps it
// up to date while the command's own threads work.
#include "cli/progress.h"

#include <fmt/core.h>
#include <unistd.h>

#include <cmath>

namespace cli {

std::string progressLine(const ProgressState& state) {
  std::string line = state.verb + ": ";
  if (state.total > 1) {
    line += fmt::format("{} of {} series done", state.done, state.total);
    if (state.done > 0 && state.seconds > 0.0) {
      const double rate = static_cast<double>(state.done) / state.seconds;
      line += rate >= 10.0 ? fmt::format(", {:.0f} a second", rate)
                           : fmt::format(", {:.2g} a second", rate);
    }
    if (!state.phase.empty()) line += "; " + state.phase;
  } else {
    line += state.phase.empty() ? std::string("working") : state.phase;
  }
  line += fmt::format(", {:.0f} s", std::floor(state.seconds));
  return line;
}

Progress::Progress(ProgressSettings settings)
    : settings_(std::move(settings)), start_(std::chrono::steady_clock::now()) {
  switch (settings_.display) {
    case ProgressDisplay::kQuiet:
      shown_ = false;
      break;
    case ProgressDisplay::kAlways:
      shown_ = settings_.stream != nullptr;
      break;
    case ProgressDisplay::kAuto:
      shown_ = settings_.stream != nullptr && isatty(fileno(settings_.stream)) == 1;
      break;
  }
  if (shown_) ticker_ = std::thread([this] { tick(); });
}

Progress::~Progress() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  ticker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  erase();
}

void Progress::setTotal(int64_t series) { total_.store(series); }

void Progress::seriesDone() { done_.fetch_add(1); }

void Progress::phase(std::string text) {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = std::move(text);
  paused_ = false;
}

void Progress::pause() {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  erase();
  paused_ = true;
}

void Progress::tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_for(lock, settings_.delay, [this] { return stopping_; })) return;
  while (!stopping_) {
    if (!paused_) draw();
    wake_.wait_for(lock, settings_.interval, [this] { return stopping_; });
  }
}

void Progress::draw() {
  ProgressState state;
  state.verb = settings_.verb;
  state.total = total_.load();
  state.done = done_.load();
  state.phase = phase_;
  state.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::string line = progressLine(state);
  // The old line is overwritten; what is left of a longer one is blanked.
  const size_t pad = drawnLength_ > line.size() ? drawnLength_ - line.size() : 0;
  fmt::print(settings_.stream, "\r{}{:{}}", line, "", pad);
  std::fflush(settings_.stream);
  drawnLength_ = line.size();
}

void Progress::erase() {
  if (drawnLength_ == 0) return;
  fmt::print(settings_.stream, "\r{:{}}\r", "", drawnLength_);
  std::fflush(settings_.stream);
  drawnLength_ = 0;
}

}  // namespace cli
