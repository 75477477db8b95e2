// Thread settings of the levelization.
#include "procs/limdep/levelize_threads.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace limdep {

namespace {

// Reduces named settings to small integers, reading them afresh on each call. Macro variables
// become -1, 0 or 1, while system options pass through a reader that refuses NaN, and the worker
// count is built on those options.
int32_t answer(const LevelizeSettings& settings, std::string_view name) {
  double value = 0;
  if (settings.macroVariable == nullptr ||
      !settings.macroVariable(settings.context, name, &value) || std::isnan(value))
    return -1;
  return value != 0 ? 1 : 0;
}

bool option(const LevelizeSettings& settings, std::string_view name, double* value) {
  return settings.systemOption != nullptr && settings.systemOption(settings.context, name, value) &&
         !std::isnan(*value);
}

}  // namespace

int32_t ldvTestThreadVariable(const LevelizeSettings& settings, std::string_view suffix) {
  constexpr std::string_view kName = "_testthread";
  int32_t result = answer(settings, kName);
  // The maximum works because unset is -1, below both real answers: a general 0 with an unset
  // suffix stays 0.
  if (!suffix.empty()) result = std::max(result, answer(settings, std::string(kName) += suffix));
  return result;
}

void ldvReadThreadOptions(const LevelizeSettings& settings, uint8_t* threadsEnabled,
                          int32_t* processorCount) {
  double threads = 0;
  double count = 0;
  *threadsEnabled = option(settings, "THREADS", &threads) && threads != 0 ? 1 : 0;
  *processorCount = option(settings, "CPUCOUNT", &count)
                        ? static_cast<int32_t>(std::clamp(std::trunc(count), -1e9, 1e9))
                        : 0;
}

int32_t effLevelizeWorkerCount(const LevelizeSettings& settings) {
  uint8_t threads = 0;
  int32_t count = 0;
  ldvReadThreadOptions(settings, &threads, &count);
  // A CPUCOUNT of 4 gives 8. The count was clamped to 1e9 when read, so doubling it still fits in
  // 32 bits.
  return threads != 0 && count > 0 ? 2 * count : 0;
}

}  // namespace limdep
