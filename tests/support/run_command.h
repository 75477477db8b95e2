// Runs the `tidemark` command as a user runs it and keeps its exit code and its output
// (standard output and standard error together). Test binaries that use it define
// TM_TIDEMARK_EXE (tests/*/CMakeLists.txt).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct RunResult {
  int exitCode = -1;
  std::string output;
};

// `launcher` goes before the command (as mpirun does); empty for a plain run.
inline RunResult runTidemarkUnder(const std::string& launcher, const std::string& arguments) {
  const std::string command = (launcher.empty() ? std::string() : launcher + " ") +
                              std::string(TM_TIDEMARK_EXE) + " " + arguments + " 2>&1";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline RunResult runTidemark(const std::string& arguments) { return runTidemarkUnder("", arguments); }

#if defined(__SANITIZE_ADDRESS__)
#define TM_TEST_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TM_TEST_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

// The launcher that runs the command with at most 2 GB: an address-space limit, or under
// AddressSanitizer (which maps terabytes of shadow memory at start-up, so an address-space
// limit stops it before main) its own limits on one allocation and on the resident memory.
#ifdef TM_TEST_UNDER_ADDRESS_SANITIZER
inline const std::string kUnderTwoGigabytes =
    "sh -c 'ASAN_OPTIONS=\"${ASAN_OPTIONS}:max_allocation_size_mb=2000:hard_rss_limit_mb=2000\" "
    "exec \"$0\" \"$@\"'";
#else
inline const std::string kUnderTwoGigabytes = "sh -c 'ulimit -v 2000000 && exec \"$0\" \"$@\"'";
#endif
