// Whether the levelization may run on worker threads: the macro variables "_testthread" and
// "_testthread" followed by a pass's suffix, and the system options THREADS and CPUCOUNT.
#pragma once

#include <cstdint>
#include <string_view>

namespace limdep {

// Reads named settings as numbers; a routine gives false when the name cannot be read or holds
// a missing value. Either routine may be null (nothing can be read).
struct LevelizeSettings {
  void* context = nullptr;
  bool (*macroVariable)(void* context, std::string_view name, double* value) = nullptr;
  bool (*systemOption)(void* context, std::string_view name, double* value) = nullptr;
};

// -1 when neither "_testthread" nor "_testthread" + suffix is set, else the larger of their
// answers (1 for a nonzero number, 0 for zero): a suffixed 1 wins over a general 0 and a
// general 1 over a suffixed 0.
int32_t ldvTestThreadVariable(const LevelizeSettings& settings, std::string_view suffix);

// THREADS (enabled when nonzero) and CPUCOUNT (truncated to an integer; 0 when unreadable).
void ldvReadThreadOptions(const LevelizeSettings& settings, uint8_t* threadsEnabled,
                          int32_t* processorCount);

// The workers a threaded levelization would start: twice CPUCOUNT, or 0 (one thread) when
// THREADS is off or CPUCOUNT is not positive.
int32_t effLevelizeWorkerCount(const LevelizeSettings& settings);

}  // namespace limdep
